// The schema of a newly created database, its uniqueness rules and the
// connection settings every session gets.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"
#include "support/db/db_fixtures.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::TestEnvironment;

class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void creation_order();
    void unique_indexes_data();
    void unique_indexes();
    void day_plan_sync_uid_uniqueness();
    void catalogue_uid_uniqueness_data();
    void catalogue_uid_uniqueness();
    void connection_pragmas();
    void existing_table_left_alone();
};

// Each expected column: "name|declared type|notnull|pk".
void TestSchema::columns_data()
{
    // Rows list columns in cid order, so a column added in the middle or moved fails even when the
    // set of names is unchanged. Apart from primary keys, notnull is 1 only on name, ward_name,
    // diet_name, date, meal_type, amount_grams and day_plan_sync.diet_id.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("products") << "products"
                              << QStringList{"id|INTEGER|1|1",
                                             "code|VARCHAR(50)|0|0",
                                             "name|VARCHAR(255)|1|0",
                                             "name_en|VARCHAR(255)|0|0",
                                             "name_systematic|VARCHAR(255)|0|0",
                                             "waste_percentage|REAL|0|0",
                                             "energy_kj|REAL|0|0",
                                             "kcal|REAL|0|0",
                                             "energy_kj_1169|REAL|0|0",
                                             "energy_kcal_1169|REAL|0|0",
                                             "water|REAL|0|0",
                                             "protein_total|REAL|0|0",
                                             "protein_animal|REAL|0|0",
                                             "protein_plant|REAL|0|0",
                                             "protein_1169|REAL|0|0",
                                             "fat_total|REAL|0|0",
                                             "fat_saturated|REAL|0|0",
                                             "carbs_total|REAL|0|0",
                                             "carbs_digestible|REAL|0|0",
                                             "fiber|REAL|0|0",
                                             "ash|REAL|0|0",
                                             "cholesterol|REAL|0|0",
                                             "allergens|VARCHAR(255)|0|0",
                                             "order_category|VARCHAR(64)|0|0",
                                             "minerals_json|TEXT|0|0",
                                             "vitamins_json|TEXT|0|0",
                                             "fatty_acids_saturated_json|TEXT|0|0",
                                             "fatty_acids_monounsaturated_json|TEXT|0|0",
                                             "fatty_acids_polyunsaturated_json|TEXT|0|0",
                                             "amino_acids_json|TEXT|0|0",
                                             "carbs_detail_json|TEXT|0|0",
                                             "energy_percent_json|TEXT|0|0",
                                             "uid|VARCHAR(36)|0|0",
                                             "updated_at|VARCHAR(40)|0|0",
                                             "dirty|INTEGER|0|0",
                                             "deleted|INTEGER|0|0"};
    QTest::newRow("dishes") << "dishes"
                            << QStringList{"id|INTEGER|1|1", "name|VARCHAR(255)|1|0", "recipe_instructions|TEXT|0|0",
                                           "uid|VARCHAR(36)|0|0", "updated_at|VARCHAR(40)|0|0", "dirty|INTEGER|0|0",
                                           "deleted|INTEGER|0|0"};
    // dish_ingredients, daily_diet_census and menu_dish_texts have none of the uid, updated_at,
    // dirty and deleted columns that the catalogue tables carry.
    QTest::newRow("dish_ingredients") << "dish_ingredients"
                                      << QStringList{"id|INTEGER|1|1", "dish_id|INTEGER|0|0", "product_id|INTEGER|0|0",
                                                     "amount_grams|REAL|1|0"};
    QTest::newRow("diet_types") << "diet_types"
                                << QStringList{"id|INTEGER|1|1",         "ward_name|VARCHAR(100)|1|0",
                                               "diet_name|VARCHAR(100)|1|0", "norms_json|TEXT|0|0",
                                               "sort_order|INTEGER|0|0",  "is_individual|INTEGER|0|0",
                                               "uid|VARCHAR(36)|0|0",     "updated_at|VARCHAR(40)|0|0",
                                               "dirty|INTEGER|0|0",       "deleted|INTEGER|0|0"};
    QTest::newRow("menu_plan_products") << "menu_plan_products"
                                        << QStringList{"id|INTEGER|1|1",          "date|VARCHAR(10)|1|0",
                                                       "diet_id|INTEGER|0|0",     "meal_type|VARCHAR(16)|1|0",
                                                       "product_id|INTEGER|0|0",  "amount_grams|REAL|1|0",
                                                       "row_uid|VARCHAR(36)|0|0", "row_position|INTEGER|0|0"};
    QTest::newRow("daily_diet_census") << "daily_diet_census"
                                       << QStringList{"id|INTEGER|1|1", "date|VARCHAR(10)|1|0", "diet_id|INTEGER|0|0",
                                                      "patient_count|INTEGER|0|0", "caregiver_count|INTEGER|0|0"};
    QTest::newRow("warehouse_corrections") << "warehouse_corrections"
                                           << QStringList{"id|INTEGER|1|1",
                                                          "date|VARCHAR(10)|1|0",
                                                          "meal_type|VARCHAR(16)|1|0",
                                                          "product_id|INTEGER|0|0",
                                                          "corrected_text|VARCHAR(40)|0|0",
                                                          "row_uid|VARCHAR(36)|0|0"};
    // day_correction_sync has updated_at, dirty and deleted but no uid; it is unique on date
    // instead.
    QTest::newRow("day_correction_sync") << "day_correction_sync"
                                         << QStringList{"id|INTEGER|1|1", "date|VARCHAR(10)|1|0",
                                                        "updated_at|VARCHAR(40)|0|0", "dirty|INTEGER|0|0",
                                                        "deleted|INTEGER|0|0"};
    QTest::newRow("menu_dish_texts") << "menu_dish_texts"
                                     << QStringList{"id|INTEGER|1|1",        "date|VARCHAR(10)|1|0",
                                                    "diet_id|INTEGER|0|0",   "meal_type|VARCHAR(16)|1|0",
                                                    "meal_title|TEXT|0|0",   "dish_text|TEXT|0|0"};
    // day_plan_sync.uid is VARCHAR(80), wider than the VARCHAR(36) uid of the catalogue tables,
    // and its diet_id is NOT NULL, unlike every other diet_id column here.
    QTest::newRow("day_plan_sync") << "day_plan_sync"
                                   << QStringList{"id|INTEGER|1|1",          "date|VARCHAR(10)|1|0",
                                                  "diet_id|INTEGER|1|0",     "uid|VARCHAR(80)|0|0",
                                                  "updated_at|VARCHAR(40)|0|0", "dirty|INTEGER|0|0",
                                                  "deleted|INTEGER|0|0",     "selected|INTEGER|0|0"};
    // sync_meta has no integer id: its text column collection is the primary key, so both notnull
    // and pk are 1 on it.
    QTest::newRow("sync_meta") << "sync_meta"
                               << QStringList{"collection|VARCHAR(64)|1|1", "cursor|VARCHAR(40)|0|0"};
}

void TestSchema::columns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    TestEnvironment env;
    db::init_db();

    // notnull is quoted because NOTNULL is an SQL keyword. The table name is pasted in with arg,
    // so it must be a plain name from the data rows.
    const QStringList actual = vantorelle::testing::query_rows(
        env.databasePath(),
        QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info('%1') ORDER BY cid").arg(table));
    // query_rows joins the values of each row with " | ", as the split shows. This loop rewrites
    // them to the "|" form of the data table, e.g. "id | INTEGER | 1 | 1" becomes
    // "id|INTEGER|1|1".
    QStringList normalised;
    for (const QString& row : actual) {
        normalised << row.split(QStringLiteral(" | ")).join(QLatin1Char('|'));
    }
    QCOMPARE(normalised, expected);

    // A new database declares no SQL defaults: the application fills them in.
    const QStringList defaults = vantorelle::testing::query_rows(
        env.databasePath(),
        QStringLiteral("SELECT name, dflt_value FROM pragma_table_info('%1') WHERE dflt_value IS NOT NULL").arg(table));
    QCOMPARE(defaults, QStringList{});
}

// Two orders must match the same list: what db::table_names returns, and the order of the user
// tables in sqlite_master by rowid. The NOT LIKE 'sqlite_%' filter drops SQLite's internal tables,
// such as sqlite_sequence.
void TestSchema::creation_order()
{
    TestEnvironment env;
    db::init_db();
    const QStringList expected{"products",           "dishes",          "dish_ingredients",
                               "diet_types",         "menu_plan_products", "daily_diet_census",
                               "warehouse_corrections", "day_correction_sync", "menu_dish_texts",
                               "day_plan_sync",      "sync_meta"};
    QCOMPARE(db::table_names(), expected);
    const QStringList created = vantorelle::testing::query_rows(
        env.databasePath(),
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    QCOMPARE(created, expected);
}

void TestSchema::unique_indexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");

    QTest::newRow("products.uid") << "products" << "uid";
    QTest::newRow("dishes.uid") << "dishes" << "uid";
    QTest::newRow("diet_types.uid") << "diet_types" << "uid";
    QTest::newRow("day_plan_sync.uid") << "day_plan_sync" << "uid";
    QTest::newRow("day_correction_sync.date") << "day_correction_sync" << "date";
    QTest::newRow("sync_meta.collection") << "sync_meta" << "collection";
}

// The query pairs each index of the table with its columns and keeps unique indexes on the named
// column. The count subquery then requires that column to be the index's only one, so a composite
// unique index on, say, (date, diet_id) would not satisfy day_plan_sync.date.
void TestSchema::unique_indexes()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    TestEnvironment env;
    db::init_db();
    const QStringList unique_on_column = vantorelle::testing::query_rows(
        env.databasePath(),
        QStringLiteral("SELECT il.name FROM pragma_index_list('%1') AS il, pragma_index_info(il.name) AS ii "
                       "WHERE il.\"unique\" = 1 AND ii.name = '%2' "
                       "AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1")
            .arg(table, column));
    QVERIFY2(!unique_on_column.isEmpty(), qPrintable(table + "." + column + " is not unique"));
}

// SQLite unique indexes treat NULLs as distinct, so the two NULL-uid rows are accepted even though
// they share a date. The rejected row differs in date and diet from all the others, so only its
// repeated uid can cause the db::DatabaseError.
void TestSchema::day_plan_sync_uid_uniqueness()
{
    TestEnvironment env;
    db::init_db();
    db::Session session;
    const QString insert = QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, uid, dirty, deleted) VALUES (?, ?, ?, 1, 0)");
    // Aggregates not yet pushed have no uid: any number of them may exist.
    session.exec(insert, {QStringLiteral("2024-05-01"), 1, QVariant()});
    session.exec(insert, {QStringLiteral("2024-05-01"), 2, QVariant()});
    session.exec(insert, {QStringLiteral("2024-05-02"), 1, QStringLiteral("2024-05-02__abc")});
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError,
                             session.exec(insert, {QStringLiteral("2024-05-03"), 3, QStringLiteral("2024-05-02__abc")}));
    // The failed insert must leave no row behind: two NULL-uid rows plus one with a uid make 3.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM day_plan_sync"))->toInt(), 3);
}

void TestSchema::catalogue_uid_uniqueness_data()
{
    QTest::addColumn<QString>("insert");

    QTest::newRow("products") << "INSERT INTO products (name, uid) VALUES ('p', ?)";
    QTest::newRow("dishes") << "INSERT INTO dishes (name, uid) VALUES ('d', ?)";
    QTest::newRow("diet_types") << "INSERT INTO diet_types (ward_name, diet_name, uid) VALUES ('w', 'd', ?)";
}

// The same rule for products, dishes and diet_types. Two NULL uids pass, and a second copy of a
// real uid must throw db::DatabaseError with a non-empty message. QFAIL is reached only if exec
// returns normally.
void TestSchema::catalogue_uid_uniqueness()
{
    QFETCH(QString, insert);
    TestEnvironment env;
    db::init_db();
    db::Session session;
    session.exec(insert, {QVariant()});
    session.exec(insert, {QVariant()});
    session.exec(insert, {QStringLiteral("0123456789abcdef0123456789abcdef")});
    try {
        session.exec(insert, {QStringLiteral("0123456789abcdef0123456789abcdef")});
        QFAIL("a second row with the same uid was accepted");
    } catch (const db::DatabaseError& error) {
        QVERIFY(!error.message().isEmpty());
    }
}

void TestSchema::connection_pragmas()
{
    TestEnvironment env;
    db::init_db();
    // Every new session gets the settings, not only the one that created the file.
    db::Session session;
    // journal_mode is read as text and must be "wal". busy_timeout is in milliseconds, so a locked
    // database is retried for 5 s. synchronous 1 is SQLite's NORMAL level.
    QCOMPARE(session.scalar(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("wal"));
    QCOMPARE(session.scalar(QStringLiteral("PRAGMA busy_timeout"))->toInt(), 5000);
    QCOMPARE(session.scalar(QStringLiteral("PRAGMA synchronous"))->toInt(), 1);
    // foreign_keys 0 is what lets the insert below succeed with diet_id and product_id 999; an
    // exception there would fail the slot.
    QCOMPARE(session.scalar(QStringLiteral("PRAGMA foreign_keys"))->toInt(), 0);

    // Foreign keys are declared but never enforced: a plan row may point at
    // a diet that does not exist.
    session.exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams) "
                                "VALUES ('2024-01-01', 999, 'OBIAD', 999, 10)"));
}

// Comparing run_sql_script's result with an empty QString requires the setup script to report
// nothing. init_db is not called, so create_missing_tables alone decides what gets built on this
// file.
void TestSchema::existing_table_left_alone()
{
    TestEnvironment env;
    // A table of an older release with an extra column and a missing one.
    QCOMPARE(vantorelle::testing::run_sql_script(
                 env.databasePath(),
                 QStringLiteral("CREATE TABLE sync_meta (collection VARCHAR(64) PRIMARY KEY, legacy_note TEXT);"
                                "INSERT INTO sync_meta VALUES ('products', 'keep me');")),
             QString());
    db::Session session(env.databasePath());
    db::create_missing_tables(session);
    // The old sync_meta must keep its columns exactly: legacy_note stays, and cursor is not added,
    // so existing tables are never altered, only absent ones created.
    QCOMPARE(db::table_columns(session, QStringLiteral("sync_meta")),
             (QStringList{QStringLiteral("collection"), QStringLiteral("legacy_note")}));
    QCOMPARE(session.scalar(QStringLiteral("SELECT legacy_note FROM sync_meta"))->toString(), QStringLiteral("keep me"));
    // products did not exist before, so its presence shows the missing tables are still created
    // next to the kept one.
    QVERIFY(db::table_exists(session, QStringLiteral("products")));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
