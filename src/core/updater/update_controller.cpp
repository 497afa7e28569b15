/*
 * Drives an update through two worker threads, a check and a preparation, and turns their results
 * into this object's signals on its own thread. Each worker's result signals only store an
 * outcome. The outcome is published from the cleanup slot connected to the thread's finished
 * signal, after the thread has been waited for and scheduled for deletion. m_stopping, set by
 * shutdown(), suppresses later publishing, and both cleanups end in _emit_idle_if_done so the
 * single idle() follows the last worker. active() stays true from start until cleanup, which keeps
 * check, prepare and install apart.
 */
#include "core/updater/update_controller.h"

#include "core/shell/app_version.h"

#include <exception>

namespace vantorelle::updater {

namespace {

// Values carried by queued cross-thread signals need registered metatypes before a worker emits
// them; every constructor call does this.
void register_types()
{
    qRegisterMetaType<ReleaseManifest>();
    qRegisterMetaType<DownloadProgress>();
    qRegisterMetaType<PreparedInstall>();
}

// Waits for a thread that reported finished (it may still be leaving its
// run function) and deletes it through the event loop.
void retire(QThread* worker)
{
    worker->wait();
    // deleteLater rather than delete, because this runs inside a slot reached through the worker's
    // own finished signal.
    worker->deleteLater();
}

} // namespace

UpdateController::UpdateController(QObject* parent) : UpdateController(UpdatePolicy::running(), {}, parent) {}

UpdateController::UpdateController(const UpdatePolicy& policy, const UpdateControllerOptions& options,
                                   QObject* parent)
    : QObject(parent), m_policy(policy), m_options(options)
{
    register_types();
}

UpdateController::~UpdateController()
{
    // A running thread is never destroyed: ask it to stop and wait.
    for (QThread* worker : {static_cast<QThread*>(m_check_worker.data()), static_cast<QThread*>(m_prepare_worker.data())}) {
        if (worker != nullptr) {
            // Disconnecting first keeps any further signal from the worker from reaching this
            // object while it is torn down.
            worker->disconnect(this);
            worker->requestInterruption();
            worker->wait();
        }
    }
    // A plan that was stored but never published through install_prepared is handed to
    // discard_install instead of being dropped.
    if (m_prepare_outcome) {
        if (const auto* plan = std::get_if<PreparedInstall>(&*m_prepare_outcome)) {
            discard_install(*plan);
        }
    }
}

bool UpdateController::checking() const
{
    return m_check_worker && m_check_worker->isRunning();
}

bool UpdateController::preparing() const
{
    return m_prepare_worker && m_prepare_worker->isRunning();
}

bool UpdateController::active() const
{
    return m_check_worker || m_prepare_worker;
}

void UpdateController::check(bool silent)
{
    if (!m_policy.automatic_updates_supported()) {
        // A stopping controller publishes nothing, this answer included.
        if (!silent && !m_stopping) {
            emit check_failed(QStringLiteral("Automatyczne aktualizacje są wyłączone w tym wariancie aplikacji."),
                              false);
        }
        return;
    }
    // While a worker exists, finished or not, a further check is dropped without any signal.
    if (m_stopping || active()) {
        return;
    }
    // Remembered because the answer is published later, from _check_cleanup.
    m_silent = silent;
    // Cleared so a worker that finishes without emitting either signal publishes nothing.
    m_check_outcome.reset();
    auto* worker = new _CheckWorker(m_policy.manifest_platform_name(), m_options.manifest_timeout, this);
    m_check_worker = worker;
    connect(worker, &_CheckWorker::checked, this,
            [this](const ReleaseManifest& manifest) { m_check_outcome = CheckOutcome{manifest}; });
    connect(worker, &_CheckWorker::failed, this,
            [this](const QString& message) { m_check_outcome = CheckOutcome{CheckFailure{message}}; });
    // The result signals are emitted from the worker's run() before the thread finishes, so
    // _check_cleanup finds the outcome already stored.
    connect(worker, &QThread::finished, this, &UpdateController::_check_cleanup);
    worker->start();
}

void UpdateController::_check_cleanup()
{
    if (m_check_worker) {
        retire(m_check_worker);
        m_check_worker = nullptr;
    }
    // Moved into a local and reset before publishing, so a slot that starts a new check in
    // reaction cannot overwrite the outcome being published.
    const std::optional<CheckOutcome> outcome = std::move(m_check_outcome);
    m_check_outcome.reset();
    if (outcome) {
        _publish_check(*outcome, m_silent);
    }
    // Runs even when nothing was published, so a shutdown waiting on this worker still gets its
    // idle().
    _emit_idle_if_done();
}

void UpdateController::_publish_check(const CheckOutcome& outcome, bool silent)
{
    if (m_stopping) {
        return;
    }
    if (const auto* failure = std::get_if<CheckFailure>(&outcome)) {
        emit check_failed(failure->message, silent);
        return;
    }
    const ReleaseManifest& manifest = std::get<ReleaseManifest>(outcome);
    bool newer = false;
    // Any std::exception from comparing APP_VERSION with the manifest becomes an ordinary check
    // failure carrying the caller's silent flag.
    try {
        newer = update_is_available(QString::fromUtf8(APP_VERSION), manifest);
    } catch (const std::exception& error) {
        emit check_failed(_worker_error_text(error), silent);
        return;
    }
    if (newer) {
        emit update_available(manifest);
    } else {
        emit up_to_date();
    }
}

void UpdateController::prepare(const ReleaseManifest& manifest)
{
    if (m_stopping || active()) {
        return;
    }
    m_prepare_outcome.reset();
    // A cancel left from an earlier run must not cancel this one.
    m_cancel_requested = false;
    auto* worker = new _PrepareWorker(manifest, m_policy, m_options.download_timeout, this);
    m_prepare_worker = worker;
    // Phase and progress are forwarded as they arrive; only the final result waits for cleanup.
    connect(worker, &_PrepareWorker::phase, this, &UpdateController::phase_changed);
    connect(worker, &_PrepareWorker::progress, this, &UpdateController::progress_changed);
    connect(worker, &_PrepareWorker::prepared, this,
            [this](const PreparedInstall& plan) { m_prepare_outcome = PrepareOutcome{plan}; });
    connect(worker, &_PrepareWorker::failed, this,
            [this](const QString& message) { m_prepare_outcome = PrepareOutcome{PrepareFailure{message}}; });
    connect(worker, &_PrepareWorker::cancelled, this,
            [this] { m_prepare_outcome = PrepareOutcome{PrepareCancelled{}}; });
    connect(worker, &QThread::finished, this, &UpdateController::_prepare_cleanup);
    worker->start();
}

void UpdateController::cancel_preparation()
{
    // Set even with no worker; prepare() clears it, so it only affects a preparation already
    // running.
    m_cancel_requested = true;
    if (m_prepare_worker) {
        m_prepare_worker->requestInterruption();
    }
}

void UpdateController::_prepare_cleanup()
{
    if (m_prepare_worker) {
        retire(m_prepare_worker);
        m_prepare_worker = nullptr;
    }
    const std::optional<PrepareOutcome> outcome = std::move(m_prepare_outcome);
    m_prepare_outcome.reset();
    // Read and cleared together with the outcome so the next prepare() starts clean.
    const bool cancel_requested = m_cancel_requested;
    m_cancel_requested = false;

    if (outcome) {
        const auto* plan = std::get_if<PreparedInstall>(&*outcome);
        // While stopping, a plan is discarded and nothing is emitted, and failures or
        // cancellations are dropped too. A plan arriving after the user cancelled is discarded and
        // reported as cancelled. Otherwise the outcome maps to install_prepared,
        // preparation_failed or preparation_cancelled; a failure after a cancel request is still
        // reported as a failure.
        if (m_stopping || (plan != nullptr && cancel_requested)) {
            if (plan != nullptr) {
                discard_install(*plan);
                if (!m_stopping) {
                    emit preparation_cancelled();
                }
            }
        } else if (plan != nullptr) {
            emit install_prepared(*plan);
        } else if (const auto* failure = std::get_if<PrepareFailure>(&*outcome)) {
            emit preparation_failed(failure->message);
        } else {
            emit preparation_cancelled();
        }
    }
    _emit_idle_if_done();
}

StartedHelper UpdateController::install_and_restart(const PreparedInstall& plan)
{
    // A finished worker not yet cleaned up still counts as active, so installing waits for that
    // cleanup too.
    if (active()) {
        throw InstallError(QStringLiteral("Aktualizator nadal kończy przygotowywanie plików."));
    }
    return launch_install_helper(plan);
}

void UpdateController::shutdown()
{
    // Both flags are set before interrupting, so a later cleanup discards a late plan and
    // publishes nothing.
    m_stopping = true;
    m_cancel_requested = true;
    if (m_check_worker) {
        m_check_worker->requestInterruption();
    }
    if (m_prepare_worker) {
        m_prepare_worker->requestInterruption();
    }
    // With no worker this emits idle() at once; otherwise the last cleanup does.
    _emit_idle_if_done();
}

void UpdateController::_emit_idle_if_done()
{
    // m_idle_emitted keeps idle() to one emission however many cleanups follow the shutdown.
    if (m_stopping && !active() && !m_idle_emitted) {
        m_idle_emitted = true;
        emit idle();
    }
}

} // namespace vantorelle::updater
