/*
 * Prints one day's kitchen sheet. Column widths are measured with the sheet's fonts, and they
 * decide whether the columns fit in one band or are split into several. Row heights are taken from
 * small sample pages, and from them plan_pages groups the rows into page-sized chunks. Each chunk
 * is laid out once per band as a document of its own on a paginating canvas, and draw_documents
 * numbers all their pages in one sequence. A sheet of one band and one chunk instead gets a single
 * layout without page breaks and, when it fits, is drawn whole without a footer.
 */
#include "render/kitchen_sheet_printer.h"

#include "core/documents/kitchen_sheet_bands.h"
#include "core/documents/kitchen_sheet_html.h"
#include "core/operations/kitchen_matrix.h"
#include "render/page_canvas.h"
#include "render/page_plan.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantorelle::render {

namespace {

using documents::KitchenBand;
using documents::KitchenPage;
using documents::KitchenPrintSizes;

constexpr double PAGE_SLACK = 0.015;   // of the page height, kept free below the rows
constexpr double BODY_SIDE_MARGINS = 16.0; // the sheet's body margin of 6 pt on each side
constexpr double CELL_PADDING = 7.0;    // a body cell's inner spacing and border
constexpr double HEAD_PADDING = 5.0;    // a head cell's
constexpr double WIDTH_SAFETY = 1.05;   // for differences between measuring and layout
constexpr double PRODUCT_SHARE = 0.22;  // the widest a product column grows to fit whole names

// The families are listed in order of preference, so the first one installed decides every width
// measured with this font.
QFont sheet_font(double points, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Widths of texts in one font, each text measured once.
class TextWidths {
public:
    explicit TextWidths(const QFont& font)
        : m_metrics(font)
    {
    }
    // A cached width is returned at once; a miss measures the advance and stores it, so cell texts
    // that repeat down a column are measured only once.
    double of(const QString& text)
    {
        const auto known = m_cache.constFind(text);
        if (known != m_cache.constEnd()) {
            return *known;
        }
        const double width = m_metrics.horizontalAdvance(text);
        m_cache.insert(text, width);
        return width;
    }
    // Splits at any run of whitespace and returns the widest piece, the narrowest width at which
    // the text wraps without breaking a word; an empty or blank text gives 0.
    double widest_word(const QString& text)
    {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        double widest = 0.0;
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
            widest = std::max(widest, of(word));
        }
        return widest;
    }

private:
    QFontMetricsF m_metrics;
    QHash<QString, double> m_cache;
};

// Widths are in the units of table_width; needed gets one entry per matrix column, in matrix
// order.
struct ColumnWidths {
    std::vector<double> needed; // per matrix column; the product column at its longest word
    double product_width = 0.0; // the product column of split pages
};

// For each column, starts from the widest header word plus head padding and raises it to each
// row's cell. A product cell counts only by its widest word, since names wrap between words. Every
// other cell counts by its whole text, in bold for sum, total and correction columns. The result
// is then enlarged by the safety factor plus 2 units.
ColumnWidths measure_columns(const KitchenMatrix& matrix, double table_width)
{
    TextWidths head(sheet_font(KitchenPrintSizes::header, true));
    TextWidths plain(sheet_font(KitchenPrintSizes::body, false));
    TextWidths bold(sheet_font(KitchenPrintSizes::body, true));
    TextWidths product(sheet_font(KitchenPrintSizes::product, true));
    ColumnWidths widths;
    double widest_name = 0.0;
    for (const MatrixColumn& column : matrix.columns) {
        double needed = head.widest_word(column.header) + HEAD_PADDING;
        const bool is_product = column.kind == QLatin1String("product");
        const bool is_bold = column.kind == QLatin1String("sum") || column.kind == QLatin1String("total")
                          || column.kind == QLatin1String("correction");
        for (const MatrixRow& row : matrix.rows) {
            const QString text = documents::kitchen_cell_text(column, row.values.value(column.key));
            if (is_product) {
                needed = std::max(needed, product.widest_word(text) + CELL_PADDING);
                widest_name = std::max(widest_name, product.of(text) + CELL_PADDING);
            } else {
                needed = std::max(needed, (is_bold ? bold : plain).of(text) + CELL_PADDING);
            }
        }
        widths.needed.push_back(needed * WIDTH_SAFETY + 2.0);
        if (is_product) {
            const double longest_word = widths.needed.back();
            // The product width lies between the longest word and the whole widest name, capped at
            // a share of the table. With a table 1000 wide, a widest name of 300 gives 317, which
            // the cap cuts to 220; a longest word of 90 leaves 220, while one of 250 would win.
            widths.product_width =
                std::max(longest_word, std::min(widest_name * WIDTH_SAFETY + 2.0, table_width * PRODUCT_SHARE));
        }
    }
    return widths;
}

// Lines a product name takes in a product cell of the given width.
int product_lines(const QString& name, double cell_width)
{
    // Breaks the name at word boundaries into lines as wide as the cell minus its padding and
    // counts the lines created.
    QTextLayout layout(name, sheet_font(KitchenPrintSizes::product, true));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // The floor of 1 unit keeps the line width positive even for a cell narrower than its padding.
    const double width = std::max(1.0, cell_width - CELL_PADDING);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    // Never less than 1, so an empty name still counts as one line.
    return std::max(1, lines);
}

QString meal_title(const MatrixRow& row)
{
    // A blank meal name prints as "Posiłek"; since meals are compared by this title, consecutive
    // rows with blank names count as one meal.
    return row.source.meal_name.trimmed().isEmpty() ? QStringLiteral("Posiłek") : row.source.meal_name;
}

// Lays a page out on the canvas; without page breaks when `paginated` is false.
std::unique_ptr<QTextDocument> lay_out(const PageCanvas& canvas, const QString& html, bool paginated)
{
    auto document = std::make_unique<QTextDocument>();
    canvas.prepare_before_text(*document);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap); // long words stay whole
    document->setDefaultTextOption(option);
    document->setHtml(html);
    canvas.prepare_after_text(*document);
    // Paginated, the text engine breaks at the body height, which matches the slices draw_page
    // takes. Otherwise only the width is fixed and the height grows with the content, which is
    // what measuring needs.
    if (paginated) {
        document->setPageSize(canvas.body());
    } else {
        document->setTextWidth(canvas.body().width());
    }
    return document;
}

// Heights of the parts of a page, from small sample pages laid out with the
// sheet's own columns.
struct SheetHeights {
    std::vector<double> base; // per band: a page without rows (date, table head)
    double first_extra = 0.0; // census cards and warning of the first page
    double signature = 0.0;
    double meal_row = 0.0;
    double product_row = 0.0; // a one-line product row
    double extra_line = 0.0;  // each further line of a product name
};

// Needs at least one matrix row, as the first row is the model for the samples, and at least one
// band. Every height is the difference of two sample layouts, so the head, grid and spacing they
// share cancel out.
SheetHeights measure_heights(const PageCanvas& canvas, const DayResult& result, const KitchenMatrix& matrix,
                            const QString& date, const std::vector<KitchenBand>& bands)
{
    // Four sample rows with one-word names: two of meal "A", two of meal "B",
    // the last name on two lines.
    KitchenMatrix sample = matrix;
    sample.rows.clear();
    const MatrixRow model = matrix.rows.front();
    auto sample_row = [&model](const QString& meal, const QString& name) {
        MatrixRow row = model;
        row.source.meal_name = meal;
        row.values.insert(QStringLiteral("product"), name);
        return row;
    };
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    sample.rows = {sample_row(a, a), sample_row(a, a), sample_row(b, a), sample_row(b, a + QChar(QChar::LineSeparator) + a)};

    // Lays out the sample rows [first, end) in the given band without page breaks and returns the
    // full layout height.
    auto height = [&](size_t band, int first, int end, bool first_page, bool signature) {
        KitchenPage page;
        page.columns = bands[band].columns;
        page.widths = bands[band].widths;
        page.first_row = first;
        page.end_row = end;
        page.census = first_page;
        page.warning = first_page;
        page.signature = signature;
        page.spaced_grid = true; // as the pages of a split sheet
        const QString html = documents::build_kitchen_page_html(result, sample, date, page);
        return lay_out(canvas, html, false)->documentLayout()->documentSize().height();
    };
    SheetHeights heights;
    // Rows 0..1 hold one meal row and one product row; rows 0..2 add a product row, and rows 1..3
    // (meal A, then meal B) add a second meal row. For example, one 140, two 160 and meals 185
    // give product_row 20 and meal_row 25.
    const double one = height(0, 0, 1, false, false);   // meal, row
    const double two = height(0, 0, 2, false, false);   // meal, row, row
    const double meals = height(0, 1, 3, false, false); // meal, row, meal, row
    const double wrapped = height(0, 2, 4, false, false); // meal, row, two-line row
    heights.product_row = two - one;
    heights.meal_row = meals - two;
    // Clamped so a wrapped sample that lays out no taller never yields a negative line height.
    heights.extra_line = std::max(0.0, wrapped - two);
    // The same one-row page with census cards and warning, minus the plain one.
    heights.first_extra = height(0, 0, 1, true, false) - one;
    for (size_t band = 0; band < bands.size(); ++band) {
        const double plain = band == 0 ? one : height(band, 0, 1, false, false);
        // A band's base is its one-row page without that row and without its meal row; band 0
        // reuses the page measured above.
        heights.base.push_back(plain - heights.meal_row - heights.product_row);
    }
    const size_t last = bands.size() - 1;
    // The signature is the last band's one-row page with the signature minus the same page without
    // it. That page is `one` when the last band is band 0, and is rebuilt from base, meal row and
    // product row otherwise.
    heights.signature = height(last, 0, 1, false, true) - (last == 0 ? one : heights.base[last] + heights.meal_row + heights.product_row);
    return heights;
}

struct RowChunk {
    int first_row = 0;
    int end_row = 0;
};

// Turns the rows into flow units for plan_pages: a meal heading that keeps with the next unit, one
// unit per row, and the signature last. The pages returned are mapped back to ranges of matrix
// rows. Needs at least one row, because the last row unit is marked to keep with the signature.
std::vector<RowChunk> plan_row_chunks(const KitchenMatrix& matrix, const SheetHeights& heights,
                                      const std::vector<int>& lines, double page_height)
{
    std::vector<FlowUnit> units;
    std::vector<int> unit_rows; // the matrix row of each unit; -1 for the signature
    for (int index = 0; index < static_cast<int>(matrix.rows.size()); ++index) {
        const QString meal = meal_title(matrix.rows[static_cast<size_t>(index)]);
        const bool new_meal = index == 0 || meal_title(matrix.rows[static_cast<size_t>(index) - 1]) != meal;
        if (new_meal) {
            // A meal heading keeps with its first row, so it never ends a page, and it maps to
            // that same matrix row.
            units.push_back(FlowUnit{heights.meal_row, true, 0.0});
            unit_rows.push_back(index);
        }
        // One product line plus an extra line for each further line of the name: a name on 3 lines
        // takes product_row + 2 × extra_line.
        const double row_height = heights.product_row + (lines[static_cast<size_t>(index)] - 1) * heights.extra_line;
        // A page that starts inside a meal repeats the meal row.
        units.push_back(FlowUnit{row_height, false, new_meal ? 0.0 : heights.meal_row});
        unit_rows.push_back(index);
    }
    // The signature stays with the last rows.
    units.back().keep_with_next = true;
    // Clamped at 0, so a signature difference that came out negative takes no space.
    units.push_back(FlowUnit{std::max(0.0, heights.signature), false, 0.0});
    unit_rows.push_back(-1);

    // Every band of a chunk prints the same rows, so the tallest band head limits all of them.
    const double base = *std::max_element(heights.base.begin(), heights.base.end());
    // For example, a page 700 high keeps 689.5 after the slack; with the tallest base at 120,
    // 569.5 is left for rows, and the first page gets first_extra less for its census cards and
    // warning.
    const double capacity = page_height * (1.0 - PAGE_SLACK) - base;
    const std::vector<PageRange> ranges = plan_pages(units, capacity - heights.first_extra, capacity);
    std::vector<RowChunk> chunks;
    // Page ranges include both ends. A chunk runs from the first matrix row on its page to one
    // past the last. A page holding only the signature gives no chunk, and the signature then
    // prints with the last chunk.
    for (const PageRange& range : ranges) {
        RowChunk chunk{-1, -1};
        for (int unit = range.first; unit <= range.last; ++unit) {
            const int row = unit_rows[static_cast<size_t>(unit)];
            if (row < 0) {
                continue;
            }
            if (chunk.first_row < 0) {
                chunk.first_row = row;
            }
            chunk.end_row = row + 1;
        }
        if (chunk.first_row >= 0) {
            chunks.push_back(chunk);
        }
    }
    return chunks;
}

bool draw_documents(PageCanvas& canvas, const std::vector<std::unique_ptr<QTextDocument>>& documents)
{
    // All pages are counted first so that each label can state the total: documents of 1, 2 and 1
    // pages are labelled 1 to 4 of 4.
    int total = 0;
    for (const auto& document : documents) {
        total += document->pageCount();
    }
    int number = 0;
    for (const auto& document : documents) {
        for (int page = 0; page < document->pageCount(); ++page) {
            ++number;
            canvas.draw_page(*document, page, QStringLiteral("strona %1 z %2").arg(number).arg(total));
        }
    }
    return canvas.finish();
}

} // namespace

// The footerless single canvas is used for measuring and for the one-page case. Split pages use a
// canvas with a footer, whose body is shorter by the footer line.
bool print_kitchen_sheet(QPrinter& printer, const DayResult& result, const QString& date)
{
    const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(result);
    const KitchenPage whole = documents::whole_kitchen_sheet(matrix);
    {
        const PageCanvas single(printer, true, false);
        // The table is narrower than the body by the body's side margins; the band widths are
        // percentages of this width.
        const double table_width = single.body().width() - BODY_SIDE_MARGINS;
        const ColumnWidths widths = measure_columns(matrix, table_width);
        // One band when the measured columns fit; otherwise plan_kitchen_bands divides the columns
        // using the needed widths and product_width.
        const bool one_band = documents::kitchen_columns_fit(matrix, widths.needed, table_width);
        std::vector<KitchenBand> bands;
        if (one_band) {
            bands.push_back(KitchenBand{whole.columns, whole.widths});
        } else {
            bands = documents::plan_kitchen_bands(matrix, widths.needed, table_width, widths.product_width);
        }

        // One chunk holding every row; this stays when the sheet is empty or fits on one page.
        std::vector<RowChunk> chunks{{0, static_cast<int>(matrix.rows.size())}};
        if (!matrix.rows.empty()) {
            const SheetHeights heights = measure_heights(single, result, matrix, date, bands);
            // The product column has the same width on every band.
            const auto product_at = std::find_if(matrix.columns.begin(), matrix.columns.end(), [](const MatrixColumn& column) {
                return column.kind == QLatin1String("product");
            });
            const auto product_index = static_cast<int>(product_at - matrix.columns.begin());
            const auto in_band = std::find(bands[0].columns.begin(), bands[0].columns.end(), product_index);
            // The product column's share in band 0, converted from percent to width, decides how
            // names wrap; when band 0 lacks that column, the whole table width is used.
            const double product_cell =
                in_band == bands[0].columns.end()
                    ? table_width
                    : bands[0].widths[static_cast<size_t>(in_band - bands[0].columns.begin())] * table_width / 100.0;
            std::vector<int> lines;
            for (const MatrixRow& row : matrix.rows) {
                lines.push_back(product_lines(documents::kitchen_cell_text(*product_at, row.values.value(product_at->key)),
                                              product_cell));
            }
            // Estimated height of the unsplit sheet: band 0's head, census cards, warning and
            // signature, then each row's lines, plus a meal row wherever the meal title changes.
            // previous starts empty, so the first row always adds one.
            double rows_height = heights.signature + heights.first_extra + heights.base[0];
            std::optional<QString> previous;
            for (size_t index = 0; index < matrix.rows.size(); ++index) {
                const QString meal = meal_title(matrix.rows[index]);
                rows_height += (previous != meal ? heights.meal_row : 0.0) + heights.product_row
                             + (lines[index] - 1) * heights.extra_line;
                previous = meal;
            }
            // The estimate must fit the footerless body less the slack; more than one band always
            // means splitting.
            const bool one_page = bands.size() == 1 && rows_height <= single.body().height() * (1.0 - PAGE_SLACK);
            if (!one_page) {
                const PageCanvas paged(printer, true, true);
                // Chunks are planned on the shorter body of the footer canvas, which is where the
                // split pages are drawn.
                chunks = plan_row_chunks(matrix, heights, lines, paged.body().height());
            }
        }

        if (bands.size() == 1 && chunks.size() == 1) {
            // One page, laid out once: build_kitchen_html's sheet when the
            // columns fit at their shares, else the same with each column
            // as wide as its content needs.
            KitchenPage page = whole;
            page.columns = bands[0].columns;
            page.widths = bands[0].widths;
            PageCanvas canvas(printer, true, false);
            std::unique_ptr<QTextDocument> document =
                lay_out(canvas, documents::build_kitchen_page_html(result, matrix, date, page), false);
            // The half unit absorbs rounding; anything taller means the estimate fell short.
            if (document->documentLayout()->documentSize().height() <= canvas.body().height() + 0.5) {
                canvas.draw_whole(*document);
                return canvas.finish();
            }
            // Taller than measured: the text engine breaks its pages.
            PageCanvas paged(printer, true, true);
            // With a page size set, the text engine breaks this one document into body-high pages
            // for draw_page.
            document->setPageSize(paged.body());
            std::vector<std::unique_ptr<QTextDocument>> documents;
            documents.push_back(std::move(document));
            return draw_documents(paged, documents);
        }

        // Chunk by chunk, all bands of a chunk in turn.
        PageCanvas canvas(printer, true, true);
        std::vector<std::unique_ptr<QTextDocument>> documents;
        for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
            for (size_t band = 0; band < bands.size(); ++band) {
                KitchenPage page;
                page.columns = bands[band].columns;
                page.widths = bands[band].widths;
                page.first_row = chunks[chunk].first_row;
                page.end_row = chunks[chunk].end_row;
                // Census cards and warning go only on the first band of the first chunk, and the
                // signature only on the last band of the last chunk. Bands vary fastest, so a
                // chunk's bands follow each other in page order.
                page.census = chunk == 0 && band == 0;
                page.warning = page.census;
                page.signature = chunk + 1 == chunks.size() && band + 1 == bands.size();
                page.spaced_grid = true;
                documents.push_back(lay_out(canvas, documents::build_kitchen_page_html(result, matrix, date, page), true));
            }
        }
        return draw_documents(canvas, documents);
    }
}

} // namespace vantorelle::render
