/*
 * Thin wrappers over cloud_config::load_config: each call reads the cached configuration and
 * builds a FirestoreClient only when it is ready. sync_blocking reads the configuration once and
 * uses it both for the client and for the refusal reason before handing off to
 * sync_engine::run_sync.
 */
#include "core/cloud/cloud_facade.h"

#include "core/cloud/firestore_client.h"

namespace vantorelle {

CloudUnavailableError::CloudUnavailableError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace cloud_facade {

CloudConfig get_config(bool force) { return cloud_config::load_config(force); }

bool is_enabled() { return get_config().enabled; }

std::unique_ptr<FirestoreClient> build_client(const std::optional<CloudConfig>& config)
{
    // A configuration the caller passes in is used as given, even if it is stale; readiness is
    // still rechecked below.
    const CloudConfig chosen = config ? *config : get_config();
    if (!chosen.is_ready()) {
        return nullptr;
    }
    return std::make_unique<FirestoreClient>(chosen.project_id, chosen.service_account_path);
}

QString status_text()
{
    const CloudConfig config = get_config();
    if (config.is_ready()) {
        return QStringLiteral("Chmura: połączono z projektem '%1'.").arg(config.project_id);
    }
    return QStringLiteral("Chmura: tryb lokalny. %1").arg(config.why_not_ready());
}

SyncResult sync_blocking(db::Session& session)
{
    const CloudConfig config = get_config();
    std::unique_ptr<FirestoreClient> client = build_client(config);
    if (!client) {
        const QString reason = config.why_not_ready();
        // The fallback text covers an empty reason, so the error never carries empty text.
        throw CloudUnavailableError(reason.isEmpty() ? QStringLiteral("Chmura niedostępna.") : reason);
    }
    return sync_engine::run_sync(session, *client);
}

} // namespace cloud_facade

} // namespace vantorelle
