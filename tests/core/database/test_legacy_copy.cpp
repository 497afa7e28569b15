// The packaged application's one-time copy of a database left next to the
// executable by releases that kept it there.

#include "core/database/connection.h"
#include "core/shell/paths.h"
#include "support/db/db_fixtures.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace vantorelle;
using vantorelle::testing::file_bytes;
using vantorelle::testing::TestEnvironment;

namespace {

// A small valid database with recognisable content, an old timestamp and
// unusual permission bits.
QString make_legacy_file(const QString& dir)
{
    // The file gets the same name as the database that db_file_path() resolves, so a copy keeps
    // that name.
    const QString path = QDir(dir).filePath(QStringLiteral("diet_planner.db"));
    const QString error = vantorelle::testing::run_sql_script(
        path, QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
                             "INSERT INTO products (name) VALUES ('Stary produkt');"));
    // On a script error an empty path is returned, and each caller checks for it with QVERIFY
    // before going on.
    if (!error.isEmpty()) {
        return {};
    }
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // These times and the permission bits set just above are read back from the copy, which shows
    // that metadata is kept and not only the bytes.
    struct utimbuf times {};
    times.actime = 1500000000;
    times.modtime = 1500000000;
    ::utime(QFile::encodeName(path).constData(), &times);
    return path;
}

} // namespace

// Each test points the executable directory at a fresh temporary install folder and sets whether
// the application counts as frozen, then clears the cached database path so that db_file_path()
// resolves it again under those settings.
class TestLegacyCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copied_when_absent();
    void existing_database_never_replaced();
    void not_done_from_source();
    void legacy_directory_entry_ignored();
};

void TestLegacyCopy::init()
{
    // The resolved path is cached, and clearing it first keeps a path resolved in an earlier test
    // from being reused.
    db::reset_db_file_path();
}

void TestLegacyCopy::cleanup()
{
    // Overrides are cleared after every test, whether it passed or failed, so later tests see the
    // real executable directory and frozen state.
    paths::testing::override_frozen(std::nullopt);
    paths::testing::override_executable_dir(std::nullopt);
    db::reset_db_file_path();
}

void TestLegacyCopy::copied_when_absent()
{
    TestEnvironment env;
    QTemporaryDir install;
    const QString legacy = make_legacy_file(install.path());
    QVERIFY(!legacy.isEmpty());
    const QByteArray legacy_bytes = file_bytes(legacy);
    // Only the main file travels, never a companion file beside it.
    {
        // The stale -wal file exists only to check, after the copy, that no -wal appears beside
        // the new database.
        QFile wal(legacy + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write("stale");
    }
    paths::testing::override_frozen(true);
    paths::testing::override_executable_dir(install.path());
    // The reset comes after the overrides, so the next db_file_path() call resolves the path, and
    // copies, with the new settings.
    db::reset_db_file_path();

    const QString resolved = db::db_file_path();
    // The resolved database is always in the data directory; the legacy file is copied there, not
    // used where it lies.
    QCOMPARE(resolved, QDir(env.dataDir()).absoluteFilePath(QStringLiteral("diet_planner.db")));
    QCOMPARE(file_bytes(resolved), legacy_bytes);
    const QFileInfo copy(resolved);
    // Matching bytes, modification time and mode together show that the copy keeps the file's
    // metadata.
    QCOMPARE(copy.lastModified().toSecsSinceEpoch(), qint64(1500000000));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(resolved).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // The old file stays where it was.
    QCOMPARE(file_bytes(legacy), legacy_bytes);
    QVERIFY(!QFileInfo::exists(resolved + QStringLiteral("-wal")));

    // A session on the copy reads back the one product row written by make_legacy_file, so the
    // copied file works as the live database.
    db::Session session;
    QCOMPARE(session.scalar(QStringLiteral("SELECT name FROM products"))->toString(), QStringLiteral("Stary produkt"));
}

void TestLegacyCopy::existing_database_never_replaced()
{
    TestEnvironment env;
    QTemporaryDir install;
    QVERIFY(!make_legacy_file(install.path()).isEmpty());
    // An earlier database with its own marker table already sits in the data directory before the
    // path is resolved.
    QCOMPARE(vantorelle::testing::run_sql_script(env.databasePath(),
                                                 QStringLiteral("CREATE TABLE marker (v TEXT); "
                                                                "INSERT INTO marker VALUES ('aktualna');")),
             QString());
    const QByteArray current = file_bytes(env.databasePath());
    paths::testing::override_frozen(true);
    paths::testing::override_executable_dir(install.path());
    db::reset_db_file_path();

    QCOMPARE(db::db_file_path(), QDir(env.dataDir()).absoluteFilePath(QStringLiteral("diet_planner.db")));
    // The bytes are unchanged, so the legacy file did not replace the existing database even
    // though the application was frozen.
    QCOMPARE(file_bytes(env.databasePath()), current);
}

void TestLegacyCopy::not_done_from_source()
{
    TestEnvironment env;
    QTemporaryDir install;
    QVERIFY(!make_legacy_file(install.path()).isEmpty());
    // With frozen false, nothing is copied and the data directory stays without a database file.
    paths::testing::override_frozen(false);
    paths::testing::override_executable_dir(install.path());
    db::reset_db_file_path();

    QCOMPARE(db::db_file_path(), QDir(env.dataDir()).absoluteFilePath(QStringLiteral("diet_planner.db")));
    QVERIFY(!QFileInfo::exists(env.databasePath()));
}

void TestLegacyCopy::legacy_directory_entry_ignored()
{
    TestEnvironment env;
    QTemporaryDir install;
    // Only a regular file counts, not a directory of that name.
    QVERIFY(QDir(install.path()).mkdir(QStringLiteral("diet_planner.db")));
    paths::testing::override_frozen(true);
    paths::testing::override_executable_dir(install.path());
    db::reset_db_file_path();

    // The returned path is ignored; only the side effect is checked.
    db::db_file_path();
    QVERIFY(!QFileInfo::exists(env.databasePath()));
}

QTEST_GUILESS_MAIN(TestLegacyCopy)
#include "test_legacy_copy.moc"
