#include "gui/operations/operations_format.h"

#include "core/documents/kitchen_sheet_html.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

namespace vantorelle::operations_format {

namespace {

// "1234567" -> "1 234 567"; a leading minus stays in front.
QString _group_thousands(const QString& digits)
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
        if (i > 0 && (length - i) % 3 == 0) {
            out.append(QLatin1Char(' '));
        }
        out.append(body.at(i));
    }
    return sign + out;
}

} // namespace

QString _fmt_grams(std::optional<double> value)
{
    // The printed kitchen sheet formats grams the same way; one function
    // keeps screen and paper equal.
    return documents::_fmt_grams(value);
}

QString _fmt_day(const QString& date)
{
    const QDate parsed = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!parsed.isValid()) {
        return date;
    }
    return parsed.toString(QStringLiteral("dd.MM.yyyy"));
}

QString _fmt_quantity_text(const QString& text)
{
    static const QRegularExpression leading_number(QStringLiteral("^([0-9]+)(?:[.,]([0-9]+))?\\s*(.*)$"),
                                                   QRegularExpression::DotMatchesEverythingOption);
    if (text.isEmpty()) {
        return QString();
    }
    QStringList parts;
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
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        QString number;
        if (fraction.isEmpty()) {
            // Integral: leading zeros go, thousands are grouped.
            while (integer_digits.size() > 1 && integer_digits.startsWith(QLatin1Char('0'))) {
                integer_digits.remove(0, 1);
            }
            number = _group_thousands(integer_digits);
        } else {
            // A fraction keeps the typed digits, only with a decimal comma.
            number = integer_digits + QLatin1Char(',') + fraction;
        }
        parts << (unit.isEmpty() ? number : number + QLatin1Char(' ') + unit);
    }
    return parts.join(QStringLiteral(" + "));
}

} // namespace vantorelle::operations_format
