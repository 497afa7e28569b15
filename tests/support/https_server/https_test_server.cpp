/*
 * Serves scripted HTTPS answers to tests. The Listener subclass hands each accepted descriptor to
 * accept(), which wraps it in a server-side TLS socket that uses the authority's certificate and
 * key. Bytes are collected per connection until the blank line that ends the head. The request
 * line and headers are then recorded, and the route for the path without its query string is
 * answered, or a 404 is sent when no route matches. A route can also reset the connection or stop
 * after the headers, so tests can exercise client error paths.
 */
#include "https_server/https_test_server.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#endif

namespace vantorelle::testing {

namespace {

// Drops the connection with a TCP reset rather than an orderly close: a
// zero linger time makes closing the descriptor send RST.
void reset(QSslSocket* socket)
{
#if defined(Q_OS_UNIX)
    // The option is applied before abort() so that the descriptor is still open when it is set.
    const linger abortive{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
#endif
    socket->abort();
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // Linear scan with a case-insensitive name match. The first match wins, and a missing header
    // gives an empty array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

class HttpsTestServer::Listener : public QTcpServer {
public:
    explicit Listener(HttpsTestServer& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.accept(descriptor); }

private:
    HttpsTestServer& m_owner;
};

HttpsTestServer::HttpsTestServer(const TestCertificateAuthority& authority)
    : m_authority(authority), m_listener(std::make_unique<Listener>(*this))
{
}

HttpsTestServer::~HttpsTestServer() = default;

bool HttpsTestServer::listen()
{
    // Port 0 lets the system pick a free port, and port() reports that port once listening
    // succeeds.
    return m_listener->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpsTestServer::port() const
{
    return m_listener->serverPort();
}

QString HttpsTestServer::url(const QString& path, const QString& host) const
{
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port()).arg(path);
}

void HttpsTestServer::set_route(const QByteArray& path, const TestRoute& route)
{
    m_routes.insert(path, route);
}

void HttpsTestServer::accept(qintptr descriptor)
{
    // Parented to the server, so sockets that are still open are deleted along with it.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_authority.server_certificate());
    tls.setPrivateKey(m_authority.server_key());
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(tls);
    // Shared with the lambda so that a partial request survives between readyRead calls on this
    // connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer]() {
        *buffer += socket->readAll();
        // Only the head is parsed. Any request body after the blank line is dropped when the
        // buffer is cleared.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines are split on LF only, and trimmed() below removes the CR left on each line.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        RecordedRequest request;
        // For example, "GET /a?b=1 HTTP/1.1" gives method GET and path /a?b=1. value() yields
        // empty arrays when the line has fewer parts.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            // colon > 0 skips lines without a colon as well as lines that start with one.
            if (colon > 0)
                request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
        m_requests.append(request);
        // The query string is ignored when matching, so path /a?b=1 looks up route /a.
        const QByteArray route_path = request.path.split('?').value(0);
        TestRoute route;
        if (m_routes.contains(route_path)) {
            route = m_routes.value(route_path);
        } else {
            route.status = 404;
            route.body = "not found";
        }
        if (route.reset_connection) {
            reset(socket);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Test\r\n";
        for (const auto& [name, value] : route.headers)
            head += name + ": " + value + "\r\n";
        if (route.length == TestRoute::Length::Exact)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        else if (route.length == TestRoute::Length::Custom)
            head += "Content-Length: " + route.custom_length + "\r\n";
        head += "Connection: close\r\n\r\n";
        // The head goes out and the socket stays open with no body, which leaves the client
        // waiting.
        if (route.hang_after_headers) {
            socket->write(head);
            return;
        }
        socket->write(head + route.body);
        // Closes once the written data is flushed. The disconnected signal then schedules the
        // socket's deletion.
        socket->disconnectFromHost();
    });
    // Starts the handshake. readyRead delivers decrypted request bytes only after the handshake
    // completes.
    socket->startServerEncryption();
}

} // namespace vantorelle::testing
