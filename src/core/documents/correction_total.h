#pragma once

// The warehouse sum: every number in the day's correction texts added up
// exactly, units ignored ("3 l" and "500 g" add 503).

#include "core/documents/exact_decimal.h"
#include "core/operations/daily_operations_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vantorelle::documents {

// The exact sum of all numbers in the texts. A number is an optional sign
// directly followed by digits, not preceded by a letter, digit or
// underscore; blanks or no-break spaces followed by exactly three digits
// group thousands; a point or comma starts the fraction.
ExactDecimal correction_numeric_total(const QStringList& texts);
// The same over the entries' corrected_text.
ExactDecimal correction_numeric_total(const std::vector<WarehouseEntry>& entries);

// The sum as printed: plain notation, fraction without trailing zeros,
// thousands grouped by blanks, decimal comma (2700.50 gives "2 700,5",
// -1500 gives "-1 500").
QString format_correction_total(const ExactDecimal& value);
// Any other value through its text first; a null or unreadable value as 0.
QString format_correction_total(const QVariant& value);

} // namespace vantorelle::documents
