#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QThread;

namespace vantorelle::testing {

// One request as the stand-in received it.
struct StandinRequest {
    QByteArray method;
    QString path;      // decoded path, e.g. /v1/projects/p/databases/(default)/documents:commit
    QByteArray body;
    QByteArray authorization;
};

class StandinServer;
struct StandinState;

// A small local Firestore: an HTTP/1.1 server on 127.0.0.1 with the REST
// calls the client uses (GET of a document, :runQuery, :batchGet, :commit
// with REQUEST_TIME transforms), an OAuth token endpoint at /token that
// checks the JWT signature, and a bearer-token check on every call.
// It runs on its own thread, so a blocking client can call it from the
// thread that owns it. All methods are thread-safe.
class FirestoreStandin {
public:
    FirestoreStandin();
    ~FirestoreStandin();
    FirestoreStandin(const FirestoreStandin&) = delete;
    FirestoreStandin& operator=(const FirestoreStandin&) = delete;

    // Listens on 127.0.0.1:port (0: any free port). False on failure.
    bool start(quint16 port = 0, QString* error = nullptr);
    void stop();

    quint16 port() const;
    QString host_port() const;   // "127.0.0.1:port", for FIRESTORE_EMULATOR_HOST
    QUrl root_url() const;       // http://127.0.0.1:port
    QString token_uri() const;   // http://127.0.0.1:port/token

    // --- authentication
    // Assertions must be signed by this key (PEM SubjectPublicKeyInfo);
    // without one every assertion is refused.
    void set_trusted_public_key(const QByteArray& pem);
    // The emulator's fixed token "owner" (default: accepted).
    void set_accept_owner_token(bool accept);
    // Lifetime of issued access tokens in seconds (default 3600).
    void set_token_lifetime(int seconds);
    // Every token issued so far stops being valid.
    void revoke_tokens();
    int tokens_issued() const;
    // Scope claimed by the last accepted assertion.
    QString last_scope() const;

    // --- fault injection (each applies to Firestore calls, not to /token)
    // The nth commit from now fails with status and body (1 = the next one).
    void fail_commit(int nth, int status = 500, const QByteArray& body = {});
    // The next request is answered with status and body.
    void fail_next_request(int status, const QByteArray& body);
    // The next answer is sent only after ms milliseconds.
    void delay_next_response(int ms);
    // While set, every Firestore request's connection is closed without an
    // answer (the network stack may retry a dropped request on its own).
    void set_drop_connections(bool drop);
    // The next answer carries this body with status 200, whatever it is.
    void replace_next_answer(const QByteArray& body);
    // The next Firestore call is redirected (307) to this location.
    void redirect_next(const QString& location);
    // The next call of /token is answered with status and body.
    void replace_next_token_answer(int status, const QByteArray& body);
    // Clears every pending fault above.
    void reset_faults();

    // --- data
    // Stores a document with typed fields (as the REST API writes them).
    void put_document(const QString& project_id, const QString& collection, const QString& doc_id,
                      const QJsonObject& typed_fields, const QString& update_time = QString());
    // The stored document resource ({"name", "fields", "createTime", "updateTime"}).
    std::optional<QJsonObject> document(const QString& project_id, const QString& collection, const QString& doc_id) const;
    int document_count() const;

    // The latest requests, at most the history limit (default 10000), so a
    // long-running stand-in does not keep every request it ever served.
    QList<StandinRequest> requests() const;
    void set_request_history_limit(int requests);
    void clear_requests();
    // Seeds the choice of 0, 3, 6 or 9 fraction digits of server times
    // (default seed 1, so every run sees the same sequence).
    void set_time_seed(quint32 seed);
    int commit_count() const;

private:
    std::shared_ptr<StandinState> m_state;
    QThread* m_thread = nullptr;
    StandinServer* m_server = nullptr;
    quint16 m_port = 0;
};

// RFC 3339 in UTC ("Z") for nanoseconds since the epoch, with the fewest of
// 0, 3, 6 or 9 fraction digits that keep the value exact, as Firestore writes.
QString standin_timestamp(qint64 nanos);
// Nanoseconds since the epoch of an RFC 3339 text; nullopt when invalid.
std::optional<qint64> standin_parse_timestamp(const QString& text);

} // namespace vantorelle::testing
