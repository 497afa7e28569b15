/*
 * Implements the cached OAuth service-account token. On demand it reads the JSON key file once,
 * signs a short-lived RS256 JWT with its RSA key, and posts it through SyncHttp to the key's token
 * endpoint. It keeps the returned bearer token until a refresh time computed from expires_in.
 * Calls run access_token → fetch_token → signed_assertion → load_key, and the parsed key stays in
 * m_key for later calls. Buffers holding the key text, the assertion, the request body and tokens
 * are overwritten by wipe before release, and failures found here are thrown as
 * ServiceAccountTokenError.
 */
#include "core/cloud/service_account_token.h"

#include "core/cloud/sync_http.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>

namespace vantorelle {

namespace {

// Read cap for the key file; load_key reads one byte more so it can notice a larger file.
constexpr qint64 KEY_FILE_LIMIT = 1000000;
// Largest token answer SyncHttp is asked to accept.
constexpr qint64 TOKEN_ANSWER_LIMIT = 1000000;
// exp is issued_at plus this, which is one hour.
constexpr qint64 ASSERTION_LIFETIME_S = 3600;
// Tokens are renewed this long before they expire (at most half their life).
constexpr qint64 REFRESH_MARGIN_S = 225;
// Token endpoint used when the key file names none.
const char DEFAULT_TOKEN_URI[] = "https://oauth2.googleapis.com/token";

QByteArray base64url(const QByteArray& data)
{
    // JWT segments use URL-safe Base64 without padding.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool is_loopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool is_header_safe(const QByteArray& token)
{
    // Accepts only printable ASCII without the space (0x21 to 0x7E), so the token can go into a
    // header unchanged. Control bytes, spaces and bytes of 0x80 and above are refused.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

void wipe(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        // Overwrites the bytes before clearing, so the secret does not stay in the released
        // buffer.
        secret.fill('\0');
    }
    secret.clear();
}

// Lets unique_ptr free the OpenSSL key with EVP_PKEY_free.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

} // namespace

// Parsed key-file contents, kept for the provider's lifetime once load_key succeeds.
struct ServiceAccountTokenProvider::KeyMaterial {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey;
    QString client_email;
    QString private_key_id;
    QUrl token_uri;
};

ServiceAccountTokenError::ServiceAccountTokenError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// The default clock gives wall-clock seconds; set_clock replaces it.
ServiceAccountTokenProvider::ServiceAccountTokenProvider(QString key_path, QString scope, int timeout_ms)
    : m_key_path(std::move(key_path)), m_scope(std::move(scope)), m_timeout_ms(timeout_ms),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

ServiceAccountTokenProvider::~ServiceAccountTokenProvider()
{
    wipe(m_token);
}

void ServiceAccountTokenProvider::invalidate()
{
    wipe(m_token);
    // Together with the emptied token, this makes the next access_token call fetch a new token.
    m_refresh_at = 0;
}

void ServiceAccountTokenProvider::load_key()
{
    // A loaded key is reused. A failed load leaves m_key null, so the next call tries the file
    // again.
    if (m_key) {
        return;
    }
    QFile file(m_key_path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ServiceAccountTokenError(QStringLiteral("Nie można odczytać pliku klucza serwisowego."));
    }
    // Reading at most one byte past the limit is enough to tell an oversize file from one exactly
    // at the limit.
    QByteArray raw = file.read(KEY_FILE_LIMIT + 1);
    file.close();
    if (raw.isEmpty() || raw.size() > KEY_FILE_LIMIT) {
        wipe(raw);
        throw ServiceAccountTokenError(QStringLiteral("Plik klucza serwisowego ma nieprawidłowy rozmiar."));
    }
    // A UTF-8 byte order mark would make the JSON parse fail, so it is removed first.
    if (raw.startsWith("\xEF\xBB\xBF")) {
        raw.remove(0, 3);
    }
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &parse_error);
    // The raw text holds the private key, so it is wiped right after parsing; the parse result is
    // checked below.
    wipe(raw);
    const QJsonObject obj = doc.object();
    QByteArray pem = obj.value(QLatin1String("private_key")).toString().toUtf8();
    const QString email = obj.value(QLatin1String("client_email")).toString().trimmed();
    // For a failed parse or a non-object, doc.object() is empty, so the reads above only yield
    // empty strings before this check rejects the file.
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject() || pem.isEmpty() || email.isEmpty()) {
        wipe(pem);
        throw ServiceAccountTokenError(
            QStringLiteral("Plik klucza serwisowego nie jest prawidłowym kluczem konta serwisowego."));
    }
    QString uri_text = obj.value(QLatin1String("token_uri")).toString().trimmed();
    if (uri_text.isEmpty()) {
        uri_text = QString::fromLatin1(DEFAULT_TOKEN_URI);
    }
    // StrictMode makes malformed URL text invalid instead of tolerated, so isValid below rejects
    // it.
    const QUrl uri(uri_text, QUrl::StrictMode);
    // The signed assertion is a credential: it only travels over HTTPS
    // (plain HTTP only to a server on this machine).
    const bool secure = uri.scheme() == QLatin1String("https")
        || (uri.scheme() == QLatin1String("http") && is_loopback(uri.host()));
    if (!uri.isValid() || uri.host().isEmpty() || !secure) {
        wipe(pem);
        throw ServiceAccountTokenError(
            QStringLiteral("Adres serwera tokenów w kluczu serwisowym jest nieprawidłowy lub niezabezpieczony."));
    }

    auto material = std::make_unique<KeyMaterial>();
    // The BIO reads pem's bytes in place, so it is freed before pem is wiped.
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (bio != nullptr) {
        material->pkey.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
    }
    wipe(pem);
    // RS256 needs an RSA key, so a PEM holding another key type is refused here even though it
    // parsed.
    if (!material->pkey || EVP_PKEY_get_base_id(material->pkey.get()) != EVP_PKEY_RSA) {
        throw ServiceAccountTokenError(QStringLiteral("Klucz prywatny konta serwisowego jest nieprawidłowy."));
    }
    material->client_email = email;
    material->private_key_id = obj.value(QLatin1String("private_key_id")).toString();
    material->token_uri = uri;
    // Stored only after every check has passed, so m_key is either fully set or null.
    m_key = std::move(material);
}

QByteArray ServiceAccountTokenProvider::signed_assertion(qint64 issued_at)
{
    load_key();
    QJsonObject header{{QStringLiteral("alg"), QStringLiteral("RS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
    // kid is optional and is included only when the key file names a private_key_id.
    if (!m_key->private_key_id.isEmpty()) {
        header.insert(QStringLiteral("kid"), m_key->private_key_id);
    }
    // aud is the token endpoint itself, and exp is issued_at + 3600; for example, issued_at 1000
    // gives exp 4600.
    const QJsonObject claims{
        {QStringLiteral("iss"), m_key->client_email},
        {QStringLiteral("scope"), m_scope},
        {QStringLiteral("aud"), m_key->token_uri.toString()},
        {QStringLiteral("iat"), issued_at},
        {QStringLiteral("exp"), issued_at + ASSERTION_LIFETIME_S},
    };
    const QByteArray signing_input = base64url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray signature;
    // Each step runs only if the previous one succeeded, and a null ctx short-circuits all of
    // them.
    bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key->pkey.get()) == 1;
    size_t length = 0;
    // This first call, with a null buffer, only reports the maximum signature length.
    ok = ok
        && EVP_DigestSign(ctx, nullptr, &length,
                          reinterpret_cast<const unsigned char*>(signing_input.constData()),
                          static_cast<size_t>(signing_input.size()))
            == 1;
    if (ok) {
        signature.resize(static_cast<qsizetype>(length));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                            reinterpret_cast<const unsigned char*>(signing_input.constData()),
                            static_cast<size_t>(signing_input.size()))
            == 1;
        // The second call sets length to the bytes actually written, which may be fewer than the
        // maximum.
        signature.resize(static_cast<qsizetype>(length));
    }
    // Freed on success and on failure alike, before any throw.
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        throw ServiceAccountTokenError(QStringLiteral("Nie udało się podpisać żądania tokenu dostępu."));
    }
    // Compact JWT form: header.claims.signature.
    return signing_input + '.' + base64url(signature);
}

void ServiceAccountTokenProvider::fetch_token(SyncHttp& http)
{
    // The time is taken before the request, so the refresh time counts from before the network
    // round trip.
    const qint64 now = m_now();
    QByteArray assertion = signed_assertion(now);
    // Form-encoded body. The assertion is Base64url text joined by dots, so it needs no further
    // escaping.
    QByteArray body = QByteArrayLiteral("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=")
        + assertion;
    wipe(assertion);
    const SyncHttp::Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")},
                                    {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    HttpResponse response;
    try {
        response = http.request("POST", m_key->token_uri, headers, body, m_timeout_ms, TOKEN_ANSWER_LIMIT);
    } catch (...) {
        wipe(body);
        throw;
    }
    wipe(body);

    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse_error);
    wipe(response.body);
    const QJsonObject obj = doc.object();
    // Status is checked before the parse result, so a refused request with a non-JSON body still
    // reports its HTTP status.
    if (response.status < 200 || response.status > 299) {
        // Only the server's error code and description are shown; they
        // never contain the key or a token.
        QString reason = obj.value(QLatin1String("error")).toString();
        const QString description = obj.value(QLatin1String("error_description")).toString();
        if (!description.isEmpty()) {
            reason += (reason.isEmpty() ? QString() : QStringLiteral(": ")) + description;
        }
        // Keeps at most 200 characters of server text in the message.
        reason = reason.left(200);
        throw ServiceAccountTokenError(
            QStringLiteral("Serwer odrzucił żądanie tokenu dostępu (HTTP %1)%2")
                .arg(response.status)
                .arg(reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
    }
    QByteArray token = obj.value(QLatin1String("access_token")).toString().toLatin1();
    const QJsonValue expires = obj.value(QLatin1String("expires_in"));
    if (parse_error.error != QJsonParseError::NoError || token.isEmpty() || !is_header_safe(token)
        || (!expires.isUndefined() && !expires.isDouble())) {
        wipe(token);
        throw ServiceAccountTokenError(QStringLiteral("Serwer tokenów zwrócił nieprawidłową odpowiedź."));
    }
    // A missing expires_in counts as 3600 s, and values below 1 are raised to 1.
    const qint64 lifetime = std::max<qint64>(expires.isDouble() ? expires.toInteger() : 3600, 1);
    // Capping the margin at half the lifetime means a short-lived token is still used for a while.
    const qint64 margin = std::min(REFRESH_MARGIN_S, lifetime / 2);
    wipe(m_token);
    m_token = token;
    wipe(token);
    // Worked examples: lifetime 3600 gives margin 225 and a refresh at now + 3375. Lifetime 100
    // gives margin 50 and a refresh at now + 50. Lifetime 1 gives margin 0 and a refresh at now +
    // 1.
    m_refresh_at = now + lifetime - margin;
    ++m_tokens_fetched;
}

QByteArray ServiceAccountTokenProvider::access_token(SyncHttp& http)
{
    // invalidate empties m_token, so the first call after it always fetches; the caller receives a
    // copy of the cached bytes.
    if (m_token.isEmpty() || m_now() >= m_refresh_at) {
        fetch_token(http);
    }
    return m_token;
}

} // namespace vantorelle
