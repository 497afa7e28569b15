#pragma once

// Number formats, head counts and diet columns of the meal grid, shared by
// the grid, the planning step and the plan summary.

#include "core/database/meal_types.h"
#include "core/database/records.h"
#include "core/services/menu_service.h"
#include "gui/planner/planner_types.h"

#include <QHash>
#include <QList>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace vantorelle {

// One nutrition line under the grid: key and label.
struct NutriRow {
    QString key;
    QString label;
};

// Nutrition lines under the grid, in display order.
inline const QList<NutriRow> NUTRI_ROWS{
    {QStringLiteral("kcal"), QStringLiteral("Energia [kcal]")},
    {QStringLiteral("protein"), QStringLiteral("Białko [g]")},
    {QStringLiteral("fat"), QStringLiteral("Tłuszcz [g]")},
    {QStringLiteral("fat_sat"), QStringLiteral("Kwasy tłuszczowe nasycone [g]")},
    {QStringLiteral("carbs"), QStringLiteral("Węglowodany ogółem [g]")},
    {QStringLiteral("carbs_dig"), QStringLiteral("w tym przyswajalne [g]")},
    {QStringLiteral("fiber"), QStringLiteral("Błonnik [g]")},
    {QStringLiteral("pct_protein"), QStringLiteral("% energii z białka")},
    {QStringLiteral("pct_fat"), QStringLiteral("% energii z tłuszczu")},
    {QStringLiteral("pct_carbs"), QStringLiteral("% energii z węglowodanów")},
};

// What a diet column knows about its people.
struct DietColumnInfo {
    DietType diet;
    int today = 0;    // patients + caregivers of the day
    int bf = 0;       // people for breakfast meals (previous day's census, else today)
    int patients = 0; // today's patients
    int careg = 0;    // today's caregivers
};

using DietColumnInfos = QHash<qint64, DietColumnInfo>;

// Product id to its full record, shared by step 2 and its grid.
using ProductsById = QHash<qint64, Product>;

// "YYYY-MM-DD" of the day before; nullopt when the text is not such a date.
std::optional<QString> _previous_day(const QString& text);

// Patients + caregivers of a census entry.
int _people_from_census_entry(const CensusCounts& entry);
// The same for a loose entry: a map with "patients" and "caregivers";
// 0 when the entry is not a map.
int _people_from_census_entry(const QVariant& entry);

// The day's diet columns: the cached diets (in cache order) that have an
// entry in today's census, with their people.
std::pair<QList<qint64>, DietColumnInfos> _planner_diet_columns(const CensusMap& census, const DietsCache& diets,
                                                                const CensusMap& previous_census);

// Whole grams, ties to even, thousands separated by a space: 2700 -> "2 700".
QString _fmt_grams(double value);

// At most six significant digits, no trailing zeros or point: 100.0 -> "100".
QString _num(double value);

// Fixed decimals the way the nutrition labels show them (ties to even on the
// binary value): _fixed(12.345, 1) -> "12.3".
QString _fixed(double value, int decimals);

// A diet norm limit: a number, or a number stored as text (decimal comma
// accepted); anything else, and a missing key, is 0 (no limit).
double _norm_value(const QJsonObject& norms, const QString& key);

// "ze Śniadania", "z Obiadu", "z Kolacji II": the meal after "z" (from),
// in the genitive, capitalised as the meal's display name.
QString _from_meal_phrase(MealTypeEnum meal);

// The norm range text: "1800–2200", "≤2200", "≥1800" or empty without limits
// (a limit of 0 or less is no limit).
QString _norm_range(double minimum, double maximum);

} // namespace vantorelle
