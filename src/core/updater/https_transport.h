#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantorelle {

// One GET request of the updater.
struct HttpRequest {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// Raised by a transport for network, TLS, address and time-out failures.
// The updater's callers turn it into their own Polish messages.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An open response: status and headers are known, the body is read in
// pieces. Everything in it comes from the network and is untrusted.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    // The HTTP status, absent when unknown (for example when a redirect to a
    // non-HTTPS address was not followed).
    virtual std::optional<int> status() const = 0;
    // The final address after redirects.
    virtual QUrl url() const = 0;
    // A header by case-insensitive name, absent when not sent.
    virtual std::optional<QByteArray> header(const QByteArray& name) const = 0;
    // Up to max_bytes of the body; empty at the end. Throws TransportError.
    virtual QByteArray read(qint64 max_bytes) = 0;
    // Releases the connection; safe to call more than once.
    virtual void close() = 0;
};

// Opens a request with a time-out in seconds. Throws TransportError.
using HttpOpener = std::function<std::unique_ptr<HttpResponse>(const HttpRequest&, double timeout)>;

namespace updater {

// The CA certificates shipped inside the application (a resource).
QList<QSslCertificate> shipped_ca_certificates();

// A TLS client context with the default secure settings (chain and host
// name verification) whose only trust store is the shipped CA bundle.
// Throws TransportError when the bundle cannot be loaded.
QSslConfiguration trusted_ssl_context();

// An opener that speaks HTTPS through the given TLS context. Redirects to
// HTTPS addresses are followed (at most 10); a redirect anywhere else is not
// followed: the response then has no status and the target as its address.
HttpOpener make_https_opener(const QSslConfiguration& tls);

// Opens the request through trusted_ssl_context().
std::unique_ptr<HttpResponse> open_trusted_https(const HttpRequest& request, double timeout);

namespace testing {
// Replaces the shipped bundle (tests trust only their own certificate
// authority); std::nullopt restores the shipped bundle.
void override_ca_certificates(std::optional<QList<QSslCertificate>> certificates);
} // namespace testing

} // namespace updater
} // namespace vantorelle
