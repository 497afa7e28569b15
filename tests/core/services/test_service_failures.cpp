// A write that fails part-way leaves the database exactly as it was, leaves
// no transaction open and publishes nothing.

#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "support/services/services_fixture.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <functional>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

// One day shared by every seeded row and every operation, so each operation finds rows to change.
const QString DAY = QStringLiteral("2026-04-01");

// Every row of every working table, as text.
QString snapshot(db::Session& session)
{
    // The text lists, table by table, every row as pipe-separated values; two snapshots are equal
    // only if every listed table holds the same rows with the same values.
    QString out;
    for (const char* table : {"products", "dishes", "dish_ingredients", "diet_types", "menu_plan_products",
                              "daily_diet_census", "warehouse_corrections", "day_correction_sync", "menu_dish_texts",
                              "day_plan_sync"}) {
        // ORDER BY id keeps the text independent of the order in which rows come back, so each
        // listed table must have an id column.
        QSqlQuery q = session.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
        out += QLatin1String(table) + QLatin1Char('\n');
        while (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                // NULL is spelled out so that a null and an empty string give different snapshots.
                out += r.value(i).isNull() ? QStringLiteral("NULL") : r.value(i).toString();
                out += QLatin1Char('|');
            }
            out += QLatin1Char('\n');
        }
    }
    return out;
}

void refuse_writes_to(db::Session& session, const QString& table)
{
    // Creates one trigger for each kind of write; each aborts any INSERT, UPDATE or DELETE on the
    // table, so the operation's write there fails with a database error.
    for (const char* kind : {"INSERT", "UPDATE", "DELETE"}) {
        session.exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'zablokowane'); END")
                         .arg(table, QLatin1String(kind)));
    }
}

} // namespace

class TestServiceFailures : public QObject {
    Q_OBJECT

private slots:
    void failed_write_changes_nothing_data()
    {
        // The table whose write fails: the last one the operation touches.
        QTest::addColumn<QString>("operation");
        // operation is a key of the map built in failed_write_changes_nothing.
        QTest::addColumn<QString>("failing_table");
        QTest::newRow("save_daily_plan") << "save_daily_plan" << "day_plan_sync";
        QTest::newRow("delete_daily_plan") << "delete_daily_plan" << "day_correction_sync";
        QTest::newRow("save_daily_census") << "save_daily_census" << "day_plan_sync";
        QTest::newRow("save_corrections") << "save_corrections" << "day_correction_sync";
        QTest::newRow("save_menu_texts") << "save_menu_texts" << "day_plan_sync";
        QTest::newRow("add_diet_type") << "add_diet_type" << "diet_types";
        QTest::newRow("update_diet_type") << "update_diet_type" << "diet_types";
        QTest::newRow("set_diet_order") << "set_diet_order" << "diet_types";
        QTest::newRow("rename_ward") << "rename_ward" << "diet_types";
        QTest::newRow("delete_diet_type") << "delete_diet_type" << "diet_types";
        QTest::newRow("create caregivers diet") << "get_or_create_caregivers_diet" << "diet_types";
        QTest::newRow("dedupe_caregivers_diets") << "dedupe_caregivers_diets" << "diet_types";
        QTest::newRow("add_product") << "add_product" << "products";
        QTest::newRow("update_product") << "update_product" << "products";
        QTest::newRow("delete_product") << "delete_product" << "products";
        QTest::newRow("set_order_category") << "set_order_category" << "products";
    }

    void failed_write_changes_nothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, failing_table);
        // Seeds two diets, a product, plans, a census, a menu text, a correction and both kinds of
        // day sync row, so each operation has rows to change before it reaches the failing table.
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01", false, QString("a"), 1);
        const qint64 b = f.add_diet("KPZ", "P02", false, QString("b"), 2);
        const qint64 p = f.add_product("Mleko", {{"order_category", "NABIAŁ"}});
        f.add_plan(DAY, a, "OBIAD", p, 100);
        f.add_plan(DAY, b, "OBIAD", p, 50);
        f.add_census(DAY, a, 4, 1);
        f.add_text(DAY, a, "OBIAD", "Obiad", "Zupa");
        f.add_correction(DAY, "OBIAD", p, "3 l");
        f.add_sync(DAY, a, 0, 0, 1);
        f.session().exec("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 0, 0)", {DAY});
        // Only the dedupe case needs two caregivers diets with census rows, so that it has
        // duplicates to work on.
        if (operation == "dedupe_caregivers_diets") {
            const qint64 c1 = f.add_diet("SYSTEM", "Opiekunowie", false, QString("c1"));
            const qint64 c2 = f.add_diet("SYSTEM", "Opiekunowie", false, QString("c2"));
            f.add_census(DAY, c2, 3, 3);
            f.add_census("2026-04-02", c1, 1, 1);
        }
        // The snapshot is taken before the triggers exist, so a complete rollback must reproduce
        // exactly this text.
        const QString before = snapshot(f.session());
        refuse_writes_to(f.session(), failing_table);

        MenuService menu(&f.session());
        ProductService products(&f.session());
        // Each entry calls one service operation with arguments that would change rows for the
        // seeded day or diets.
        const std::map<QString, std::function<void()>> operations{
            {"save_daily_plan", [&] { menu.save_daily_plan(DAY, a, {{MealTypeEnum::OBIAD, {{p, 5.0, {}, {}}}}}); }},
            {"delete_daily_plan", [&] { menu.delete_daily_plan(DAY); }},
            {"save_daily_census", [&] { menu.save_daily_census(DAY, CensusMap{{b, {2, 2}}}); }},
            {"save_corrections",
             [&] { menu.save_corrections(DAY, {{CorrectionKey{MealTypeEnum::OBIAD, p, std::nullopt}, "5 l"}}); }},
            {"save_menu_texts", [&] { menu.save_menu_texts(DAY, a, {{MealTypeEnum::OBIAD, MenuText{"X", "Y"}}}); }},
            {"add_diet_type", [&] { menu.add_diet_type("KPZ", "P03", {}); }},
            {"update_diet_type", [&] { menu.update_diet_type(a, "KPZ", "P09", {}); }},
            {"set_diet_order", [&] { menu.set_diet_order({b, a}); }},
            {"rename_ward", [&] { menu.rename_ward("KPZ", "Nowy"); }},
            {"delete_diet_type", [&] { menu.delete_diet_type(a); }},
            {"get_or_create_caregivers_diet", [&] { menu.get_or_create_caregivers_diet(); }},
            {"dedupe_caregivers_diets", [&] { menu_service::dedupe_caregivers_diets(f.session()); }},
            {"add_product", [&] { products.add_product({{"name", "Ser"}}); }},
            {"update_product", [&] { products.update_product(p, {{"name", "Ser"}}); }},
            {"delete_product", [&] { products.delete_product(p); }},
            {"set_order_category", [&] { products.set_order_category({p}, "DRÓB"); }},
        };
        // The trigger's abort must surface as db::DatabaseError. The checks that follow show the
        // write was undone as a whole: no transaction is left open, no scope is published and the
        // snapshot is unchanged.
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, operations.at(operation)());
        QVERIFY(!f.session().in_transaction());
        QCOMPARE(f.scopes(), QStringList{});
        QCOMPARE(snapshot(f.session()), before);
    }
};

QTEST_GUILESS_MAIN(TestServiceFailures)
#include "test_service_failures.moc"
