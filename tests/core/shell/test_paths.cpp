/*
 * Tests data-directory resolution, resource and executable paths, and reading the update channel
 * from a vantorelle-build.json beside the executable. The data directory comes from
 * VANTORELLE_DATA_DIR, XDG_DATA_HOME or the project root, and the tests also check the permissions
 * it is created with. Tests switch between packaged and from-source behaviour through the
 * paths::testing overrides for the frozen flag and the executable directory, which cleanup removes
 * after every test. The custom main doubles as a child program. Given the single probe argument,
 * it prints the executable directory before any QCoreApplication exists, and one test launches it
 * to compare that answer with the in-process one.
 */
#include "core/shell/app_version.h"
#include "core/shell/build_channel.h"
#include "core/shell/paths.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

using namespace vantorelle;

namespace {
// Run as a child with this argument, the program answers before any Qt
// application object exists, as the entry point does for the version probe.
const char EXECUTABLE_DIR_ARGUMENT[] = "--print-packaged-executable-dir";
} // namespace

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Passing nullopt removes each override, so a frozen flag or directory set by one test
        // never reaches the next.
        paths::testing::override_frozen(std::nullopt);
        paths::testing::override_executable_dir(std::nullopt);
    }

    void blankOverrideIsIgnored()
    {
        testing::TestEnvironment env;
        // A whitespace-only override counts as unset, so the from-source build falls back to the
        // project root.
        qputenv("VANTORELLE_DATA_DIR", "   ");
        QCOMPARE(paths::data_dir(), paths::project_root());
    }

    void tildeOverrideResolvesInHome()
    {
        testing::TestEnvironment env;
        // HOME is restored before any comparison, so a failing check cannot leave it pointing at
        // the test folder.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(env.dataDir()));
        qputenv("VANTORELLE_DATA_DIR", "~/x");
        const QString dir = paths::data_dir();
        qputenv("HOME", oldHome);
        QCOMPARE(dir, QDir(env.dataDir()).filePath("x"));
        QFileInfo info(dir);
        QVERIFY(info.isDir());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        // The created folder is owner-only, with mode 0700.
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void metadataSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // 4096 bytes is the largest metadata file accepted, and one byte more is rejected.
        QTest::newRow("exactly 4096 bytes") << 4096 << true;
        QTest::newRow("4097 bytes") << 4097 << false;
    }

    void metadataSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        // A valid document is built with a "pad" field filled with 'x' to hit the exact size. For
        // 4096 the pad gets 4096 minus the prefix length minus the 2-byte tail.
        QByteArray json = QByteArrayLiteral("{\"app\":\"Vantorelle\",\"version\":\"") + APP_VERSION
                          + QByteArrayLiteral("\",\"channel\":\"stable\",\"pad\":\"");
        const QByteArray tail = QByteArrayLiteral("\"}");
        json += QByteArray(size - json.size() - tail.size(), 'x');
        json += tail;
        QCOMPARE(json.size(), size);

        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath("vantorelle-build.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        paths::testing::override_frozen(true);
        // Packaged mode with the temporary folder as the executable directory makes the channel be
        // read from the file just written.
        paths::testing::override_executable_dir(dir.path());
        const auto channel = build_channel::packaged_update_channel();
        QCOMPARE(channel.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*channel, QStringLiteral("stable"));
        }
    }

    void metadataContents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // empty: no trusted channel

        const QByteArray version = QByteArray(APP_VERSION);
        const auto doc = [&](const QByteArray& app, const QByteArray& ver, const QByteArray& channel) {
            return "{\"app\":" + app + ",\"version\":" + ver + ",\"channel\":" + channel + "}";
        };
        const QByteArray app = "\"Vantorelle\"";
        const QByteArray ver = "\"" + version + "\"";
        QTest::newRow("stable") << doc(app, ver, "\"stable\"") << "stable";
        QTest::newRow("build-only") << doc(app, ver, "\"build-only\"") << "build-only";
        // Unknown fields and a different field order do not stop the channel being accepted.
        QTest::newRow("extra fields ignored")
            << QByteArray("{\"built\":\"2026-01-26\",\"app\":\"Vantorelle\",\"version\":\"" + version
                          + "\",\"channel\":\"stable\",\"commit\":7}")
            << "stable";
        QTest::newRow("unknown channel") << doc(app, ver, "\"beta\"") << "";
        // The channel must match exactly: "beta" and "Stable" give no channel.
        QTest::newRow("channel in capitals") << doc(app, ver, "\"Stable\"") << "";
        QTest::newRow("channel not a string") << doc(app, ver, "true") << "";
        QTest::newRow("another release's version") << doc(app, "\"2025.12.1\"", "\"stable\"") << "";
        // The version must be a string equal to APP_VERSION; a different release or a number is
        // refused.
        QTest::newRow("version as a number") << doc(app, "2026", "\"stable\"") << "";
        QTest::newRow("version missing")
            << QByteArray("{\"app\":\"Vantorelle\",\"channel\":\"stable\"}") << "";
        QTest::newRow("another application") << doc("\"Other\"", ver, "\"stable\"") << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("bad JSON") << QByteArray("{\"app\":\"Vantorelle\",") << "";
        QTest::newRow("JSON array") << QByteArray("[\"Vantorelle\",\"stable\"]") << "";
        QTest::newRow("JSON string") << QByteArray("\"stable\"") << "";
        QByteArray bad_utf8 = doc("\"Vantorelle\"", ver, "\"stable\"");
        // These bytes after the opening brace make the whole file invalid UTF-8.
        bad_utf8.insert(1, "\xff\xfe");
        QTest::newRow("bad UTF-8") << bad_utf8 << "";
        QByteArray bad_in_string = doc("\"Vantorelle\"", ver, "\"stable\"");
        // A lone UTF-8 lead byte just before a closing quote leaves the string undecodable while
        // the JSON structure stays intact.
        bad_in_string.replace("Vantorelle", "Vantorelle\xc3");
        QTest::newRow("bad UTF-8 inside a string") << bad_in_string << "";
    }

    void metadataContents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath("vantorelle-build.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        paths::testing::override_frozen(true);
        paths::testing::override_executable_dir(dir.path());
        const auto channel = build_channel::packaged_update_channel();
        // An empty expected value stands for rows where no channel may be returned.
        if (expected.isEmpty()) {
            QVERIFY(!channel.has_value());
        } else {
            QVERIFY(channel.has_value());
            QCOMPARE(*channel, expected);
        }
    }

    void missingMetadataFileGivesNoChannel()
    {
        QTemporaryDir dir;
        paths::testing::override_frozen(true);
        paths::testing::override_executable_dir(dir.path());
        QVERIFY(!build_channel::packaged_update_channel().has_value());
        // A directory in the file's place is no metadata either.
        QVERIFY(QDir(dir.path()).mkdir("vantorelle-build.json"));
        QVERIFY(!build_channel::packaged_update_channel().has_value());
    }

    void fromSourceThereIsNoChannelWhateverTheFileSays()
    {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath("vantorelle-build.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"app\":\"Vantorelle\",\"version\":\"" + QByteArray(APP_VERSION) + "\",\"channel\":\"stable\"}");
        file.close();
        paths::testing::override_executable_dir(dir.path());
        // The same valid file yields "stable" only while frozen. Switching frozen off gives no
        // channel, whatever the file says.
        paths::testing::override_frozen(true);
        QCOMPARE(build_channel::packaged_update_channel(), std::optional<QString>(QStringLiteral("stable")));
        paths::testing::override_frozen(false);
        QVERIFY(!build_channel::packaged_update_channel().has_value());
    }

    void overrideIsMadeAbsolute()
    {
        testing::TestEnvironment env;
        const QString old_cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(env.dataDir()));
        // Surrounding spaces are trimmed and the relative path is resolved against the current
        // directory, then created.
        qputenv("VANTORELLE_DATA_DIR", "  nested/dane  ");
        const QString dir = paths::data_dir();
        // The working directory is restored before comparing, so later tests are unaffected even
        // if a check fails.
        QDir::setCurrent(old_cwd);
        QCOMPARE(dir, QDir(env.dataDir()).filePath("nested/dane"));
        QVERIFY(QFileInfo(dir).isAbsolute());
        QVERIFY(QFileInfo(dir).isDir());
    }

    void packagedOverrideIsMadePrivate()
    {
        testing::TestEnvironment env;
        const QString dir = QDir(env.dataDir()).filePath("shared");
        QVERIFY(QDir().mkpath(dir));
        // The folder starts group- and world-readable; the packaged build must tighten it to 0700.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        qputenv("VANTORELLE_DATA_DIR", QFile::encodeName(dir));
        paths::testing::override_frozen(true);
        QCOMPARE(paths::data_dir(), dir);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void packagedDataDirFollowsXdgDataHome()
    {
        testing::TestEnvironment env;
        qunsetenv("VANTORELLE_DATA_DIR");
        const QByteArray old_xdg = qgetenv("XDG_DATA_HOME");
        // Whether the variable was set is recorded separately, so an unset variable is restored as
        // unset rather than as empty.
        const bool had_xdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QString xdg = QDir(env.dataDir()).filePath("xdg");
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
        paths::testing::override_frozen(true);
        const QString dir = paths::data_dir();
        if (had_xdg) {
            qputenv("XDG_DATA_HOME", old_xdg);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
        // Without an override, the packaged data directory is the Vantorelle folder under
        // XDG_DATA_HOME.
        QCOMPARE(dir, QDir(xdg).filePath("Vantorelle"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void fromSourceWithoutOverrideIsTheProjectRoot()
    {
        testing::TestEnvironment env;
        qunsetenv("VANTORELLE_DATA_DIR");
        QCOMPARE(paths::data_dir(), paths::project_root());
        // The project root is the source tree holding CMakeLists.txt, and resource_path joins its
        // parts below that root.
        QVERIFY(QFileInfo::exists(QDir(paths::project_root()).filePath("CMakeLists.txt")));
        QCOMPARE(paths::resource_path(QStringList{"assets", "app_icon.png"}),
                 QDir(paths::project_root()).filePath("assets/app_icon.png"));
    }

    void packagedExecutableDirIsTheProgramsFolder()
    {
        // The packaged build reads its channel and the legacy database from
        // beside the program, before the application object exists and from
        // whatever folder it was started in.
        QTemporaryDir elsewhere;
        QProcess child;
        child.setWorkingDirectory(elsewhere.path());
        // Relaunches this test binary with the probe argument from an unrelated working folder;
        // main answers it without running the tests.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(EXECUTABLE_DIR_ARGUMENT)});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        // Compared in canonical form, so symbolic links in the build path do not cause a mismatch.
        const QString expected = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
        // With the application object the answer is the same.
        paths::testing::override_frozen(true);
        QCOMPARE(paths::executable_dir(), expected);
    }

    void uncreatableDataDirFails()
    {
        testing::TestEnvironment env;
        // A plain file named "plik" makes "plik/dane" impossible to create.
        QFile blocker(QDir(env.dataDir()).filePath("plik"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("VANTORELLE_DATA_DIR", QFile::encodeName(QDir(env.dataDir()).filePath("plik/dane")));
        try {
            paths::data_dir();
            QFAIL("data_dir() accepted a folder below a file");
        } catch (const paths::DataDirectoryError& error) {
            QVERIFY(!error.message().isEmpty());
            // The exception's what() carries the same text as message(), encoded as UTF-8.
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
    }
};

int main(int argc, char** argv)
{
    // The probe is handled before any QCoreApplication is made. Exit code 1 would mean an instance
    // already existed, so exit code 0 shows the path was found without one.
    if (argc == 2 && std::strcmp(argv[1], EXECUTABLE_DIR_ARGUMENT) == 0) {
        paths::testing::override_frozen(true);
        std::printf("%s\n", paths::executable_dir().toUtf8().constData());
        return QCoreApplication::instance() == nullptr ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestPaths test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_paths.moc"
