// Start-up migrations: an old database brought up to date without losing a
// row, idempotency, the ward-name normalisation, and bad database files.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"
#include "support/db/db_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::dump_database;
using vantorelle::testing::file_bytes;
using vantorelle::testing::query_rows;
using vantorelle::testing::TestEnvironment;

namespace {

// Snapshots of the tables holding day and catalogue data, ordered by id so that the row lists
// before and after migration line up element by element.
const QString DAY_DATA_QUERIES[] = {
    QStringLiteral("SELECT id, date, diet_id, meal_type, product_id, amount_grams FROM menu_plan_products ORDER BY id"),
    QStringLiteral("SELECT id, date, diet_id, patient_count, caregiver_count FROM daily_diet_census ORDER BY id"),
    QStringLiteral("SELECT id, date, diet_id, meal_type, dish_text FROM menu_dish_texts ORDER BY id"),
    QStringLiteral("SELECT id, date, meal_type, product_id, corrected_text FROM warehouse_corrections ORDER BY id"),
    QStringLiteral("SELECT id, dish_id, product_id, amount_grams FROM dish_ingredients ORDER BY id"),
    QStringLiteral("SELECT id, code, name, waste_percentage, kcal, protein_total, minerals_json FROM products ORDER BY id"),
    QStringLiteral("SELECT id, norms_json, is_individual, deleted FROM diet_types ORDER BY id"),
    QStringLiteral("SELECT id, name, recipe_instructions FROM dishes ORDER BY id"),
};

// Every legacy test builds its database from this one SQL script in the test data.
QString legacy_fixture()
{
    return vantorelle::testing::test_data_path(QStringLiteral("legacy_schema.sql"));
}

// A uid here is exactly 32 lowercase hex digits; the version and variant digits are not checked.
bool is_uid(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    return shape.match(text).hasMatch();
}

// Lists the SQLite side files present next to a database, which lets a test prove that a refused
// file left no journal, WAL or shared-memory file behind.
QStringList companion_files(const QString& db_path)
{
    QStringList present;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(db_path + QLatin1String(suffix))) {
            present << db_path + QLatin1String(suffix);
        }
    }
    return present;
}

} // namespace

class TestMigrations : public QObject {
    Q_OBJECT

private slots:
    void legacy_database_data();
    void legacy_database();
    void legacy_catalogue_ids();
    void legacy_diet_names_and_order();
    void added_columns_and_indexes();
    void second_run_changes_nothing_data();
    void second_run_changes_nothing();
    void failed_step_keeps_earlier_steps();
    void normalize_names_data();
    void normalize_names();
    void not_a_database_data();
    void not_a_database();
    void empty_file_becomes_database();
    void read_only_database();
    void data_directory_cannot_be_created();
    void database_directory_missing();
};

// The same fixture is run twice: once keeping its day_plan_sync table and once with that table
// dropped, so that migration must create and fill it.
void TestMigrations::legacy_database_data()
{
    QTest::addColumn<QString>("extra_sql");
    QTest::addColumn<QStringList>("expected_sync_rows");

    // date | diet_id | uid | dirty | deleted | selected, by id.
    QTest::newRow("with sync table") << QString() << QStringList{
        "2024-03-01 | 2 | 2024-03-01__aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa | 0 | 0 | ∅",
        "2024-03-01 | 1 | ∅ | 1 | 0 | ∅",
        "2024-03-02 | 3 | ∅ | 1 | 0 | ∅",
        "2024-03-03 | 2 | ∅ | 1 | 0 | ∅",
    };
    // Without the old table every date and diet pair is new, so each row has no uid and dirty 1;
    // with the table, the pushed row for 2024-03-01 and diet 2 keeps its uid and dirty 0 and stays
    // first by id.
    QTest::newRow("without sync table") << QString("DROP TABLE day_plan_sync;") << QStringList{
        "2024-03-01 | 1 | ∅ | 1 | 0 | ∅",
        "2024-03-01 | 2 | ∅ | 1 | 0 | ∅",
        "2024-03-02 | 3 | ∅ | 1 | 0 | ∅",
        "2024-03-03 | 2 | ∅ | 1 | 0 | ∅",
    };
}

void TestMigrations::legacy_database()
{
    QFETCH(QString, extra_sql);
    QFETCH(QStringList, expected_sync_rows);
    TestEnvironment env;
    const QString path = env.databasePath();
    // Both scripts must report an empty error text, and extra_sql may itself be empty.
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    QCOMPARE(vantorelle::testing::run_sql_script(path, extra_sql), QString());

    QList<QStringList> before;
    for (const QString& sql : DAY_DATA_QUERIES) {
        before << query_rows(path, sql);
        // Each snapshot must hold rows, otherwise an empty table would pass the later comparison
        // trivially.
        QVERIFY2(!before.last().isEmpty(), qPrintable(sql));
    }

    // Runs every start-up migration on the database at the environment's path.
    db::init_db();

    // No row lost, no value changed.
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(query_rows(path, DAY_DATA_QUERIES[i]), before.at(i));
    }
    // Every table of the current schema exists, with at least its columns.
    db::Session session;
    for (const QString& table : db::table_names()) {
        QVERIFY2(db::table_exists(session, table), qPrintable(table));
    }
    // query_rows joins cells with " | " and writes ∅ for NULL, which is how the expected rows are
    // spelled.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT date, diet_id, uid, dirty, deleted, selected FROM day_plan_sync "
                                             "ORDER BY id")),
             expected_sync_rows);
    // Old menu texts read an empty heading, old grid rows have no identity yet.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT meal_title FROM menu_dish_texts")), QStringList{""});
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT row_uid, row_position FROM menu_plan_products")),
             QStringList{"∅ | ∅"});
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT row_uid FROM warehouse_corrections")), QStringList{"∅"});
    // The new category column stays NULL for old products rather than taking a default.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT order_category FROM products")), QStringList{"∅"});
}

void TestMigrations::legacy_catalogue_ids()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    db::init_db();

    // Rows that had no uid (none at all, NULL or empty) get one and become
    // dirty; rows with a uid keep it and their dirty flag.
    struct Expect {
        const char* table;
        qint64 id;
        const char* uid; // null: a new one
        int dirty;
    };
    // Products 1, 2 and 4 and dishes 2 had no usable uid in the fixture; dish 1 keeps its uid but
    // turns dirty because its dirty column is new.
    const Expect expected[] = {
        {"products", 1, nullptr, 1},
        {"products", 2, nullptr, 1},
        {"products", 4, nullptr, 1},
        {"dishes", 1, "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", 1}, // dirty column new: default 1
        {"dishes", 2, nullptr, 1},
        {"diet_types", 1, nullptr, 1},
        {"diet_types", 3, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0},
        {"diet_types", 5, "cccccccccccccccccccccccccccccccc", 0},
        {"diet_types", 8, "dddddddddddddddddddddddddddddddd", 0},
        {"diet_types", 13, nullptr, 1},
    };
    // Collecting uids across all three tables shows that new ids collide neither with each other
    // nor with kept ones.
    QSet<QString> seen;
    for (const Expect& e : expected) {
        const QStringList row = query_rows(
            path, QStringLiteral("SELECT uid, dirty, deleted FROM %1 WHERE id = %2").arg(QLatin1String(e.table)).arg(e.id));
        QCOMPARE(row.size(), 1);
        // The cells come back in the order uid, dirty, deleted.
        const QStringList cells = row.first().split(QStringLiteral(" | "));
        const QString where = QStringLiteral("%1 #%2").arg(QLatin1String(e.table)).arg(e.id);
        if (e.uid != nullptr) {
            QCOMPARE(cells.at(0), QLatin1String(e.uid));
        } else {
            QVERIFY2(is_uid(cells.at(0)), qPrintable(where + ": " + cells.at(0)));
        }
        QVERIFY2(!seen.contains(cells.at(0)), qPrintable(where));
        seen.insert(cells.at(0));
        QCOMPARE(cells.at(1), QString::number(e.dirty));
    }
    // The new "deleted" column of products and dishes reads 0 for old rows.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT deleted FROM products")), QStringList{"0"});
    // The updated_at column of dishes exists after migration and reads NULL for old rows.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT DISTINCT updated_at FROM dishes")), QStringList{"∅"});
}

void TestMigrations::legacy_diet_names_and_order()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    db::init_db();

    // id | ward | diet | sort_order | uid kept? | dirty | deleted
    const QStringList expected{
        "1 | KPZ | P01 Podstawowa | 1 | 1",
        "2 | ŻOLiM | D03 Cukrzycowa | 2 | 1",        // renamed: dirty although it had been pushed
        "3 | Kardiologia | P01 Lekka | 3 | 0",       // already current: untouched
        "5 | KPZ P01 | Kowalski Jan | 5 | 0",         // individual diet: never split
        "8 | KPZ P02  Lekkostrawna | z | 8 | 0",      // soft-deleted: names as they were
        "13 | Chirurgia | P03 Płynna | 13 | 1",       // only got a uid
        "21 | Interna | P04 Wątrobowa | 21 | 1",      // white space cleaned, deleted NULL counts as live
    };
    // In each expected row sort_order equals the diet's id.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT id, ward_name, diet_name, sort_order, dirty FROM diet_types "
                                             "ORDER BY id")),
             expected);
    // Diets whose names were rewritten keep their earlier uid; only the dirty flag changes.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT uid FROM diet_types WHERE id IN (2, 21) ORDER BY id")),
             (QStringList{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ffffffffffffffffffffffffffffffff"}));
    // Other columns, such as the norms text, pass through the migration unchanged.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT norms_json FROM diet_types WHERE id = 1")),
             QStringList{"{\"kcal_max\": 2200}"});
}

void TestMigrations::added_columns_and_indexes()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    db::init_db();

    // name | declared type | SQL default of the added columns.
    const QList<QPair<QString, QString>> added{
        {"menu_dish_texts", "meal_title | TEXT | ''"},
        {"products", "order_category | VARCHAR(64) | ∅"},
        {"diet_types", "sort_order | INTEGER | 0"},
        {"menu_plan_products", "row_uid | VARCHAR(36) | ∅"},
        {"menu_plan_products", "row_position | INTEGER | ∅"},
        {"warehouse_corrections", "row_uid | VARCHAR(36) | ∅"},
        {"day_plan_sync", "selected | INTEGER | ∅"},
        {"products", "uid | VARCHAR(36) | ∅"},
        {"products", "updated_at | VARCHAR(40) | ∅"},
        {"products", "dirty | INTEGER | 1"},
        {"products", "deleted | INTEGER | 0"},
        {"diet_types", "updated_at | VARCHAR(40) | ∅"},
        {"dishes", "dirty | INTEGER | 1"},
        {"dishes", "deleted | INTEGER | 0"},
    };
    for (const auto& [table, column] : added) {
        const QStringList columns = query_rows(
            path, QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info('%1')").arg(table));
        QVERIFY2(columns.contains(column), qPrintable(table + ": " + columns.join(QLatin1String("; "))));
    }
    // Each catalogue table must have a unique index named ix_<table>_uid on the uid column alone;
    // "unique" is quoted in the query because it is an SQL keyword.
    for (const char* table : {"products", "diet_types", "dishes"}) {
        const QString index = QStringLiteral("ix_%1_uid").arg(QLatin1String(table));
        QCOMPARE(query_rows(path, QStringLiteral("SELECT \"unique\" FROM pragma_index_list('%1') WHERE name = '%2'")
                                      .arg(QLatin1String(table), index)),
                 QStringList{"1"});
        QCOMPARE(query_rows(path, QStringLiteral("SELECT name FROM pragma_index_info('%1')").arg(index)),
                 QStringList{"uid"});
    }
}

void TestMigrations::second_run_changes_nothing_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::newRow("new database") << false;
    QTest::newRow("legacy database") << true;
}

void TestMigrations::second_run_changes_nothing()
{
    QFETCH(bool, legacy);
    TestEnvironment env;
    const QString path = env.databasePath();
    // Runs on a fresh database and on the legacy fixture, so idempotency is checked for both the
    // create path and the upgrade path.
    if (legacy) {
        QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    }
    db::init_db();
    {
        // Current-schema day data written later must not grow new sync rows
        // either when its aggregate row exists.
        db::Session session;
        // The census row for 2025-01-01 and diet 3 already has its sync row, with selected 1, so
        // later runs must not add another row for that pair.
        session.exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                                    "VALUES ('2025-01-01', 3, 4, 0)"));
        session.exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted, selected) "
                                    "VALUES ('2025-01-01', 3, 0, 0, 1)"));
    }
    // Connections are closed before each dump and opened again by the next init_db, so every run
    // starts the way a fresh start does.
    db::dispose_all();
    const QString first = dump_database(path);
    // A dump that starts with ERROR means the dump itself failed; without this check two failed
    // dumps could compare equal.
    QVERIFY(!first.startsWith(QLatin1String("ERROR")));
    db::init_db();
    db::dispose_all();
    // Two further runs leave the dump identical, so no migration step rewrites data that is
    // already current.
    QCOMPARE(dump_database(path), first);
    db::init_db();
    db::dispose_all();
    QCOMPARE(dump_database(path), first);
}

void TestMigrations::failed_step_keeps_earlier_steps()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    // Two dishes sharing one uid: the unique index on dishes cannot be built.
    QCOMPARE(vantorelle::testing::run_sql_script(
                 path, QStringLiteral("INSERT INTO dishes (id, name, uid) VALUES (3, 'Kopia', "
                                      "'eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee');")),
             QString());
    // The failing step surfaces as a DatabaseError from init_db.
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, db::init_db());
    // Connections are closed so the checks below read the file as the failed run left it.
    db::dispose_all();

    // Committed before the failure: new tables, older columns, product and
    // diet ids. Rolled back: the dishes' ids. Not reached: sync rows, names.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sync_meta'")),
             QStringList{"1"});
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM pragma_table_info('diet_types') "
                                             "WHERE name = 'sort_order'")),
             QStringList{"1"});
    // Products were given uids in a step committed before the failure.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM products WHERE uid IS NULL")), QStringList{"0"});
    // The uid step for dishes was rolled back, so dish 2 still has no uid; dishes 1 and 3 keep the
    // shared value.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM dishes WHERE uid IS NULL")), QStringList{"1"});
    // Only the sync row already in the fixture exists, since the step that adds the others was not
    // reached.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM day_plan_sync")), QStringList{"1"});
    // The ward name still holds the unsplit text because the name step was not reached.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT ward_name FROM diet_types WHERE id = 1")),
             QStringList{"KPZ P01 Podstawowa"});

    // Once the duplicate is resolved the next start finishes the rest.
    QCOMPARE(vantorelle::testing::run_sql_script(path, QStringLiteral("UPDATE dishes SET uid = NULL WHERE id = 3;")),
             QString());
    // With dish 3's uid cleared, the unique index can be built; the run then gives uids to the
    // dishes, adds the other three sync rows and splits the ward name.
    db::init_db();
    db::dispose_all();
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM dishes WHERE uid IS NULL")), QStringList{"0"});
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM day_plan_sync")), QStringList{"4"});
    QCOMPARE(query_rows(path, QStringLiteral("SELECT ward_name FROM diet_types WHERE id = 1")), QStringList{"KPZ"});
}

// Cases for the pure name function: the ward and diet as stored, then the ward and diet expected
// back.
void TestMigrations::normalize_names_data()
{
    QTest::addColumn<QString>("ward");
    QTest::addColumn<QString>("diet");
    QTest::addColumn<QString>("expected_ward");
    QTest::addColumn<QString>("expected_diet");

    // When the ward begins with a known prefix followed by more words, the rest becomes the diet
    // and replaces the old diet text, so x is dropped.
    QTest::newRow("KPZ one level") << "KPZ P01 Podstawowa" << "x" << "KPZ" << "P01 Podstawowa";
    // Case is folded to the canonical prefix, and runs of spaces collapse to one.
    QTest::newRow("kpz lower, two spaces") << "kpz  P02" << "" << "KPZ" << "P02";
    QTest::newRow("Żolim") << "Żolim D03 Cukrzycowa" << "y" << "ŻOLiM" << "D03 Cukrzycowa";
    // A ward that is only the prefix keeps its diet as given.
    QTest::newRow("KPZ alone") << "KPZ" << "P05" << "KPZ" << "P05";
    QTest::newRow("other ward") << "Kardiologia" << "P01  Lekka" << "Kardiologia" << "P01 Lekka";
    // Missing diacritics, different case and the decomposed Ż all map to one canonical ward
    // spelling.
    QTest::newRow("ZOLIM without diacritics") << "ZOLIM D01" << "" << "ŻOLiM" << "D01";
    // Tabs and padding count as white space: the text is trimmed and inner runs collapse.
    QTest::newRow("ŻOLiM canonical, padded") << "  ŻOLiM\tD02   Lekka " << "z" << "ŻOLiM" << "D02 Lekka";
    QTest::newRow("decomposed Ż") << QString::fromUtf8("Z\xCC\x87olim D04") << "" << "ŻOLiM" << "D04";
    QTest::newRow("already split KPZ") << "KPZ" << "P01 Podstawowa" << "KPZ" << "P01 Podstawowa";
    // A prefix matches only as a whole word, so KPZX and Żolimowo stay as they are and their diet
    // is untouched.
    QTest::newRow("prefix inside a word") << "KPZX P01" << "d" << "KPZX P01" << "d";
    QTest::newRow("zolimowo is a word") << "Żolimowo D1" << "d" << "Żolimowo D1" << "d";
    // Null inputs come out as empty strings, not null ones.
    QTest::newRow("null texts") << QString() << QString() << "" << "";
    // A blank ward becomes empty while the diet is still trimmed.
    QTest::newRow("blank ward") << "   " << " P07 " << "" << "P07";
    // A non-breaking space separates words like an ordinary space.
    QTest::newRow("non-breaking space") << QString::fromUtf8("KPZ\xC2\xA0P08") << "" << "KPZ" << "P08";
}

void TestMigrations::normalize_names()
{
    QFETCH(QString, ward);
    QFETCH(QString, diet);
    QFETCH(QString, expected_ward);
    QFETCH(QString, expected_diet);
    const auto [out_ward, out_diet] = db::normalize_diet_hierarchy_names(ward, diet);
    QCOMPARE(out_ward, expected_ward);
    QCOMPARE(out_diet, expected_diet);
    // Normalised names are a fixed point: applying it again changes nothing.
    const auto [again_ward, again_diet] = db::normalize_diet_hierarchy_names(out_ward, out_diet);
    QCOMPARE(again_ward, out_ward);
    QCOMPARE(again_diet, out_diet);
}

void TestMigrations::not_a_database_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("text") << QByteArray("To nie jest baza danych, tylko notatka z kuchni.\n").repeated(20);
    QTest::newRow("zeros") << QByteArray(8192, '\0');
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        // The bytes are computed from their index, so this row is identical on every run.
        garbage.append(static_cast<char>((i * 7919 + 13) % 251));
    }
    QTest::newRow("binary") << garbage;
    // The right magic but a damaged header (page size 7).
    QByteArray header("SQLite format 3");
    // The sixteen-byte magic ends with a zero byte, followed by the two-byte page size field.
    header.append('\0');
    header.append("\x00\x07", 2);
    // The rest of the 4096 bytes is padding.
    header.append(QByteArray(4096 - header.size(), '\x01'));
    QTest::newRow("damaged header") << header;
}

void TestMigrations::not_a_database()
{
    QFETCH(QByteArray, content);
    TestEnvironment env;
    const QString path = env.databasePath();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The whole content must be written, or the byte comparison at the end would be
        // meaningless.
        QCOMPARE(file.write(content), content.size());
    }
    try {
        db::init_db();
        QFAIL("a file that is not a database was accepted");
    } catch (const db::DatabaseError& error) {
        // The message must carry the expected phrase, fit on one line, and be the same text that
        // what() returns as UTF-8.
        QVERIFY2(error.message().contains(QStringLiteral("nie jest bazą danych")), qPrintable(error.message()));
        QVERIFY(!error.message().contains(QLatin1Char('\n')));
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
    }
    db::dispose_all();
    // The refused file stays byte for byte as written and no side file appears, so the failed open
    // wrote nothing.
    QCOMPARE(file_bytes(path), content);
    QCOMPARE(companion_files(path), QStringList{});
}

void TestMigrations::empty_file_becomes_database()
{
    // SQLite reads a zero-length file as an empty database: it is set up
    // like a new one rather than refused.
    TestEnvironment env;
    const QString path = env.databasePath();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    db::init_db();
    db::Session session;
    for (const QString& table : db::table_names()) {
        QVERIFY2(db::table_exists(session, table), qPrintable(table));
    }
}

void TestMigrations::read_only_database()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    // A real legacy database, so any write attempted by a migration would hit the read-only file.
    QCOMPARE(vantorelle::testing::run_sql_script_file(path, legacy_fixture()), QString());
    const QByteArray before = file_bytes(path);
    // If the file cannot be made read-only, permissions are restored before the test is skipped.
    if (!vantorelle::testing::make_read_only(path)) {
        vantorelle::testing::release_read_only(path);
        QSKIP("this machine cannot make a file read-only for the test user");
    }
    QString message;
    // message stays empty if init_db does not throw, and the contains check below then fails.
    try {
        db::init_db();
    } catch (const db::DatabaseError& error) {
        message = error.message();
    }
    db::dispose_all();
    // Permissions are restored before the checks, because a failing QVERIFY returns at once and
    // would otherwise leave the file read-only.
    vantorelle::testing::release_read_only(path);
    QVERIFY2(message.contains(QStringLiteral("tylko do odczytu")), qPrintable(message));
    QCOMPARE(file_bytes(path), before);
}

void TestMigrations::data_directory_cannot_be_created()
{
    TestEnvironment env;
    // A regular file where a parent directory should be: no one can create it.
    const QString blocker = env.path(QStringLiteral("plik"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The data directory comes from this variable; pointing it below a regular file makes creating
    // it impossible.
    qputenv("VANTORELLE_DATA_DIR", QFile::encodeName(blocker + QStringLiteral("/dane")));
    // The cached path is cleared so the next resolution reads the variable just set.
    db::reset_db_file_path();
    try {
        db::init_db();
        QFAIL("init_db() succeeded without a data directory");
    } catch (const db::DatabaseError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("katalogu danych")), qPrintable(error.message()));
    }
    // The blocking file itself is left untouched by the failed attempt.
    QCOMPARE(file_bytes(blocker), QByteArray("x"));
}

void TestMigrations::database_directory_missing()
{
    TestEnvironment env;
    const QString dir = env.path(QStringLiteral("brak"));
    try {
        // An explicit path is used as given: a missing parent directory is reported as an error
        // instead of being created.
        db::init_db(QDir(dir).filePath(QStringLiteral("diet_planner.db")));
        QFAIL("init_db() created a database in a missing directory");
    } catch (const db::DatabaseError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("nie istnieje")), qPrintable(error.message()));
    }
    // The failed call did not create the missing directory.
    QVERIFY(!QFileInfo::exists(dir));
}

QTEST_GUILESS_MAIN(TestMigrations)
#include "test_migrations.moc"
