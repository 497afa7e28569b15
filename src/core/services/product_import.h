#pragma once

// Product import from spreadsheets (CSV or XLSX) exported by other tools.
// Column headers are recognised through Polish and English aliases; rows are
// matched to existing products by code, then by name; matched products are
// updated, the others added. All writes go through ProductService.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace vantorelle {

class ProductService;

// A file the import cannot read: an unsupported extension, a missing or
// damaged file, a CSV file that is neither UTF-8 nor Windows-1250. Carries
// one Polish sentence.
class ProductImportError : public std::runtime_error {
public:
    explicit ProductImportError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace product_import {

// One row of the file: header text (exactly as written) to cell value (text
// for CSV, missing trailing cells null; text, number, boolean or null for
// XLSX), in column order. A header written twice keeps the place of its
// first column and the value of its last.
using RawRow = QList<QPair<QString, QVariant>>;

struct ImportCounts {
    int added = 0;
    int updated = 0;
    int skipped = 0;
    bool operator==(const ImportCounts& other) const = default;
};

// Product field → recognised headers (already normalised). No header
// belongs to two fields.
struct FieldAliases {
    QString field;
    QStringList headers;
};
const QList<FieldAliases>& ALIASES();

// The fields read as numbers; every other recognised field is text.
const QStringList& NUMERIC_FIELDS();

// Header normalisation: surrounding blanks removed, lower-cased, inner runs
// of white space reduced to one blank.
QString normalize_header(const QString& header);

// The product field a header stands for; empty text for any other header.
QString field_for_header(const QString& header);

// How a file was read, for the import's report.
struct ReadInfo {
    // A CSV file that was not UTF-8 and was read as Windows-1250
    // (csv_reader::WINDOWS_1250_NOTICE tells the user).
    bool windows_1250 = false;
};

// The raw rows of a .csv or .xlsx file (extension compared without case);
// `info`, when given, learns how the file was read. Throws
// ProductImportError.
QList<RawRow> read_product_rows(const QString& path, ReadInfo* info = nullptr);

// Imports raw rows through the service (a service of its own when null).
// Database errors propagate; rows before the failing one stay imported.
ImportCounts import_product_rows(const QList<RawRow>& rows, ProductService* service = nullptr);

// read_product_rows, then import_product_rows.
ImportCounts import_products_file(const QString& path, ProductService* service = nullptr);

// A cell read as a number: blanks anywhere removed, a comma taken as the
// decimal point; anything that does not parse (null, empty, text, a value
// that is not finite) is 0.
double _to_float(const QVariant& value);

// The text form of a cell: null → "", whole numbers without a fraction,
// other numbers in their shortest form, booleans "True"/"False".
QString _cell_text(const QVariant& value);

} // namespace product_import
} // namespace vantorelle
