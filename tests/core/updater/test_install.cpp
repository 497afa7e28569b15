/*
 * Tests the updater's install steps with Qt Test. The steps covered are: finding the running
 * bundle from an executable path; checking an extracted bundle's Info.plist, identifier, version,
 * executable, architectures and signature; probing the installation directory; building an
 * InstallPlan that stages a copy beside the installed bundle plus a private helper copy;
 * discarding and launching that plan; and the restarted application's start-up markers and version
 * probe. init gives each test, and each data row, a fresh TestEnvironment, and cleanup drops it.
 * Platform behaviour (OS kind, machine type, tool paths, swap support) is swapped in through
 * ScopedPlatform for the scope of a test.
 */
#include "core/shell/paths.h"
#include "core/updater/install.h"
#include "install_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace vantorelle;
using testing::BundleSpec;
using testing::ReadOnlyDirectory;
using testing::ScopedEnvironment;
using testing::ScopedPlatform;
using testing::StandInPlatform;
using updater::OsKind;

namespace {

// Manifest version passed to verify_app_bundle and prepare_install. A bundle written from a
// default BundleSpec carries this same version, because the accept tests read it back as
// CFBundleVersion.
const QString VERSION = QStringLiteral("2026.2.1");
// Exactly 32 lowercase hex digits: the random part of a staged bundle's name, which is reused in
// the helper copy's and the marker's names.
const QRegularExpression TOKEN(QStringLiteral("^[0-9a-f]{32}$"));

// Uses lstat, so a symbolic link reports its own inode rather than its target's. The result of
// lstat is not checked, so a missing path yields 0 from the zero-initialised struct.
quint64 inode_of(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Device number, read with lstat like inode_of. The two together identify a file system entry, as
// the plan's device and inode fields do.
quint64 device_of(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_dev;
}

} // namespace

// Each slot below exercises one updater entry point. Data functions supply rows whose "defect"
// strings are matched literally in the test function to damage a bundle or its surroundings in one
// way.
class TestInstall : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init and reset in cleanup, so every path below lives under a new root for each
    // test row.
    std::unique_ptr<testing::TestEnvironment> m_env;
    StandInPlatform m_macos; // plays macOS: codesign, lipo and ditto stand-ins

    QString path(const QString& relative) const { return m_env->path(relative); }
    // Layout of one install: the Applications folder holds the running bundle, download/extracted
    // holds the unpacked update, and build holds the helper that prepare_install copies when it is
    // given a helper path.
    QString applications() const { return path(QStringLiteral("Applications")); }
    QString installed() const { return path(QStringLiteral("Applications/Vantorelle.app")); }
    QString extracted() const { return path(QStringLiteral("download/extracted/Vantorelle.app")); }
    QString updater_dir() const { return path(QStringLiteral("updater")); }
    QString helper() const { return path(QStringLiteral("build/macos_update_helper")); }

    // An installed bundle (the running version), an extracted new one and a
    // helper to ship.
    void lay_out(const BundleSpec& current_spec = {}, const BundleSpec& new_spec = {})
    {
        // The installed bundle gets an older version than VERSION and the resource "installed", so
        // later checks of label.txt can tell whether a file came from the installed or the new
        // bundle.
        BundleSpec current = current_spec;
        current.short_version = current.bundle_version = QStringLiteral("2026.1.26");
        current.resource = "installed";
        BundleSpec incoming = new_spec;
        incoming.resource = "new";
        QVERIFY(testing::write_bundle(installed(), current));
        QVERIFY(testing::write_bundle(extracted(), incoming));
        QVERIFY(testing::write_executable(helper(), "#!/bin/sh\n# helper stand-in\nexit 0\n"));
        // Called only for its effect. Later tests list the updater folder's entries and compare
        // them before and after an install attempt.
        updater::updater_state_dir();
    }

private slots:
    // Runs before every test function and every data row. The tools folder receives the scripts
    // that the platform description maps codesign, lipo and ditto to, on an arm64 machine.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        const QString tools = path(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        m_macos.kind = OsKind::macos;
        m_macos.machine_type = QStringLiteral("arm64");
        // The last argument of write_ditto_standin is false here. The refusal test passes true for
        // its "ditto" row to get a copy that fails.
        m_macos.tools = {{QStringLiteral("codesign"), testing::write_codesign_standin(tools)},
                         {QStringLiteral("lipo"), testing::write_lipo_standin(tools)},
                         {QStringLiteral("ditto"), testing::write_ditto_standin(tools, false)}};
    }

    // The executable-dir override set by prepare_install_finds_the_shipped_helper is cleared here.
    // Otherwise it would leak into the next test's helper lookup.
    void cleanup()
    {
        paths::testing::override_executable_dir(std::nullopt);
        m_env.reset();
    }

    // ---- locating the bundle ------------------------------------------------

    void find_current_app_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("bundle"); // empty: refused
        // The innermost component ending in .app is the bundle. The match ignores case, a name
        // that is only ".app" is no extension, and ".application" does not count.
        QTest::newRow("executable inside the bundle")
            << "/Applications/Vantorelle.app/Contents/MacOS/Vantorelle" << "/Applications/Vantorelle.app";
        QTest::newRow("extension in capitals")
            << "/Applications/Vantorelle.APP/Contents/MacOS/Vantorelle" << "/Applications/Vantorelle.APP";
        QTest::newRow("nearest bundle wins")
            << "/Applications/Vantorelle.app/Contents/Helpers/Agent.app/Contents/MacOS/agent"
            << "/Applications/Vantorelle.app/Contents/Helpers/Agent.app";
        QTest::newRow("the path itself") << "/Users/kuchnia/Vantorelle 2.app" << "/Users/kuchnia/Vantorelle 2.app";
        // Dot steps are cleaned before the search, so ../MacOS resolves back into the same bundle.
        QTest::newRow("dot steps are resolved")
            << "/Applications/Vantorelle.app/Contents/MacOS/../MacOS/Vantorelle" << "/Applications/Vantorelle.app";
        QTest::newRow("not inside a bundle") << "/opt/vantorelle/bin/vantorelle" << "";
        QTest::newRow("a hidden name is no extension") << "/Users/kuchnia/.app/Vantorelle" << "";
        QTest::newRow("app inside a name only") << "/Users/kuchnia/Vantorelle.application/Vantorelle" << "";
    }

    // An empty expected bundle means find_current_app must throw InstallError with the fixed
    // message. QFAIL is reached only if nothing was thrown.
    void find_current_app()
    {
        QFETCH(QString, executable);
        QFETCH(QString, bundle);
        if (bundle.isEmpty()) {
            try {
                updater::find_current_app(executable);
                QFAIL("refusal expected");
            } catch (const InstallError& error) {
                QCOMPARE(error.message(), QStringLiteral("Nie udało się ustalić położenia pakietu Vantorelle.app."));
            }
        } else {
            QCOMPARE(updater::find_current_app(executable), bundle);
        }
    }

    // The working directory is moved to dataDir so the relative path resolves against it. It is
    // restored before comparing, so later tests see the original directory.
    void relative_executable_is_made_absolute()
    {
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_env->dataDir()));
        const QString found = updater::find_current_app(QStringLiteral("Vantorelle.app/Contents/MacOS/Vantorelle"));
        QDir::setCurrent(saved);
        QCOMPARE(found, QDir::cleanPath(m_env->dataDir() + QStringLiteral("/Vantorelle.app")));
    }

    // Only a path component named exactly AppTranslocation marks a translocated bundle. A folder
    // whose name merely begins with it does not.
    void translocation_is_recognised_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("translocated");
        QTest::newRow("translocation mount")
            << "/private/var/folders/xy/T/AppTranslocation/4F2A/d/Vantorelle.app" << true;
        QTest::newRow("applications folder") << "/Applications/Vantorelle.app" << false;
        QTest::newRow("similar folder name") << "/Users/a/AppTranslocationCopy/Vantorelle.app" << false;
    }

    void translocation_is_recognised()
    {
        QFETCH(QString, bundle);
        QFETCH(bool, translocated);
        QCOMPARE(updater::_is_translocated(bundle), translocated);
    }

    // ---- verifying a bundle -------------------------------------------------

    void verify_app_bundle_refuses_data()
    {
        QTest::addColumn<QString>("defect");
        QTest::addColumn<QString>("message"); // "{app}" stands for the bundle's path
        QTest::newRow("not a directory") << "file" << "W archiwum nie znaleziono katalogu Vantorelle.app.";
        QTest::newRow("no Info.plist") << "no plist" << "Pobrana aplikacja nie ma poprawnego Info.plist.";
        QTest::newRow("Info.plist is garbage") << "garbage plist" << "Pobrana aplikacja nie ma poprawnego Info.plist.";
        QTest::newRow("Info.plist is an array") << "array plist" << "Pobrana aplikacja nie ma poprawnego Info.plist.";
        QTest::newRow("foreign identifier") << "identifier" << "Pobrana paczka nie jest aplikacją Vantorelle.";
        // The refusal message shows the short version and the bundle version side by side against
        // the manifest. A missing short version shows a fixed word in the first slot, as the next
        // row expects.
        QTest::newRow("build number differs from the manifest")
            << "bundle version" << "Wersja paczki (2026.2.1 / 2026.2.0) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("short version missing")
            << "no short version" << "Wersja paczki (brak / 2026.2.1) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("executable without execute bit")
            << "mode 0644" << "Pobrana aplikacja nie zawiera wykonywalnego pliku Vantorelle.";
        QTest::newRow("Info.plist names a missing executable")
            << "other executable" << "Pobrana aplikacja nie zawiera wykonywalnego pliku Vantorelle.";
        QTest::newRow("executable name leaves Contents/MacOS")
            << "climbing executable" << "Pobrana aplikacja nie zawiera wykonywalnego pliku Vantorelle.";
        // The available architectures are reported sorted and comma-separated. For example,
        // "x86_64 i386" is reported as "i386, x86_64".
        QTest::newRow("Intel-only build on Apple silicon")
            << "archs x86_64" << "Ta paczka nie obsługuje architektury komputera (arm64). Dostępne: x86_64.";
        QTest::newRow("architectures listed sorted")
            << "archs x86_64 i386" << "Ta paczka nie obsługuje architektury komputera (arm64). Dostępne: i386, x86_64.";
        // A damaged signature surfaces codesign's own output after the prefix. {app} is replaced
        // with the bundle path before comparing.
        QTest::newRow("damaged signature")
            << "damaged"
            << "Podpis pobranej aplikacji jest niepoprawny: {app}: a sealed resource is missing or invalid\n"
               "file modified: {app}/Contents/Resources/label.txt";
    }

    // Every row starts from a valid universal bundle ("x86_64 arm64" on an arm64 machine), so only
    // the defect the row names can cause the refusal.
    void verify_app_bundle_refuses()
    {
        QFETCH(QString, defect);
        QFETCH(QString, message);
        const ScopedPlatform platform(m_macos);
        const QString app = extracted();
        BundleSpec spec;
        spec.architectures = "x86_64 arm64";
        if (defect == QLatin1String("identifier"))
            spec.identifier = QStringLiteral("com.example.Other");
        if (defect == QLatin1String("bundle version"))
            spec.bundle_version = QStringLiteral("2026.2.0");
        if (defect == QLatin1String("no short version"))
            spec.short_version = QString();
        if (defect == QLatin1String("mode 0644"))
            spec.executable_bit = false;
        if (defect == QLatin1String("other executable"))
            spec.executable_file = QStringLiteral("Vantorelle-old");
        // Both the Info.plist name and the written file climb out with "..". The file therefore
        // exists, yet it lies outside Contents/MacOS and must still be refused.
        if (defect == QLatin1String("climbing executable")) {
            spec.executable = QStringLiteral("../Resources/run");
            spec.executable_file = QStringLiteral("../Resources/run");
        }
        // "archs " is 6 characters, so for example "archs x86_64 i386" leaves "x86_64 i386" as the
        // bundle's architectures.
        if (defect.startsWith(QLatin1String("archs ")))
            spec.architectures = defect.mid(6).toLatin1();
        if (defect == QLatin1String("damaged"))
            spec.signature = "damaged";
        // A plain file sits where the bundle directory should be, which is the first thing
        // verification rejects.
        if (defect == QLatin1String("file")) {
            QVERIFY(testing::write_file(app, "not a bundle"));
        } else {
            QVERIFY(testing::write_bundle(app, spec));
        }
        // The plist defects overwrite or remove Info.plist after a complete bundle has been
        // written, so nothing else in the bundle is wrong.
        const QString plist = QDir(app).filePath(QStringLiteral("Contents/Info.plist"));
        if (defect == QLatin1String("no plist"))
            QVERIFY(QFile::remove(plist));
        if (defect == QLatin1String("garbage plist"))
            QVERIFY(testing::write_file(plist, "<?xml version=\"1.0\"?><plist><dict><key>"));
        if (defect == QLatin1String("array plist"))
            QVERIFY(testing::write_file(plist, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"));
        try {
            updater::verify_app_bundle(app, VERSION);
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QString(message).replace(QStringLiteral("{app}"), app));
        }
    }

    // Rows that verification must accept. Each one varies the OS kind, the machine type, the lipo
    // architectures, the codesign signature, the plist format or the CFBundleExecutable value.
    void verify_app_bundle_accepts_data()
    {
        QTest::addColumn<bool>("macos");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QByteArray>("architectures");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("binaryPlist");
        QTest::addColumn<QString>("executable");
        QTest::newRow("universal, unsigned") << true << "arm64" << QByteArray("x86_64 arm64") << QByteArray() << false
                                             << "Vantorelle";
        QTest::newRow("signed by the team") << true << "x86_64" << QByteArray("x86_64") << QByteArray("TEAM=K7P4Q9X2LM")
                                            << false << "Vantorelle";
        QTest::newRow("binary Info.plist") << true << "arm64" << QByteArray("arm64") << QByteArray() << true
                                           << "Vantorelle";
        // An empty executable column leaves CFBundleExecutable out. The bundle is still accepted,
        // with the executable named after the application.
        QTest::newRow("no CFBundleExecutable: the application's name")
            << true << "arm64" << QByteArray() << QByteArray() << false << "";
        // An empty architecture list is accepted rather than refused.
        QTest::newRow("lipo cannot tell") << true << "arm64" << QByteArray() << QByteArray() << false << "Vantorelle";
        // The machine type i686 is not checked against the bundle's x86_64 list, so the bundle
        // passes.
        QTest::newRow("other machine types are not compared")
            << true << "i686" << QByteArray("x86_64") << QByteArray() << false << "Vantorelle";
        // Off macOS, neither the architecture nor the damaged signature causes a refusal, because
        // no tools are run.
        QTest::newRow("not macOS: no tools consulted")
            << false << "arm64" << QByteArray("x86_64") << QByteArray("damaged") << false << "Vantorelle";
    }

    void verify_app_bundle_accepts()
    {
        QFETCH(bool, macos);
        QFETCH(QString, machine);
        QFETCH(QByteArray, architectures);
        QFETCH(QByteArray, signature);
        QFETCH(bool, binaryPlist);
        QFETCH(QString, executable);
        // The row works on a copy of the shared description, so m_macos stays unchanged for later
        // rows.
        StandInPlatform platform_data = m_macos;
        platform_data.kind = macos ? OsKind::macos : OsKind::other;
        platform_data.machine_type = machine;
        const ScopedPlatform platform(platform_data);
        BundleSpec spec;
        spec.architectures = architectures;
        spec.signature = signature;
        spec.binary_plist = binaryPlist;
        spec.executable = executable;
        QVERIFY(testing::write_bundle(extracted(), spec));
        // verify_app_bundle returns the parsed Info.plist. A binary plist must yield the same keys
        // and types as an XML one, including the boolean NSHighResolutionCapable.
        const QVariantMap plist = updater::verify_app_bundle(extracted(), VERSION);
        QCOMPARE(plist.value(QStringLiteral("CFBundleIdentifier")).toString(), QStringLiteral("pl.vantorelle.Vantorelle"));
        QCOMPARE(plist.value(QStringLiteral("CFBundleVersion")).toString(), VERSION);
        QCOMPARE(plist.value(QStringLiteral("NSHighResolutionCapable")), QVariant(true));
    }

    // Passing std::nullopt as the manifest version skips the version comparison, so even the
    // version "77" is accepted and returned.
    void version_is_not_compared_without_a_manifest_version()
    {
        BundleSpec spec;
        spec.bundle_version = QStringLiteral("77");
        QVERIFY(testing::write_bundle(extracted(), spec));
        QCOMPARE(updater::verify_app_bundle(extracted(), std::nullopt).value(QStringLiteral("CFBundleVersion")).toString(),
                 QStringLiteral("77"));
    }

    // An empty message means the pair is accepted. Otherwise the error must start with the
    // message. Unsigned or ad-hoc installed bundles accept any new signature state here. A
    // team-signed installed bundle accepts only the same team. A damaged signature on either side
    // fails with one common prefix.
    void signature_continuity_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString other_publisher =
            QStringLiteral("Podpis nowej aplikacji nie pochodzi od tego samego wydawcy co zainstalowana wersja.");
        QTest::newRow("both unsigned") << QByteArray() << QByteArray() << "";
        QTest::newRow("unsigned installed accepts a signed one") << QByteArray() << QByteArray("TEAM=K7P4Q9X2LM") << "";
        QTest::newRow("same team") << QByteArray("TEAM=K7P4Q9X2LM") << QByteArray("TEAM=K7P4Q9X2LM") << "";
        QTest::newRow("ad-hoc installed accepts unsigned") << QByteArray("adhoc") << QByteArray() << "";
        QTest::newRow("team-signed installed, unsigned new")
            << QByteArray("TEAM=K7P4Q9X2LM") << QByteArray() << other_publisher;
        QTest::newRow("another team") << QByteArray("TEAM=K7P4Q9X2LM") << QByteArray("TEAM=ZZ11ZZ11ZZ") << other_publisher;
        QTest::newRow("team-signed installed, ad-hoc new")
            << QByteArray("TEAM=K7P4Q9X2LM") << QByteArray("adhoc") << other_publisher;
        QTest::newRow("damaged new signature")
            << QByteArray("TEAM=K7P4Q9X2LM") << QByteArray("damaged") << "Podpis pobranej aplikacji jest niepoprawny";
        QTest::newRow("damaged installed signature")
            << QByteArray("damaged") << QByteArray() << "Podpis pobranej aplikacji jest niepoprawny";
    }

    // A success with a message expected fails the first QVERIFY2. An exception with no message
    // expected fails the second, which prints the actual error text.
    void signature_continuity()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QByteArray, incoming);
        QFETCH(QString, message);
        const ScopedPlatform platform(m_macos);
        BundleSpec current;
        current.signature = installed;
        BundleSpec fresh;
        fresh.signature = incoming;
        QVERIFY(testing::write_bundle(this->installed(), current));
        QVERIFY(testing::write_bundle(extracted(), fresh));
        try {
            updater::_verify_signature_continuity(this->installed(), extracted());
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } catch (const InstallError& error) {
            QVERIFY2(!message.isEmpty(), qPrintable(error.message()));
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        }
    }

    // _verify_existing_signature parses codesign's output into a map of keys and values, and
    // returns no value when codesign fails.
    void existing_signature_metadata()
    {
        const ScopedPlatform platform(m_macos);
        BundleSpec spec;
        spec.signature = "TEAM=K7P4Q9X2LM";
        QVERIFY(testing::write_bundle(extracted(), spec));
        const std::optional<QVariantMap> metadata = updater::_verify_existing_signature(extracted());
        QVERIFY(metadata.has_value());
        QCOMPARE(metadata->value(QStringLiteral("TeamIdentifier")).toString(), QStringLiteral("K7P4Q9X2LM"));
        QCOMPARE(metadata->value(QStringLiteral("Identifier")).toString(), QStringLiteral("pl.vantorelle.Vantorelle"));
        // The value keeps everything after the first "=".
        QCOMPARE(metadata->value(QStringLiteral("CodeDirectory v")).toString(),
                 QStringLiteral("20500 size=1532 flags=0x10000(runtime) hashes=37+7 location=embedded"));
        QVERIFY(!updater::_verify_existing_signature(installed()).has_value()); // no bundle, codesign fails: unsigned
    }

    // ---- the installation directory -----------------------------------------

    void writable_directory_check_leaves_nothing()
    {
        QVERIFY(QDir().mkpath(applications()));
        updater::_assert_parent_writable(applications());
        QCOMPARE(testing::entries(applications()), QStringList());
    }

    // Refusal names the directory through %1. The ReadOnlyDirectory guard is skipped around when
    // this machine cannot make the folder read-only.
    void read_only_directory_is_refused()
    {
        QVERIFY(QDir().mkpath(applications()));
        const ReadOnlyDirectory guard(applications());
        if (!guard.ok)
            QSKIP("this machine cannot make a directory read-only for the test user");
        try {
            updater::_assert_parent_writable(applications());
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Brak uprawnień do aktualizacji aplikacji w katalogu: %1. Przenieś "
                                                     "Vantorelle.app do katalogu Aplikacje i uruchom ponownie.")
                                          .arg(applications()));
        }
        QCOMPARE(testing::entries(applications()), QStringList());
    }

    void swap_failure_is_refused_and_cleaned_up()
    {
        // A volume without the atomic swap: the helper could not install there.
        struct NoSwap : StandInPlatform {
            // Reports failure with a reason through the error out-parameter, but only when the
            // caller passed one.
            bool swap_entries(const QString&, const QString&, QString* error) const override
            {
                if (error != nullptr)
                    *error = QStringLiteral("Operation not supported");
                return false;
            }
        } no_swap;
        const ScopedPlatform platform(no_swap);
        QVERIFY(QDir().mkpath(applications()));
        // A failing atomic swap makes the directory check throw InstallError. The check must still
        // remove whatever it created for the probe.
        QVERIFY_THROWS_EXCEPTION(InstallError, updater::_assert_parent_writable(applications()));
        QCOMPARE(testing::entries(applications()), QStringList());
    }

    // ---- preparation --------------------------------------------------------

    void prepare_install_stages_a_verified_copy()
    {
        lay_out();
        const updater::InstallPlan plan =
            updater::prepare_install(extracted(), VERSION, installed(), qint64(4242), helper());

        QCOMPARE(plan.current_app, installed());
        QCOMPARE(QFileInfo(plan.staged_app).absolutePath(), applications());
        const QString staged_name = QFileInfo(plan.staged_app).fileName();
        QVERIFY2(staged_name.startsWith(QLatin1String(".Vantorelle.update-")) && staged_name.endsWith(QLatin1String(".app")),
                 qPrintable(staged_name));
        // The prefix ".Vantorelle.update-" has 19 characters and ".app" has 4. A 55-character name
        // therefore gives mid(19, 32), a 32-character token.
        const QString token = staged_name.mid(19, staged_name.size() - 19 - 4);
        QVERIFY2(TOKEN.match(token).hasMatch(), qPrintable(token));
        // The helper copy and the success marker carry the same token as the staged bundle. The
        // log and lock names are fixed and shared by every plan.
        QCOMPARE(plan.helper_executable, QDir(updater_dir()).filePath(QStringLiteral("apply-") + token));
        QCOMPARE(plan.success_marker, QDir(updater_dir()).filePath(QStringLiteral("started-%1.ok").arg(token)));
        QCOMPARE(plan.log_file, QDir(updater_dir()).filePath(QStringLiteral("updater.log")));
        QCOMPARE(plan.lock_file, QDir(updater_dir()).filePath(QStringLiteral("update.lock")));
        QCOMPARE(plan.parent_pid, qint64(4242));
        // The device and inode numbers of both bundles are recorded in the plan and must match the
        // real entries on disk.
        QCOMPARE(plan.current_device, device_of(installed()));
        QCOMPARE(plan.current_inode, inode_of(installed()));
        QCOMPARE(plan.staged_device, device_of(plan.staged_app));
        QCOMPARE(plan.staged_inode, inode_of(plan.staged_app));
        // Preparation must not create the marker; only acknowledge_success writes it.
        QVERIFY(!QFileInfo::exists(plan.success_marker));

        // The staged copy is the extracted bundle, links kept as links.
        QCOMPARE(testing::tree_snapshot(plan.staged_app), testing::tree_snapshot(extracted()));
        // current-label.txt must stay a symbolic link in the copy rather than become a regular
        // file.
        QVERIFY(QFileInfo(QDir(plan.staged_app).filePath(QStringLiteral("Contents/Resources/current-label.txt"))).isSymLink());
        // The helper copy: same bytes, mode 0700.
        QCOMPARE(testing::read_file(plan.helper_executable), testing::read_file(helper()));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(plan.helper_executable).constData(), &info), 0);
        // Only the permission bits are compared: owner read, write and execute, nothing for group
        // or others.
        QCOMPARE(info.st_mode & 0777, 0700u);
        // Nothing else beside the installed bundle: the swap test is gone.
        QCOMPARE(testing::entries(applications()), (QStringList{staged_name, QStringLiteral("Vantorelle.app")}));
        // The installed bundle is untouched.
        QCOMPARE(testing::read_file(QDir(installed()).filePath(QStringLiteral("Contents/Resources/label.txt"))),
                 QByteArray("installed"));

        // Without a process id the plan waits for this process.
        const updater::InstallPlan own = updater::prepare_install(extracted(), VERSION, installed(), std::nullopt, helper());
        QCOMPARE(own.parent_pid, qint64(QCoreApplication::applicationPid()));
        // Every preparation draws a new token. The second plan's staged path therefore differs
        // from the first, whose staging is still in place.
        QVERIFY(own.staged_app != plan.staged_app);
    }

    // With the macOS platform active, the ditto tool script records each call in
    // tools/ditto.calls. Exactly one line, with source then destination, is expected.
    void prepare_install_copies_with_ditto_on_macos()
    {
        lay_out();
        const ScopedPlatform platform(m_macos);
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(1), helper());
        QCOMPARE(testing::read_file(path(QStringLiteral("tools/ditto.calls"))),
                 (extracted() + QLatin1Char(' ') + plan.staged_app + QLatin1Char('\n')).toUtf8());
        QCOMPARE(testing::tree_snapshot(plan.staged_app), testing::tree_snapshot(extracted()));
    }

    void prepare_install_refuses_and_leaves_nothing_data()
    {
        QTest::addColumn<QString>("defect");
        QTest::addColumn<QString>("message"); // "{parent}": the installation directory; "…" ends a prefix
        QTest::newRow("translocated")
            << "translocated"
            << "macOS uruchomił aplikację w trybie App Translocation. Przenieś Vantorelle.app do katalogu Aplikacje, "
               "uruchom ją stamtąd i spróbuj ponownie.";
        QTest::newRow("renamed copy")
            << "renamed" << "Aplikacja ma nazwę „Vantorelle 2.app”. Aby aktualizacja mogła zostać bezpiecznie "
                            "zainstalowana, zmień jej nazwę na „Vantorelle.app” i uruchom ją ponownie.";
        // A symbolic link at the installed name is refused with the same message as a missing
        // bundle.
        QTest::newRow("installed bundle is a link") << "link" << "Bieżący pakiet Vantorelle.app nie istnieje.";
        QTest::newRow("installed bundle missing") << "missing" << "Bieżący pakiet Vantorelle.app nie istnieje.";
        QTest::newRow("extracted bundle of another application")
            << "extracted identifier" << "Pobrana paczka nie jest aplikacją Vantorelle.";
        QTest::newRow("extracted build number mismatch")
            << "extracted version" << "Wersja paczki (2026.2.1 / 2026.2.0) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("installed bundle of another application")
            << "installed identifier" << "Bieżąca aplikacja ma nieoczekiwany identyfikator pakietu.";
        QTest::newRow("unsigned update for a team-signed installation")
            << "unsigned update"
            << "Podpis nowej aplikacji nie pochodzi od tego samego wydawcy co zainstalowana wersja.";
        QTest::newRow("read-only installation directory")
            << "read-only"
            << "Brak uprawnień do aktualizacji aplikacji w katalogu: {parent}. Przenieś Vantorelle.app do katalogu "
               "Aplikacje i uruchom ponownie.";
        QTest::newRow("ditto fails") << "ditto" << "Nie udało się przygotować aplikacji: ditto: …";
        QTest::newRow("no helper in the build")
            << "no helper"
            << "Ten build nie zawiera natywnego helpera aktualizacji. Pobierz najnowszą pełną wersję aplikacji i "
               "zainstaluj ją ręcznie jeden ostatni raz.";
        QTest::newRow("helper cannot be copied")
            << "updater read-only" << "Nie udało się przygotować helpera aktualizacji.";
    }

    // Bundle content defects go into the specs before lay_out. Location defects are applied
    // afterwards by moving, linking or deleting the installed bundle.
    void prepare_install_refuses_and_leaves_nothing()
    {
        QFETCH(QString, defect);
        QFETCH(QString, message);
        BundleSpec current;
        BundleSpec incoming;
        if (defect == QLatin1String("extracted identifier"))
            incoming.identifier = QStringLiteral("com.example.Other");
        if (defect == QLatin1String("extracted version"))
            incoming.bundle_version = QStringLiteral("2026.2.0");
        if (defect == QLatin1String("installed identifier"))
            current.identifier = QStringLiteral("com.example.Other");
        if (defect == QLatin1String("unsigned update"))
            current.signature = "TEAM=K7P4Q9X2LM";
        lay_out(current, incoming);

        QString app = installed();
        // The translocated location sits inside the test root but contains an AppTranslocation
        // component, which is enough for the check.
        if (defect == QLatin1String("translocated")) {
            app = path(QStringLiteral("private/var/folders/AppTranslocation/4F2A/d/Vantorelle.app"));
            QVERIFY(testing::write_bundle(app, current));
        } else if (defect == QLatin1String("renamed")) {
            app = path(QStringLiteral("Applications/Vantorelle 2.app"));
            QVERIFY(QDir().rename(installed(), app));
        } else if (defect == QLatin1String("link")) {
            QVERIFY(QDir().rename(installed(), path(QStringLiteral("elsewhere.app"))));
            QVERIFY(QFile::link(path(QStringLiteral("elsewhere.app")), installed()));
        } else if (defect == QLatin1String("missing")) {
            QVERIFY(QDir(installed()).removeRecursively());
        }
        StandInPlatform macos = m_macos;
        // insert replaces the existing ditto entry, so this row copies with a script that fails.
        if (defect == QLatin1String("ditto"))
            macos.tools.insert(QStringLiteral("ditto"), testing::write_ditto_standin(path(QStringLiteral("tools")), true));
        const ScopedPlatform platform(macos);
        // For the "no helper" row the helper path points at a file that was never written.
        const QString helper_path = defect == QLatin1String("no helper") ? path(QStringLiteral("build/none")) : helper();

        // Snapshots are taken before any folder is made read-only. After the failed preparation
        // both folders must list exactly the same entries again.
        const QStringList applications_before = testing::entries(QFileInfo(app).absolutePath());
        const QStringList updater_before = testing::entries(updater_dir());
        std::unique_ptr<ReadOnlyDirectory> read_only;
        if (defect == QLatin1String("read-only"))
            read_only = std::make_unique<ReadOnlyDirectory>(applications());
        if (defect == QLatin1String("updater read-only"))
            read_only = std::make_unique<ReadOnlyDirectory>(updater_dir());
        if (read_only && !read_only->ok)
            QSKIP("this machine cannot make a directory read-only for the test user");

        try {
            updater::prepare_install(extracted(), VERSION, app, qint64(1), helper_path);
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            const QString expected = QString(message).replace(QStringLiteral("{parent}"), applications());
            // QChar(0x2026) is the ellipsis. chopped(1) turns the expected text into a prefix,
            // since the tool's own error text follows it.
            if (expected.endsWith(QChar(0x2026)))
                QVERIFY2(error.message().startsWith(expected.chopped(1)), qPrintable(error.message()));
            else
                QCOMPARE(error.message(), expected);
        }
        // Releasing the guard restores the folder's permissions before the listings are compared.
        read_only.reset();
        QCOMPARE(testing::entries(QFileInfo(app).absolutePath()), applications_before);
        QCOMPARE(testing::entries(updater_dir()), updater_before);
    }

    // Without a helper argument, prepare_install looks for macos_update_helper in the executable
    // directory, overridden here to package. While the folder is empty the call is refused and
    // leaves only the installed bundle. Once the file is copied in, the same call succeeds.
    void prepare_install_finds_the_shipped_helper()
    {
        lay_out();
        const QString package = path(QStringLiteral("package"));
        paths::testing::override_executable_dir(package);
        QVERIFY(QDir().mkpath(package));
        try {
            updater::prepare_install(extracted(), VERSION, installed(), qint64(1));
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QVERIFY2(error.message().startsWith(QLatin1String("Ten build nie zawiera natywnego helpera")),
                     qPrintable(error.message()));
        }
        QCOMPARE(testing::entries(applications()), QStringList{QStringLiteral("Vantorelle.app")});

        QVERIFY(QFile::copy(helper(), QDir(package).filePath(QStringLiteral("macos_update_helper"))));
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(1));
        QCOMPARE(testing::read_file(plan.helper_executable), testing::read_file(helper()));
    }

    // ---- discarding and launching -------------------------------------------

    void discard_install_removes_the_plan_and_keeps_log_and_lock()
    {
        lay_out();
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(1), helper());
        QVERIFY(testing::write_file(plan.success_marker, "ok\n"));
        QVERIFY(testing::write_file(plan.log_file, "earlier update\n"));
        QVERIFY(testing::write_file(plan.lock_file, ""));
        // Discarding works both on a PreparedInstall wrapping the plan and, below, on a bare
        // InstallPlan.
        updater::discard_install(updater::PreparedInstall(plan));
        QVERIFY(!QFileInfo::exists(plan.staged_app));
        QVERIFY(!QFileInfo::exists(plan.helper_executable));
        QVERIFY(!QFileInfo::exists(plan.success_marker));
        QCOMPARE(testing::read_file(plan.log_file), QByteArray("earlier update\n"));
        QVERIFY(QFileInfo::exists(plan.lock_file));
        QCOMPARE(testing::entries(applications()), QStringList{QStringLiteral("Vantorelle.app")});
        // A second discard, or one of a half-removed plan, is no error.
        updater::discard_install(plan);
        // A default InstallPlan has no paths at all, and discarding it must not throw.
        updater::discard_install(updater::InstallPlan{});
    }

    // With the helper copy already gone, discarding still removes the staged bundle and leaves the
    // installed bundle's contents alone.
    void discard_install_after_a_partial_preparation()
    {
        lay_out();
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(1), helper());
        QVERIFY(QFile::remove(plan.helper_executable));
        updater::discard_install(plan);
        QVERIFY(!QFileInfo::exists(plan.staged_app));
        QCOMPARE(testing::read_file(QDir(installed()).filePath(QStringLiteral("Contents/Resources/label.txt"))),
                 QByteArray("installed"));
    }

    void launch_refuses_an_incomplete_plan_data()
    {
        QTest::addColumn<QString>("defect");
        QTest::newRow("helper copy missing") << "helper";
        QTest::newRow("staged bundle missing") << "staged";
        QTest::newRow("staged bundle replaced by a file") << "staged file";
    }

    // Launching first checks that the helper copy exists and that the staged bundle is a
    // directory. Any gap gives one fixed message.
    void launch_refuses_an_incomplete_plan()
    {
        QFETCH(QString, defect);
        lay_out();
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(1), helper());
        if (defect == QLatin1String("helper"))
            QVERIFY(QFile::remove(plan.helper_executable));
        // Both "staged" rows delete the staged bundle. The "staged file" row then writes a plain
        // file in its place.
        if (defect.startsWith(QLatin1String("staged")))
            QVERIFY(QDir(plan.staged_app).removeRecursively());
        if (defect == QLatin1String("staged file"))
            QVERIFY(testing::write_file(plan.staged_app, "x"));
        try {
            updater::launch_install_helper(plan);
            QFAIL("refusal expected");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Przygotowana aktualizacja jest niekompletna."));
        }
    }

    // The helper script records its pid, its arguments, where descriptors 0 to 2 point, whether
    // the extra descriptor is still visible, and its session id, all read from /proc. It writes to
    // a .part file and renames it, so the wait below never sees a half-written record.
    void launch_starts_the_helper_detached_with_ten_arguments()
    {
        lay_out();
        // A helper stand-in that records how it was started.
        const QString record = path(QStringLiteral("helper-record.txt"));
        // leaked > 2 makes sure it is not one of the standard streams, whose targets are checked
        // separately.
        const int leaked = ::open("/dev/null", O_RDONLY); // deliberately inheritable
        QVERIFY(leaked > 2);
        const QByteArray script = "#!/bin/sh\n"
                                  "streams=$(for fd in 0 1 2; do echo \"fd$fd $(readlink /proc/$$/fd/$fd)\"; done)\n"
                                  "{\n"
                                  "  echo \"pid $$\"\n"
                                  "  for argument in \"$@\"; do echo \"arg $argument\"; done\n"
                                  "  echo \"$streams\"\n"
                                  "  if [ -e /proc/$$/fd/" + QByteArray::number(leaked) + " ]; then echo leaked; fi\n"
                                  "  set -- $(cat /proc/$$/stat)\n"
                                  "  echo \"session $6\"\n"
                                  "} > '" + QFile::encodeName(record) + ".part'\n"
                                  "mv '" + QFile::encodeName(record) + ".part' '" + QFile::encodeName(record) + "'\n";
        QVERIFY(testing::write_executable(helper(), script));
        const updater::InstallPlan plan = updater::prepare_install(extracted(), VERSION, installed(), qint64(31337), helper());
        // The extra descriptor stays open until after the launch, so it exists when the helper is
        // started.
        const updater::StartedHelper started = updater::launch_install_helper(plan);
        ::close(leaked);
        // Waits up to 60 seconds for the detached helper to rename its record into place.
        QVERIFY(testing::wait_until([&] { return QFileInfo::exists(record); }, std::chrono::seconds(60)));

        QStringList lines = QString::fromUtf8(testing::read_file(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QStringLiteral("pid %1").arg(started.pid));
        // Argument order: the parent pid, five paths (current app, staged app, success marker,
        // log, lock), then the device and inode of the current and the staged bundle. That makes
        // ten in all.
        const QStringList expected_arguments{QStringLiteral("31337"),
                                             plan.current_app,
                                             plan.staged_app,
                                             plan.success_marker,
                                             plan.log_file,
                                             plan.lock_file,
                                             QString::number(plan.current_device),
                                             QString::number(plan.current_inode),
                                             QString::number(plan.staged_device),
                                             QString::number(plan.staged_inode)};
        QCOMPARE(started.program, plan.helper_executable);
        QCOMPARE(started.arguments, expected_arguments);
        QStringList recorded_arguments;
        while (!lines.isEmpty() && lines.first().startsWith(QLatin1String("arg ")))
            recorded_arguments.append(lines.takeFirst().mid(4));
        QCOMPARE(recorded_arguments, expected_arguments);
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("fd0 /dev/null"), QStringLiteral("fd1 /dev/null"),
                                               QStringLiteral("fd2 /dev/null")}));
        QVERIFY2(!lines.contains(QStringLiteral("leaked")), "an open descriptor reached the helper");
        // Expected: three descriptor lines plus the session line. A "leaked" line would make it
        // five.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(3).startsWith(QLatin1String("session ")));
        // A session id different from this process's shows that the helper was started in a
        // session of its own.
        QVERIFY2(lines.at(3) != QStringLiteral("session %1").arg(::getsid(0)), "the helper shares the session");
    }

    // ---- start-up of a restarted application --------------------------------

    void acknowledge_success_writes_only_real_markers_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("written");
        // Only a name starting with "started-" and sitting directly in the updater folder is
        // written. A ".." step out of it and a sub-folder are both refused.
        QTest::newRow("marker in the updater folder") << QStringLiteral("updater/started-0a1b.ok") << true;
        QTest::newRow("name without started- prefix") << QStringLiteral("updater/finished-0a1b.ok") << false;
        QTest::newRow("outside the updater folder") << QStringLiteral("started-0a1b.ok") << false;
        QTest::newRow("climbs out with ..") << QStringLiteral("updater/../started-0a1b.ok") << false;
        QTest::newRow("in a sub-folder") << QStringLiteral("updater/sub/started-0a1b.ok") << false;
    }

    void acknowledge_success_writes_only_real_markers()
    {
        QFETCH(QString, relative);
        QFETCH(bool, written);
        // The updater folder is created first, and its sub folder too for the sub-folder row, so a
        // refusal cannot be put down to a missing directory.
        updater::updater_state_dir();
        QDir().mkpath(path(QStringLiteral("updater/sub")));
        const QString marker = path(relative);
        // The return value reports whether the marker was written, and the file must exist exactly
        // when it says so.
        QCOMPARE(updater::acknowledge_success(marker), written);
        QCOMPARE(QFileInfo::exists(marker), written);
        if (written) {
            QFile file(marker);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArrayLiteral("ok\n"));
            // Every permission bit except owner read and write must be clear. The User flags are
            // Qt's current-user bits.
            QCOMPARE(file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                             | QFileDevice::WriteUser),
                     QFileDevice::Permissions());
        }
        // No temporary file is left behind either way.
        const QStringList leftovers = QDir(path(QStringLiteral("updater")))
                                          .entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    }

    // Both no marker at all and an empty path return false without writing anything.
    void acknowledge_success_without_marker()
    {
        QVERIFY(!updater::acknowledge_success(std::nullopt));
        QVERIFY(!updater::acknowledge_success(QString()));
    }

    // Without --vantorelle-version-probe the call returns false. The flag with no answer path
    // throws. With a path, it writes one JSON line of version, channel and updatesSupported and
    // returns true.
    void version_probe()
    {
        const QString dir = updater::updater_state_dir();
        QVERIFY(!updater::write_version_probe_if_requested({QStringLiteral("vantorelle")}, QStringLiteral("1.0.0"),
                                                          std::nullopt, false));
        QVERIFY_THROWS_EXCEPTION(InstallError,
                                 updater::write_version_probe_if_requested(
                                     {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe")},
                                     QStringLiteral("1.0.0"), std::nullopt, false));
        const QString answer = QDir(dir).filePath(QStringLiteral("probe-x.txt"));
        QVERIFY(updater::write_version_probe_if_requested(
            {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe"), answer},
            QStringLiteral("2026.1.26"), QStringLiteral("stable"), true));
        QFile file(answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArrayLiteral("{\"version\":\"2026.1.26\",\"channel\":\"stable\",\"updatesSupported\":true}\n"));
        file.close();
        // The answer file is created exclusively: an existing one is never overwritten.
        QVERIFY_THROWS_EXCEPTION(InstallError,
                                 updater::write_version_probe_if_requested(
                                     {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe"), answer},
                                     QStringLiteral("2026.1.26"), std::nullopt, false));
        // Not even through a link planted at the answer's name.
        const QString planted = QDir(dir).filePath(QStringLiteral("probe-link.txt"));
        // The link points at a file that does not exist, so a write that followed it would create
        // elsewhere.txt.
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere.txt")), planted));
        QVERIFY_THROWS_EXCEPTION(InstallError,
                                 updater::write_version_probe_if_requested(
                                     {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe"), planted},
                                     QStringLiteral("2026.1.26"), std::nullopt, false));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere.txt"))));
    }
};

// A QCoreApplication-based main with no GUI. The moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
