/*
 * Parses, validates, prints and orders semantic versions. SemVer::parse matches the whole text
 * against a regex and converts the three numbers to 64-bit integers. It hands the dot-split
 * identifiers to the constructor, which checks them again, so a SemVer built directly obeys the
 * same identifier rules. Ordering, equality and the hash all ignore build identifiers, and
 * _compare defines the order used by the operators and by is_newer_version. The QString overloads
 * go through coerce_semver and may throw VersionError.
 */
#include "core/updater/semver.h"

#include "core/updater/updater_errors.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace vantorelle {

namespace {

// The whole-text cap is checked before the regex runs.
constexpr qsizetype MAX_VERSION_TEXT = 256;
constexpr qsizetype MAX_IDENTIFIER = 128;

bool is_digits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool is_identifier_char(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

void check_identifier(const QString& identifier, bool prerelease)
{
    if (identifier.isEmpty())
        throw VersionError(QStringLiteral("Identyfikator wersji nie może być pusty"));
    if (identifier.size() > MAX_IDENTIFIER)
        throw VersionError(QStringLiteral("Identyfikator wersji jest zbyt długi"));
    for (QChar c : identifier) {
        if (!is_identifier_char(c))
            throw VersionError(QStringLiteral("Identyfikator wersji zawiera niedozwolone znaki"));
    }
    // Only numeric prerelease identifiers reject a leading zero, as in "01"; build identifiers
    // such as "001" are allowed, as the regex also allows.
    if (prerelease && is_digits(identifier) && identifier.size() > 1 && identifier.front() == u'0')
        throw VersionError(QStringLiteral("Numeryczny identyfikator prerelease ma zero wiodące"));
}

const QRegularExpression& semver_pattern()
{
    // \z rather than $ means a trailing newline cannot slip through. The core numbers and numeric
    // prerelease identifiers forbid leading zeros, which compare_numeric relies on.
    static const QRegularExpression pattern(QStringLiteral(
        "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
        "(?:-((?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*)"
        "(?:\\.(?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
        "(?:\\+([0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?\\z"));
    return pattern;
}

// Numeric identifiers compare by length first, then digit by digit, so
// numbers of any size order correctly without conversion.
int compare_numeric(const QString& left, const QString& right)
{
    // For "10" against "9" the longer one wins; equal lengths compare digit by digit, which is
    // correct only without leading zeros.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return QString::compare(left, right, Qt::CaseSensitive) < 0 ? -1 : (left == right ? 0 : 1);
}

int compare_ascii(const QString& left, const QString& right)
{
    const int result = QString::compare(left, right, Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

SemVer::SemVer(qint64 major_part, qint64 minor_part, qint64 patch_part, QStringList prerelease_ids,
               QStringList build_ids)
    : major(major_part), minor(minor_part), patch(patch_part), prerelease(std::move(prerelease_ids)),
      build(std::move(build_ids))
{
    // Negative parts can arrive only through direct construction, because parse already excludes
    // them.
    if (major < 0 || minor < 0 || patch < 0)
        throw VersionError(QStringLiteral("Składniki wersji muszą być nieujemnymi liczbami"));
    for (const QString& id : prerelease)
        check_identifier(id, true);
    for (const QString& id : build)
        check_identifier(id, false);
}

SemVer SemVer::parse(const QString& value)
{
    if (value.size() > MAX_VERSION_TEXT)
        throw VersionError(QStringLiteral("Nieprawidłowy numer wersji SemVer"));
    const auto invalid = [&value]() {
        return VersionError(QStringLiteral("Nieprawidłowy numer wersji SemVer: '%1'").arg(value));
    };
    const QRegularExpressionMatch match = semver_pattern().match(value);
    if (!match.hasMatch())
        throw invalid();
    qint64 numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // toLongLong fails for a number such as 99999999999999999999, which the regex accepts but
        // 64 bits cannot hold.
        numbers[i] = match.captured(i + 1).toLongLong(&ok);
        if (!ok) // does not fit 64 bits
            throw invalid();
    }
    const QString pre = match.captured(4);
    const QString bld = match.captured(5);
    // An absent group captures an empty string, which becomes an empty list rather than a list
    // with one empty identifier.
    return SemVer(numbers[0], numbers[1], numbers[2], pre.isEmpty() ? QStringList{} : pre.split(u'.'),
                  bld.isEmpty() ? QStringList{} : bld.split(u'.'));
}

QString SemVer::to_string() const
{
    // Reproduces parsed text exactly, since the regex admits no leading zeros or other variant
    // spellings.
    QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (!prerelease.isEmpty())
        text += u'-' + prerelease.join(u'.');
    if (!build.isEmpty())
        text += u'+' + build.join(u'.');
    return text;
}

namespace updater {

int _compare(const SemVer& left, const SemVer& right)
{
    if (left.major != right.major)
        return left.major < right.major ? -1 : 1;
    if (left.minor != right.minor)
        return left.minor < right.minor ? -1 : 1;
    if (left.patch != right.patch)
        return left.patch < right.patch ? -1 : 1;
    // A release outranks every prerelease of the same numbers: 1.0.0 > 1.0.0-rc.1.
    if (left.prerelease.isEmpty() && right.prerelease.isEmpty())
        return 0;
    if (left.prerelease.isEmpty())
        return 1;
    if (right.prerelease.isEmpty())
        return -1;
    const qsizetype common = std::min(left.prerelease.size(), right.prerelease.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString& a = left.prerelease.at(i);
        const QString& b = right.prerelease.at(i);
        if (a == b)
            continue;
        // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha"; two alphanumerics
        // compare by code unit, so "Beta" < "alpha".
        const bool a_numeric = is_digits(a);
        const bool b_numeric = is_digits(b);
        if (a_numeric && b_numeric)
            return compare_numeric(a, b);
        if (a_numeric)
            return -1;
        if (b_numeric)
            return 1;
        return compare_ascii(a, b);
    }
    // When all shared identifiers match, the version with more identifiers ranks higher:
    // 1.0.0-alpha < 1.0.0-alpha.1.
    if (left.prerelease.size() == right.prerelease.size())
        return 0;
    return left.prerelease.size() < right.prerelease.size() ? -1 : 1;
}

} // namespace updater

bool operator==(const SemVer& left, const SemVer& right)
{
    // Goes through the ordering, so 1.0.0+a == 1.0.0+b.
    return updater::_compare(left, right) == 0;
}

std::strong_ordering operator<=>(const SemVer& left, const SemVer& right)
{
    const int result = updater::_compare(left, right);
    if (result < 0)
        return std::strong_ordering::less;
    if (result > 0)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

size_t qHash(const SemVer& version, size_t seed)
{
    // Build identifiers are left out so that versions equal under operator== get the same hash.
    return qHashMulti(seed, version.major, version.minor, version.patch, version.prerelease);
}

namespace updater {

SemVer coerce_semver(const SemVer& value)
{
    // This identity overload lets the is_newer_version overloads call coerce_semver on either
    // form.
    return value;
}

SemVer coerce_semver(const QString& value)
{
    return SemVer::parse(value);
}

bool is_newer_version(const SemVer& available, const SemVer& current)
{
    return updater::_compare(available, current) > 0;
}

bool is_newer_version(const QString& available, const QString& current)
{
    return is_newer_version(coerce_semver(available), coerce_semver(current));
}

bool is_newer_version(const SemVer& available, const QString& current)
{
    return is_newer_version(available, coerce_semver(current));
}

bool is_newer_version(const QString& available, const SemVer& current)
{
    return is_newer_version(coerce_semver(available), current);
}

} // namespace updater

} // namespace vantorelle
