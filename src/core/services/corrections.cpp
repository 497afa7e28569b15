/*
 * Reads free-text warehouse corrections as a number and a unit, formats summed totals and merges
 * several corrections into one text. combine_corrections trims the texts and drops blank ones,
 * returns a lone text as it stands, and otherwise parses each with parse_correction. It sums
 * numbers whose units match when lower-cased. Summing stops as soon as one text has no leading
 * number; the kept texts are then joined with " + " unchanged.
 */
#include "core/services/corrections.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantorelle::corrections {

namespace {

// Optional white space, a number (digits, then possibly "." or "," and more
// digits), optional white space, and the rest of the text as the unit.
const QRegularExpression& correction_pattern()
{
    // No sign is allowed, so "-3 l" does not match and stays whole text; the second group takes
    // everything after the number, across line breaks as well.
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9]+(?:[.,][0-9]+)?)\\s*(.*)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

} // namespace

std::pair<std::optional<double>, QString> parse_correction(const QString& text)
{
    if (text.isEmpty()) {
        return {std::nullopt, QString()};
    }
    const QRegularExpressionMatch match = correction_pattern().match(text);
    if (!match.hasMatch()) {
        return {std::nullopt, text.trimmed()};
    }
    QString number = match.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        // A number too long for a double is kept as text, never summed.
        return {std::nullopt, text.trimmed()};
    }
    return {value, match.captured(2).trimmed()};
}

QString format_correction_number(double value)
{
    // Whole totals print without decimals and without an exponent, e.g. 3.0 gives "3".
    if (std::isfinite(value) && value == std::floor(value)) {
        return QString::number(value, 'f', 0);
    }
    // Six significant digits, then a decimal comma: 2.5 gives "2,5", 1/3 gives "0,333333".
    QString text = QString::number(value, 'g', 6);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString combine_corrections(const QStringList& texts)
{
    QStringList kept;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            kept << trimmed;
        }
    }
    if (kept.isEmpty()) {
        return QString();
    }
    // A single text is returned as typed, not reformatted, so "2.50 kg" stays "2.50 kg".
    if (kept.size() == 1) {
        return kept.first();
    }

    struct Group {
        QString folded;
        QString unit;
        double total = 0.0;
    };
    std::vector<Group> groups;
    for (const QString& text : kept) {
        const auto [number, unit] = parse_correction(text);
        if (!number.has_value()) {
            return kept.join(QStringLiteral(" + "));
        }
        // Groups compare lower-cased units but print the first spelling seen: "2 l" and "1 L" give
        // one group "l" with total 3, printed "3 l".
        const QString folded = unit.toLower();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.folded == folded; });
        if (it == groups.end()) {
            groups.push_back(Group{folded, unit, *number});
        } else {
            it->total += *number;
        }
    }

    QStringList parts;
    for (const Group& group : groups) {
        // Trimming keeps a unitless total as "3" rather than "3 ".
        parts << (format_correction_number(group.total) + QLatin1Char(' ') + group.unit).trimmed();
    }
    return parts.join(QStringLiteral(" + "));
}

} // namespace vantorelle::corrections
