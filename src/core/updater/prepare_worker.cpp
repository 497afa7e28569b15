/*
 * Runs an update's preparation on its own thread: it downloads the release archive into a fresh
 * work directory under the updater state directory, extracts it in the way the policy's system
 * needs, and builds an install plan. A phase text is emitted before each of the three steps and
 * progress reports during the download. Cancellation is checked between steps and through the
 * download's callback. Each run removes its work directory and then emits exactly one of prepared,
 * failed or cancelled.
 */
#include "core/updater/prepare_worker.h"

#include "core/updater/check_worker.h"
#include "core/updater/macos_archive.h"
#include "core/updater/updater_errors.h"
#include "core/updater/windows_archive.h"
#include "core/updater/windows_install.h"

#include <QDir>
#include <QTemporaryDir>

#include <exception>
#include <variant>

namespace vantorelle::updater {

namespace {

// Stops the run as cancelled at a cancellation point.
struct StopAsCancelled {};

} // namespace

// Polish user-facing phase texts, emitted through phase() before each step.
const QString _PrepareWorker::PHASE_DOWNLOAD = QStringLiteral("Pobieranie aktualizacji…");
const QString _PrepareWorker::PHASE_EXTRACT = QStringLiteral("Sprawdzanie i rozpakowywanie…");
const QString _PrepareWorker::PHASE_INSTALL = QStringLiteral("Przygotowywanie bezpiecznej instalacji…");

_PrepareWorker::_PrepareWorker(const ReleaseManifest& manifest, const UpdatePolicy& policy, double download_timeout,
                               QObject* parent)
    : QThread(parent), m_manifest(manifest), m_policy(policy), m_download_timeout(download_timeout)
{
}

void _PrepareWorker::run()
{
    struct Prepared {
        PreparedInstall plan;
    };
    struct Failed {
        QString message;
    };
    struct Cancelled {};
    // The variant holds exactly one outcome, so exactly one of the three signals goes out at the
    // end of the run.
    std::variant<Cancelled, Prepared, Failed> outcome = Cancelled{};

    QString work_dir;
    try {
        QTemporaryDir dir(QDir(updater_state_dir()).filePath(QStringLiteral("download-XXXXXX")));
        if (!dir.isValid()) {
            throw UpdaterError(QStringLiteral("Nie udało się utworzyć katalogu roboczego aktualizacji."));
        }
        // Removed below in every case, after whatever happened here.
        dir.setAutoRemove(false);
        // Kept outside the try so the cleanup after the catch blocks can reach it; if the
        // directory cannot be created, work_dir stays empty and nothing is removed.
        work_dir = dir.path();

        const QString archive = _download(work_dir);
        if (_cancel_requested()) {
            throw StopAsCancelled{};
        }
        const QString extracted = _extract(archive, work_dir);
        if (_cancel_requested()) {
            throw StopAsCancelled{};
        }
        const PreparedInstall plan = _prepare(extracted);
        if (_cancel_requested()) {
            // A plan made after cancellation was requested goes to discard_install instead of
            // being emitted.
            discard_install(plan);
            throw StopAsCancelled{};
        }
        outcome = Prepared{plan};
    } catch (const StopAsCancelled&) {
        outcome = Cancelled{};
    } catch (const DownloadCancelled&) {
        // The download throws this when its cancel callback returned true.
        outcome = Cancelled{};
    } catch (const std::exception& error) {
        // An error thrown after a stop was requested is reported as a cancellation, not a failure.
        if (_cancel_requested()) {
            outcome = Cancelled{};
        } else {
            outcome = Failed{_worker_error_text(error)};
        }
    } catch (...) {
        if (_cancel_requested()) {
            outcome = Cancelled{};
        } else {
            outcome = Failed{QStringLiteral("Nieoczekiwany błąd podczas przygotowywania aktualizacji.")};
        }
    }

    if (!work_dir.isEmpty()) {
        // The download and the extracted tree are removed whatever the outcome; a failed removal
        // is ignored.
        QDir(work_dir).removeRecursively();
    }

    if (const auto* prepared_plan = std::get_if<Prepared>(&outcome)) {
        emit prepared(prepared_plan->plan);
    } else if (const auto* failure = std::get_if<Failed>(&outcome)) {
        emit failed(failure->message);
    } else {
        emit cancelled();
    }
}

QString _PrepareWorker::_download(const QString& work_dir)
{
    const QString archive = QDir(work_dir).filePath(m_policy.archive_name());
    emit phase(PHASE_DOWNLOAD);
    DownloadOptions options;
    options.timeout = m_download_timeout;
    // The callbacks run on this worker thread; emitting from there lets Qt deliver progress to
    // receivers in other threads.
    options.progress_callback = [this](const DownloadProgress& report) { emit progress(report); };
    options.cancel_callback = [this] { return _cancel_requested(); };
    download_release(m_manifest, archive, options);
    return archive;
}

QString _PrepareWorker::_extract(const QString& archive, const QString& work_dir)
{
    emit phase(PHASE_EXTRACT);
    const QString destination = QDir(work_dir).filePath(QStringLiteral("extracted"));
    // The policy's system decides the archive format, not the platform() this process runs on.
    switch (m_policy.os) {
    case OsKind::windows:
        return extract_windows_exe_archive(archive, destination, m_manifest.version.to_string()).exe_path;
    case OsKind::macos: {
        MacosArchiveOptions options;
        options.prefer_ditto = true;
        return extract_macos_app_archive(archive, destination, options).app_path;
    }
    case OsKind::other:
        break;
    }
    // Reached for OsKind::other, which breaks out of the switch above.
    throw UpdaterError(QStringLiteral("Ten system nie obsługuje automatycznych aktualizacji."));
}

PreparedInstall _PrepareWorker::_prepare(const QString& extracted)
{
    emit phase(PHASE_INSTALL);
    const QString version = m_manifest.version.to_string();
    // Every system other than Windows reaches prepare_install here; OsKind::other has already
    // thrown in _extract.
    if (m_policy.os == OsKind::windows) {
        return prepare_windows_install(extracted, version);
    }
    return prepare_install(extracted, version);
}

} // namespace vantorelle::updater
