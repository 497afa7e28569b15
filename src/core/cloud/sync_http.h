#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QThread;

namespace vantorelle {

// The request never got an HTTP answer: no connection, connection dropped,
// time-out, or an answer larger than allowed.
class CloudTransportError : public std::runtime_error {
public:
    explicit CloudTransportError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// A blocking HTTP client for the cloud layer. Each call runs its own local
// event loop, so it works on a worker thread and without a running
// application loop in the calling thread. One instance serves one thread at
// a time; it re-creates its network manager when used from another thread.
class SyncHttp {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    SyncHttp();
    ~SyncHttp();
    SyncHttp(const SyncHttp&) = delete;
    SyncHttp& operator=(const SyncHttp&) = delete;

    // Sends the request and waits at most timeout_ms for the whole answer.
    // Any HTTP status is returned; only transport failures throw
    // CloudTransportError. Bodies above max_response_bytes are refused.
    HttpResponse request(const QByteArray& method, const QUrl& url, const Headers& headers,
                         const QByteArray& body, int timeout_ms, qint64 max_response_bytes);

private:
    QNetworkAccessManager* manager();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QThread* m_thread = nullptr;
};

} // namespace vantorelle
