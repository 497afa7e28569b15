// Backup and restore of the local database: names, what a backup holds
// (also while another process writes), the checks a restore makes, and the
// restore itself where it usually goes wrong: a write-ahead log left beside
// the old file, a connection of this or another process or thread still
// holding the database, bad files, folders that cannot be written. Every
// refusal leaves the database as it was.
//
// The child processes are this executable started again with "--writer"
// or "--holder" (see main() at the end).

#include "../robustness/crash_workload.h"

#include "core/database/connection.h"
#include "core/database/data_tools.h"
#include "core/database/migrations.h"
#include "support/db/db_fixtures.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantorelle;
using namespace vantorelle::data_tools;
using vantorelle::testing::dump_database;
using vantorelle::testing::file_bytes;
using vantorelle::testing::query_rows;
using vantorelle::testing::run_sql_script;
using vantorelle::testing::TestEnvironment;

namespace {

// Writes each line with a single write(2) to standard output, bypassing stdio buffering, so the
// parent sees it as soon as it is printed. A short or failed write is ignored.
void print_line(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
    (void)written;
}

// ---- fixtures ----

// An initialised database with a few rows; `marker` names one product so
// that two databases are told apart.
void make_database(const QString& path, const QString& marker)
{
    // init_db creates the schema at the given path. The script then adds one product, one diet
    // type and one census row, the first two named after marker, and its error text must be empty.
    db::init_db(path);
    const QString error = run_sql_script(
        path, QStringLiteral("INSERT INTO products (name, kcal, uid, dirty, deleted) VALUES ('%1', 120.5, "
                             "'p-%1', 1, 0);"
                             "INSERT INTO diet_types (ward_name, diet_name, sort_order, is_individual, uid, dirty, "
                             "deleted) VALUES ('KPZ', 'Dieta %1', 1, 0, 'd-%1', 1, 0);"
                             "INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                             "VALUES ('2026-03-02', 1, 14, 2);")
                  .arg(marker));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QStringList product_names(const QString& path)
{
    return query_rows(path, QStringLiteral("SELECT name FROM products ORDER BY id"));
}

QString integrity(const QString& path)
{
    // integrity_check returns the single row "ok" for a sound file; any problems come back as
    // several rows joined by newlines.
    return query_rows(path, QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

// Files of a folder, sorted (to show that a refusal left nothing behind).
QStringList folder_entries(const QString& dir)
{
    // Hidden and system entries are included so no leftover file escapes the listing. Sorting by
    // name makes two lists comparable with QCOMPARE.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The exact state of a database file: its bytes and its rows.
struct Snapshot {
    QByteArray bytes;
    QString dump;
    // The bytes catch any change on disk; the dump also covers rows that only the log holds.
    static Snapshot of(const QString& path) { return {file_bytes(path), dump_database(path)}; }
};

bool is_root()
{
    // With effective uid 0, permission bits do not bind, so rows that rely on unreadable files are
    // left out.
    return ::geteuid() == 0;
}

// Writes the file at the given size (cut) or with bytes changed in place.
void cut_file(const QString& path, qint64 size)
{
    // Sets the file's length to size; the tests use it to cut a database short.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(size));
}

// A file made unwritable for the test's lifetime (also for root).
class ReadOnlyGuard {
public:
    // ok() reports whether make_read_only succeeded; callers skip the test when it did not.
    explicit ReadOnlyGuard(const QString& path) : m_path(path) { m_ok = testing::make_read_only(path); }
    ~ReadOnlyGuard()
    {
        // Undoing in the destructor restores the path even when a check fails and the test returns
        // early. A folder also gets owner read, write and search back, so the environment can be
        // removed.
        testing::release_read_only(m_path);
        if (QFileInfo(m_path).isDir())
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
};

// A child process of this executable.
class Child {
public:
    // Starts this same executable with mode as the first argument, followed by args. Standard
    // output and standard error are kept apart, so errors() reads only the latter.
    Child(const QString& mode, const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{mode} + args);
    }
    ~Child()
    {
        // A child still running at destruction is killed, so a failed test never leaves a writer
        // behind.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next complete line the child printed; empty on timeout or exit.
    QString read_line(int timeout_ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        // Polls in 100 ms steps until a whole line is buffered. On timeout or exit, one last check
        // returns a line that arrived in between; otherwise the result is empty.
        while (!m_process.canReadLine()) {
            if (clock.elapsed() > timeout_ms || m_process.state() == QProcess::NotRunning)
                return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
            m_process.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Every complete line printed so far.
    QStringList available_lines()
    {
        QStringList lines;
        // Takes only whole lines; a partial line stays buffered for the next call.
        while (m_process.canReadLine())
            lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return lines;
    }
    // Waits up to ms for output, so lines reach the buffer without being consumed.
    void pump(int ms) { m_process.waitForReadyRead(ms); }
    void write_line(const QString& line)
    {
        // Each line ends in a newline because the holder reads its input with std::getline.
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(10000);
    }
    bool finish(int timeout_ms = 60000) { return m_process.waitForFinished(timeout_ms); }
    int exit_code() const { return m_process.exitCode(); }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

// A session of the application on a thread of its own, open until stop().
class ThreadHolder : public QThread {
public:
    explicit ThreadHolder(const QString& path) : m_path(path) {}
    void stop()
    {
        // m_stop is atomic because run() polls it on the worker thread. wait() then joins for up
        // to 60 s, and the session closes during that time.
        m_stop = true;
        wait(60000);
    }
    bool ready() const { return m_ready; }

protected:
    void run() override
    {
        // The session lives for the whole of run(), so the database stays open on this thread
        // until the loop ends.
        db::Session session(m_path);
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('z wątku')"));
        // Set only after the insert, so once ready() is true there are frames in the log.
        m_ready = true;
        while (!m_stop)
            msleep(20);
    }

private:
    QString m_path;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
};

// The state a crash leaves: the database file with committed frames still in
// its log (the log and index files copied while their writer was open).
void make_database_with_leftover_log(const QString& path, const QString& marker)
{
    // The database is built under a scratch name first, because its files must be copied while a
    // writer still has them open.
    const QString scratch = path + QStringLiteral(".scratch");
    make_database(scratch, marker);
    {
        db::Session writer(scratch);
        // With automatic checkpoints off, the 20 committed inserts stay in the -wal file and never
        // reach the main file.
        writer.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 20; ++i)
            writer.exec(QStringLiteral("INSERT INTO products (name) VALUES (?)"),
                        {QStringLiteral("%1 tylko w dzienniku %2").arg(marker).arg(i)});
        QVERIFY(QFileInfo(scratch + QStringLiteral("-wal")).size() > 0);
        // The main file, log and index are copied inside the block, with the writer still open.
        // This reproduces what a process leaves when it dies before checkpointing.
        for (const char* suffix : {"", "-wal", "-shm"})
            QVERIFY(QFile::copy(scratch + QLatin1String(suffix), path + QLatin1String(suffix)));
    }
    // The scratch files are removed after their writer has closed; only the copies at path remain.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(scratch + QLatin1String(suffix));
}

} // namespace

// Slots cover names, backups, validation and restores. Each creates its own TestEnvironment,
// because several need two databases, or a database that does not exist.
class TestDataTools : public QObject {
    Q_OBJECT

private slots:
    void names();
    void db_extension_data();
    void db_extension();

    void backup_holds_the_whole_database();
    void backup_replaces_an_existing_target();
    void backup_refusals_data();
    void backup_refusals();
    void backup_while_another_process_writes();

    void validate_backup_data();
    void validate_backup();
    void validation_leaves_nothing_beside_the_file();

    void restore_replaces_the_database();
    void restore_drops_a_leftover_log();
    void restore_keeps_permissions_and_times_data();
    void restore_keeps_permissions_and_times();
    void restore_refusals_data();
    void restore_refusals();
    void restore_refused_while_another_process_holds_the_database();
    void restore_refused_while_another_thread_holds_the_database();
    void restores_in_one_second_keep_every_safety_copy();
    void restore_without_a_database();
    void restored_old_backup_is_migrated_by_the_next_start();
};

void TestDataTools::names()
{
    const QDateTime morning(QDate(2026, 3, 5), QTime(7, 9, 59));
    // The backup name carries the time to the minute and the safety copy name to the second, so
    // two safety copies taken 30 seconds apart get different names.
    QCOMPARE(backup_file_name(morning), QStringLiteral("backup_vantorelle_20260305_0709.db"));
    QCOMPARE(safety_copy_file_name(morning), QStringLiteral("backup_przed_przywroceniem_20260305_070959.db"));
    // Two restores in the same minute get different safety copies.
    QVERIFY(safety_copy_file_name(morning) != safety_copy_file_name(morning.addSecs(-30)));
}

void TestDataTools::db_extension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    // A .db extension in any letter case is kept. Anything else, including .db in the middle of
    // the name or a trailing dot, gets ".db" appended.
    QTest::newRow("no extension") << "/kopie/nocna" << "/kopie/nocna.db";
    QTest::newRow("lower case") << "/kopie/nocna.db" << "/kopie/nocna.db";
    QTest::newRow("capitals kept") << "/kopie/NOCNA.DB" << "/kopie/NOCNA.DB";
    QTest::newRow("mixed case kept") << "/kopie/nocna.Db" << "/kopie/nocna.Db";
    QTest::newRow("other extension") << "/kopie/nocna.sqlite" << "/kopie/nocna.sqlite.db";
    QTest::newRow("db inside the name") << "/kopie/nocna.db.bak" << "/kopie/nocna.db.bak.db";
    QTest::newRow("dot only") << "/kopie/nocna." << "/kopie/nocna..db";
}

void TestDataTools::db_extension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QCOMPARE(with_db_extension(chosen), expected);
}

void TestDataTools::backup_holds_the_whole_database()
{
    TestEnvironment env;
    make_database(env.databasePath(), QStringLiteral("Marchew"));
    // Committed rows that only the log holds, with their writer still open.
    db::Session writer;
    writer.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (int i = 0; i < 50; ++i)
        writer.exec(QStringLiteral("INSERT INTO products (name) VALUES (?)"), {QStringLiteral("W logu %1").arg(i)});
    QVERIFY(QFileInfo(env.databasePath() + QStringLiteral("-wal")).size() > 0);
    // The snapshot is taken before the backup, and its dump includes the rows held in the log.
    const Snapshot live = Snapshot::of(env.databasePath());

    const QString target = env.path(QStringLiteral("kopie/nocna.db"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    backup_database(target);

    QCOMPARE(dump_database(target), live.dump);
    QCOMPARE(integrity(target), QStringLiteral("ok"));
    // The last row, written only to the log, is in the copy.
    QVERIFY(product_names(target).contains(QStringLiteral("W logu 49")));
    // One self-contained file: rollback journal mode, nothing beside it.
    QCOMPARE(query_rows(target, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("delete")});
    QCOMPARE(folder_entries(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("nocna.db")});
    // A fresh backup passes the same check that a restore makes.
    data_tools::validate_backup(target);
    // The live database is as it was and still usable by its writer.
    QCOMPARE(Snapshot::of(env.databasePath()).dump, live.dump);
    // The writer can still insert after the backup, so the backup left no lock behind.
    writer.exec(QStringLiteral("INSERT INTO products (name) VALUES ('po kopii')"));
}

void TestDataTools::backup_replaces_an_existing_target()
{
    TestEnvironment env;
    make_database(env.databasePath(), QStringLiteral("Marchew"));
    // The chosen file exists: a text file, with a stale log of some other
    // database beside it that would otherwise be applied to the new copy.
    const QString target = env.path(QStringLiteral("stara.db"));
    // The target first becomes a database with committed frames in its log. Its main file is then
    // overwritten with text, leaving the log of a different database beside it.
    make_database_with_leftover_log(target, QStringLiteral("Obca"));
    {
        QFile text(target);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write("to nie jest baza\n");
    }
    QVERIFY(QFileInfo(target + QStringLiteral("-wal")).size() > 0);

    backup_database(target);

    // The backup removes the stale -wal and -shm beside the target, so no foreign frames are
    // applied when the copy is opened.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("-shm")));
    // Matching dumps show that the copy holds the live data, not the foreign database.
    QCOMPARE(dump_database(target), dump_database(env.databasePath()));
    QCOMPARE(integrity(target), QStringLiteral("ok"));
}

void TestDataTools::backup_refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("target is the database") << "database" << "Kopii nie można zapisać w pliku bieżącej bazy danych";
    QTest::newRow("target links to the database") << "link" << "Kopii nie można zapisać w pliku bieżącej bazy danych";
    QTest::newRow("target folder not writable") << "read-only folder" << "Nie można zapisać pliku w folderze";
    QTest::newRow("target folder missing") << "missing folder" << "nie istnieje";
    QTest::newRow("target is a folder") << "folder" << "jest folderem";
    // This row creates no database, and the check below requires its error to be a
    // MissingDatabaseError.
    QTest::newRow("no database file") << "no database" << "Nie znaleziono lokalnego pliku bazy danych.";
}

void TestDataTools::backup_refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestEnvironment env;
    if (kind != QLatin1String("no database"))
        make_database(env.databasePath(), QStringLiteral("Marchew"));
    // The backup folder lies outside the data folder, so only the rows aimed at the database reach
    // it.
    const QString outside = env.path(QStringLiteral("../kopie"));
    QVERIFY(QDir().mkpath(outside));

    QString target;
    std::unique_ptr<ReadOnlyGuard> guard;
    if (kind == QLatin1String("database")) {
        // The same file under a path containing "./", so the check has to compare resolved paths,
        // not text.
        target = env.path(QStringLiteral("./diet_planner.db"));
    } else if (kind == QLatin1String("link")) {
        target = QDir(outside).filePath(QStringLiteral("link.db"));
        // A symbolic link elsewhere that points at the database must be refused as well.
        QVERIFY(QFile::link(env.databasePath(), target));
    } else if (kind == QLatin1String("read-only folder")) {
        target = QDir(outside).filePath(QStringLiteral("kopia.db"));
        // The guard keeps the folder unwritable until it is reset below.
        guard = std::make_unique<ReadOnlyGuard>(outside);
        if (!guard->ok())
            QSKIP("This machine cannot make a folder unwritable.");
    } else if (kind == QLatin1String("missing folder")) {
        target = QDir(outside).filePath(QStringLiteral("brak/kopia.db"));
    } else if (kind == QLatin1String("folder")) {
        target = QDir(outside).filePath(QStringLiteral("katalog.db"));
        // An existing folder sits at the target path.
        QVERIFY(QDir().mkpath(target));
    } else {
        target = QDir(outside).filePath(QStringLiteral("kopia.db"));
    }
    // (Reading a database in WAL mode creates its index file: snapshot first.)
    const Snapshot live = Snapshot::of(env.databasePath());
    const QStringList outside_before = folder_entries(outside);
    const QStringList data_before = folder_entries(env.dataDir());

    bool thrown = false;
    try {
        // Each row must throw a DataToolsError whose message contains the row's fragment.
        backup_database(target);
    } catch (const DataToolsError& error) {
        thrown = true;
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        if (kind == QLatin1String("no database"))
            QVERIFY(dynamic_cast<const MissingDatabaseError*>(&error) != nullptr);
    }
    QVERIFY(thrown);
    // Permissions are restored before the comparisons, so the folder can be read and later
    // removed.
    guard.reset();
    // A refusal leaves the database's bytes and rows unchanged, and adds nothing to either folder:
    // no partial target and no temporary file.
    QCOMPARE(Snapshot::of(env.databasePath()).bytes, live.bytes);
    QCOMPARE(Snapshot::of(env.databasePath()).dump, live.dump);
    QCOMPARE(folder_entries(outside), outside_before);
    QCOMPARE(folder_entries(env.dataDir()), data_before);
}

void TestDataTools::backup_while_another_process_writes()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    db::init_db(path);
    robustness::Catalogue catalogue;
    {
        db::Session session(path);
        // The catalogue created here is what the writer child reads at start and what
        // check_database uses to validate each copy.
        catalogue = robustness::create_catalogue(session);
    }
    // The child starts at k = 0 and prints a line for each committed write. It prints "ready" once
    // it has read the catalogue.
    Child writer(QStringLiteral("--writer"), {path, QStringLiteral("0")});
    QCOMPARE(writer.read_line(), QStringLiteral("ready"));

    robustness::Acknowledgements acks;
    const auto take_lines = [&] {
        for (const QString& line : writer.available_lines())
            acks.add_line(line);
    };
    // Let the writer get going.
    QElapsedTimer clock;
    clock.start();
    // Waits for 30 acknowledgements, so the backups start while writes are flowing. On the 120 s
    // limit, the child's standard error is shown.
    while (acks.count() < 30) {
        QVERIFY2(clock.elapsed() < 120000, qPrintable(writer.errors()));
        writer.pump(100);
        take_lines();
    }

    const int rounds = 8;
    qint64 overlapping = 0;
    for (int round = 0; round < rounds; ++round) {
        writer.pump(50);
        take_lines();
        // Every write acknowledged before the backup began must be in it.
        const robustness::Acknowledgements before = acks;
        const QString target = env.path(QStringLiteral("kopia_%1.db").arg(round));
        backup_database(target);
        writer.pump(50);
        take_lines();
        // Acknowledgements gained across the backup count as writes that overlapped it.
        overlapping += acks.count() - before.count();
        const QStringList problems =
            robustness::check_database(target, catalogue, before, robustness::Phase::Writes);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
    // The writer really wrote meanwhile, and still does.
    QVERIFY2(overlapping > 0, "the writer wrote nothing while the backups ran");
    const qint64 so_far = acks.count();
    clock.restart();
    // Waits for at least one more acknowledgement, showing that the backups left the writer able
    // to go on.
    while (acks.count() == so_far) {
        QVERIFY2(clock.elapsed() < 120000, qPrintable(writer.errors()));
        writer.pump(100);
        take_lines();
    }
}

void TestDataTools::validate_backup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // empty: valid
    QTest::newRow("backup of the application") << "valid" << "";
    QTest::newRow("text file named .db") << "text" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("SQLite without diet_types") << "no diet_types" << NOT_VANTORELLE_MESSAGE;
    QTest::newRow("SQLite without products") << "no products" << NOT_VANTORELLE_MESSAGE;
    // A zero-length file opens as an SQLite database with no tables, so it fails the schema check,
    // not the format check.
    QTest::newRow("empty file") << "empty" << NOT_VANTORELLE_MESSAGE;
    // A damaged page passes the format check but fails the integrity check.
    QTest::newRow("damaged page") << "damaged" << INTEGRITY_FAILED_MESSAGE;
    // A missing path and a folder both get the format message, because neither opens as a database
    // file.
    QTest::newRow("missing file") << "missing" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("folder") << "folder" << "Plik nie jest poprawną bazą SQLite: ";
    // Root reads any file, so this row exists only where the bits bind.
    if (!is_root())
        QTest::newRow("unreadable file") << "unreadable" << "Plik nie jest poprawną bazą SQLite: ";
}

void TestDataTools::validate_backup()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("kopia.db"));
    if (kind == QLatin1String("valid") || kind == QLatin1String("unreadable")) {
        make_database(path, QStringLiteral("Kopia"));
        if (kind == QLatin1String("unreadable"))
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    } else if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Jadłospis na poniedziałek\n").repeated(400));
    } else if (kind == QLatin1String("no diet_types") || kind == QLatin1String("no products")) {
        make_database(path, QStringLiteral("Kopia"));
        // Dropping either table turns a valid backup into a foreign SQLite file.
        const QString table = kind == QLatin1String("no diet_types") ? QStringLiteral("diet_types")
                                                                      : QStringLiteral("products");
        QCOMPARE(run_sql_script(path, QStringLiteral("DROP TABLE %1;").arg(table)), QString());
    } else if (kind == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("damaged")) {
        make_database(path, QStringLiteral("Kopia"));
        // Leaving WAL mode checkpoints the data into the main file. The bytes written next
        // therefore damage real content, and no log is left to repair it.
        QCOMPARE(run_sql_script(path, QStringLiteral("PRAGMA journal_mode=DELETE;")), QString());
        // Scribbles over the middle of the second page (a table's b-tree).
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // With SQLite's default 4096-byte page size, offset 4096 is the start of the second page.
        // Eight bytes in, 64 bytes of 0x7f overwrite its contents.
        QVERIFY(file.seek(4096 + 8));
        file.write(QByteArray(64, '\x7f'));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }

    // An empty message means the file must pass, so validate_backup has to return normally.
    if (message.isEmpty()) {
        data_tools::validate_backup(path);
        return;
    }
    bool thrown = false;
    try {
        data_tools::validate_backup(path);
    } catch (const InvalidBackupError& error) {
        thrown = true;
        // Messages are matched by prefix, because the format message ends in a colon and detail
        // follows it.
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
    // Any other exception type escapes the try and fails the test.
    QVERIFY(thrown);
}

void TestDataTools::validation_leaves_nothing_beside_the_file()
{
    TestEnvironment env;
    // A copy taken as a file from a database in WAL mode: its header asks
    // for a log, which a read-only check would otherwise create beside it.
    const QString source = env.path(QStringLiteral("zrodlo.db"));
    make_database(source, QStringLiteral("Kopia"));
    const QString dir = env.path(QStringLiteral("kopie"));
    QVERIFY(QDir().mkpath(dir));
    const QString copy = QDir(dir).filePath(QStringLiteral("kopia.db"));
    // A file copy keeps the WAL setting stored in the database header.
    QVERIFY(QFile::copy(source, copy));
    QCOMPARE(query_rows(source, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});

    data_tools::validate_backup(copy);
    // Validation created no -wal or -shm beside the copy and left its bytes unchanged.
    QCOMPARE(folder_entries(dir), QStringList{QStringLiteral("kopia.db")});
    QCOMPARE(file_bytes(copy), file_bytes(source));
}

void TestDataTools::restore_replaces_the_database()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Stara"));
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));
    // The backup is in rollback journal mode, so its whole content is in one file and the restored
    // bytes can be compared exactly.
    QCOMPARE(run_sql_script(backup, QStringLiteral("PRAGMA journal_mode=DELETE;")), QString());
    const Snapshot wanted = Snapshot::of(backup);

    // Two sessions of the application: one with committed frames still in
    // the log, one in the middle of reading.
    db::Session writer;
    // With checkpoints off, the 30 rows stay only in the log of the live database.
    writer.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (int i = 0; i < 30; ++i)
        writer.exec(QStringLiteral("INSERT INTO products (name) VALUES (?)"), {QStringLiteral("Stara %1").arg(i)});
    db::Session reader;
    // The reader still has an open statement when the restore runs.
    QSqlQuery reading = reader.exec(QStringLiteral("SELECT name FROM products"));
    QVERIFY(reading.next());
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QString before = dump_database(path);

    // restore_database returns the path of the safety copy taken before the database is replaced.
    const QString safety = restore_database(backup);

    // The database becomes a byte-for-byte copy of the backup, with no log, index or journal
    // beside it.
    QCOMPARE(file_bytes(path), wanted.bytes);
    QCOMPARE(dump_database(path), wanted.dump);
    QCOMPARE(integrity(path), QStringLiteral("ok"));
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QVERIFY2(!QFileInfo::exists(path + QLatin1String(suffix)), suffix);
    // The safety copy holds the database as it was, log included.
    QCOMPARE(QFileInfo(safety).absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^backup_przed_przywroceniem_\\d{8}_\\d{6}\\.db$"))
                 .match(QFileInfo(safety).fileName())
                 .hasMatch(),
             qPrintable(safety));
    // The safety copy's dump equals the dump taken before the restore, including the 30 rows that
    // were only in the log.
    QCOMPARE(dump_database(safety), before);
    QVERIFY(product_names(safety).contains(QStringLiteral("Stara 29")));
    QCOMPARE(integrity(safety), QStringLiteral("ok"));
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(folder_entries(env.dataDir()),
             (QStringList{QFileInfo(safety).fileName(), QStringLiteral("diet_planner.db")}));
    // The application's sessions reopen on the restored file.
    QCOMPARE(writer.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name = 'Nowa'"))->toInt(), 1);
    QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name LIKE 'Stara%'"))->toInt(), 0);
}

void TestDataTools::restore_drops_a_leftover_log()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    // The old database crashed with committed frames in its log; a plain
    // copy over the file would get those frames applied on the next open.
    make_database_with_leftover_log(path, QStringLiteral("Stara"));
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));
    QCOMPARE(run_sql_script(backup, QStringLiteral("PRAGMA journal_mode=DELETE;")), QString());
    const QString wanted = dump_database(backup);
    const QByteArray wanted_bytes = file_bytes(backup);
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

    const QString safety = restore_database(backup);

    QCOMPARE(file_bytes(path), wanted_bytes);
    QCOMPARE(dump_database(path), wanted);
    QCOMPARE(integrity(path), QStringLiteral("ok"));
    {
        db::Session session;
        // A session of the application, opening the restored file, sees only the backup's product.
        QCOMPARE(session.scalar(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
        QCOMPARE(session.scalar(QStringLiteral("SELECT group_concat(name, '|') FROM products"))->toString(),
                 QStringLiteral("Nowa"));
    }
    // The frames the crash left were kept in the safety copy.
    QVERIFY(product_names(safety).contains(QStringLiteral("Stara tylko w dzienniku 19")));
}

void TestDataTools::restore_keeps_permissions_and_times_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    // The modes are octal. The restored file keeps the backup's bits with owner write added, so
    // 0444 | 0200 = 0644.
    QTest::newRow("group may read") << 0640 << 0640;
    QTest::newRow("private") << 0600 << 0600;
    // The owner always keeps writing, or the application could not save.
    QTest::newRow("read-only copy") << 0444 << 0644;
}

void TestDataTools::restore_keeps_permissions_and_times()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    TestEnvironment env;
    make_database(env.databasePath(), QStringLiteral("Stara"));
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));
    // Times far from now, so a file written at restore time would show a different modification
    // time.
    const QDateTime modified(QDate(2025, 11, 3), QTime(21, 15, 7));
    const QDateTime accessed(QDate(2025, 12, 1), QTime(8, 0, 0));
    {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
    // chmod runs after the times are set; changing permissions does not move the modification
    // time.
    QVERIFY(::chmod(QFile::encodeName(backup).constData(), static_cast<mode_t>(mode)) == 0);

    restore_database(backup);

    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(env.databasePath()).constData(), &info) == 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), expected);
    const QFileInfo restored(env.databasePath());
    QCOMPARE(restored.fileTime(QFileDevice::FileModificationTime), modified);
    // Reading the copy may have moved its access time; the database gets the
    // copy's, not the moment it was written.
    QCOMPARE(restored.fileTime(QFileDevice::FileAccessTime),
             QFileInfo(backup).fileTime(QFileDevice::FileAccessTime));
}

void TestDataTools::restore_refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file named .db") << "text" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("SQLite without diet_types") << "no diet_types" << NOT_VANTORELLE_MESSAGE;
    QTest::newRow("truncated database") << "truncated" << "";
    QTest::newRow("missing file") << "missing" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("folder") << "folder" << "Plik nie jest poprawną bazą SQLite: ";
    if (!is_root())
        QTest::newRow("unreadable file") << "unreadable" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("the database itself") << "itself" << "Wybrany plik jest bieżącą bazą danych.";
    QTest::newRow("backup with its own log") << "own log" << "Obok wybranego pliku leży dziennik zapisu kopia.db-wal";
    QTest::newRow("data folder not writable") << "read-only folder" << "Nie można zapisać pliku w folderze";
}

void TestDataTools::restore_refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Stara"));
    // A session with frames in the log, as in the running application.
    db::Session writer;
    writer.exec(QStringLiteral("INSERT INTO products (name) VALUES ('w logu')"));
    writer.close();
    db::Session session;
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('w logu 2')"));

    const QString outside = env.path(QStringLiteral("../kopie"));
    QVERIFY(QDir().mkpath(outside));
    QString source = QDir(outside).filePath(QStringLiteral("kopia.db"));
    std::unique_ptr<ReadOnlyGuard> guard;
    std::unique_ptr<db::Session> source_writer;
    if (kind == QLatin1String("text")) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Text that starts with the words of an SQLite header, but not its exact bytes, must still
        // be refused as not SQLite.
        file.write("SQLite format 3? nie, to lista zakupów\n");
    } else if (kind == QLatin1String("no diet_types")) {
        make_database(source, QStringLiteral("Nowa"));
        QCOMPARE(run_sql_script(source, QStringLiteral("DROP TABLE diet_types;")), QString());
    } else if (kind == QLatin1String("truncated")) {
        make_database(source, QStringLiteral("Nowa"));
        QCOMPARE(run_sql_script(source, QStringLiteral("PRAGMA journal_mode=DELETE;")), QString());
        // Half the size plus 100 bytes cuts pages off the end. Depending on which pages go, the
        // failure is either the format or the integrity message, so the fragment is empty and the
        // check below accepts either.
        cut_file(source, QFileInfo(source).size() / 2 + 100);
    } else if (kind == QLatin1String("missing")) {
        source = QDir(outside).filePath(QStringLiteral("nie_ma.db"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(source));
    } else if (kind == QLatin1String("unreadable")) {
        make_database(source, QStringLiteral("Nowa"));
        QVERIFY(QFile::setPermissions(source, QFileDevice::Permissions()));
    } else if (kind == QLatin1String("itself")) {
        // The chosen file is the live database itself.
        source = path;
    } else if (kind == QLatin1String("own log")) {
        // Another installation's database, open in its program: part of its
        // data is only in the log beside it.
        make_database(source, QStringLiteral("Nowa"));
        // source_writer stays open until the test ends, so the backup's last insert exists only in
        // the -wal file beside it.
        source_writer = std::make_unique<db::Session>(source);
        source_writer->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        source_writer->exec(QStringLiteral("INSERT INTO products (name) VALUES ('tylko w logu kopii')"));
    } else if (kind == QLatin1String("read-only folder")) {
        make_database(source, QStringLiteral("Nowa"));
        // The guard makes the data folder unwritable, so no safety copy or temporary file can be
        // written there.
        guard = std::make_unique<ReadOnlyGuard>(env.dataDir());
        if (!guard->ok())
            QSKIP("This machine cannot make a folder unwritable.");
    }
    const QStringList data_before = folder_entries(env.dataDir());
    const Snapshot live = Snapshot::of(path);

    bool thrown = false;
    try {
        restore_database(source);
    } catch (const DataToolsError& error) {
        thrown = true;
        // An empty fragment matches any message.
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        if (kind == QLatin1String("truncated")) {
            QVERIFY2(error.message() == QString::fromUtf8(INTEGRITY_FAILED_MESSAGE)
                         || error.message().startsWith(QStringLiteral("Plik nie jest poprawną bazą SQLite: ")),
                     qPrintable(error.message()));
        }
        // Every refusal except the unwritable folder concerns the chosen file, so it must be an
        // InvalidBackupError.
        if (kind != QLatin1String("read-only folder"))
            QVERIFY(dynamic_cast<const InvalidBackupError*>(&error) != nullptr);
    }
    QVERIFY(thrown);
    guard.reset();
    // Untouched: the same bytes, the same rows, the log still in its place,
    // no safety copy and no temporary file.
    QCOMPARE(file_bytes(path), live.bytes);
    QCOMPARE(dump_database(path), live.dump);
    QCOMPARE(folder_entries(env.dataDir()), data_before);
    // The open session still sees its own row, which was in the log.
    QCOMPARE(session.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name = 'w logu 2'"))->toInt(), 1);
}

void TestDataTools::restore_refused_while_another_process_holds_the_database()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Stara"));
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));

    // vantorelle-cli or a second window: open, with frames in its log.
    Child holder(QStringLiteral("--holder"), {path});
    // The child prints "ready" after its insert with checkpoints off, so its frames are in the
    // log.
    QCOMPARE(holder.read_line(), QStringLiteral("ready"));
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QStringList data_before = folder_entries(env.dataDir());
    const Snapshot live = Snapshot::of(path);

    bool refused = false;
    try {
        // The other process's open connection is detected, and the restore throws
        // DatabaseInUseError without changing anything.
        restore_database(backup);
    } catch (const DatabaseInUseError& error) {
        refused = true;
        QVERIFY2(error.message().contains(QLatin1String("otwarta w innym programie")), qPrintable(error.message()));
    }
    QVERIFY(refused);
    QCOMPARE(file_bytes(path), live.bytes);
    QCOMPARE(dump_database(path), live.dump);
    QCOMPARE(folder_entries(env.dataDir()), data_before);

    // The other program goes on writing into the same, intact database.
    holder.write_line(QStringLiteral("write"));
    QCOMPARE(holder.read_line(), QStringLiteral("done"));
    QVERIFY(holder.finish());
    QCOMPARE(holder.exit_code(), 0);
    QCOMPARE(integrity(path), QStringLiteral("ok"));
    const QStringList names = product_names(path);
    QVERIFY(names.contains(QStringLiteral("z innego procesu")));
    QVERIFY(names.contains(QStringLiteral("z innego procesu po odmowie")));
    QVERIFY(!names.contains(QStringLiteral("Nowa")));

    // Once it has closed, the restore goes through.
    const QString safety = restore_database(backup);
    QCOMPARE(dump_database(path), dump_database(backup));
    QVERIFY(product_names(safety).contains(QStringLiteral("z innego procesu po odmowie")));
}

void TestDataTools::restore_refused_while_another_thread_holds_the_database()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Stara"));
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));

    // Like the synchronisation worker: a session of its own on its thread,
    // which this thread cannot close.
    ThreadHolder holder(path);
    holder.start();
    // Polls ready() for up to 60 s, processing events between tries.
    QTRY_VERIFY_WITH_TIMEOUT(holder.ready(), 60000);
    const Snapshot live = Snapshot::of(path);
    const QStringList data_before = folder_entries(env.dataDir());

    // An open session on another thread also counts as holding the database.
    QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, restore_database(backup));
    // The state is read before stop(), because the holder's closing checkpoint changes the file's
    // bytes.
    const QByteArray bytes_after = file_bytes(path);
    const QString dump_after = dump_database(path);
    const QStringList data_after = folder_entries(env.dataDir());
    // (Its last close checkpoints the log into the file.)
    holder.stop();
    QCOMPARE(bytes_after, live.bytes);
    QCOMPARE(dump_after, live.dump);
    QCOMPARE(data_after, data_before);
    QCOMPARE(integrity(path), QStringLiteral("ok"));
    // After the holder closes, its row is in the file.
    QVERIFY(product_names(path).contains(QStringLiteral("z wątku")));
}

void TestDataTools::restores_in_one_second_keep_every_safety_copy()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Pierwsza"));
    const QString first = env.path(QStringLiteral("../druga.db"));
    make_database(first, QStringLiteral("Druga"));
    const QString second = env.path(QStringLiteral("../trzecia.db"));
    make_database(second, QStringLiteral("Trzecia"));

    QStringList copies;
    for (int round = 0; round < 3; ++round) {
        // Six restores run back to back, alternating two backups. Each must return a new safety
        // copy name, even within the same second.
        copies << restore_database(first);
        copies << restore_database(second);
    }
    // The set of names is as large as the list, so no copy overwrote another.
    QCOMPARE(QSet<QString>(copies.cbegin(), copies.cend()).size(), copies.size());
    QVERIFY(product_names(copies.at(0)).contains(QStringLiteral("Pierwsza")));
    // Copy 0 holds the original "Pierwsza". Copy 1 is taken before the second backup is restored,
    // when the database is "Druga". Copy 2 is taken before the first is restored again, when it is
    // "Trzecia". So odd indexes hold Druga and even ones Trzecia.
    for (int i = 1; i < copies.size(); ++i) {
        const QString expected = i % 2 == 1 ? QStringLiteral("Druga") : QStringLiteral("Trzecia");
        QVERIFY2(product_names(copies.at(i)).contains(expected), qPrintable(copies.at(i)));
    }
    QCOMPARE(dump_database(path), dump_database(second));
}

void TestDataTools::restore_without_a_database()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    const QString backup = env.path(QStringLiteral("../kopia.db"));
    make_database(backup, QStringLiteral("Nowa"));
    QCOMPARE(run_sql_script(backup, QStringLiteral("PRAGMA journal_mode=DELETE;")), QString());
    const QString wanted = dump_database(backup);
    // A log without its database (left by some crash) must not be applied
    // to the restored file.
    const QString stray = env.path(QStringLiteral("obca.db"));
    make_database_with_leftover_log(stray, QStringLiteral("Obca"));
    // Only the log and the index are moved to the database's name; the database file itself does
    // not exist.
    QVERIFY(QFile::rename(stray + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    QVERIFY(QFile::rename(stray + QStringLiteral("-shm"), path + QStringLiteral("-shm")));
    QVERIFY(QFile::remove(stray));

    // With no database to save, restore takes no safety copy and returns an empty path.
    QCOMPARE(restore_database(backup), QString());
    QCOMPARE(dump_database(path), wanted);
    QCOMPARE(integrity(path), QStringLiteral("ok"));
    // The stray log and index are gone, and the folder holds only the restored file.
    QCOMPARE(folder_entries(env.dataDir()), QStringList{QStringLiteral("diet_planner.db")});
}

void TestDataTools::restored_old_backup_is_migrated_by_the_next_start()
{
    TestEnvironment env;
    const QString path = env.databasePath();
    make_database(path, QStringLiteral("Bieżąca"));
    const QString backup = env.path(QStringLiteral("../stara_wersja.db"));
    // The backup is built from a legacy schema script, whose diet_types has no sort_order column.
    QCOMPARE(testing::run_sql_script_file(backup, testing::test_data_path(QStringLiteral("legacy_schema.sql"))),
             QString());
    const QStringList old_products = query_rows(backup, QStringLiteral("SELECT id, name FROM products ORDER BY id"));
    QVERIFY(!old_products.isEmpty());
    QVERIFY(!query_rows(backup, QStringLiteral("SELECT name FROM pragma_table_info('diet_types')"))
                 .contains(QStringLiteral("sort_order")));

    restore_database(backup);
    // init_db on the default path migrates the restored file.
    db::init_db(); // the next start

    // Migration keeps every product with its id, adds the column, fills every uid and switches the
    // file to WAL mode.
    QCOMPARE(query_rows(path, QStringLiteral("SELECT id, name FROM products ORDER BY id")), old_products);
    QVERIFY(query_rows(path, QStringLiteral("SELECT name FROM pragma_table_info('diet_types')"))
                .contains(QStringLiteral("sort_order")));
    QCOMPARE(query_rows(path, QStringLiteral("SELECT count(*) FROM products WHERE uid IS NULL OR uid = ''")),
             QStringList{QStringLiteral("0")});
    QCOMPARE(query_rows(path, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    QCOMPARE(integrity(path), QStringLiteral("ok"));
}

// ---- the children ----

namespace {

// argv: --writer DB FIRST_K. Saves aggregates through the services for ever,
// printing each one once it is committed.
int run_writer(const QStringList& args)
{
    // The arguments hold the program at 0 and the mode at 1, so the database path is at 2 and the
    // first k at 3.
    db::Session session(args.value(2));
    const robustness::Catalogue catalogue = robustness::read_catalogue(session);
    print_line(QStringLiteral("ready"));
    // The loop never ends on its own; ~Child kills the process. An exception ends it through main,
    // which prints the error and returns 3.
    for (qint64 k = args.value(3).toLongLong();; ++k)
        print_line(robustness::perform_write(session, catalogue, k));
}

// argv: --holder DB. Keeps the database open with committed frames in its
// log; on "write" writes once more, then closes.
int run_holder(const QStringList& args)
{
    db::Session session(args.value(2));
    session.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('z innego procesu')"));
    print_line(QStringLiteral("ready"));
    std::string line;
    // Returns 0 after a "write" line, or 1 if input closes first; any other line is ignored.
    while (std::getline(std::cin, line)) {
        if (line == "write") {
            session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('z innego procesu po odmowie')"));
            print_line(QStringLiteral("done"));
            return 0;
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The mode is read from raw argv before any QCoreApplication exists, so a child never builds
    // the test object.
    if (argc >= 2 && (std::strcmp(argv[1], "--writer") == 0 || std::strcmp(argv[1], "--holder") == 0)) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        try {
            return args.at(1) == QLatin1String("--writer") ? run_writer(args) : run_holder(args);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 3;
        }
    }
    // Without a child mode the executable runs the test slots, and qExec receives the arguments,
    // so the usual test options apply.
    QCoreApplication app(argc, argv);
    TestDataTools test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_data_tools.moc"
