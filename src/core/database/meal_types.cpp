/*
 * Translates between the six meals and their stored member names and Polish display texts through
 * one table, MEALS, whose rows sit in enum order so that a member's numeric value is its row
 * index. Lookups by text scan the table; the other functions index it directly.
 */
#include "core/database/meal_types.h"

namespace vantorelle {

namespace {
struct MealInfo {
    MealTypeEnum meal;
    const char* name;
    const char* display;
};

// Row i must describe the member with value i: meal_name and meal_display index by that value, so
// reordering rows without reordering the enum makes them return another meal's texts.
constexpr std::array<MealInfo, 6> MEALS{{
    {MealTypeEnum::SNIADANIE, "SNIADANIE", "Śniadanie"},
    {MealTypeEnum::DRUGIE_SNIADANIE, "DRUGIE_SNIADANIE", "II Śniadanie"},
    {MealTypeEnum::OBIAD, "OBIAD", "Obiad"},
    {MealTypeEnum::PODWIECZOREK, "PODWIECZOREK", "Podwieczorek"},
    {MealTypeEnum::KOLACJA, "KOLACJA", "Kolacja"},
    {MealTypeEnum::KOLACJA_II, "KOLACJA_II", "Kolacja II"},
}};
} // namespace

QString meal_name(MealTypeEnum meal)
{
    return QString::fromUtf8(MEALS[static_cast<size_t>(meal)].name);
}

QString meal_display(MealTypeEnum meal)
{
    return QString::fromUtf8(MEALS[static_cast<size_t>(meal)].display);
}

std::optional<MealTypeEnum> meal_from_name(const QString& name)
{
    for (const MealInfo& info : MEALS) {
        // Exact, case-sensitive match: "sniadanie" and "Śniadanie" both give nullopt.
        if (name == QLatin1String(info.name)) {
            return info.meal;
        }
    }
    return std::nullopt;
}

std::optional<MealTypeEnum> meal_from_display(const QString& display)
{
    for (const MealInfo& info : MEALS) {
        if (display == QString::fromUtf8(info.display)) {
            return info.meal;
        }
    }
    return std::nullopt;
}

int meal_index(MealTypeEnum meal)
{
    return static_cast<int>(meal);
}

bool is_breakfast_meal_type(MealTypeEnum meal)
{
    for (MealTypeEnum m : BREAKFAST_MEAL_TYPES) {
        if (m == meal) {
            return true;
        }
    }
    return false;
}

QStringList all_meal_names()
{
    QStringList names;
    for (const MealInfo& info : MEALS) {
        names << QString::fromUtf8(info.name);
    }
    return names;
}

} // namespace vantorelle
