#pragma once

// Reading of XLSX workbooks: the cell values of the active sheet, as Excel
// last stored them (formulas are never evaluated; their cached values are
// used). Pure parsing: no database, no knowledge of products.
//
// A row is a list of cells from column A to the row's last stored cell;
// cells missing in between are null, so every value stays under its column.
// Rows missing from the sheet are empty lists. Cell values: text (shared,
// inline and formula strings, error codes, ISO dates), whole numbers as
// qlonglong, other numbers as double, booleans as bool, null for empty.

#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace vantorelle {

// A workbook that cannot be read: not a ZIP archive, truncated, missing a
// required part, malformed, or beyond the size limits.
class XlsxReadError : public std::runtime_error {
public:
    explicit XlsxReadError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace xlsx_reader {

// Bounds that keep a hostile workbook from exhausting memory.
struct Limits {
    qint64 max_entry_bytes = 64LL * 1024 * 1024; // uncompressed size of one XML part
    int max_rows = 100000;                       // highest row number read
    int max_columns = 16384;                     // highest column (XFD, as in Excel)
    qint64 max_cells = 4000000;                  // cells kept, gaps included
};

using Row = QVariantList;

// The rows of the workbook's active sheet. Throws XlsxReadError.
QList<Row> read_active_sheet(const QString& path, const Limits& limits = Limits{});

// 1-based column of a cell reference such as "B7" or "$AB$12"; 0 when the
// text is not a cell reference.
int column_from_reference(const QString& reference);

} // namespace xlsx_reader
} // namespace vantorelle
