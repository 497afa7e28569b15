// The sync manager against the local Firestore stand-in: runs on worker
// threads, follow-up runs, the throttle, holds, shutdown, and faults in the
// middle of a run.

#include "sync_fixture.h"

#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_facade.h"
#include "core/cloud/cloud_sync_manager.h"
#include "core/cloud/firestore_client.h"
#include "core/cloud/sync_engine.h"
#include "core/database/connection.h"
#include "core/database/data_tools.h"
#include "core/database/migrations.h"
#include "support/firestore/firestore_standin.h"
#include "support/firestore/test_service_key.h"
#include "support/test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace vantorelle;
using namespace sync_fixture;
using vantorelle::testing::FirestoreStandin;

namespace {

constexpr int WAIT_MS = 30000; // generous: the machine may be busy

// What the facade's sync_blocking does, with a shorter request time-out and
// a hook at the start of each pull step (on the worker thread).
CloudSyncManager::RunFunction engine_run(int timeout_ms, std::function<void(const QString&)> before_pull)
{
    // The lambda is called later by the manager, after engine_run has returned, so the time-out
    // and the hook are captured by value. Each call builds its own config, client and engine, so
    // nothing is shared between runs.
    return [timeout_ms, before_pull](db::Session& session) {
        const CloudConfig config = cloud_facade::get_config();
        std::unique_ptr<FirestoreClient> client = cloud_facade::build_client(config);
        if (!client) {
            // An unready config ends the run by throwing, and why_not_ready() becomes the error's
            // text. No request is sent in that case.
            throw CloudUnavailableError(config.why_not_ready());
        }
        // The time-out is set before the engine is built, so it covers every request of this run.
        // The timeout fault pairs 1000 ms here with a 4000 ms delay on the product pull, so that
        // pull is the request that runs out of time.
        client->set_timeout_ms(timeout_ms);
        SyncEngine engine(session, *client);
        // The engine calls this hook with the collection name before each pull. This lets a test
        // arm a fault after every push has been committed but before one particular pull.
        engine.before_pull = before_pull;
        return engine.run();
    };
}

} // namespace

class TestCloudSyncManager : public QObject {
    Q_OBJECT

    FirestoreStandin m_standin;
    // Created by init() and destroyed by cleanup(). The key, the config and the backup file are
    // all paths inside it.
    std::unique_ptr<testing::TestEnvironment> m_env;
    QString m_project;
    int m_counter = 0;

    // The service-account key file lives inside the current test environment. The same path is
    // written into the config and is deleted by the "unready" fault.
    QString key_path() const { return m_env->path(QStringLiteral("firebase-key.json")); }

    void write_ready_config()
    {
        QVERIFY(testing::write_test_file(
            key_path(), QJsonDocument(testing::service_account_json(testing::shared_test_key_pair(), m_project,
                                                                   m_standin.token_uri()))
                            .toJson()));
        const QJsonObject config{{QStringLiteral("enabled"), true},
                                 {QStringLiteral("project_id"), m_project},
                                 {QStringLiteral("service_account_path"), key_path()}};
        QVERIFY(testing::write_test_file(m_env->path(QStringLiteral("firebase_config.json")),
                                         QJsonDocument(config).toJson()));
        cloud_facade::get_config(true);
    }

    // Two diets and two products, all dirty (as the services leave them).
    void add_local_records()
    {
        // The session is scoped to the helper, so it is released before the manager's worker opens
        // its own.
        db::Session s;
        add_diet(s, QStringLiteral("Interna"), QStringLiteral("Podstawowa"));
        add_diet(s, QStringLiteral("Interna"), QStringLiteral("Cukrzycowa"));
        add_product(s, QStringLiteral("Mleko"));
        add_product(s, QStringLiteral("Chleb"));
    }

    // Counts dirty products plus dirty diet types in one query. After add_local_records it is 4
    // (two of each), and after a complete run it is 0.
    static int dirty_rows()
    {
        db::Session s;
        return count(s, QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE dirty = 1) + "
                                       "(SELECT COUNT(*) FROM diet_types WHERE dirty = 1)"));
    }

    // Every local record has its document on the server.
    void expect_every_record_on_the_server()
    {
        db::Session s;
        // Pairs each local table with its server collection: diet_types rows are stored in the
        // "diets" collection, products in "products".
        for (const auto& [table, collection] : {std::pair{QStringLiteral("products"), QStringLiteral("products")},
                                                std::pair{QStringLiteral("diet_types"), QStringLiteral("diets")}}) {
            QSqlQuery q = s.exec(QStringLiteral("SELECT uid FROM %1").arg(table));
            int rows = 0;
            while (q.next()) {
                ++rows;
                // On failure the message names the missing document as collection/uid.
                QVERIFY2(m_standin.document(m_project, collection, q.value(0).toString()).has_value(),
                         qPrintable(collection + QLatin1Char('/') + q.value(0).toString()));
            }
            // Each table must have exactly the two rows from add_local_records, so an empty table
            // cannot pass the loop with no checks.
            QCOMPARE(rows, 2);
        }
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_standin.start(0, &error), qPrintable(error));
        m_standin.set_accept_owner_token(true);
    }

    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        cloud_config::testing::override_project_root(m_env->path(QStringLiteral("no-project-root")));
        // The increment happens before formatting, so the first test uses manager-1.
        m_project = QStringLiteral("manager-%1").arg(++m_counter);
        // Faults and the request log from the previous test are cleared. This is why
        // nothing_runs_without_a_ready_cloud can expect zero requests.
        m_standin.reset_faults();
        m_standin.clear_requests();
        qputenv(firestore::EMULATOR_HOST_VARIABLE, m_standin.host_port().toUtf8());
        db::init_db();
        cloud_facade::get_config(true);
    }

    // Undoes init() in reverse order. The environment is dropped last, after get_config(true) has
    // been called with the project-root override cleared.
    void cleanup()
    {
        qunsetenv(firestore::EMULATOR_HOST_VARIABLE);
        cloud_config::testing::override_project_root(std::nullopt);
        cloud_facade::get_config(true);
        m_env.reset();
    }

    void cleanupTestCase() { m_standin.stop(); }

    void a_run_reports_its_result_then_synced()
    {
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QVERIFY(manager.available());
        // With a ready config, the status text names the project written by write_ready_config.
        QCOMPARE(manager.status_text(), QStringLiteral("Chmura: połączono z projektem '%1'.").arg(m_project));
        QStringList events;
        connect(&manager, &CloudSyncManager::started, this, [&] { events << QStringLiteral("started"); });
        connect(&manager, &CloudSyncManager::finished, this,
                [&](const QString& status) { events << QStringLiteral("finished ") + status; });
        connect(&manager, &CloudSyncManager::synced, this, [&] { events << QStringLiteral("synced"); });

        manager.sync();
        // started has already been emitted when sync() returns. finished and synced only appear
        // once the event loop runs.
        QCOMPARE(events, QStringList{QStringLiteral("started")});
        QVERIFY(manager.active());
        // QTRY processes events while it waits, and that is what lets the run's clean-up happen.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        // Four sent and four pulled match the four dirty rows (two diets, two products) from
        // add_local_records.
        const QString expected =
            QStringLiteral("Zsynchronizowano: wysłano 4, pobrano 4 (odczyty: 4, zapisy: 4).");
        // The order is fixed: finished carries the status, and synced follows it.
        QCOMPARE(events, (QStringList{QStringLiteral("started"), QStringLiteral("finished ") + expected,
                                      QStringLiteral("synced")}));
        QCOMPARE(manager.last_status(), expected);
        QCOMPARE(dirty_rows(), 0);
        expect_every_record_on_the_server();
    }

    // No config is written here, so the manager starts in local mode.
    void nothing_runs_without_a_ready_cloud()
    {
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy started(&manager, &CloudSyncManager::started);
        QVERIFY(!manager.available());
        QVERIFY(manager.status_text().startsWith(QStringLiteral("Chmura: tryb lokalny. ")));
        manager.sync();
        manager.maybe_sync();
        QCOMPARE(started.count(), 0);
        QVERIFY(!manager.active());
        QVERIFY(!manager.pending_sync());
        QCOMPARE(m_standin.requests().size(), 0);
    }

    // Three requests during one run give exactly one more run, which starts
    // only once the first run has been cleaned up.
    void requests_during_a_run_give_one_follow_up()
    {
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy finished(&manager, &CloudSyncManager::finished);
        int starts = 0;
        int finished_before_second_start = -1;
        connect(&manager, &CloudSyncManager::started, this, [&] {
            if (++starts == 2) {
                finished_before_second_start = finished.count();
            }
        });
        // The delay keeps the first run in progress while the next three sync() calls arrive.
        m_standin.delay_next_response(1500);
        manager.sync();
        QVERIFY(manager.busy());
        manager.sync();
        manager.sync();
        manager.sync();
        // The three extra calls collapse into one pending flag and do not start another worker.
        QVERIFY(manager.pending_sync());
        QCOMPARE(starts, 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WAIT_MS);
        // By the time the second run starts, the first run's finished signal has already been
        // emitted.
        QCOMPARE(finished_before_second_start, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        // The extra second shows that no third run starts from the three requests.
        QTest::qWait(1000);
        QCOMPARE(starts, 2);
        QCOMPARE(finished.count(), 2);
        QVERIFY(finished.at(1).at(0).toString().startsWith(QStringLiteral("Zsynchronizowano: ")));
    }

    // The thread has ended but its clean-up has not run yet: both sync() and
    // maybe_sync() queue a follow-up instead of starting a second worker.
    void finishing_run_queues_a_follow_up_data()
    {
        QTest::addColumn<bool>("throttled");
        QTest::newRow("sync()") << false;
        QTest::newRow("maybe_sync()") << true;
    }

    // busy() turns false as soon as the worker thread ends. active() stays true until the clean-up
    // runs in the event loop. A request made in that gap must still queue a follow-up.
    void finishing_run_queues_a_follow_up()
    {
        QFETCH(bool, throttled);
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy started(&manager, &CloudSyncManager::started);
        QSignalSpy finished(&manager, &CloudSyncManager::finished);
        manager.sync();
        QElapsedTimer waited;
        waited.start();
        while (manager.busy() && waited.elapsed() < WAIT_MS) {
            // Sleeping rather than calling qWait keeps the event loop from running, which holds
            // the manager in the busy-false, active-true state.
            QThread::msleep(5); // no events: the clean-up cannot run
        }
        QVERIFY(!manager.busy());
        QVERIFY(manager.active());
        if (throttled) {
            // maybe_sync() also queues in this state, even though it queues nothing while busy()
            // is true.
            manager.maybe_sync();
        } else {
            manager.sync();
        }
        QCOMPARE(started.count(), 1);
        QVERIFY(manager.pending_sync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QCOMPARE(started.count(), 2);
    }

    // Within 20 s of a successful run nothing starts; after a failed run the
    // next call syncs at once. A run going on is never queued behind.
    void throttle_counts_successes_only()
    {
        write_ready_config();
        add_local_records();
        // A fake clock in seconds; the manager reads it only through set_clock, so the test
        // decides how much time has passed.
        double now = 1000.0;
        CloudSyncManager manager;
        manager.set_clock([&now] { return now; });
        QSignalSpy started(&manager, &CloudSyncManager::started);
        QSignalSpy finished(&manager, &CloudSyncManager::finished);

        manager.maybe_sync(); // never synced: runs
        QCOMPARE(started.count(), 1);
        // While a run is in progress, maybe_sync() neither starts a run nor sets pending_sync.
        manager.maybe_sync(); // busy: nothing, and nothing queued
        QVERIFY(!manager.pending_sync());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QVERIFY(finished.at(0).at(0).toString().startsWith(QStringLiteral("Zsynchronizowano: ")));

        // At 1019.9, 19.9 s have passed since the success at 1000.0. That is under the default 20
        // s, so maybe_sync() does nothing.
        now += 19.9;
        manager.maybe_sync();
        QCOMPARE(started.count(), 1);
        // A 5.0 s interval has passed within those 19.9 s, so this run starts, and its success is
        // recorded at 1019.9.
        manager.maybe_sync(5.0); // a shorter interval has passed
        QCOMPARE(started.count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);

        // Now is 1040.0, which is 20.1 s after the last success at 1019.9, so the default interval
        // has passed.
        now += 20.1;
        m_standin.fail_next_request(500, QByteArrayLiteral("{\"error\": {\"message\": \"awaria\"}}"));
        manager.maybe_sync();
        QCOMPARE(started.count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QVERIFY2(finished.at(2).at(0).toString().startsWith(QStringLiteral("Błąd synchronizacji: ")),
                 qPrintable(finished.at(2).at(0).toString()));

        // If the failure had counted as a sync at 1040.0, no time would have passed and nothing
        // would start. The run starts, which shows that only successes reset the throttle.
        manager.maybe_sync(); // the clock has not moved: a failure does not throttle
        QCOMPARE(started.count(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QVERIFY(finished.at(3).at(0).toString().startsWith(QStringLiteral("Zsynchronizowano: ")));
        // The success at 1040.0 now throttles, with 0 s passed.
        manager.maybe_sync();
        QCOMPARE(started.count(), 4);
        QCOMPARE(finished.count(), 4);
    }

    // A fault in the middle of a run: reported with the error's text, the
    // steps finished before it stay committed, nothing local is lost, and the
    // next request runs again and completes the work.
    void faults_mid_run_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message_part");
        // Only the second commit fails. The diets are committed first, which the dirty counts
        // below rely on: the diets end up clean and the products stay dirty.
        QTest::newRow("server error on the second commit") << "500" << "HTTP 500";
        QTest::newRow("connections closed from the product pull") << "drop" << "Błąd połączenia z serwerem";
        QTest::newRow("no answer to the product pull") << "timeout" << "Przekroczono czas oczekiwania";
        QTest::newRow("key removed after the request") << "unready" << "";
    }

    void faults_mid_run()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message_part);
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy finished(&manager, &CloudSyncManager::finished);
        QSignalSpy synced(&manager, &CloudSyncManager::synced);
        FirestoreStandin* standin = &m_standin;
        const QString key = key_path();
        if (fault == QLatin1String("500")) {
            m_standin.fail_commit(2, 500, QByteArrayLiteral("{\"error\": {\"message\": \"awaria serwera\"}}"));
        } else if (fault == QLatin1String("drop")) {
            // Connections start being dropped only when the product pull begins, after both pushes
            // and the diet pull have gone through.
            manager.set_run_function(engine_run(10000, [standin](const QString& collection) {
                if (collection == QLatin1String("products")) {
                    standin->set_drop_connections(true);
                }
            }));
        } else if (fault == QLatin1String("timeout")) {
            manager.set_run_function(engine_run(1000, [standin](const QString& collection) {
                if (collection == QLatin1String("products")) {
                    standin->delay_next_response(4000);
                }
            }));
        } else {
            // The key is deleted when the run starts, so the facade finds the cloud not ready
            // before it sends anything. All four rows stay dirty.
            manager.set_run_function([key](db::Session& session) {
                QFile::remove(key);
                return cloud_facade::sync_blocking(session);
            });
        }

        manager.sync();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        const QString status = finished.at(0).at(0).toString();
        QVERIFY2(status.startsWith(QStringLiteral("Błąd synchronizacji: ")), qPrintable(status));
        // The message_part for the unready case is empty, so this check makes sure that some text
        // follows the failure prefix.
        QVERIFY2(status.size() > QStringLiteral("Błąd synchronizacji: ").size(), qPrintable(status));
        QVERIFY2(status.contains(message_part), qPrintable(status));
        QCOMPARE(synced.count(), 0);
        if (fault == QLatin1String("unready")) {
            // The reported text is the prefix followed by exactly the config's reason.
            QCOMPARE(status, QStringLiteral("Błąd synchronizacji: ") + cloud_facade::get_config().why_not_ready());
        }
        {
            db::Session s;
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM products")), 2);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM diet_types")), 2);
            // A failing push leaves its rows dirty; a failing pull comes after
            // every push was committed.
            const int dirty_products = count(s, QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1"));
            const int dirty_diets = count(s, QStringLiteral("SELECT COUNT(*) FROM diet_types WHERE dirty = 1"));
            if (fault == QLatin1String("500")) {
                QCOMPARE(dirty_diets, 0);
                QCOMPARE(dirty_products, 2);
            } else if (fault == QLatin1String("unready")) {
                QCOMPARE(dirty_diets + dirty_products, 4);
            } else {
                QCOMPARE(dirty_diets + dirty_products, 0);
            }
        }

        // The next request retries.
        m_standin.reset_faults();
        if (fault == QLatin1String("unready")) {
            // The key was deleted during the failed run, so it is written again before the retry.
            write_ready_config();
        }
        // Swaps in the facade's own sync_blocking, so the retry uses the normal request time-out
        // and no hook.
        manager.set_run_function([](db::Session& session) { return cloud_facade::sync_blocking(session); });
        manager.sync();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QVERIFY2(finished.at(1).at(0).toString().startsWith(QStringLiteral("Zsynchronizowano: ")),
                 qPrintable(finished.at(1).at(0).toString()));
        QCOMPARE(synced.count(), 1);
        QCOMPARE(dirty_rows(), 0);
        expect_every_record_on_the_server();
    }

    void holds_keep_runs_from_starting()
    {
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy started(&manager, &CloudSyncManager::started);
        // Holds are keyed by name; while any name is held, no run starts.
        manager.hold(QStringLiteral("restore"));
        manager.hold(QStringLiteral("update"));
        manager.sync();
        // Both calls only mark a run as pending.
        manager.maybe_sync();
        QCOMPARE(started.count(), 0);
        QVERIFY(manager.pending_sync());
        // Releasing a name that is not held leaves the other holds and the pending run as they
        // were.
        manager.release(QStringLiteral("other")); // not held: changes nothing
        manager.release(QStringLiteral("restore"));
        // "update" is still held, so after 300 ms the pending run still has not started.
        QTest::qWait(300);
        QCOMPARE(started.count(), 0);
        manager.release(QStringLiteral("update"));
        // Releasing the last hold starts the pending run.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QCOMPARE(dirty_rows(), 0);

        // Released without a request meanwhile: nothing runs.
        manager.hold(QStringLiteral("restore"));
        manager.release(QStringLiteral("restore"));
        QTest::qWait(300);
        QCOMPARE(started.count(), 1);
    }

    void shutdown_without_a_run_is_idle_at_once()
    {
        write_ready_config();
        CloudSyncManager manager;
        QSignalSpy idle(&manager, &CloudSyncManager::idle);
        QSignalSpy started(&manager, &CloudSyncManager::started);
        // With no run in progress, idle is emitted during the shutdown() call itself.
        manager.shutdown();
        QCOMPARE(idle.count(), 1);
        // A second shutdown() does not emit idle again. sync() and maybe_sync() after shutdown
        // start nothing.
        manager.shutdown();
        manager.sync();
        manager.maybe_sync();
        QTest::qWait(200);
        QCOMPARE(idle.count(), 1);
        QCOMPARE(started.count(), 0);
    }

    // The run completes but reports nothing; idle() follows once the
    // worker's thread has ended, exactly once.
    void shutdown_during_a_run()
    {
        write_ready_config();
        add_local_records();
        CloudSyncManager manager;
        QSignalSpy idle(&manager, &CloudSyncManager::idle);
        QSignalSpy finished(&manager, &CloudSyncManager::finished);
        QSignalSpy synced(&manager, &CloudSyncManager::synced);
        m_standin.delay_next_response(1500);
        manager.sync();
        // This request sets pending_sync, and the shutdown that follows clears it.
        manager.sync(); // queued, then dropped by the shutdown
        manager.shutdown();
        // stopping() is true while the run already in progress goes on.
        QVERIFY(manager.stopping());
        QVERIFY(!manager.pending_sync());
        QCOMPARE(idle.count(), 0);
        manager.shutdown();
        // idle comes only after the worker's thread has ended.
        QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, WAIT_MS);
        QVERIFY(!manager.active());
        // The run still completed: finished and synced are not emitted, but last_status holds the
        // success text and the rows were pushed.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(synced.count(), 0);
        QVERIFY2(manager.last_status().startsWith(QStringLiteral("Zsynchronizowano: ")),
                 qPrintable(manager.last_status()));
        QTest::qWait(500);
        QCOMPARE(idle.count(), 1);
        QCOMPARE(dirty_rows(), 0);
        expect_every_record_on_the_server();
    }

    // The worker's session exists only during a run: once the run is over,
    // a restore (which needs the database alone) goes through.
    void database_is_free_between_runs()
    {
        write_ready_config();
        add_local_records();
        const QString backup = m_env->path(QStringLiteral("backup.db"));
        // The backup is taken while all four rows are still dirty, before any run.
        data_tools::backup_database_file(db::db_file_path(), backup);
        CloudSyncManager manager;
        QSignalSpy finished(&manager, &CloudSyncManager::finished);
        manager.sync();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.active(), WAIT_MS);
        QCOMPARE(finished.count(), 1);
        // Releases the database connections of this thread, so that only the worker's session
        // could still be holding the file.
        db::dispose_all();
        try {
            data_tools::restore_database_file(backup, db::db_file_path());
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        // The restored file is the backup taken before the run, so all four rows are dirty again.
        QCOMPARE(dirty_rows(), 4); // the backup was taken before the run
    }

    // A manager destroyed during a run waits for it: the thread is never
    // destroyed while it runs, and the run's work is kept.
    void destroying_the_manager_waits_for_the_run()
    {
        write_ready_config();
        add_local_records();
        auto manager = std::make_unique<CloudSyncManager>();
        // The delay makes sure the run is still in progress when the manager is destroyed.
        m_standin.delay_next_response(1000);
        manager->sync();
        QVERIFY(manager->busy());
        // Destroying the manager blocks until the run ends, so the checks that follow need no
        // event loop or QTRY.
        manager.reset();
        QCOMPARE(dirty_rows(), 0);
        expect_every_record_on_the_server();
    }
};

// A GUI-less test main: the signals and QTRY waits are driven by a core event loop, and no widgets
// are involved.
QTEST_GUILESS_MAIN(TestCloudSyncManager)
#include "test_cloud_sync_manager.moc"
