/*
 * Implements the updater's HTTPS transport on Qt networking. Each response object owns its own
 * network access manager, follows redirects by hand while the scheme stays HTTPS, and then exposes
 * the status, the headers and a body that is pulled in pieces. Blocking comes from short local
 * event loops bounded by a timer, so the calling thread must be able to run a Qt event loop. The
 * TLS configuration is built from the CA bundle in the application resources, or from a test
 * override kept under a mutex, and make_https_opener captures it by value for every request it
 * opens.
 */
#include "core/updater/https_transport.h"

#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vantorelle {

// The text is also kept as a QString, so message() returns it without decoding the UTF-8
// std::string held by std::runtime_error.
TransportError::TransportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace updater {

namespace {

// Hops 0 to 9 may each follow a redirect, so at most 10 are followed; a redirect answer at hop 10
// throws.
constexpr int MAX_REDIRECTS = 10;
// Bounds what the network layer buffers ahead of the reader.
constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;

// Function-local statics are built on first use, so the mutex and the override exist before any
// caller touches them, whatever the static initialisation order.
QMutex& override_mutex()
{
    static QMutex mutex;
    return mutex;
}

// Read and written only while override_mutex() is held.
std::optional<QList<QSslCertificate>>& ca_override()
{
    static std::optional<QList<QSslCertificate>> certificates;
    return certificates;
}

// Converts seconds to whole milliseconds, rounding up. Zero, negative and NaN inputs all fail
// "timeout > 0" and give 1 ms. Example: 30.0 gives 30000 and 0.0004 gives 1. Values beyond the int
// range, infinity included, are clamped to 2147483647.
int timeout_ms(double timeout)
{
    if (!(timeout > 0))
        return 1;
    const double ms = std::ceil(timeout * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// Only these codes are followed; every other status, 300 and 304 included, becomes the final
// answer.
bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A response is complete once construction returns. It then has either a status, headers and an
// open reply for the body, or no status, no reply and a non-HTTPS address.
class QtHttpsResponse : public HttpResponse {
public:
    // The first request, every redirect and the wait for headers all happen here, so constructing
    // blocks for up to one time-out per hop.
    QtHttpsResponse(const HttpRequest& request, const QSslConfiguration& tls, double timeout)
        : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeout_ms(timeout_ms(timeout))
    {
        QUrl url = request.url;
        for (int hop = 0;; ++hop) {
            // This also covers the first address, so a plain-HTTP request is never sent at all and
            // yields a response without a status.
            if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
                // Never talk plain HTTP: the caller sees the address and refuses it.
                m_url = url;
                return;
            }
            start(url, request, tls);
            wait_for_headers();
            const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A missing status after the wait means the reply finished without headers, for
            // example on a TLS or connection failure, so Qt's error text is thrown.
            if (!code.isValid()) {
                const QString error = m_reply->errorString();
                drop_reply();
                throw TransportError(error);
            }
            const int status = code.toInt();
            const QByteArray location = m_reply->rawHeader("Location");
            // A redirect status without a Location header is not followed and is returned as the
            // final answer.
            if (is_redirect(status) && !location.isEmpty()) {
                drop_reply();
                if (hop >= MAX_REDIRECTS)
                    throw TransportError(QStringLiteral("Zbyt wiele przekierowań"));
                // StrictMode rejects badly encoded targets. Relative targets are resolved against
                // the current hop's address on the next line.
                const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
                if (!target.isValid())
                    throw TransportError(QStringLiteral("Nieprawidłowy adres przekierowania"));
                url = url.resolved(target);
                continue;
            }
            m_url = url;
            m_status = status;
            // The headers are copied now, while the reply stays open so read() can stream the
            // body.
            for (const auto& pair : m_reply->rawHeaderPairs())
                m_headers.append(pair);
            return;
        }
    }

    ~QtHttpsResponse() override { drop_reply(); }

    std::optional<int> status() const override { return m_status; }
    QUrl url() const override { return m_url; }

    std::optional<QByteArray> header(const QByteArray& name) const override
    {
        // Linear and case-insensitive; when a header is sent more than once, only the first value
        // is returned.
        for (const auto& pair : m_headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return std::nullopt;
    }

    QByteArray read(qint64 max_bytes) override
    {
        if (!m_reply || max_bytes <= 0)
            return {};
        // The network layer buffers at most READ_BUFFER_BYTES, so never wait
        // for more than that.
        const qint64 wanted = std::min(max_bytes, READ_BUFFER_BYTES);
        // Each wait is bounded by the time-out, so the stream must deliver new data within
        // m_timeout_ms. Example: a request for 262144 bytes waits until that many are buffered or
        // the reply finishes.
        while (m_reply->bytesAvailable() < wanted && !m_reply->isFinished()) {
            if (!wait_for_signal(&QNetworkReply::readyRead))
                throw TransportError(QStringLiteral("Przekroczono czas oczekiwania na dane"));
        }
        // Buffered bytes are returned even after the reply finishes. The error is checked only
        // once the buffer is empty, so a cut transfer delivers its data first and throws on the
        // next read. Empty with no error marks the end of the body.
        if (m_reply->bytesAvailable() > 0)
            return m_reply->read(max_bytes);
        if (m_reply->error() != QNetworkReply::NoError)
            throw TransportError(m_reply->errorString());
        return {};
    }

    void close() override { drop_reply(); }

private:
    void start(const QUrl& url, const HttpRequest& request, const QSslConfiguration& tls)
    {
        QNetworkRequest qrequest(url);
        // Caller headers are set first, so the Accept-Encoding set below replaces any caller
        // value.
        for (const auto& [name, value] : request.headers)
            qrequest.setRawHeader(name, value);
        // Compressed transfer would let a small answer grow past every size
        // check, so ask for the bytes as they are.
        qrequest.setRawHeader("Accept-Encoding", "identity");
        // Manual redirects let the constructor's loop check the scheme of every hop before
        // following it.
        qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        qrequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Both cache attributes are set so every answer comes from the network and nothing is
        // stored.
        qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qrequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        qrequest.setSslConfiguration(tls);
        // Qt's own transfer time-out aborts a stalled transfer in addition to the event-loop
        // timers.
        qrequest.setTransferTimeout(m_timeout_ms);
        m_reply = m_manager->get(qrequest);
        // Capping the read buffer keeps the body from being buffered without bound when the caller
        // reads slowly.
        m_reply->setReadBufferSize(READ_BUFFER_BYTES);
    }

    void wait_for_headers()
    {
        // metaDataChanged is emitted when the headers arrive; a reply that finishes first ends the
        // wait and is judged by the caller.
        while (!m_reply->isFinished()
               && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            if (!wait_for_signal(&QNetworkReply::metaDataChanged)) {
                drop_reply();
                throw TransportError(QStringLiteral("Przekroczono czas oczekiwania na odpowiedź"));
            }
        }
    }

    // Runs a local event loop until the signal, the end of the reply or the
    // time-out; false on time-out.
    template <typename Signal>
    bool wait_for_signal(Signal signal)
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool timed_out = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
            timed_out = true;
            loop.quit();
        });
        QObject::connect(m_reply, signal, &loop, &QEventLoop::quit);
        // Waking on finished as well lets callers re-check their condition instead of waiting out
        // the timer on a reply that has ended. The connections are removed when the loop is
        // destroyed.
        QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(m_timeout_ms);
        loop.exec();
        return !timed_out;
    }

    void drop_reply()
    {
        if (m_reply) {
            // Disconnecting first keeps signals emitted by abort() from reaching anything.
            // Clearing the pointer makes repeated calls from close() and the destructor do
            // nothing.
            m_reply->disconnect();
            if (!m_reply->isFinished())
                m_reply->abort();
            delete m_reply;
            m_reply = nullptr;
        }
    }

    // Declared before m_reply; the destructor body deletes the reply before the manager is
    // destroyed.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    int m_timeout_ms;
    QUrl m_url;
    std::optional<int> m_status;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};

} // namespace

QList<QSslCertificate> shipped_ca_certificates()
{
    {
        // The lock covers only the override check, not the resource read below.
        QMutexLocker lock(&override_mutex());
        if (ca_override())
            return *ca_override();
    }
    QFile bundle(QStringLiteral(":/vantorelle/updater/cacert.pem"));
    // An unreadable resource, like PEM data with no certificates, gives an empty list, which
    // trusted_ssl_context turns into an error.
    if (!bundle.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(bundle.readAll(), QSsl::Pem);
}

QSslConfiguration trusted_ssl_context()
{
    // Built again on every call, so open_trusted_https picks up an override change on the very
    // next request.
    const QList<QSslCertificate> certificates = shipped_ca_certificates();
    if (certificates.isEmpty())
        throw TransportError(QStringLiteral("Brak zaufanych certyfikatów aktualizatora"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Setting the list replaces the system store and turns off on-demand
    // loading of the operating system's roots.
    tls.setCaCertificates(certificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    return tls;
}

HttpOpener make_https_opener(const QSslConfiguration& tls)
{
    // The configuration is copied into the lambda, so later changes to the caller's object do not
    // affect this opener.
    return [tls](const HttpRequest& request, double timeout) -> std::unique_ptr<HttpResponse> {
        return std::make_unique<QtHttpsResponse>(request, tls, timeout);
    };
}

std::unique_ptr<HttpResponse> open_trusted_https(const HttpRequest& request, double timeout)
{
    return make_https_opener(trusted_ssl_context())(request, timeout);
}

namespace testing {

void override_ca_certificates(std::optional<QList<QSslCertificate>> certificates)
{
    QMutexLocker lock(&override_mutex());
    // std::nullopt clears the override, so shipped_ca_certificates reads the resource again.
    ca_override() = std::move(certificates);
}

} // namespace testing

} // namespace updater
} // namespace vantorelle
