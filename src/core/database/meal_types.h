#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantorelle {

// The six meals, in the natural order of the day. Stored by member name
// ("SNIADANIE"), shown by display value ("Śniadanie").
enum class MealTypeEnum {
    SNIADANIE,
    DRUGIE_SNIADANIE,
    OBIAD,
    PODWIECZOREK,
    KOLACJA,
    KOLACJA_II,
};

inline constexpr std::array<MealTypeEnum, 6> ALL_MEAL_TYPES{
    MealTypeEnum::SNIADANIE, MealTypeEnum::DRUGIE_SNIADANIE, MealTypeEnum::OBIAD,
    MealTypeEnum::PODWIECZOREK, MealTypeEnum::KOLACJA, MealTypeEnum::KOLACJA_II,
};

// Counted with the previous day's census in the order and daily operations
// computations (the planner follows the user's breakfast setting instead).
inline constexpr std::array<MealTypeEnum, 2> BREAKFAST_MEAL_TYPES{
    MealTypeEnum::SNIADANIE, MealTypeEnum::DRUGIE_SNIADANIE,
};

// The member name stored in the database, e.g. "KOLACJA_II".
QString meal_name(MealTypeEnum meal);
// The Polish display value, e.g. "Kolacja II".
QString meal_display(MealTypeEnum meal);
// The member for a stored name; nullopt for anything else (display values too).
std::optional<MealTypeEnum> meal_from_name(const QString& name);
// The member for a display value; nullopt for anything else.
std::optional<MealTypeEnum> meal_from_display(const QString& display);
// Position in the day (0..5).
int meal_index(MealTypeEnum meal);
bool is_breakfast_meal_type(MealTypeEnum meal);
// All six member names in order.
QStringList all_meal_names();

} // namespace vantorelle
