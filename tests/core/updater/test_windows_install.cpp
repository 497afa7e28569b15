/*
 * Tests the Windows self-update path of the updater with Qt Test, on a host that runs shell
 * scripts. It covers how the running and downloaded executables are located and checked, and how
 * the downloaded one is asked for its version. It also covers how prepare_windows_install stages a
 * copy and plan files, how discard_install removes them, and how launch_install_helper starts
 * PowerShell with the plan. Each test gets a fresh TestEnvironment from init, and every path is
 * built inside it. Executables are shell scripts that begin with MZ, so they pass the header check
 * and the host can still run them. Tests that need Windows behaviour set it for their own scope
 * through ScopedPlatform.
 */
#include "core/shell/paths.h"
#include "core/updater/windows_install.h"
#include "install_fixtures.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using testing::ReadOnlyDirectory;
using testing::ScopedEnvironment;
using testing::ScopedPlatform;
using testing::StandInPlatform;
using updater::OsKind;

namespace {

// Version the manifest expects; every accepted probe answer and every version refusal message
// below is measured against it.
const QString VERSION = QStringLiteral("2026.2.1");
// The answer that counts as acceptable: matching version, the stable channel and updatesSupported
// as a JSON boolean. The trailing newline in the answer file does not make it malformed, as the
// stable build row shows.
const QByteArray STABLE_ANSWER = "{\"version\":\"2026.2.1\",\"channel\":\"stable\",\"updatesSupported\":true}\n";

// A stand-in for a Windows executable: "MZ" first, as every .exe, and a
// shell script after that ("MZ=1" is an assignment to the shell).
QByteArray standin(const QByteArray& body)
{
    return "MZ=1\n# Stand-in for Vantorelle.exe\n" + body;
}

// Lowercase hex SHA-256 of a file's bytes, compared with the hashes a plan records and the hashes
// passed to the helper.
QString sha256(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(testing::read_file(path), QCryptographicHash::Sha256).toHex());
}

// Scoped override of the probe timeout. The constructor sets it in milliseconds and the destructor
// clears it with nullopt, so later tests get the default again; it must outlive the probe call it
// covers.
struct ProbeTimeout {
    explicit ProbeTimeout(int ms) { updater::testing::override_windows_probe_timeout(ms); }
    ~ProbeTimeout() { updater::testing::override_windows_probe_timeout(std::nullopt); }
};

} // namespace

// Test object run by QTEST_GUILESS_MAIN. Each private slot is a test case, the _data slots feed
// rows to the slot of the same name, and init and cleanup wrap every run and every row.
class TestWindowsInstall : public QObject {
    Q_OBJECT

private:
    // Owns the temporary tree for the current test. It is recreated in init and dropped in
    // cleanup, so no file written by one test or row is seen by the next.
    std::unique_ptr<testing::TestEnvironment> m_env;
    // Platform description handed to ScopedPlatform. Tests that never create a ScopedPlatform run
    // as the host platform, which is how probe_runs_only_on_windows gets its refusal.
    StandInPlatform m_windows;

    // Resolves a relative path inside the current environment; only meaningful between init and
    // cleanup, while m_env is set.
    QString path(const QString& relative) const { return m_env->path(relative); }
    // Folder of the installed executable; prepare_windows_install places the staged copy and the
    // backup path beside it.
    QString program_dir() const { return path(QStringLiteral("Programs/Vantorelle")); }
    QString current() const { return path(QStringLiteral("Programs/Vantorelle/Vantorelle.exe")); }
    // Where the unpacked download sits; its bytes are what gets probed, hashed and copied into the
    // program folder.
    QString extracted() const { return path(QStringLiteral("download/extracted/Vantorelle.exe")); }
    // Updater state folder of this environment; the probe answer file, the helper copy, the
    // success marker, the log and the lock are all expected here.
    QString updater_dir() const { return path(QStringLiteral("updater")); }
    // Helper script handed explicitly to prepare_windows_install; lay_out writes a one-line param
    // block there, and tests compare the copy against it byte for byte.
    QString helper_script() const { return path(QStringLiteral("build/windows_update_helper.ps1")); }

    // The downloaded executable answers the probe with the content of
    // "answer.json" and records how it was called.
    void write_extracted(const QByteArray& body = {})
    {
        // Paths are encoded with the file-system encoding because they are pasted as bytes into
        // the shell script below.
        const QByteArray answer = QFile::encodeName(path(QStringLiteral("answer.json")));
        const QByteArray record = QFile::encodeName(path(QStringLiteral("probe-call.txt")));
        // With no body, the script writes its first two arguments to probe-call.txt, copies
        // answer.json to the path given as the second argument and exits 0. A non-empty body
        // replaces this whole script.
        const QByteArray script =
            body.isEmpty() ? "echo \"$1 $2\" > '" + record + "'\ncat '" + answer + "' > \"$2\"\nexit 0\n" : body;
        // QVERIFY only returns from this helper on failure, so the caller goes on running; the
        // test is still recorded as failed.
        QVERIFY(testing::write_executable(extracted(), standin(script)));
    }

    // Builds the common starting tree: an installed executable, a downloaded one that answers with
    // STABLE_ANSWER, the answer file it copies, a helper script and the updater state folder.
    void lay_out()
    {
        QVERIFY(testing::write_executable(current(), standin("exit 0\n# installed 2026.1.26\n")));
        write_extracted();
        QVERIFY(testing::write_file(path(QStringLiteral("answer.json")), STABLE_ANSWER));
        QVERIFY(testing::write_file(helper_script(), "param([int]$ParentPid)\n"));
        updater::updater_state_dir();
    }

    // Lists probe answer files left in the updater folder, hidden and system entries included, so
    // a leftover is found whatever attributes it carries.
    QStringList probe_leftovers() const
    {
        return QDir(updater_dir()).entryList({QStringLiteral("probe-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Probe that ignores the path and returns the given version, so a preparation or launch test
    // does not run the downloaded file at all.
    static updater::VersionProbe answering(const QString& version)
    {
        return [version](const QString&) { return version; };
    }

private slots:
    // Runs before each test function and each data row, so every row starts from an empty tree
    // with the Windows kind set.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_windows.kind = OsKind::windows;
    }

    // Clears the executable folder override before dropping the tree, so no later test resolves
    // paths into a deleted package folder.
    void cleanup()
    {
        paths::testing::override_executable_dir(std::nullopt);
        m_env.reset();
    }

    // ---- locating and verifying executables ---------------------------------

    void find_current_windows_executable_data()
    {
        // kind chooses which candidate path the test builds; found says whether
        // find_current_windows_executable should return that path unchanged or refuse it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("found");
        QTest::newRow("executable") << "Vantorelle.exe" << true;
        QTest::newRow("extension in capitals") << "VANTORELLE.EXE" << true;
        // An executable file whose name lacks .exe is refused on its name alone.
        QTest::newRow("not an .exe") << "Vantorelle" << false;
        // A symbolic link ending in .exe is refused even though it points at a real executable.
        QTest::newRow("link to the executable") << "link" << false;
        QTest::newRow("folder named .exe") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
    }

    // Each row first writes the installed executable, then builds the candidate its kind names. It
    // expects either the same path back or an InstallError with the locate message.
    void find_current_windows_executable()
    {
        QFETCH(QString, kind);
        QFETCH(bool, found);
        // For the executable row this is exactly current(), which is written on the next line; the
        // other kinds replace or create it below.
        QString candidate = QDir(program_dir()).filePath(kind);
        QVERIFY(testing::write_executable(current(), standin("exit 0\n")));
        // The uppercase row checks that the .exe test ignores case; the no-extension row needs a
        // real file so that only its name decides.
        if (kind == QLatin1String("Vantorelle") || kind == QLatin1String("VANTORELLE.EXE"))
            QVERIFY(testing::write_executable(candidate, standin("exit 0\n")));
        if (kind == QLatin1String("link")) {
            candidate = QDir(program_dir()).filePath(QStringLiteral("Skrót.exe"));
            QVERIFY(QFile::link(current(), candidate));
        }
        if (kind == QLatin1String("folder")) {
            candidate = QDir(program_dir()).filePath(QStringLiteral("Folder.exe"));
            QVERIFY(QDir().mkpath(candidate));
        }
        if (kind == QLatin1String("missing"))
            candidate = QDir(program_dir()).filePath(QStringLiteral("Brak.exe"));
        // A return must match an expected success and a throw must match an expected refusal; an
        // unexpected throw shows its message through QVERIFY2.
        try {
            QCOMPARE(updater::find_current_windows_executable(candidate), candidate);
            QVERIFY(found);
        } catch (const InstallError& error) {
            QVERIFY2(!found, qPrintable(error.message()));
            QCOMPARE(error.message(), QStringLiteral("Nie udało się ustalić położenia pliku Vantorelle.exe."));
        }
    }

    void verify_windows_executable_data()
    {
        // kind chooses the file laid out, reported is what the probe returns, and message is the
        // expected refusal, with empty meaning accepted.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("matching version") << "exe" << "2026.2.1" << "";
        // The reported version is trimmed before comparison, so a leading space and a trailing
        // newline still match.
        QTest::newRow("reported version is trimmed") << "EXE" << " 2026.2.1\n" << "";
        QTest::newRow("not an .exe") << "bin" << "2026.2.1" << "Pobrana paczka nie zawiera pliku Vantorelle.exe.";
        QTest::newRow("a link") << "link" << "2026.2.1" << "Pobrana paczka nie zawiera pliku Vantorelle.exe.";
        QTest::newRow("missing") << "missing" << "2026.2.1" << "Pobrana paczka nie zawiera pliku Vantorelle.exe.";
        // An ELF header fails the MZ check, and so does an empty file, which has no header at all.
        QTest::newRow("no MZ header") << "elf" << "2026.2.1" << "Pobrany plik nie jest aplikacją Windows.";
        QTest::newRow("empty file") << "empty" << "2026.2.1" << "Pobrany plik nie jest aplikacją Windows.";
        // An empty report is shown in the message with a placeholder word instead of a blank
        // between the parentheses, as the next row shows.
        QTest::newRow("other version")
            << "exe" << "2026.2.0"
            << "Wersja pobranej aplikacji Windows (2026.2.0) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("no version")
            << "exe" << "" << "Wersja pobranej aplikacji Windows (brak) nie zgadza się z manifestem (2026.2.1).";
    }

    // Lays out the file for the row and runs verify_windows_executable with a probe that records
    // the call and returns reported. It then checks the refusal and that the checks run in the
    // order name, header, then version.
    void verify_windows_executable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reported);
        QFETCH(QString, message);
        QString executable = extracted();
        if (kind == QLatin1String("EXE"))
            executable = path(QStringLiteral("download/extracted/VANTORELLE.EXE"));
        if (kind == QLatin1String("bin"))
            executable = path(QStringLiteral("download/extracted/Vantorelle.bin"));
        // ELF bytes for the header row, nothing for the empty row, and an MZ script for every
        // other kind.
        const QByteArray content = kind == QLatin1String("elf")     ? QByteArray("\x7f" "ELF\x02\x01\x01")
                                   : kind == QLatin1String("empty") ? QByteArray()
                                                                    : standin("exit 0\n");
        // The link row puts a symbolic link at the expected name pointing at a valid MZ file, so
        // only link detection can refuse it; the missing row writes nothing.
        if (kind == QLatin1String("link")) {
            QVERIFY(testing::write_executable(path(QStringLiteral("real.exe")), standin("exit 0\n")));
            QVERIFY(QDir().mkpath(QFileInfo(executable).absolutePath()));
            QVERIFY(QFile::link(path(QStringLiteral("real.exe")), executable));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(testing::write_executable(executable, content));
        }
        bool probed = false;
        // Captures by reference; it runs only inside verify_windows_executable, while every
        // captured local is still alive.
        const updater::VersionProbe probe = [&](const QString& probed_path) {
            probed = true;
            // QCOMPARE returns on failure, which a function returning QString cannot do. Wrapping
            // it in a void lambda lets the probe still return reported.
            [&] { QCOMPARE(probed_path, executable); }();
            return reported;
        };
        try {
            updater::verify_windows_executable(executable, VERSION, probe);
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), message);
        }
        // The probe runs the file only after the name and header checks.
        QCOMPARE(probed, message.isEmpty() || message.startsWith(QLatin1String("Wersja")));
    }

    // ---- the version probe --------------------------------------------------

    void probe_answers_data()
    {
        // mode sets the script's behaviour. answer writes the file, link symlinks it, exit 3
        // writes it and then fails, no answer writes nothing, and the hang modes sleep. version is
        // the result expected when the row is accepted.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("version");
        // Refusal texts shared by several rows: malformed content, inactive updater, no confirmed
        // answer, and timeout.
        const QString malformed = QStringLiteral("Pobrana aplikacja zwróciła błędną kontrolę wersji.");
        const QString inactive = QStringLiteral("Pobrana aplikacja Windows nie ma aktywnego, stabilnego aktualizatora.");
        const QString silent = QStringLiteral("Pobrana aplikacja Windows nie potwierdziła swojej wersji.");
        const QString too_long = QStringLiteral("Sprawdzanie pobranej aplikacji Windows trwało zbyt długo.");
        QTest::newRow("stable build") << "answer" << STABLE_ANSWER << "" << "2026.2.1";
        QTest::newRow("version with blanks")
            << "answer" << QByteArray("{\"version\":\" 2026.2.1 \",\"channel\":\"stable\",\"updatesSupported\":true}")
            << "" << "2026.2.1";
        // A missing version key is no refusal here. The probe returns an empty string and leaves
        // the mismatch to verify_windows_executable, whose no version row reports it.
        QTest::newRow("no version") << "answer" << QByteArray("{\"channel\":\"stable\",\"updatesSupported\":true}") << ""
                                    << "";
        // Spaces after the opening brace grow the answer while keeping it valid JSON. The trimmed
        // answer is 65 bytes, so 4031 spaces bring it to exactly 4096, which is still accepted.
        QByteArray exactly_4096 = STABLE_ANSWER.trimmed();
        exactly_4096.insert(1, QByteArray(4096 - exactly_4096.size(), ' '));
        QTest::newRow("answer of 4096 bytes") << "answer" << exactly_4096 << "" << "2026.2.1";
        // One more space gives 4097 bytes, which is refused as malformed, so 4096 bytes is the
        // largest answer read.
        QByteArray bytes_4097 = exactly_4096;
        bytes_4097.insert(1, ' ');
        QTest::newRow("answer of 4097 bytes") << "answer" << bytes_4097 << malformed << "";
        QTest::newRow("build-only channel")
            << "answer" << QByteArray("{\"version\":\"2026.2.1\",\"channel\":\"build-only\",\"updatesSupported\":true}")
            << inactive << "";
        QTest::newRow("no channel")
            << "answer" << QByteArray("{\"version\":\"2026.2.1\",\"channel\":null,\"updatesSupported\":true}") << inactive
            << "";
        QTest::newRow("updates not supported")
            << "answer" << QByteArray("{\"version\":\"2026.2.1\",\"channel\":\"stable\",\"updatesSupported\":false}")
            << inactive << "";
        // updatesSupported must be a JSON boolean; the string true is read as an inactive updater,
        // not as malformed content.
        QTest::newRow("updatesSupported as text")
            << "answer" << QByteArray("{\"version\":\"2026.2.1\",\"channel\":\"stable\",\"updatesSupported\":\"true\"}")
            << inactive << "";
        // One non-ASCII character, even in an unknown key, makes the whole answer malformed.
        QTest::newRow("not ASCII")
            << "answer"
            << QByteArray("{\"version\":\"2026.2.1\",\"channel\":\"stable\",\"updatesSupported\":true,\"x\":\"ż\"}")
            << malformed << "";
        QTest::newRow("not JSON") << "answer" << QByteArray("version=2026.2.1") << malformed << "";
        QTest::newRow("JSON but not an object") << "answer" << QByteArray("[\"2026.2.1\"]") << malformed << "";
        // An answer file that is a symbolic link is refused even though the file it points at
        // holds a valid answer.
        QTest::newRow("answer is a link") << "link" << STABLE_ANSWER << malformed << "";
        // A non-zero exit code outweighs a valid answer already written to the file.
        QTest::newRow("non-zero exit with an answer") << "exit 3" << STABLE_ANSWER << silent << "";
        QTest::newRow("no answer file") << "no answer" << QByteArray() << silent << "";
        QTest::newRow("never answers") << "hang" << QByteArray() << too_long << "";
        // Writing a valid answer is not enough: the process must also exit within the limit.
        QTest::newRow("answers, then hangs") << "answer then hang" << STABLE_ANSWER << too_long << "";
    }

    // Writes a probe script for the row's mode and calls the probe as Windows. It then checks the
    // result, how the script was called, that the answer file is gone, and that the copied
    // answer.json is unchanged.
    void probe_answers()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QFETCH(QString, version);
        const ScopedPlatform platform(m_windows);
        updater::updater_state_dir();
        const QByteArray answer_file = QFile::encodeName(path(QStringLiteral("answer.json")));
        const QByteArray record = QFile::encodeName(path(QStringLiteral("probe-call.txt")));
        QVERIFY(testing::write_file(QString::fromLocal8Bit(answer_file), answer));
        // Every mode records its two arguments first, so the call can be checked even when the
        // probe fails.
        QByteArray body = "echo \"$1 $2\" > '" + record + "'\n";
        if (mode == QLatin1String("answer") || mode == QLatin1String("exit 3") || mode == QLatin1String("answer then hang"))
            body += "cat '" + answer_file + "' > \"$2\"\n";
        if (mode == QLatin1String("link"))
            body += "ln -s '" + answer_file + "' \"$2\"\n";
        // exec turns the shell into sleep itself, so the probed process is the one that never
        // ends, with no shell between them.
        if (mode.contains(QLatin1String("hang")))
            body += "exec sleep 600\n";
        // Every mode other than exit 3 ends with exit 0; the hang modes never reach this line.
        body += mode == QLatin1String("exit 3") ? "exit 3\n" : "exit 0\n";
        write_extracted(body);
        // Waits under a second of its own are never a result here: the probe
        // limit only matters for the two stand-ins that never end.
        const ProbeTimeout limit(mode.contains(QLatin1String("hang")) ? 2000 : updater::WINDOWS_PROBE_TIMEOUT_MS);

        try {
            // The private probe returns the trimmed version, or throws InstallError carrying the
            // row's message.
            QCOMPARE(updater::_probe_windows_executable_version(extracted()), version);
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), message);
        }
        // Called with the probe flag and an answer file in the updater folder…
        const QStringList call = QString::fromLocal8Bit(testing::read_file(QString::fromLocal8Bit(record)))
                                     .trimmed()
                                     .split(QLatin1Char(' '));
        // Exactly two arguments reach the executable: the probe flag and the answer file path.
        QCOMPARE(call.size(), 2);
        QCOMPARE(call.at(0), QStringLiteral("--vantorelle-version-probe"));
        QCOMPARE(QFileInfo(call.at(1)).absolutePath(), updater_dir());
        // The answer file is named probe- plus 32 lowercase hex characters and .txt, a fresh name
        // for each call.
        QVERIFY2(QRegularExpression(QStringLiteral("^probe-[0-9a-f]{32}\\.txt$")).match(QFileInfo(call.at(1)).fileName()).hasMatch(),
                 qPrintable(call.at(1)));
        // …which is gone afterwards, whatever the outcome.
        QCOMPARE(probe_leftovers(), QStringList());
        // The file the script copied from, or linked to in the link row, survives with its bytes
        // unchanged.
        QCOMPARE(testing::read_file(QString::fromLocal8Bit(answer_file)), answer);
    }

    // With no ScopedPlatform the host is not taken as Windows, so the probe refuses before running
    // anything; the absent record file shows the script never ran.
    void probe_runs_only_on_windows()
    {
        lay_out();
        try {
            updater::_probe_windows_executable_version(extracted());
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Wersję pliku Windows można sprawdzić wyłącznie na Windows."));
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("probe-call.txt"))));
    }

    // A path to a file that does not exist cannot be started. The refusal differs from the silent
    // case, and still leaves no answer file behind.
    void probe_that_cannot_start()
    {
        const ScopedPlatform platform(m_windows);
        updater::updater_state_dir();
        try {
            updater::_probe_windows_executable_version(path(QStringLiteral("download/extracted/Brak.exe")));
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Nie udało się uruchomić kontroli pobranej aplikacji Windows."));
        }
        QCOMPARE(probe_leftovers(), QStringList());
    }

    // ---- the installation directory -----------------------------------------

    void writable_directory_check()
    {
        QVERIFY(QDir().mkpath(program_dir()));
        updater::_assert_windows_parent_writable(program_dir());
        // The writability check must not leave its own test file in the folder it checks.
        QCOMPARE(testing::entries(program_dir()), QStringList());

        const ReadOnlyDirectory guard(program_dir());
        // Some hosts cannot deny the owner write access, so the refusal half is skipped there
        // rather than failed.
        if (!guard.ok)
            QSKIP("this machine cannot make a directory read-only for the test user");
        try {
            updater::_assert_windows_parent_writable(program_dir());
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Brak uprawnień do aktualizacji aplikacji w katalogu: %1. Przenieś "
                                                     "plik Vantorelle.exe do własnego katalogu użytkownika i uruchom "
                                                     "ponownie.")
                                          .arg(program_dir()));
        }
        QCOMPARE(testing::entries(program_dir()), QStringList());
    }

    // ---- preparation --------------------------------------------------------

    void prepare_stages_a_probed_copy()
    {
        lay_out();
        const ScopedPlatform platform(m_windows);
        const updater::WindowsInstallPlan plan =
            updater::prepare_windows_install(extracted(), VERSION, current(), qint64(777), helper_script());
        const QString staged_name = QFileInfo(plan.staged_exe).fileName();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\.Vantorelle\\.update-([0-9a-f]{32})\\.exe$")).match(staged_name);
        QVERIFY2(match.hasMatch(), qPrintable(staged_name));
        // The same 32-hex token names the staged copy, the backup, the helper copy and the success
        // marker, tying all files of one preparation together.
        const QString token = match.captured(1);
        QCOMPARE(plan.current_exe, current());
        QCOMPARE(QFileInfo(plan.staged_exe).absolutePath(), program_dir());
        QCOMPARE(plan.backup_exe, QDir(program_dir()).filePath(QStringLiteral(".Vantorelle.previous-%1.exe").arg(token)));
        QCOMPARE(plan.helper_script, QDir(updater_dir()).filePath(QStringLiteral("apply-%1.ps1").arg(token)));
        QCOMPARE(plan.success_marker, QDir(updater_dir()).filePath(QStringLiteral("started-%1.ok").arg(token)));
        // Log and lock have fixed names shared by all preparations, unlike the token-named files.
        QCOMPARE(plan.log_file, QDir(updater_dir()).filePath(QStringLiteral("updater.log")));
        QCOMPARE(plan.lock_file, QDir(updater_dir()).filePath(QStringLiteral("update.lock")));
        QCOMPARE(plan.parent_pid, qint64(777));
        QCOMPARE(plan.current_sha256, sha256(current()));
        QCOMPARE(plan.staged_sha256, sha256(extracted()));
        // The private hashing function agrees with QCryptographicHash on the staged copy, which
        // matches the download byte for byte.
        QCOMPARE(updater::_sha256_file(plan.staged_exe), plan.staged_sha256);
        QCOMPARE(testing::read_file(plan.staged_exe), testing::read_file(extracted()));
        QCOMPARE(testing::read_file(plan.helper_script), testing::read_file(helper_script()));
        // Backup and marker exist only as paths at this stage; preparation does not create them.
        QVERIFY(!QFileInfo::exists(plan.backup_exe));
        QVERIFY(!QFileInfo::exists(plan.success_marker));
        // The program folder now holds just the installed file and the staged copy, and the
        // probe's answer file is gone from the updater folder.
        QCOMPARE(testing::entries(program_dir()), (QStringList{staged_name, QStringLiteral("Vantorelle.exe")}));
        QCOMPARE(probe_leftovers(), QStringList());

        // With no parent pid given, the plan falls back to this test process's own pid.
        const updater::WindowsInstallPlan own =
            updater::prepare_windows_install(extracted(), VERSION, current(), std::nullopt, helper_script());
        QCOMPARE(own.parent_pid, qint64(QCoreApplication::applicationPid()));
    }

    void prepare_uses_the_shipped_helper_script()
    {
        lay_out();
        const QString package = path(QStringLiteral("package"));
        QVERIFY(QDir().mkpath(package));
        // Points the executable folder at an empty package folder, so the first preparation finds
        // nothing beside it; cleanup clears this override.
        paths::testing::override_executable_dir(package);
        // A single executable carries the script inside.
        const updater::WindowsInstallPlan embedded = updater::prepare_windows_install(
            extracted(), VERSION, current(), qint64(1), std::nullopt, answering(VERSION));
        QFile resource(QStringLiteral(":/vantorelle/helpers/windows_update_helper.ps1"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray script = resource.readAll();
        // Confirms the resource holds the full helper, with its mandatory StagedSha256 parameter,
        // before comparing the copy with it.
        QVERIFY(script.contains("[Parameter(Mandatory = $true)][string]$StagedSha256"));
        QCOMPARE(testing::read_file(embedded.helper_script), script);
        // A package with the script beside the executable uses that copy.
        QVERIFY(testing::write_file(QDir(package).filePath(QStringLiteral("windows_update_helper.ps1")), "# beside\n"));
        const updater::WindowsInstallPlan beside = updater::prepare_windows_install(
            extracted(), VERSION, current(), qint64(1), std::nullopt, answering(VERSION));
        QCOMPARE(testing::read_file(beside.helper_script), QByteArray("# beside\n"));
        // The copy can be discarded even though the resource is read-only.
        updater::discard_install(embedded);
        QVERIFY(!QFileInfo::exists(embedded.helper_script));
    }

    void prepare_refuses_and_leaves_nothing_data()
    {
        QTest::addColumn<QString>("defect");
        QTest::addColumn<QString>("message");
        QTest::newRow("running program is no .exe")
            << "current" << "Nie udało się ustalić położenia pliku Vantorelle.exe.";
        QTest::newRow("probe reports build-only")
            << "build-only" << "Pobrana aplikacja Windows nie ma aktywnego, stabilnego aktualizatora.";
        QTest::newRow("probe reports another version")
            << "version" << "Wersja pobranej aplikacji Windows (2026.2.0) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("read-only program folder")
            << "read-only"
            << "Brak uprawnień do aktualizacji aplikacji w katalogu: {parent}. Przenieś plik Vantorelle.exe do "
               "własnego katalogu użytkownika i uruchom ponownie.";
        QTest::newRow("no helper script in the build")
            << "no helper"
            << "Ten build nie zawiera helpera aktualizacji Windows. Pobierz najnowszą pełną wersję aplikacji i "
               "zainstaluj ją ręcznie jeden ostatni raz.";
        // The updater folder is made read-only, so the helper copy cannot be written there.
        QTest::newRow("helper script cannot be copied")
            << "updater read-only" << "Nie udało się przygotować helpera Windows.";
    }

    void prepare_refuses_and_leaves_nothing()
    {
        QFETCH(QString, defect);
        QFETCH(QString, message);
        lay_out();
        const ScopedPlatform platform(m_windows);
        if (defect == QLatin1String("build-only"))
            QVERIFY(testing::write_file(
                path(QStringLiteral("answer.json")),
                "{\"version\":\"2026.2.1\",\"channel\":\"build-only\",\"updatesSupported\":true}"));
        if (defect == QLatin1String("version"))
            QVERIFY(testing::write_file(path(QStringLiteral("answer.json")),
                                        "{\"version\":\"2026.2.0\",\"channel\":\"stable\",\"updatesSupported\":true}"));
        // For the current row the running program has no .exe name, so locating it fails before
        // anything is probed or copied.
        const QString running = defect == QLatin1String("current") ? path(QStringLiteral("Programs/Vantorelle/vantorelle"))
                                                                   : current();
        if (defect == QLatin1String("current"))
            QVERIFY(testing::write_executable(running, standin("exit 0\n")));
        // A script path that does not exist stands for a build without a helper.
        const QString script = defect == QLatin1String("no helper") ? path(QStringLiteral("build/none.ps1")) : helper_script();
        const QStringList program_before = testing::entries(program_dir());
        const QStringList updater_before = testing::entries(updater_dir());
        // Held by pointer so that only one row makes a folder read-only, and reset restores it
        // before the listings.
        std::unique_ptr<ReadOnlyDirectory> read_only;
        if (defect == QLatin1String("read-only"))
            read_only = std::make_unique<ReadOnlyDirectory>(program_dir());
        if (defect == QLatin1String("updater read-only"))
            read_only = std::make_unique<ReadOnlyDirectory>(updater_dir());
        if (read_only && !read_only->ok)
            QSKIP("this machine cannot make a directory read-only for the test user");
        // The probe's answer goes to the updater folder too: there the stand-in
        // stands in for the probe.
        const updater::VersionProbe probe =
            defect == QLatin1String("updater read-only") ? answering(VERSION) : updater::VersionProbe();
        try {
            // An empty VersionProbe makes preparation run the downloaded file, so the rows that
            // rewrite answer.json reach their refusal through the probe.
            updater::prepare_windows_install(extracted(), VERSION, running, qint64(1), script, probe);
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QString(message).replace(QStringLiteral("{parent}"), program_dir()));
        }
        // Write access returns before the folders are listed and before cleanup deletes the tree.
        read_only.reset();
        QCOMPARE(testing::entries(program_dir()), program_before);
        QCOMPARE(testing::entries(updater_dir()), updater_before);
    }

    void discard_removes_the_windows_plan()
    {
        lay_out();
        const updater::WindowsInstallPlan plan = updater::prepare_windows_install(
            extracted(), VERSION, current(), qint64(1), helper_script(), answering(VERSION));
        QVERIFY(testing::write_file(plan.backup_exe, "MZ previous"));
        QVERIFY(testing::write_file(plan.success_marker, "ok\n"));
        QVERIFY(testing::write_file(plan.log_file, "log\n"));
        QVERIFY(testing::write_file(plan.lock_file, ""));
        // discard_install accepts a PreparedInstall wrapping the plan as well as the plan itself.
        updater::discard_install(updater::PreparedInstall(plan));
        QCOMPARE(testing::entries(program_dir()), QStringList{QStringLiteral("Vantorelle.exe")});
        QCOMPARE(testing::entries(updater_dir()), (QStringList{QStringLiteral("update.lock"), QStringLiteral("updater.log")}));
        updater::discard_install(plan); // nothing left to remove: no error
    }

    // ---- launching the PowerShell helper ------------------------------------

    void powershell_is_found_data()
    {
        // found tells which location _windows_powershell must return: path for the search path
        // copy, root for the SystemRoot copy, empty for the refusal.
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<bool>("underSystemRoot");
        QTest::addColumn<QString>("found"); // "path", "root" or "" (refused)
        // When both copies exist, the search path copy wins.
        QTest::newRow("on the search path") << true << true << "path";
        QTest::newRow("under SystemRoot") << false << true << "root";
        QTest::newRow("nowhere") << false << false << "";
    }

    void powershell_is_found()
    {
        QFETCH(bool, onPath);
        QFETCH(bool, underSystemRoot);
        QFETCH(QString, found);
        const QString bin = path(QStringLiteral("bin"));
        const QString root = path(QStringLiteral("Windows"));
        QVERIFY(QDir().mkpath(bin));
        const QString on_path = QDir(bin).filePath(QStringLiteral("powershell.exe"));
        const QString under_root = QDir(root).filePath(QStringLiteral("System32/WindowsPowerShell/v1.0/powershell.exe"));
        if (onPath)
            QVERIFY(testing::write_executable(on_path, "#!/bin/sh\n"));
        if (underSystemRoot)
            QVERIFY(testing::write_executable(under_root, "#!/bin/sh\n"));
        // PATH holds only the test folder, so no PowerShell installed on the host can be found
        // instead.
        const ScopedEnvironment search_path("PATH", QFile::encodeName(bin));
        const ScopedEnvironment system_root("SystemRoot", QFile::encodeName(root));
        try {
            const QString powershell = updater::_windows_powershell();
            QCOMPARE(powershell, found == QLatin1String("path") ? on_path : under_root);
        } catch (const InstallError& error) {
            QVERIFY2(found.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(),
                     QStringLiteral("System Windows nie zawiera programu PowerShell wymaganego do aktualizacji."));
        }
    }

    void launch_refuses_a_changed_plan_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // A missing helper copy and a missing staged file both count as an incomplete plan.
        QTest::newRow("helper script copy missing") << "helper" << "Przygotowana aktualizacja Windows jest niekompletna.";
        QTest::newRow("staged executable missing") << "staged gone" << "Przygotowana aktualizacja Windows jest niekompletna.";
        // The installed file no longer matching the hash recorded at preparation is refused with
        // its own message.
        QTest::newRow("running executable replaced")
            << "current" << "Bieżący plik aplikacji zmienił się podczas aktualizacji.";
        QTest::newRow("staged executable altered")
            << "staged" << "Pobrany plik aktualizacji zmienił się przed instalacją.";
        QTest::newRow("no PowerShell")
            << "powershell" << "System Windows nie zawiera programu PowerShell wymaganego do aktualizacji.";
    }

    void launch_refuses_a_changed_plan()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        lay_out();
        const updater::WindowsInstallPlan plan = updater::prepare_windows_install(
            extracted(), VERSION, current(), qint64(1), helper_script(), answering(VERSION));
        if (change == QLatin1String("helper"))
            QVERIFY(QFile::remove(plan.helper_script));
        if (change == QLatin1String("staged gone"))
            QVERIFY(QFile::remove(plan.staged_exe));
        if (change == QLatin1String("current"))
            QVERIFY(testing::write_executable(current(), standin("exit 0\n# someone else's build\n")));
        if (change == QLatin1String("staged"))
            QVERIFY(testing::write_executable(plan.staged_exe, standin("exit 0\n# tampered\n")));
        const QString bin = path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString record = path(QStringLiteral("powershell-call.txt"));
        if (change != QLatin1String("powershell"))
            QVERIFY(testing::write_executable(QDir(bin).filePath(QStringLiteral("powershell.exe")),
                                              "#!/bin/sh\necho started > '" + QFile::encodeName(record) + "'\n"));
        const ScopedEnvironment search_path("PATH", QFile::encodeName(bin));
        // An empty SystemRoot leaves only the search path, so the powershell row finds no program
        // at all.
        const ScopedEnvironment system_root("SystemRoot", QByteArray());
        try {
            updater::launch_install_helper(plan);
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY(!QFileInfo::exists(record));
    }

    void launch_passes_the_helper_parameters()
    {
        lay_out();
        const updater::WindowsInstallPlan plan = updater::prepare_windows_install(
            extracted(), VERSION, current(), qint64(4321), helper_script(), answering(VERSION));
        // A stand-in powershell.exe on the search path records its arguments,
        // one per line.
        const QString bin = path(QStringLiteral("bin"));
        const QString record = path(QStringLiteral("powershell-call.txt"));
        // The arguments go to a .part file that is renamed at the end, so the wait below never
        // reads a half-written record.
        const QByteArray native_record = QFile::encodeName(record);
        QVERIFY(testing::write_executable(QDir(bin).filePath(QStringLiteral("powershell.exe")),
                                          "#!/bin/sh\nfor argument in \"$@\"; do echo \"$argument\"; done > '"
                                              + native_record + ".part'\nmv '" + native_record + ".part' '"
                                              + native_record + "'\n"));
        // The test folder comes first so its powershell.exe is found, and the host PATH follows so
        // the script can still find mv.
        const ScopedEnvironment search_path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        const updater::StartedHelper started = updater::launch_install_helper(updater::PreparedInstall(plan));
        // The call returns once the process has started, with its pid; the record is awaited
        // separately.
        QVERIFY(started.pid > 0);
        QCOMPARE(started.program, QDir(bin).filePath(QStringLiteral("powershell.exe")));
        // Gives the started process up to 60 seconds to write its record.
        QVERIFY(testing::wait_until([&] { return QFileInfo::exists(record); }, std::chrono::seconds(60)));
        // Fixed PowerShell switches come first, then the script file and each plan field as a
        // named parameter. The pid and both hashes are passed as text, so the pid 4321 arrives as
        // the string 4321.
        const QStringList expected{QStringLiteral("-NoLogo"),
                                   QStringLiteral("-NoProfile"),
                                   QStringLiteral("-NonInteractive"),
                                   QStringLiteral("-ExecutionPolicy"),
                                   QStringLiteral("Bypass"),
                                   QStringLiteral("-File"),
                                   plan.helper_script,
                                   QStringLiteral("-ParentPid"),
                                   QStringLiteral("4321"),
                                   QStringLiteral("-Current"),
                                   plan.current_exe,
                                   QStringLiteral("-Staged"),
                                   plan.staged_exe,
                                   QStringLiteral("-Backup"),
                                   plan.backup_exe,
                                   QStringLiteral("-Marker"),
                                   plan.success_marker,
                                   QStringLiteral("-LogFile"),
                                   plan.log_file,
                                   QStringLiteral("-LockFile"),
                                   plan.lock_file,
                                   QStringLiteral("-CurrentSha256"),
                                   sha256(current()),
                                   QStringLiteral("-StagedSha256"),
                                   sha256(extracted())};
        QCOMPARE(QString::fromUtf8(testing::read_file(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // StartedHelper reports the same argument list that reached the process.
        QCOMPARE(started.arguments, expected);
    }

    void helper_script_declares_the_launch_parameters()
    {
        // The script must accept every parameter the launcher passes.
        QFile resource(QStringLiteral(":/vantorelle/helpers/windows_update_helper.ps1"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(resource.readAll());
        // Matches typed, attributed declarations such as ][int]$ParentPid or ][string]$Current,
        // and collects the names in the order they are declared.
        const QRegularExpression declared(QStringLiteral("\\]\\[(int|string)\\]\\$(\\w+)"));
        QStringList parameters;
        for (const QRegularExpressionMatch& match : declared.globalMatch(script))
            parameters.append(match.captured(2));
        // The names and their order must match the launch arguments, so a parameter added on one
        // side only fails here.
        QCOMPARE(parameters, (QStringList{QStringLiteral("ParentPid"), QStringLiteral("Current"), QStringLiteral("Staged"),
                                          QStringLiteral("Backup"), QStringLiteral("Marker"), QStringLiteral("LogFile"),
                                          QStringLiteral("LockFile"), QStringLiteral("CurrentSha256"),
                                          QStringLiteral("StagedSha256")}));
        // The helper must pass the marker path and the log path to the new executable under these
        // two flags.
        QVERIFY(script.contains(QStringLiteral("'--vantorelle-update-success-marker' $Marker")));
        QVERIFY(script.contains(QStringLiteral("'--vantorelle-update-rollback' $LogFile")));
    }
};

// Runs the tests with a core application object only, so no display is needed.
QTEST_GUILESS_MAIN(TestWindowsInstall)
#include "test_windows_install.moc"
