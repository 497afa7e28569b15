/*
 * Cuts a printed HTML document into one HTML text per page, breaking only between table rows.
 * outline_html finds the body and its tables. measure_flow pairs them with the tables of a
 * QTextDocument already laid out from the same HTML and turns them into units with heights and
 * keep-with-next flags. plan_pages groups the units into page ranges, and paginate_html rebuilds
 * each page from spans of the original text, repeating the document's head and tail and each
 * table's opening tag, colgroup and head rows. Any mismatch between outline and layout yields
 * nullopt.
 */
#include "render/html_pagination.h"

#include "render/html_outline.h"
#include "render/page_plan.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <limits>

namespace vantorelle::render {

namespace {

// Classes by which the document builders mark rows and tables.
bool has_any(const QStringList& classes, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&classes](const char* name) { return classes.contains(QLatin1String(name)); });
}

// Rows with these classes introduce the rows after them, so their unit is flagged to stay with the
// next one.
bool heads_what_follows(const HtmlRow& row)
{
    return has_any(row.classes, {"meal-row", "meal", "diethdr", "nutrhdrtitle"});
}

// A total row is kept with what precedes it by flagging the unit before it rather than itself.
bool closes_what_precedes(const HtmlRow& row)
{
    return has_any(row.classes, {"total-row"});
}

// In a table with this class, every row but the last is flagged to stay with the next.
bool kept_whole(const HtmlTable& table)
{
    return has_any(table.classes, {"nutrtable"});
}

// What a unit of the flow stands for in the HTML text.
struct UnitSource {
    int table = -1;     // -1: the text between tables
    int first_row = 0;  // rows [first_row, end_row) of the table
    int end_row = 0;
    HtmlSpan text;      // for the text between tables
};

// units and sources run in parallel: entry i of sources says where unit i comes from in the HTML.
struct Flow {
    std::vector<FlowUnit> units;
    std::vector<UnitSource> sources;
};

// The top of each row of a laid-out table: the highest first line of its
// cells. Rows are measured from one top to the next, so the padding and
// borders that every row has cancel out.
std::vector<double> row_tops(const QTextDocument& document, QTextTable* table)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Each entry starts at the largest double, so std::min settles on the highest cell top in the
    // row.
    std::vector<double> tops(static_cast<size_t>(table->rows()), std::numeric_limits<double>::max());
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // Cells covered by a span from another row or column are skipped, so each cell is
            // measured once, at its own origin.
            if (!cell.isValid() || cell.row() != row || cell.column() != column) {
                continue;
            }
            const QRectF block = layout->blockBoundingRect(cell.firstCursorPosition().block());
            tops[static_cast<size_t>(row)] = std::min(tops[static_cast<size_t>(row)], block.top());
        }
    }
    return tops;
}

// Text units carry no head height, and a negative height becomes 0.
void add_text_unit(Flow& flow, const HtmlSpan& text, double height, bool keep_with_next)
{
    flow.units.push_back(FlowUnit{std::max(0.0, height), keep_with_next, 0.0});
    UnitSource source;
    source.text = text;
    flow.sources.push_back(source);
}

std::optional<Flow> measure_flow(const HtmlOutline& outline, const QTextDocument& document, const PageHeights& heights)
{
    std::vector<QTextTable*> tables;
    // Every top-level frame must be a table, with exactly one per outline table; units are matched
    // to outline tables by index in that order.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        QTextTable* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr) {
            return std::nullopt;
        }
        tables.push_back(table);
    }
    if (tables.empty() || tables.size() != outline.tables.size()) {
        return std::nullopt;
    }
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    Flow flow;
    double previous_bottom = heights.content_top;
    qsizetype previous_end = outline.body.begin;
    for (size_t t = 0; t < tables.size(); ++t) {
        QTextTable* table = tables[t];
        const HtmlTable& source = outline.tables[t];
        const int head_rows = static_cast<int>(
            std::count_if(source.rows.begin(), source.rows.end(), [](const HtmlRow& row) { return row.head; }));
        // The laid-out table must have as many rows as the outline, repeat exactly the head rows
        // as Qt header rows, and leave at least one body row.
        if (table->rows() != static_cast<int>(source.rows.size()) || table->format().headerRowCount() != head_rows
            || head_rows >= table->rows()) {
            return std::nullopt;
        }
        const QRectF frame = layout->frameBoundingRect(table);
        // The text before the table stays with the table's first rows.
        const HtmlSpan before{previous_end, source.span.begin};
        // The text before a table is measured from the previous table's bottom, or the content
        // top, to this table's top, and is kept with what follows.
        add_text_unit(flow, before, frame.top() - previous_bottom, true);

        const std::vector<double> tops = row_tops(document, table);
        // The head runs from the frame top to the first body row's top. With a frame from 0 to
        // 100, tops of 10, 40 and 75 and one head row, the head is 40, row 1 is 75 − 40 = 35 and
        // row 2 is 100 − 75 = 25.
        const double head_height = head_rows > 0 ? tops[static_cast<size_t>(head_rows)] - frame.top() : 0.0;
        const bool whole = kept_whole(source);
        if (head_rows > 0) {
            // All head rows form one unit, flagged to stay with the first body row.
            flow.units.push_back(FlowUnit{head_height, true, 0.0});
            flow.sources.push_back(UnitSource{static_cast<int>(t), 0, head_rows, {}});
        }
        for (int row = head_rows; row < table->rows(); ++row) {
            const double top = row == head_rows ? frame.top() + head_height : tops[static_cast<size_t>(row)];
            const double bottom = row + 1 < table->rows() ? tops[static_cast<size_t>(row) + 1] : frame.bottom();
            const HtmlRow& html_row = source.rows[static_cast<size_t>(row)];
            const bool last = row + 1 == table->rows();
            // Each body row also carries the table's head height, since the head is repeated on
            // every page the table reaches.
            FlowUnit unit{std::max(0.0, bottom - top), heads_what_follows(html_row) || (whole && !last), head_height};
            // The unit flagged here may be the previous row or the head unit.
            if (closes_what_precedes(html_row) && !flow.units.empty()) {
                flow.units.back().keep_with_next = true;
            }
            flow.units.push_back(unit);
            flow.sources.push_back(UnitSource{static_cast<int>(t), row, row + 1, {}});
        }
        previous_bottom = frame.bottom();
        previous_end = source.span.end;
    }
    // The closing lines stay with the end of the last table when they are short.
    const double closing = heights.content_bottom - previous_bottom;
    if (closing <= heights.capacity / 2.0) {
        flow.units.back().keep_with_next = true;
    }
    add_text_unit(flow, HtmlSpan{previous_end, outline.body.end}, closing, false);
    return flow;
}

} // namespace

std::optional<std::vector<QString>> paginate_html(const QString& html, const QTextDocument& laid_out,
                                                  const PageHeights& heights)
{
    const std::optional<HtmlOutline> outline = outline_html(html);
    if (!outline.has_value()) {
        return std::nullopt;
    }
    const std::optional<Flow> flow = measure_flow(*outline, laid_out, heights);
    if (!flow.has_value()) {
        return std::nullopt;
    }
    // Each range holds inclusive unit indices, from first through last.
    const std::vector<PageRange> ranges = plan_pages(flow->units, heights.capacity, heights.capacity);

    // Every page repeats everything before the body, including <body>, and everything from </body>
    // on, so each page is a whole document.
    const QString head = html.left(outline->body.begin);
    const QString tail = html.mid(outline->body.end);
    auto text = [&html](const HtmlSpan& span) { return html.mid(span.begin, span.end - span.begin); };
    std::vector<QString> pages;
    for (const PageRange& range : ranges) {
        QString body;
        // The table whose opening tag was last emitted on this page; units of the same table
        // continue inside it, and anything else closes it first.
        int open_table = -1;
        auto close_table = [&] {
            if (open_table >= 0) {
                body += QStringLiteral("</table>\n");
                open_table = -1;
            }
        };
        for (int index = range.first; index <= range.last; ++index) {
            const UnitSource& source = flow->sources[static_cast<size_t>(index)];
            if (source.table < 0) {
                close_table();
                body += text(source.text);
                continue;
            }
            const HtmlTable& table = outline->tables[static_cast<size_t>(source.table)];
            // A table reached for the first time on a page, whether at its start or partway
            // through, gets its opening tag, colgroup and all head rows again.
            if (open_table != source.table) {
                close_table();
                open_table = source.table;
                body += text(table.open_tag);
                if (!table.colgroup.empty()) {
                    body += text(table.colgroup);
                }
                // The head of the table on every page it appears on.
                QString head_rows;
                for (const HtmlRow& row : table.rows) {
                    if (row.head) {
                        head_rows += text(row.span);
                    }
                }
                if (!head_rows.isEmpty()) {
                    body += QStringLiteral("<thead>") + head_rows + QStringLiteral("</thead>\n");
                }
            }
            for (int row = source.first_row; row < source.end_row; ++row) {
                const HtmlRow& html_row = table.rows[static_cast<size_t>(row)];
                // Head rows were already emitted inside <thead>, so the head unit adds nothing
                // here; body rows are copied as they are, without a <tbody>.
                if (!html_row.head) {
                    body += text(html_row.span) + QLatin1Char('\n');
                }
            }
        }
        close_table();
        pages.push_back(head + body + tail);
    }
    return pages;
}

} // namespace vantorelle::render
