#pragma once

// The cloud layer's face towards the application: configuration, a ready
// client, a status line and one blocking synchronisation. Nothing here
// needs REST or sync details from the caller.

#include "core/cloud/cloud_config.h"
#include "core/cloud/sync_engine.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vantorelle {

class FirestoreClient;

namespace db {
class Session;
}

// Synchronisation asked for while the cloud is not ready.
class CloudUnavailableError : public std::runtime_error {
public:
    explicit CloudUnavailableError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace cloud_facade {

// The configuration (read again when force is true).
CloudConfig get_config(bool force = false);
// Whether the cached configuration is switched on.
bool is_enabled();
// A client for the given configuration, or the cached one; null when that
// configuration is not ready.
std::unique_ptr<FirestoreClient> build_client(const std::optional<CloudConfig>& config = std::nullopt);
// "Chmura: połączono z projektem '…'." or "Chmura: tryb lokalny. …"
QString status_text();
// One synchronisation on the given session. Throws CloudUnavailableError
// when the cloud is not ready; other errors of the run propagate.
SyncResult sync_blocking(db::Session& session);

} // namespace cloud_facade

} // namespace vantorelle
