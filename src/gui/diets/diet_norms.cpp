/*
 * Reads and formats diet norm values and builds the one-line norm summary of a diet row. Stored
 * values pass through _norm_value, which also parses strings via _parse_num, so 0 stands for no
 * limit everywhere. _range_text picks the form of a base's range, and the two line builders join
 * the non-empty ranges in LINE_LABELS order.
 */
#include "gui/diets/diet_norms.h"

#include <QStringList>

#include <cmath>

namespace vantorelle::diet_norms {

namespace {

// Short labels and units of the row summary, in display order.
struct LineLabel {
    const char* base;
    const char* label;
    const char* unit;
};

// The base keys match those of NORM_FIELDS. kcal has no unit, so its range prints as "1800–2000".
const LineLabel LINE_LABELS[] = {
    {"kcal", "Kcal", ""},     {"protein", "Białko", "g"}, {"fat", "Tłuszcz", "g"},
    {"carbs", "Węgl", "g"},   {"fiber", "Błonnik", "g"},  {"fat_sat", "NKT", "g"},
};

const QString LINE_SEPARATOR = QStringLiteral("  ·  ");

} // namespace

const QList<NormField>& NORM_FIELDS()
{
    // Built once, on the first call.
    static const QList<NormField> fields = {
        {QStringLiteral("kcal"), QStringLiteral("Energia (kcal)")},
        {QStringLiteral("protein"), QStringLiteral("Białko (g)")},
        {QStringLiteral("fat"), QStringLiteral("Tłuszcz (g)")},
        {QStringLiteral("carbs"), QStringLiteral("Węglowodany (g)")},
        {QStringLiteral("fiber"), QStringLiteral("Błonnik (g)")},
        {QStringLiteral("fat_sat"), QStringLiteral("Kwasy tłuszczowe nasycone (g)")},
    };
    return fields;
}

double _parse_num(const QString& text)
{
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // "nan" and "inf" read as numbers but are no usable limit.
    if (!ok || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

double _norm_value(const QJsonValue& value)
{
    // Both numbers and numeric strings are accepted. Bool, null, array, object and undefined give
    // 0.
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0.0;
    }
    if (value.isString()) {
        return _parse_num(value.toString());
    }
    return 0.0;
}

QString _fmt_norm(double value)
{
    if (value == 0.0 || !std::isfinite(value)) {
        return QString();
    }
    // The 'g' format with precision 6 turns 2000 into "2000" and 1234567 into "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString _fmt_norm(const QJsonValue& value)
{
    return _fmt_norm(_norm_value(value));
}

QString _range_text(const QJsonObject& norms, const QString& base, const QString& unit)
{
    const double low = _norm_value(norms.value(base + QStringLiteral("_min")));
    const double high = _norm_value(norms.value(base + QStringLiteral("_max")));
    // Since 0 means no limit, min 0 with max 80 prints "≤80g", while min 1800 with max 2000 prints
    // "1800–2000".
    if (low != 0.0 && high != 0.0) {
        return _fmt_norm(low) + QChar(0x2013) + _fmt_norm(high) + unit;
    }
    if (high != 0.0) {
        return QChar(0x2264) + _fmt_norm(high) + unit;
    }
    if (low != 0.0) {
        return QChar(0x2265) + _fmt_norm(low) + unit;
    }
    return QString();
}

QString _norms_line_html(const QJsonObject& norms)
{
    QStringList parts;
    for (const LineLabel& entry : LINE_LABELS) {
        const QString range =
            _range_text(norms, QString::fromLatin1(entry.base), QString::fromUtf8(entry.unit));
        if (!range.isEmpty()) {
            // Only the range is escaped; the labels are fixed text.
            parts << QStringLiteral("%1: <b>%2</b>").arg(QString::fromUtf8(entry.label), range.toHtmlEscaped());
        }
    }
    // The non-breaking spaces keep the separator from being collapsed or split at a line wrap.
    return parts.join(QStringLiteral("&nbsp; · &nbsp;"));
}

QString _norms_line_text(const QJsonObject& norms)
{
    QStringList parts;
    for (const LineLabel& entry : LINE_LABELS) {
        const QString range =
            _range_text(norms, QString::fromLatin1(entry.base), QString::fromUtf8(entry.unit));
        if (!range.isEmpty()) {
            parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(entry.label), range);
        }
    }
    return parts.join(LINE_SEPARATOR);
}

} // namespace vantorelle::diet_norms
