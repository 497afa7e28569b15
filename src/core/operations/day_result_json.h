#pragma once

// The machine-readable form of a computed day and of its kitchen matrix
// (vantorelle-cli day --json / --matrix). Keys are the records' field names;
// a row key is [meal member name, row identity]; meals are member names
// ("OBIAD"); numbers are JSON numbers; a missing value is null.

#include "core/operations/daily_operations_result.h"
#include "core/operations/kitchen_matrix.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantorelle::day_result_json {

QJsonArray row_key_to_json(const RowKey& key);
QJsonObject diet_component_to_json(const DietComponent& component);
QJsonObject kitchen_line_to_json(const KitchenLine& line);
QJsonObject warehouse_entry_to_json(const WarehouseEntry& entry);
QJsonObject order_entry_to_json(const OrderEntry& entry);
QJsonObject census_overview_to_json(const CensusOverview& overview);
QJsonObject selected_diet_to_json(const SelectedDiet& diet);

// The whole day: date, previous_date, selected_diets, kitchen, warehouse,
// orders, computed_total_grams, kitchen_census, corrected_rows,
// missing_census_dates, has_plan.
QJsonObject to_json(const DayResult& result);

// The kitchen matrix: columns, groups, rows (source and values), census.
QJsonObject matrix_to_json(const KitchenMatrix& matrix);

} // namespace vantorelle::day_result_json
