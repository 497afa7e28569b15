#pragma once

// Splitting the columns of a kitchen sheet that is too wide for the page,
// the way a spreadsheet prints with columns to repeat: every page carries
// "LP." and "NAZWA MATERIAŁU", then as many whole diet groups as fit; the
// sums stay with the group they close and the last page ends with the totals
// and "PO KOREKCIE". Widths are in any one unit (the caller measures them).

#include "core/operations/kitchen_matrix.h"

#include <vector>

namespace vantorelle::documents {

// Columns of one page, with their widths as percent of the table width.
struct KitchenBand {
    std::vector<int> columns; // indices into the matrix columns
    std::vector<double> widths;

    bool operator==(const KitchenBand& other) const = default;
};

// The matrix columns after "LP." and "NAZWA MATERIAŁU" in pieces that are
// never printed apart: each group's people and norm columns with the sum
// columns that follow them; "PO KOREKCIE" with the last piece.
std::vector<std::vector<int>> kitchen_column_units(const KitchenMatrix& matrix);

// True when every column gets at least its needed width at its share of
// the whole sheet (whole_kitchen_sheet), so the sheet prints as one band.
bool kitchen_columns_fit(const KitchenMatrix& matrix, const std::vector<double>& needed, double table_width);

// The bands of a sheet that does not fit: the fewest bands, the pieces
// spread so that the bands come out about equally wide. "LP." takes its
// needed width and the product column `product_width` on every band; the
// other columns get their needed width and share what is left in
// proportion to it. A piece wider than a page gets a band of its own.
std::vector<KitchenBand> plan_kitchen_bands(const KitchenMatrix& matrix, const std::vector<double>& needed,
                                            double table_width, double product_width);

} // namespace vantorelle::documents
