// The ward menus of a day read from the database: which diets, grouped how,
// in which order, with the saved texts, the planner products and nutrition.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/documents/document_export.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "support/test_environment.h"

#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::documents;

namespace {
// The one day every test writes and reads; the PDF name expected in the first test ends with this
// string.
const QString DATE = QStringLiteral("2026-05-04");
}

class TestDayWardMenus : public QObject {
    Q_OBJECT

private slots:
    // If the environment is not valid, the QVERIFY leaves init and fails the test before
    // db::init_db runs.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        db::init_db();
    }
    void cleanup() { m_env.reset(); }

    // Five diets over three wards plus the caregivers diet; only Chirurgia and KPZ are expected to
    // get menus, because the Interna diet has no census and the caregivers diet must stay out of
    // every document.
    void wards_diets_texts_and_products()
    {
        MenuService service;
        // The product service works on the menu service's session, so the product added here is
        // visible to the plan saved below.
        ProductService products(&service.session());
        const Product oats = products.add_product({{QStringLiteral("name"), QStringLiteral("Płatki owsiane")},
                                                   {QStringLiteral("kcal"), 370.0},
                                                   {QStringLiteral("protein_total"), 13.0}});
        const DietType a = service.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat"), {});
        const DietType b = service.add_diet_type(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"), {});
        const DietType c = service.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("P02"), {});
        const DietType unused = service.add_diet_type(QStringLiteral("Interna"), QStringLiteral("Cukrzycowa"), {});
        const DietType e = service.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("P01 4–9 lat"), {});
        const DietType caregivers = service.get_or_create_caregivers_diet();
        // The caregivers diet is left out of the order. Putting b first makes Chirurgia the first
        // menu, and a, c and e keep this order in the KPZ diet list checked below.
        service.set_diet_order({b.id, a.id, c.id, unused.id, e.id});

        CensusMap census;
        // Every diet except the unused one gets a census of 5; only a has 2 in the second count.
        for (const qint64 id : {a.id, b.id, c.id, e.id, caregivers.id}) {
            census.insert(id, CensusCounts{5, id == a.id ? 2 : 0});
        }
        service.save_daily_census(DATE, census);
        // Only diet a gets a plan (40 g of oats at breakfast) and texts; the lunch title holds
        // angle brackets so the HTML check below can prove they are escaped.
        service.save_daily_plan(DATE, a.id,
                                MealsMap{{MealTypeEnum::SNIADANIE, {PlanEntry{oats.id, 40.0, QStringLiteral("r1"), 1}}}});
        service.save_menu_texts(DATE, a.id,
                                {{MealTypeEnum::OBIAD, MenuText{QStringLiteral("Zupa <ogórkowa>"), QStringLiteral("Ryż z jabłkiem")}}});

        const QList<WardMenuDocument> menus = build_day_ward_menus(service, DATE);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0].ward_name, QStringLiteral("Chirurgia"));
        QCOMPARE(menus[0].diets, (WardDiets{{b.id, QStringLiteral("Podstawowa")}}));
        // Chirurgia, with one diet, is portrait; KPZ, with three, is landscape.
        QVERIFY(!menus[0].landscape);
        // The file name is Jadlospis_, the ward, an underscore and the day, with a .pdf suffix.
        QCOMPARE(menus[0].file_name, QStringLiteral("Jadlospis_Chirurgia_2026-05-04.pdf"));
        QCOMPARE(menus[1].ward_name, QStringLiteral("KPZ"));
        QCOMPARE(menus[1].diets, (WardDiets{{a.id, a.diet_name}, {c.id, c.diet_name}, {e.id, e.diet_name}}));
        QVERIFY(menus[1].landscape);

        const QString& kpz = menus[1].html;
        QVERIFY(kpz.contains(QStringLiteral("JADŁOSPIS KPZ")));
        // Title and dish divs sit side by side, with < and > turned into entities.
        QVERIFY(kpz.contains(QStringLiteral("<div class=\"title\">Zupa &lt;ogórkowa&gt;</div><div class=\"dish\">Ryż z jabłkiem</div>")));
        // A planned product prints as its name followed by the grams and g, here 40g from the plan
        // row.
        QVERIFY(kpz.contains(QStringLiteral("<div class=\"prod\">Płatki owsiane 40g</div>")));
        QVERIFY(kpz.contains(QStringLiteral("Wartości odżywcze")));
        QVERIFY(!MenuService::NUTRITION_ROWS().isEmpty());
        QVERIFY(kpz.contains(MenuService::NUTRITION_ROWS().first().label.toHtmlEscaped()));
        // Neither the caregivers diet nor the unused diet may show up in any ward's menu.
        for (const WardMenuDocument& menu : menus) {
            QVERIFY(!menu.html.contains(QStringLiteral("Opiekunowie")));
            QVERIFY(!menu.html.contains(QStringLiteral("Cukrzycowa")));
        }
        // Without products and nutrition the same day prints only the texts.
        const QList<WardMenuDocument> plain = build_day_ward_menus(service, DATE, false, false);
        // Turning both flags off keeps the same two wards; only the product lines and the
        // nutrition block go.
        QCOMPARE(plain.size(), 2);
        QVERIFY(!plain[1].html.contains(QStringLiteral("Płatki owsiane")));
        QVERIFY(!plain[1].html.contains(QStringLiteral("Wartości odżywcze")));
        QVERIFY(plain[1].html.contains(QStringLiteral("Zupa &lt;ogórkowa&gt;")));
    }

    void allergens_of_the_planned_products()
    {
        MenuService service;
        ProductService products(&service.session());
        // Adds a product with 100 kcal and the given allergen text and hands back only its id.
        const auto product = [&products](const QString& name, const QString& allergens) {
            return products.add_product({{QStringLiteral("name"), name},
                                         {QStringLiteral("kcal"), 100.0},
                                         {QStringLiteral("allergens"), allergens}})
                .id;
        };
        const qint64 bread = product(QStringLiteral("Chleb pszenny"), QStringLiteral("gluten"));
        const qint64 butter = product(QStringLiteral("Masło"), QStringLiteral("MLEKO"));
        const qint64 paste = product(QStringLiteral("Pasta"), QStringLiteral("seler, kiwi, <i>gryka</i>"));
        const DietType basic = service.add_diet_type(QStringLiteral("Interna"), QStringLiteral("Podstawowa"), {});
        const DietType other = service.add_diet_type(QStringLiteral("Interna"), QStringLiteral("Bezglutenowa"), {});
        CensusMap census{{basic.id, CensusCounts{5, 0}}, {other.id, CensusCounts{3, 0}}};
        service.save_daily_census(DATE, census);
        service.save_daily_plan(DATE, basic.id,
                                MealsMap{{MealTypeEnum::SNIADANIE,
                                          {PlanEntry{bread, 60.0, QStringLiteral("r1"), 1},
                                           PlanEntry{butter, 10.0, QStringLiteral("r2"), 2},
                                           // a row without grams is not served
                                           PlanEntry{paste, 0.0, QStringLiteral("r3"), 3}}}});
        // The other diet serves the paste at 30 g, so the paste's allergens appear in its line and
        // only there.
        service.save_daily_plan(DATE, other.id,
                                MealsMap{{MealTypeEnum::SNIADANIE, {PlanEntry{paste, 30.0, QStringLiteral("r1"), 1}}}});

        const QList<WardMenuDocument> shown = build_day_ward_menus(service, DATE, true, false, true);
        QCOMPARE(shown.size(), 1);
        const QString& html = shown.first().html;
        // The expected line shows gluten and MLEKO as Gluten and Mleko, joined by a comma; the
        // paste's 0 g row adds nothing to this diet.
        QVERIFY2(html.contains(QStringLiteral("<b>Alergeny:</b> Gluten, Mleko</div>")), qPrintable(html));
        // Only the first letter of the paste's whole text is raised; kiwi stays lower case and the
        // markup is escaped.
        QVERIFY(html.contains(QStringLiteral("<b>Alergeny:</b> Seler, kiwi, &lt;i&gt;gryka&lt;/i&gt;</div>")));
        QCOMPARE(html.count(QStringLiteral("Alergeny:")), 2);

        // Off by default: the document stays as it was.
        const QList<WardMenuDocument> plain = build_day_ward_menus(service, DATE, true, false);
        QVERIFY(!plain.first().html.contains(QStringLiteral("Alergeny")));
    }

    // A diet that exists but has no census, plan or texts for the day yields neither a menu nor a
    // ward.
    void day_without_data_has_no_menus()
    {
        MenuService service;
        service.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("P02"), {});
        QVERIFY(build_day_ward_menus(service, DATE).isEmpty());
        QVERIFY(day_wards(service, DATE).isEmpty());
    }

private:
    std::unique_ptr<testing::TestEnvironment> m_env;
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDayWardMenus)
#include "test_day_ward_menus.moc"
