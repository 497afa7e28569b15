/*
 * Runs one release-manifest fetch on a thread of its own and reports it through signals. run
 * copies the platform and timeout into the fetch options, then emits either checked with the
 * manifest or failed with the error's text; no exception leaves the thread.
 */
#include "core/updater/check_worker.h"

#include <exception>

namespace vantorelle::updater {

_CheckWorker::_CheckWorker(std::optional<QString> platform_name, double timeout, QObject* parent)
    : QThread(parent), m_platform_name(std::move(platform_name)), m_timeout(timeout)
{
}

void _CheckWorker::run()
{
    try {
        FetchManifestOptions options;
        options.platform_name = m_platform_name;
        options.timeout = m_timeout;
        const ReleaseManifest manifest = fetch_release_manifest(options);
        emit checked(manifest);
    } catch (const std::exception& error) {
        // A standard exception's what() is read as UTF-8.
        emit failed(_worker_error_text(error));
    } catch (...) {
        // Anything that is not a std::exception gets a fixed message.
        emit failed(QStringLiteral("Nieoczekiwany błąd podczas sprawdzania aktualizacji."));
    }
}

QString _worker_error_text(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what()).trimmed();
    // A blank what() is replaced with a generic message so the failure text is never empty.
    return text.isEmpty() ? QStringLiteral("Nieoczekiwany błąd aktualizatora.") : text;
}

} // namespace vantorelle::updater
