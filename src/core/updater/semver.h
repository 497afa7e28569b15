#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <cstddef>

namespace vantorelle {

// A strict SemVer 2.0.0 version. Equality, ordering and hashing follow
// precedence, so build metadata never matters ("1.0.0+a" == "1.0.0+b").
// Numeric parts are held as 64-bit values; larger numbers are refused.
struct SemVer {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    QStringList prerelease;
    QStringList build;

    // Validates the parts; throws VersionError.
    SemVer(qint64 major_part, qint64 minor_part, qint64 patch_part,
           QStringList prerelease_ids = {}, QStringList build_ids = {});

    // Parses the exact SemVer grammar; throws VersionError.
    static SemVer parse(const QString& value);

    // "{major}.{minor}.{patch}[-pre][+build]".
    QString to_string() const;

    friend bool operator==(const SemVer& left, const SemVer& right);
    friend std::strong_ordering operator<=>(const SemVer& left, const SemVer& right);
};

size_t qHash(const SemVer& version, size_t seed = 0);

namespace updater {

// Precedence of left against right: negative, zero or positive.
int _compare(const SemVer& left, const SemVer& right);

// The value unchanged, or the text parsed with SemVer::parse.
SemVer coerce_semver(const SemVer& value);
SemVer coerce_semver(const QString& value);

// True only when available has strictly higher precedence than current.
bool is_newer_version(const SemVer& available, const SemVer& current);
bool is_newer_version(const QString& available, const QString& current);
bool is_newer_version(const SemVer& available, const QString& current);
bool is_newer_version(const QString& available, const SemVer& current);

} // namespace updater
} // namespace vantorelle
