#pragma once

// Nutrition norms of a diet as the diet manager shows and edits them: the
// six norm bases with their labels, reading a typed number, and the short
// forms of a limit and of a range. A value of 0 or a missing key means that
// the norm has no limit.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace vantorelle::diet_norms {

// One norm base ("kcal") with its field label ("Energia (kcal)").
struct NormField {
    QString base;
    QString label;
};

// The six bases in display order.
const QList<NormField>& NORM_FIELDS();

// The typed text as a number: trimmed, a comma read as a point; empty or
// unreadable text gives 0 (no limit).
double _parse_num(const QString& text);

// A stored value as a number; 0 for a missing, null or unreadable value.
double _norm_value(const QJsonValue& value);

// "" for 0 (no limit), otherwise at most six significant digits without
// trailing zeros or point (85.0 -> "85", 85.5 -> "85.5").
QString _fmt_norm(double value);
QString _fmt_norm(const QJsonValue& value);

// "{min}–{max}{unit}", "≤{max}{unit}", "≥{min}{unit}" or "" for the base's
// limits in the norms.
QString _range_text(const QJsonObject& norms, const QString& base, const QString& unit = QString());

// The one-line summary of a diet row: "Kcal: <b>1800–2000</b>  ·  Białko:
// <b>≤80g</b>…" as rich text, or an empty string when no norm has a limit.
QString _norms_line_html(const QJsonObject& norms);

// The same line as plain text ("Kcal: 1800–2000  ·  Białko: ≤80g").
QString _norms_line_text(const QJsonObject& norms);

} // namespace vantorelle::diet_norms

namespace vantorelle {
using diet_norms::_fmt_norm;
using diet_norms::_parse_num;
using diet_norms::_range_text;
using diet_norms::NORM_FIELDS;
} // namespace vantorelle

namespace vantorelle {

// What the create and edit dialogs hand back: the names and the norms
// ("{base}_min" / "{base}_max" to a number, 0 for no limit).
struct DietFormData {
    QString ward_name;
    QString diet_name;
    QJsonObject norms;
};

} // namespace vantorelle
