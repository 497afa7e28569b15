#include "gui/operations/operations_format.h"

#include "core/documents/kitchen_sheet_html.h"
#include "core/documents/quantity_text.h"

#include <QDate>

namespace vantorelle::operations_format {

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
    // The supplier order prints quantities the same way.
    return documents::format_quantity_text(text);
}

} // namespace vantorelle::operations_format
