#pragma once

// Computed days (results of compute_day) built by hand, for the document
// builders, the PDF tests and the kitchen sheet benchmark.

#include "core/operations/daily_operations_result.h"

#include <QString>

#include <vector>

namespace vantorelle::testing {

DietComponent diet_component(qint64 diet_id, const QString& ward, const QString& diet, bool individual, int patients,
                             int caregivers, double norm);

KitchenLine kitchen_line(const QString& meal_type, const QString& meal_name, qint64 product_id, const QString& name,
                         const QString& correction, std::vector<DietComponent> components);

WarehouseEntry warehouse_entry(const QString& name, const QString& corrected_text);

// Monday 2026-05-04: a KPZ diet with caregivers, a ward diet forming its own
// group ("Chirurgia") and an individual diet; three lines in two meals, two
// of them corrected ("12345.67 g", "2 l + 1500 g"); the breakfast census day
// 2026-05-03 is missing for some diet.
DayResult small_kitchen_day();

// A realistic day: the six core KPZ and ŻOLiM diets, further ward diets and
// a few individual diets (diet_count in all, at least 6), and line_count
// lines spread over the six meals, each line used by several diets, every
// fifth line corrected; warehouse entries for the corrected lines.
DayResult large_day(int diet_count, int line_count);

// large_day with the diets after the six core ones renamed "Wariant07",
// "Wariant08", … of the ward "Oddział": every extra group's two column heads
// carry one word found nowhere else on the sheet.
DayResult wide_kitchen_day(int diet_count, int line_count);

} // namespace vantorelle::testing
