/*
 * Runs cloud synchronisation on at most one SyncWorker thread at a time and turns that worker's
 * reports into the manager's signals on the manager's own thread. sync() either creates and starts
 * a worker or, while a worker exists or a hold is set, records a single pending request.
 * _on_worker_finished drops the worker and replays that request through the event loop. The
 * worker's done, failed and finished signals are connected queued, so every handler runs on the
 * manager's thread. Once shutdown() sets m_stopping, reports are swallowed and _emit_idle_once
 * allows exactly one idle().
 */
#include "core/cloud/cloud_sync_manager.h"

#include "core/cloud/cloud_facade.h"
#include "core/cloud/firestore_client.h"
#include "core/database/connection.h"

#include <QElapsedTimer>
#include <QTimer>

#include <exception>
#include <utility>

namespace vantorelle {

namespace {

// The value has no fixed origin: it counts from the first call of one static timer. Only
// differences matter, as in maybe_sync's throttle.
double monotonic_seconds()
{
    static const QElapsedTimer since_start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(since_start.nsecsElapsed()) / 1e9;
}

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

CloudSyncManager::CloudSyncManager(QObject* parent)
    : QObject(parent),
      m_clock(monotonic_seconds),
      m_run([](db::Session& session) { return cloud_facade::sync_blocking(session); })
{
    qRegisterMetaType<SyncResult>();
}

CloudSyncManager::~CloudSyncManager()
{
    // Disconnecting first keeps the worker's last signals from reaching a manager being destroyed.
    // The thread is waited for before delete because a running QThread must not be destroyed.
    if (m_worker != nullptr) {
        m_worker->disconnect(this);
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
}

bool CloudSyncManager::busy() const
{
    return m_worker != nullptr && m_worker->isRunning();
}

bool CloudSyncManager::active() const
{
    return m_worker != nullptr;
}

bool CloudSyncManager::available() const
{
    try {
        // A client is built on every check, and any exception means unavailable.
        return cloud_facade::build_client() != nullptr;
    } catch (...) {
        return false;
    }
}

QString CloudSyncManager::status_text() const
{
    try {
        return cloud_facade::status_text();
    } catch (const std::exception& error) {
        return QStringLiteral("Chmura niedostępna: %1").arg(error_text(error));
    } catch (...) {
        return QStringLiteral("Chmura niedostępna: nieznany błąd.");
    }
}

void CloudSyncManager::set_clock(Clock clock)
{
    // An empty clock falls back to the default, so m_clock is always callable.
    m_clock = clock ? std::move(clock) : Clock(monotonic_seconds);
}

void CloudSyncManager::set_run_function(RunFunction run_function)
{
    if (run_function) {
        m_run = std::move(run_function);
    }
}

void CloudSyncManager::sync()
{
    // While stopping or unavailable, a request is dropped outright rather than queued.
    if (m_stopping || !available()) {
        return;
    }
    // Any number of calls here collapse into one flag, so they yield one follow-up run.
    if (active() || held()) {
        m_pending_sync = true;
        return;
    }
    m_pending_sync = false;

    QString database_path;
    try {
        database_path = db::db_file_path();
    } catch (const std::exception& error) {
        // started() still goes out before the failure, so listeners always see started() followed
        // by a report.
        emit started();
        _on_failed(error_text(error));
        return;
    }
    // The worker exists before started() goes out, so a listener that asks
    // for another run meanwhile only queues it.
    m_worker = new SyncWorker(database_path, m_run);
    connect(m_worker, &SyncWorker::done, this, &CloudSyncManager::_on_done, Qt::QueuedConnection);
    connect(m_worker, &SyncWorker::failed, this, &CloudSyncManager::_on_failed, Qt::QueuedConnection);
    connect(m_worker, &QThread::finished, this, &CloudSyncManager::_on_worker_finished, Qt::QueuedConnection);
    emit started();
    if (m_stopping) {
        // Shut down by a listener of started(): the run never begins.
        delete m_worker;
        m_worker = nullptr;
        _emit_idle_once();
        return;
    }
    m_worker->start();
}

void CloudSyncManager::maybe_sync(double min_interval)
{
    // This checks busy() rather than active(): in the finishing state it falls through, and sync()
    // queues a follow-up. Example: last success at 100 s, interval 20. At 115 s nothing happens;
    // at 121 s a run starts.
    if (busy()) {
        return;
    }
    if (m_last_success && m_clock() - *m_last_success < min_interval) {
        return;
    }
    sync();
}

void CloudSyncManager::shutdown()
{
    m_stopping = true;
    m_pending_sync = false;
    if (m_worker == nullptr) {
        _emit_idle_once();
        return;
    }
    // The run is not interrupted: it completes, reports nothing, and the
    // clean-up emits idle(). (Quitting the thread would end the event loop
    // a request is waiting in.)
    m_worker->requestInterruption();
}

void CloudSyncManager::hold(const QString& reason)
{
    m_holds.append(reason);
}

void CloudSyncManager::release(const QString& reason)
{
    // removeOne drops one matching entry only. An unknown reason changes nothing, and only the
    // release of the last hold replays the pending request.
    if (!m_holds.removeOne(reason) || held()) {
        return;
    }
    if (m_pending_sync && !active() && !m_stopping) {
        m_pending_sync = false;
        _start_from_event_loop();
    }
}

void CloudSyncManager::_on_done(const SyncResult& result)
{
    // The time and text are recorded even while stopping. Only the signals are suppressed.
    m_last_success = m_clock();
    m_last_status = QStringLiteral("Zsynchronizowano: %1.").arg(result.text());
    if (m_stopping) {
        return;
    }
    emit finished(m_last_status);
    emit synced();
}

void CloudSyncManager::_on_failed(const QString& message)
{
    m_last_status = QStringLiteral("Błąd synchronizacji: %1").arg(message);
    if (m_stopping) {
        return;
    }
    emit finished(m_last_status);
}

void CloudSyncManager::_on_worker_finished()
{
    auto* worker = qobject_cast<SyncWorker*>(sender());
    // A finished() from a worker other than the current one is ignored, so it cannot clear a newer
    // worker.
    if (worker == nullptr || worker != m_worker) {
        return;
    }
    m_worker = nullptr;
    // deleteLater, because this worker is the sender of the call being handled.
    worker->deleteLater();
    if (m_stopping) {
        _emit_idle_once();
        return;
    }
    if (m_pending_sync && !held()) {
        m_pending_sync = false;
        _start_from_event_loop();
    }
}

void CloudSyncManager::_start_from_event_loop()
{
    // Deferring sync() lets the current handler return first, so the new run starts after m_worker
    // was cleared.
    QTimer::singleShot(0, this, &CloudSyncManager::sync);
}

void CloudSyncManager::_emit_idle_once()
{
    if (m_idle_emitted) {
        return;
    }
    m_idle_emitted = true;
    emit idle();
}

} // namespace vantorelle
