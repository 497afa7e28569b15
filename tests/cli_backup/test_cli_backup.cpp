// vantorelle-cli backup and restore, run as an administrator would run them
// from a scheduled task: the files they write, what they print, their exit
// codes, and the database left untouched whenever they refuse.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "support/db/db_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::dump_database;
using vantorelle::testing::file_bytes;
using vantorelle::testing::query_rows;
using vantorelle::testing::run_sql_script;

namespace {

// Runs the built vantorelle-cli as a child process against a private temporary tree and checks
// backup and restore by their exit codes, printed paths and messages, and the bytes and rows of
// the database files. World owns the temporary root and creates the data and backups folders. It
// launches each command with the data directory in the environment and the backups folder as the
// working directory, so relative file arguments land there. make_database seeds a small marked
// database so two files can be told apart by their dumps, and data_files lists the data directory
// to catch any leftover journal or safety file. Each test builds its own World, so no state passes
// between tests.
struct CliRun {
    // Stays -1 when the child times out or crashes, so every exit code check fails instead of
    // passing on an unset value.
    int exit_code = -1;
    QString out;
    QString err;
};

// One world per test: root/dane is the data directory, root/kopie a folder
// for backups, the working directory of the command.
class World {
public:
    // Creates both folders under the temporary root; the database file itself is not created, so a
    // test that never seeds has an empty data folder.
    World()
    {
        QDir().mkpath(data_dir());
        QDir().mkpath(backups());
    }
    QString data_dir() const { return QDir(m_root.path()).filePath(QStringLiteral("dane")); }
    // The path make_database seeds and the tests compare before and after each run; the refusal
    // and restore checks rely on the CLI working on this same file.
    QString database() const { return QDir(data_dir()).filePath(QStringLiteral("diet_planner.db")); }
    QString backups() const { return QDir(m_root.path()).filePath(QStringLiteral("kopie")); }
    // Resolves a name against the backups folder, which is also the child's working directory, so
    // backup(x) is where a relative argument x ends up.
    QString backup(const QString& name) const { return QDir(backups()).filePath(name); }

    // Starts the CLI with VANTORELLE_DATA_DIR set to this world's data folder and the offscreen Qt
    // platform, waits up to two minutes, and decodes both output streams as UTF-8.
    CliRun run(const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTORELLE_DATA_DIR"), data_dir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // Relative file arguments such as kopia.db or nocna resolve against the backups folder.
        process.setWorkingDirectory(backups());
        process.start(QStringLiteral(VANTORELLE_CLI_PATH), args);
        CliRun result;
        // On timeout or abnormal exit the child is killed and reaped, and the result keeps exit
        // code -1 with empty output.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exit_code = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    // Removed with its contents when the World goes out of scope.
    QTemporaryDir m_root;
};

// Initialises the schema at path, then inserts one product, one KPZ diet and one census row whose
// names embed marker, so dumps of databases made with different markers differ. The journal mode
// is switched to DELETE so all data sits in the main file, with no -wal file beside it.
void make_database(const QString& path, const QString& marker)
{
    db::init_db(path);
    const QString error = run_sql_script(
        path, QStringLiteral("INSERT INTO products (name, uid) VALUES ('%1', 'p-%1');"
                             "INSERT INTO diet_types (ward_name, diet_name, uid) VALUES ('KPZ', 'Dieta %1', 'd-%1');"
                             "INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                             "VALUES ('2026-03-02', 1, 9, 1);"
                             "PRAGMA journal_mode=DELETE;")
                  .arg(marker));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Every file in the data folder, hidden ones included and sorted by name, so a stray journal, log
// or safety copy shows up as an extra entry.
QStringList data_files(const World& world)
{
    return QDir(world.data_dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Slots ending in _data feed the slot of the same name, which QtTest runs once per row.
class TestCliBackup : public QObject {
    Q_OBJECT

private slots:
    void backup_writes_the_file_data();
    void backup_writes_the_file();
    void backup_refusals_data();
    void backup_refusals();
    void restore_asks_for_yes();
    void restore_refuses_a_bad_file_data();
    void restore_refuses_a_bad_file();
    void restore_replaces_the_database();
    void restore_refused_while_the_database_is_open();
    void nightly_backup_and_restore_of_the_demo_data();
};

void TestCliBackup::backup_writes_the_file_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written"); // relative to the backups folder
    QTest::newRow("no extension") << "nocna" << "nocna.db";
    QTest::newRow("capital extension kept") << "NOCNA.DB" << "NOCNA.DB";
    QTest::newRow("other extension") << "nocna.sqlite" << "nocna.sqlite.db";
    // Rewritten by the test to the backups folder path followed by /marzec/nocna, with the marzec
    // folder created first.
    QTest::newRow("absolute path") << "@/marzec/nocna" << "marzec/nocna.db";
}

void TestCliBackup::backup_writes_the_file()
{
    QFETCH(QString, argument);
    QFETCH(QString, written);
    World world;
    make_database(world.database(), QStringLiteral("Marchew"));
    if (argument.startsWith(QLatin1Char('@'))) {
        QVERIFY(QDir().mkpath(world.backup(QStringLiteral("marzec"))));
        // mid(1) drops only the @ and keeps the leading slash, so the argument becomes the backups
        // path, then /marzec/nocna.
        argument = world.backups() + argument.mid(1);
    }
    // Raw bytes of the source, to show that backup only reads it.
    const QByteArray before = file_bytes(world.database());

    const CliRun r = world.run({QStringLiteral("backup"), argument});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QString target = world.backup(written);
    // stdout must be exactly the written file's path in native separators and one newline.
    QCOMPARE(r.out, QDir::toNativeSeparators(target) + QLatin1Char('\n'));
    QCOMPARE(r.err, QString());
    // Same rows as the source and a passing integrity check, so the copy is a complete database,
    // not a truncated file.
    QCOMPARE(dump_database(target), dump_database(world.database()));
    QCOMPARE(query_rows(target, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    QCOMPARE(file_bytes(world.database()), before);
}

// Each row holds the arguments, whether a database is seeded first, the expected exit code and a
// substring of stderr. Usage errors exit 2; refusals of well-formed commands exit 1.
void TestCliBackup::backup_refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("with_database");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList{"backup"} << true << 2 << "Użycie: vantorelle-cli backup PLIK";
    QTest::newRow("two files") << QStringList{"backup", "a.db", "b.db"} << true << 2
                               << "Użycie: vantorelle-cli backup PLIK";
    // The test replaces @db with the live database path.
    QTest::newRow("the database itself") << QStringList{"backup", "@db"} << true << 1
                                         << "Kopii nie można zapisać w pliku bieżącej bazy danych";
    // The brak folder is never created, so the target's parent does not exist.
    QTest::newRow("missing folder") << QStringList{"backup", "brak/nocna.db"} << true << 1 << "nie istnieje";
    QTest::newRow("no database") << QStringList{"backup", "nocna.db"} << false << 1
                                 << "Nie znaleziono lokalnego pliku bazy danych.";
}

void TestCliBackup::backup_refusals()
{
    QFETCH(QStringList, args);
    QFETCH(bool, with_database);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    World world;
    if (with_database)
        make_database(world.database(), QStringLiteral("Marchew"));
    // Iterates by reference so the placeholder is replaced inside args itself.
    for (QString& arg : args) {
        if (arg == QLatin1String("@db"))
            arg = world.database();
    }
    const QByteArray before = file_bytes(world.database());
    // Snapshot of the backups folder, to show that a refused backup leaves no partial or empty
    // file behind.
    const QStringList backups_before = QDir(world.backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const CliRun r = world.run(args);
    QCOMPARE(r.exit_code, exit_code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(file_bytes(world.database()), before);
    QCOMPARE(QDir(world.backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), backups_before);
}

// Without --yes restore exits 2 and names the flag, and a misspelt flag is rejected the same way;
// in both cases the database bytes stay the same and only the database file is in the data folder,
// so no safety copy was made.
void TestCliBackup::restore_asks_for_yes()
{
    World world;
    make_database(world.database(), QStringLiteral("Stara"));
    make_database(world.backup(QStringLiteral("kopia.db")), QStringLiteral("Nowa"));
    const QByteArray before = file_bytes(world.database());

    const CliRun r = world.run({QStringLiteral("restore"), QStringLiteral("kopia.db")});
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("--yes")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(file_bytes(world.database()), before);
    QCOMPARE(data_files(world), QStringList{QStringLiteral("diet_planner.db")});

    // --tak is not accepted in place of --yes.
    const CliRun unknown = world.run({QStringLiteral("restore"), QStringLiteral("kopia.db"), QStringLiteral("--tak")});
    QCOMPARE(unknown.exit_code, 2);
    QCOMPARE(file_bytes(world.database()), before);
}

// The text file and the missing file give the same prefix; what follows the colon differs between
// them, so the test checks only startsWith.
void TestCliBackup::restore_refuses_a_bad_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file named .db") << "text" << "Nieprawidłowa kopia: Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("SQLite without diet_types")
        << "no diet_types" << "Nieprawidłowa kopia: Wybrany plik nie wygląda jak baza danych Vantorelle.";
    // For this kind nothing is written at kopia.db.
    QTest::newRow("missing file") << "missing" << "Nieprawidłowa kopia: Plik nie jest poprawną bazą SQLite: ";
}

void TestCliBackup::restore_refuses_a_bad_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    World world;
    make_database(world.database(), QStringLiteral("Stara"));
    const QString file = world.backup(QStringLiteral("kopia.db"));
    if (kind == QLatin1String("text")) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Kopia? Nie, notatka.\n");
    } else if (kind == QLatin1String("no diet_types")) {
        make_database(file, QStringLiteral("Nowa"));
        // The file stays a valid SQLite database; only diet_types is dropped, and that alone must
        // make the CLI reject it as not a Vantorelle database.
        QCOMPARE(run_sql_script(file, QStringLiteral("DROP TABLE diet_types;")), QString());
    }
    const QByteArray before = file_bytes(world.database());

    const CliRun r = world.run({QStringLiteral("restore"), QStringLiteral("kopia.db"), QStringLiteral("--yes")});
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(file_bytes(world.database()), before);
    // No safety copy appears in the data folder, so the backup is rejected before anything is
    // written there.
    QCOMPARE(data_files(world), QStringList{QStringLiteral("diet_planner.db")});
}

void TestCliBackup::restore_replaces_the_database()
{
    World world;
    make_database(world.database(), QStringLiteral("Stara"));
    make_database(world.backup(QStringLiteral("kopia.db")), QStringLiteral("Nowa"));
    const QString before = dump_database(world.database());

    // --yes before the file name: the option's position does not matter.
    const CliRun r = world.run({QStringLiteral("restore"), QStringLiteral("--yes"), QStringLiteral("kopia.db")});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    QCOMPARE(r.err, QString());
    // stdout carries only the safety copy's path: a file in the data folder named with an
    // eight-digit date and six-digit time stamp, holding the database as it was before the
    // restore.
    const QString safety = r.out.trimmed();
    QCOMPARE(QFileInfo(safety).absolutePath(), world.data_dir());
    QVERIFY2(QRegularExpression(QStringLiteral("^backup_przed_przywroceniem_\\d{8}_\\d{6}\\.db$"))
                 .match(QFileInfo(safety).fileName())
                 .hasMatch(),
             qPrintable(safety));
    QCOMPARE(dump_database(safety), before);
    // After the restore the live file is byte-identical to the backup, not merely equal in rows.
    QCOMPARE(file_bytes(world.database()), file_bytes(world.backup(QStringLiteral("kopia.db"))));
}

// Puts the live database in WAL mode and keeps it open in this process with a committed row only
// in the -wal file, then checks that restore refuses and leaves the file, its log and the visible
// rows as they were, and that the session can still write afterwards.
void TestCliBackup::restore_refused_while_the_database_is_open()
{
    World world;
    make_database(world.database(), QStringLiteral("Stara"));
    make_database(world.backup(QStringLiteral("kopia.db")), QStringLiteral("Nowa"));
    QCOMPARE(run_sql_script(world.database(), QStringLiteral("PRAGMA journal_mode=WAL;")), QString());
    // Read before the session opens: closing any descriptor of the file
    // would drop this process's locks on it (POSIX), SQLite's included.
    const QByteArray before = file_bytes(world.database());
    // This test is the running application: its session has the database
    // open, with committed frames in the log (the file itself unchanged).
    db::Session session(world.database());
    // With automatic checkpoints off the insert stays in the -wal file, so the main file's bytes
    // still equal before.
    session.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('zapisane w aplikacji')"));
    // The log holds frames, so a restore that replaced only the main file would drop the session's
    // row.
    QVERIFY(QFileInfo(world.database() + QStringLiteral("-wal")).size() > 0);
    // Read through another connection, which sees the log too, so the dump includes the row
    // committed in the session.
    const QString rows_before = dump_database(world.database());
    // Taken while the session is open, so it includes the log files next to the database.
    const QStringList files_before = data_files(world);

    const CliRun r = world.run({QStringLiteral("restore"), QStringLiteral("kopia.db"), QStringLiteral("--yes")});
    QCOMPARE(r.exit_code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("Nie udało się przywrócić bazy: Baza danych jest otwarta w innym "
                                             "programie")),
             qPrintable(r.err));
    QCOMPARE(file_bytes(world.database()), before);
    QCOMPARE(dump_database(world.database()), rows_before);
    QCOMPARE(data_files(world), files_before);
    // The application goes on with its own data.
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('po odmowie')"));
    // Stara from make_database plus both session inserts gives 3, so the session's data was
    // neither lost nor replaced.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name IN ('zapisane w aplikacji', "
                                           "'po odmowie', 'Stara')"))
                 ->toInt(),
             3);
}

// End to end: seed demo data, back it up under a bare name, delete a day's rows, restore from the
// printed path and compare dumps.
void TestCliBackup::nightly_backup_and_restore_of_the_demo_data()
{
    World world;
    const CliRun demo = world.run({QStringLiteral("demo-data")});
    QVERIFY2(demo.exit_code == 0, qPrintable(demo.err));
    const QString planned = dump_database(world.database());

    const CliRun backup = world.run({QStringLiteral("backup"), QStringLiteral("noc_1")});
    QVERIFY2(backup.exit_code == 0, qPrintable(backup.err));
    const QString file = backup.out.trimmed();
    // The bare name gains .db and lands in the working directory, the backups folder.
    QCOMPARE(file, world.backup(QStringLiteral("noc_1.db")));

    // A day's work is lost by mistake...
    QCOMPARE(run_sql_script(world.database(), QStringLiteral("DELETE FROM menu_plan_products;"
                                                             "DELETE FROM daily_diet_census;")),
             QString());
    const QString damaged = dump_database(world.database());
    QVERIFY(damaged != planned);

    // ...and the night's copy brings it back.
    const CliRun restore = world.run({QStringLiteral("restore"), file, QStringLiteral("--yes")});
    QVERIFY2(restore.exit_code == 0, qPrintable(restore.err));
    QCOMPARE(dump_database(world.database()), planned);
    // The safety copy printed by restore holds the damaged state, so the state being replaced is
    // kept too.
    QCOMPARE(dump_database(restore.out.trimmed()), damaged);
    // Guards against planned being a dump of empty tables, which would make the comparison above
    // prove nothing.
    QVERIFY(query_rows(world.database(), QStringLiteral("SELECT count(*) FROM menu_plan_products")).value(0).toInt()
            > 0);
}

QTEST_GUILESS_MAIN(TestCliBackup)

#include "test_cli_backup.moc"
