/*
 * Serves a small HTTP/1.1 imitation of the Firestore REST API and of an OAuth token endpoint on
 * the loopback interface. FirestoreStandin owns a worker thread on which StandinServer accepts
 * connections, parses requests and answers them. Both objects share one StandinState through a
 * shared pointer, and each access to it from either thread happens under its mutex. Tests call
 * start() first; they then seed documents, configure tokens and arm one-shot faults through
 * FirestoreStandin, and read back the recorded requests, documents and counters. stop(), which the
 * destructor also runs, shuts the server down on its own thread before deleting it.
 */
#include "support/firestore/firestore_standin.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <chrono>

namespace vantorelle::testing {

namespace {

// A header block that grows past 64 KiB without its blank line, or a Content-Length above 64 MiB,
// is answered with 413 and the connection is closed.
constexpr qsizetype HEADER_LIMIT = 64 * 1024;
constexpr qsizetype BODY_LIMIT = 64 * 1024 * 1024;
// The only grant_type the token endpoint accepts.
const char JWT_GRANT[] = "urn:ietf:params:oauth:grant-type:jwt-bearer";

// Times are kept as the exact texts sent back to clients. commit keeps create_time when it updates
// a document, while put_document sets both times to the same value.
struct StoredDocument {
    QJsonObject fields;
    QString create_time;
    QString update_time;
};

// Armed by fail_commit and cleared when it fires; status and the optional body replace the answer
// of the failing commit.
struct CommitFault {
    int remaining = 0; // commits still to pass before the failing one
    int status = 500;
    QByteArray body;
};

} // namespace

// All mutable server data, shared by the test thread and the server thread; every read and write
// of it happens with mutex held.
struct StandinState {
    mutable QMutex mutex;
    QMap<QString, StoredDocument> documents; // full document name -> document
    QByteArray public_key_pem;
    // Whether the literal bearer token "owner" is accepted without any token exchange.
    bool accept_owner = true;
    // Lifetime in seconds of newly issued tokens, also sent back as expires_in.
    int token_lifetime_s = 3600;
    QHash<QByteArray, qint64> tokens; // token -> expiry, ms since epoch
    int tokens_issued = 0;
    QString last_scope;
    std::optional<CommitFault> commit_fault;
    // next_failure, next_delay_ms, replace_next, token_answer and redirect_to each act on one
    // request and are cleared when used; drop_connections stays on until it is switched off.
    std::optional<std::pair<int, QByteArray>> next_failure;
    int next_delay_ms = 0;
    bool drop_connections = false;
    std::optional<QByteArray> replace_next;
    std::optional<std::pair<int, QByteArray>> token_answer;
    QString redirect_to;
    QList<StandinRequest> requests; // the latest request_history_limit ones
    int request_history_limit = 10000;
    // Counts every commit request that reaches the router, including those answered with an
    // injected fault or a validation error.
    int commits = 0;
    qint64 last_time_ns = 0;
    // Seeded with 1 by default, so the sequence of chosen precisions repeats from run to run
    // unless set_time_seed changes it.
    QRandomGenerator time_precision{1};
    // Written by start() after listening; the token endpoint builds the expected audience from it.
    quint16 port = 0;

    // Strictly increasing server time. Firestore's times come with 0, 3, 6
    // or 9 fraction digits, so each time is rounded up to a whole second,
    // millisecond, microsecond or nanosecond, chosen by a seeded generator;
    // a finer unit is taken when the coarse one would run more than a second
    // ahead of the clock, so the server time never drifts away.
    qint64 next_time_ns()
    {
        static constexpr qint64 UNITS[] = {1000000000, 1000000, 1000, 1};
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // Example: with the last time at 6.0 s and the clock at 5.3 s, next is 6 s + 1 ns. Whole
        // seconds would give 7.0 s, 1.7 s ahead, so milliseconds are tried next and give 6.001 s.
        // The loop only moves from the randomly chosen unit to finer ones.
        const qint64 next = std::max(now, last_time_ns + 1);
        for (int i = static_cast<int>(time_precision.bounded(4)); i < 4; ++i) {
            last_time_ns = (next + UNITS[i] - 1) / UNITS[i] * UNITS[i];
            if (last_time_ns - now <= UNITS[0]) {
                break;
            }
        }
        return last_time_ns;
    }

    // Drops the oldest requests so that only the newest request_history_limit remain; a limit of 0
    // keeps none.
    void remember(const StandinRequest& request)
    {
        requests.append(request);
        if (requests.size() > request_history_limit) {
            requests.remove(0, requests.size() - request_history_limit);
        }
    }
};

// Formats nanoseconds since the epoch as a UTC text ending in Z. A fraction of 500000000 ns prints
// as ".500", 1500000 ns as ".001500", 7 ns as ".000000007", and 0 prints no fraction at all.
QString standin_timestamp(qint64 nanos)
{
    const qint64 fraction = nanos % 1000000000;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(nanos / 1000000000, Qt::UTC);
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The shortest of 0, 3, 6 or 9 digits that keeps the value exact.
    if (fraction % 1000000 == 0 && fraction != 0) {
        text += QStringLiteral(".%1").arg(fraction / 1000000, 3, 10, QLatin1Char('0'));
    } else if (fraction % 1000 == 0 && fraction != 0) {
        text += QStringLiteral(".%1").arg(fraction / 1000, 6, 10, QLatin1Char('0'));
    } else if (fraction != 0) {
        text += QStringLiteral(".%1").arg(fraction, 9, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char('Z');
}

// Accepts 0 to 9 fraction digits and either Z or a ±HH:MM offset, and ignores surrounding white
// space. Returns nanoseconds since the epoch in UTC; any other form gives nullopt.
std::optional<qint64> standin_parse_timestamp(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QDateTime base = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!base.isValid()) {
        return std::nullopt;
    }
    base.setTimeSpec(Qt::UTC);
    qint64 seconds = base.toSecsSinceEpoch();
    const QString zone = match.captured(3);
    if (zone != QLatin1String("Z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int offset = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        // The offset is subtracted to reach UTC: "+02:00" takes 7200 s off the local reading.
        seconds -= sign * offset;
    }
    QString fraction = match.captured(2);
    // Right-padding to nine digits turns the fraction into nanoseconds, so ".5" becomes 500000000.
    fraction = (fraction + QStringLiteral("000000000")).left(9);
    return seconds * 1000000000 + fraction.toLongLong();
}

namespace {

// Only the statuses this server produces have their phrase; any other status, such as an injected
// one, gets the generic word "Status".
QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 307: return "Temporary Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Compact JSON of an array or an object; any other value is written as an empty object.
QByteArray json_bytes(const QJsonValue& value)
{
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Builds Firestore-style error JSON of the form {"error":{"code","message","status"}}.
QByteArray error_body(int code, const QString& status, const QString& message)
{
    return json_bytes(QJsonObject{{QStringLiteral("error"),
                                   QJsonObject{{QStringLiteral("code"), code},
                                               {QStringLiteral("message"), message},
                                               {QStringLiteral("status"), status}}}});
}

// ok is false when decoding stops on a character outside the URL-safe alphabet.
QByteArray base64url_decode(const QByteArray& text, bool* ok)
{
    const auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors | QByteArray::OmitTrailingEquals);
    *ok = static_cast<bool>(result);
    return result.decoded;
}

// True only when the PEM public key parses and the signature verifies as SHA-256 over signed_part.
// The key, the buffer and the context are freed on every path after they are created.
bool verify_rs256(const QByteArray& public_pem, const QByteArray& signed_part, const QByteArray& signature)
{
    BIO* bio = BIO_new_mem_buf(public_pem.constData(), static_cast<int>(public_pem.size()));
    if (bio == nullptr) {
        return false;
    }
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) {
        return false;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(signed_part.constData()),
                            static_cast<size_t>(signed_part.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// A response to write: status, JSON body, and a Location header sent only when it is non-empty.
struct Answer {
    Answer() = default;
    Answer(int status_code, QByteArray payload, QByteArray redirect = {})
        : status(status_code), body(std::move(payload)), location(std::move(redirect))
    {
    }
    int status = 200;
    QByteArray body;
    QByteArray location; // for redirects
};

// Order of typed values for orderBy: null, boolean, number, timestamp, string.
int type_rank(const QJsonObject& v)
{
    if (v.contains(QLatin1String("nullValue"))) return 0;
    if (v.contains(QLatin1String("booleanValue"))) return 1;
    if (v.contains(QLatin1String("integerValue")) || v.contains(QLatin1String("doubleValue"))) return 2;
    if (v.contains(QLatin1String("timestampValue"))) return 3;
    if (v.contains(QLatin1String("stringValue"))) return 4;
    // Any other kind of value ranks last, after strings.
    return 5;
}

// Reads integers and doubles whether they arrive as JSON strings or as JSON numbers, and returns
// both as double.
double number_of(const QJsonObject& v)
{
    if (v.contains(QLatin1String("integerValue"))) {
        const QJsonValue raw = v.value(QLatin1String("integerValue"));
        return raw.isString() ? raw.toString().toDouble() : raw.toDouble();
    }
    const QJsonValue raw = v.value(QLatin1String("doubleValue"));
    return raw.isString() ? raw.toString().toDouble() : raw.toDouble();
}

// <0, 0, >0 like strcmp.
int compare_typed(const QJsonObject& a, const QJsonObject& b)
{
    const int ra = type_rank(a);
    const int rb = type_rank(b);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    // Two nulls, or two values of the last rank, compare equal. An unparsable timestamp counts as
    // 0, and strings compare by their UTF-16 code units.
    switch (ra) {
    case 1: return int(a.value(QLatin1String("booleanValue")).toBool()) - int(b.value(QLatin1String("booleanValue")).toBool());
    case 2: {
        const double x = number_of(a);
        const double y = number_of(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 3: {
        const qint64 x = standin_parse_timestamp(a.value(QLatin1String("timestampValue")).toString()).value_or(0);
        const qint64 y = standin_parse_timestamp(b.value(QLatin1String("timestampValue")).toString()).value_or(0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 4: return a.value(QLatin1String("stringValue")).toString().compare(b.value(QLatin1String("stringValue")).toString());
    default: return 0;
    }
}

} // namespace

// The part that lives on the server thread.
class StandinServer : public QObject {
public:
    // Takes shared ownership of the state. listen() must run on the thread this object lives on,
    // because the QTcpServer is created there as its child.
    explicit StandinServer(std::shared_ptr<StandinState> state) : m_state(std::move(state)) {}

    // Listens on the loopback address only; port 0 lets the system choose one, which port() then
    // reports. On failure the error text is written to error when it is given.
    bool listen(quint16 port, QString* error)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            if (error != nullptr) {
                *error = m_server->errorString();
            }
            return false;
        }
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept_connections(); });
        return true;
    }

    quint16 port() const { return m_server != nullptr ? m_server->serverPort() : 0; }

    // Closes the listening socket and aborts and deletes each open client socket, since they are
    // all children of this object. A delayed answer that fires afterwards finds its socket gone
    // and sends nothing.
    void shutdown()
    {
        if (m_server != nullptr) {
            m_server->close();
        }
        const auto sockets = findChildren<QTcpSocket*>();
        for (QTcpSocket* socket : sockets) {
            socket->abort();
            delete socket;
        }
    }

private:
    // Each socket becomes a child of this object so that shutdown() finds it; its partial-request
    // buffer is dropped when it disconnects.
    void accept_connections()
    {
        while (m_server->hasPendingConnections()) {
            QTcpSocket* socket = m_server->nextPendingConnection();
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Appends the incoming bytes to the socket's buffer and handles every complete request it
    // holds, so several keep-alive requests that arrive together are answered in order. A body is
    // only delimited by Content-Length.
    void on_ready_read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype header_end = buffer.indexOf("\r\n\r\n");
            if (header_end < 0) {
                if (buffer.size() > HEADER_LIMIT) {
                    send(socket, Answer{413, error_body(413, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("headers too large"))}, true);
                }
                return;
            }
            const QList<QByteArray> lines = buffer.left(header_end).split('\n');
            const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
            StandinRequest request;
            request.method = request_line.value(0);
            const QByteArray target = request_line.value(1);
            // The query string is dropped and the path percent-decoded, so routing sees
            // "(default)" however the client encoded it.
            request.path = QUrl::fromPercentEncoding(target.split('?').value(0));
            qsizetype content_length = 0;
            bool close_after = false;
            // Header names compare case-insensitively, lines without a name before the colon are
            // skipped, and all other headers are ignored.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    content_length = value.toLongLong();
                } else if (name == "authorization") {
                    request.authorization = value;
                } else if (name == "connection" && value.toLower() == "close") {
                    close_after = true;
                }
            }
            // A negative Content-Length gets the same 413 as an oversized one.
            if (content_length < 0 || content_length > BODY_LIMIT) {
                send(socket, Answer{413, error_body(413, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("body too large"))}, true);
                return;
            }
            // Example: with the blank line starting at offset 100 and Content-Length 20, handling
            // waits until the buffer holds 124 bytes.
            if (buffer.size() < header_end + 4 + content_length) {
                return; // wait for the rest of the body
            }
            request.body = buffer.mid(header_end + 4, content_length);
            // The handled request is removed first, so whatever remains starts at the next
            // request.
            buffer.remove(0, header_end + 4 + content_length);
            handle(socket, request, close_after);
            // Stops once the connection is to close or has been aborted, leaving any further
            // buffered bytes unhandled.
            if (close_after || socket->state() != QAbstractSocket::ConnectedState) {
                return;
            }
        }
    }

    // Every answer goes out as JSON with an exact Content-Length. With close_after,
    // disconnectFromHost closes the connection only after the written bytes are flushed.
    void send(QTcpSocket* socket, const Answer& answer, bool close_after)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason_phrase(answer.status) + "\r\n";
        out += "Content-Type: application/json; charset=UTF-8\r\n";
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty()) {
            out += "Location: " + answer.location + "\r\n";
        }
        out += close_after ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        out += answer.body;
        socket->write(out);
        if (close_after) {
            socket->disconnectFromHost();
        }
    }

    // Picks the answer under the state mutex in a fixed order: a queued token answer, then the
    // token endpoint, a pending redirect, dropped connections, an injected failure, the bearer
    // check, and last the routed answer, which replace_next may swap for a 200. Token requests
    // therefore need no bearer token and never consume the other one-shot faults. Every request is
    // recorded first, even one that is later dropped or failed, and sending happens after the lock
    // is released.
    void handle(QTcpSocket* socket, const StandinRequest& request, bool close_requested)
    {
        bool close_after = close_requested;
        int delay_ms = 0;
        Answer answer;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->remember(request);
            if (request.path == QLatin1String("/token") && m_state->token_answer.has_value()) {
                answer = Answer{m_state->token_answer->first, m_state->token_answer->second};
                m_state->token_answer.reset();
            } else if (request.path == QLatin1String("/token")) {
                answer = token_endpoint(request);
            } else if (!m_state->redirect_to.isEmpty()) {
                answer = Answer{307, QByteArray(), std::exchange(m_state->redirect_to, QString()).toUtf8()};
                // Qt's network stack may send a request again on a connection
                // kept open after a redirect; a closed one avoids that.
                close_after = true;
            } else if (m_state->drop_connections) {
                socket->abort();
                return;
            } else {
                // The delay is taken by the next non-token request that gets this far, whatever
                // its answer turns out to be.
                delay_ms = std::exchange(m_state->next_delay_ms, 0);
                if (m_state->next_failure.has_value()) {
                    answer = Answer{m_state->next_failure->first, m_state->next_failure->second};
                    m_state->next_failure.reset();
                } else if (!authorised(request.authorization)) {
                    answer = Answer{401, error_body(401, QStringLiteral("UNAUTHENTICATED"),
                                                    QStringLiteral("Request had invalid authentication credentials."))};
                } else {
                    answer = route(request);
                    // replace_next only applies to an authorised, routed request, and the routed
                    // work still happens: a commit's writes are stored even though its answer is
                    // replaced.
                    if (m_state->replace_next.has_value()) {
                        answer = Answer{200, *m_state->replace_next};
                        m_state->replace_next.reset();
                    }
                }
            }
        }
        // A delayed answer is copied into a timer lambda; the QPointer and the state check skip
        // sending when the socket has been deleted or disconnected meanwhile.
        if (delay_ms > 0) {
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(delay_ms, this, [this, guarded, answer, close_after] {
                if (guarded && guarded->state() == QAbstractSocket::ConnectedState) {
                    send(guarded, answer, close_after);
                }
            });
            return;
        }
        send(socket, answer, close_after);
    }

    // Accepts "Bearer owner" while accept_owner is set, or any issued token whose expiry (ms since
    // epoch) is still ahead. Expired tokens stay in the map but fail here.
    bool authorised(const QByteArray& header)
    {
        if (!header.startsWith("Bearer ")) {
            return false;
        }
        const QByteArray token = header.mid(7).trimmed();
        if (token == "owner") {
            return m_state->accept_owner;
        }
        const auto it = m_state->tokens.constFind(token);
        return it != m_state->tokens.constEnd() && it.value() > QDateTime::currentMSecsSinceEpoch();
    }

    Answer token_error(const QString& description)
    {
        return Answer{400, json_bytes(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                                  {QStringLiteral("error_description"), description}})};
    }

    // Checks a signed JWT assertion sent as a form-encoded POST and, when it passes, issues a
    // random bearer token. Errors use the OAuth shape {"error","error_description"} rather than
    // Firestore's.
    Answer token_endpoint(const StandinRequest& request)
    {
        if (request.method != "POST") {
            return Answer{405, error_body(405, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("POST only"))};
        }
        const QUrlQuery form(QString::fromUtf8(request.body));
        if (form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded) != QLatin1String(JWT_GRANT)) {
            return Answer{400, json_bytes(QJsonObject{{QStringLiteral("error"), QStringLiteral("unsupported_grant_type")}})};
        }
        const QByteArray assertion = form.queryItemValue(QStringLiteral("assertion"), QUrl::FullyDecoded).toLatin1();
        const QList<QByteArray> parts = assertion.split('.');
        if (parts.size() != 3) {
            return token_error(QStringLiteral("Invalid JWT."));
        }
        bool ok_header = false;
        bool ok_claims = false;
        bool ok_signature = false;
        const QJsonObject header = QJsonDocument::fromJson(base64url_decode(parts[0], &ok_header)).object();
        const QJsonObject claims = QJsonDocument::fromJson(base64url_decode(parts[1], &ok_claims)).object();
        const QByteArray signature = base64url_decode(parts[2], &ok_signature);
        // The header must name RS256; its other fields are not checked.
        if (!ok_header || !ok_claims || !ok_signature || header.value(QLatin1String("alg")).toString() != QLatin1String("RS256")) {
            return token_error(QStringLiteral("Invalid JWT."));
        }
        // Without a configured public key every assertion fails as a bad signature.
        if (m_state->public_key_pem.isEmpty()
            || !verify_rs256(m_state->public_key_pem, parts[0] + '.' + parts[1], signature)) {
            return token_error(QStringLiteral("Invalid JWT Signature."));
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 iat = claims.value(QLatin1String("iat")).toInteger();
        const qint64 exp = claims.value(QLatin1String("exp")).toInteger();
        // Times are in seconds: exp must lie in the future, iat at most 60 s ahead, and the span
        // exp − iat at most an hour. For example, iat 1000 with exp 4700 fails because the span is
        // 3700 s.
        if (exp <= now || iat > now + 60 || exp - iat > 3600) {
            return token_error(QStringLiteral("Invalid JWT: Token must be a short-lived token (60 minutes) and in a reasonable timeframe."));
        }
        // The audience must be this server's exact token URI, so a client configured with
        // token_uri() passes; iss and scope only need to be non-empty.
        const QString audience = QStringLiteral("http://127.0.0.1:%1/token").arg(m_state->port);
        if (claims.value(QLatin1String("aud")).toString() != audience
            || claims.value(QLatin1String("iss")).toString().isEmpty()
            || claims.value(QLatin1String("scope")).toString().isEmpty()) {
            return token_error(QStringLiteral("Invalid JWT claims."));
        }
        QByteArray token;
        // The token is four 64-bit random values in hex behind a fixed prefix.
        for (int i = 0; i < 4; ++i) {
            token += QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        }
        token = "ya29.standin-" + token;
        // The expiry uses the lifetime in force now; a later set_token_lifetime does not change
        // tokens already issued.
        m_state->tokens.insert(token, QDateTime::currentMSecsSinceEpoch() + qint64(m_state->token_lifetime_s) * 1000);
        ++m_state->tokens_issued;
        m_state->last_scope = claims.value(QLatin1String("scope")).toString();
        return Answer{200, json_bytes(QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(token)},
                                                  {QStringLiteral("expires_in"), m_state->token_lifetime_s},
                                                  {QStringLiteral("token_type"), QStringLiteral("Bearer")}})};
    }

    static Answer bad_request(const QString& message)
    {
        return Answer{400, error_body(400, QStringLiteral("INVALID_ARGUMENT"), message)};
    }

    static Answer not_found(const QString& message)
    {
        return Answer{404, error_body(404, QStringLiteral("NOT_FOUND"), message)};
    }

    // Paths must start with /v1/projects/<project>/databases/(default)/documents. :runQuery,
    // :batchGet and :commit need POST, and a GET with exactly two more segments ("/collection/id")
    // reads one document. Anything else, including the right path with the wrong method, is
    // answered 404.
    Answer route(const StandinRequest& request)
    {
        static const QRegularExpression base(QStringLiteral("^/v1/(projects/[^/]+/databases/\\(default\\)/documents)(.*)$"));
        const QRegularExpressionMatch match = base.match(request.path);
        if (!match.hasMatch()) {
            return not_found(QStringLiteral("Unknown path."));
        }
        const QString database = match.captured(1);
        const QString rest = match.captured(2);
        if (rest == QLatin1String(":runQuery") && request.method == "POST") {
            return run_query(database, request.body);
        }
        if (rest == QLatin1String(":batchGet") && request.method == "POST") {
            return batch_get(database, request.body);
        }
        if (rest == QLatin1String(":commit") && request.method == "POST") {
            return commit(database, request.body);
        }
        if (request.method == "GET" && rest.startsWith(QLatin1Char('/')) && rest.count(QLatin1Char('/')) == 2) {
            const auto it = m_state->documents.constFind(database + rest);
            if (it == m_state->documents.constEnd()) {
                return not_found(QStringLiteral("No document to get."));
            }
            return Answer{200, json_bytes(resource(database + rest, it.value()))};
        }
        return not_found(QStringLiteral("Unknown path."));
    }

    static QJsonObject resource(const QString& name, const StoredDocument& doc)
    {
        // Like Firestore, a document without fields has no "fields" key.
        QJsonObject out{{QStringLiteral("name"), name},
                        {QStringLiteral("createTime"), doc.create_time},
                        {QStringLiteral("updateTime"), doc.update_time}};
        if (!doc.fields.isEmpty()) {
            out.insert(QStringLiteral("fields"), doc.fields);
        }
        return out;
    }

    // Fails on malformed JSON and on a top-level value that is not an object.
    static bool parse_body(const QByteArray& body, QJsonObject* out)
    {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            return false;
        }
        *out = doc.object();
        return true;
    }

    // Supports one collection, at most one ascending orderBy, an optional single GREATER_THAN
    // timestamp fieldFilter and a limit; any other query is answered 400. Results are the direct
    // children of the collection, sorted by the typed value of the order field, with the document
    // name breaking ties.
    Answer run_query(const QString& database, const QByteArray& body)
    {
        QJsonObject request;
        if (!parse_body(body, &request)) {
            return bad_request(QStringLiteral("Invalid JSON payload."));
        }
        const QJsonObject query = request.value(QLatin1String("structuredQuery")).toObject();
        const QJsonArray from = query.value(QLatin1String("from")).toArray();
        const QJsonArray order = query.value(QLatin1String("orderBy")).toArray();
        const QString collection = from.at(0).toObject().value(QLatin1String("collectionId")).toString();
        if (from.size() != 1 || collection.isEmpty() || order.size() > 1) {
            return bad_request(QStringLiteral("Unsupported query."));
        }
        const QString order_field =
            order.at(0).toObject().value(QLatin1String("field")).toObject().value(QLatin1String("fieldPath")).toString();
        const QString direction = order.at(0).toObject().value(QLatin1String("direction")).toString(QStringLiteral("ASCENDING"));
        // Without an orderBy, the field and direction read from order.at(0) come out empty or
        // default and go unchecked.
        if (!order.isEmpty() && (order_field.isEmpty() || direction != QLatin1String("ASCENDING"))) {
            return bad_request(QStringLiteral("Unsupported orderBy."));
        }
        std::optional<qint64> after;
        QString filter_field;
        if (query.contains(QLatin1String("where"))) {
            const QJsonObject filter = query.value(QLatin1String("where")).toObject().value(QLatin1String("fieldFilter")).toObject();
            filter_field = filter.value(QLatin1String("field")).toObject().value(QLatin1String("fieldPath")).toString();
            after = standin_parse_timestamp(
                filter.value(QLatin1String("value")).toObject().value(QLatin1String("timestampValue")).toString());
            if (filter.value(QLatin1String("op")).toString() != QLatin1String("GREATER_THAN") || filter_field.isEmpty()
                || !after.has_value()) {
                return bad_request(QStringLiteral("Unsupported filter."));
            }
        }
        const QJsonValue limit_value = query.value(QLatin1String("limit"));
        // The limit may come wrapped as {"value": n} or as a bare number; zero, a negative number
        // or no limit at all means every row is returned.
        const qint64 limit = limit_value.isObject() ? limit_value.toObject().value(QLatin1String("value")).toInteger()
                                                    : limit_value.toInteger();

        const QString prefix = database + QLatin1Char('/') + collection + QLatin1Char('/');
        QList<QPair<QString, StoredDocument>> rows;
        for (auto it = m_state->documents.constBegin(); it != m_state->documents.constEnd(); ++it) {
            // Keeps only documents directly in the collection: "c/d" qualifies, while a nested
            // "c/d/sub/e" is skipped.
            if (!it.key().startsWith(prefix) || it.key().mid(prefix.size()).contains(QLatin1Char('/'))) {
                continue;
            }
            const QJsonObject& fields = it.value().fields;
            if (!order_field.isEmpty() && !fields.contains(order_field)) {
                continue; // documents without the ordering field are never returned
            }
            if (after.has_value()) {
                const QJsonObject value = fields.value(filter_field).toObject();
                if (!value.contains(QLatin1String("timestampValue"))) {
                    continue;
                }
                const std::optional<qint64> when = standin_parse_timestamp(value.value(QLatin1String("timestampValue")).toString());
                // The filter is strict: a timestamp equal to the bound is excluded, and so is a
                // field holding any other type.
                if (!when.has_value() || *when <= *after) {
                    continue;
                }
            }
            rows.append({it.key(), it.value()});
        }
        if (!order_field.isEmpty()) {
            std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                const int c = compare_typed(a.second.fields.value(order_field).toObject(), b.second.fields.value(order_field).toObject());
                // QMap already yields documents by name, and the name tie-break keeps equal values
                // in that order.
                return c != 0 ? c < 0 : a.first < b.first;
            });
        }
        if (limit > 0 && rows.size() > limit) {
            rows = rows.mid(0, limit);
        }
        const QString read_time = standin_timestamp(m_state->next_time_ns());
        QJsonArray answer;
        for (const auto& row : rows) {
            answer.append(QJsonObject{{QStringLiteral("document"), resource(row.first, row.second)},
                                      {QStringLiteral("readTime"), read_time}});
        }
        // An empty result is still one element that carries only readTime, so the answer array is
        // never empty.
        if (answer.isEmpty()) {
            answer.append(QJsonObject{{QStringLiteral("readTime"), read_time}});
        }
        return Answer{200, json_bytes(answer)};
    }

    // Answers each requested name, in request order, as found or missing, all with one readTime. A
    // single name outside this database fails the whole request, and an absent documents array
    // gives an empty answer.
    Answer batch_get(const QString& database, const QByteArray& body)
    {
        QJsonObject request;
        if (!parse_body(body, &request)) {
            return bad_request(QStringLiteral("Invalid JSON payload."));
        }
        const QString read_time = standin_timestamp(m_state->next_time_ns());
        QJsonArray answer;
        for (const QJsonValue& value : request.value(QLatin1String("documents")).toArray()) {
            const QString name = value.toString();
            if (!name.startsWith(database + QLatin1Char('/'))) {
                return bad_request(QStringLiteral("Document name from another database: %1").arg(name));
            }
            const auto it = m_state->documents.constFind(name);
            if (it == m_state->documents.constEnd()) {
                answer.append(QJsonObject{{QStringLiteral("missing"), name}, {QStringLiteral("readTime"), read_time}});
            } else {
                answer.append(QJsonObject{{QStringLiteral("found"), resource(name, it.value())},
                                          {QStringLiteral("readTime"), read_time}});
            }
        }
        return Answer{200, json_bytes(answer)};
    }

    // Checks every write before applying any, then applies them in order under one server time.
    Answer commit(const QString& database, const QByteArray& body)
    {
        // The counter and any armed fault act before the body is parsed, so even a malformed
        // commit is counted and can trigger the fault.
        ++m_state->commits;
        if (m_state->commit_fault.has_value()) {
            // Each commit decrements remaining, and the one that brings it to 0 or below fails.
            // fail_commit(2, …) lets one commit pass and fails the second; fail_commit(1, …) or
            // fail_commit(0, …) fails the next one.
            if (--m_state->commit_fault->remaining <= 0) {
                const CommitFault fault = *m_state->commit_fault;
                m_state->commit_fault.reset();
                return Answer{fault.status, fault.body.isEmpty()
                                                ? error_body(fault.status, QStringLiteral("INTERNAL"), QStringLiteral("Injected commit failure."))
                                                : fault.body};
            }
        }
        QJsonObject request;
        if (!parse_body(body, &request)) {
            return bad_request(QStringLiteral("Invalid JSON payload."));
        }
        const QJsonArray writes = request.value(QLatin1String("writes")).toArray();
        // Check every write first: a commit is all or nothing.
        for (const QJsonValue& value : writes) {
            const QJsonObject write = value.toObject();
            QString name;
            if (write.contains(QLatin1String("update"))) {
                const QJsonObject update = write.value(QLatin1String("update")).toObject();
                name = update.value(QLatin1String("name")).toString();
                const QJsonValue fields = update.value(QLatin1String("fields"));
                if (!fields.isUndefined() && !fields.isObject()) {
                    return bad_request(QStringLiteral("Invalid fields."));
                }
                for (const QJsonValue& transform : write.value(QLatin1String("updateTransforms")).toArray()) {
                    const QJsonObject t = transform.toObject();
                    if (t.value(QLatin1String("setToServerValue")).toString() != QLatin1String("REQUEST_TIME")
                        || t.value(QLatin1String("fieldPath")).toString().isEmpty()) {
                        return bad_request(QStringLiteral("Unsupported transform."));
                    }
                }
                if (write.contains(QLatin1String("updateMask")) || write.contains(QLatin1String("currentDocument"))) {
                    return bad_request(QStringLiteral("Masks and preconditions are not supported."));
                }
            } else if (write.contains(QLatin1String("delete"))) {
                name = write.value(QLatin1String("delete")).toString();
            } else {
                return bad_request(QStringLiteral("Unsupported write."));
            }
            // The part after the database must be exactly "collection/id": "c/d" passes, while
            // "c/d/e/f", "/d" and "c/" fail, as does a name from another database or an empty
            // name.
            const QString tail = name.mid(database.size() + 1);
            if (!name.startsWith(database + QLatin1Char('/')) || tail.count(QLatin1Char('/')) != 1
                || tail.startsWith(QLatin1Char('/')) || tail.endsWith(QLatin1Char('/'))) {
                return bad_request(QStringLiteral("Invalid document name: %1").arg(name));
            }
        }
        // One server time for the whole commit.
        const QString time = standin_timestamp(m_state->next_time_ns());
        QJsonArray results;
        for (const QJsonValue& value : writes) {
            const QJsonObject write = value.toObject();
            // Deleting a document that does not exist is no error and still yields a write result.
            if (write.contains(QLatin1String("delete"))) {
                m_state->documents.remove(write.value(QLatin1String("delete")).toString());
                results.append(QJsonObject{{QStringLiteral("updateTime"), time}});
                continue;
            }
            const QJsonObject update = write.value(QLatin1String("update")).toObject();
            const QString name = update.value(QLatin1String("name")).toString();
            // An update replaces all fields; only createTime is carried over from an existing
            // document.
            StoredDocument doc;
            const auto existing = m_state->documents.constFind(name);
            doc.create_time = existing != m_state->documents.constEnd() ? existing->create_time : time;
            doc.update_time = time;
            doc.fields = update.value(QLatin1String("fields")).toObject();
            QJsonArray transform_results;
            // Each REQUEST_TIME transform stores the commit time as a timestampValue in its field,
            // overriding any value sent for it, and echoes that time in transformResults.
            for (const QJsonValue& transform : write.value(QLatin1String("updateTransforms")).toArray()) {
                const QJsonObject stamp{{QStringLiteral("timestampValue"), time}};
                doc.fields.insert(transform.toObject().value(QLatin1String("fieldPath")).toString(), stamp);
                transform_results.append(stamp);
            }
            m_state->documents.insert(name, doc);
            QJsonObject result{{QStringLiteral("updateTime"), time}};
            if (!transform_results.isEmpty()) {
                result.insert(QStringLiteral("transformResults"), transform_results);
            }
            results.append(result);
        }
        return Answer{200, json_bytes(QJsonObject{{QStringLiteral("writeResults"), results},
                                                  {QStringLiteral("commitTime"), time}})};
    }

    std::shared_ptr<StandinState> m_state;
    QTcpServer* m_server = nullptr;
    // Unparsed request bytes per connection, kept until a full request has arrived.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// ---- FirestoreStandin ---------------------------------------------------------

FirestoreStandin::FirestoreStandin() : m_state(std::make_shared<StandinState>()) {}

// Stopping here means a standin that goes out of scope leaves no thread or server running.
FirestoreStandin::~FirestoreStandin()
{
    stop();
}

// A second call while running returns true and ignores the new port. listen() runs on the server
// thread while the caller blocks, which is why the lambda may capture ok, error and port by
// reference. The chosen port is then stored in the state, where the token endpoint uses it for the
// expected audience.
bool FirestoreStandin::start(quint16 port, QString* error)
{
    if (m_thread != nullptr) {
        return true;
    }
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("firestore-standin"));
    m_thread->start();
    m_server = new StandinServer(m_state);
    m_server->moveToThread(m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        m_server, [&] {
            ok = m_server->listen(port, error);
            m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        stop();
        return false;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->port = m_port;
    return true;
}

// shutdown() runs on the server thread while the caller waits. The thread is then stopped and
// joined before the server, with the QTcpServer it owns, and the thread object are deleted here.
// Calling stop() when not running does nothing.
void FirestoreStandin::stop()
{
    if (m_thread == nullptr) {
        return;
    }
    StandinServer* server = m_server;
    QMetaObject::invokeMethod(server, [server] { server->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_server;
    m_server = nullptr;
    delete m_thread;
    m_thread = nullptr;
}

quint16 FirestoreStandin::port() const
{
    // 0 until a successful start().
    return m_port;
}

QString FirestoreStandin::host_port() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QUrl FirestoreStandin::root_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QString FirestoreStandin::token_uri() const
{
    return QStringLiteral("http://127.0.0.1:%1/token").arg(m_port);
}

void FirestoreStandin::set_trusted_public_key(const QByteArray& pem)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->public_key_pem = pem;
}

// Affects only the literal "owner" token; issued tokens are unaffected.
void FirestoreStandin::set_accept_owner_token(bool accept)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->accept_owner = accept;
}

void FirestoreStandin::set_token_lifetime(int seconds)
{
    // Applies to tokens issued afterwards.
    QMutexLocker lock(&m_state->mutex);
    m_state->token_lifetime_s = seconds;
}

void FirestoreStandin::revoke_tokens()
{
    // Issued tokens then fail with 401 until a new one is obtained; the owner token is unaffected
    // and tokens_issued keeps its count.
    QMutexLocker lock(&m_state->mutex);
    m_state->tokens.clear();
}

int FirestoreStandin::tokens_issued() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->tokens_issued;
}

QString FirestoreStandin::last_scope() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->last_scope;
}

// The commit that brings the count down to 0 or below fails with status; an empty body gets a
// generated INTERNAL error.
void FirestoreStandin::fail_commit(int nth, int status, const QByteArray& body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->commit_fault = CommitFault{nth, status, body};
}

// Answers the next request that passes the token, redirect and drop checks, before any
// authentication check.
void FirestoreStandin::fail_next_request(int status, const QByteArray& body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->next_failure = std::make_pair(status, body);
}

// Delays the next request that passes the token, redirect and drop checks, whatever its answer.
void FirestoreStandin::delay_next_response(int ms)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->next_delay_ms = ms;
}

// Stays on until switched off: while it is on, every non-token request without a pending redirect
// is aborted unanswered.
void FirestoreStandin::set_drop_connections(bool drop)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->drop_connections = drop;
}

// The next authorised, routed request is answered 200 with this body in place of its own answer.
void FirestoreStandin::replace_next_answer(const QByteArray& body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->replace_next = body;
}

// Clears every injected fault; tokens, the key, documents, request history and counters stay as
// they are.
void FirestoreStandin::reset_faults()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->commit_fault.reset();
    m_state->next_failure.reset();
    m_state->next_delay_ms = 0;
    m_state->drop_connections = false;
    m_state->replace_next.reset();
    m_state->token_answer.reset();
    m_state->redirect_to.clear();
}

// The next request other than /token gets a 307 to location, on a connection that is then closed.
void FirestoreStandin::redirect_next(const QString& location)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->redirect_to = location;
}

// Only the next /token request gets this status and body; its assertion is not checked and no
// token is issued.
void FirestoreStandin::replace_next_token_answer(int status, const QByteArray& body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->token_answer = std::make_pair(status, body);
}

// Writes directly, without validation, and replaces any document of that name. createTime equals
// updateTime, and an empty update_time takes the next server time.
void FirestoreStandin::put_document(const QString& project_id, const QString& collection, const QString& doc_id,
                                    const QJsonObject& typed_fields, const QString& update_time)
{
    QMutexLocker lock(&m_state->mutex);
    StoredDocument doc;
    doc.fields = typed_fields;
    doc.update_time = update_time.isEmpty() ? standin_timestamp(m_state->next_time_ns()) : update_time;
    doc.create_time = doc.update_time;
    m_state->documents.insert(
        QStringLiteral("projects/%1/databases/(default)/documents/%2/%3").arg(project_id, collection, doc_id), doc);
}

std::optional<QJsonObject> FirestoreStandin::document(const QString& project_id, const QString& collection,
                                                      const QString& doc_id) const
{
    // Unlike the server's answers, this copy always carries "fields", possibly as an empty object.
    QMutexLocker lock(&m_state->mutex);
    const QString name = QStringLiteral("projects/%1/databases/(default)/documents/%2/%3").arg(project_id, collection, doc_id);
    const auto it = m_state->documents.constFind(name);
    if (it == m_state->documents.constEnd()) {
        return std::nullopt;
    }
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("fields"), it->fields},
                       {QStringLiteral("createTime"), it->create_time},
                       {QStringLiteral("updateTime"), it->update_time}};
}

int FirestoreStandin::document_count() const
{
    QMutexLocker lock(&m_state->mutex);
    return static_cast<int>(m_state->documents.size());
}

QList<StandinRequest> FirestoreStandin::requests() const
{
    // A copy of the recorded requests, oldest first.
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

void FirestoreStandin::set_request_history_limit(int requests)
{
    QMutexLocker lock(&m_state->mutex);
    // Negative limits count as 0, and lowering the limit drops the oldest requests at once.
    m_state->request_history_limit = std::max(requests, 0);
    if (m_state->requests.size() > m_state->request_history_limit) {
        m_state->requests.remove(0, m_state->requests.size() - m_state->request_history_limit);
    }
}

void FirestoreStandin::set_time_seed(quint32 seed)
{
    QMutexLocker lock(&m_state->mutex);
    // Reseeding makes the precisions of later server times repeat for the same seed.
    m_state->time_precision.seed(seed);
}

void FirestoreStandin::clear_requests()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
}

int FirestoreStandin::commit_count() const
{
    // Counts commit requests that reached the router, failed ones included.
    QMutexLocker lock(&m_state->mutex);
    return m_state->commits;
}

} // namespace vantorelle::testing
