/*
 * Builds the Sanity query address for the release document, fetches it over HTTPS and turns the
 * answer into a validated ReleaseManifest. The API authority, CDN host and CDN port are read
 * through one mutex-guarded override, so a test can point them at a local server; each accessor
 * takes the lock on its own. fetch_release_manifest checks the HTTP status, the host reached after
 * redirects, the declared and actual response size and the JSON shape. It then hands the "result"
 * object to parse_release_manifest, which checks version, address, digest, size and releasedAt in
 * that order. update_is_available compares the parsed version with the running one.
 */
#include "core/updater/release_manifest.h"

#include "core/updater/remote_validation.h"
#include "core/updater/updater_errors.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <cmath>

namespace vantorelle::updater {

namespace {

// Function-local statics are built on first use, so the mutex and the override exist before any
// caller can reach them.
QMutex& endpoints_mutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<testing::SanityEndpoints>& endpoints_override()
{
    // Empty means the built-in Sanity hosts; only override_sanity_endpoints writes it, and only
    // under endpoints_mutex.
    static std::optional<testing::SanityEndpoints> endpoints;
    return endpoints;
}

QString api_authority()
{
    QMutexLocker lock(&endpoints_mutex());
    if (endpoints_override())
        return endpoints_override()->api_authority;
    return QStringLiteral("%1.api.sanity.io").arg(QLatin1String(SANITY_PROJECT_ID));
}

QString cdn_host()
{
    QMutexLocker lock(&endpoints_mutex());
    if (endpoints_override())
        return endpoints_override()->cdn_host.toLower();
    return QLatin1String(SANITY_CDN_HOST);
}

// The CDN's port: 443, or the test server's.
int cdn_port()
{
    QMutexLocker lock(&endpoints_mutex());
    // An override without cdn_port still expects 443.
    if (endpoints_override() && endpoints_override()->cdn_port)
        return *endpoints_override()->cdn_port;
    return 443;
}

// application/x-www-form-urlencoded: letters, digits and "_.-~" stay, a
// space becomes "+", every other UTF-8 byte is percent-encoded.
QString form_encode(const QString& text)
{
    QString out;
    // Works on UTF-8 bytes, not characters: "a b" gives "a+b", a quote gives "%22" and "ł" (bytes
    // C5 82) gives "%C5%82".
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '-' || c == '~') {
            out += QLatin1Char(static_cast<char>(c));
        } else if (c == ' ') {
            out += u'+';
        } else {
            // toUpper only changes the hex digits, so byte 0x2f becomes "%2F".
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

ManifestValidationError invalid_manifest(const char* text)
{
    return ManifestValidationError(QString::fromUtf8(text));
}

// Parses "YYYY-MM-DD[Thh[:mm[:ss[.f+]]][zone]]"; returns std::nullopt when it
// is not ISO 8601, else whether a zone offset was present.
std::optional<bool> parse_iso_datetime(const QString& text)
{
    // Anchored with \z so nothing may follow; the zone group sits inside the optional time group,
    // so a bare date matches but reports no zone. Fractions of up to nine digits are accepted and
    // ignored.
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2})(?::([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?)?"
        "(?:([+-])([0-9]{2}):?([0-9]{2})(?::?([0-9]{2})(?:\\.[0-9]{1,6})?)?)?)?\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The regex checks only the shape; QDate rejects impossible days such as the 30th of February.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (match.capturedLength(4) > 0) {
        const int hour = match.captured(4).toInt();
        const int minute = match.capturedLength(5) > 0 ? match.captured(5).toInt() : 0;
        const int second = match.capturedLength(6) > 0 ? match.captured(6).toInt() : 0;
        // Hour 24 or minute 60 passes the regex but fails here.
        if (!QTime(hour, minute, second).isValid())
            return std::nullopt;
    }
    if (match.capturedLength(8) > 0) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        const int seconds = match.capturedLength(11) > 0 ? match.captured(11).toInt() : 0;
        // Offsets are range-checked by hand because only their digits are captured, so "+24:00" is
        // rejected.
        if (hours > 23 || minutes > 59 || seconds > 59)
            return std::nullopt;
        return true;
    }
    return false;
}

// A JSON number that was written as an integer (not a fraction, not a
// boolean).
std::optional<qint64> json_integer(const QJsonValue& value)
{
    // isDouble is true for every JSON number and false for booleans and strings.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // The variant type tells whether Qt holds the number as an integer or a double, so a
    // fractional value such as 5.5 is rejected.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    return std::nullopt;
}

} // namespace

QString sanity_api_host()
{
    const QString authority = api_authority();
    const qsizetype colon = authority.lastIndexOf(u':');
    return (colon >= 0 ? authority.left(colon) : authority).toLower();
}

QString sanity_asset_path_prefix()
{
    // The trailing slash means a path for another project whose name merely starts with this one
    // fails the startsWith check.
    return QStringLiteral("/files/%1/%2/").arg(QLatin1String(SANITY_PROJECT_ID), QLatin1String(SANITY_DATASET));
}

QString manifest_query(const QString& platform_name)
{
    QString build;
    QString sha;
    // Only these two platforms have build fields to query; any other name, "linux" included,
    // throws, and fetch_release_manifest turns that into a ManifestFetchError.
    if (platform_name == QLatin1String("darwin")) {
        build = QStringLiteral("macosBuild");
        sha = QStringLiteral("macosSha256");
    } else if (platform_name == QLatin1String("win32")) {
        build = QStringLiteral("windowsBuild");
        sha = QStringLiteral("windowsSha256");
    } else {
        throw UpdaterValueError(QStringLiteral("Aktualizacje nie obsługują platformy: %1").arg(platform_name));
    }
    // %2 appears twice, so the build field supplies both the asset address and its size; the
    // projection renames them to the keys parse_release_manifest reads.
    return QStringLiteral("*[_id == \"%1\"][0]{version, \"downloadUrl\": %2.asset->url, \"sha256\": %3, "
                          "\"size\": %2.asset->size, releasedAt}")
        .arg(QLatin1String(SANITY_DOCUMENT_ID), build, sha);
}

QString build_manifest_url(const QString& platform_name)
{
    const QString query = manifest_query(platform_name);
    // The GROQ query is form-encoded because it holds quotes, braces, spaces and arrows;
    // perspective=published keeps drafts out of the result.
    return QStringLiteral("https://%1/v%2/data/query/%3?query=%4&perspective=published")
        .arg(api_authority(), QLatin1String(SANITY_API_VERSION), QLatin1String(SANITY_DATASET), form_encode(query));
}

const QString& SANITY_MANIFEST_URL()
{
    // Built on the first call with the endpoints in force at that moment; a later
    // override_sanity_endpoints does not change the cached text.
    static const QString url = build_manifest_url(QStringLiteral("darwin"));
    return url;
}

const QString& WINDOWS_SANITY_MANIFEST_URL()
{
    static const QString url = build_manifest_url(QStringLiteral("win32"));
    return url;
}

QString running_platform_name()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    return QStringLiteral("win32");
#else
    return QStringLiteral("linux");
#endif
}

std::optional<QString> _validate_released_at(const QJsonValue& value)
{
    // Absent or null is allowed and yields no value; a non-string, an empty string or text over 64
    // characters throws.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString() || value.toString().isEmpty() || value.toString().size() > 64)
        throw invalid_manifest("Pole releasedAt jest nieprawidłowe");
    const QString text = value.toString();
    QString candidate = text;
    // A trailing "Z" becomes "+00:00" because the regex knows only numeric offsets; the original
    // text, not this candidate, is what gets returned.
    if (candidate.endsWith(u'Z'))
        candidate = candidate.chopped(1) + QStringLiteral("+00:00");
    const std::optional<bool> has_zone = parse_iso_datetime(candidate);
    if (!has_zone)
        throw invalid_manifest("Pole releasedAt nie jest datą ISO-8601");
    // A date without a time, or a time without an offset, is refused so the moment is unambiguous.
    if (!*has_zone)
        throw invalid_manifest("Pole releasedAt musi zawierać strefę czasową");
    return text;
}

ReleaseManifest parse_release_manifest(const QJsonValue& document)
{
    if (!document.isObject())
        throw invalid_manifest("Manifest wydania nie jest obiektem JSON");
    const QJsonObject object = document.toObject();

    const QJsonValue version_value = object.value(QLatin1String("version"));
    if (!version_value.isString())
        throw invalid_manifest("Manifest zawiera nieprawidłową wersję");
    std::optional<SemVer> version;
    try {
        // VersionError is rewrapped so that callers see only ManifestValidationError for any
        // problem in the content.
        version = SemVer::parse(version_value.toString());
    } catch (const VersionError&) {
        throw invalid_manifest("Manifest zawiera nieprawidłową wersję");
    }

    QString download_url;
    QString sha256;
    try {
        const QJsonValue url_value = object.value(QLatin1String("downloadUrl"));
        // A missing or non-string field becomes an empty string, which validate_https_url and
        // normalize_sha256 reject, so absence and wrong type share one error path.
        download_url = validate_https_url(url_value.isString() ? url_value.toString() : QString());
        const QJsonValue sha_value = object.value(QLatin1String("sha256"));
        sha256 = normalize_sha256(sha_value.isString() ? sha_value.toString() : QString());
    } catch (const UpdaterValueError& error) {
        throw ManifestValidationError(error.message());
    }

    const std::optional<SplitUrl> parts = _split_url(download_url);
    // The address must be on the CDN host and under this project's dataset path, and may name a
    // port only if it equals cdn_port. With no override, ":443" passes and ":8443" fails.
    if (!parts || parts->host != cdn_host() || (parts->port && *parts->port != cdn_port())
        || !parts->path.startsWith(sanity_asset_path_prefix())) {
        throw invalid_manifest("Paczka aktualizacji nie pochodzi z Sanity CDN");
    }

    std::optional<qint64> size_bytes;
    const QJsonValue size_value = object.value(QLatin1String("size"));
    // Size is optional; when present it must be a positive integer, so 0, -1, 1.5 and "10" all
    // throw.
    if (!size_value.isNull() && !size_value.isUndefined()) {
        const std::optional<qint64> size = json_integer(size_value);
        if (!size || *size <= 0)
            throw invalid_manifest("Rozmiar paczki w manifeście jest nieprawidłowy");
        size_bytes = size;
    }

    const std::optional<QString> released_at = _validate_released_at(object.value(QLatin1String("releasedAt")));
    // version always holds a value here because a parse failure threw above.
    return ReleaseManifest{*version, download_url, sha256, size_bytes, released_at};
}

ReleaseManifest fetch_release_manifest(const FetchManifestOptions& options)
{
    // Written as a negation so that a NaN time-out, for which every comparison is false, is
    // refused too.
    if (!(options.timeout > 0))
        throw UpdaterValueError(QStringLiteral("Timeout musi być dodatni"));
    QString url;
    try {
        // Only the unsupported-platform UpdaterValueError is converted here, into a message saying
        // this system has no automatic updates.
        url = build_manifest_url(options.platform_name.value_or(running_platform_name()));
    } catch (const UpdaterValueError&) {
        throw ManifestFetchError(QStringLiteral("Ten system nie obsługuje automatycznych aktualizacji"));
    }

    HttpRequest request;
    // StrictMode makes QUrl reject malformed encoding instead of repairing it.
    request.url = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    request.headers = {{"Accept", "application/json"}, {"User-Agent", UPDATER_USER_AGENT}};

    QByteArray body;
    std::unique_ptr<HttpResponse> response;
    try {
        // A test can supply its own opener; otherwise open_trusted_https is used. Both get the
        // same request and time-out.
        response = options.opener ? options.opener(request, options.timeout)
                                  : open_trusted_https(request, options.timeout);
        if (!response)
            throw TransportError(QStringLiteral("Brak odpowiedzi"));
        const std::optional<int> status = response->status();
        // A status is checked only when one is present; an unfollowed 3xx fails like any other
        // non-2xx code.
        if (status && (*status < 200 || *status > 299))
            throw ManifestFetchError(QStringLiteral("Sanity zwróciło HTTP %1").arg(*status));
        // After any redirects the final address must still be HTTPS and on the API host; hosts are
        // compared without port on both sides.
        const QString final_url = response->url().toString(QUrl::FullyEncoded);
        try {
            validate_https_url(final_url);
        } catch (const UpdaterValueError&) {
            throw ManifestFetchError(QStringLiteral("Sanity przekierowało na niebezpieczny adres"));
        }
        const std::optional<SplitUrl> parts = _split_url(final_url);
        if (!parts || parts->host != sanity_api_host())
            throw ManifestFetchError(QStringLiteral("Sanity przekierowało na nieoczekiwany host"));
        // A declared length is checked before reading, so an oversized answer fails without being
        // downloaded; an unparsable or negative value also fails.
        if (const std::optional<QByteArray> length = response->header("Content-Length")) {
            const std::optional<qint64> declared = _parse_http_integer(*length);
            if (!declared)
                throw ManifestFetchError(QStringLiteral("Nieprawidłowy rozmiar odpowiedzi Sanity"));
            if (*declared < 0 || *declared > MANIFEST_RESPONSE_LIMIT)
                throw ManifestFetchError(QStringLiteral("Odpowiedź Sanity jest zbyt duża"));
        }
        // At most MANIFEST_RESPONSE_LIMIT + 1 bytes are kept, and the extra byte proves the body
        // is too large without buffering more. With 262144, a body of exactly 262144 bytes passes
        // and one of 262145 fails; left() trims a piece longer than was asked for.
        while (body.size() <= MANIFEST_RESPONSE_LIMIT) {
            const QByteArray piece = response->read(MANIFEST_RESPONSE_LIMIT + 1 - body.size());
            if (piece.isEmpty())
                break;
            body += piece.left(MANIFEST_RESPONSE_LIMIT + 1 - body.size());
        }
        if (body.size() > MANIFEST_RESPONSE_LIMIT)
            throw ManifestFetchError(QStringLiteral("Odpowiedź Sanity jest zbyt duża"));
        response->close();
    } catch (const ManifestFetchError&) {
        if (response)
            response->close();
        throw;
    } catch (const std::exception&) {
        if (response)
            response->close();
        throw ManifestFetchError(QStringLiteral("Nie udało się połączyć z serwerem aktualizacji"));
    }

    // Stateless decoding flags an invalid or truncated UTF-8 sequence anywhere in the body before
    // JSON parsing is tried.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw invalid_manifest("Sanity zwróciło nieprawidłowy JSON");
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // A lone JSON scalar is valid JSON, just not an object.
        QJsonParseError wrapped_error{};
        // The size check separates one scalar from a fragment such as "1,2", which wraps into a
        // two-element array and is reported as invalid JSON.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &wrapped_error);
        if (wrapped_error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            throw invalid_manifest("Odpowiedź Sanity nie jest obiektem JSON");
        throw invalid_manifest("Sanity zwróciło nieprawidłowy JSON");
    }
    if (!parsed.isObject())
        throw invalid_manifest("Odpowiedź Sanity nie jest obiektem JSON");
    const QJsonObject object = parsed.object();
    const QJsonValue error_member = object.value(QLatin1String("error"));
    // Sanity reports query failures in an "error" member; any non-null value there counts as a
    // fetch failure, not as a missing document.
    if (!error_member.isUndefined() && !error_member.isNull())
        throw ManifestFetchError(QStringLiteral("Sanity zgłosiło błąd zapytania o aktualizację"));
    const QJsonValue result = object.value(QLatin1String("result"));
    // A missing or null result means no published document with this id matched the query.
    if (result.isUndefined() || result.isNull())
        throw ManifestValidationError(
            QStringLiteral("Brak opublikowanego dokumentu %1").arg(QLatin1String(SANITY_DOCUMENT_ID)));
    return parse_release_manifest(result);
}

bool update_is_available(const SemVer& current_version, const ReleaseManifest& manifest)
{
    // Strictly newer, so an equal version, including one that differs only in build metadata, is
    // not offered.
    return is_newer_version(manifest.version, current_version);
}

bool update_is_available(const QString& current_version, const ReleaseManifest& manifest)
{
    // The string is parsed first and may throw VersionError.
    return is_newer_version(manifest.version, current_version);
}

namespace testing {

void override_sanity_endpoints(std::optional<SanityEndpoints> endpoints)
{
    // Taking the same mutex as the accessors means a reader sees either the old or the new
    // endpoints, never a half-written value.
    QMutexLocker lock(&endpoints_mutex());
    endpoints_override() = std::move(endpoints);
}

} // namespace testing

} // namespace vantorelle::updater
