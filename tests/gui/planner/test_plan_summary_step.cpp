// Step 3: diet cards with the meals, people and grams of the day, and chips
// comparing the day's nutrition with the diet's norms.

#include "support/services/services_fixture.h"

#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "gui/planner/plan_summary_step.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

const QString DAY = QStringLiteral("2026-06-10");
const QString DAY_BEFORE = QStringLiteral("2026-06-09");

// The row uid is made from the product id, so each product in a diet's meals gets its own row; the
// position defaults to the first.
PlanEntry plan_entry(qint64 product, double grams, int position = 0)
{
    PlanEntry e;
    e.product_id = product;
    e.amount_grams = grams;
    e.row_uid = QStringLiteral("row%1").arg(product);
    e.row_position = position;
    return e;
}

// Finds a meal's label on a card by its "meal" property and returns nullptr when that meal is not
// shown.
QLabel* meal_block(QWidget* card, const QString& meal_name)
{
    for (QLabel* label : card->findChildren<QLabel*>("sumMeal")) {
        if (label->property("meal").toString() == meal_name)
            return label;
    }
    return nullptr;
}

QStringList chip_texts(QWidget* card)
{
    QStringList out;
    for (QLabel* label : card->findChildren<QLabel*>("sumChip"))
        out << label->text();
    return out;
}

// The chip for one norm, found by its "normKey" property; the chip for people has no such key.
QLabel* norm_chip(QWidget* card, const QString& key)
{
    for (QLabel* label : card->findChildren<QLabel*>("sumChip")) {
        if (label->property("normKey").toString() == key)
            return label;
    }
    return nullptr;
}

} // namespace

class TestPlanSummaryStep : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<ServicesFixture>(); }
    void cleanup() { m_fx.reset(); }

    void cards_show_people_meals_and_grams()
    {
        const qint64 bread = m_fx->add_product("Chleb", {{"kcal", 250.0}, {"protein_total", 8.0}});
        const qint64 soup = m_fx->add_product("Zupa", {{"kcal", 50.0}});
        const qint64 a = m_fx->add_diet("Interna", "Podstawowa");
        const qint64 b = m_fx->add_diet("Chirurgia", "Płynna");
        const qint64 c = m_fx->add_diet("Neurologia", "Lekka");
        // Only diet a has a census on the day before, so only its card gets a breakfast chip, here
        // 8 people.
        m_fx->add_census(DAY_BEFORE, a, 8, 0);
        DietsCache cache;
        for (const qint64 id : {a, b, c})
            cache.append(*m_fx->diet(id));
        const CensusMap census{{a, {8, 2}}, {b, {4, 0}}, {c, {3, 0}}};
        PlanMap plan;
        plan.emplace_back(a, MealsMap{{MealTypeEnum::SNIADANIE, {plan_entry(bread, 100)}},
                                      {MealTypeEnum::OBIAD, {plan_entry(soup, 350), plan_entry(9999, 10, 1)}}});
        // A diet with no rows gets no card, so only a and c have cards.
        plan.emplace_back(b, MealsMap{}); // no rows: no card
        plan.emplace_back(c, MealsMap{{MealTypeEnum::KOLACJA, {plan_entry(bread, 1234.5)}}});

        PlanSummaryStep step;
        step.load_summary(DAY, census, cache, plan);
        QCOMPARE(step.title_label->text(), QStringLiteral("Środa, 10 czerwca 2026"));
        QCOMPARE(step.cards.size(), 2);
        QWidget* first = step.cards[0];
        QCOMPARE(first->findChild<QLabel*>("sumDietName")->text(), QStringLiteral("Interna — Podstawowa"));
        QVERIFY(chip_texts(first).contains("8 pac. + 2 op."));
        QVERIFY(chip_texts(first).contains("śniadania: 8 os."));

        const QString breakfast = meal_block(first, "SNIADANIE")->text();
        // Breakfast uses the day before: 100 g × 8 people = 800 g.
        QVERIFY2(breakfast.contains("· 8 os. · wg dnia poprzedniego"), qPrintable(breakfast));
        QVERIFY(breakfast.contains("100 g/os"));
        QVERIFY(breakfast.contains("= 800 g"));
        const QString lunch = meal_block(first, "OBIAD")->text();
        // Lunch counts the day's patients and companions, 8 + 2 = 10: 350 g × 10 = 3500 g, shown
        // with a space between the thousands.
        QVERIFY2(lunch.contains("· 10 os.</span>"), qPrintable(lunch));
        QVERIFY(lunch.contains("= 3 500 g"));
        QVERIFY(lunch.contains("Zupa"));
        QVERIFY(!lunch.contains("10 g/os")); // the unknown product is left out

        QWidget* second = step.cards[1];
        // Diet c has no breakfast rows and no census on the day before, so its card has no
        // breakfast chip.
        QVERIFY(chip_texts(second).contains("3 pac."));
        QVERIFY(!chip_texts(second).join('|').contains("śniadania"));
        const QString supper = meal_block(second, "KOLACJA")->text();
        QVERIFY(supper.contains("1234.5 g/os"));
        QVERIFY(supper.contains("= 3 704 g")); // 3703.5, ties to even

        // Reloading replaces the cards.
        step.load_summary(DAY, census, cache, PlanMap{});
        QVERIFY(step.cards.isEmpty());
    }

    // Back and forth between the grid and the summary of an unchanged day
    // keeps the cards; anything they show changing builds them anew.
    void unchanged_day_keeps_its_cards()
    {
        const qint64 bread = m_fx->add_product("Chleb", {{"kcal", 250.0}});
        const qint64 diet = m_fx->add_diet("Interna", "Podstawowa");
        DietsCache cache;
        cache.append(*m_fx->diet(diet));
        const CensusMap census{{diet, {5, 0}}};
        const auto plan_of = [&](double grams) {
            PlanMap plan;
            plan.emplace_back(diet, MealsMap{{MealTypeEnum::OBIAD, {plan_entry(bread, grams)}}});
            return plan;
        };

        PlanSummaryStep step;
        step.load_summary(DAY, census, cache, plan_of(100));
        QCOMPARE(step.cards.size(), 1);
        // A QPointer becomes null when its widget is deleted; that is how the test tells a kept
        // card from a rebuilt one.
        const QPointer<QWidget> first = step.cards[0];
        step.load_summary(DAY, census, cache, plan_of(100));
        // Runs pending deleteLater calls now, so a replaced card is really gone before the
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first.isNull());
        QCOMPARE(step.cards, QList<QWidget*>{first.data()});

        // Other grams.
        step.load_summary(DAY, census, cache, plan_of(120));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(step.cards.size(), 1);
        // 120 g × 5 people = 600 g.
        QVERIFY(meal_block(step.cards[0], "OBIAD")->text().contains("= 600 g"));

        // The same plan, but the product was renamed meanwhile.
        ProductService products(&m_fx->session());
        // The plan is unchanged, but the name on the card is not, so the card must be built again.
        QVERIFY(products.update_product(bread, {{"name", "Chleb razowy"}}).has_value());
        const QPointer<QWidget> second = step.cards[0];
        step.load_summary(DAY, census, cache, plan_of(120));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
        QVERIFY(meal_block(step.cards[0], "OBIAD")->text().contains("Chleb razowy"));

        // The same plan for more people.
        const QPointer<QWidget> third = step.cards[0];
        step.load_summary(DAY, CensusMap{{diet, {6, 0}}}, cache, plan_of(120));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(third.isNull());
        // 120 g × 6 people = 720 g.
        QVERIFY(meal_block(step.cards[0], "OBIAD")->text().contains("= 720 g"));
    }

    void norm_chips_data()
    {
        QTest::addColumn<QJsonObject>("norms");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The day: 550 g of a product with 10 g protein and 300 kcal per 100 g.
        QTest::newRow("protein below minimum warns") << QJsonObject{{"protein_min", 60}} << "protein"
                                                     << "⚠  Białko: 55 g (norma ≥60 g)" << false;
        QTest::newRow("protein within") << QJsonObject{{"protein_min", 50}, {"protein_max", 70}} << "protein"
                                        << "✓  Białko: 55 g (norma 50–70 g)" << true;
        QTest::newRow("kcal over maximum") << QJsonObject{{"kcal_max", 1500}} << "kcal"
                                           << "⚠  Kcal: 1650 (norma ≤1500)" << false;
        QTest::newRow("fiber minimum met") << QJsonObject{{"fiber_min", 2.5}} << "fiber"
                                           << "✓  Błonnik: 11 g (norma ≥2.5 g)" << true;
    }
    void norm_chips()
    {
        QFETCH(QJsonObject, norms);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const qint64 product = m_fx->add_product("Kasza", {{"kcal", 300.0}, {"protein_total", 10.0}, {"fiber", 2.0}});
        MenuService service(&m_fx->session());
        const DietType diet = service.add_diet_type("Interna", "Podstawowa", norms);
        DietsCache cache;
        cache.append(diet);
        PlanMap plan;
        plan.emplace_back(diet.id, MealsMap{{MealTypeEnum::OBIAD, {plan_entry(product, 550)}}});
        PlanSummaryStep step;
        // One person, so the day's totals equal the grams of the single plan row.
        step.load_summary(DAY, CensusMap{{diet.id, {1, 0}}}, cache, plan);
        QCOMPARE(step.cards.size(), 1);
        QLabel* chip = norm_chip(step.cards[0], key);
        QVERIFY(chip != nullptr);
        QCOMPARE(chip->text(), text);
        QCOMPARE(chip->property("ok").toBool(), ok);
        // Only diets' limits give chips.
        QCOMPARE(step.cards[0]->findChildren<QLabel*>("sumChip").size(), 1 + 1); // people + this norm
    }

    void inactive_meals_are_not_shown_nor_counted()
    {
        // Only lunch is active, so the 900 g at supper is neither shown nor counted: kcal is 100,
        // not 1000.
        app_config::set_active_meals({"OBIAD"});
        const qint64 product = m_fx->add_product("Kasza", {{"kcal", 100.0}});
        MenuService service(&m_fx->session());
        const DietType diet = service.add_diet_type("Interna", "Podstawowa", QJsonObject{{"kcal_min", 1}});
        DietsCache cache;
        cache.append(diet);
        PlanMap plan;
        plan.emplace_back(diet.id, MealsMap{{MealTypeEnum::OBIAD, {plan_entry(product, 100)}},
                                            {MealTypeEnum::KOLACJA, {plan_entry(product, 900, 0)}}});
        PlanSummaryStep step;
        step.load_summary(DAY, CensusMap{{diet.id, {1, 0}}}, cache, plan);
        QVERIFY(meal_block(step.cards[0], "KOLACJA") == nullptr);
        QCOMPARE(norm_chip(step.cards[0], "kcal")->text(), QStringLiteral("✓  Kcal: 100 (norma ≥1)"));
    }

    void buttons_emit()
    {
        PlanSummaryStep step;
        QSignalSpy back(&step, &PlanSummaryStep::go_back);
        QSignalSpy save(&step, &PlanSummaryStep::save_requested);
        // The texts start with two spaces, which the comparisons include.
        QCOMPARE(step.btn_back->text(), QStringLiteral("  Edytuj plan"));
        QCOMPARE(step.btn_save->text(), QStringLiteral("  Zapisz cały plan"));
        step.btn_back->click();
        step.btn_save->click();
        QCOMPARE(back.count(), 1);
        QCOMPARE(save.count(), 1);
    }

private:
    std::unique_ptr<ServicesFixture> m_fx;
};

QTEST_MAIN(TestPlanSummaryStep)
#include "test_plan_summary_step.moc"
