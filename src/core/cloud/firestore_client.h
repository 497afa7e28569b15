#pragma once

#include "core/cloud/firestore_values.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantorelle {

class SyncHttp;
class ServiceAccountTokenProvider;

// A Firestore answer with an HTTP status outside 200-299 (other than 404),
// or an answer that is not what the REST API promises.
class FirestoreError : public std::runtime_error {
public:
    FirestoreError(const QString& message, int status);
    QString message() const { return m_message; }
    // The HTTP status; 0 when the answer itself was malformed.
    int status() const { return m_status; }

private:
    QString m_message;
    int m_status;
};

namespace firestore {
// The Firestore REST API host and the OAuth 2.0 scope of Cloud Datastore.
inline constexpr const char FIRESTORE_HOST[] = "firestore.googleapis.com";
inline constexpr const char DATASTORE_SCOPE[] = "https://www.googleapis.com/auth/datastore";
// Google's client libraries talk plain HTTP to this host:port, with the
// bearer token "owner", when it is set.
inline constexpr const char EMULATOR_HOST_VARIABLE[] = "FIRESTORE_EMULATOR_HOST";
inline constexpr int REQUEST_TIMEOUT_S = 30;
inline constexpr int COMMIT_CHUNK = 500;
inline constexpr int BATCH_GET_CHUNK = 300;
inline constexpr int ERROR_BODY_CHARS = 500;
} // namespace firestore

namespace firestore_client {
// The value encoding, also reachable under the client's module name.
using firestore_values::decode_fields;
using firestore_values::decode_value;
using firestore_values::encode_fields;
using firestore_values::encode_value;
} // namespace firestore_client

// Where the client sends its requests and how it authenticates.
struct FirestoreEndpoint {
    QUrl api_root;          // scheme, host and port, e.g. https://firestore.googleapis.com
    bool use_oauth = true;  // false: the fixed bearer token "owner" (emulator)

    // The production host, or the emulator named by FIRESTORE_EMULATOR_HOST.
    static FirestoreEndpoint from_environment();
    // Plain HTTP to a local server with the bearer token "owner".
    static FirestoreEndpoint emulator(const QString& host_port);
};

// A thin synchronous client of the Firestore REST API v1. Used by one
// thread at a time; runs its own event loop per request.
class FirestoreClient {
public:
    using Document = std::pair<QString, FieldMap>;

    // No I/O here: the key file is read on the first request.
    FirestoreClient(QString project_id, QString service_account_path);
    FirestoreClient(QString project_id, QString service_account_path, FirestoreEndpoint endpoint);
    ~FirestoreClient();
    FirestoreClient(const FirestoreClient&) = delete;
    FirestoreClient& operator=(const FirestoreClient&) = delete;

    // The document's fields, or nothing when it does not exist or has none.
    std::optional<FieldMap> get_document(const QString& collection, const QString& doc_id);
    // Documents whose cursor_field is later than cursor_value, ascending.
    // An empty cursor_value means from the beginning; limit 0 means all.
    std::vector<Document> query_since(const QString& collection, const QString& cursor_field,
                                      const QString& cursor_value, int limit = 0);
    // Identifier to fields, for the documents that exist.
    QMap<QString, FieldMap> batch_get(const QString& collection, const QStringList& doc_ids);
    // Sends the writes in atomic chunks of 500; the server's write results
    // come back in the order of the writes, one per write. An answer that
    // does not acknowledge every write of its chunk (HTTP 404 included) is
    // a FirestoreError: the caller must not take those writes as stored.
    QList<QJsonObject> commit(const QList<QJsonObject>& writes);

    // A write replacing the whole document; fields holding SERVER_TIMESTAMP
    // receive the request time. Throws FirestoreTypeError for bad values.
    QJsonObject set_write(const QString& collection, const QString& doc_id, const FieldMap& data) const;
    QJsonObject delete_write(const QString& collection, const QString& doc_id) const;

    QString project_id() const { return m_project_id; }
    QString service_account_path() const { return m_key_path; }
    QString base_url() const;
    QString document_name(const QString& collection, const QString& doc_id) const;

    // Per-request time-out; 30 s unless a test shortens it.
    void set_timeout_ms(int timeout_ms);
    int timeout_ms() const { return m_timeout_ms; }
    // Access tokens obtained so far (0 for the emulator).
    int tokens_fetched() const;

    // Documents read and writes committed through this client.
    qint64 reads = 0;
    qint64 writes = 0;

private:
    void _ensure_session();
    // nullopt for HTTP 404, unless absent_is_error makes it a FirestoreError.
    std::optional<QJsonValue> _request(const QByteArray& method, const QString& url, const QJsonValue& body,
                                       bool absent_is_error = false);

    QString m_project_id;
    QString m_key_path;
    FirestoreEndpoint m_endpoint;
    int m_timeout_ms = firestore::REQUEST_TIMEOUT_S * 1000;
    std::unique_ptr<SyncHttp> m_http;
    std::unique_ptr<ServiceAccountTokenProvider> m_tokens;
};

} // namespace vantorelle
