/*
 * Splits the columns of a kitchen matrix that is too wide for one page into bands, each printed as
 * its own table. Columns of kind "index" and "product" repeat on every band. The other columns are
 * cut into units, each starting at a "count" column, and the units are packed in order into bands
 * whose room is the table width minus the repeated columns. A bisection then looks for the
 * narrowest room that needs no more bands than that, so the units spread evenly. Each band's
 * widths end as percentages. Widths come from the caller's `needed` vector, indexed by matrix
 * column.
 */
#include "core/documents/kitchen_sheet_bands.h"

#include <algorithm>
#include <numeric>

namespace vantorelle::documents {

namespace {

// Columns of these two kinds are put at the front of every band and never join a unit.
bool is_fixed(const MatrixColumn& column)
{
    return column.kind == QLatin1String("index") || column.kind == QLatin1String("product");
}

// An index outside `needed` counts as 0, and negative widths are clamped to 0, so a short or bad
// vector never reads out of range.
double needed_of(const std::vector<double>& needed, int column)
{
    return column >= 0 && column < static_cast<int>(needed.size()) ? std::max(0.0, needed[static_cast<size_t>(column)])
                                                                    : 0.0;
}

double unit_width(const std::vector<int>& unit, const std::vector<double>& needed)
{
    double width = 0.0;
    for (const int column : unit) {
        width += needed_of(needed, column);
    }
    return width;
}

// Pieces in order, a new band whenever the next piece would pass `room`.
std::vector<std::vector<size_t>> fill_bands(const std::vector<double>& widths, double room)
{
    std::vector<std::vector<size_t>> bands;
    double used = 0.0;
    for (size_t unit = 0; unit < widths.size(); ++unit) {
        // A new band starts when there is none yet, or when this unit would pass `room` and the
        // current band already holds something. The non-empty check puts a unit wider than `room`
        // alone in its band. Example: widths 40, 30, 50 and room 80 give {0,1} (used 70), then
        // 70+50 > 80 gives {2}.
        if (bands.empty() || (used + widths[unit] > room && !bands.back().empty())) {
            bands.emplace_back();
            used = 0.0;
        }
        bands.back().push_back(unit);
        used += widths[unit];
    }
    return bands;
}

} // namespace

// Fixed columns are skipped wherever they stand. Non-fixed columns before the first "count" column
// still form a unit, because the `units.empty()` test opens one.
std::vector<std::vector<int>> kitchen_column_units(const KitchenMatrix& matrix)
{
    std::vector<std::vector<int>> units;
    for (int index = 0; index < static_cast<int>(matrix.columns.size()); ++index) {
        const MatrixColumn& column = matrix.columns[static_cast<size_t>(index)];
        if (is_fixed(column)) {
            continue;
        }
        // A group starts with its people column; norms, sums and the
        // correction join the piece before them.
        if (units.empty() || column.kind == QLatin1String("count")) {
            units.emplace_back();
        }
        units.back().push_back(index);
    }
    return units;
}

// Each column's share is its matrix width (negatives as 0) over the sum of those widths, or an
// equal share when that sum is 0. With 0.5 of slack, the share must reach the needed width.
// Example: widths 10 and 30 with a table of 400 give the second column 300, which fits a need of
// 300.4. An empty matrix fits.
bool kitchen_columns_fit(const KitchenMatrix& matrix, const std::vector<double>& needed, double table_width)
{
    double total = 0.0;
    for (const MatrixColumn& column : matrix.columns) {
        total += std::max(column.width, 0);
    }
    for (int index = 0; index < static_cast<int>(matrix.columns.size()); ++index) {
        const double share = total > 0.0 ? std::max(matrix.columns[static_cast<size_t>(index)].width, 0) / total
                                         : 1.0 / static_cast<double>(matrix.columns.size());
        if (share * table_width + 0.5 < needed_of(needed, index)) {
            return false;
        }
    }
    return true;
}

std::vector<KitchenBand> plan_kitchen_bands(const KitchenMatrix& matrix, const std::vector<double>& needed,
                                            double table_width, double product_width)
{
    std::vector<int> fixed;
    double fixed_width = 0.0;
    for (int index = 0; index < static_cast<int>(matrix.columns.size()); ++index) {
        const MatrixColumn& column = matrix.columns[static_cast<size_t>(index)];
        if (is_fixed(column)) {
            fixed.push_back(index);
            // The product column is charged `product_width` rather than its needed width, the same
            // as in the per-band widths below.
            fixed_width += column.kind == QLatin1String("product") ? product_width : needed_of(needed, index);
        }
    }
    const std::vector<std::vector<int>> units = kitchen_column_units(matrix);
    std::vector<double> widths;
    for (const std::vector<int>& unit : units) {
        widths.push_back(unit_width(unit, needed));
    }
    // Room is at least 1, so even when the fixed columns fill the page, every unit still lands in
    // some band, one per band.
    const double room = std::max(1.0, table_width - fixed_width);

    // The fewest bands, then the narrowest band width that still needs no
    // more of them, so the columns spread evenly.
    std::vector<std::vector<size_t>> bands = fill_bands(widths, room);
    if (bands.size() > 1) {
        // The search runs between the widest unit and `room`. Any room at `high` needs no more
        // bands than the greedy fill. Example: five units of 20 with room 90 pack as {0..3},{4}.
        // The search drops `high` to about 60, where the fill gives {0,1,2},{3,4}; just under 60
        // it would need three bands.
        double low = widths.empty() ? 0.0 : *std::max_element(widths.begin(), widths.end());
        double high = room;
        for (int step = 0; step < 30 && high - low > 0.5; ++step) {
            const double middle = (low + high) / 2.0;
            if (fill_bands(widths, middle).size() <= bands.size()) {
                high = middle;
            } else {
                low = middle;
            }
        }
        // When a unit is wider than `room`, `low` starts above `high` and the loop never runs.
        // This check then keeps the greedy bands.
        if (high >= low) {
            const std::vector<std::vector<size_t>> even = fill_bands(widths, high);
            if (even.size() <= bands.size()) {
                bands = even;
            }
        }
    }
    if (bands.empty()) {
        // A matrix with no unit columns has no bands. One empty band still prints the fixed
        // columns.
        bands.emplace_back(); // only "LP." and the product column
    }

    std::vector<KitchenBand> result;
    for (const std::vector<size_t>& band_units : bands) {
        KitchenBand band;
        std::vector<double> band_widths;
        double variable = 0.0;
        for (const int index : fixed) {
            band.columns.push_back(index);
            band_widths.push_back(matrix.columns[static_cast<size_t>(index)].kind == QLatin1String("product")
                                      ? product_width
                                      : needed_of(needed, index));
        }
        for (const size_t unit : band_units) {
            for (const int index : units[unit]) {
                band.columns.push_back(index);
                band_widths.push_back(needed_of(needed, index));
                variable += needed_of(needed, index);
            }
        }
        // What is left of the page goes to the group columns, in proportion.
        const double used = std::accumulate(band_widths.begin(), band_widths.end(), 0.0);
        // The page width left over is added to the unit columns in proportion to their needed
        // widths. Example: table 500, fixed columns 100, two unit columns of 150 each: spare 100,
        // so each gets 50 more.
        const double spare = std::max(0.0, table_width - used);
        for (size_t i = fixed.size(); i < band_widths.size(); ++i) {
            band_widths[i] += variable > 0.0 ? spare * band_widths[i] / variable : 0.0;
        }
        // When the band's unit columns need nothing, all spare width goes to the last column,
        // which is a fixed column if the band has no units.
        if (variable <= 0.0 && !band_widths.empty()) {
            band_widths[band_widths.size() - 1] += spare;
        }
        const double total = std::accumulate(band_widths.begin(), band_widths.end(), 0.0);
        for (const double width : band_widths) {
            // Widths become percentages of their sum, or equal shares when the sum is 0. So the
            // band's percentages add up to 100 whatever the table width.
            band.widths.push_back(total > 0.0 ? width * 100.0 / total : 100.0 / static_cast<double>(band_widths.size()));
        }
        result.push_back(band);
    }
    return result;
}

} // namespace vantorelle::documents
