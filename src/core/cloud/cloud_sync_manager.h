#pragma once

// The single point of control for synchronisation. Each run goes to a
// worker thread with its own database session; the manager and all its
// handlers live on the thread that created it (the interface thread) and
// report with signals. At most one run exists at a time.
//
// Situations: idle (no worker); running (the worker's thread runs: sync()
// queues one follow-up, maybe_sync() does nothing); finishing (the thread
// has ended, its clean-up has not run yet: both queue a follow-up);
// stopping (after shutdown(): no new runs, no finished() or synced(), one
// idle() once no worker is left). The manager is never restarted after
// shutdown().

#include "core/cloud/sync_worker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantorelle {

class CloudSyncManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy)
    Q_PROPERTY(bool active READ active)

public:
    static constexpr double DEFAULT_MIN_INTERVAL = 20.0;

    // Monotonic seconds; replaceable so tests need not wait out the throttle.
    using Clock = std::function<double()>;
    using RunFunction = SyncWorker::RunFunction;

    explicit CloudSyncManager(QObject* parent = nullptr);
    // Waits for a run still going on (its thread is never destroyed while it
    // runs); an orderly close calls shutdown() and waits for idle() instead.
    ~CloudSyncManager() override;

    // A worker exists and its thread is running.
    bool busy() const;
    // A worker exists (running, or finished and not yet cleaned up).
    bool active() const;
    // The cloud is ready (a client can be built). Never throws.
    bool available() const;
    // The cloud facade's status line, or "Chmura niedostępna: {error}".
    QString status_text() const;

    // The text of the last report ("Zsynchronizowano: …." or "Błąd
    // synchronizacji: …"), kept even while stopping.
    QString last_status() const { return m_last_status; }
    bool stopping() const { return m_stopping; }
    bool pending_sync() const { return m_pending_sync; }

    // Holding keeps new runs from starting (a request is remembered and
    // runs once the last hold is released); a run already going on is not
    // interrupted. Each hold(reason) needs its own release(reason).
    void hold(const QString& reason);
    void release(const QString& reason);
    bool held() const { return !m_holds.isEmpty(); }

    // For tests: the clock of the throttle and what one run does.
    void set_clock(Clock clock);
    void set_run_function(RunFunction run_function);

public slots:
    // Starts a run now, or queues one behind the active run: any number of
    // calls during a run lead to one follow-up run.
    void sync();
    // sync(), unless a run is going on or the last successful run reported
    // back fewer than min_interval seconds ago. Failures do not count.
    void maybe_sync(double min_interval = DEFAULT_MIN_INTERVAL);
    // Stops accepting work and ends with exactly one idle(): at once without
    // a worker, else when the worker's thread has ended (its run completes
    // and reports nothing).
    void shutdown();

signals:
    void started();
    void finished(const QString& status);
    void synced();
    void idle();

private slots:
    void _on_done(const vantorelle::SyncResult& result);
    void _on_failed(const QString& message);
    void _on_worker_finished();

private:
    void _start_from_event_loop();
    void _emit_idle_once();

    SyncWorker* m_worker = nullptr;
    std::optional<double> m_last_success;
    QString m_last_status;
    bool m_stopping = false;
    bool m_pending_sync = false;
    bool m_idle_emitted = false;
    QStringList m_holds;
    Clock m_clock;
    RunFunction m_run;
};

} // namespace vantorelle
