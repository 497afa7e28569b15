/*
 * Stateless helpers of the meal grid: the day before an ISO date text, people counted from census
 * entries, a day's ordered diet columns with their head counts, three number formats, norm limits
 * read from JSON with their range text, and the "from meal" phrase.
 */
#include "gui/planner/grid_helpers.h"

#include <QDate>
#include <QJsonValue>
#include <QVariantMap>

#include <cfenv>
#include <cmath>
#include <cstdio>

namespace vantorelle {

std::optional<QString> _previous_day(const QString& text)
{
    // Text that is not exactly ten characters is rejected before parsing.
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

int _people_from_census_entry(const CensusCounts& entry)
{
    return entry.patients + entry.caregivers;
}

int _people_from_census_entry(const QVariant& entry)
{
    // Any variant but a QVariantMap counts no one; a missing key reads as 0.
    if (entry.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap map = entry.toMap();
    return map.value(QStringLiteral("patients")).toInt() + map.value(QStringLiteral("caregivers")).toInt();
}

std::pair<QList<qint64>, DietColumnInfos> _planner_diet_columns(const CensusMap& census, const DietsCache& diets,
                                                                const CensusMap& previous_census)
{
    QList<qint64> order;
    DietColumnInfos infos;
    // The cache gives the column order; diets absent from today's census are skipped.
    for (const DietType& diet : diets.diets()) {
        if (!census.contains(diet.id))
            continue;
        const CensusCounts entry = census.value(diet.id);
        DietColumnInfo info;
        info.diet = diet;
        info.patients = entry.patients;
        info.careg = entry.caregivers;
        info.today = entry.patients + entry.caregivers;
        // Breakfasts count with the previous day's people of the same diet.
        const auto previous = previous_census.constFind(diet.id);
        // Example: today has 12 patients and 3 caregivers; a previous entry of 10 gives bf 10, and
        // no previous entry gives bf 15.
        info.bf = previous != previous_census.constEnd() ? _people_from_census_entry(*previous) : info.today;
        order.append(diet.id);
        infos.insert(diet.id, info);
    }
    return {order, infos};
}

QString _fmt_grams(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The caller's rounding mode is restored after forcing ties to even (2.5 -> 2, 3.5 -> 4).
    const int previous_mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous_mode);
    const bool negative = rounded < 0;
    QString digits = QString::number(std::fabs(rounded), 'f', 0);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    // The first group takes size % 3 digits: "1234567" has head 1, so spaces go before indexes 1
    // and 4, giving "1 234 567".
    const qsizetype head = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - head) % 3 == 0)
            out.append(QLatin1Char(' '));
        out.append(digits.at(i));
    }
    if (negative && rounded != 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString _num(double value)
{
    // -0.0 compares equal to 0, so it prints "0"; large values switch to exponent form, 1234567 ->
    // "1.23457e+06".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 6);
}

QString _fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buffer);
    // "-0" and "-0.0" read as zero.
    bool only_zero = true;
    // -0.001 with two decimals prints "-0.00"; only such all-zero texts lose the sign.
    for (const QChar c : text) {
        if (c != QLatin1Char('-') && c != QLatin1Char('0') && c != QLatin1Char('.')) {
            only_zero = false;
            break;
        }
    }
    if (only_zero && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    return text;
}

double _norm_value(const QJsonObject& norms, const QString& key)
{
    const QJsonValue value = norms.value(key);
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // " 12,5 " reads 12.5; unreadable text gives 0, as do booleans, null, arrays and objects
        // below.
        const double v = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? v : 0.0;
    }
    return 0.0;
}

QString _norm_range(double minimum, double maximum)
{
    // Example: (1800, 0) -> "≥1800", (0, 2200) -> "≤2200", (-5, 0) -> empty.
    const bool has_min = minimum > 0;
    const bool has_max = maximum > 0;
    if (has_min && has_max)
        return QStringLiteral("%1–%2").arg(_num(minimum), _num(maximum));
    if (has_max)
        return QStringLiteral("≤%1").arg(_num(maximum));
    if (has_min)
        return QStringLiteral("≥%1").arg(_num(minimum));
    return {};
}

QString _from_meal_phrase(MealTypeEnum meal)
{
    switch (meal) {
    case MealTypeEnum::SNIADANIE:
        return QStringLiteral("ze Śniadania");
    case MealTypeEnum::DRUGIE_SNIADANIE:
        return QStringLiteral("z II Śniadania");
    case MealTypeEnum::OBIAD:
        return QStringLiteral("z Obiadu");
    case MealTypeEnum::PODWIECZOREK:
        return QStringLiteral("z Podwieczorku");
    case MealTypeEnum::KOLACJA:
        return QStringLiteral("z Kolacji");
    case MealTypeEnum::KOLACJA_II:
        return QStringLiteral("z Kolacji II");
    }
    // Meals outside the listed cases get a phrase built around their display name.
    return QStringLiteral("z posiłku %1").arg(meal_display(meal));
}

} // namespace vantorelle
