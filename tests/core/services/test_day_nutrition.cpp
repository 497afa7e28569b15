/*
 * Checks MenuService::get_day_nutrition, which adds up the nutrition of every product planned for
 * one diet on one date. Each planned amount counts as grams / 100 times the per-100 g values,
 * reduced by the product's waste percentage, with sugars taken from four keys of carbs_detail_json
 * and sodium from minerals_json. Each test seeds a fresh ServicesFixture with diets, products and
 * plan rows, then runs the service on the fixture's session. The result always has all eight
 * NUTRITION_ROWS keys, even when nothing is planned, and damaged JSON is reported as a
 * ServiceError.
 */
#include "core/services/menu_service.h"
#include "core/services/service_error.h"
#include "support/services/services_fixture.h"

#include <QtTest>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

const QString DAY = QStringLiteral("2026-09-01");

// Values per 100 g that make every key's contribution easy to read.
QVariantMap product_values(double waste)
{
    // Each value is a round multiple so a scaling factor reads off directly; maltose is large so
    // counting it among sugars would show at once, and potassium must not count as sodium.
    return {{"waste_percentage", waste}, {"kcal", 100}, {"protein_total", 10}, {"carbs_total", 20},
            {"fat_total", 5}, {"fat_saturated", 2}, {"fiber", 3},
            {"carbs_detail_json", "{\"glucose\": 1, \"fructose\": 2, \"sucrose\": 3, \"lactose\": 4, \"maltose\": 50}"},
            {"minerals_json", "{\"sodium\": 40, \"potassium\": 500}"}};
}

} // namespace

class TestDayNutrition : public QObject {
    Q_OBJECT

private slots:
    void nutrition_rows()
    {
        QStringList keys;
        QStringList labels;
        for (const NutritionRow& row : MenuService::NUTRITION_ROWS()) {
            keys << row.key;
            labels << row.label;
        }
        // Both the key order and the labels are fixed, so the rows come out in this order.
        QCOMPARE(keys, (QStringList{"kcal", "protein", "carbs", "sugars", "fat", "fat_sat", "fiber", "sodium"}));
        QCOMPARE(labels, (QStringList{"Energia [kcal]", "Białko [g]", "Węglowodany [g]", "w tym cukry [g]",
                                      "Tłuszcz [g]", "Kwasy tłuszczowe nasycone [g]", "Błonnik [g]", "Sód [mg]"}));
    }

    void one_product_data()
    {
        QTest::addColumn<double>("waste");
        QTest::addColumn<double>("grams");
        QTest::addColumn<double>("factor");
        // The factor is grams / 100 × (1 − waste / 100): 200 g at 10 % gives 2 × 0.9 = 1.8, and 40
        // g at 35 % gives 0.4 × 0.65 = 0.26.
        QTest::newRow("10 % waste at 200 g") << 10.0 << 200.0 << 1.8;
        QTest::newRow("no waste at 100 g") << 0.0 << 100.0 << 1.0;
        QTest::newRow("all waste") << 100.0 << 250.0 << 0.0;
        QTest::newRow("35 % waste at 40 g") << 35.0 << 40.0 << 0.26;
    }

    void one_product()
    {
        QFETCH(double, waste);
        QFETCH(double, grams);
        QFETCH(double, factor);
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Jogurt", product_values(waste));
        f.add_plan(DAY, diet, "KOLACJA_II", p, grams);
        MenuService svc(&f.session());
        const DayNutrition n = svc.get_day_nutrition(DAY, diet);
        // All eight keys are present even when some are derived from JSON.
        QCOMPARE(n.size(), 8);
        QCOMPARE(n.value("kcal"), factor * 100);
        QCOMPARE(n.value("protein"), factor * 10);
        QCOMPARE(n.value("carbs"), factor * 20);
        QCOMPARE(n.value("sugars"), factor * 10); // glucose + fructose + sucrose + lactose only
        QCOMPARE(n.value("fat"), factor * 5);
        QCOMPARE(n.value("fat_sat"), factor * 2);
        QCOMPARE(n.value("fiber"), factor * 3);
        QCOMPARE(n.value("sodium"), factor * 40);
    }

    void whole_day_of_one_person()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 other = f.add_diet("KPZ", "P02");
        const qint64 full = f.add_product("Jogurt", product_values(0));
        // An empty string and a null value for the JSON maps add no sugars and no sodium instead
        // of failing.
        const qint64 plain = f.add_product("Woda", {{"kcal", 10}, {"carbs_detail_json", ""}, {"minerals_json", QVariant()}});
        const qint64 gone = f.add_product("Stary", {{"kcal", 1000}, {"deleted", 1}});
        f.add_plan(DAY, diet, "SNIADANIE", full, 100);
        f.add_plan(DAY, diet, "KOLACJA_II", full, 50);   // every meal counts
        f.add_plan(DAY, diet, "OBIAD", plain, 200);      // empty JSON maps: no sugars, no sodium
        f.add_plan(DAY, diet, "OBIAD", gone, 10);        // a deleted product still counts
        f.add_plan(DAY, diet, "OBIAD", 4242, 500);       // no product record: nothing
        f.add_plan(DAY, other, "OBIAD", full, 1000);     // another diet
        f.add_plan("2026-09-02", diet, "OBIAD", full, 1000);
        f.add_census(DAY, diet, 40, 2); // head counts never apply
        MenuService svc(&f.session());
        const DayNutrition n = svc.get_day_nutrition(DAY, diet);
        // The yoghurt gives 100 + 50 kcal, the water 200 g × 10 / 100 = 20 and the deleted product
        // 10 g × 1000 / 100 = 100; the other diet, the other date and the census add nothing.
        QCOMPARE(n.value("kcal"), 150.0 + 20.0 + 100.0);
        // 1.5 × (1 + 2 + 3 + 4) = 15 for sugars and 1.5 × 40 = 60 for sodium, both from the
        // yoghurt alone.
        QCOMPARE(n.value("sugars"), 15.0);
        QCOMPARE(n.value("sodium"), 60.0);

        // A date with no plan still yields all eight keys, each at zero.
        const DayNutrition empty = svc.get_day_nutrition("2030-01-01", diet);
        QCOMPARE(empty.size(), 8);
        for (double v : empty) {
            QCOMPARE(v, 0.0);
        }
    }

    void damaged_nutrition_data_is_an_error()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Zepsuty", {{"carbs_detail_json", "{glucose: 1"}});
        f.add_plan(DAY, diet, "OBIAD", p, 100);
        MenuService svc(&f.session());
        // The call must throw; reaching QFAIL means the malformed JSON was read without error.
        try {
            svc.get_day_nutrition(DAY, diet);
            QFAIL("damaged JSON was accepted");
        } catch (const ServiceError& e) {
            // The error message names the product, so the damaged record can be found.
            QVERIFY(e.message().contains("Zepsuty"));
        }
    }
};

QTEST_GUILESS_MAIN(TestDayNutrition)
#include "test_day_nutrition.moc"
