#include "core/cloud/sync_worker.h"

#include "core/database/connection.h"

#include <exception>
#include <optional>
#include <utility>

namespace vantorelle {

SyncWorker::SyncWorker(QString database_path, RunFunction run_function, QObject* parent)
    : QThread(parent), m_database_path(std::move(database_path)), m_run(std::move(run_function))
{
}

void SyncWorker::run()
{
    std::optional<SyncResult> result;
    QString message;
    try {
        // Closing the session without a commit discards whatever the failing
        // step had not committed; the steps finished before stay committed.
        db::Session session(m_database_path);
        result = m_run(session);
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Nieznany błąd synchronizacji.");
    }
    // Reported only once the session is closed.
    if (result) {
        emit done(*result);
    } else {
        emit failed(message);
    }
}

} // namespace vantorelle
