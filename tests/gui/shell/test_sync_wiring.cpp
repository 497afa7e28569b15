// The main window's synchronisation against the local Firestore stand-in:
// the sidebar texts, the start, the local-change and periodic timers, the
// throttle, faults, the settings view's hooks, the update pause, holds and
// the orderly close.

#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_facade.h"
#include "core/cloud/cloud_sync_manager.h"
#include "core/cloud/firestore_client.h"
#include "core/cloud/sync_engine.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "core/shell/change_notifications.h"
#include "gui/shell/main_window.h"
#include "gui/shell/orderly_close.h"
#include "gui/shell/sync_wiring.h"
#include "support/firestore/firestore_standin.h"
#include "support/firestore/test_service_key.h"
#include "support/test_environment.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using vantorelle::testing::FirestoreStandin;

namespace {

// Upper bound for the polling loop and the QTRY_* checks; they return as soon as their condition
// holds, so this size only lengthens a failing test.
constexpr int WAIT_MS = 30000; // generous: the machine may be busy

// What the facade's sync_blocking does, with a shorter request time-out and
// a hook at the start of each pull step (on the worker thread).
CloudSyncManager::RunFunction engine_run(int timeout_ms, std::function<void(const QString&)> before_pull)
{
    // The closure runs on the worker thread with that thread's session and reads the configuration
    // on every call, so a configuration written after set_run_function still applies to later
    // runs.
    return [timeout_ms, before_pull](db::Session& session) {
        const CloudConfig config = cloud_facade::get_config();
        std::unique_ptr<FirestoreClient> client = cloud_facade::build_client(config);
        // A null client means the configuration is not ready; throwing CloudUnavailableError with
        // why_not_ready makes this a failed run with a reason.
        if (!client) {
            throw CloudUnavailableError(config.why_not_ready());
        }
        // A short limit makes the "timeout" row finish early: 3000 ms runs out long before the
        // 8000 ms delayed response arrives.
        client->set_timeout_ms(timeout_ms);
        SyncEngine engine(session, *client);
        // before_pull receives the collection name before each pull step, so a fault row can
        // inject its fault exactly when "products" is pulled.
        engine.before_pull = before_pull;
        return engine.run();
    };
}

} // namespace

// The settings view as the window sees it: two signals and three slots.
class FakeSettingsView : public QWidget {
    Q_OBJECT
public:
    // Slot calls in the order they arrived, with refresh_runtime_status followed by its status
    // text, so a test can compare the exact sequence.
    QStringList calls;
public slots:
    void refresh_cloud_status() { calls << QStringLiteral("refresh_cloud_status"); }
    void refresh_runtime_status(const QString& status) { calls << QStringLiteral("refresh_runtime_status ") + status; }
    void set_sync_running() { calls << QStringLiteral("set_sync_running"); }
signals:
    // Tests emit this to act as if the settings view had saved or imported a configuration.
    void cloud_configuration_changed();
    // Tests emit this in place of the settings view's "Synchronizuj teraz".
    void sync_requested();
};

class TestSyncWiring : public QObject {
    Q_OBJECT

    FirestoreStandin m_standin;
    // Created in init and destroyed in cleanup, so each test starts with its own data directory
    // and database.
    std::unique_ptr<testing::TestEnvironment> m_env;
    // A different project for each test (window-1, window-2, …), because m_standin lives for the
    // whole test case and earlier documents must not affect later counts.
    QString m_project;
    int m_counter = 0;

    QString config_path() const { return m_env->path(QStringLiteral("firebase_config.json")); }

    // Writes a service-account key from the shared test key pair, with m_standin's token URI, then
    // an enabled configuration naming m_project and that key. QVERIFY here returns only from this
    // helper, so the caller carries on after a failed write.
    void write_ready_config()
    {
        const QString key = m_env->path(QStringLiteral("firebase-key.json"));
        QVERIFY(testing::write_test_file(
            key, QJsonDocument(testing::service_account_json(testing::shared_test_key_pair(), m_project,
                                                             m_standin.token_uri()))
                     .toJson()));
        const QJsonObject config{{QStringLiteral("enabled"), true},
                                 {QStringLiteral("project_id"), m_project},
                                 {QStringLiteral("service_account_path"), key}};
        QVERIFY(testing::write_test_file(config_path(), QJsonDocument(config).toJson()));
    }

    // Saves through ProductService, so the row and its change notification appear as they would
    // for a user's edit; returns the new row's id.
    static qint64 add_product(const QString& name)
    {
        ProductService products;
        return products.add_product({{QStringLiteral("name"), name}}).id;
    }

    // Products still waiting to be sent; after a successful run this should be 0.
    static int dirty_products()
    {
        db::Session s;
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1")).value_or(0).toInt();
    }

    static QString label(const MainWindow& window) { return window.sync_status_label()->text(); }
    static QString tooltip(const MainWindow& window) { return window.sync_status_label()->toolTip(); }

    // Waits until the window shows the end of a run.
    static bool wait_for_result(const MainWindow& window)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < WAIT_MS) {
            const QString text = label(window);
            // Both conditions must hold: the label shows one of the two end texts and the manager
            // is no longer active, so the next step cannot overlap a run that is still winding
            // down.
            if ((text == QStringLiteral("Zsynchronizowano") || text == QStringLiteral("Błąd synchronizacji")) &&
                !window.sync_manager()->active()) {
                return true;
            }
            // qWait processes events, so results queued by the worker reach the window during the
            // loop.
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Port 0 leaves the choice of port to start; host_port reports it later in init.
        QVERIFY2(m_standin.start(0, &error), qPrintable(error));
        m_standin.set_accept_owner_token(true);
    }

    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        // Points the project root at a path inside the test environment, so only the configuration
        // the test writes is seen.
        cloud_config::testing::override_project_root(m_env->path(QStringLiteral("no-project-root")));
        m_project = QStringLiteral("window-%1").arg(++m_counter);
        // Clears the previous test's faults and recorded requests; counts such as
        // requests().size() start from zero.
        m_standin.reset_faults();
        m_standin.clear_requests();
        // The emulator host variable sends the client's requests to m_standin.
        qputenv(firestore::EMULATOR_HOST_VARIABLE, m_standin.host_port().toUtf8());
        // Runs after the environment exists, so the schema is created in this test's database.
        db::init_db();
    }

    void cleanup()
    {
        QFile::remove(config_path()); // a test may leave an unreadable one
        qunsetenv(firestore::EMULATOR_HOST_VARIABLE);
        // Removes the override, then calls get_config(true) so the next test does not start with
        // this test's configuration.
        cloud_config::testing::override_project_root(std::nullopt);
        cloud_facade::get_config(true);
        m_env.reset();
    }

    void cleanupTestCase() { m_standin.stop(); }

    void without_a_cloud_component()
    {
        // Without a sync manager (nullptr) the wiring shows a fixed label, clears the old tooltip
        // and disables the button; a later change or view switch changes nothing and starts no
        // timer.
        QPushButton button(QStringLiteral("  Synchronizuj"));
        QLabel status;
        status.setToolTip(QStringLiteral("old"));
        SyncWiring wiring(nullptr, &button, &status, {});
        wiring.set_up();
        QCOMPARE(status.text(), QStringLiteral("Chmura: brak modułu"));
        QCOMPARE(status.toolTip(), QString());
        QVERIFY(!button.isEnabled());
        wiring.on_local_change(QStringLiteral("products"));
        wiring.on_view_switched();
        QCOMPARE(status.text(), QStringLiteral("Chmura: brak modułu"));
        QVERIFY(!wiring.local_change_timer()->isActive());
    }

    // Not configured: the button leads to the settings; a local change
    // touches neither the label nor any timer.
    void not_configured()
    {
        MainWindow window;
        auto* settings = new FakeSettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        SyncWiring* wiring = window.sync_wiring();
        QCOMPARE(label(window), QStringLiteral("Chmura: wymaga konfiguracji"));
        QVERIFY(tooltip(window).startsWith(QStringLiteral("Chmura: tryb lokalny. ")));
        // Unconfigured, the tooltip is exactly the manager's status text.
        QCOMPARE(tooltip(window), window.sync_manager()->status_text());
        QVERIFY(window.sync_button()->isEnabled());
        QCOMPARE(window.sync_button()->text(), QStringLiteral("  Skonfiguruj chmurę"));
        // No periodic timer exists while the cloud is not configured.
        QVERIFY(wiring->periodic_timer() == nullptr);

        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);
        add_product(QStringLiteral("Mleko"));
        // Gives the change notification time to arrive; the label must not change.
        QTest::qWait(300);
        QCOMPARE(label(window), QStringLiteral("Chmura: wymaga konfiguracji"));
        QVERIFY(tooltip(window).startsWith(QStringLiteral("Chmura: tryb lokalny. ")));
        QVERIFY(!wiring->local_change_timer()->isActive());
        QVERIFY(wiring->periodic_timer() == nullptr);
        window.switch_view(MainWindow::VIEW_PRODUCTS);
        // Waits past the local-change delay with a margin, so any scheduled run would have started
        // by now.
        QTest::qWait(SyncWiring::LOCAL_CHANGE_DELAY_MS + 500);
        QCOMPARE(started.count(), 0);
        // Nothing was sent to m_standin at all.
        QCOMPARE(m_standin.requests().size(), 0);

        settings->calls.clear();
        // The click switches to the settings view and asks it to refresh its cloud status once,
        // without starting a run.
        QTest::mouseClick(window.sync_button(), Qt::LeftButton);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_SETTINGS);
        QCOMPARE(settings->calls, QStringList{QStringLiteral("refresh_cloud_status")});
        QCOMPARE(started.count(), 0);
    }

    // A data directory holding a ready configuration: the window
    // synchronises while it starts, records the result and reloads the view.
    void ready_configuration_syncs_at_start()
    {
        // Configuration and one dirty product exist before the window is built, so the run at
        // startup has one item to send.
        write_ready_config();
        add_product(QStringLiteral("Mleko"));
        MainWindow window;
        int reloads = 0;
        // The reload hook counts calls; it should run exactly once, after the run.
        window.install_view(MainWindow::VIEW_DASHBOARD, new QWidget, {.reload = [&reloads] { ++reloads; }});
        window.switch_view(MainWindow::VIEW_DASHBOARD);
        // The label already shows a run right after construction: the startup run begins while the
        // window is built.
        QCOMPARE(label(window), QStringLiteral("Synchronizacja…"));
        QCOMPARE(tooltip(window), QStringLiteral("Chmura: połączono z projektem '%1'.").arg(m_project));
        QVERIFY(window.sync_button()->isEnabled());
        QCOMPARE(window.sync_button()->text(), QStringLiteral("  Synchronizuj"));
        QTimer* periodic = window.sync_wiring()->periodic_timer();
        QVERIFY(periodic != nullptr);
        // Repeats every 30000 ms once the cloud is ready.
        QCOMPARE(periodic->interval(), 30000);
        QVERIFY(periodic->isActive());
        QVERIFY(!periodic->isSingleShot());

        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Zsynchronizowano"));
        QCOMPARE(tooltip(window), QStringLiteral("Zsynchronizowano: wysłano 1, pobrano 1 (odczyty: 1, zapisy: 1)."));
        QCOMPARE(reloads, 1);
        QCOMPARE(dirty_products(), 0);
        const QVariantMap runtime = app_config::get_sync_runtime();
        // The result text is saved to the runtime settings as well as shown in the tooltip.
        QCOMPARE(runtime.value(QStringLiteral("last_result")).toString(), tooltip(window));
        QVERIFY(runtime.value(QStringLiteral("last_result_ok")).toBool());
        // last_success has the form dd.MM.yyyy, hh:mm, e.g. "05.03.2024, 14:07".
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d$"))
                     .match(runtime.value(QStringLiteral("last_success")).toString())
                     .hasMatch(),
                 qPrintable(runtime.value(QStringLiteral("last_success")).toString()));
    }

    // Five saves within half a second: one run, about 750 ms after the last.
    void burst_of_saves_gives_one_run()
    {
        write_ready_config();
        MainWindow window;
        // Waits for the startup run first, so the burst meets an idle manager.
        QVERIFY(wait_for_result(window));
        CloudSyncManager* manager = window.sync_manager();
        QElapsedTimer clock;
        clock.start();
        qint64 last_save = 0;
        qint64 started_at = -1;
        int starts = 0;
        // Only the first start's time is kept; later starts only raise the count.
        connect(manager, &CloudSyncManager::started, this, [&] {
            if (++starts == 1) {
                started_at = clock.elapsed();
            }
        });

        qint64 longest_gap = 0;
        for (int i = 0; i < 5; ++i) {
            if (i > 0) {
                QTest::qWait(100);
                // The gap between two saves; if the machine stalled for nearly the whole delay,
                // the timer could fire inside the burst.
                longest_gap = std::max(longest_gap, clock.elapsed() - last_save);
            }
            add_product(QStringLiteral("Produkt %1").arg(i));
            last_save = clock.elapsed();
            // Processing events delivers each save's notification: the label and tooltip change
            // and the local-change timer restarts.
            QCoreApplication::processEvents(); // the notification reaches the window
            QCOMPARE(label(window), QStringLiteral("Zmiany oczekują na synchronizację…"));
            QCOMPARE(tooltip(window), QStringLiteral("Automatyczna synchronizacja lokalnej zmiany: products"));
            QVERIFY(window.sync_wiring()->local_change_timer()->isActive());
        }
        // With the 750 ms delay named above, a gap of 650 ms or more skips the test rather than
        // failing it.
        if (longest_gap >= SyncWiring::LOCAL_CHANGE_DELAY_MS - 100) {
            QSKIP("The test was paused between two saves for about the whole delay; the burst did not happen.");
        }
        QCOMPARE(starts, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts, 1, WAIT_MS);
        // Timers may fire up to 5 % early; they never fire before that.
        QVERIFY2(started_at - last_save >= SyncWiring::LOCAL_CHANGE_DELAY_MS * 95 / 100 - 10,
                 qPrintable(QString::number(started_at - last_save)));
        QVERIFY(wait_for_result(window));
        // All five saves went in the one run.
        QCOMPARE(tooltip(window), QStringLiteral("Zsynchronizowano: wysłano 5, pobrano 5 (odczyty: 5, zapisy: 5)."));
        // What the run itself wrote publishes nothing: no further run follows.
        QTest::qWait(SyncWiring::LOCAL_CHANGE_DELAY_MS * 2);
        QCOMPARE(starts, 1);
        QCOMPARE(dirty_products(), 0);
    }

    // Within 20 s of a success a view switch or the periodic timer starts
    // nothing; after a failure the next one syncs at once.
    void throttle_and_retry()
    {
        write_ready_config();
        MainWindow window;
        // Replaces the manager's clock with a value the test moves by hand; the 21.0 steps pass
        // the 20 s throttle described above.
        double now = 500.0;
        window.sync_manager()->set_clock([&now] { return now; });
        QVERIFY(wait_for_result(window));
        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);

        window.switch_view(MainWindow::VIEW_PRODUCTS);
        // Emitting timeout through invokeMethod runs the periodic handler at once instead of after
        // 30 s; the call returns false if no such signal exists.
        QVERIFY(QMetaObject::invokeMethod(window.sync_wiring()->periodic_timer(), "timeout"));
        // Both the view switch and the timer came within the throttle of the startup success.
        QCOMPARE(started.count(), 0);

        now += 21.0;
        window.switch_view(MainWindow::VIEW_DIETS);
        // The count is already 1 when switch_view returns, so the start happens during that call.
        QCOMPARE(started.count(), 1);
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Zsynchronizowano"));

        now += 21.0;
        // Only the next request fails, so the run after this one is served normally.
        m_standin.fail_next_request(500, QByteArrayLiteral("{\"error\": {\"message\": \"awaria serwera\"}}"));
        QVERIFY(QMetaObject::invokeMethod(window.sync_wiring()->periodic_timer(), "timeout"));
        QCOMPARE(started.count(), 2);
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Błąd synchronizacji"));
        QVERIFY2(tooltip(window).startsWith(QStringLiteral("Błąd synchronizacji: ")), qPrintable(tooltip(window)));
        QVERIFY2(tooltip(window).contains(QStringLiteral("HTTP 500")), qPrintable(tooltip(window)));
        QVERIFY(!app_config::get_sync_runtime().value(QStringLiteral("last_result_ok")).toBool());

        // No throttle follows a failure, so this switch starts a run without the clock moving.
        window.switch_view(MainWindow::VIEW_PLANNER); // the clock has not moved
        QCOMPARE(started.count(), 3);
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Zsynchronizowano"));
    }

    // Faults during a run: the window shows the error with its text, keeps
    // handling events meanwhile, keeps the local data, and the next trigger
    // retries.
    void faults_show_the_error_and_the_next_trigger_retries_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message_part");
        // The key "500" uses fail_commit with status 503, so the expected text is "HTTP 503".
        QTest::newRow("server error") << "500" << "HTTP 503";
        QTest::newRow("connections closed") << "drop" << "Błąd połączenia z serwerem";
        QTest::newRow("no answer") << "timeout" << "Przekroczono czas oczekiwania";
    }

    void faults_show_the_error_and_the_next_trigger_retries()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message_part);
        MainWindow window;
        auto* settings = new FakeSettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        CloudSyncManager* manager = window.sync_manager();
        // The worker-side closures keep a plain pointer; m_standin is a member and outlives the
        // window.
        FirestoreStandin* standin = &m_standin;
        if (fault == QLatin1String("500")) {
            // The commit is rejected with 503, so both products stay dirty.
            m_standin.fail_commit(1, 503, QByteArrayLiteral("{\"error\": {\"message\": \"przeciążenie\"}}"));
        } else if (fault == QLatin1String("drop")) {
            manager->set_run_function(engine_run(10000, [standin](const QString& collection) {
                if (collection == QLatin1String("products")) {
                    // Called on the worker thread, as the pull of "products" begins.
                    standin->set_drop_connections(true);
                }
            }));
        } else {
            // Pairs the 3000 ms request limit with an 8000 ms delay, so the request times out.
            manager->set_run_function(engine_run(3000, [standin](const QString& collection) {
                if (collection == QLatin1String("products")) {
                    standin->delay_next_response(8000);
                }
            }));
        }
        // Products are saved before any configuration exists; the window therefore starts
        // unconfigured, and the signal below starts the first run.
        add_product(QStringLiteral("Mleko"));
        add_product(QStringLiteral("Chleb"));
        write_ready_config();
        emit settings->cloud_configuration_changed(); // "imported" in the settings
        QCOMPARE(label(window), QStringLiteral("Synchronizacja…"));
        if (fault == QLatin1String("timeout")) {
            // The interface thread keeps running while the worker waits.
            bool handled_while_busy = false;
            // The single shot runs on the interface thread during the run; it can see busy() only
            // if that thread is not blocked by the worker.
            QTimer::singleShot(100, this, [&] { handled_while_busy = manager->busy(); });
            QTRY_VERIFY_WITH_TIMEOUT(handled_while_busy, WAIT_MS);
            // A view switch still completes while the worker is stuck.
            window.switch_view(MainWindow::VIEW_PRODUCTS);
            QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);
        }
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Błąd synchronizacji"));
        QVERIFY2(tooltip(window).startsWith(QStringLiteral("Błąd synchronizacji: ")), qPrintable(tooltip(window)));
        QVERIFY2(tooltip(window).contains(message_part), qPrintable(tooltip(window)));
        // The settings view was given the final status text.
        QVERIFY(settings->calls.contains(QStringLiteral("refresh_runtime_status ") + manager->status_text()));
        {
            db::Session s;
            QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).value_or(0).toInt(), 2);
        }
        // Only the rejected commit leaves both rows dirty; in the other rows the fault hits the
        // products pull and both are expected clean.
        QCOMPARE(dirty_products(), fault == QLatin1String("500") ? 2 : 0);

        m_standin.reset_faults();
        // Back to the facade's normal run, so the click below runs against a healthy server.
        manager->set_run_function([](db::Session& session) { return cloud_facade::sync_blocking(session); });
        QTest::mouseClick(window.sync_button(), Qt::LeftButton);
        QCOMPARE(label(window), QStringLiteral("Synchronizacja…"));
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Zsynchronizowano"));
        QCOMPARE(dirty_products(), 0);
    }

    // A configuration that cannot be read any more: local mode with the
    // error, the button disabled, local work goes on; a readable one again
    // brings the cloud back.
    void unreadable_configuration_gives_local_mode()
    {
        write_ready_config();
        MainWindow window;
        auto* settings = new FakeSettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        QVERIFY(wait_for_result(window));

        // "[]" is valid JSON but not an object, so reading the configuration fails.
        QVERIFY(testing::write_test_file(config_path(), QByteArrayLiteral("[]")));
        settings->calls.clear();
        emit settings->cloud_configuration_changed();
        QCOMPARE(label(window), QStringLiteral("Tryb lokalny (bez chmury)"));
        QVERIFY2(tooltip(window).startsWith(QStringLiteral("Nie można wczytać konfiguracji: ")),
                 qPrintable(tooltip(window)));
        QVERIFY2(tooltip(window).contains(QStringLiteral("nie zawiera obiektu JSON")), qPrintable(tooltip(window)));
        QVERIFY(!window.sync_button()->isEnabled());
        // An unreadable configuration makes no calls into the settings view.
        QCOMPARE(settings->calls, QStringList{});
        // Work goes on locally; nothing tries to reach the cloud.
        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);
        const qint64 id = add_product(QStringLiteral("Mleko"));
        QVERIFY(id > 0);
        QCoreApplication::processEvents();
        QCOMPARE(label(window), QStringLiteral("Tryb lokalny (bez chmury)"));
        QVERIFY(!window.sync_wiring()->local_change_timer()->isActive());
        window.switch_view(MainWindow::VIEW_PRODUCTS);
        // Neither the periodic timer nor the disabled button may start a run.
        QVERIFY(QMetaObject::invokeMethod(window.sync_wiring()->periodic_timer(), "timeout"));
        QTest::mouseClick(window.sync_button(), Qt::LeftButton); // disabled
        QTest::qWait(SyncWiring::LOCAL_CHANGE_DELAY_MS + 500);
        QCOMPARE(started.count(), 0);
        QCOMPARE(label(window), QStringLiteral("Tryb lokalny (bez chmury)"));
        // The product stays dirty until the cloud is back.
        QCOMPARE(dirty_products(), 1);

        write_ready_config();
        emit settings->cloud_configuration_changed();
        // The button is enabled as soon as the signal is handled, before any run ends.
        QVERIFY(window.sync_button()->isEnabled());
        QVERIFY(wait_for_result(window));
        QCOMPARE(label(window), QStringLiteral("Zsynchronizowano"));
        QCOMPARE(dirty_products(), 0);
    }

    // The settings view's hooks and its "Synchronizuj teraz".
    void settings_view_hooks()
    {
        write_ready_config();
        MainWindow window;
        QVERIFY(wait_for_result(window));
        auto* settings = new FakeSettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        const QString status = window.sync_manager()->status_text();
        // Installing the view refreshes it at once: cloud status first, then the manager's current
        // status text.
        QCOMPARE(settings->calls, (QStringList{QStringLiteral("refresh_cloud_status"),
                                               QStringLiteral("refresh_runtime_status ") + status}));
        settings->calls.clear();
        add_product(QStringLiteral("Mleko"));
        emit settings->sync_requested();
        QVERIFY(wait_for_result(window));
        // A requested run first marks the view as running, then refreshes it with the same two
        // calls when it ends.
        QCOMPARE(settings->calls, (QStringList{QStringLiteral("set_sync_running"),
                                               QStringLiteral("refresh_cloud_status"),
                                               QStringLiteral("refresh_runtime_status ") + status}));
        QCOMPARE(dirty_products(), 0);
    }

    // During an update pause a local change waits; it runs when the pause
    // ends, and the periodic timer runs again.
    void update_pause_holds_runs()
    {
        write_ready_config();
        MainWindow window;
        QVERIFY(wait_for_result(window));
        SyncWiring* wiring = window.sync_wiring();
        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);
        // Pausing stops the periodic timer as well as holding local changes.
        wiring->set_update_paused(true);
        QVERIFY(wiring->update_paused());
        QVERIFY(!wiring->periodic_timer()->isActive());
        add_product(QStringLiteral("Mleko"));
        // Waits past the local-change delay; the change must still be held.
        QTest::qWait(SyncWiring::LOCAL_CHANGE_DELAY_MS + 500);
        QCOMPARE(started.count(), 0);
        QCOMPARE(dirty_products(), 1);
        wiring->set_update_paused(false);
        QVERIFY(wiring->periodic_timer()->isActive());
        // Ending the pause starts the held run.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WAIT_MS);
        QVERIFY(wait_for_result(window));
        QCOMPARE(dirty_products(), 0);
    }

    // The cloud's configuration changes while an update holds the
    // synchronisation (the settings view saved it): the button stays
    // disabled and no periodic run starts until the update ends; then the
    // button follows the configuration read meanwhile, not the one before.
    void configuration_read_during_an_update_pause_data()
    {
        QTest::addColumn<bool>("ready_before");
        QTest::addColumn<QByteArray>("config_meanwhile"); // empty: a ready configuration
        QTest::addColumn<bool>("enabled_after");
        QTest::addColumn<QString>("label_after");

        // Unconfigured at first, ready during the pause: afterwards the button offers a run and
        // the run succeeds.
        QTest::newRow("configured during the pause")
            << false << QByteArray() << true << QStringLiteral("Zsynchronizowano");
        // Ready at first, unreadable during the pause: afterwards the button stays disabled in
        // local mode.
        QTest::newRow("unreadable during the pause")
            << true << QByteArrayLiteral("[]") << false << QStringLiteral("Tryb lokalny (bez chmury)");
    }

    void configuration_read_during_an_update_pause()
    {
        QFETCH(bool, ready_before);
        QFETCH(QByteArray, config_meanwhile);
        QFETCH(bool, enabled_after);
        QFETCH(QString, label_after);

        if (ready_before)
            write_ready_config();
        MainWindow window;
        auto* settings = new FakeSettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        if (ready_before)
            QVERIFY(wait_for_result(window));
        QVERIFY(window.sync_button()->isEnabled());

        // The window's own pause, as an update would use it; it disables the button at once.
        window.pause_sync_for_update();
        QVERIFY(!window.sync_button()->isEnabled());
        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);
        if (config_meanwhile.isEmpty())
            write_ready_config();
        else
            QVERIFY(testing::write_test_file(config_path(), config_meanwhile));
        emit settings->cloud_configuration_changed();
        QVERIFY(!window.sync_button()->isEnabled());
        QTimer* periodic = window.sync_wiring()->periodic_timer();
        // With no configuration before the pause there may be no periodic timer at all.
        QVERIFY(periodic == nullptr || !periodic->isActive());
        QTest::qWait(300);
        QCOMPARE(started.count(), 0);

        window.resume_sync_after_update();
        // The button now follows the configuration read during the pause.
        QCOMPARE(window.sync_button()->isEnabled(), enabled_after);
        if (enabled_after) {
            QCOMPARE(window.sync_button()->text(), QStringLiteral("  Synchronizuj"));
            QVERIFY(window.sync_wiring()->periodic_timer()->isActive());
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WAIT_MS);
            QVERIFY(wait_for_result(window));
        }
        QCOMPARE(label(window), label_after);
    }

    // A hold taken from a widget inside the window (a restore) keeps runs
    // away until it ends.
    void hold_from_inside_the_window()
    {
        write_ready_config();
        MainWindow window;
        auto* page = new QWidget;
        window.install_view(MainWindow::VIEW_SETTINGS, page);
        QVERIFY(wait_for_result(window));
        QSignalSpy started(window.sync_manager(), &CloudSyncManager::started);
        {
            // The hold lasts while this object exists; neither the save nor the click may start a
            // run inside this block.
            const SyncHold hold(page, QStringLiteral("restore"));
            add_product(QStringLiteral("Mleko"));
            QTest::mouseClick(window.sync_button(), Qt::LeftButton);
            QTest::qWait(SyncWiring::LOCAL_CHANGE_DELAY_MS + 500);
            QCOMPARE(started.count(), 0);
        }
        // Leaving the block releases the hold and the held change then runs once.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WAIT_MS);
        QVERIFY(wait_for_result(window));
        QCOMPARE(dirty_products(), 0);
    }

    // Closing during a run hides the window at once and closes it when the
    // worker has finished; a second close request meanwhile changes nothing.
    void closing_during_a_run()
    {
        write_ready_config();
        add_product(QStringLiteral("Mleko"));
        // Delays the startup run's response, so the run is still busy when the window is closed.
        m_standin.delay_next_response(2500);
        auto* window = new MainWindow;
        // The window deletes itself once it finally closes; alive becomes null then.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> alive(window);
        QStringList events;
        CloudSyncManager* manager = window->sync_manager();
        connect(manager, &CloudSyncManager::idle, this, [&] { events << QStringLiteral("idle"); });
        connect(manager, &CloudSyncManager::finished, this, [&] { events << QStringLiteral("finished"); });
        connect(window, &QObject::destroyed, this, [&] { events << QStringLiteral("destroyed"); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(manager->busy());
        // Hiding the window does not end the application.
        QSignalSpy last_window_closed(qApp, &QGuiApplication::lastWindowClosed);

        // close returns false: the window hides but waits for the worker instead of closing.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(window->orderly_close()->waiting());
        // The orderly close waits only for the manager, which is now stopping.
        QCOMPARE(window->orderly_close()->pending_components(), QList<QObject*>{manager});
        QVERIFY(manager->stopping());
        QTest::qWait(200);
        QVERIFY(alive);
        // A second request while waiting changes nothing and deletes nothing.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(events, QStringList{});
        // Hiding the window has not emitted lastWindowClosed, so the application keeps running.
        QCOMPARE(last_window_closed.count(), 0);

        // The application's own event loop ends when the run has finished
        // and the window has closed.
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 7 marks a timeout; 0 means the loop ended on its own once the window closed.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        guard.start(WAIT_MS);
        QCOMPARE(QCoreApplication::exec(), 0);
        guard.stop();
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), WAIT_MS);
        // The manager went idle before the window was destroyed, and no "finished" was recorded.
        QCOMPARE(events, (QStringList{QStringLiteral("idle"), QStringLiteral("destroyed")}));
        QCOMPARE(dirty_products(), 0); // the run completed
    }

    void closing_without_a_run_closes_at_once()
    {
        write_ready_config();
        MainWindow window;
        QVERIFY(wait_for_result(window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A clean close removes the window's change listener; exactly one registration goes away.
        const int listeners = change_notifications::registered_count();
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.orderly_close()->waiting());
        QCOMPARE(change_notifications::registered_count(), listeners - 1);
    }
};

QTEST_MAIN(TestSyncWiring)
#include "test_sync_wiring.moc"
