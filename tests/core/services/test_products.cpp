/*
 * Exercises ProductService against a fresh ServicesFixture database in each test: adding,
 * updating, searching, listing, soft-deleting and setting order categories on products, and
 * counting where a product is used. Each test seeds rows through the fixture, runs service calls
 * and then checks both the returned value and the stored row, which it reads back with the
 * fixture's product() and count() helpers. Most write tests also compare f.scopes() with the
 * change scopes the service is expected to publish, an empty list when nothing was written.
 * Data-driven tests pair a _data method that fills a QTest table with a method that QFETCHes one
 * row at a time.
 */
#include "core/database/order_constants.h"
#include "core/services/product_service.h"
#include "core/services/service_error.h"
#include "support/services/services_fixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

// Keeps the order the service returned, so a comparison with it also checks ordering; sorted_names
// below is for results whose order does not matter.
QStringList light_names(const QList<ProductLight>& products)
{
    QStringList out;
    for (const ProductLight& p : products) {
        out << p.name;
    }
    return out;
}

// Sorting makes the comparison ignore the order of full results; QStringList::sort compares
// case-sensitively by UTF-16 code unit, so capitals come before small letters and Ż after both.
QStringList sorted_names(const QList<Product>& products)
{
    QStringList out;
    for (const Product& p : products) {
        out << p.name;
    }
    out.sort();
    return out;
}

} // namespace

class TestProducts : public QObject {
    Q_OBJECT

private slots:
    // The input mixes real columns with an id and an unknown key: the id must not be used, the
    // unknown key must be dropped, minerals_json given as text must read back as an object, and
    // every column not named must get a default (empty text, null, zero or an empty JSON object,
    // depending on the column).
    void add_with_defaults()
    {
        ServicesFixture f;
        ProductService svc(&f.session());
        const Product p = svc.add_product({{"name", "Mleko 2%"}, {"kcal", 50}, {"order_category", "NABIAŁ"},
                                           {"minerals_json", "{\"sodium\": 44}"}, {"id", 777},
                                           {"not_a_column", "x"}});
        // The database assigns the id, so the 777 in the input must not become the row's id.
        QVERIFY(p.id != 777);
        const Product stored = *f.product(p.id);
        QCOMPARE(stored.name, QString("Mleko 2%"));
        QCOMPARE(stored.kcal, 50.0);
        QCOMPARE(*stored.order_category, QString("NABIAŁ"));
        QCOMPARE(stored.get_minerals().value("sodium").toDouble(), 44.0);
        // Each count of 1 proves that the whole group of column values holds for this row; here
        // the text columns that were not given hold empty strings rather than null.
        QCOMPARE(f.count("products", {{"id", p.id}, {"code", ""}, {"name_en", ""}, {"name_systematic", ""}}), 1);
        // These two columns, in contrast, default to null.
        QCOMPARE(f.count("products", {{"id", p.id}, {"allergens", QVariant()}, {"updated_at", QVariant()}}), 1);
        QCOMPARE(f.count("products", {{"id", p.id}, {"fat_total", 0.0}, {"waste_percentage", 0.0}}), 1);
        // JSON columns that were not given hold the text of an empty object.
        QCOMPARE(f.count("products", {{"id", p.id}, {"vitamins_json", "{}"}, {"carbs_detail_json", "{}"}}), 1);
        // value_or("") turns a missing uid into a failed match instead of a crash; a valid uid is
        // exactly 32 lowercase hex digits.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(stored.uid.value_or("")).hasMatch());
        QCOMPARE(stored.dirty, 1);
        QCOMPARE(stored.deleted, 0);
        // One add publishes exactly one products scope.
        QCOMPARE(f.scopes(), QStringList{"products"});

        // A product given only a name has no order category, and its uid differs from the first
        // one, so uids are generated for each row.
        const Product plain = svc.add_product({{"name", "Chleb"}});
        QVERIFY(!f.product(plain.id)->order_category.has_value());
        QVERIFY(plain.uid != stored.uid);
    }

    // In each row, one value has a type that cannot become the column's type: text that is not a
    // number, a map for a text column, or a list for a number column.
    void add_refuses_values_of_the_wrong_kind_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("word as a number") << QVariantMap{{"name", "Ser"}, {"kcal", "dużo"}};
        QTest::newRow("map as a name") << QVariantMap{{"name", QVariantMap{{"a", 1}}}};
        QTest::newRow("list as a number") << QVariantMap{{"name", "Ser"}, {"fat_total", QVariantList{1, 2}}};
    }

    void add_refuses_values_of_the_wrong_kind()
    {
        QFETCH(QVariantMap, data);
        ServicesFixture f;
        ProductService svc(&f.session());
        // The add must fail with ServiceError before anything is written, so no row exists and no
        // scope is published afterwards.
        QVERIFY_THROWS_EXCEPTION(ServiceError, svc.add_product(data));
        QCOMPARE(f.count("products"), 0);
        QCOMPARE(f.scopes(), QStringList{});
    }

    // Number columns accept text with a decimal comma ("12,5" becomes 12.5), an explicit null
    // stays null instead of becoming zero, and a JSON column given as a map is stored so that
    // get_carbs_detail can read it back.
    void numbers_from_text_and_json_from_maps()
    {
        ServicesFixture f;
        ProductService svc(&f.session());
        const Product p = svc.add_product({{"name", "Ser"}, {"kcal", "12,5"}, {"fiber", QVariant()},
                                           {"carbs_detail_json", QVariantMap{{"lactose", 3}}}});
        QCOMPARE(p.kcal, 12.5);
        QCOMPARE(f.count("products", {{"id", p.id}, {"fiber", QVariant()}}), 1); // null stays null
        QCOMPARE(p.get_carbs_detail().value("lactose").toDouble(), 3.0);
    }

    void update_product()
    {
        ServicesFixture f;
        // The stored code and uid are values the update below never names, so they show that
        // columns left out of an update stay unchanged.
        const qint64 id = f.add_product("Mleko", {{"kcal", 50}, {"code", "M1"}, {"uid", "keep"}});
        const qint64 gone = f.add_product("Stare", {{"deleted", 1}});
        ProductService svc(&f.session());

        // An id with no row gives an empty optional and publishes nothing.
        QVERIFY(!svc.update_product(9999, {{"name", "X"}}).has_value());
        QCOMPARE(f.scopes(), QStringList{});

        // The id and the unknown key in the changes are ignored: the row keeps its id and no row
        // 555 appears.
        const auto updated = svc.update_product(id, {{"name", "Mleko 3,2%"}, {"id", 555}, {"bogus", 1}});
        QCOMPARE(updated->id, id);
        QCOMPARE(updated->name, QString("Mleko 3,2%"));
        QCOMPARE(updated->kcal, 50.0); // not named: kept
        QCOMPARE(*updated->code, QString("M1"));
        QCOMPARE(*updated->uid, QString("keep"));
        QCOMPARE(f.product(id)->dirty, 1);
        QVERIFY(!f.product(555).has_value());

        // A deleted product can still be edited (it stays deleted).
        QCOMPARE(svc.update_product(gone, {{"kcal", 10}})->kcal, 10.0);
        QCOMPARE(f.product(gone)->deleted, 1);
        // Each of the two successful updates publishes its own products scope.
        QCOMPARE(f.scopes(), (QStringList{"products", "products"}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        // found lists the names both search calls must return; five products are seeded, one of
        // them deleted.
        QTest::addColumn<QStringList>("found"); // sorted

        // Case folding covers ASCII letters only: MLEKO finds Mleko, but Ż and ż each find only
        // names containing that exact letter.
        QTest::newRow("other ASCII case in name") << "MLEKO" << QStringList{"Mleko UHT"};
        // The query is matched against the code column as well: mlk-0 is part of MLK-01 when case
        // is ignored.
        QTest::newRow("in the code") << "mlk-0" << QStringList{"Mleko UHT"};
        // An empty query returns every product that is not deleted.
        QTest::newRow("empty query: all") << "" << QStringList{"Chleb 100%", "Mleko UHT", "Ser żółty", "Żurek"};
        QTest::newRow("Polish capital does not match small letter") << "Ż" << QStringList{"Żurek"};
        QTest::newRow("Polish small letter") << "ż" << QStringList{"Ser żółty"};
        // % stands for any run of characters and _ for a single one, so m%t spans "Mleko UHT" and
        // s_r matches "Ser".
        QTest::newRow("percent is a wildcard") << "m%t" << QStringList{"Mleko UHT"};
        QTest::newRow("underscore is a wildcard") << "s_r" << QStringList{"Ser żółty"};
        // 100% still finds Chleb 100% because the % wildcard also matches the literal percent
        // sign, and no other name contains 100.
        QTest::newRow("literal percent") << "100%" << QStringList{"Chleb 100%"};
        // Neither a lone quote nor an SQL fragment may raise an error or match every row; both are
        // searched as plain text and find nothing.
        QTest::newRow("quote is plain text") << "'" << QStringList{};
        QTest::newRow("sql fragment is plain text") << "' OR 1=1 --" << QStringList{};
        // The deleted product contains this word in its name but must not be returned.
        QTest::newRow("deleted product not found") << "usunięty" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        ServicesFixture f;
        f.add_product("Mleko UHT", {{"code", "MLK-01"}});
        f.add_product("Ser żółty", {{"code", "S1"}});
        f.add_product("Żurek");
        f.add_product("Chleb 100%", {{"code", "CH"}});
        f.add_product("Produkt usunięty", {{"deleted", 1}});
        ProductService svc(&f.session());
        // Full results are compared after sorting; light results must already come in name order.
        QCOMPARE(sorted_names(svc.search_products(query)), found);
        const QList<ProductLight> light = svc.search_products_light(query);
        QCOMPARE(light_names(light), found); // light results come ordered by name
        // Searching writes nothing, so all five seeded rows remain.
        QCOMPARE(f.count("products"), 5);
    }

    void light_lists()
    {
        ServicesFixture f;
        // A name starting with a small letter among capitalised ones shows whether the listing
        // sorts case-sensitively.
        const qint64 id = f.add_product("banan", {{"code", "B"}, {"order_category", "JARZYNY"}, {"kcal", 89},
                                                   {"energy_kj", 371}, {"protein_total", 1.1}, {"fat_total", 0.3},
                                                   {"carbs_total", 22.8}, {"water", 74.9}, {"waste_percentage", 35},
                                                   {"uid", "u-banan"}});
        f.add_product("Żurek");
        f.add_product("Arbuz");
        f.add_product("Cebula");
        f.add_product("Abc", {{"deleted", 1}});
        ProductService svc(&f.session());

        // This fixes both which columns a light row carries and their order.
        QCOMPARE(PRODUCT_LIGHT_COLUMNS(),
                 (QStringList{"id", "uid", "code", "name", "order_category", "kcal", "energy_kj", "protein_total",
                              "fat_total", "carbs_total", "water", "waste_percentage"}));
        const QList<ProductLight> light = svc.get_products_light();
        // The database's plain text order: capitals before small letters, Ż last.
        QCOMPARE(light_names(light), (QStringList{"Arbuz", "Cebula", "banan", "Żurek"}));
        // In that order banan is the third entry, so index 2 holds the fully populated row.
        const ProductLight& b = light[2];
        QCOMPARE(b.id, id);
        QCOMPARE(*b.uid, QString("u-banan"));
        QCOMPARE(*b.code, QString("B"));
        QCOMPARE(*b.order_category, QString("JARZYNY"));
        QCOMPARE(b.kcal, 89.0);
        QCOMPARE(b.energy_kj, 371.0);
        QCOMPARE(b.protein_total, 1.1);
        QCOMPARE(b.fat_total, 0.3);
        QCOMPARE(b.carbs_total, 22.8);
        QCOMPARE(b.water, 74.9);
        QCOMPARE(b.waste_percentage, 35.0);
        // Arbuz was added without a code, so its light row holds an empty optional.
        QVERIFY(!light[0].code.has_value());

        // Both the count and the full listing leave out the deleted product Abc.
        QCOMPARE(svc.count_products(), 4);
        QCOMPARE(sorted_names(svc.get_all_products()), (QStringList{"Arbuz", "Cebula", "banan", "Żurek"}));
    }

    void usage_counts()
    {
        ServicesFixture f;
        const qint64 p = f.add_product("Mleko");
        const qint64 other = f.add_product("Chleb");
        f.add_plan("2026-01-01", 1, "OBIAD", p, 10);
        f.add_plan("2026-01-01", 2, "KOLACJA", p, 10);
        f.add_plan("2026-01-02", 1, "OBIAD", p, 10);
        f.add_plan("2026-01-02", 1, "OBIAD", other, 10);
        f.add_correction("2026-01-01", "OBIAD", p, "1 l");
        // The ingredient rows below refer to dish ids 1 and 2, the ids these two inserts are
        // expected to receive; the second dish is marked deleted.
        f.session().exec("INSERT INTO dishes (name, dirty, deleted) VALUES ('Zupa', 0, 0), ('Stara', 0, 1)");
        f.session().exec("INSERT INTO dish_ingredients (dish_id, product_id, amount_grams) VALUES "
                         "(1, ?, 100), (1, ?, 50), (2, ?, 100)",
                         {p, p, p});
        ProductService svc(&f.session());
        QCOMPARE(svc.get_product_usage(p), (ProductUsage{3, 2, 1, 2}));
        QCOMPARE(svc.get_product_usage(other), (ProductUsage{1, 1, 0, 0}));
        // An id with no rows gives all zeros, not an error.
        QCOMPARE(svc.get_product_usage(4242), (ProductUsage{0, 0, 0, 0}));
    }

    void soft_delete()
    {
        ServicesFixture f;
        const qint64 p = f.add_product("Mleko");
        ProductService svc(&f.session());
        QVERIFY(svc.delete_product(p));
        QCOMPARE(f.product(p)->deleted, 1);
        QCOMPARE(f.product(p)->dirty, 1);
        QCOMPARE(f.scopes(), QStringList{"products"});
        QCOMPARE(svc.get_product_by_id(p)->name, QString("Mleko")); // still readable

        QVERIFY(!svc.delete_product(p));
        QVERIFY(!svc.delete_product(p + 100));
        QCOMPARE(f.scopes(), QStringList{"products"});
        QCOMPARE(f.count("products"), 1);
    }

    void order_category_data()
    {
        // The index 9 is turned into the id 9999, which no row has; after lists the three products
        // in the order they are created in order_category.
        QTest::addColumn<QList<int>>("which"); // indexes into the three products; 9 = missing id
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("after"); // category of each product, "-" for null

        // A category that is blank after trimming clears the column to null, as does a null
        // QString in the last row.
        QTest::newRow("blank clears") << QList<int>{0, 1} << "  " << 2 << QStringList{"-", "-", "DRÓB"};
        QTest::newRow("trimmed") << QList<int>{0} << " MASARNIA " << 1 << QStringList{"MASARNIA", "NABIAŁ", "DRÓB"};
        // The deleted product C is updated too; the absent id is simply not counted.
        QTest::newRow("deleted included, missing ignored") << QList<int>{2, 9} << "Własna" << 1
                                                           << QStringList{"NABIAŁ", "NABIAŁ", "Własna"};
        // A repeated id counts as one changed row.
        QTest::newRow("id listed twice") << QList<int>{1, 1} << "X" << 1 << QStringList{"NABIAŁ", "X", "DRÓB"};
        QTest::newRow("only missing ids") << QList<int>{9} << "X" << 0 << QStringList{"NABIAŁ", "NABIAŁ", "DRÓB"};
        QTest::newRow("empty list") << QList<int>{} << "X" << 0 << QStringList{"NABIAŁ", "NABIAŁ", "DRÓB"};
        QTest::newRow("null clears") << QList<int>{2} << QString() << 1 << QStringList{"NABIAŁ", "NABIAŁ", "-"};
    }

    void order_category()
    {
        QFETCH(QList<int>, which);
        QFETCH(QString, category);
        QFETCH(int, changed);
        QFETCH(QStringList, after);
        ServicesFixture f;
        const QList<qint64> products{f.add_product("A", {{"order_category", "NABIAŁ"}}),
                                     f.add_product("B", {{"order_category", "NABIAŁ"}}),
                                     f.add_product("C", {{"order_category", "DRÓB"}, {"deleted", 1}})};
        QList<qint64> ids;
        for (int i : which) {
            // Turns index 9 into an id that matches no product.
            ids << (i == 9 ? 9999 : products[i]);
        }
        ProductService svc(&f.session());
        // The return value is the number of distinct existing rows that were changed.
        QCOMPARE(svc.set_order_category(ids, category), changed);
        for (int i = 0; i < products.size(); ++i) {
            const Product p = *f.product(products[i]);
            QCOMPARE(p.order_category.value_or("-"), after[i]);
            // Only the products whose ids were passed become dirty, so the seeded rows that were
            // not passed must still read 0.
            QCOMPARE(p.dirty, ids.contains(products[i]) ? 1 : 0);
        }
        // A scope is published only when at least one row changed.
        QCOMPARE(f.scopes(), changed > 0 ? QStringList{"products"} : QStringList{});
    }

    void used_order_categories()
    {
        ServicesFixture f;
        f.add_product("A", {{"order_category", "Zioła"}});
        f.add_product("B", {{"order_category", " Pieczywo "}});
        f.add_product("C", {{"order_category", "Pieczywo"}});
        f.add_product("D", {{"order_category", "NABIAŁ"}});
        f.add_product("E", {{"order_category", "Ryby"}, {"deleted", 1}}); // only a deleted product
        f.add_product("F", {{"order_category", "   "}});
        f.add_product("G");
        ProductService svc(&f.session());
        QCOMPARE(svc.get_used_order_categories(), (ORDER_CATEGORIES() + QStringList{"Pieczywo", "Zioła"}));

        // With no products at all, the result is just the fixed list.
        ServicesFixture empty;
        ProductService none(&empty.session());
        QCOMPARE(none.get_used_order_categories(), ORDER_CATEGORIES());
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestProducts)
#include "test_products.moc"
