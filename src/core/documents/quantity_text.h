#pragma once

// Quantity texts as the operations screen and the supplier order show them:
// a correction or issue text with readable thousands and a decimal comma,
// the unit exactly as typed.

#include <QString>

namespace vantorelle::documents {

// "1500 g + 3 l" gives "1 500 g + 3 l", "2.50 kg" gives "2,5 kg": the text
// is split at " + "; a part that begins with a number (digits, optionally a
// point or comma and more digits, then the unit) gets the integral number
// grouped by thousands with a blank, or the typed fraction digits without
// trailing zeros after a decimal comma; other parts are only trimmed.
QString format_quantity_text(const QString& text);

} // namespace vantorelle::documents
