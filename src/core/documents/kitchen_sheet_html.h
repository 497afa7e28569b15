#pragma once

// The kitchen sheet ("rozpiska"): the kitchen matrix with the same columns
// as the screen, headed by the date and the two census cards, signed by the
// responsible person. A4 landscape.

#include "core/operations/daily_operations_result.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace vantorelle::documents {

// The HTML document of the kitchen sheet; `date` is "YYYY-MM-DD". Never
// fails on missing data.
QString build_kitchen_html(const DayResult& result, const QString& date);

// Grams with thousands grouped by a blank, at most two decimals with a
// decimal comma, then " g" (2700.5 gives "2 700,5 g"); nullopt as 0.
QString _fmt_grams(std::optional<double> value);

// A correction text for the sheet: every " + " part that begins with a
// number gets the number rewritten (integers grouped by thousands, fractions
// in %g notation with a decimal comma) followed by a blank and its unit;
// other parts are only trimmed ("2700 g + 2.50 kg" gives "2 700 g + 2,5 kg").
QString _fmt_quantity(const QString& text);

} // namespace vantorelle::documents
