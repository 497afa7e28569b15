#pragma once

// Number, date and quantity texts of the operations screen. Grams read the
// same as on the printed kitchen sheet; correction texts keep the unit the
// user typed and only get readable thousands.

#include <QString>

#include <optional>

namespace vantorelle::operations_format {

// Grams with thousands grouped by a blank and a decimal comma, then " g":
// 2700 gives "2 700 g", 2700.5 gives "2 700,5 g"; nullopt counts as 0.
QString _fmt_grams(std::optional<double> value);

// "YYYY-MM-DD" as "dd.MM.yyyy"; a text that is not such a date unchanged.
QString _fmt_day(const QString& date);

// A correction or issue text with readable thousands, the unit untouched:
// "1500 g + 3 l" gives "1 500 g + 3 l", "2.50 kg" gives "2,5 kg". Parts
// that do not begin with a number are only trimmed.
QString _fmt_quantity_text(const QString& text);

} // namespace vantorelle::operations_format
