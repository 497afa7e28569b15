#pragma once

// The kitchen sheet ("rozpiska"): the kitchen matrix with the same columns
// as the screen, headed by the date and the two census cards, signed by the
// responsible person. A4 landscape.

#include "core/operations/daily_operations_result.h"
#include "core/operations/kitchen_matrix.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vantorelle::documents {

// The HTML document of the kitchen sheet; `date` is "YYYY-MM-DD". Never
// fails on missing data.
QString build_kitchen_html(const DayResult& result, const QString& date);

// One printed page of a kitchen sheet: some of the matrix columns with their
// widths, a range of matrix rows, and which of the parts that are printed
// once (census cards, missing-census warning, signature) it carries.
struct KitchenPage {
    std::vector<int> columns;   // indices into the matrix columns, in print order
    std::vector<double> widths; // per column, percent of the table width
    int first_row = 0;          // matrix rows [first_row, end_row)
    int end_row = 0;
    bool census = false;
    bool warning = false;
    bool signature = false;
    // The table's lines drawn as 1 px gaps between the cells instead of
    // collapsed borders: looks the same, lays out much faster; for sheets of
    // many pages.
    bool spaced_grid = false;
};

// The whole sheet as one page: every column at its share of the columns'
// total width, every row, census cards, warning and signature.
KitchenPage whole_kitchen_sheet(const KitchenMatrix& matrix);

// The HTML document of one page: the date, the census cards when asked, the
// production table of the page's columns and rows (its head, then a meal row
// before the first line of each meal; a page that starts inside a meal
// repeats the meal's name followed by " (cd.)"), the warning and the
// signature when asked. The whole sheet gives build_kitchen_html's document.
QString build_kitchen_page_html(const DayResult& result, const KitchenMatrix& matrix, const QString& date,
                                const KitchenPage& page);

// The text of a matrix cell on paper: counts and sums "—" for 0, sums and
// totals in grams, corrections through _fmt_quantity, "—" for empty norms
// and corrections.
QString kitchen_cell_text(const MatrixColumn& column, const QVariant& value);

// Print sizes in points that the sheet's style gives its cells, for
// measuring the columns before the layout.
struct KitchenPrintSizes {
    static constexpr double header = 6.7;  // bold
    static constexpr double body = 7.6;    // bold in sum, total and correction cells
    static constexpr double product = 8.0; // bold
    static constexpr double meal = 8.8;    // bold
};

// Grams with thousands grouped by a blank, at most two decimals with a
// decimal comma, then " g" (2700.5 gives "2 700,5 g"); nullopt as 0.
QString _fmt_grams(std::optional<double> value);

// A correction text for the sheet: every " + " part that begins with a
// number gets the number rewritten (integers grouped by thousands, fractions
// in %g notation with a decimal comma) followed by a blank and its unit;
// other parts are only trimmed ("2700 g + 2.50 kg" gives "2 700 g + 2,5 kg").
QString _fmt_quantity(const QString& text);

} // namespace vantorelle::documents
