#pragma once

#include <QString>

#include <optional>

namespace vantorelle::updater {

// The parts of an address as written (nothing decoded or repaired).
struct SplitUrl {
    QString scheme;       // as written
    bool has_userinfo = false;
    QString host;         // lower case, without brackets of an IPv6 literal
    std::optional<int> port;
    QString path;
    QString query;
    QString fragment;
};

// Splits an absolute address; std::nullopt when it cannot be split or its
// port is not a number from 0 to 65535.
std::optional<SplitUrl> _split_url(const QString& value);

// The same text when it is a safe HTTPS address (no control characters, no
// credentials, no fragment); else UpdaterValueError.
QString validate_https_url(const QString& value);

// The digest in lower case when it is 64 hexadecimal digits; else
// UpdaterValueError.
QString normalize_sha256(const QString& value);

// A "Content-Length"-style integer: optional blanks and sign, then digits.
// Values beyond 64 bits saturate. std::nullopt when not an integer.
std::optional<qint64> _parse_http_integer(const QByteArray& value);

} // namespace vantorelle::updater
