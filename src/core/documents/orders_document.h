#pragma once

// The supplier order of one day: what the orders page of the operations
// screen lists, grouped by order category, as an A4 document ("ZAMÓWIENIA",
// a table per category with product, code and quantity in the units the
// warehouse issues, the facility heading, the date header and the
// signature) and as a CSV sheet that Polish Excel opens directly (UTF-8
// with a byte-order mark, semicolons, CRLF).

#include "core/operations/daily_operations_result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>
#include <vector>

namespace vantorelle::documents {

// The CSV file of the order cannot be written. Carries one Polish sentence.
class OrdersExportError : public std::runtime_error {
public:
    explicit OrdersExportError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The order entries of one category, in result order (by name).
struct OrderCategoryGroup {
    QString category;
    std::vector<OrderEntry> entries;
};

// The day's order entries grouped by category: the fixed order categories
// in their order, then the users' own categories in text order, then
// "BEZ KATEGORII". Categories without entries are left out.
QList<OrderCategoryGroup> orders_by_category(const DayResult& result);

// The quantity a supplier is asked for: the entry's to-order text with
// readable thousands and a decimal comma, the units as issued.
QString order_quantity(const OrderEntry& entry);

// The HTML document of the order; `date` is "YYYY-MM-DD". Never fails on
// missing data; without entries it says so in one line.
QString build_orders_html(const DayResult& result, const QString& date);

// The CSV sheet: a byte-order mark, the header "Data;Kategoria;Produkt;Kod;Ilość"
// and one line per entry in the order of the document. Fields holding a
// semicolon, a quote or a line break are quoted; a text a spreadsheet would
// take for a formula (beginning with =, +, -, @) gets a leading apostrophe.
QByteArray build_orders_csv(const DayResult& result, const QString& date);

// Writes build_orders_csv to `path` as a whole (a temporary file renamed
// into place). Throws OrdersExportError.
void write_orders_csv(const DayResult& result, const QString& date, const QString& path);

// Suggested file names: "Zamowienia_{date}.pdf" and "Zamowienia_{date}.csv".
QString orders_pdf_file_name(const QString& date);
QString orders_csv_file_name(const QString& date);

} // namespace vantorelle::documents
