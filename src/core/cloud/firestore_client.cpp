/*
 * Implements a synchronous Firestore REST v1 client. URLs and document names are built from the
 * project id, and every call goes through _request. _request creates the HTTP session and token
 * provider lazily, retries once on HTTP 401 with a fresh token, turns bad statuses into
 * FirestoreError and parses the JSON answer. get_document, query_since, batch_get and commit check
 * the answer's shape, reporting malformed answers with status 0, and add to the public reads and
 * writes counters. set_write and delete_write only build write objects for commit and do no I/O.
 */
#include "core/cloud/firestore_client.h"

#include "core/cloud/cloud_config.h"
#include "core/cloud/service_account_token.h"
#include "core/cloud/sync_http.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorelle {

namespace {

// A whole collection comes back in one answer; this bounds it.
constexpr qint64 RESPONSE_LIMIT = 256LL * 1024 * 1024;

// "." and "~" are listed for encoding even though URLs allow them, so an identifier such as ".."
// becomes "%2E%2E" and cannot act as path navigation. "a/b" becomes "a%2Fb".
QString path_segment(const QString& text)
{
    // Identifiers of the application are letters, digits, "-" and "_" and
    // pass unchanged; anything else is escaped so it stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), QByteArrayLiteral(".~")));
}

QString last_segment(const QString& name)
{
    // Example: "projects/p/databases/(default)/documents/products/abc" gives "abc".
    return name.section(QLatin1Char('/'), -1);
}

} // namespace

FirestoreError::FirestoreError(const QString& message, int status)
    : std::runtime_error(message.toStdString()), m_message(message), m_status(status)
{
}

FirestoreEndpoint FirestoreEndpoint::from_environment()
{
    // Plain HTTP without a key only towards this computer; any other host
    // in the variable is ignored (the diagnostic says so).
    const cloud_config::EmulatorHost emulator_host = cloud_config::emulator_host();
    // Only a host that cloud_config marks as honoured switches to the emulator. Otherwise the
    // production endpoint uses HTTPS with OAuth.
    if (emulator_host.honoured) {
        return emulator(emulator_host.value);
    }
    FirestoreEndpoint endpoint;
    endpoint.api_root = QUrl(QStringLiteral("https://") + QString::fromLatin1(firestore::FIRESTORE_HOST));
    endpoint.use_oauth = true;
    return endpoint;
}

FirestoreEndpoint FirestoreEndpoint::emulator(const QString& host_port)
{
    FirestoreEndpoint endpoint;
    endpoint.api_root = QUrl(QStringLiteral("http://") + host_port.trimmed());
    endpoint.use_oauth = false;
    return endpoint;
}

FirestoreClient::FirestoreClient(QString project_id, QString service_account_path)
    : FirestoreClient(std::move(project_id), std::move(service_account_path), FirestoreEndpoint::from_environment())
{
}

FirestoreClient::FirestoreClient(QString project_id, QString service_account_path, FirestoreEndpoint endpoint)
    : m_project_id(std::move(project_id)), m_key_path(std::move(service_account_path)), m_endpoint(std::move(endpoint))
{
}

FirestoreClient::~FirestoreClient() = default;

void FirestoreClient::set_timeout_ms(int timeout_ms)
{
    // An existing token provider gets the new time-out too. A provider created later takes
    // m_timeout_ms in _ensure_session.
    m_timeout_ms = timeout_ms;
    if (m_tokens) {
        m_tokens->set_timeout_ms(timeout_ms);
    }
}

int FirestoreClient::tokens_fetched() const
{
    return m_tokens ? m_tokens->tokens_fetched() : 0;
}

QString FirestoreClient::base_url() const
{
    QString root = m_endpoint.api_root.toString(QUrl::StripTrailingSlash);
    return root + QStringLiteral("/v1/projects/") + path_segment(m_project_id)
        + QStringLiteral("/databases/(default)/documents");
}

QString FirestoreClient::document_name(const QString& collection, const QString& doc_id) const
{
    // The name is not percent-encoded. It goes into JSON bodies (batchGet names, writes), not into
    // URLs.
    return QStringLiteral("projects/%1/databases/(default)/documents/%2/%3").arg(m_project_id, collection, doc_id);
}

void FirestoreClient::_ensure_session()
{
    if (!m_http) {
        m_http = std::make_unique<SyncHttp>();
    }
    // With the emulator no token provider is ever created, so tokens_fetched() stays 0.
    if (m_endpoint.use_oauth && !m_tokens) {
        m_tokens = std::make_unique<ServiceAccountTokenProvider>(
            m_key_path, QString::fromLatin1(firestore::DATASTORE_SCOPE), m_timeout_ms);
    }
}

std::optional<QJsonValue> FirestoreClient::_request(const QByteArray& method, const QString& url, const QJsonValue& body,
                                                    bool absent_is_error)
{
    _ensure_session();
    // This part after "/databases/" is used only in error messages.
    const QString path = url.section(QStringLiteral("/databases/"), 1);
    QByteArray payload;
    // A null body leaves the payload empty, and then no Content-Type header is sent.
    if (body.isObject()) {
        payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    } else if (body.isArray()) {
        payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    }

    HttpResponse response;
    // A refused token is fetched again once, as Google's session does.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray token = m_tokens ? m_tokens->access_token(*m_http) : QByteArrayLiteral("owner");
        SyncHttp::Headers headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token},
                                  {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
        if (!payload.isEmpty()) {
            headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        }
        response = m_http->request(method, QUrl(url), headers, payload, m_timeout_ms, RESPONSE_LIMIT);
        // Only the first 401 with a token provider is retried. A second 401 falls through to the
        // status check and throws.
        if (response.status == 401 && m_tokens && attempt == 0) {
            m_tokens->invalidate();
            continue;
        }
        break;
    }

    if (response.status == 404 && !absent_is_error) {
        return std::nullopt;
    }
    if (response.status < 200 || response.status > 299) {
        // The error quotes at most ERROR_BODY_CHARS characters of the answer body.
        const QString text = QString::fromUtf8(response.body).left(firestore::ERROR_BODY_CHARS);
        throw FirestoreError(QStringLiteral("Firestore %1 %2 -> HTTP %3: %4")
                                 .arg(QString::fromLatin1(method), path)
                                 .arg(response.status)
                                 .arg(text),
                             response.status);
    }
    if (response.body.trimmed().isEmpty()) {
        // An empty body becomes an empty object, which callers read as "no data".
        return QJsonValue(QJsonObject());
    }
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        throw FirestoreError(QStringLiteral("Firestore %1 %2 -> nieprawidłowa odpowiedź serwera (to nie jest JSON).")
                                 .arg(QString::fromLatin1(method), path),
                             0);
    }
    // runQuery and batchGet answer with arrays, the other calls with objects.
    if (doc.isArray()) {
        return QJsonValue(doc.array());
    }
    return QJsonValue(doc.object());
}

namespace {

[[noreturn]] void malformed(const QByteArray& method, const QString& what)
{
    // Status 0 separates answers of an unexpected shape from HTTP failures.
    throw FirestoreError(QStringLiteral("Firestore %1 %2 -> nieprawidłowa odpowiedź serwera (nieoczekiwana postać danych).")
                             .arg(QString::fromLatin1(method), what),
                         0);
}

// Name and fields of one document object of an answer.
FirestoreClient::Document read_document(const QJsonValue& value, const QByteArray& method, const QString& what)
{
    if (!value.isObject()) {
        malformed(method, what);
    }
    const QJsonObject doc = value.toObject();
    const QJsonValue name = doc.value(QLatin1String("name"));
    const QJsonValue fields = doc.value(QLatin1String("fields"));
    // A document may lack "fields" or carry null there. Any other non-object value is malformed.
    if (!name.isString() || (!fields.isUndefined() && !fields.isNull() && !fields.isObject())) {
        malformed(method, what);
    }
    return {last_segment(name.toString()), firestore_values::decode_fields(fields)};
}

} // namespace

std::optional<FieldMap> FirestoreClient::get_document(const QString& collection, const QString& doc_id)
{
    const QString url = base_url() + QLatin1Char('/') + path_segment(collection) + QLatin1Char('/') + path_segment(doc_id);
    const std::optional<QJsonValue> result = _request("GET", url, QJsonValue());
    // A 404 answer and an answer without "fields" both give nullopt. reads is counted only for a
    // returned document.
    if (!result.has_value()) {
        return std::nullopt;
    }
    if (!result->isObject()) {
        malformed("GET", url.section(QStringLiteral("/databases/"), 1));
    }
    const QJsonValue fields = result->toObject().value(QLatin1String("fields"));
    if (fields.isUndefined()) {
        return std::nullopt;
    }
    if (!fields.isObject() && !fields.isNull()) {
        malformed("GET", url.section(QStringLiteral("/databases/"), 1));
    }
    ++reads;
    return firestore_values::decode_fields(fields);
}

std::vector<FirestoreClient::Document> FirestoreClient::query_since(const QString& collection, const QString& cursor_field,
                                                                    const QString& cursor_value, int limit)
{
    QJsonObject query;
    query.insert(QStringLiteral("from"), QJsonArray{QJsonObject{{QStringLiteral("collectionId"), collection}}});
    // Results are ordered ascending on cursor_field, so the last document returned can serve as
    // the next cursor.
    query.insert(QStringLiteral("orderBy"),
                 QJsonArray{QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), cursor_field}}},
                                        {QStringLiteral("direction"), QStringLiteral("ASCENDING")}}});
    if (!cursor_value.isEmpty()) {
        // GREATER_THAN is strict, so the document at the cursor itself is not read again. The
        // cursor is sent as a timestampValue and must be a timestamp string the server accepts.
        query.insert(QStringLiteral("where"),
                     QJsonObject{{QStringLiteral("fieldFilter"),
                                  QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), cursor_field}}},
                                              {QStringLiteral("op"), QStringLiteral("GREATER_THAN")},
                                              {QStringLiteral("value"),
                                               QJsonObject{{QStringLiteral("timestampValue"), cursor_value}}}}}});
    }
    if (limit > 0) {
        query.insert(QStringLiteral("limit"), limit);
    }
    const QJsonObject body{{QStringLiteral("structuredQuery"), query}};
    const std::optional<QJsonValue> result = _request("POST", base_url() + QStringLiteral(":runQuery"), body);
    std::vector<Document> out;
    if (!result.has_value()) {
        return out;
    }
    const QString what = QStringLiteral("(default)/documents:runQuery");
    if (!result->isArray()) {
        // An empty body decodes as an empty object: no rows.
        if (result->isObject() && result->toObject().isEmpty()) {
            return out;
        }
        malformed("POST", what);
    }
    for (const QJsonValue& row : result->toArray()) {
        if (!row.isObject()) {
            malformed("POST", what);
        }
        const QJsonValue document = row.toObject().value(QLatin1String("document"));
        if (document.isUndefined()) {
            continue; // the row that only carries the read time
        }
        out.push_back(read_document(document, "POST", what));
        ++reads;
    }
    return out;
}

QMap<QString, FieldMap> FirestoreClient::batch_get(const QString& collection, const QStringList& doc_ids)
{
    QMap<QString, FieldMap> out;
    const QString what = QStringLiteral("(default)/documents:batchGet");
    // Ids are sent BATCH_GET_CHUNK (300) at a time. Example: 650 ids make requests of 300, 300 and
    // 50.
    for (qsizetype start = 0; start < doc_ids.size(); start += firestore::BATCH_GET_CHUNK) {
        QJsonArray names;
        for (const QString& id : doc_ids.mid(start, firestore::BATCH_GET_CHUNK)) {
            names.append(document_name(collection, id));
        }
        const std::optional<QJsonValue> result =
            _request("POST", base_url() + QStringLiteral(":batchGet"), QJsonObject{{QStringLiteral("documents"), names}});
        if (!result.has_value()) {
            continue;
        }
        if (!result->isArray()) {
            if (result->isObject() && result->toObject().isEmpty()) {
                continue;
            }
            malformed("POST", what);
        }
        for (const QJsonValue& row : result->toArray()) {
            if (!row.isObject()) {
                malformed("POST", what);
            }
            const QJsonValue found = row.toObject().value(QLatin1String("found"));
            if (found.isUndefined()) {
                continue; // "missing"
            }
            Document doc = read_document(found, "POST", what);
            // The key is the last segment of the returned name. Missing ids get no entry, and a
            // duplicate id overwrites the same entry.
            out.insert(doc.first, std::move(doc.second));
            ++reads;
        }
    }
    return out;
}

QList<QJsonObject> FirestoreClient::commit(const QList<QJsonObject>& writes_to_send)
{
    QList<QJsonObject> results;
    const QString what = QStringLiteral("(default)/documents:commit");
    // Each chunk of COMMIT_CHUNK writes is one atomic commit. Example: 1200 writes go as 500, 500
    // and 200. If a later chunk throws, earlier chunks are already stored and counted in writes.
    for (qsizetype start = 0; start < writes_to_send.size(); start += firestore::COMMIT_CHUNK) {
        const QList<QJsonObject> chunk = writes_to_send.mid(start, firestore::COMMIT_CHUNK);
        QJsonArray body_writes;
        for (const QJsonObject& write : chunk) {
            body_writes.append(write);
        }
        // A commit that was not found stored nothing the caller may rely on.
        const std::optional<QJsonValue> result = _request(
            "POST", base_url() + QStringLiteral(":commit"), QJsonObject{{QStringLiteral("writes"), body_writes}}, true);
        if (!result.has_value() || !result->isObject()) {
            malformed("POST", what);
        }
        const QJsonValue write_results = result->toObject().value(QLatin1String("writeResults"));
        // A missing writeResults counts as an empty array, which then fails the count check below.
        if (!write_results.isUndefined() && !write_results.isArray()) {
            malformed("POST", what);
        }
        const QJsonArray acknowledged = write_results.toArray();
        if (acknowledged.size() != chunk.size()) {
            throw FirestoreError(QStringLiteral("Firestore POST %1 -> serwer potwierdził %2 z %3 zapisów.")
                                     .arg(what)
                                     .arg(acknowledged.size())
                                     .arg(chunk.size()),
                                 0);
        }
        for (const QJsonValue& item : acknowledged) {
            results.append(item.toObject());
        }
        writes += chunk.size();
    }
    return results;
}

QJsonObject FirestoreClient::set_write(const QString& collection, const QString& doc_id, const FieldMap& data) const
{
    // Without an update mask, the update replaces the whole document with these fields.
    QJsonObject write{{QStringLiteral("update"),
                       QJsonObject{{QStringLiteral("name"), document_name(collection, doc_id)},
                                   {QStringLiteral("fields"), firestore_values::encode_fields(data)}}}};
    QJsonArray transforms;
    for (const FieldMap::Entry& entry : data) {
        // Each SERVER_TIMESTAMP field gets a REQUEST_TIME transform, applied by the server as it
        // commits.
        if (entry.second.isServerTimestamp()) {
            transforms.append(QJsonObject{{QStringLiteral("fieldPath"), entry.first},
                                          {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}});
        }
    }
    if (!transforms.isEmpty()) {
        write.insert(QStringLiteral("updateTransforms"), transforms);
    }
    return write;
}

QJsonObject FirestoreClient::delete_write(const QString& collection, const QString& doc_id) const
{
    // Only names the document; commit performs the deletion.
    return QJsonObject{{QStringLiteral("delete"), document_name(collection, doc_id)}};
}

} // namespace vantorelle
