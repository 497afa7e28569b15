/*
 * Builds the day's orders as a printable HTML document and as CSV bytes, and writes the CSV to a
 * file. orders_by_category groups `result.orders` by trimmed category and orders the groups; the
 * HTML tables and the CSV rows both walk the groups in that order. Within a group, entries keep
 * their order in `result.orders`. order_quantity supplies the quantity text to both outputs.
 * write_orders_csv writes through QSaveFile and reports every failure as OrdersExportError with a
 * Polish message.
 */
#include "core/documents/orders_document.h"

#include "core/database/order_constants.h"
#include "core/documents/html_text.h"
#include "core/documents/polish_dates.h"
#include "core/documents/quantity_text.h"
#include "core/shell/app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace vantorelle::documents {

namespace {

const QString ORDERS_STYLE = QStringLiteral(
    "body { margin: 6pt 0; font-family: 'Segoe UI', Arial, sans-serif; color: #0f172a; }\n"
    ".fac { text-align: center; font-size: 11pt; font-weight: bold; }\n"
    ".facsub { text-align: center; font-size: 9pt; color: #475569; }\n"
    "h1 { text-align: center; font-size: 15pt; font-weight: bold; margin-top: 2pt; margin-bottom: 2pt; }\n"
    ".date { text-align: center; color: #0f766e; font-size: 10pt; font-weight: bold; margin-bottom: 4pt; }\n"
    "h2.category { font-size: 10.5pt; font-weight: bold; color: #0f513f; margin-top: 10pt; margin-bottom: 3pt; }\n"
    "table.orders { width: 100%; border-collapse: collapse; table-layout: fixed; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; }\n"
    "th { background-color: #0f766e; color: #ffffff; border: 1px solid #0b6b64; font-size: 8pt; "
    "text-align: left; padding: 3px 5px; font-weight: bold; }\n"
    "td { font-size: 9pt; border: 1px solid #cbd5e1; padding: 3px 5px; }\n"
    "td.index { text-align: right; color: #64748b; }\n"
    "td.product { font-weight: bold; }\n"
    "td.code { color: #334155; }\n"
    "td.quantity { text-align: right; color: #9a3412; font-weight: bold; white-space: nowrap; }\n"
    ".no-data { text-align: center; color: #64748b; font-size: 9pt; margin-top: 12pt; }\n"
    ".sig { text-align: right; font-size: 9pt; margin-top: 24px; }\n"
    ".siglbl { font-size: 7.5pt; color: #64748b; }\n");

const QString NO_ORDERS_TEXT = QStringLiteral("Brak produktów do zamówienia na ten dzień.");

// Position of a category in the document: the fixed categories first, then
// the users' own, then the products without one.
int category_rank(const QString& category)
{
    // Fixed categories rank by their index in ORDER_CATEGORIES. Every other category shares one
    // rank after them, and the uncategorized label ranks last. Example: with three fixed
    // categories, ranks are 0–2, then 3 for own ones, then 4.
    const qsizetype fixed = ORDER_CATEGORIES().indexOf(category);
    if (fixed >= 0) {
        return static_cast<int>(fixed);
    }
    const int own = static_cast<int>(ORDER_CATEGORIES().size());
    return category == UNCATEGORIZED_LABEL ? own + 1 : own;
}

QString product_name(const OrderEntry& entry)
{
    const QString name = entry.name.trimmed();
    // A blank name prints as a placeholder in both HTML and CSV.
    return name.isEmpty() ? QStringLiteral("(nieznany produkt)") : name;
}

QString category_table(const OrderCategoryGroup& group)
{
    QString html;
    html += QStringLiteral("<h2 class=\"category\">%1</h2>\n").arg(escape_html(group.category));
    html += QStringLiteral("<table class=\"orders\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">\n");
    // The same four percentages are repeated on the col and th elements. Changing one column's
    // width means changing both places.
    html += QStringLiteral("<colgroup><col width=\"7%\"/><col width=\"55%\"/><col width=\"16%\"/><col width=\"22%\"/>"
                           "</colgroup>\n");
    html += QStringLiteral("<thead><tr><th width=\"7%\">Lp.</th><th width=\"55%\">Produkt</th>"
                           "<th width=\"16%\">Kod</th><th width=\"22%\" align=\"right\" style=\"text-align: right;\">Ilość</th></tr></thead>\n<tbody>\n");
    int number = 0;
    for (const OrderEntry& entry : group.entries) {
        // The first arg fills %1 with the running number, starting at 1 in each category. The next
        // arg then fills the lowest remaining placeholders, %2 to %4, in order.
        html += QStringLiteral("<tr><td class=\"index\" align=\"right\">%1.</td><td class=\"product\">%2</td>"
                               "<td class=\"code\">%3</td><td class=\"quantity\" align=\"right\">%4</td></tr>\n")
                    .arg(++number)
                    .arg(escape_html(product_name(entry)), escape_html(entry.code.trimmed()),
                         escape_html(order_quantity(entry)));
    }
    html += QStringLiteral("</tbody>\n</table>\n");
    return html;
}

// One CSV field: quoted when it holds the separator, a quote or a line
// break; a leading =, +, - or @ (a formula to a spreadsheet) is disarmed.
QString csv_field(const QString& value)
{
    QString text = value;
    // A field starting with =, +, -, @, a tab or a carriage return gets an apostrophe in front.
    // Example: "=SUM(A1)" is written as '=SUM(A1).
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) {
        text.prepend(QLatin1Char('\''));
    }
    // A field holding a semicolon, quote or line break is wrapped in quotes, with inner quotes
    // doubled: a"b becomes "a""b".
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString csv_line(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields) {
        quoted << csv_field(field);
    }
    // Fields are joined by semicolons, and each line ends with CRLF.
    return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

} // namespace

OrdersExportError::OrdersExportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QList<OrderCategoryGroup> orders_by_category(const DayResult& result)
{
    QList<OrderCategoryGroup> groups;
    for (const OrderEntry& entry : result.orders) {
        // A blank category falls under UNCATEGORIZED_LABEL. Groups are found by a linear search
        // and first created in the order their categories first appear.
        const QString category = entry.category.trimmed().isEmpty() ? UNCATEGORIZED_LABEL : entry.category.trimmed();
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&category](const OrderCategoryGroup& g) { return g.category == category; });
        if (group == groups.end()) {
            groups.append(OrderCategoryGroup{category, {}});
            group = std::prev(groups.end());
        }
        group->entries.push_back(entry);
    }
    // The sort is stable and fixed categories have distinct ranks. Users' own categories sort by
    // QString comparison, which is case-sensitive by code unit. Each group's entries keep their
    // order.
    std::stable_sort(groups.begin(), groups.end(), [](const OrderCategoryGroup& a, const OrderCategoryGroup& b) {
        const int rank_a = category_rank(a.category);
        const int rank_b = category_rank(b.category);
        if (rank_a != rank_b) {
            return rank_a < rank_b;
        }
        return a.category < b.category;
    });
    return groups;
}

QString order_quantity(const OrderEntry& entry)
{
    const QString text = entry.to_order_text.trimmed();
    // An empty quantity is formatted as "0 g", so every row shows some amount.
    return format_quantity_text(text.isEmpty() ? QStringLiteral("0 g") : text);
}

QString build_orders_html(const DayResult& result, const QString& date)
{
    // The facility settings are read once and used for the heading and for the signature.
    const QVariantMap facility = app_config::get_facility();
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zamówienia</title>\n<style>\n");
    html += ORDERS_STYLE;
    html += QStringLiteral("</style></head>\n<body>\n");
    html += facility_block(facility);
    html += QStringLiteral("<h1 align=\"center\">ZAMÓWIENIA</h1>\n");
    html += QStringLiteral("<div class=\"date\" align=\"center\">%1</div>\n").arg(escape_html(format_date_header(date)));
    const QList<OrderCategoryGroup> groups = orders_by_category(result);
    if (groups.isEmpty()) {
        html += QStringLiteral("<p class=\"no-data\" align=\"center\">%1</p>\n").arg(NO_ORDERS_TEXT);
    }
    for (const OrderCategoryGroup& group : groups) {
        html += category_table(group);
    }
    const QString dietitian = facility.value(QStringLiteral("dietitian")).toString().trimmed();
    if (!dietitian.isEmpty()) {
        html += signature_block(dietitian, QStringLiteral("sig"), QStringLiteral("siglbl"));
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

QByteArray build_orders_csv(const DayResult& result, const QString& date)
{
    // A header row, then one row per entry, each repeating `date` exactly as given. The bytes are
    // put before the UTF-8 text.
    QString text = csv_line({QStringLiteral("Data"), QStringLiteral("Kategoria"), QStringLiteral("Produkt"),
                             QStringLiteral("Kod"), QStringLiteral("Ilość")});
    for (const OrderCategoryGroup& group : orders_by_category(result)) {
        for (const OrderEntry& entry : group.entries) {
            text += csv_line({date, group.category, product_name(entry), entry.code.trimmed(), order_quantity(entry)});
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

void write_orders_csv(const DayResult& result, const QString& date, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is checked first so that the message can name the folder rather than the file.
    if (!QFileInfo(folder).isDir()) {
        throw OrdersExportError(QStringLiteral("Folder „%1” nie istnieje.").arg(QDir::toNativeSeparators(folder)));
    }
    // QSaveFile writes aside and replaces the target only on commit. If an exception is thrown
    // before the commit, the existing file is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw OrdersExportError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(shown, file.errorString()));
    }
    const QByteArray bytes = build_orders_csv(result, date);
    // A short write or a failed commit both throw with the file's error text.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw OrdersExportError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(shown, file.errorString()));
    }
}

QString orders_pdf_file_name(const QString& date)
{
    // The date is put into the name exactly as given, without checking.
    return QStringLiteral("Zamowienia_%1.pdf").arg(date);
}

QString orders_csv_file_name(const QString& date)
{
    return QStringLiteral("Zamowienia_%1.csv").arg(date);
}

} // namespace vantorelle::documents
