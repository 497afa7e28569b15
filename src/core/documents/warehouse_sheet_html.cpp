/*
 * Renders the day's warehouse corrections as a "MAGAZYN" sheet. build_warehouse_html writes the
 * heading and date, then a four-column table holding two entries per row, each as a product cell
 * and a corrected-quantity cell from the two helpers. It closes with a total row over all entries.
 * The column titles sit in a thead so the stylesheet can ask for them on each printed page.
 */
#include "core/documents/warehouse_sheet_html.h"

#include "core/documents/correction_total.h"
#include "core/documents/html_text.h"
#include "core/documents/polish_dates.h"

namespace vantorelle::documents {

namespace {

// thead as table-header-group and page-break-inside: avoid ask the printer to repeat the header on
// each page and not to split a row; group-start draws the border between the two entry pairs.
const QString WAREHOUSE_STYLE = QStringLiteral(
    "body { margin: 6pt 0; font-family: 'Segoe UI', Arial, sans-serif; color: #0f172a; }\n"
    "h1 { text-align: center; font-size: 15pt; font-weight: bold; margin-top: 0; margin-bottom: 2pt; }\n"
    ".date { text-align: center; color: #0f766e; font-size: 10pt; font-weight: bold; margin-bottom: 6pt; }\n"
    "table.warehouse { width: 100%; border-collapse: collapse; table-layout: fixed; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; }\n"
    "th { background-color: #0f766e; color: #ffffff; border: 1px solid #0b6b64; font-size: 8pt; "
    "text-align: left; padding: 3px 5px; font-weight: bold; }\n"
    "td { font-size: 8.5pt; border: 1px solid #cbd5e1; padding: 3px 5px; }\n"
    "td.product { font-weight: bold; }\n"
    "td.correction { text-align: right; color: #0f766e; font-weight: bold; white-space: nowrap; }\n"
    ".group-start { border-left: 3px solid #0f766e; }\n"
    "td.empty { background-color: #f8fafc; }\n"
    "td.no-data { text-align: center; color: #64748b; }\n"
    "td.total-row { text-align: right; background-color: #edf8f5; font-size: 9pt; font-weight: bold; }\n"
    ".total-value { color: #0f766e; font-size: 10.5pt; font-weight: bold; }\n");

QString product_cell(const WarehouseEntry& entry, bool group_start)
{
    // A blank name prints as "(nieznany produkt)"; a non-blank one is kept untrimmed.
    const QString name = entry.name.trimmed().isEmpty() ? QStringLiteral("(nieznany produkt)") : entry.name;
    return QStringLiteral("<td class=\"product%1\" width=\"35%\">%2</td>")
        .arg(group_start ? QStringLiteral(" group-start") : QString(), escape_html(name));
}

QString correction_cell(const WarehouseEntry& entry)
{
    // A blank corrected text prints "-" so the cell never looks missing.
    const QString text = entry.corrected_text.trimmed();
    return QStringLiteral("<td class=\"correction\" width=\"15%\" align=\"right\">%1</td>")
        .arg(escape_html(text.isEmpty() ? QStringLiteral("-") : text));
}

} // namespace

QString build_warehouse_html(const DayResult& result, const QString& date)
{
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Magazyn</title>\n<style>\n");
    html += WAREHOUSE_STYLE;
    html += QStringLiteral("</style></head>\n<body>\n");
    html += QStringLiteral("<h1 align=\"center\">MAGAZYN</h1>\n");
    html += QStringLiteral("<div class=\"date\" align=\"center\">%1</div>\n").arg(escape_html(format_date_header(date)));
    html += QStringLiteral("<table class=\"warehouse\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">\n");
    // Widths 35+15+35+15 add up to 100%, repeated on colgroup, header and cells.
    html += QStringLiteral("<colgroup><col width=\"35%\"/><col width=\"15%\"/><col width=\"35%\"/><col width=\"15%\"/></colgroup>\n");
    html += QStringLiteral("<thead><tr><th width=\"35%\">Produkt</th><th width=\"15%\">Po korekcie</th>"
                           "<th class=\"group-start\" width=\"35%\">Produkt</th><th width=\"15%\">Po korekcie</th></tr></thead>\n");
    html += QStringLiteral("<tbody>\n");
    const std::vector<WarehouseEntry>& entries = result.warehouse;
    // With no entries the loop below runs zero times, yet the total row still follows the no-data
    // row.
    if (entries.empty()) {
        html += QStringLiteral("<tr><td class=\"no-data\" colspan=\"4\">Brak korekt magazynowych na ten dzień.</td></tr>\n");
    }
    // Entries pair up left then right: five entries give rows (0,1), (2,3) and (4, empty).
    for (size_t i = 0; i < entries.size(); i += 2) {
        html += QStringLiteral("<tr>");
        html += product_cell(entries[i], false);
        html += correction_cell(entries[i]);
        if (i + 1 < entries.size()) {
            html += product_cell(entries[i + 1], true);
            html += correction_cell(entries[i + 1]);
        } else {
            // An odd last entry gets empty placeholder cells so each row keeps four columns and
            // the dividing border.
            html += QStringLiteral("<td class=\"empty group-start\" width=\"35%\"></td>"
                                   "<td class=\"empty\" width=\"15%\"></td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    // The total covers all entries, computed by correction_numeric_total and formatted by
    // format_correction_total.
    html += QStringLiteral("<tr><td class=\"total-row\" colspan=\"4\" align=\"right\">SUMA PO KOREKCIE "
                           "<b class=\"total-value\">%1</b></td></tr>\n")
                .arg(format_correction_total(correction_numeric_total(entries)));
    html += QStringLiteral("</tbody>\n</table>\n</body></html>\n");
    return html;
}

} // namespace vantorelle::documents
