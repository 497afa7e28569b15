#pragma once

// Free-text warehouse corrections ("3 l", "2,5kg", "do uzgodnienia"): reading
// the number and unit, and combining the corrections of several meals.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vantorelle::corrections {

// (number, unit) of a correction. The number is nullopt for empty text and
// for text that does not begin with a number (the unit is then the whole
// text trimmed). "," and "." both act as the decimal point.
std::pair<std::optional<double>, QString> parse_correction(const QString& text);

// One text for several corrections: like units (compared without regard to
// case) are summed, e.g. "2 l" and "1 L" give "3 l"; if any text has no
// number, all are joined with " + " unsummed. Never fails.
QString combine_corrections(const QStringList& texts);

// A combined total: whole numbers without decimals ("3"), others with six
// significant digits and a decimal comma ("2,5").
QString format_correction_number(double value);

} // namespace vantorelle::corrections
