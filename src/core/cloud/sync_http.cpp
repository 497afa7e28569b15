/*
 * Sends one HTTP request synchronously over Qt networking and turns the outcome into either an
 * HttpResponse or a CloudTransportError. SyncHttp keeps one QNetworkAccessManager per calling
 * thread and builds it lazily in manager(). request() starts the reply, then spins a local
 * QEventLoop until the reply finishes. A single-shot timer and a download-size watcher can abort
 * the reply while the loop runs. Afterwards, time-out, oversize and connection or proxy failures
 * are raised as errors, and every real HTTP answer is returned with its status and body.
 */
#include "core/cloud/sync_http.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace vantorelle {

CloudTransportError::CloudTransportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

SyncHttp::SyncHttp() = default;

SyncHttp::~SyncHttp()
{
    // A manager that belongs to another (finished) thread is only released.
    if (m_manager && m_thread != QThread::currentThread()) {
        // deleteLater posts the deletion to the manager's own thread instead of deleting it here,
        // from a thread it does not belong to. On the owning thread, the unique_ptr deletes it
        // normally.
        m_manager.release()->deleteLater();
    }
}

QNetworkAccessManager* SyncHttp::manager()
{
    QThread* current = QThread::currentThread();
    // A QObject belongs to the thread that created it, so a manager made on an earlier thread is
    // replaced rather than used from this one.
    if (!m_manager || m_thread != current) {
        if (m_manager) {
            m_manager.release()->deleteLater();
        }
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_thread = current;
    }
    return m_manager.get();
}

namespace {

bool is_loopback_host(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

HttpResponse SyncHttp::request(const QByteArray& method, const QUrl& url, const Headers& headers,
                               const QByteArray& body, int timeout_ms, qint64 max_response_bytes)
{
    QNetworkAccessManager* nam = manager();
    QNetworkRequest request(url);
    // Redirects stay on the same origin, so the bearer token never follows
    // a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& header : headers) {
        request.setRawHeader(header.first, header.second);
    }
    // The proxy is set on the shared manager for every call, so each request overrides the setting
    // left by the one before.
    if (is_loopback_host(url.host())) {
        // A local server is never reached through a proxy.
        nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        nam->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }

    // The buffer must outlive the reply that reads the body from it; the event loop below runs
    // entirely inside this scope.
    QBuffer upload;
    upload.setData(body);
    upload.open(QIODevice::ReadOnly);
    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = nam->get(request);
    } else if (body.isEmpty()) {
        reply = nam->sendCustomRequest(request, method);
    } else {
        reply = nam->sendCustomRequest(request, method, &upload);
    }
    // Owning the reply here deletes it on every exit, including the throws below.
    std::unique_ptr<QNetworkReply> owner(reply);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timed_out = false;
    bool too_large = false;
    // The timer bounds the whole exchange, not idle time. abort() makes the reply finish, which
    // quits the loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    // received is cumulative, so the first report above the limit aborts the reply, and the flag
    // keeps it from aborting twice.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > max_response_bytes && !too_large) {
            too_large = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    // A reply that is already finished would never signal finished again, so the loop is skipped
    // for it.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();

    // Checked before the status because an aborted reply carries a cancellation error, not a
    // useful HTTP status. Example: a timeout_ms of 1500 is shown as "1.5 s".
    if (timed_out) {
        const double seconds = timeout_ms / 1000.0;
        throw CloudTransportError(QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera (%1 s): %2")
                                      .arg(seconds, 0, 'g', 3)
                                      .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    }
    if (too_large) {
        throw CloudTransportError(QStringLiteral("Odpowiedź serwera jest zbyt duża: %1")
                                      .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int network_error = static_cast<int>(reply->error());
    // Qt's network error codes 1–199 are connection and proxy failures. Higher codes, such as
    // content-not-found, come with an HTTP status and are returned to the caller.
    const bool transport_failed = network_error > 0 && network_error < 200; // connection or proxy level
    if (!status.isValid() || transport_failed) {
        throw CloudTransportError(QStringLiteral("Błąd połączenia z serwerem %1: %2")
                                      .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                                           reply->errorString()));
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    // A second check on the body actually read, independent of the progress reports.
    if (response.body.size() > max_response_bytes) {
        throw CloudTransportError(QStringLiteral("Odpowiedź serwera jest zbyt duża: %1")
                                      .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    }
    return response;
}

} // namespace vantorelle
