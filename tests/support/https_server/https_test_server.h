#pragma once

#include "https_server/test_certificate_authority.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <utility>

namespace vantorelle::testing {

// What the server answers on one path.
struct TestRoute {
    enum class Length {
        Exact,  // "Content-Length" of the body
        Omit,   // no length; closing the connection ends the body
        Custom, // custom_length as given (may lie or be malformed)
    };
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Length length = Length::Exact;
    QByteArray custom_length;
    // Sends the headers and then nothing more, keeping the connection open.
    bool hang_after_headers = false;
    // Answers nothing and resets the connection once the request is read.
    bool reset_connection = false;
};

// A request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

// An HTTPS/1.1 server on 127.0.0.1 (never another interface), answering
// each request from its table of routes and closing the connection. It runs
// on the thread that created it: the updater's transport waits in a local
// event loop, which also serves this server.
class HttpsTestServer : public QObject {
public:
    explicit HttpsTestServer(const TestCertificateAuthority& authority);
    ~HttpsTestServer() override;

    bool listen();
    quint16 port() const;
    // "https://{host}:{port}{path}".
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    void set_route(const QByteArray& path, const TestRoute& route);
    QList<RecordedRequest> requests() const { return m_requests; }

private:
    class Listener;
    void accept(qintptr descriptor);

    const TestCertificateAuthority& m_authority;
    std::unique_ptr<Listener> m_listener;
    QHash<QByteArray, TestRoute> m_routes;
    QList<RecordedRequest> m_requests;
};

} // namespace vantorelle::testing
