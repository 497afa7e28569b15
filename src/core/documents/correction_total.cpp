/*
 * Adds up the numbers written in free-text warehouse corrections and prints the sum. A shared,
 * compiled pattern finds the numbers. Each match is normalised to the point-and-digits form that
 * ExactDecimal::parse accepts, then added exactly. The formatting overloads turn an ExactDecimal,
 * or any QVariant routed through ExactDecimal, into grouped text with a decimal comma.
 */
#include "core/documents/correction_total.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vantorelle::documents {

namespace {

// The pattern is compiled once and reused across calls; the lookbehind makes "x2" and the "2"
// inside "a2b" yield nothing.
const QRegularExpression& number_pattern()
{
    // \w and \d in their Unicode sense: a number glued to a word ("x2") does not count.
    static const QRegularExpression pattern(QStringLiteral("(?<!\\w)[+-]?\\d+(?:[ \\x{00A0}]\\d{3})*(?:[.,]\\d+)?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The input is expected to be a plain run of digits without a sign or point. The space goes before
// each position that leaves a multiple of three digits to its right: for "1234567" that is before
// indices 1 and 4, giving "1 234 567".
QString group_thousands(const QString& digits)
{
    QString grouped;
    const qsizetype size = digits.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0 && (size - i) % 3 == 0) {
            grouped += QLatin1Char(' ');
        }
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

// An empty list, or texts without numbers, give zero.
ExactDecimal correction_numeric_total(const QStringList& texts)
{
    ExactDecimal total;
    for (const QString& text : texts) {
        QRegularExpressionMatchIterator matches = number_pattern().globalMatch(text);
        while (matches.hasNext()) {
            QString number = matches.next().captured(0);
            // After these steps "1 500,5" becomes "1500.5", a form parse reads. A comma is always
            // taken as the decimal mark.
            number.remove(QLatin1Char(' '));
            number.remove(QChar(0x00A0));
            number.replace(QLatin1Char(','), QLatin1Char('.'));
            const std::optional<ExactDecimal> value = ExactDecimal::parse(number);
            // A match that does not parse is left out of the sum rather than failing the whole
            // total.
            if (value.has_value()) {
                total += *value;
            }
        }
    }
    return total;
}

// The texts keep the entries' order, which does not affect the sum.
ExactDecimal correction_numeric_total(const std::vector<WarehouseEntry>& entries)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const WarehouseEntry& entry : entries) {
        texts << entry.corrected_text;
    }
    return correction_numeric_total(texts);
}

QString format_correction_total(const ExactDecimal& value)
{
    QString plain = value.to_plain_string();
    QString sign;
    // The sign is split off first so that grouping only ever sees digits.
    if (plain.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        plain.remove(0, 1);
    }
    QString integer = plain;
    QString fraction;
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        integer = plain.left(point);
        fraction = plain.mid(point + 1);
        // "2700.50" is split into integer "2700" and fraction "5"; a fraction of only zeros
        // becomes empty, and then no comma is printed.
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
    }
    QString text = sign + group_thousands(integer);
    if (!fraction.isEmpty()) {
        text += QLatin1Char(',') + fraction;
    }
    return text;
}

QString format_correction_total(const QVariant& value)
{
    // A zero ExactDecimal prints as "0", so null and invalid values both print as "0".
    if (!value.isValid() || value.isNull()) {
        return format_correction_total(ExactDecimal());
    }
    if (value.metaType() == QMetaType::fromType<ExactDecimal>()) {
        return format_correction_total(value.value<ExactDecimal>());
    }
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN and infinities have no decimal form and print as zero.
        if (!std::isfinite(number)) {
            return format_correction_total(ExactDecimal());
        }
        // The shortest text that reads back as the same number.
        text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        // For large or tiny values the 'g' format can give exponent text such as "1e+20", which
        // parse reads exactly.
        break;
    }
    default:
        // Integers, strings and other types go through their text; text that does not parse ends
        // up as zero.
        text = value.toString();
        break;
    }
    return format_correction_total(ExactDecimal::parse(text).value_or(ExactDecimal()));
}

} // namespace vantorelle::documents
