#pragma once

// The single point of control for checking, downloading, preparing and
// installing a release. The check and the preparation each run on a worker
// thread of their own; their results come back to the interface thread as
// signals, and only once the worker's thread has finished. shutdown() stops
// everything for good and ends with exactly one idle().
//
// Checking and preparing exclude each other: while either worker exists
// (`active`), check() and prepare() are ignored and install_and_restart()
// refuses. A prepared plan is never handed out after the user cancelled or
// the application began to close; it is discarded instead.

#include "core/updater/check_worker.h"
#include "core/updater/prepare_worker.h"
#include "core/updater/update_policy.h"
#include "core/updater/update_types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <variant>

namespace vantorelle::updater {

// Time limits of the network steps (seconds), for tests.
struct UpdateControllerOptions {
    double manifest_timeout = DEFAULT_MANIFEST_TIMEOUT;
    double download_timeout = DEFAULT_DOWNLOAD_TIMEOUT;
};

class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checking READ checking)
    Q_PROPERTY(bool preparing READ preparing)
    Q_PROPERTY(bool active READ active)

public:
    // The running build's policy.
    explicit UpdateController(QObject* parent = nullptr);
    explicit UpdateController(const UpdatePolicy& policy, const UpdateControllerOptions& options = {},
                              QObject* parent = nullptr);
    // Waits for a worker still running (a close always asks for shutdown()
    // and waits for idle() first, so this is only a safety net).
    ~UpdateController() override;

    // A check worker exists and its thread runs.
    bool checking() const;
    // A preparation worker exists and its thread runs.
    bool preparing() const;
    // Either worker exists (running, or finished and not yet cleaned up).
    bool active() const;
    bool stopping() const { return m_stopping; }
    const UpdatePolicy& policy() const { return m_policy; }

    // Starts a release check. Without automatic updates a non-silent check
    // reports check_failed("Automatyczne aktualizacje są wyłączone w tym
    // wariancie aplikacji.", false) and a silent one nothing. Ignored while
    // stopping or active.
    void check(bool silent = true);
    // Starts download, extraction and preparation of that release. Ignored
    // while stopping or active.
    void prepare(const vantorelle::ReleaseManifest& manifest);
    // Asks the running preparation to stop at its next cancellation point.
    void cancel_preparation();
    // Starts the install helper for a prepared plan and returns it; the
    // caller quits the application afterwards. Throws InstallError, with
    // "Aktualizator nadal kończy przygotowywanie plików." while active.
    StartedHelper install_and_restart(const PreparedInstall& plan);
    // Stops accepting work, asks the workers to stop and ends with idle()
    // (at once when no worker exists). Nothing is published afterwards.
    void shutdown();

signals:
    void update_available(const vantorelle::ReleaseManifest& manifest);
    void up_to_date();
    void check_failed(const QString& message, bool silent);
    void phase_changed(const QString& phase);
    void progress_changed(const vantorelle::DownloadProgress& progress);
    void install_prepared(const vantorelle::updater::PreparedInstall& plan);
    void preparation_failed(const QString& message);
    void preparation_cancelled();
    void idle();

private:
    struct CheckFailure {
        QString message;
    };
    using CheckOutcome = std::variant<ReleaseManifest, CheckFailure>;

    struct PrepareFailure {
        QString message;
    };
    struct PrepareCancelled {};
    using PrepareOutcome = std::variant<PreparedInstall, PrepareFailure, PrepareCancelled>;

    void _check_cleanup();
    void _publish_check(const CheckOutcome& outcome, bool silent);
    void _prepare_cleanup();
    void _emit_idle_if_done();

    UpdatePolicy m_policy;
    UpdateControllerOptions m_options;
    QPointer<_CheckWorker> m_check_worker;
    QPointer<_PrepareWorker> m_prepare_worker;
    bool m_silent = true;
    std::optional<CheckOutcome> m_check_outcome;
    std::optional<PrepareOutcome> m_prepare_outcome;
    bool m_cancel_requested = false;
    bool m_stopping = false;
    bool m_idle_emitted = false;
};

} // namespace vantorelle::updater
