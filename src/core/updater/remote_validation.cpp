/*
 * Checks remote addresses, digests and HTTP integers without a URL library. _split_url cuts an
 * address into its parts exactly as written, and validate_https_url and the manifest code judge
 * those parts. normalize_sha256 puts digests into lower case so they compare as text, and
 * _parse_http_integer reads Content-Length values, saturating instead of overflowing.
 */
#include "core/updater/remote_validation.h"

#include "core/updater/updater_errors.h"

#include <limits>

namespace vantorelle::updater {

namespace {

constexpr qsizetype MAX_URL_LENGTH = 4096;

// This is the RFC 3986 scheme rule: a letter first, then letters, digits, "+", "-" or ".".
bool is_scheme_char(QChar c, bool first)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return true;
    if (first)
        return false;
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

} // namespace

std::optional<SplitUrl> _split_url(const QString& value)
{
    SplitUrl result;
    const qsizetype colon = value.indexOf(u':');
    // No colon, or a colon at index 0, means there is no scheme, so relative and empty text fail.
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!is_scheme_char(value.at(i), i == 0))
            return std::nullopt;
    }
    result.scheme = value.left(colon);
    QString rest = value.mid(colon + 1);

    // The fragment is cut off before the query, so "a?b#c?d" gives query "b" and fragment "c?d".
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        result.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        result.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    QString netloc;
    // An authority exists only after "//"; for "https:/x" everything stays in the path and the
    // host is empty, which validate_https_url rejects.
    if (rest.startsWith(QLatin1String("//"))) {
        rest.remove(0, 2);
        const qsizetype slash = rest.indexOf(u'/');
        netloc = slash >= 0 ? rest.left(slash) : rest;
        result.path = slash >= 0 ? rest.mid(slash) : QString();
    } else {
        result.path = rest;
    }

    // The last "@" ends the userinfo, so "u@v@host" gives host "host"; only the flag records that
    // credentials were present.
    const qsizetype at = netloc.lastIndexOf(u'@');
    if (at >= 0) {
        result.has_userinfo = true;
        netloc = netloc.mid(at + 1);
    }
    QString host = netloc;
    QString port_text;
    bool has_port = false;
    // A bracketed IPv6 literal keeps its own colons: "[::1]:8443" gives host "::1" and port 8443.
    // Any text after "]" other than ":port" fails.
    if (netloc.startsWith(u'[')) {
        const qsizetype close = netloc.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = netloc.mid(1, close - 1);
        const QString after = netloc.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            has_port = true;
            port_text = after.mid(1);
        }
    } else {
        // Outside brackets the last colon starts the port, and a stray "]" makes the whole address
        // fail.
        if (netloc.contains(u']'))
            return std::nullopt;
        const qsizetype port_colon = netloc.lastIndexOf(u':');
        if (port_colon >= 0) {
            host = netloc.left(port_colon);
            has_port = true;
            port_text = netloc.mid(port_colon + 1);
        }
    }
    // An empty port, as in "host:", leaves port unset rather than failing; port 0 is accepted.
    if (has_port && !port_text.isEmpty()) {
        // At most five digits keeps toInt in range; "65536" still fails the check below.
        if (port_text.size() > 5)
            return std::nullopt;
        for (QChar c : port_text) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const int port = port_text.toInt();
        if (port > 65535)
            return std::nullopt;
        result.port = port;
    }
    result.host = host.toLower();
    return result;
}

QString validate_https_url(const QString& value)
{
    if (value.isEmpty() || value.size() > MAX_URL_LENGTH)
        throw UpdaterValueError(QStringLiteral("Adres pobierania jest nieprawidłowy"));
    for (QChar c : value) {
        // Whitespace, C0 controls and DEL are refused before splitting, so none of them can end up
        // inside the host or path.
        if (c.isSpace() || c.unicode() < 32 || c.unicode() == 127)
            throw UpdaterValueError(QStringLiteral("Adres pobierania zawiera znak sterujący"));
    }
    const std::optional<SplitUrl> parts = _split_url(value);
    if (!parts)
        throw UpdaterValueError(QStringLiteral("Adres pobierania jest nieprawidłowy"));
    if (parts->scheme.toLower() != QLatin1String("https") || parts->host.isEmpty())
        throw UpdaterValueError(QStringLiteral("Adres pobierania musi używać HTTPS"));
    if (parts->has_userinfo)
        throw UpdaterValueError(QStringLiteral("Adres pobierania nie może zawierać danych logowania"));
    if (!parts->fragment.isEmpty())
        throw UpdaterValueError(QStringLiteral("Adres pobierania nie może zawierać fragmentu"));
    return value;
}

QString normalize_sha256(const QString& value)
{
    // Length is checked first, so the loop ends at once when the size is wrong.
    bool valid = value.size() == 64;
    for (qsizetype i = 0; valid && i < value.size(); ++i) {
        const QChar c = value.at(i);
        valid = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    if (!valid)
        throw UpdaterValueError(QStringLiteral("Suma SHA-256 musi mieć 64 znaki szesnastkowe"));
    // Lower case lets a digest match another lower-case hex string by plain equality.
    return value.toLower();
}

std::optional<qint64> _parse_http_integer(const QByteArray& value)
{
    // Surrounding blanks are trimmed and one sign is allowed; "+" or "-" on its own is not a
    // number.
    const QByteArray text = value.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 result = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        if (!saturated) {
            // The bound is checked before multiplying, so the value never overflows. Once
            // saturated, the remaining characters are still checked to be digits but are not
            // added. "99999999999999999999" gives the qint64 maximum, or the minimum with "-".
            if (result > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
                saturated = true;
            else
                result = result * 10 + (c - '0');
        }
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -result : result;
}

} // namespace vantorelle::updater
