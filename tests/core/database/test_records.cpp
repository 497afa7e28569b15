// Records read from real rows, and the readers of the JSON columns.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/records.h"
#include "support/test_environment.h"

#include <QtTest>

#include <functional>

using namespace vantorelle;
using vantorelle::testing::TestEnvironment;

// Qt Test runs these slots in declaration order. Each database slot builds a TestEnvironment, then
// calls db::init_db, then opens a db::Session, in that order, before writing its own rows.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void json_readers_data();
    void json_readers();
    void product_row_with_null_columns();
    void diet_and_plan_rows();
    void day_plan_sync_selected_states_data();
    void day_plan_sync_selected_states();
};

namespace {

using Reader = std::function<QJsonObject(const QString&)>;

// Builds a name-to-reader map. Each reader writes the text into one JSON column of a fresh record
// and returns what that record's getter parses, so one data row of json_readers is checked against
// all nine columns at once.
QMap<QString, Reader> readers()
{
    // Takes a pointer to a Product QString member and a pointer to a const getter; the Reader
    // captures both by value, so it stays usable after this helper returns. Each pair must match,
    // e.g. minerals_json with get_minerals, or the reader parses a column it never wrote.
    auto product = [](QString Product::* field, QJsonObject (Product::*getter)() const) {
        return Reader([field, getter](const QString& text) {
            Product p;
            p.*field = text;
            return (p.*getter)();
        });
    };
    QMap<QString, Reader> out;
    out.insert(QStringLiteral("minerals"), product(&Product::minerals_json, &Product::get_minerals));
    out.insert(QStringLiteral("vitamins"), product(&Product::vitamins_json, &Product::get_vitamins));
    out.insert(QStringLiteral("fatty_acids_saturated"),
               product(&Product::fatty_acids_saturated_json, &Product::get_fatty_acids_saturated));
    out.insert(QStringLiteral("fatty_acids_monounsaturated"),
               product(&Product::fatty_acids_monounsaturated_json, &Product::get_fatty_acids_monounsaturated));
    out.insert(QStringLiteral("fatty_acids_polyunsaturated"),
               product(&Product::fatty_acids_polyunsaturated_json, &Product::get_fatty_acids_polyunsaturated));
    out.insert(QStringLiteral("amino_acids"), product(&Product::amino_acids_json, &Product::get_amino_acids));
    out.insert(QStringLiteral("carbs_detail"), product(&Product::carbs_detail_json, &Product::get_carbs_detail));
    out.insert(QStringLiteral("energy_percent"), product(&Product::energy_percent_json, &Product::get_energy_percent));
    // norms lives on DietType rather than Product, so it needs its own lambda instead of the
    // product helper.
    out.insert(QStringLiteral("norms"), Reader([](const QString& text) {
                   DietType d;
                   d.norms_json = text;
                   return d.get_norms();
               }));
    return out;
}

} // namespace

// Every input that is not a JSON object must yield an empty QJsonObject: null, empty or blank
// text, malformed text, a JSON null, an array or a bare number. Only an object passes through,
// with non-ASCII keys such as "żelazo" kept intact.
void TestRecords::json_readers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject sodium{{QStringLiteral("sodium"), 44.5}, {QStringLiteral("potas"), 120}};
    // A null QString and an empty one are separate rows because a column can hold either, and both
    // must read as an empty object.
    QTest::newRow("null text") << QString() << QJsonObject();
    QTest::newRow("empty text") << QString("") << QJsonObject();
    QTest::newRow("blank text") << QString("  \n ") << QJsonObject();
    QTest::newRow("empty object") << QString("{}") << QJsonObject();
    QTest::newRow("malformed") << QString("{\"sodium\": 4") << QJsonObject();
    QTest::newRow("json null") << QString("null") << QJsonObject();
    QTest::newRow("array") << QString("[1, 2]") << QJsonObject();
    QTest::newRow("number") << QString("12") << QJsonObject();
    QTest::newRow("object") << QString("{\"sodium\": 44.5, \"potas\": 120}") << sodium;
    QTest::newRow("polish keys") << QString("{\"żelazo\": 1.5}") << QJsonObject{{QStringLiteral("żelazo"), 1.5}};
}

// QJsonObject equality compares every key and value, so the "object" row must return both sodium
// 44.5 and potas 120. The failure message names the reader because one row covers them all.
void TestRecords::json_readers()
{
    QFETCH(QString, text);
    QFETCH(QJsonObject, expected);
    const auto all = readers();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        QVERIFY2(it.value()(text) == expected, qPrintable(QStringLiteral("reader %1").arg(it.key())));
    }
}

void TestRecords::product_row_with_null_columns()
{
    TestEnvironment env;
    db::init_db();
    db::Session session;
    // kcal and minerals_json are NULL while vitamins_json is '', so both forms of missing JSON go
    // through from_record in one row.
    session.exec(QStringLiteral("INSERT INTO products (name, kcal, minerals_json, vitamins_json, uid, dirty, deleted) "
                                "VALUES (?, NULL, NULL, '', NULL, 0, 1)"),
                 {QStringLiteral("Masło")});
    QSqlQuery q = session.exec(QStringLiteral("SELECT * FROM products"));
    QVERIFY(q.next());
    const Product p = Product::from_record(q.record());
    QCOMPARE(p.name, QStringLiteral("Masło"));
    // A NULL kcal must come back as 0.0, not as an error or NaN.
    QCOMPARE(p.kcal, 0.0);
    QVERIFY(p.get_minerals().isEmpty());
    QCOMPARE(p.get_minerals().value(QStringLiteral("sodium")).toDouble(0.0), 0.0);
    QVERIFY(p.get_vitamins().isEmpty());
    QVERIFY(!p.uid.has_value());
    // code and order_category are left out of the insert, so they are NULL like uid and must read
    // as empty optionals.
    QVERIFY(!p.code.has_value());
    QVERIFY(!p.order_category.has_value());
    QCOMPARE(p.dirty, 0);
    QCOMPARE(p.deleted, 1);
}

void TestRecords::diet_and_plan_rows()
{
    TestEnvironment env;
    db::init_db();
    db::Session session;
    session.exec(QStringLiteral("INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, is_individual, uid, "
                                "dirty, deleted) VALUES (?, ?, ?, 4, 1, ?, 1, 0)"),
                 {QStringLiteral("ŻOLiM"), QStringLiteral("D03 Cukrzycowa"), QStringLiteral("{\"kcal_max\": 1800}"),
                  QStringLiteral("0123456789abcdef0123456789abcdef")});
    // row_uid and row_position are inserted as NULL, so from_record must leave those optionals
    // empty rather than filling in "" or 0.
    session.exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                "row_uid, row_position) VALUES ('2024-02-29', 1, 'KOLACJA_II', 7, 120.5, NULL, NULL)"));

    QSqlQuery diet = session.exec(QStringLiteral("SELECT * FROM diet_types"));
    QVERIFY(diet.next());
    const DietType d = DietType::from_record(diet.record());
    QCOMPARE(d.ward_name, QStringLiteral("ŻOLiM"));
    QCOMPARE(d.sort_order, 4);
    QCOMPARE(d.is_individual, 1);
    // The norms_json text {"kcal_max": 1800} must parse to an object whose kcal_max reads back as
    // 1800.0.
    QCOMPARE(d.get_norms().value(QStringLiteral("kcal_max")).toDouble(), 1800.0);
    QCOMPARE(d.uid.value_or(QString()), QStringLiteral("0123456789abcdef0123456789abcdef"));

    QSqlQuery plan = session.exec(QStringLiteral("SELECT * FROM menu_plan_products"));
    QVERIFY(plan.next());
    const MenuPlanProduct m = MenuPlanProduct::from_record(plan.record());
    QCOMPARE(m.date, QStringLiteral("2024-02-29"));
    QCOMPARE(m.meal_type, QStringLiteral("KOLACJA_II"));
    // value_or(-1) turns an empty optional into -1, so a NULL read fails against 1 instead of
    // matching a default.
    QCOMPARE(m.diet_id.value_or(-1), 1);
    QCOMPARE(m.product_id.value_or(-1), 7);
    QCOMPARE(m.amount_grams, 120.5);
    QVERIFY(!m.row_uid.has_value());
    QVERIFY(!m.row_position.has_value());
}

void TestRecords::day_plan_sync_selected_states_data()
{
    QTest::addColumn<QVariant>("stored");
    // -1 stands for SQL NULL because an int column cannot express an empty optional.
    QTest::addColumn<int>("expected"); // -1 = not recorded

    QTest::newRow("chosen") << QVariant(1) << 1;
    QTest::newRow("not chosen") << QVariant(0) << 0;
    QTest::newRow("not recorded") << QVariant() << -1;
}

void TestRecords::day_plan_sync_selected_states()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    TestEnvironment env;
    db::init_db();
    db::Session session;
    // stored is bound as a parameter, so the null QVariant row writes SQL NULL and not 0.
    session.exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted, selected) VALUES "
                                "('2024-01-02', 3, 1, 0, ?)"),
                 {stored});
    QSqlQuery q = session.exec(QStringLiteral("SELECT * FROM day_plan_sync"));
    QVERIFY(q.next());
    const DayPlanSync s = DayPlanSync::from_record(q.record());
    // "Not chosen" must not be confused with "not recorded": the census
    // falls back to the presence of data only for the latter.
    QCOMPARE(s.selected.has_value() ? *s.selected : -1, expected);
    // diet_id was inserted as 3, and uid was left out of the insert, so it must read as absent.
    QCOMPARE(s.diet_id, 3);
    QVERIFY(!s.uid.has_value());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
