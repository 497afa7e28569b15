#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vantorelle {

class SyncHttp;

// The service-account key could not be used, or the token server refused
// to issue an access token. Never carries the key or a token.
class ServiceAccountTokenError : public std::runtime_error {
public:
    explicit ServiceAccountTokenError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// OAuth 2.0 service-account flow: a JWT signed RS256 with the key's private
// key is exchanged at the key's token_uri for a bearer access token, which
// is cached and fetched again shortly before it expires.
class ServiceAccountTokenProvider {
public:
    // The key file is read on the first access_token() call, not here.
    ServiceAccountTokenProvider(QString key_path, QString scope, int timeout_ms);
    ~ServiceAccountTokenProvider();
    ServiceAccountTokenProvider(const ServiceAccountTokenProvider&) = delete;
    ServiceAccountTokenProvider& operator=(const ServiceAccountTokenProvider&) = delete;

    // A valid access token, fetching a new one when none is cached or the
    // cached one is about to expire.
    QByteArray access_token(SyncHttp& http);
    // Forgets the cached token (after the server refused it).
    void invalidate();
    // Number of tokens obtained so far.
    int tokens_fetched() const { return m_tokens_fetched; }

    // Seconds since the epoch; replaceable for tests.
    void set_clock(std::function<qint64()> now_seconds) { m_now = std::move(now_seconds); }
    void set_timeout_ms(int timeout_ms) { m_timeout_ms = timeout_ms; }

    // The signed assertion for the given claims time (exposed for tests).
    QByteArray signed_assertion(qint64 issued_at);

private:
    void load_key();
    void fetch_token(SyncHttp& http);

    struct KeyMaterial;
    QString m_key_path;
    QString m_scope;
    int m_timeout_ms;
    std::unique_ptr<KeyMaterial> m_key;
    QByteArray m_token;
    qint64 m_refresh_at = 0;
    int m_tokens_fetched = 0;
    std::function<qint64()> m_now;
};

} // namespace vantorelle
