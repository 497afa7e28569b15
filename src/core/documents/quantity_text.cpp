/*
 * Reformats quantity texts part by part. format_quantity_text splits the text at " + " and matches
 * a leading number with one static regex. Integral numbers go to group_thousands, while fractions
 * only have their point swapped for a comma.
 */
#include "core/documents/quantity_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantorelle::documents {

namespace {

// "1234567" -> "1 234 567"; a leading minus stays in front.
QString group_thousands(const QString& digits)
{
    QString sign;
    QString body = digits;
    if (body.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        body.remove(0, 1);
    }
    QString out;
    const int length = static_cast<int>(body.size());
    for (int i = 0; i < length; ++i) {
        // A blank goes before each digit whose remaining count is a multiple of three: for
        // "1234567" (length 7) blanks fall before indices 1 and 4, giving "1 234 567".
        if (i > 0 && (length - i) % 3 == 0) {
            out.append(QLatin1Char(' '));
        }
        out.append(body.at(i));
    }
    return sign + out;
}

} // namespace

QString format_quantity_text(const QString& text)
{
    static const QRegularExpression leading_number(QStringLiteral("^([0-9]+)(?:[.,]([0-9]+))?\\s*(.*)$"),
                                                   QRegularExpression::DotMatchesEverythingOption);
    if (text.isEmpty()) {
        return QString();
    }
    QStringList parts;
    // Only the exact separator with blanks splits the text, so "1+2 g" stays one part.
    for (const QString& raw_part : text.split(QStringLiteral(" + "))) {
        const QString part = raw_part.trimmed();
        const QRegularExpressionMatch match = leading_number.match(part);
        if (!match.hasMatch()) {
            parts << part;
            continue;
        }
        QString integer_digits = match.captured(1);
        const QString fraction_digits = match.captured(2);
        const QString unit = match.captured(3).trimmed();

        // Digits are handled as text, so long numbers keep every digit.
        QString fraction = fraction_digits;
        // Trailing zeros go first, so "2.50 kg" becomes "2,5 kg", while "3.00 l" has no fraction
        // left and takes the integral path as "3 l".
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        QString number;
        if (fraction.isEmpty()) {
            // Integral: leading zeros go, thousands are grouped.
            while (integer_digits.size() > 1 && integer_digits.startsWith(QLatin1Char('0'))) {
                integer_digits.remove(0, 1);
            }
            number = group_thousands(integer_digits);
        } else {
            // A fraction keeps the typed digits, only with a decimal comma.
            number = integer_digits + QLatin1Char(',') + fraction;
        }
        parts << (unit.isEmpty() ? number : number + QLatin1Char(' ') + unit);
    }
    return parts.join(QStringLiteral(" + "));
}

} // namespace vantorelle::documents
