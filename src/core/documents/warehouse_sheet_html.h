#pragma once

// The warehouse sheet ("MAGAZYN"): the corrected issues of the day, two
// products per table row, with the sum of all correction numbers. A4 portrait.

#include "core/operations/daily_operations_result.h"

#include <QString>

namespace vantorelle::documents {

// The HTML document of the warehouse sheet; `date` is "YYYY-MM-DD".
// Never fails on missing data.
QString build_warehouse_html(const DayResult& result, const QString& date);

} // namespace vantorelle::documents
