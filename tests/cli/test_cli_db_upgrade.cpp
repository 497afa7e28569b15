// vantorelle-cli db-upgrade, run as the user would run it.

#include "support/db/db_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vantorelle::testing::file_bytes;
using vantorelle::testing::query_rows;

namespace {

// Both defaults survive when the process times out, so a hung CLI fails the status and exit-code
// checks rather than passing as a success.
struct Result {
    int exit_code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Starts the CLI with "db-upgrade" followed by args, points it at data_dir through
// VANTORELLE_DATA_DIR, waits up to 60 seconds, and returns the exit code, exit status and both
// streams decoded as UTF-8.
Result run_cli(const QString& data_dir, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTORELLE_DATA_DIR"), data_dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps Qt's own start-up notices off stderr.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(data_dir).filePath(QStringLiteral("../runtime")));
    // The runtime directory sits beside data_dir, not inside it, so checks on the data directory
    // see only what the CLI made there; its mode is owner-only (0700).
    QDir().mkpath(QDir(data_dir).filePath(QStringLiteral("../runtime")));
    QFile::setPermissions(QDir(data_dir).filePath(QStringLiteral("../runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTORELLE_CLI_PATH), QStringList{QStringLiteral("db-upgrade")} + args);
    Result result;
    // On timeout the child is killed and reaped, and the default Result is returned without
    // reading any partial output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit_code = process.exitCode();
    result.status = process.exitStatus();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestCliDbUpgrade : public QObject {
    Q_OBJECT

private slots:
    void empty_data_directory();
    void old_database();
    void not_a_database();
    void unexpected_argument();
};

// The data directory does not exist beforehand, so the CLI must create it and a fresh database,
// print exactly the database path plus a newline, and write nothing to stderr.
void TestCliDbUpgrade::empty_data_directory()
{
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("dane"));
    const Result r = run_cli(data, {});
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QString db = QDir(data).filePath(QStringLiteral("diet_planner.db"));
    QCOMPARE(r.out, db + QLatin1Char('\n'));
    QCOMPARE(r.err, QString());
    // Counts only the schema's own tables, since the LIKE filter drops SQLite's internal ones; WAL
    // mode is stored in the file, so a separate connection still reports it.
    QCOMPARE(query_rows(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%'")),
             QStringList{"11"});
    QCOMPARE(query_rows(db, QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
}

void TestCliDbUpgrade::old_database()
{
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("dane"));
    QVERIFY(QDir().mkpath(data));
    const QString db = QDir(data).filePath(QStringLiteral("diet_planner.db"));
    // An empty returned string means the legacy schema script ran without error.
    QCOMPARE(vantorelle::testing::run_sql_script_file(
                 db, vantorelle::testing::test_data_path(QStringLiteral("legacy_schema.sql"))),
             QString());
    // Plan and products are compared on listed columns only, so the upgrade may add columns there;
    // census uses SELECT *, so its column set must stay the same.
    const QString plan_sql = QStringLiteral("SELECT id, date, diet_id, meal_type, product_id, amount_grams "
                                            "FROM menu_plan_products ORDER BY id");
    const QString census_sql = QStringLiteral("SELECT * FROM daily_diet_census ORDER BY id");
    const QString products_sql = QStringLiteral("SELECT id, name, kcal FROM products ORDER BY id");
    const QStringList plan = query_rows(db, plan_sql);
    const QStringList census = query_rows(db, census_sql);
    const QStringList products = query_rows(db, products_sql);

    const Result r = run_cli(data, {});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    // trimmed() tolerates the trailing newline that the empty-directory test checks exactly.
    QCOMPARE(r.out.trimmed(), db);

    QCOMPARE(query_rows(db, plan_sql), plan);
    QCOMPARE(query_rows(db, census_sql), census);
    QCOMPARE(query_rows(db, products_sql), products);
    // After the upgrade, day_plan_sync must hold 4 rows built from the legacy data, and diet_types
    // row 1 must read exactly as shown.
    QCOMPARE(query_rows(db, QStringLiteral("SELECT count(*) FROM day_plan_sync")), QStringList{"4"});
    QCOMPARE(query_rows(db, QStringLiteral("SELECT ward_name, diet_name FROM diet_types WHERE id = 1")),
             QStringList{"KPZ | P01 Podstawowa"});

    // Running it again is harmless.
    const QString dump = vantorelle::testing::dump_database(db);
    // The full dump must be identical after a second run, so an upgraded database is left
    // untouched.
    const Result again = run_cli(data, {});
    QCOMPARE(again.exit_code, 0);
    QCOMPARE(vantorelle::testing::dump_database(db), dump);
}

void TestCliDbUpgrade::not_a_database()
{
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("dane"));
    QVERIFY(QDir().mkpath(data));
    const QString db = QDir(data).filePath(QStringLiteral("diet_planner.db"));
    // Fifty copies of a text line give a file that is plainly not SQLite.
    const QByteArray content = QByteArray("Jadłospis na poniedziałek: zupa, ziemniaki, kompot.\n").repeated(50);
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Result r = run_cli(data, {});
    // The CLI must fail through a normal exit rather than a crash, print one stderr line with the
    // message, leave the file's bytes unchanged and create no -wal file beside it.
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY(r.exit_code != 0);
    QCOMPARE(r.out, QString());
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("nie jest bazą danych")), qPrintable(r.err));
    QCOMPARE(file_bytes(db), content);
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
}

void TestCliDbUpgrade::unexpected_argument()
{
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("dane"));
    // The unknown option must be rejected with a single stderr line before any database file is
    // created in the data directory.
    const Result r = run_cli(data, {QStringLiteral("--force")});
    QVERIFY(r.exit_code != 0);
    QCOMPARE(r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
    QVERIFY(!QFileInfo::exists(QDir(data).filePath(QStringLiteral("diet_planner.db"))));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCliDbUpgrade)
#include "test_cli_db_upgrade.moc"
