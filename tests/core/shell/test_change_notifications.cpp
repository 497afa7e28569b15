/*
 * Tests the process-wide change-notification registry, where listeners receive each published
 * scope string. A listener is subscribed either as a shared pointer or bound to a QObject, and
 * every subscription returns an Unsubscribe callable. Each test stores its unsubscribers through
 * keep. cleanup calls them and then publishes once so lapsed entries are pruned, and init checks
 * that the registered count is back to zero. The cases cover delivery order, throwing listeners,
 * weak ownership, repeated unsubscription, subscribing, publishing and unsubscribing from inside a
 * listener, and publishing from several threads while another thread churns subscriptions.
 */
#include "core/shell/change_notifications.h"

#include <QStringList>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace vantorelle;
namespace cn = vantorelle::change_notifications;

namespace {

// Collects the scopes one listener received.
struct Recorder {
    QStringList scopes;
    // The lambda captures this, so scopes are appended to the Recorder that made the listener
    // wherever the shared pointer is passed.
    std::shared_ptr<cn::Listener> listener =
        std::make_shared<cn::Listener>([this](const QString& scope) { scopes.append(scope); });
};

} // namespace

class TestChangeNotifications : public QObject {
    Q_OBJECT

    // Subscriptions made by the running test, removed afterwards so that
    // the process-wide registry starts each test empty.
    std::vector<cn::Unsubscribe> m_subscriptions;

    // Also called from inside a listener in listenerAddedDuringANotificationWaitsForTheNext, so
    // subscriptions made mid-notification are undone too.
    void keep(cn::Unsubscribe unsubscribe) { m_subscriptions.push_back(std::move(unsubscribe)); }

private slots:
    // A subscription left over by the previous test makes this comparison fail at the start of the
    // next one.
    void init() { QCOMPARE(cn::registered_count(), 0); }

    void cleanup()
    {
        for (const cn::Unsubscribe& unsubscribe : m_subscriptions) {
            unsubscribe();
        }
        m_subscriptions.clear();
        // Drop whatever references lapsed during the test.
        cn::notify_local_change(QStringLiteral("cleanup"));
    }

    // Each of the two listeners must see both scopes once, in the order they were published.
    void everyListenerGetsTheScopeOnce()
    {
        Recorder a;
        Recorder b;
        keep(cn::subscribe_local_changes(a.listener));
        keep(cn::subscribe_local_changes(b.listener));
        cn::notify_local_change(QStringLiteral("products"));
        cn::notify_local_change(QStringLiteral("day_plans"));
        QCOMPARE(a.scopes, (QStringList{"products", "day_plans"}));
        QCOMPARE(b.scopes, (QStringList{"products", "day_plans"}));
    }

    void throwingListenerDoesNotStopTheOthers_data()
    {
        // Kind 0 throws a std::runtime_error and kind 1 throws an int, so both standard and
        // non-standard exceptions are exercised.
        QTest::addColumn<int>("kind");
        QTest::newRow("std exception") << 0;
        QTest::newRow("non-standard exception") << 1;
    }

    void throwingListenerDoesNotStopTheOthers()
    {
        QFETCH(int, kind);
        // Listeners run in no particular order: surround the failing one.
        Recorder before;
        Recorder after;
        auto thrower = std::make_shared<cn::Listener>([kind](const QString&) {
            if (kind == 0) {
                throw std::runtime_error("listener failed");
            }
            // An int is not a std::exception, so "after" is reached here only if the notification
            // also survives exceptions of any type.
            throw 42;
        });
        keep(cn::subscribe_local_changes(before.listener));
        keep(cn::subscribe_local_changes(thrower));
        keep(cn::subscribe_local_changes(after.listener));
        cn::notify_local_change(QStringLiteral("diets"));
        QCOMPARE(before.scopes, QStringList{"diets"});
        QCOMPARE(after.scopes, QStringList{"diets"});
        // The failing listener stays subscribed and is called again.
        cn::notify_local_change(QStringLiteral("diets"));
        QCOMPARE(after.scopes.size(), 2);
        // Three entries remain, the thrower included, since an exception does not unsubscribe it.
        QCOMPARE(cn::registered_count(), 3);
    }

    void destroyedObjectIsNotCalledAndItsEntryRemoved()
    {
        int calls = 0;
        Recorder survivor;
        auto* owner = new QObject;
        keep(cn::subscribe_local_changes(owner, [&calls](const QString&) { ++calls; }));
        keep(cn::subscribe_local_changes(survivor.listener));
        cn::notify_local_change(QStringLiteral("products"));
        QCOMPARE(calls, 1);
        delete owner;
        // Deleting the owner does not shrink the registry at once; the dead entry stays until the
        // next notification.
        QCOMPARE(cn::registered_count(), 2);
        cn::notify_local_change(QStringLiteral("products"));
        QCOMPARE(calls, 1);
        QCOMPARE(survivor.scopes.size(), 2);
        // That publish skipped the dead entry and pruned it, leaving only the survivor.
        QCOMPARE(cn::registered_count(), 1);
    }

    void releasedListenerIsNotKeptAlive()
    {
        std::weak_ptr<cn::Listener> watch;
        {
            Recorder temporary;
            watch = temporary.listener;
            keep(cn::subscribe_local_changes(temporary.listener));
        }
        // The registry held only a weak reference.
        QVERIFY(watch.expired());
        cn::notify_local_change(QStringLiteral("products"));
        // The expired weak entry is removed by the publish, so the count drops to zero.
        QCOMPARE(cn::registered_count(), 0);
    }

    void objectBoundListenerDoesNotKeepTheObjectAlive()
    {
        QPointer<QObject> owner = new QObject;
        keep(cn::subscribe_local_changes(owner.data(), [](const QString&) {}));
        delete owner.data();
        // QPointer becomes null once the QObject is destroyed, confirming the delete ran before
        // the publish.
        QVERIFY(owner.isNull());
        cn::notify_local_change(QStringLiteral("diets"));
        QCOMPARE(cn::registered_count(), 0);
    }

    void publishingWithNoSubscribers()
    {
        cn::notify_local_change(QStringLiteral("day_corrections"));
        // Publishing with no subscribers adds no entries.
        QCOMPARE(cn::registered_count(), 0);
        // A later subscriber does not receive the earlier scope.
        Recorder late;
        keep(cn::subscribe_local_changes(late.listener));
        QVERIFY(late.scopes.isEmpty());
    }

    void unsubscribingTwiceDoesNothingTheSecondTime()
    {
        Recorder a;
        Recorder b;
        // Held locally rather than passed to keep because the test calls it itself.
        const cn::Unsubscribe unsubscribe_a = cn::subscribe_local_changes(a.listener);
        keep(cn::subscribe_local_changes(b.listener));
        unsubscribe_a();
        unsubscribe_a();
        // The second call leaves b registered, so it does not remove some other entry.
        QCOMPARE(cn::registered_count(), 1);
        cn::notify_local_change(QStringLiteral("products"));
        QVERIFY(a.scopes.isEmpty());
        QCOMPARE(b.scopes, QStringList{"products"});
    }

    void unsubscribingAfterTheListenerIsGone()
    {
        Recorder other;
        keep(cn::subscribe_local_changes(other.listener));
        cn::Unsubscribe unsubscribe;
        {
            auto owner = std::make_unique<QObject>();
            unsubscribe = cn::subscribe_local_changes(owner.get(), [](const QString&) {});
        }
        // This publish prunes the entry whose owner died at the end of the block, so the
        // unsubscribe calls below refer to an entry that is already gone.
        cn::notify_local_change(QStringLiteral("x"));
        unsubscribe();
        unsubscribe();
        QCOMPARE(cn::registered_count(), 1);
        cn::notify_local_change(QStringLiteral("y"));
        // Neither unsubscribe call disturbed the other listener, which received both x and y.
        QCOMPARE(other.scopes, (QStringList{"x", "y"}));
    }

    void listenerAddedDuringANotificationWaitsForTheNext()
    {
        Recorder late;
        bool added = false;
        auto adder = std::make_shared<cn::Listener>([&](const QString&) {
            if (!added) {
                added = true;
                // Subscribes only on the first call, so "late" is registered once. It must not
                // receive "first", which was already being delivered.
                keep(cn::subscribe_local_changes(late.listener));
            }
        });
        keep(cn::subscribe_local_changes(adder));
        cn::notify_local_change(QStringLiteral("first"));
        QVERIFY(added);
        QVERIFY(late.scopes.isEmpty());
        cn::notify_local_change(QStringLiteral("second"));
        QCOMPARE(late.scopes, QStringList{"second"});
    }

    void listenerMayPublishAndUnsubscribeWithoutDeadlock()
    {
        Recorder observer;
        int depth = 0;
        auto publisher = std::make_shared<cn::Listener>([&](const QString& scope) {
            // The depth guard and the scope check stop recursion: "outer" publishes "inner" once,
            // and "inner" publishes nothing.
            if (scope == QLatin1String("outer") && depth == 0) {
                ++depth;
                cn::notify_local_change(QStringLiteral("inner"));
                --depth;
            }
        });
        keep(cn::subscribe_local_changes(observer.listener));
        keep(cn::subscribe_local_changes(publisher));

        // Declared before the lambda, which captures it by reference and so calls the value
        // assigned after subscribing.
        cn::Unsubscribe self_unsubscribe;
        int self_calls = 0;
        auto quitter = std::make_shared<cn::Listener>([&](const QString&) {
            ++self_calls;
            self_unsubscribe();
        });
        self_unsubscribe = cn::subscribe_local_changes(quitter);

        cn::notify_local_change(QStringLiteral("outer"));
        QVERIFY(observer.scopes.contains(QStringLiteral("outer")));
        QVERIFY(observer.scopes.contains(QStringLiteral("inner")));
        // The observer gets each scope exactly once, even though "inner" was published from within
        // "outer".
        QCOMPARE(observer.scopes.size(), 2);
        const int calls_after_first = self_calls;
        // The quitter runs for "outer" in any order. It also sees "inner" if it was still
        // registered then, so the count is 1 or 2.
        QVERIFY(calls_after_first >= 1);
        cn::notify_local_change(QStringLiteral("again"));
        // After unsubscribing itself, the quitter is not called for a later scope.
        QCOMPARE(self_calls, calls_after_first);
    }

    void concurrentPublishersAndSubscribers()
    {
        std::atomic<int> received{0};
        // Atomic because the listener runs on the publisher threads concurrently.
        auto counter = std::make_shared<cn::Listener>([&received](const QString&) { received.fetch_add(1); });
        keep(cn::subscribe_local_changes(counter));

        constexpr int publishers = 4;
        constexpr int per_thread = 500;
        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < publishers; ++i) {
            // per_thread is constexpr, so the lambda can use it without a capture.
            threads.emplace_back(QThread::create([] {
                for (int n = 0; n < per_thread; ++n) {
                    cn::notify_local_change(QStringLiteral("products"));
                }
            }));
        }
        // Meanwhile another thread keeps subscribing and dropping listeners.
        std::unique_ptr<QThread> churn(QThread::create([&stop] {
            // Half are unsubscribed, half simply lapse.
            for (int n = 0; !stop.load(); ++n) {
                // Listeners that do nothing: only the registry changes matter, not the calls.
                auto transient = std::make_shared<cn::Listener>([](const QString&) {});
                const cn::Unsubscribe unsubscribe = cn::subscribe_local_changes(transient);
                if (n % 2 == 0) {
                    unsubscribe();
                }
            }
        }));
        // The churn thread starts first and stops only after every publisher has finished, so its
        // churn overlaps the whole publishing phase.
        churn->start();
        for (auto& thread : threads) {
            thread->start();
        }
        for (auto& thread : threads) {
            QVERIFY(thread->wait(60000));
        }
        stop.store(true);
        QVERIFY(churn->wait(60000));
        // The counter stays subscribed throughout, so it must be called 4 × 500 = 2000 times. Any
        // lost or duplicated delivery changes the total.
        QCOMPARE(received.load(), publishers * per_thread);
    }
};

QTEST_GUILESS_MAIN(TestChangeNotifications)
#include "test_change_notifications.moc"
