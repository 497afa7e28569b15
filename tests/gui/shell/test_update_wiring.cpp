// The main window's update wiring with real parts: the release is published
// on the loopback HTTPS server, the installation is prepared beside a bundle
// laid out as macOS lays it out, and the message boxes are answered by a
// script. The end-to-end runs start the "old application" as a process of
// its own and let the real install helper swap the bundles.

#include "core/shell/app_config.h"
#include "core/shell/app_version.h"
#include "core/updater/install.h"
#include "gui/shell/main_window.h"
#include "gui/shell/sync_wiring.h"
#include "gui/shell/update_wiring.h"
#include "message_box_script.h"
#include "release_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using testing::BundleSpec;
using testing::MessageBoxScript;
using testing::TestRoute;
using updater::OsKind;
using updater::UpdateController;

namespace {

// The version that publish_release puts on the server; the button, tooltip, offer and report texts
// compared below spell it out, so they must change with it.
const QString NEW_VERSION = QStringLiteral("2026.2.1");
// An upper bound of two minutes for each QTRY and qWaitFor wait. Those macros return as soon as
// the condition holds, so a passing run rarely waits this long.
constexpr int LONG_WAIT_MS = 120000;
// These titles and button labels are what MessageBoxScript compares against when it records boxes
// and picks the button to press. A change in the wiring's wording has to be made here too.
const QString OFFER_TITLE = QStringLiteral("Aktualizacja Vantorelle");
const QString READY_TITLE = QStringLiteral("Aktualizacja jest gotowa");
const QString ACCEPT_OFFER = QStringLiteral("Pobierz i zainstaluj");
const QString ACCEPT_READY = QStringLiteral("Zainstaluj i uruchom ponownie");
// Splits the settings status into the message (group 1) and a stamp after " · " (group 2). The
// stamp is two digits, a dot, two digits, a dot, four digits, a comma and space, then hours and
// minutes. verify_stamped_status needs both groups.
const QRegularExpression STAMPED(QStringLiteral("^(.+) · (\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d)$"));

// The policy of a packaged macOS build on the stable channel, which the wiring treats as
// supported. A default UpdateSetup, as in unsupported_build_never_checks, is not.
updater::UpdatePolicy macos_stable()
{
    updater::UpdatePolicy policy;
    policy.os = OsKind::macos;
    policy.packaged = true;
    policy.channel = QStringLiteral("stable");
    return policy;
}

TestRoute stalled_route(qint64 length)
{
    // The server sends its headers, announcing `length` bytes, and then never sends the body. The
    // client keeps waiting until its own timeout fires or the user cancels. For example,
    // stalled_route(400) sends a Content-Length of 400 and no data.
    TestRoute route;
    route.hang_after_headers = true;
    route.length = TestRoute::Length::Custom;
    route.custom_length = QByteArray::number(length);
    return route;
}

// The synchronisation as the update side sees it.
struct SyncStandIn {
    // Returned by the is_active hook, so a test can make a synchronisation appear to be running.
    // holds and releases count the calls, so tests can check that each hold is paired with exactly
    // one release.
    bool running = false;
    int holds = 0;
    int releases = 0;

    MainWindow::UpdateSyncHooks hold()
    {
        // The lambdas capture `this`, the address of the m_sync member. init's `m_sync =
        // SyncStandIn{}` resets the counters in place, so hooks that are already handed out keep
        // pointing at live data.
        return {.is_active = [this] { return running; },
                .hold = [this] { ++holds; },
                .release = [this] { ++releases; }};
    }
};

// What the progress dialog showed after each report of the controller.
struct DialogState {
    // Either the phase text reported by the controller or the literal "progress" for a download
    // report.
    QString event;
    bool shown = false;
    QString title;
    QString label;
    QString cancel;
    // Left at -1 when there was no dialog. These can then be told apart from a real range of 0..0.
    int minimum = -1;
    int maximum = -1;
    int value = -1;
    Qt::WindowModality modality = Qt::NonModal;
};

DialogState dialog_state(const QString& event, QProgressDialog* dialog)
{
    // A snapshot taken inside the signal handler, so it shows the dialog as it was at that report
    // and not at the end. A null dialog gives shown false and the -1 defaults.
    DialogState state;
    state.event = event;
    if (dialog == nullptr)
        return state;
    state.shown = dialog->isVisible();
    state.title = dialog->windowTitle();
    state.label = dialog->labelText();
    // Keeps the text of the last QPushButton found. The progress dialog holds only its cancel
    // button, so this is that button's label.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        state.cancel = button->text();
    state.minimum = dialog->minimum();
    state.maximum = dialog->maximum();
    state.value = dialog->value();
    state.modality = dialog->windowModality();
    return state;
}

QByteArray quoted(const QString& text)
{
    // Single-quotes the path for the /bin/sh scripts written below. encodeName gives the bytes the
    // file system expects.
    return "'" + QFile::encodeName(text) + "'";
}

// True when the fragments appear in text in this order.
bool in_order(const QString& text, const QStringList& fragments, QString* missing)
{
    // Each fragment is searched from the end of the previous match. With text "a b c", {"a","c"}
    // finds "a" at 0, continues from 1 and finds "c" at 4, so it is true. {"c","a"} finds "c" at
    // 4, continues from 5, finds no "a" and stores "a" in *missing. An empty list is true, and
    // missing must not be null.
    qsizetype from = 0;
    for (const QString& fragment : fragments) {
        const qsizetype at = text.indexOf(fragment, from);
        if (at < 0) {
            *missing = fragment;
            return false;
        }
        from = at + fragment.size();
    }
    return true;
}

} // namespace

// Runs each private slot with a fresh environment, release server, installed bundle and platform,
// built in init and torn down in cleanup. Data-driven slots get this once per row.
class TestUpdateWiring : public QObject {
    Q_OBJECT

private:
    // Destroyed in cleanup in reverse order of creation: the scoped overrides go first, then the
    // platform they were built from, then the server and the environment.
    std::unique_ptr<testing::TestEnvironment> m_env;
    std::unique_ptr<testing::ReleaseServer> m_server;
    std::unique_ptr<testing::InstalledAppPlatform> m_platform;
    std::unique_ptr<testing::ScopedPlatform> m_scoped_platform;
    std::unique_ptr<testing::ScopedPackagedPaths> m_packaged;
    // The installed layout under the environment's data directory: the bundle, its MacOS
    // directory, its executable and the Applications folder listed by applications().
    testing::PackagedInstallation m_install;
    SyncStandIn m_sync;
    // Incremented by quit_application instead of quitting, so a test can see that the wiring asked
    // the application to exit.
    int m_quits = 0;
    // Written by the settings view callbacks from connect_settings. It stays empty or nullopt
    // until the wiring reports something, and tests use that as "nothing reported".
    QString m_settings_status;
    std::optional<bool> m_settings_support;

    QString path(const QString& relative) const { return m_env->path(relative); }
    QString updater_dir() const { return path(QStringLiteral("updater")); }
    // The fake helper written in init echoes its arguments into this file. If the file exists, the
    // install helper was launched.
    QString helper_record() const { return path(QStringLiteral("helper-arguments.txt")); }
    // The only entries the updater directory may hold after a test that does not install: the two
    // files from seed_updater_dir. Any staging leftovers would make the comparison fail.
    static QStringList log_and_lock() { return {QStringLiteral("update.lock"), QStringLiteral("updater.log")}; }
    // Lists the directory that holds the installed bundle. Two entries mean a staged copy sits
    // beside Vantorelle.app.
    QStringList applications() const { return testing::entries(m_install.applications()); }

    QByteArray release_archive(const BundleSpec& spec, const QString& bundle)
    {
        // Clears a bundle left by an earlier publish, so the archive holds only the tree written
        // now.
        QDir(bundle).removeRecursively();
        // An empty array signals that the bundle could not be written. update_end_to_end checks
        // this before publishing.
        if (!testing::write_bundle(bundle, spec))
            return {};
        // Every entry is put under "Vantorelle.app/", so the archive unpacks to a bundle of that
        // name.
        return testing::zip_of_tree(bundle, "Vantorelle.app/").bytes();
    }

    // Publishes the new version; returns its package.
    QByteArray publish_release()
    {
        BundleSpec spec;
        // A resource different from the installed bundle's "installed", so the staged and
        // installed trees can be told apart.
        spec.resource = "new";
        const QByteArray package = release_archive(spec, path(QStringLiteral("release/Vantorelle.app")));
        m_server->publish(NEW_VERSION, package);
        return package;
    }

    static void set_auto_updates(bool on)
    {
        // Stored in the application preferences. The wiring reads it when the window is built and
        // again on each apply_preferences call.
        app_config::set_application_preferences({{QStringLiteral("auto_updates"), on}});
    }

    std::unique_ptr<MainWindow> make_window(updater::UpdateControllerOptions options = {})
    {
        UpdateSetup setup;
        // The policy makes the build count as supported. quit_application only counts calls, so
        // the test process keeps running when the wiring asks to quit.
        setup.policy = macos_stable();
        setup.controller = options;
        setup.quit_application = [this] { ++m_quits; };
        auto window = std::make_unique<MainWindow>(setup);
        // Connected right after construction. Tests then check m_settings_support straight after
        // make_window, which relies on the wiring reporting support as soon as the view is
        // connected.
        connect_settings(*window);
        // Swaps the window's own synchronisation for m_sync, so tests control is_active and can
        // count holds and releases.
        window->set_update_sync_hooks(m_sync.hold());
        return window;
    }

    void connect_settings(MainWindow& window)
    {
        window.update_wiring()->connect_settings_view([this](bool supported) { m_settings_support = supported; },
                                                      [this](const QString& text) { m_settings_status = text; });
    }

    // A non-silent check that finds the published release.
    static bool find_update(MainWindow& window)
    {
        // The check is not silent, but a found update still shows no box. The wait ends when the
        // manifest is known; false means the timeout passed and callers fail through QVERIFY.
        window.update_wiring()->request_check();
        return QTest::qWaitFor([&] { return window.update_wiring()->manifest().has_value(); }, LONG_WAIT_MS);
    }

    void verify_stamped_status(const QString& text)
    {
        // The status must be the message followed by a stamp. Both parts must also be in the
        // update runtime settings: the message as last_result and the stamp text as last_check.
        const QRegularExpressionMatch match = STAMPED.match(m_settings_status);
        QVERIFY2(match.hasMatch(), qPrintable(m_settings_status));
        QCOMPARE(match.captured(1), text);
        const QVariantMap runtime = app_config::get_update_runtime();
        QCOMPARE(runtime.value(QStringLiteral("last_result")).toString(), text);
        QCOMPARE(runtime.value(QStringLiteral("last_check")).toString(), match.captured(2));
    }

    // A manifest of the running version.
    TestRoute same_version_route() const
    {
        // Advertises the running APP_VERSION, so the check ends as up to date and no package is
        // fetched. The 64 characters match the length of a hex SHA-256 digest.
        TestRoute same;
        same.body = testing::ReleaseServer::manifest_answer(QString::fromUtf8(APP_VERSION), m_server->package_url(),
                                                            QString(64, u'a'), 1);
        return same;
    }

    void seed_updater_dir()
    {
        // Earlier files in the updater directory. Tests then check that the update run left
        // exactly these two and nothing else.
        QVERIFY(testing::write_file(QDir(updater_dir()).filePath(QStringLiteral("updater.log")), "earlier\n"));
        QVERIFY(testing::write_file(QDir(updater_dir()).filePath(QStringLiteral("update.lock")), ""));
    }

private slots:
    void init()
    {
        // Each test gets new directories, so bundles, settings and logs from one test never reach
        // the next.
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_server = std::make_unique<testing::ReleaseServer>();
        QVERIFY(m_server->isValid());
        m_install.root = m_env->dataDir();
        BundleSpec installed;
        // The installed bundle carries the running version, so the published NEW_VERSION is newer
        // and gets offered.
        installed.short_version = installed.bundle_version = QString::fromUtf8(APP_VERSION);
        installed.resource = "installed";
        QVERIFY(testing::write_bundle(m_install.app(), installed));
        // A fake install helper that only records its arguments and exits. Tests can then see that
        // the install launched without bundles being swapped. update_end_to_end replaces it with
        // the real helper.
        QVERIFY(testing::write_executable(QDir(m_install.macos_dir()).filePath(QStringLiteral("macos_update_helper")),
                                          "#!/bin/sh\necho \"$*\" > " + quoted(helper_record()) + "\n"));
        m_platform = std::make_unique<testing::InstalledAppPlatform>();
        m_platform->executable = m_install.executable();
        // Makes the code under test see the installed executable and the platform tools of
        // m_platform for as long as the scoped object lives.
        m_scoped_platform = std::make_unique<testing::ScopedPlatform>(*m_platform);
        m_packaged = std::make_unique<testing::ScopedPackagedPaths>(m_install.macos_dir());
        // Created up front because seed_updater_dir and the entry comparisons expect the directory
        // to exist.
        QVERIFY(QDir().mkpath(updater_dir()));
        // Resets the counters and running without moving the object, which keeps earlier hook
        // lambdas valid.
        m_sync = SyncStandIn{};
        m_quits = 0;
        m_settings_status.clear();
        m_settings_support.reset();
        // Off by default, so a window made by a test starts no first-check timer unless the test
        // turns it on first.
        set_auto_updates(false);
    }

    void cleanup()
    {
        // The overrides are removed before the platform and environment they were built from are
        // destroyed.
        m_packaged.reset();
        m_scoped_platform.reset();
        m_platform.reset();
        m_server.reset();
        m_env.reset();
    }

    // ---- set-up and checks -------------------------------------------------

    void unsupported_build_never_checks()
    {
        // Turned on so the test shows that even the preference schedules nothing when the build is
        // unsupported.
        set_auto_updates(true);
        MainWindow window{UpdateSetup{}}; // this machine is no macOS or Windows
        connect_settings(window);
        UpdateWiring* wiring = window.update_wiring();
        QVERIFY(!wiring->supported());
        QVERIFY(wiring->controller() == nullptr);
        QVERIFY(wiring->check_timer() == nullptr);
        QVERIFY(wiring->first_check_timer() == nullptr);
        QCOMPARE(m_settings_support, std::optional<bool>(false));
        // Answers synchronously with a status text instead of a check.
        wiring->request_check();
        QCOMPARE(m_settings_status, QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        wiring->apply_preferences();
        QVERIFY(wiring->check_timer() == nullptr);
        // No request reached the server, so neither the preference nor request_check started a
        // check.
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 0);
    }

    void silent_checks_follow_the_preference()
    {
        set_auto_updates(true);
        // The first silent check fails with HTTP 500, which shows that silent failures only go
        // into the status.
        TestRoute failing;
        failing.status = 500;
        m_server->set_manifest(failing);
        MessageBoxScript boxes;
        const auto window = make_window();
        UpdateWiring* wiring = window->update_wiring();
        QCOMPARE(m_settings_support, std::optional<bool>(true));
        QVERIFY(wiring->first_check_timer() != nullptr);
        QVERIFY(wiring->first_check_timer()->isSingleShot());
        // The first check runs once, 3000 ms after the window is built.
        QCOMPARE(wiring->first_check_timer()->interval(), 3000);
        QVERIFY(wiring->first_check_timer()->isActive());
        QVERIFY(!wiring->check_timer()->isSingleShot());
        // The repeating check runs every 21600000 ms, which is six hours (6 × 3600 × 1000).
        QCOMPARE(wiring->check_timer()->interval(), 21600000);
        QVERIFY(wiring->check_timer()->isActive());

        // The first silent check: its failure is recorded, never shown in a box.
        QTRY_VERIFY_WITH_TIMEOUT(!m_settings_status.isEmpty(), LONG_WAIT_MS);
        verify_stamped_status(QStringLiteral("Nie udało się sprawdzić aktualizacji: Sanity zwróciło HTTP 500"));
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1);

        // Each tick of the repeating timer checks silently too.
        m_server->set_manifest(same_version_route());
        // Shortened so that a tick comes within the wait. It is set back afterwards so the timer
        // checks in the later steps are made against the normal interval.
        wiring->check_timer()->setInterval(20);
        QTRY_VERIFY_WITH_TIMEOUT(m_settings_status.startsWith(QStringLiteral("Masz najnowszą wersję")), LONG_WAIT_MS);
        wiring->check_timer()->setInterval(UpdateWiring::CHECK_INTERVAL_MS);
        QVERIFY(m_server->requests_for(testing::ReleaseServer::manifest_path()) >= 2);
        // No box was counted across both silent checks, including the failed one.
        QCOMPARE(boxes.count(), 0);

        // Saving the settings starts and stops the timer; no check runs then.
        QTRY_VERIFY_WITH_TIMEOUT(!wiring->controller()->active(), LONG_WAIT_MS);
        const int requests = m_server->requests_for(testing::ReleaseServer::manifest_path());
        set_auto_updates(false);
        wiring->apply_preferences();
        QVERIFY(!wiring->check_timer()->isActive());
        set_auto_updates(true);
        wiring->apply_preferences();
        QVERIFY(wiring->check_timer()->isActive());
        QVERIFY(!wiring->controller()->active());
        // An unchanged count shows that apply_preferences restarted the timer without starting a
        // check itself.
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), requests);
    }

    void automatic_updates_off_schedules_nothing()
    {
        // With the preference off, no first-check timer is even created. The repeating timer
        // exists but is idle.
        const auto window = make_window();
        UpdateWiring* wiring = window->update_wiring();
        QVERIFY(wiring->supported());
        QVERIFY(wiring->first_check_timer() == nullptr);
        QVERIFY(wiring->check_timer() != nullptr);
        QVERIFY(!wiring->check_timer()->isActive());
    }

    void up_to_date_is_recorded()
    {
        // A manual check that finds the running version records the result but changes nothing
        // visible.
        m_server->set_manifest(same_version_route());
        MessageBoxScript boxes;
        const auto window = make_window();
        window->update_wiring()->request_check();
        QTRY_VERIFY_WITH_TIMEOUT(!m_settings_status.isEmpty(), LONG_WAIT_MS);
        verify_stamped_status(QStringLiteral("Masz najnowszą wersję"));
        // The update button stays hidden and no box appears, although the check was not silent.
        QVERIFY(!window->update_button()->isVisibleTo(window.get()));
        QCOMPARE(boxes.count(), 0);
    }

    void update_found_shows_the_button_and_stops_the_timer()
    {
        // The preference is on so that the test can show a found update keeping the repeating
        // timer stopped.
        set_auto_updates(true);
        publish_release();
        const auto window = make_window();
        UpdateWiring* wiring = window->update_wiring();
        // Stopped so that the only check is the manual one from find_update.
        wiring->first_check_timer()->stop();
        QVERIFY(find_update(*window));
        QPushButton* button = window->update_button();
        QVERIFY(button->isVisibleTo(window.get()));
        // The two leading spaces are part of the button text.
        QCOMPARE(button->text(), QStringLiteral("  Aktualizuj do v2026.2.1"));
        QCOMPARE(button->toolTip(), QStringLiteral("Dostępna jest wersja 2026.2.1. Kliknij, aby pobrać i zainstalować."));
        verify_stamped_status(QStringLiteral("Dostępna wersja 2026.2.1"));
        // Once an update is known, periodic checks stop.
        QVERIFY(!wiring->check_timer()->isActive());

        // Saving the settings with automatic updates on never restarts it now.
        wiring->apply_preferences();
        // Neither saving the settings nor switching the preference off and on again restarts the
        // timer while an update is waiting.
        QVERIFY(!wiring->check_timer()->isActive());
        set_auto_updates(false);
        wiring->apply_preferences();
        set_auto_updates(true);
        wiring->apply_preferences();
        QVERIFY(!wiring->check_timer()->isActive());
    }

    void manual_check_reports_failures_and_busy_updater()
    {
        // A stalled manifest and a 3 s timeout make the check end in a connection failure, which
        // is answered with OK.
        m_server->set_manifest(stalled_route(400));
        MessageBoxScript boxes({{QStringLiteral("OK")}});
        const auto window = make_window({.manifest_timeout = 3.0});
        UpdateWiring* wiring = window->update_wiring();
        wiring->request_check();
        // checking() is true right after the call, while the request is still pending.
        QVERIFY(wiring->controller()->checking());
        wiring->request_check();
        // A second request during a check only sets a busy status.
        QCOMPARE(m_settings_status, QStringLiteral("Inna operacja aktualizacji jest już w toku."));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, LONG_WAIT_MS);
        QCOMPARE(boxes.seen().first().title, QStringLiteral("Nie udało się sprawdzić aktualizacji"));
        QCOMPARE(boxes.seen().first().text, QStringLiteral("Nie udało się połączyć z serwerem aktualizacji"));
        QCOMPARE(boxes.seen().first().icon, QMessageBox::Warning);
        verify_stamped_status(
            QStringLiteral("Nie udało się sprawdzić aktualizacji: Nie udało się połączyć z serwerem aktualizacji"));
        // One request in total shows that the second call never sent another.
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1);
    }

    // ---- the offer ---------------------------------------------------------

    void offer_while_a_synchronisation_runs()
    {
        // An update is found first. running is then set, so the click meets a synchronisation that
        // is running.
        publish_release();
        MessageBoxScript boxes;
        const auto window = make_window();
        QVERIFY(find_update(*window));
        m_sync.running = true;
        window->update_button()->click();
        // One information box is the only effect of the click. No hold, no download and no change
        // to the sync button follow.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.seen().first().title, QStringLiteral("Trwa synchronizacja"));
        QCOMPARE(boxes.seen().first().text,
                 QStringLiteral("Poczekaj na zakończenie synchronizacji z chmurą i kliknij Aktualizuj ponownie."));
        QCOMPARE(boxes.seen().first().icon, QMessageBox::Information);
        QVERIFY(!window->sync_paused_for_update());
        QCOMPARE(m_sync.holds, 0);
        QVERIFY(window->sync_button()->isEnabled());
        QVERIFY(!window->update_wiring()->controller()->active());
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::package_path()), 0);
    }

    void declining_the_offer_restores_the_synchronisation_data()
    {
        // Two rows, because the decline has to put back whichever enabled state the sync button
        // had before.
        QTest::addColumn<bool>("sync_enabled");
        QTest::newRow("synchronise button enabled") << true;
        QTest::newRow("synchronise button disabled") << false;
    }

    void declining_the_offer_restores_the_synchronisation()
    {
        QFETCH(bool, sync_enabled);
        publish_release();
        const auto window = make_window();
        QVERIFY(find_update(*window));
        window->sync_button()->setEnabled(sync_enabled);
        bool paused_while_asked = false;
        bool button_while_asked = true;
        // The callback runs while the offer is open, so it sees the paused state before "Później"
        // declines it.
        MessageBoxScript boxes({{QStringLiteral("Później"), [&](QMessageBox*) {
                                     paused_while_asked = window->sync_paused_for_update();
                                     button_while_asked = window->sync_button()->isEnabled();
                                 }}});
        window->update_button()->click();

        QCOMPARE(boxes.count(), 1);
        const testing::SeenMessage& offer = boxes.seen().first();
        QCOMPARE(offer.title, OFFER_TITLE);
        QCOMPARE(offer.text, QStringLiteral("Dostępna jest nowa wersja 2026.2.1."));
        // The current version here is written out. It must equal the APP_VERSION of the build for
        // the comparison to pass.
        QCOMPARE(offer.informative,
                 QStringLiteral("Obecna wersja: 2026.1.26\n\nAplikacja pobierze sprawdzoną paczkę, zainstaluje ją i "
                                "uruchomi ponownie. Baza jadłospisów pozostanie bez zmian."));
        QCOMPARE(offer.buttons, (QStringList{ACCEPT_OFFER, QStringLiteral("Później")}));
        QCOMPARE(offer.icon, QMessageBox::Information);
        // While the user was asked, synchronisation was held and its button disabled.
        QVERIFY(paused_while_asked);
        QVERIFY(!button_while_asked);

        // After the decline the pause is lifted and the button is back in its earlier state. The
        // single hold is matched by a single release.
        QVERIFY(!window->sync_paused_for_update());
        QCOMPARE(window->sync_button()->isEnabled(), sync_enabled);
        QCOMPARE(m_sync.holds, 1);
        QCOMPARE(m_sync.releases, 1);
        QVERIFY(!window->update_wiring()->controller()->active());
        QVERIFY(window->update_button()->isEnabled());
        // No package was requested, because declining ends the offer before any download.
        QCOMPARE(m_server->requests_for(testing::ReleaseServer::package_path()), 0);
    }

    // Without a stand-in the offer pauses the window's own synchronisation:
    // its wiring holds every request while the user is asked.
    void offer_pauses_the_window_synchronisation()
    {
        // No make_window here, so no sync hooks replace the window's own synchronisation wiring.
        publish_release();
        UpdateSetup setup;
        setup.policy = macos_stable();
        setup.quit_application = [this] { ++m_quits; };
        MainWindow window(setup);
        connect_settings(window);
        QVERIFY(window.sync_wiring() != nullptr);
        // The window's synchronisation is idle, so the click shows the offer and not the box for a
        // running synchronisation.
        QVERIFY(!window.sync_active());
        QVERIFY(find_update(window));
        bool paused_while_asked = false;
        // The callback reads update_paused from the wiring while the box is open. After the box it
        // must be false again.
        MessageBoxScript boxes({{QStringLiteral("Później"),
                                 [&](QMessageBox*) { paused_while_asked = window.sync_wiring()->update_paused(); }}});
        window.update_button()->click();
        QCOMPARE(boxes.titles(), QStringList{OFFER_TITLE});
        QVERIFY(paused_while_asked);
        QVERIFY(!window.sync_wiring()->update_paused());
        QVERIFY(!window.sync_paused_for_update());
    }

    void accepted_offer_prepares_and_asks_again_data()
    {
        // How the run ends after preparation: the ready box is declined, the install cannot be
        // launched, or it is launched.
        QTest::addColumn<QString>("ending");
        QTest::newRow("declined at the end") << "declined";
        QTest::newRow("installer cannot start") << "launch fails";
        QTest::newRow("installer starts") << "installs";
    }

    void accepted_offer_prepares_and_asks_again()
    {
        QFETCH(QString, ending);
        // Seeds the updater directory so that the non-install endings can be checked to leave only
        // these two files.
        seed_updater_dir();
        publish_release();
        const auto window = make_window();
        UpdateWiring* wiring = window->update_wiring();
        QVERIFY(find_update(*window));
        QList<DialogState> states;
        UpdateController* controller = wiring->controller();
        // Each phase change and progress report records a dialog snapshot at that moment. The list
        // then gives the dialog's history in order.
        connect(controller, &UpdateController::phase_changed, this,
                [&](const QString& phase) { states.append(dialog_state(phase, wiring->progress_dialog())); });
        connect(controller, &UpdateController::progress_changed, this,
                [&](const DownloadProgress&) { states.append(dialog_state(QStringLiteral("progress"), wiring->progress_dialog())); });

        bool dialog_gone_when_ready = false;
        QString plan_helper;
        // The first box, the offer, is accepted. The ready box and a possible failure box follow.
        MessageBoxScript boxes({{ACCEPT_OFFER}});
        // Only the "declined" row cancels the ready box. The other two accept it.
        boxes.add({ending == QLatin1String("declined") ? QStringLiteral("Anuluj") : ACCEPT_READY,
                   [&](QMessageBox*) {
                       dialog_gone_when_ready = wiring->progress_dialog() == nullptr;
                       // The plan must be an InstallPlan by the time the ready box opens. Its
                       // helper path is kept so the test can check later that the file is gone.
                       const auto& plan = std::get<updater::InstallPlan>(*wiring->prepared_install());
                       plan_helper = plan.helper_executable;
                       // With the helper deleted while the box is open, accepting gives the launch
                       // failure checked below.
                       if (ending == QLatin1String("launch fails"))
                           QFile::remove(plan.helper_executable);
                   }});
        // Answers the critical box of the launch failure. The other endings never show it.
        boxes.add({QStringLiteral("OK")});
        window->update_button()->click();
        // The click returns with the button disabled and synchronisation paused, before any
        // download has finished.
        QVERIFY(!window->update_button()->isEnabled());
        QVERIFY(window->sync_paused_for_update());
        QTRY_VERIFY_WITH_TIMEOUT(boxes.count() >= 2, LONG_WAIT_MS);

        // The dialog: window-modal, determinate while downloading, busy after.
        QVERIFY(states.size() >= 5);
        const DialogState& first = states.first();
        QCOMPARE(first.event, QStringLiteral("Pobieranie aktualizacji…"));
        QVERIFY(first.shown);
        QCOMPARE(first.title, OFFER_TITLE);
        QCOMPARE(first.label, QStringLiteral("Pobieranie aktualizacji…"));
        QCOMPARE(first.cancel, QStringLiteral("Anuluj"));
        QCOMPARE(first.modality, Qt::WindowModal);
        // Download progress is shown on a 0..1000 scale and starts at 0.
        QCOMPARE(first.maximum, 1000);
        QCOMPARE(first.value, 0);
        int last_download = -1;
        for (const DialogState& state : states) {
            if (state.event != QLatin1String("progress"))
                continue;
            QCOMPARE(state.minimum, 0);
            QCOMPARE(state.maximum, 1000);
            // Progress never goes backwards, and the last download report reaches the full 1000.
            QVERIFY(state.value >= last_download);
            last_download = state.value;
        }
        QCOMPARE(last_download, 1000);
        QStringList phases;
        for (const DialogState& state : states) {
            if (state.event == QLatin1String("progress"))
                continue;
            phases.append(state.event);
            // Each phase snapshot shows the phase text as the dialog label.
            QCOMPARE(state.label, state.event);
        }
        QCOMPARE(phases, (QStringList{QStringLiteral("Pobieranie aktualizacji…"),
                                      QStringLiteral("Sprawdzanie i rozpakowywanie…"),
                                      QStringLiteral("Przygotowywanie bezpiecznej instalacji…")}));
        // A range of 0..0 makes QProgressDialog show its busy indicator. It is used once unpacking
        // starts.
        QCOMPARE(states.last().maximum, 0); // busy indicator
        QCOMPARE(states.last().minimum, 0);

        const testing::SeenMessage& ready = boxes.seen().at(1);
        QCOMPARE(ready.title, READY_TITLE);
        QCOMPARE(ready.text, QStringLiteral("Vantorelle zostanie teraz zamknięty i uruchomiony ponownie."));
        QCOMPARE(ready.informative, QStringLiteral("Jeśli nowa wersja nie uruchomi się poprawnie, updater "
                                                   "automatycznie przywróci poprzednią aplikację."));
        QCOMPARE(ready.buttons, (QStringList{QStringLiteral("Anuluj"), ACCEPT_READY}));
        // The progress dialog is removed before the ready box opens.
        QVERIFY(dialog_gone_when_ready);

        if (ending == QLatin1String("installs")) {
            QCOMPARE(boxes.count(), 2);
            // Accepting launches the helper and asks to quit exactly once. The button then reads
            // "Instalowanie…" and stays disabled.
            QCOMPARE(m_quits, 1);
            QCOMPARE(window->update_button()->text(), QStringLiteral("  Instalowanie…"));
            QVERIFY(!window->update_button()->isEnabled());
            QVERIFY(!wiring->prepared_install().has_value());
            // Synchronisation is neither released nor resumed, because the application is about to
            // exit.
            QVERIFY(window->sync_paused_for_update()); // the new version takes over
            QCOMPARE(m_sync.releases, 0);
            QVERIFY(testing::wait_until([&] { return QFileInfo::exists(helper_record()); }, std::chrono::seconds(60)));
            // The staged bundle stays beside the installed one, because the recording helper never
            // swaps them.
            QCOMPARE(applications().size(), 2); // the staged bundle waits for the helper
            return;
        }
        if (ending == QLatin1String("launch fails")) {
            // The failed launch adds a third box, a critical one, after the offer and the ready
            // box.
            QCOMPARE(boxes.count(), 3);
            QCOMPARE(boxes.seen().at(2).title, QStringLiteral("Nie udało się uruchomić instalatora"));
            QCOMPARE(boxes.seen().at(2).text, QStringLiteral("Przygotowana aktualizacja jest niekompletna."));
            QCOMPARE(boxes.seen().at(2).icon, QMessageBox::Critical);
        } else {
            QCOMPARE(boxes.count(), 2);
        }
        // Both endings without an install clean up completely. The plan is dropped and the staged
        // bundle, helper copy and updater files are removed. The button and synchronisation are
        // restored with one release, and the helper never ran.
        QCOMPARE(m_quits, 0);
        QVERIFY(!wiring->prepared_install().has_value());
        QCOMPARE(applications(), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        QVERIFY(!QFileInfo::exists(plan_helper));
        QVERIFY(window->update_button()->isEnabled());
        QVERIFY(!window->sync_paused_for_update());
        QVERIFY(window->sync_button()->isEnabled());
        QCOMPARE(m_sync.releases, 1);
        QVERIFY(!QFileInfo::exists(helper_record()));
    }

    // Without a size in the manifest or a length from the server the
    // download has no fraction: the dialog shows its busy indicator.
    void download_of_unknown_size_shows_the_busy_indicator()
    {
        // The real package stays published, but the manifest and the package route are replaced,
        // so that only the size information is missing.
        const QByteArray package = publish_release();
        TestRoute manifest;
        manifest.body = testing::ReleaseServer::manifest_answer(
            NEW_VERSION, m_server->package_url(),
            QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()), std::nullopt);
        m_server->set_manifest(manifest);
        TestRoute unsized;
        unsized.body = package;
        // Omitting Content-Length also leaves the client with no total from the server.
        unsized.length = TestRoute::Length::Omit;
        m_server->set_package(unsized);
        const auto window = make_window();
        UpdateWiring* wiring = window->update_wiring();
        QVERIFY(find_update(*window));
        QList<DialogState> states;
        // Each report must lack a fraction, and the dialog must show the busy 0..0 range with the
        // download label.
        connect(wiring->controller(), &UpdateController::progress_changed, this, [&](const DownloadProgress& report) {
            QVERIFY(!report.fraction().has_value());
            states.append(dialog_state(QStringLiteral("progress"), wiring->progress_dialog()));
        });
        // Accepting the offer and cancelling the ready box ends the run after a download that
        // succeeded.
        MessageBoxScript boxes({{ACCEPT_OFFER}, {QStringLiteral("Anuluj")}});
        window->update_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, LONG_WAIT_MS);
        QCOMPARE(boxes.seen().at(1).title, READY_TITLE);
        QVERIFY(!states.isEmpty());
        for (const DialogState& state : states) {
            QCOMPARE(state.label, QStringLiteral("Pobieranie aktualizacji…"));
            QCOMPARE(state.minimum, 0);
            QCOMPARE(state.maximum, 0);
        }
    }

    void cancelling_from_the_progress_dialog()
    {
        // The seeded files let the test check that a cancelled download leaves nothing behind.
        seed_updater_dir();
        const QByteArray package = publish_release();
        // A 5 s download timeout bounds the stall in case cancelling does not end it.
        const auto window = make_window({.download_timeout = 5.0});
        UpdateWiring* wiring = window->update_wiring();
        QVERIFY(find_update(*window));
        // Swapped in after the check so that only the download stalls. The announced length is the
        // real package size.
        m_server->set_package(stalled_route(package.size()));
        int reports = 0;
        connect(wiring->controller(), &UpdateController::progress_changed, this, [&] { ++reports; });
        MessageBoxScript boxes({{ACCEPT_OFFER}});
        window->update_button()->click();
        // Waits for a first report, so that the dialog exists before its cancel button is looked
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(reports > 0, LONG_WAIT_MS);
        QProgressDialog* dialog = wiring->progress_dialog();
        QVERIFY(dialog != nullptr);
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QCOMPARE(cancel->text(), QStringLiteral("Anuluj"));
        cancel->click();

        QTRY_VERIFY_WITH_TIMEOUT(!wiring->controller()->active(), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(window->update_button()->isEnabled(), LONG_WAIT_MS);
        QVERIFY(wiring->progress_dialog() == nullptr);
        QVERIFY(!window->sync_paused_for_update());
        QVERIFY(window->sync_button()->isEnabled());
        // The offer is the only box, so a cancel shows no error.
        QCOMPARE(boxes.count(), 1); // cancelling is no failure
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }

    // ---- bad input -----------------------------------------------------------

    void bad_release_server_data()
    {
        // fault picks how the route misbehaves, while_checking picks whether the manifest or the
        // package gets it, and message is the expected box text.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("while_checking");
        QTest::addColumn<QString>("message");
        QTest::newRow("manifest stalls") << "stall" << true << "Nie udało się połączyć z serwerem aktualizacji";
        QTest::newRow("manifest connection reset") << "reset" << true << "Nie udało się połączyć z serwerem aktualizacji";
        QTest::newRow("manifest redirected to HTTP") << "http" << true << "Sanity przekierowało na niebezpieczny adres";
        QTest::newRow("package stalls") << "stall" << false << "Nie udało się pobrać paczki aktualizacji";
        QTest::newRow("package connection reset") << "reset" << false << "Nie udało się pobrać paczki aktualizacji";
        QTest::newRow("package of another size") << "size" << false << "Rozmiar paczki nie zgadza się z manifestem";
        QTest::newRow("package of another digest") << "digest" << false << "Suma SHA-256 pobranej paczki jest nieprawidłowa";
        QTest::newRow("package redirected to HTTP") << "http" << false << "Pobieranie przekierowano poza HTTPS";
    }

    void bad_release_server()
    {
        QFETCH(QString, fault);
        QFETCH(bool, while_checking);
        QFETCH(QString, message);
        seed_updater_dir();
        const QByteArray package = publish_release();
        // Timeouts of 8 s end the stall rows in a failure instead of hanging.
        const auto window = make_window({.manifest_timeout = 8.0, .download_timeout = 8.0});
        UpdateWiring* wiring = window->update_wiring();
        // For package faults the manifest is fetched first, while its route still works.
        if (!while_checking)
            QVERIFY(find_update(*window));

        TestRoute route;
        if (fault == QLatin1String("stall")) {
            // Stalls with the real package size announced.
            route = stalled_route(package.size());
        } else if (fault == QLatin1String("reset")) {
            route.reset_connection = true;
        } else if (fault == QLatin1String("http")) {
            route.status = 302;
            // A redirect to plain HTTP, which has to be refused rather than followed.
            route.headers = {{"Location", "http://127.0.0.1/elsewhere"}};
        } else {
            // The published package, one byte longer or with one byte changed.
            route.body = package;
            // The package must have more than 200 bytes for the single-byte change. That changed
            // byte has its lowest bit flipped.
            if (fault == QLatin1String("size"))
                route.body += 'x';
            else
                route.body[200] = static_cast<char>(route.body.at(200) ^ 0x01);
        }
        // Only the chosen route gets the fault. The other one keeps serving the published data.
        if (while_checking)
            m_server->set_manifest(route);
        else
            m_server->set_package(route);

        // Every step of the interface returns at once; the answer comes later.
        QStringList events;
        connect(wiring->controller(), &UpdateController::check_failed, this,
                [&] { events.append(QStringLiteral("failed")); });
        connect(wiring->controller(), &UpdateController::preparation_failed, this,
                [&] { events.append(QStringLiteral("failed")); });
        MessageBoxScript boxes;
        // For package faults the offer is accepted first. Either way the failure box is answered
        // with OK.
        if (!while_checking)
            boxes.add({ACCEPT_OFFER});
        boxes.add({QStringLiteral("OK")});
        if (while_checking)
            wiring->request_check();
        else
            window->update_button()->click();
        // The controller is already active right after the call, before any answer from the
        // network.
        QVERIFY(wiring->controller()->active());
        // A stall that blocked the event loop would fail this part.
        if (fault == QLatin1String("stall")) {
            // While the server stalls the window keeps working.
            const QByteArray stalled_path =
                while_checking ? testing::ReleaseServer::manifest_path() : testing::ReleaseServer::package_path();
            // The request reached the server before the zero-delay timer is queued, so the timer
            // runs during the stall.
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requests_for(stalled_path), 1, LONG_WAIT_MS);
            QTimer::singleShot(0, this, [&] {
                window->switch_view(MainWindow::VIEW_SETTINGS);
                events.append(QStringLiteral("window answered"));
            });
            QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), LONG_WAIT_MS);
            // The timer's entry comes first, before the failure that arrives once the 8 s timeout
            // passes.
            QCOMPARE(events.first(), QStringLiteral("window answered"));
            QCOMPARE(window->current_view_index(), MainWindow::VIEW_SETTINGS);
        }
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("failed")), LONG_WAIT_MS);
        // One box (the failure) when checking, or two (the offer and the failure) when preparing.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), while_checking ? 1 : 2, LONG_WAIT_MS);

        const testing::SeenMessage& box = boxes.seen().last();
        QCOMPARE(box.text, message);
        if (while_checking) {
            QCOMPARE(box.title, QStringLiteral("Nie udało się sprawdzić aktualizacji"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            // A failed check never holds synchronisation. A failed preparation holds it once and
            // releases it once.
            QCOMPARE(m_sync.holds, 0);
        } else {
            QCOMPARE(box.title, QStringLiteral("Nie udało się przygotować aktualizacji"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(m_sync.holds, 1);
            QCOMPARE(m_sync.releases, 1);
            QVERIFY(wiring->progress_dialog() == nullptr);
            QVERIFY(window->update_button()->isEnabled());
        }
        QVERIFY(!window->sync_paused_for_update());
        QVERIFY(window->sync_button()->isEnabled());
        // The seeded files alone remain and no staged bundle was left, whatever the fault.
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        QCOMPARE(applications(), QStringList{QStringLiteral("Vantorelle.app")});
    }

    // ---- closing -------------------------------------------------------------


    void close_waits_for_the_update_controller()
    {
        // A stalled manifest with a 3 s timeout keeps a check running while the window is closed.
        m_server->set_manifest(stalled_route(400));
        MessageBoxScript boxes;
        // Ownership passes from the unique_ptr to WA_DeleteOnClose, so the window deletes itself
        // once it really closes. The QPointer becomes null then.
        auto* window = make_window({.manifest_timeout = 3.0}).release();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> alive(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The request count below confirms that the check is in flight before closing.
        window->update_wiring()->request_check();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests_for(testing::ReleaseServer::manifest_path()), 1, LONG_WAIT_MS);

        // close() refuses while a check runs. The window is hidden and waits for the controller to
        // finish.
        QVERIFY(!window->close());
        QVERIFY(window->isHidden());
        QVERIFY(window->waiting_for_shutdown());
        QVERIFY(!window->close()); // a second request changes nothing
        QVERIFY(window->update_wiring()->controller()->active());
        // The window deletes itself once the timed-out check ends.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), LONG_WAIT_MS);
        // The check ended while closing: nothing reported, nothing recorded.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(m_settings_status.isEmpty());
        // The check's failure is neither shown in a box nor stored in the status or the runtime
        // settings.
        QVERIFY(app_config::get_update_runtime().value(QStringLiteral("last_result")).toString().isEmpty());
    }

    void close_during_the_preparation_discards_the_plan()
    {
        // The seeded files let the test check that closing during preparation leaves only them.
        seed_updater_dir();
        publish_release();
        const QString go = path(QStringLiteral("ditto-go"));
        const QString ditto = path(QStringLiteral("tools/ditto"));
        // A ditto that waits, polling every 0.05 s, until the file `go` exists and then copies its
        // first argument to its second. This holds preparation inside its install phase for as
        // long as the test needs.
        QVERIFY(testing::write_executable(ditto, "#!/bin/sh\nwhile [ ! -e " + quoted(go)
                                                      + " ]; do sleep 0.05; done\nexec cp -a \"$1\" \"$2\"\n"));
        // Registered as a platform tool, so preparation runs this script instead of the system
        // ditto.
        m_platform->tools.insert(QStringLiteral("ditto"), ditto);
        // As in close_waits_for_the_update_controller, ownership passes to WA_DeleteOnClose.
        auto* window = make_window().release();
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> alive(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        UpdateWiring* wiring = window->update_wiring();
        QVERIFY(find_update(*window));
        QStringList phases;
        connect(wiring->controller(), &UpdateController::phase_changed, this,
                [&](const QString& phase) { phases.append(phase); });
        MessageBoxScript boxes({{ACCEPT_OFFER}});
        window->update_button()->click();
        // Waits for the install phase, where the blocked ditto holds preparation.
        QTRY_VERIFY_WITH_TIMEOUT(phases.contains(QStringLiteral("Przygotowywanie bezpiecznej instalacji…")),
                                 LONG_WAIT_MS);
        QVERIFY(wiring->progress_dialog() != nullptr);

        // close() refuses while preparation runs, but removes the progress dialog and hides the
        // window at once.
        QVERIFY(!window->close());
        QVERIFY(wiring->progress_dialog() == nullptr);
        QVERIFY(window->isHidden());
        // Lets ditto finish. Preparation then completes and the window can delete itself.
        QVERIFY(testing::write_file(go, ""));
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), LONG_WAIT_MS);
        // Only the offer was seen. The plan finished after closing is discarded, not offered, and
        // its staged bundle is removed.
        QCOMPARE(boxes.titles(), QStringList{OFFER_TITLE}); // never asked to install
        QCOMPARE(applications(), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
        QCOMPARE(m_quits, 0);
    }

    // A plan still remembered when the window finally closes is discarded.
    void close_discards_a_remembered_plan()
    {
        // The window stays owned by the unique_ptr, so close() only hides it here.
        seed_updater_dir();
        publish_release();
        const auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(find_update(*window));
        bool closed_at_once = false;
        QStringList staged_while_asked;
        QStringList staged_after_close;
        MessageBoxScript boxes({{ACCEPT_OFFER}});
        // The application is told to close while the last question is open
        // (as when the system shuts down); the question ends unanswered.
        boxes.add({QString(), [&](QMessageBox*) {
                       // Taken before and after close() while the ready box is still open, to show
                       // that the staged bundle is removed during close itself.
                       staged_while_asked = applications();
                       closed_at_once = window->close();
                       staged_after_close = applications();
                   }});
        window->update_button()->click();
        // Waits until the window is hidden and both boxes have been seen.
        QTRY_VERIFY_WITH_TIMEOUT(window->isHidden() && boxes.count() == 2, LONG_WAIT_MS);
        QCOMPARE(staged_while_asked.size(), 2);
        QCOMPARE(staged_after_close, QStringList{QStringLiteral("Vantorelle.app")});
        // close() succeeds at once, because after preparation no controller work is left to wait
        // for.
        QVERIFY(closed_at_once);
        QVERIFY(!window->update_wiring()->prepared_install().has_value());
        QCOMPARE(boxes.titles(), (QStringList{OFFER_TITLE, READY_TITLE}));
        QCOMPARE(m_quits, 0);
        // The helper never ran and no quit was asked for, so the plan was dropped rather than
        // installed.
        QVERIFY(!QFileInfo::exists(helper_record()));
        QCOMPARE(applications(), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }
    // ---- end to end ----------------------------------------------------------

    // The installed application (a process of its own) checks, is offered
    // the release, prepares it and quits; the real install helper swaps the
    // bundles and starts the new version, which confirms its start or never
    // does (the helper then puts the previous version back and starts it).
    void update_end_to_end_data()
    {
        // Whether the new version confirms its start, or is rolled back by the helper.
        QTest::addColumn<bool>("confirms");
        QTest::newRow("new version confirms") << true;
        QTest::newRow("new version never confirms") << false;
    }

    void update_end_to_end()
    {
        QFETCH(bool, confirms);
        // The harness binary plays the old, new or stuck application. It writes tab-separated
        // lines to the report file.
        const QString harness = QStringLiteral(VANTORELLE_UPDATE_HARNESS_PATH);
        const QString report = path(QStringLiteral("report.txt"));
        const QString ca = path(QStringLiteral("test-ca.pem"));
        // The old application is given this CA so that it accepts the loopback HTTPS server.
        QVERIFY(testing::write_file(ca, m_server->ca_pem()));

        // The installed version, packaged: the real helper and the build
        // metadata beside its executable.
        QVERIFY(QDir(m_install.app()).removeRecursively());
        // Replaces the bundle from init, whose helper only records arguments, with one that
        // carries the real helper.
        BundleSpec installed;
        installed.short_version = installed.bundle_version = QString::fromUtf8(APP_VERSION);
        installed.resource = "installed";
        // The bundle's executable starts the harness as the old application. It passes the report,
        // CA, API authority, CDN port and installed path, plus any arguments it was started with.
        installed.script = "#!/bin/sh\nexec " + quoted(harness) + " --role old --report " + quoted(report) + " --ca "
                           + quoted(ca) + " --api " + m_server->api_authority().toUtf8() + " --cdn-port "
                           + QByteArray::number(m_server->port()) + " --installed " + quoted(m_install.app())
                           + " \"$@\"\n";
        QVERIFY(m_install.write(installed, QStringLiteral(VANTORELLE_UPDATE_HELPER_PATH)));

        // The new version, published as a macOS archive.
        const QString release = path(QStringLiteral("release/Vantorelle.app"));
        BundleSpec fresh;
        fresh.resource = "new";
        // The new bundle starts the harness in the "new" role, which confirms, or the "stuck"
        // role, which never does.
        fresh.script = "#!/bin/sh\nexec " + quoted(harness) + " --role " + (confirms ? "new" : "stuck") + " --report "
                       + quoted(report) + " \"$@\"\n";
        const QByteArray package = release_archive(fresh, release);
        QVERIFY(!package.isEmpty());
        m_server->publish(NEW_VERSION, package);

        // Snapshots taken before the run. The bundle must end equal to one of them: the new tree
        // if confirmed, the installed tree if rolled back.
        const auto installed_before = testing::tree_snapshot(m_install.app());
        const auto new_version = testing::tree_snapshot(release);
        const QStringList applications_before = applications();
        const QStringList updater_before = testing::entries(updater_dir());

        QProcess old_app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the old application run without a display. Its configuration
        // goes under the test directory.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // With 5 s instead of 120, the helper gives up on a start that never comes within the time
        // the log line below expects.
        environment.insert(QStringLiteral("VANTORELLE_UPDATE_HELPER_MARKER_TIMEOUT"), confirms ? QStringLiteral("120")
                                                                                               : QStringLiteral("5"));
        old_app.setProcessEnvironment(environment);
        old_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        old_app.start(m_install.executable(), {});
        QVERIFY(old_app.waitForStarted(60000));
        // The report and the helper log must both mention this process id.
        const qint64 old_pid = old_app.processId();
        // The test's event loop serves the release server meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(old_app.state() == QProcess::NotRunning, 300000);
        QCOMPARE(old_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old_app.exitCode(), 0);

        const QString log_file = QDir(updater_dir()).filePath(QStringLiteral("updater.log"));
        // The helper outlives the old application, so its final log line is awaited separately.
        QVERIFY(testing::wait_until(
            [&] { return testing::read_file(log_file).contains("Koniec pracy helpera"); }, std::chrono::seconds(300)));
        // The report's last expected line: the new application has finished, or the old
        // application has shown the box after being restored.
        const QByteArray last_report_line = confirms ? "new\tfinished" : "old\tbox\tPrzywrócono poprzednią wersję";
        QVERIFY(testing::wait_until([&] { return testing::read_file(report).contains(last_report_line); },
                                    std::chrono::seconds(300)));
        const QString log = QString::fromUtf8(testing::read_file(log_file));
        const QString seen = QString::fromUtf8(testing::read_file(report));
        // Prints the report, the log and before/after listings for diagnosis when this variable is
        // set.
        if (qEnvironmentVariableIsSet("VANTORELLE_SHOW_UPDATER_LOG")) {
            qInfo().noquote() << "report:\n" + seen;
            qInfo().noquote() << "updater.log:\n" + log;
            qInfo().noquote() << "Applications before:" << applications_before << "after:" << applications();
            qInfo().noquote() << "updater before:" << updater_before << "after:" << testing::entries(updater_dir());
            qInfo().noquote() << "installed bundle before:" << installed_before.value(QStringLiteral("Contents/Resources/label.txt"))
                              << "after:" << testing::tree_snapshot(m_install.app()).value(QStringLiteral("Contents/Resources/label.txt"));
        }

        // What the old application went through, in order.
        QString missing;
        // in_order needs these lines in this order, though other lines may come between them. The
        // dialog line reads label, value and range, and the download ends at 1000 of 0..1000.
        QVERIFY2(in_order(seen, {QStringLiteral("old\tstarted\t%1").arg(old_pid), QStringLiteral("old\tsupported\ttrue"),
                                 QStringLiteral("old\tupdate_available\t2026.2.1"),
                                 QStringLiteral("old\tbutton\t  Aktualizuj do v2026.2.1 ¦ Dostępna jest wersja 2026.2.1. "
                                                "Kliknij, aby pobrać i zainstalować."),
                                 QStringLiteral("old\tphase\tPobieranie aktualizacji…"),
                                 QStringLiteral("old\tdialog\tPobieranie aktualizacji… 1000/0..1000"),
                                 QStringLiteral("old\tphase\tSprawdzanie i rozpakowywanie…"),
                                 QStringLiteral("old\tdialog\tSprawdzanie i rozpakowywanie… "),
                                 QStringLiteral("old\tphase\tPrzygotowywanie bezpiecznej instalacji…"),
                                 QStringLiteral("old\tbox\tAktualizacja Vantorelle ¦ Dostępna jest nowa wersja 2026.2.1."),
                                 QStringLiteral("old\tbox\tAktualizacja jest gotowa ¦ Vantorelle zostanie teraz zamknięty "
                                                "i uruchomiony ponownie."),
                                 QStringLiteral("old\tquit\t  Instalowanie… ¦ enabled=0")},
                          &missing),
                 qPrintable(QStringLiteral("missing „%1” in:\n%2").arg(missing, seen)));
        // After reset, QProgressDialog may report its value as -1. Both forms are accepted for the
        // busy 0..0 dialog.
        QVERIFY(seen.contains(QStringLiteral("Sprawdzanie i rozpakowywanie… 0/0..0")) ||
                seen.contains(QStringLiteral("Sprawdzanie i rozpakowywanie… -1/0..0")));
        // Neither check_failed nor preparation_failed must appear anywhere in the report.
        QVERIFY(!seen.contains(QStringLiteral("failed")));

        // What the helper did.
        QStringList steps{QStringLiteral("Aplikacja (pid %1) zakończyła działanie.").arg(old_pid),
                          QStringLiteral("Zamieniono atomowo %1").arg(m_install.app()),
                          QStringLiteral("Uruchomiono nową wersję")};
        // The log's start is shared: the old process ended, the bundle was swapped and the new
        // version launched. The endings then split into cleanup after a confirmed start, or stop,
        // restore and restart after 5 s without one.
        if (confirms) {
            steps << QStringLiteral("Nowa wersja potwierdziła start.") << QStringLiteral("Usunięto poprzednią wersję")
                  << QStringLiteral("Koniec pracy helpera: aktualizacja zakończona.");
        } else {
            steps << QStringLiteral("Nowa wersja nie potwierdziła startu w ciągu 5 s.")
                  << QStringLiteral("Zatrzymano nową wersję")
                  << QStringLiteral("Przywrócono poprzednią wersję w %1").arg(m_install.app())
                  << QStringLiteral("Uruchomiono poprzednią wersję")
                  << QStringLiteral("Koniec pracy helpera: przywrócono poprzednią wersję.");
        }
        QVERIFY2(in_order(log, steps, &missing), qPrintable(QStringLiteral("missing „%1” in:\n%2").arg(missing, log)));

        if (confirms) {
            // A confirmed start leaves the installed bundle identical to the published tree.
            QVERIFY(seen.contains(QStringLiteral("new\tstarted\t%1").arg(updater_dir())));
            QCOMPARE(testing::tree_snapshot(m_install.app()), new_version);
        } else {
            // A rollback leaves the installed bundle identical to its earlier snapshot. The
            // restored old application is given the log path.
            QVERIFY(seen.contains(QStringLiteral("stuck\tstarted\t")));
            QVERIFY(seen.contains(QStringLiteral("old\trestored\t%1").arg(log_file)));
            QVERIFY(seen.contains(QStringLiteral("Log aktualizacji: %1").arg(log_file)));
            QCOMPARE(testing::tree_snapshot(m_install.app()), installed_before);
        }
        // Either way, only one bundle remains, and the updater directory holds just the lock and
        // the log.
        QCOMPARE(applications(), QStringList{QStringLiteral("Vantorelle.app")});
        QCOMPARE(testing::entries(updater_dir()), log_and_lock());
    }
};

// Builds the application object and runs each private slot in turn. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUpdateWiring)
#include "test_update_wiring.moc"
