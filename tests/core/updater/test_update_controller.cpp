// The update controller with real parts: the release is published on the
// loopback HTTPS server (test certificate authority), the archive is made
// from a bundle on disk, and the installation is prepared beside an
// installed bundle laid out as macOS lays it out (the platform plays macOS).

#include "core/shell/app_version.h"
#include "core/updater/update_controller.h"
#include "release_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <optional>

using namespace vantorelle;
using testing::BundleSpec;
using testing::TestRoute;
using updater::OsKind;
using updater::UpdateController;
using updater::UpdatePolicy;

namespace {

// The version published on the test server in most tests; it has to be above the installed
// APP_VERSION for the checks to report an update.
const QString NEW_VERSION = QStringLiteral("2026.2.1");
// Upper bound in milliseconds for waiting on workers; the QTRY macros poll and process events, so
// a passing test usually ends much sooner.
constexpr int LONG_WAIT_MS = 120000;

// These texts must equal what phase_changed emits, because Recorder::phases() is compared against
// them literally.
const QString PHASE_DOWNLOAD = QStringLiteral("Pobieranie aktualizacji…");
const QString PHASE_EXTRACT = QStringLiteral("Sprawdzanie i rozpakowywanie…");
const QString PHASE_INSTALL = QStringLiteral("Przygotowywanie bezpiecznej instalacji…");

// Builds a policy from its three inputs; a null channel makes the channel count as unreadable.
UpdatePolicy policy_of(OsKind os, bool packaged, std::optional<QString> channel)
{
    UpdatePolicy policy;
    policy.os = os;
    policy.packaged = packaged;
    policy.channel = std::move(channel);
    return policy;
}

UpdatePolicy macos_stable()
{
    return policy_of(OsKind::macos, true, QStringLiteral("stable"));
}

// Everything the controller reported, in order. Each result records whether
// the controller was still active when it arrived.
struct Recorder {
    // Results and phases in the order they arrived; phases are stored with a "phase " prefix so
    // results() and phases() can split them again.
    QStringList events;
    QList<DownloadProgress> progress;
    std::optional<updater::PreparedInstall> plan;
    std::optional<ReleaseManifest> manifest;
    // One entry per result event, in the same order as those events, telling whether
    // controller.active() was still true when the result arrived.
    QList<bool> active_at_result;

    explicit Recorder(UpdateController& controller)
    {
        // The lambda holds the controller by reference; every connection uses the controller as
        // its context, so the handlers are dropped when the controller is destroyed.
        auto result = [this, &controller](const QString& event) {
            events.append(event);
            // Tests expect false here, so the controller has to mark itself inactive before it
            // emits a result, which lets a handler start a new check or preparation at once.
            active_at_result.append(controller.active());
        };
        QObject::connect(&controller, &UpdateController::update_available, &controller,
                         [this, result](const ReleaseManifest& found) {
                             manifest = found;
                             result(QStringLiteral("update_available ") + found.version.to_string());
                         });
        QObject::connect(&controller, &UpdateController::up_to_date, &controller,
                         [result] { result(QStringLiteral("up_to_date")); });
        QObject::connect(&controller, &UpdateController::check_failed, &controller,
                         [result](const QString& message, bool silent) {
                             // The bool goes through arg, so silent checks print "silent=1" and
                             // loud ones "silent=0", matching the expected strings.
                             result(QStringLiteral("check_failed %1 silent=%2").arg(message).arg(silent));
                         });
        QObject::connect(&controller, &UpdateController::phase_changed, &controller,
                         [this](const QString& phase) { events.append(QStringLiteral("phase ") + phase); });
        QObject::connect(&controller, &UpdateController::progress_changed, &controller,
                         [this](const DownloadProgress& report) { progress.append(report); });
        QObject::connect(&controller, &UpdateController::install_prepared, &controller,
                         [this, result](const updater::PreparedInstall& prepared) {
                             plan = prepared;
                             result(QStringLiteral("install_prepared"));
                         });
        QObject::connect(&controller, &UpdateController::preparation_failed, &controller,
                         [result](const QString& message) { result(QStringLiteral("preparation_failed ") + message); });
        QObject::connect(&controller, &UpdateController::preparation_cancelled, &controller,
                         [result] { result(QStringLiteral("preparation_cancelled")); });
        QObject::connect(&controller, &UpdateController::idle, &controller,
                         [this] { events.append(QStringLiteral("idle")); });
    }

    // The events that are not phases.
    QStringList results() const
    {
        // Keeps results and idle in arrival order, leaving the phases out.
        QStringList kept;
        for (const QString& event : events) {
            if (!event.startsWith(QLatin1String("phase ")))
                kept.append(event);
        }
        return kept;
    }
    QStringList phases() const
    {
        QStringList kept;
        for (const QString& event : events) {
            if (event.startsWith(QLatin1String("phase ")))
                kept.append(event.mid(6));
        }
        return kept;
    }
};

// A stand-in helper: records its arguments.
QByteArray recording_helper(const QString& record)
{
    // The generated shell script writes every argument it receives into the record file, so a test
    // can see that the helper ran and with which paths; the path is single-quoted for the shell.
    return "#!/bin/sh\necho \"$*\" > '" + QFile::encodeName(record) + "'\n";
}

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT

private:
    // All of these are rebuilt in init before each test and released in cleanup, so no test sees
    // files, routes or platform settings from another.
    std::unique_ptr<testing::TestEnvironment> m_env;
    std::unique_ptr<testing::ReleaseServer> m_server;
    std::unique_ptr<testing::InstalledAppPlatform> m_platform;
    std::unique_ptr<testing::ScopedPlatform> m_scoped_platform;
    std::unique_ptr<testing::ScopedPackagedPaths> m_packaged;
    // Describes the installed bundle layout under the environment's data directory; init points
    // its root there.
    testing::PackagedInstallation m_install;

    QString path(const QString& relative) const { return m_env->path(relative); }
    QString updater_dir() const { return path(QStringLiteral("updater")); }
    QString helper_record() const { return path(QStringLiteral("helper-arguments.txt")); }

    // The new version's archive, built from a bundle on disk.
    QByteArray release_archive(const BundleSpec& spec)
    {
        // The bundle folder is removed first so files from an earlier spec cannot leak into this
        // archive.
        const QString bundle = path(QStringLiteral("release/Vantorelle.app"));
        QDir(bundle).removeRecursively();
        // On a write failure the archive is empty, and a test that publishes it then fails at a
        // later step.
        if (!testing::write_bundle(bundle, spec))
            return {};
        // The prefix puts the bundle inside a single top-level folder in the archive, which is how
        // the release package is laid out.
        return testing::zip_of_tree(bundle, "Vantorelle.app/").bytes();
    }

    QByteArray release_archive()
    {
        BundleSpec spec;
        // "new" differs from the installed bundle's "installed", so the staged copy can be told
        // apart by its label file.
        spec.resource = "new";
        return release_archive(spec);
    }

    // The updater folder holds the log and the lock of earlier updates.
    void seed_updater_dir()
    {
        // An existing log and lock in the updater folder; after a clean end, successful or not,
        // exactly these two must remain.
        QVERIFY(testing::write_file(QDir(updater_dir()).filePath(QStringLiteral("updater.log")), "earlier\n"));
        QVERIFY(testing::write_file(QDir(updater_dir()).filePath(QStringLiteral("update.lock")), ""));
    }

    // The list the updater folder must equal after work that leaves nothing behind.
    static QStringList log_and_lock() { return {QStringLiteral("update.lock"), QStringLiteral("updater.log")}; }

    // A manifest naming a package on the test server.
    static TestRoute manifest_route(const QString& version)
    {
        TestRoute route;
        // A manifest whose package is on the loopback server; the digest of 64 'a's and the size
        // of 10 are enough for a check, which never downloads the package.
        route.body = testing::ReleaseServer::manifest_answer(version, QStringLiteral("https://127.0.0.1")
                                                                          + QString::fromLatin1(testing::ReleaseServer::package_path()),
                                                            QString(64, QLatin1Char('a')), 10);
        return route;
    }

    // ditto (which copies the staged bundle on macOS) waits until the test
    // writes the returned file: the preparation holds there.
    QString hold_the_installation_step()
    {
        // The script polls every 0.05 s for the go file, then copies with cp -a, so the
        // preparation stops inside its installation step until the test creates that file.
        const QString go = path(QStringLiteral("ditto-go"));
        const QString ditto = path(QStringLiteral("tools/ditto"));
        if (!testing::write_executable(ditto, "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(go)
                                                   + "' ]; do sleep 0.05; done\nexec cp -a \"$1\" \"$2\"\n"))
            return {};
        // The platform resolves the tool by name, so the preparation runs this script in place of
        // the system copy.
        m_platform->tools.insert(QStringLiteral("ditto"), ditto);
        return go;
    }

    // Waits until the finished worker's outcome is queued: the thread has
    // ended while the test kept the event loop still.
    static bool wait_for_worker_end(const UpdateController& controller)
    {
        // Both flags must clear once the worker thread has ended, before its queued report is
        // delivered; this returns false if that takes longer than LONG_WAIT_MS.
        return testing::wait_until([&] { return !controller.preparing() && !controller.checking(); },
                                   std::chrono::milliseconds(LONG_WAIT_MS));
    }

private slots:
    // init runs before each test: a fresh environment, a fresh server and an installed bundle laid
    // out as on macOS.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_server = std::make_unique<testing::ReleaseServer>();
        QVERIFY(m_server->isValid());
        m_install.root = m_env->dataDir();
        BundleSpec installed;
        // The installed bundle carries the running build's version, so a manifest with the same
        // version is reported as up to date.
        installed.short_version = installed.bundle_version = QString::fromUtf8(APP_VERSION);
        installed.resource = "installed";
        QVERIFY(testing::write_bundle(m_install.app(), installed));
        // The helper goes into the bundle's executable folder beside the app, where
        // install_and_restart starts it; the script records its arguments.
        QVERIFY(testing::write_executable(QDir(m_install.macos_dir()).filePath(QStringLiteral("macos_update_helper")),
                                          recording_helper(helper_record())));
        m_platform = std::make_unique<testing::InstalledAppPlatform>();
        m_platform->executable = m_install.executable();
        // While the scoped object lives, platform queries answer from m_platform, so later edits
        // to its kind or tools take effect immediately.
        m_scoped_platform = std::make_unique<testing::ScopedPlatform>(*m_platform);
        // Makes the run count as packaged, with the given folder holding the executable and its
        // build metadata.
        m_packaged = std::make_unique<testing::ScopedPackagedPaths>(m_install.macos_dir());
        QVERIFY(QDir().mkpath(updater_dir()));
    }

    void cleanup()
    {
        // Released roughly in reverse of creation, so the scoped overrides are undone before the
        // objects they refer to are destroyed.
        m_packaged.reset();
        m_scoped_platform.reset();
        m_platform.reset();
        m_server.reset();
        m_env.reset();
    }

    // ---- the policy ------------------------------------------------------

    void policy_rule_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("channel"); // "-": unreadable
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("platform_name");
        QTest::addColumn<QString>("archive");
        // The enum goes into the row as an int and is cast back in policy_rule.
        const int mac = static_cast<int>(OsKind::macos);
        const int win = static_cast<int>(OsKind::windows);
        const int other = static_cast<int>(OsKind::other);
        QTest::newRow("packaged stable macOS") << mac << true << "stable" << true << "darwin" << "Vantorelle-macOS.zip";
        QTest::newRow("packaged stable Windows") << win << true << "stable" << true << "win32" << "Vantorelle-Windows.zip";
        QTest::newRow("development run") << mac << false << "stable" << false << "darwin" << "Vantorelle-macOS.zip";
        QTest::newRow("build-only channel") << win << true << "build-only" << false << "win32" << "Vantorelle-Windows.zip";
        QTest::newRow("unreadable channel") << mac << true << "-" << false << "darwin" << "Vantorelle-macOS.zip";
        // With no other system there is no platform name in the manifest, yet archive_name still
        // answers with the macOS archive.
        QTest::newRow("other system") << other << true << "stable" << false << "" << "Vantorelle-macOS.zip";
    }

    void policy_rule()
    {
        QFETCH(int, os);
        QFETCH(bool, packaged);
        QFETCH(QString, channel);
        QFETCH(bool, supported);
        QFETCH(QString, platform_name);
        QFETCH(QString, archive);
        const UpdatePolicy policy = policy_of(static_cast<OsKind>(os), packaged,
                                              channel == QLatin1String("-") ? std::nullopt : std::optional(channel));
        // In these rows support needs all three: packaged, the "stable" channel, and macOS or
        // Windows.
        QCOMPARE(policy.automatic_updates_supported(), supported);
        QCOMPARE(policy.manifest_platform_name().value_or(QString()), platform_name);
        QCOMPARE(policy.archive_name(), archive);
    }

    // The running build's answer comes from the platform layer, the packaged
    // state and the build metadata beside the executable.
    void running_policy_reads_the_build()
    {
        // The running build reads its channel from this metadata file beside the executable.
        const QString metadata = QDir(m_install.macos_dir()).filePath(QStringLiteral("vantorelle-build.json"));
        QVERIFY(testing::write_file(metadata, testing::build_metadata(QStringLiteral("stable"))));
        QVERIFY(updater::automatic_updates_supported());
        QCOMPARE(UpdatePolicy::running().os, OsKind::macos);

        QVERIFY(testing::write_file(metadata, testing::build_metadata(QStringLiteral("build-only"))));
        QVERIFY(!updater::automatic_updates_supported());
        QVERIFY(QFile::remove(metadata));
        // Without the metadata file the channel is unreadable, so updates are off.
        QVERIFY(!updater::automatic_updates_supported());

        QVERIFY(testing::write_file(metadata, testing::build_metadata(QStringLiteral("stable"))));
        m_platform->kind = OsKind::other;
        QVERIFY2(!updater::automatic_updates_supported(), "only Windows and macOS update themselves");
        m_platform->kind = OsKind::macos;
        // Dropping the scoped packaged paths turns the run into a development run, which never
        // updates itself.
        m_packaged.reset();
        QVERIFY2(!updater::automatic_updates_supported(), "a development run never updates itself");
    }

    // ---- checking --------------------------------------------------------

    void unsupported_builds_never_check_data()
    {
        QTest::addColumn<UpdatePolicy>("policy");
        QTest::newRow("development run") << policy_of(OsKind::macos, false, QStringLiteral("stable"));
        QTest::newRow("build-only") << policy_of(OsKind::macos, true, QStringLiteral("build-only"));
        QTest::newRow("no channel") << policy_of(OsKind::windows, true, std::nullopt);
        QTest::newRow("Linux") << policy_of(OsKind::other, true, QStringLiteral("stable"));
    }

    void unsupported_builds_never_check()
    {
        QFETCH(UpdatePolicy, policy);
        // A release is published so that a request would succeed; the request counter at the end
        // proves none was made.
        m_server->publish(NEW_VERSION, release_archive());
        UpdateController controller(policy);
        Recorder recorder(controller);

        // A silent check on an unsupported build emits nothing and starts no worker.
        controller.check(true);
        QVERIFY2(!controller.active(), "a silent check started a worker");
        QVERIFY(recorder.events.isEmpty());

        // A loud check reports the failure at once, without a worker, so the event is already
        // recorded on the next line.
        controller.check(false);
        QVERIFY(!controller.active());
        QCOMPARE(recorder.events,
                 QStringList{QStringLiteral(
                     "check_failed Automatyczne aktualizacje są wyłączone w tym wariancie aplikacji. silent=0")});
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 0);
    }

    void check_results_data()
    {
        QTest::addColumn<TestRoute>("route");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("newer") << manifest_route(NEW_VERSION) << true << "update_available 2026.2.1";
        // An equal manifest version gives up_to_date; the next row adds build metadata, which does
        // not count, so it is still up to date.
        QTest::newRow("same version") << manifest_route(QString::fromUtf8(APP_VERSION)) << true << "up_to_date";
        QTest::newRow("same version, other build")
            << manifest_route(QString::fromUtf8(APP_VERSION) + QStringLiteral("+build7")) << false << "up_to_date";
        QTest::newRow("older") << manifest_route(QStringLiteral("2025.12.1")) << false << "up_to_date";
        TestRoute unpublished;
        // A null result means nothing is published, which is a failure, not up_to_date.
        unpublished.body = R"({"result":null})";
        QTest::newRow("nothing published")
            << unpublished << false << "check_failed Brak opublikowanego dokumentu vantorelleRelease silent=0";
        TestRoute server_error;
        server_error.status = 503;
        // A 503 fails the check, and the silent flag is carried into the report.
        QTest::newRow("server error silent") << server_error << true << "check_failed Sanity zwróciło HTTP 503 silent=1";
        TestRoute not_cdn;
        // A package URL on another host is refused during the check, before any download could
        // start.
        not_cdn.body = testing::ReleaseServer::manifest_answer(NEW_VERSION, QStringLiteral("https://example.com/files/a.zip"),
                                                               QString(64, QLatin1Char('a')), 1);
        QTest::newRow("package elsewhere")
            << not_cdn << false << "check_failed Paczka aktualizacji nie pochodzi z Sanity CDN silent=0";
    }

    void check_results()
    {
        QFETCH(TestRoute, route);
        QFETCH(bool, silent);
        QFETCH(QString, expected);
        m_server->set_manifest(route);
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        controller.check(silent);
        // The check runs on a worker, so the controller is active right after check() returns.
        QVERIFY(controller.active());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(), QStringList{expected});
        // Exactly one result, emitted when the controller was already inactive.
        QCOMPARE(recorder.active_at_result, QList<bool>{false});
        // The query asks for the macOS build, published documents only.
        const QByteArray request = m_server->server().requests().last().path;
        QVERIFY(request.contains("macosBuild"));
        QVERIFY(request.contains("perspective=published"));
    }

    void windows_checks_the_windows_build()
    {
        m_server->set_manifest(manifest_route(NEW_VERSION));
        UpdateController controller(policy_of(OsKind::windows, true, QStringLiteral("stable")));
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(), QStringList{QStringLiteral("update_available 2026.2.1")});
        const QByteArray request = m_server->server().requests().last().path;
        QVERIFY(request.contains("windowsBuild"));
        QVERIFY(!request.contains("macosBuild"));
    }

    void bad_manifest_server_data()
    {
        QTest::addColumn<TestRoute>("route");
        QTest::addColumn<QString>("message");
        TestRoute stall;
        // The server sends headers promising 400 bytes and then sends nothing, so only the
        // 3-second manifest timeout ends the request.
        stall.hang_after_headers = true;
        stall.length = TestRoute::Length::Custom;
        stall.custom_length = "400";
        QTest::newRow("stalls") << stall << "Nie udało się połączyć z serwerem aktualizacji";
        TestRoute reset;
        reset.reset_connection = true;
        QTest::newRow("resets the connection") << reset << "Nie udało się połączyć z serwerem aktualizacji";
        TestRoute plain;
        plain.status = 302;
        // A redirect to plain HTTP is refused rather than followed.
        plain.headers = {{"Location", "http://127.0.0.1/v2023-01-01/data/query/production"}};
        QTest::newRow("redirects to plain HTTP") << plain << "Sanity przekierowało na niebezpieczny adres";
        TestRoute garbage;
        garbage.body = "<html>";
        QTest::newRow("not JSON") << garbage << "Sanity zwróciło nieprawidłowy JSON";
    }

    void bad_manifest_server()
    {
        QFETCH(TestRoute, route);
        QFETCH(QString, message);
        seed_updater_dir();
        m_server->set_manifest(route);
        // The timeout is in seconds; keeping it short makes the stall and reset rows fail quickly.
        UpdateController controller(macos_stable(), {.manifest_timeout = 3.0});
        Recorder recorder(controller);
        controller.check(false);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(), QStringList{QStringLiteral("check_failed %1 silent=0").arg(message)});
        // A failed check leaves the updater folder as it found it.
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        QVERIFY(!controller.active());
    }

    void check_and_prepare_exclude_each_other()
    {
        TestRoute stall;
        stall.hang_after_headers = true;
        stall.length = TestRoute::Length::Custom;
        stall.custom_length = "400";
        m_server->set_manifest(stall);
        m_server->set_package(stall);
        UpdateController controller(macos_stable(), {.manifest_timeout = 3.0, .download_timeout = 3.0});
        Recorder recorder(controller);

        // The silent check hangs on the stalling manifest route.
        controller.check(true);
        QVERIFY(controller.checking());
        // This loud check is ignored while the first runs, which is why the one failure reported
        // below says silent=1.
        controller.check(false);
        // Preparation is also refused while checking: preparing() stays false and the package
        // route never sees a request.
        controller.prepare(ReleaseManifest{SemVer(2026, 2, 1), m_server->package_url(), QString(64, u'a'), 400, {}});
        QVERIFY(!controller.preparing());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(),
                 QStringList{QStringLiteral("check_failed Nie udało się połączyć z serwerem aktualizacji silent=1")});
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1);
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::package_path()), 0);

        // A check while the preparation runs is ignored.
        controller.prepare(ReleaseManifest{SemVer(2026, 2, 1), m_server->package_url(), QString(64, u'a'), 400, {}});
        QVERIFY(controller.preparing());
        // A check while preparing is ignored; the manifest count staying at 1 below confirms no
        // request was sent.
        controller.check(false);
        QVERIFY(!controller.checking());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.results().size() == 2, LONG_WAIT_MS);
        // The package route stalls too, so the 3-second download timeout turns it into a download
        // failure.
        QCOMPARE(recorder.results().last(), QStringLiteral("preparation_failed Nie udało się pobrać paczki aktualizacji"));
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1);
    }

    // ---- preparing -------------------------------------------------------

    void prepare_downloads_extracts_and_stages()
    {
        seed_updater_dir();
        const QByteArray archive = release_archive();
        m_server->publish(NEW_VERSION, archive);
        // A snapshot of the installed bundle, used at the end to show that staging never touched
        // it.
        const auto before = testing::tree_snapshot(m_install.app());
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        controller.check(false);
        // The manifest from the check is what prepare receives, as the application would pass it.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);

        controller.prepare(*recorder.manifest);
        QVERIFY(controller.preparing());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.plan.has_value(), LONG_WAIT_MS);

        QCOMPARE(recorder.phases(), (QStringList{PHASE_DOWNLOAD, PHASE_EXTRACT, PHASE_INSTALL}));
        QCOMPARE(recorder.results(), (QStringList{QStringLiteral("update_available 2026.2.1"),
                                                  QStringLiteral("install_prepared")}));
        // Both results arrived while the controller was already inactive.
        QCOMPARE(recorder.active_at_result, (QList<bool>{false, false}));
        // Progress: one report after the headers, then one per chunk, ending whole.
        QVERIFY(recorder.progress.size() >= 2);
        QCOMPARE(recorder.progress.first().downloaded_bytes, 0);
        QCOMPARE(recorder.progress.last().downloaded_bytes, archive.size());
        QCOMPARE(recorder.progress.last().fraction(), std::optional<double>(1.0));
        // Downloaded bytes never go backwards between reports.
        for (qsizetype i = 1; i < recorder.progress.size(); ++i)
            QVERIFY(recorder.progress.at(i).downloaded_bytes >= recorder.progress.at(i - 1).downloaded_bytes);

        // PreparedInstall holds one of the plan types; a macOS policy yields an InstallPlan.
        const auto* plan = std::get_if<updater::InstallPlan>(&*recorder.plan);
        QVERIFY(plan != nullptr);
        QCOMPARE(plan->current_app, m_install.app());
        QCOMPARE(testing::read_file(QDir(plan->staged_app).filePath(QStringLiteral("Contents/Resources/label.txt"))),
                 QByteArray("new"));
        // Staging works on a copy, so the installed bundle is unchanged file for file.
        QCOMPARE(testing::tree_snapshot(m_install.app()), before);
        // The working directory is gone; the plan's helper copy stays.
        const QStringList left = testing::entries(updater_dir());
        // Three entries: the log, the lock and the helper copy the plan refers to.
        QCOMPARE(left.size(), 3);
        QVERIFY(left.contains(QFileInfo(plan->helper_executable).fileName()));
        for (const QString& name : left)
            QVERIFY2(!name.startsWith(QLatin1String("download-")), qPrintable(name));

        // discard_install removes the staged bundle and the helper copy, leaving only the log and
        // the lock.
        updater::discard_install(*recorder.plan);
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        // The staged copy next to the installed bundle is gone after discarding.
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
    }

    // On Windows the archive holds the one executable; it is probed (a stand-in
    // .exe answers) and staged beside the running executable.
    void prepare_on_windows_stages_the_executable()
    {
        seed_updater_dir();
        const QString programs = path(QStringLiteral("Programs"));
        const QString running = QDir(programs).filePath(QStringLiteral("Vantorelle.exe"));
        // The running executable is a shell script; its trailing comment line sets its content
        // apart from the one in the archive.
        QVERIFY(testing::write_executable(running, "MZ=1\nexit 0\n# installed\n"));
        m_platform->kind = OsKind::windows;
        m_platform->executable = running;
        // The packaged executable answers the version probe by writing a JSON report with version
        // 2026.2.1 and channel stable to the path given as its second argument.
        const QByteArray executable =
            "MZ=1\n[ \"$1\" = --vantorelle-version-probe ] && printf '%s\\n' "
            "'{\"version\":\"2026.2.1\",\"channel\":\"stable\",\"updatesSupported\":true}' > \"$2\"\nexit 0\n";
        testing::ZipBuilder zip;
        // FILE_755 keeps the execute permission through extraction, so the preparation can run the
        // probe.
        zip.file("Vantorelle-2026.2.1-Windows.exe", executable, testing::ZipBuilder::FILE_755);
        m_server->publish(NEW_VERSION, zip.bytes());

        UpdateController controller(policy_of(OsKind::windows, true, QStringLiteral("stable")));
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);
        controller.prepare(*recorder.manifest);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.results().size() == 2, LONG_WAIT_MS);
        QCOMPARE(recorder.results().last(), QStringLiteral("install_prepared"));
        QCOMPARE(recorder.phases(), (QStringList{PHASE_DOWNLOAD, PHASE_EXTRACT, PHASE_INSTALL}));
        const auto* plan = std::get_if<updater::WindowsInstallPlan>(&*recorder.plan);
        QVERIFY(plan != nullptr);
        // The plan targets the running executable named by the platform.
        QCOMPARE(plan->current_exe, running);
        // The staged file holds exactly the bytes from the archive.
        QCOMPARE(testing::read_file(plan->staged_exe), executable);
        QCOMPARE(testing::entries(updater_dir()).size(), 3); // log, lock and the plan's script
        updater::discard_install(*recorder.plan);
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        // Discarding removes the staged executable, so only the running one remains.
        QCOMPARE(testing::entries(programs), QStringList{QStringLiteral("Vantorelle.exe")});
    }

    void preparation_failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("different size") << "size" << "Rozmiar paczki nie zgadza się z manifestem";
        QTest::newRow("different digest") << "digest" << "Suma SHA-256 pobranej paczki jest nieprawidłowa";
        QTest::newRow("stalls") << "stall" << "Nie udało się pobrać paczki aktualizacji";
        QTest::newRow("resets the connection") << "reset" << "Nie udało się pobrać paczki aktualizacji";
        QTest::newRow("redirects to plain HTTP") << "http" << "Pobieranie przekierowano poza HTTPS";
        QTest::newRow("another application") << "identifier" << "Archiwum zawiera inną aplikację";
        QTest::newRow("bundle of another version")
            << "version" << "Wersja paczki (2026.2.0 / 2026.2.0) nie zgadza się z manifestem (2026.2.1).";
        QTest::newRow("not an archive") << "garbage" << "Nie można odczytać archiwum aktualizacji";
        // A policy for another system is refused at preparation, before any download.
        QTest::newRow("system without updates") << "system" << "Ten system nie obsługuje automatycznych aktualizacji.";
    }

    void preparation_failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        seed_updater_dir();
        BundleSpec spec;
        if (fault == QLatin1String("identifier"))
            spec.identifier = QStringLiteral("com.example.Other");
        if (fault == QLatin1String("version"))
            spec.short_version = spec.bundle_version = QStringLiteral("2026.2.0");
        // Built with the faults that live inside the bundle: another identifier or another
        // version.
        QByteArray archive = release_archive(spec);
        if (fault == QLatin1String("garbage"))
            archive = QByteArray(4096, 'x');
        // Publishing sets up the routes; the package route is then replaced below with the faulty
        // one.
        m_server->publish(NEW_VERSION, archive);
        TestRoute package;
        package.body = archive;
        if (fault == QLatin1String("size")) {
            package.body = archive + "extra";
        } else if (fault == QLatin1String("digest")) {
            package.body[100] = static_cast<char>(package.body.at(100) ^ 0x20);
        } else if (fault == QLatin1String("stall")) {
            package.hang_after_headers = true;
            package.length = TestRoute::Length::Custom;
            package.custom_length = QByteArray::number(archive.size());
        } else if (fault == QLatin1String("reset")) {
            package.reset_connection = true;
        } else if (fault == QLatin1String("http")) {
            package.status = 302;
            package.headers = {{"Location", "http://127.0.0.1/files/package.zip"}};
        }
        m_server->set_package(package);

        UpdatePolicy policy = macos_stable();
        if (fault == QLatin1String("system"))
            policy.os = OsKind::other;
        UpdateController controller(policy, {.download_timeout = 3.0});
        Recorder recorder(controller);
        // Lowercase hex SHA-256 of the archive the manifest should describe, 64 characters long.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        controller.prepare(ReleaseManifest{SemVer::parse(NEW_VERSION), m_server->package_url(), digest, archive.size(), {}});
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(), QStringList{QStringLiteral("preparation_failed ") + message});
        // Every failure removes its working directory, leaving only the log and the lock.
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        // No staged copy is left beside the installed bundle.
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
        QVERIFY(!controller.active());
    }

    void cancelling_during_the_download()
    {
        seed_updater_dir();
        const QByteArray archive = release_archive();
        m_server->publish(NEW_VERSION, archive);
        TestRoute stall;
        stall.hang_after_headers = true;
        stall.length = TestRoute::Length::Custom;
        stall.custom_length = QByteArray::number(archive.size());
        m_server->set_package(stall);
        UpdateController controller(macos_stable(), {.download_timeout = 5.0});
        Recorder recorder(controller);
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        controller.prepare(ReleaseManifest{SemVer::parse(NEW_VERSION), m_server->package_url(), digest, archive.size(), {}});
        // A first progress report means the headers have arrived and the download is under way.
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.progress.isEmpty(), LONG_WAIT_MS);
        // The download has begun in its working directory.
        bool working = false;
        for (const QString& name : testing::entries(updater_dir()))
            working = working || name.startsWith(QLatin1String("download-"));
        QVERIFY(working);

        // Cancelled while the body stalls, well inside the 5-second download timeout.
        controller.cancel_preparation();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.results().isEmpty(), LONG_WAIT_MS);
        QCOMPARE(recorder.results(), QStringList{QStringLiteral("preparation_cancelled")});
        // Only the download phase was reached before the cancellation.
        QCOMPARE(recorder.phases(), QStringList{PHASE_DOWNLOAD});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // The plan is ready, the worker has ended, and only then the user
    // cancels: the plan is discarded, never handed out.
    void cancelling_after_the_plan_was_prepared()
    {
        seed_updater_dir();
        m_server->publish(NEW_VERSION, release_archive());
        // The copy step is held, so the preparation stops inside its installation step.
        const QString go = hold_the_installation_step();
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);
        controller.prepare(*recorder.manifest);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.phases().contains(PHASE_INSTALL), LONG_WAIT_MS);
        // Keep the event loop still from here: the worker's report waits in the queue.
        QVERIFY(testing::write_file(go, ""));
        QVERIFY(wait_for_worker_end(controller));
        // Still active: the report that would end the preparation has not been delivered yet.
        QVERIFY(controller.active());
        // Two entries: the installed bundle and the staged copy the finished worker produced.
        QCOMPARE(testing::entries(m_install.applications()).size(), 2); // the staged copy is there
        // The controller must discard the plan in the queued report, not emit install_prepared.
        controller.cancel_preparation();

        QTRY_VERIFY_WITH_TIMEOUT(recorder.results().size() == 2, LONG_WAIT_MS);
        QCOMPARE(recorder.results().last(), QStringLiteral("preparation_cancelled"));
        // install_prepared never fired, so the recorder holds no plan.
        QVERIFY(!recorder.plan.has_value());
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // Cancelled while the installation is being prepared: the worker
    // discards the plan it finishes.
    void cancelling_while_the_installation_is_prepared()
    {
        seed_updater_dir();
        m_server->publish(NEW_VERSION, release_archive());
        const QString go = hold_the_installation_step();
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);
        controller.prepare(*recorder.manifest);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.phases().contains(PHASE_INSTALL), LONG_WAIT_MS);
        // The cancellation is requested while the copy is held; releasing it afterwards lets the
        // worker finish a plan it must then throw away.
        controller.cancel_preparation();
        QVERIFY(testing::write_file(go, ""));

        // Two results: the update_available from the check and the cancellation.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.results().size() == 2, LONG_WAIT_MS);
        QCOMPARE(recorder.results().last(), QStringLiteral("preparation_cancelled"));
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // The worker itself never hands out a plan it finished after the
    // interruption was requested: it discards it and reports cancelled.
    void worker_discards_a_plan_finished_after_interruption()
    {
        seed_updater_dir();
        const QByteArray archive = release_archive();
        m_server->publish(NEW_VERSION, archive);
        const QString go = hold_the_installation_step();
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        // The worker is driven directly, without the controller, to show the discarding happens
        // inside the worker itself.
        updater::_PrepareWorker worker(
            ReleaseManifest{SemVer::parse(NEW_VERSION), m_server->package_url(), digest, archive.size(), {}},
            macos_stable(), 30.0);
        QStringList reports;
        // The connections use the test object as context, so reports from the worker thread are
        // queued and appended on the test thread.
        connect(&worker, &updater::_PrepareWorker::phase, this, [&](const QString& phase) { reports.append(phase); });
        connect(&worker, &updater::_PrepareWorker::prepared, this, [&] { reports.append(QStringLiteral("prepared")); });
        connect(&worker, &updater::_PrepareWorker::failed, this, [&] { reports.append(QStringLiteral("failed")); });
        connect(&worker, &updater::_PrepareWorker::cancelled, this, [&] { reports.append(QStringLiteral("cancelled")); });
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(PHASE_INSTALL), LONG_WAIT_MS);
        // Interruption is requested before the held copy is released, so the plan is finished only
        // after the request.
        worker.requestInterruption();
        QVERIFY(testing::write_file(go, ""));
        // wait returns once the thread has ended, within LONG_WAIT_MS.
        QVERIFY(worker.wait(LONG_WAIT_MS));
        // Four reports: the three phases and then cancelled, with no prepared report.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 4, LONG_WAIT_MS);
        QCOMPARE(reports.last(), QStringLiteral("cancelled"));
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // ---- shutting down -----------------------------------------------------

    void shutdown_when_idle()
    {
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        // With nothing running, shutdown emits idle at once.
        controller.shutdown();
        QCOMPARE(recorder.events, QStringList{QStringLiteral("idle")});
        // After shutdown, a second shutdown, a check and a prepare are all ignored: no new events
        // and no worker.
        controller.shutdown();
        controller.check(false);
        controller.prepare(ReleaseManifest{SemVer(2026, 2, 1), m_server->package_url(), QString(64, u'a'), 1, {}});
        QVERIFY(!controller.active());
        QCOMPARE(recorder.events, QStringList{QStringLiteral("idle")});
    }

    void shutdown_during_a_check()
    {
        m_server->publish(NEW_VERSION, release_archive());
        TestRoute stall;
        stall.hang_after_headers = true;
        stall.length = TestRoute::Length::Custom;
        stall.custom_length = "400";
        m_server->set_manifest(stall);
        UpdateController controller(macos_stable(), {.manifest_timeout = 3.0});
        Recorder recorder(controller);
        controller.check(false);
        // Waiting for the manifest request to reach the server ensures the check is in flight
        // before shutdown.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1, LONG_WAIT_MS);
        controller.shutdown();
        // Shutdown does not cut the running check short; idle comes only once its worker ends.
        QVERIFY(recorder.events.isEmpty()); // the check still runs
        QVERIFY(controller.active());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.events.isEmpty(), LONG_WAIT_MS);
        // The check's own result is dropped after shutdown; idle is the only event.
        QCOMPARE(recorder.events, QStringList{QStringLiteral("idle")});
        QVERIFY(!controller.active());
        controller.shutdown();
        // 200 ms of event processing gives any late signal a chance to arrive, and none may.
        QTest::qWait(200);
        QCOMPARE(recorder.events, QStringList{QStringLiteral("idle")});
    }

    void shutdown_discards_a_finished_plan()
    {
        seed_updater_dir();
        m_server->publish(NEW_VERSION, release_archive());
        const QString go = hold_the_installation_step();
        UpdateController controller(macos_stable());
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);
        controller.prepare(*recorder.manifest);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.phases().contains(PHASE_INSTALL), LONG_WAIT_MS);
        // Keep the event loop still from here: the worker's report waits in the queue.
        QVERIFY(testing::write_file(go, ""));
        // The worker has ended with its finished plan still queued.
        QVERIFY(wait_for_worker_end(controller));
        // Shutdown with a plan waiting in the queue must discard it and then emit idle.
        controller.shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.last() == QLatin1String("idle"), LONG_WAIT_MS);
        QCOMPARE(recorder.results(),
                 (QStringList{QStringLiteral("update_available 2026.2.1"), QStringLiteral("idle")}));
        QCOMPARE(testing::entries(m_install.applications()), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // ---- installing ------------------------------------------------------

    void install_and_restart_waits_for_the_updater()
    {
        m_server->publish(NEW_VERSION, release_archive());
        UpdateController controller(macos_stable(), {.manifest_timeout = 3.0});
        Recorder recorder(controller);
        controller.check(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.manifest.has_value(), LONG_WAIT_MS);
        controller.prepare(*recorder.manifest);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.plan.has_value(), LONG_WAIT_MS);
        // A copy of the plan, kept for the install attempts below.
        const updater::PreparedInstall plan = *recorder.plan;

        // A check now runs (the server stalls): no helper may start.
        TestRoute stall;
        stall.hang_after_headers = true;
        stall.length = TestRoute::Length::Custom;
        stall.custom_length = "400";
        m_server->set_manifest(stall);
        // A new check hangs on the stalling route, so the updater is busy when installing is
        // tried.
        controller.check(true);
        QVERIFY(controller.checking());
        try {
            // install_and_restart refuses to start the helper while a worker runs, throwing
            // InstallError.
            controller.install_and_restart(plan);
            QFAIL("the helper started while the updater was busy");
        } catch (const InstallError& error) {
            QCOMPARE(error.message(), QStringLiteral("Aktualizator nadal kończy przygotowywanie plików."));
        }
        // The stalling check ends through the 3-second manifest timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.active(), LONG_WAIT_MS);
        // The refused attempt never started the helper, so no record exists.
        QVERIFY(!QFileInfo::exists(helper_record()));

        const updater::StartedHelper helper = controller.install_and_restart(plan);
        // A positive pid shows the helper process was started.
        QVERIFY(helper.pid > 0);
        // The record file appears only once the helper has run.
        QVERIFY(testing::wait_until([&] { return QFileInfo::exists(helper_record()); }, std::chrono::seconds(60)));
        const auto& macos_plan = std::get<updater::InstallPlan>(plan);
        // The arguments the helper received include the staged bundle's path.
        QTRY_VERIFY_WITH_TIMEOUT(testing::read_file(helper_record()).contains(QFile::encodeName(macos_plan.staged_app)),
                                 LONG_WAIT_MS);
        // Removes the staged bundle and helper copy the plan left.
        updater::discard_install(plan);
    }
};

// Runs the tests with a core application, without a display.
QTEST_GUILESS_MAIN(TestUpdateController)
#include "test_update_controller.moc"
