#pragma once

// The kitchen sheet on paper, readable at its own print sizes: A4 landscape,
// compact margins. A sheet that fits on one page prints as build_kitchen_html
// lays it out (when a column's share of the width is narrower than its
// content, the columns take the widths their content needs). A wider one is split into bands of whole
// diet groups (kitchen_sheet_bands.h), a longer one into chunks of rows,
// printed chunk by chunk with all bands of a chunk side by side in page
// order; every page repeats the date, "LP.", "NAZWA MATERIAŁU" and the head
// of its columns and is labelled "strona N z M". The census cards and the
// missing-census warning are on the first page, the signature on the last.
//
// The columns are measured once with the fonts of the sheet, the heights of
// the head and of the rows on a few small sample pages; from these the page
// split is computed, and each page is laid out once.

#include "core/operations/daily_operations_result.h"

#include <QString>

class QPrinter;

namespace vantorelle::render {

// False when the printer could not be painted on.
bool print_kitchen_sheet(QPrinter& printer, const DayResult& result, const QString& date);

} // namespace vantorelle::render
