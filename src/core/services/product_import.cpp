/*
 * Turns a CSV or XLSX file into raw header/value rows, then maps headers to product fields through
 * the alias table and writes each row through ProductService. read_product_rows picks the reader
 * by extension and rethrows reader errors as ProductImportError. import_product_rows indexes
 * existing products by lower-cased code and name, updates a match or adds a new product, and adds
 * each new product to those indexes so later rows of the same file reach it. _to_float and
 * _cell_text turn cell values into numbers or text.
 */
#include "core/services/product_import.h"

#include "core/services/csv_reader.h"
#include "core/services/product_service.h"
#include "core/services/xlsx_reader.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <memory>
#include <optional>

namespace vantorelle {

// The message is kept twice: as what() through toStdString, and as the QString that message()
// returns.
ProductImportError::ProductImportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace product_import {

namespace {

const QString FIELD_CODE = QStringLiteral("code");
const QString FIELD_NAME = QStringLiteral("name");

// Normalised header → field.
const QHash<QString, QString>& header_index()
{
    // Built once on first use from ALIASES(). Each alias is passed through normalize_header, so
    // field_for_header, which normalises the file's header the same way, matches it whatever its
    // case or spacing.
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> out;
        for (const FieldAliases& aliases : ALIASES()) {
            for (const QString& header : aliases.headers) {
                out.insert(normalize_header(header), aliases.field);
            }
        }
        return out;
    }();
    return index;
}

// Appends a cell to a row; a header seen before keeps its place and takes
// the new value.
void put(RawRow& row, const QString& header, const QVariant& value)
{
    // The comparison is exact, so headers like "Kod" and "kod" stay separate cells. Both map to
    // the code field later, and the one further right wins there.
    for (auto& cell : row) {
        if (cell.first == header) {
            cell.second = value;
            return;
        }
    }
    row.append({header, value});
}

QList<RawRow> rows_from_csv(const QString& path, ReadInfo* info)
{
    // read_file reports the detected encoding through this out-parameter.
    csv_reader::TextEncoding encoding = csv_reader::TextEncoding::Utf8;
    const QList<QStringList> records = csv_reader::read_file(path, &encoding);
    if (info != nullptr) {
        info->windows_1250 = encoding == csv_reader::TextEncoding::Windows1250;
    }
    QList<RawRow> rows;
    // An empty file gives no rows. A file with only a header line gives none either, because data
    // rows start at index 1.
    if (records.isEmpty()) {
        return rows;
    }
    // The first record supplies the header texts; every later record is one data row.
    const QStringList& headers = records.first();
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& record = records.at(r);
        RawRow row;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            // Missing trailing cells are null; cells past the headers are dropped.
            put(row, headers.at(i), i < record.size() ? QVariant(record.at(i)) : QVariant());
        }
        rows.append(row);
    }
    return rows;
}

QList<RawRow> rows_from_xlsx(const QString& path)
{
    const QList<xlsx_reader::Row> sheet = xlsx_reader::read_active_sheet(path);
    QList<RawRow> rows;
    if (sheet.isEmpty()) {
        return rows;
    }
    QStringList headers;
    for (const QVariant& cell : sheet.first()) {
        // Header cells in XLSX may be numbers or booleans; _cell_text gives them text, e.g. a
        // numeric header 5 becomes "5.0".
        headers.append(_cell_text(cell));
    }
    for (qsizetype r = 1; r < sheet.size(); ++r) {
        const xlsx_reader::Row& cells = sheet.at(r);
        RawRow row;
        // Unlike the CSV path, missing trailing cells are left out of the row rather than set to
        // null, so the import does not set those fields at all.
        const qsizetype width = std::min(headers.size(), cells.size());
        for (qsizetype i = 0; i < width; ++i) {
            put(row, headers.at(i), cells.at(i));
        }
        rows.append(row);
    }
    return rows;
}

QString index_key(const QString& text)
{
    // Trims and lower-cases but, unlike normalize_header, keeps inner runs of blanks, e.g. " ABC "
    // and "abc" give the same key.
    return text.trimmed().toLower();
}

} // namespace

// Lists both spellings, with and without Polish diacritics, because normalize_header does not fold
// letters.
const QList<FieldAliases>& ALIASES()
{
    static const QList<FieldAliases> aliases{
        {QStringLiteral("code"), {"nr", "kod", "code", "numer", "kod produktu"}},
        {QStringLiteral("name"), {"name", "nazwa", "produkt", "nazwa polska", "nazwa produktu"}},
        {QStringLiteral("kcal"),
         {"kcal", "wartość energetyczna (kcal)", "energia kcal", "energia (kcal)", "wartosc energetyczna (kcal)"}},
        {QStringLiteral("energy_kj"), {"kj", "wartość energetyczna (kj)", "energia (kj)", "wartosc energetyczna (kj)"}},
        {QStringLiteral("protein_total"),
         {"bialko", "protein", "białko", "białko (g)", "białko ogółem", "bialko (g)", "bialko ogolem"}},
        {QStringLiteral("fat_total"), {"fat", "tluszcz", "tłuszcz", "tłuszcz (g)", "tluszcz (g)"}},
        {QStringLiteral("carbs_total"),
         {"carbs", "weglowodany", "węglowodany", "węglowodany ogółem", "weglowodany ogolem"}},
        {QStringLiteral("water"), {"woda", "water"}},
        {QStringLiteral("waste_percentage"), {"waste", "odpady", "odpadki", "odpadki %", "odpadki (%)"}},
        {QStringLiteral("order_category"),
         {"dostawca", "kategoria", "order_category", "kategoria zamówień", "kategoria zamowien"}},
        {QStringLiteral("allergens"), {"alergeny", "allergens"}},
    };
    return aliases;
}

const QStringList& NUMERIC_FIELDS()
{
    // Recognised fields left out of this list, such as code, name, order_category and allergens,
    // are read as trimmed text.
    static const QStringList fields{QStringLiteral("kcal"),          QStringLiteral("water"),
                                    QStringLiteral("energy_kj"),     QStringLiteral("fat_total"),
                                    QStringLiteral("carbs_total"),   QStringLiteral("protein_total"),
                                    QStringLiteral("waste_percentage")};
    return fields;
}

QString normalize_header(const QString& header)
{
    // simplified() trims the ends and turns every inner run of white space into one blank, e.g. "
    // Kod   Produktu " becomes "kod produktu".
    return header.simplified().toLower();
}

QString field_for_header(const QString& header)
{
    // QHash::value returns an empty string for a header with no alias.
    return header_index().value(normalize_header(header));
}

double _to_float(const QVariant& value)
{
    // Booleans give 0, not 1, as do invalid and null values.
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Bool) {
        return 0.0;
    }
    // A double goes through _cell_text, so 12.0 becomes "12.0" and 2.5 becomes "2.5", and both
    // parse back unchanged. Any other type uses its own string form.
    QString text = value.typeId() == QMetaType::Double ? _cell_text(value) : value.toString();
    // "1 234,5" (blanks of any kind between the thousands) reads as 1234.5.
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c == u',' ? QChar(u'.') : c);
        }
    }
    bool ok = false;
    // The C locale makes parsing independent of the system locale. Text such as "abc", or a result
    // that is infinite or NaN, gives 0.
    const double number = QLocale::c().toDouble(compact, &ok);
    if (!ok || !std::isfinite(number)) {
        return 0.0;
    }
    return number;
}

QString _cell_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // The capitalised words come from _cell_text, not from QVariant::toString, which would
        // give lower case.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: {
        const double number = value.toDouble();
        // A whole finite number below 1e16 in size is printed in fixed notation with ".0"
        // appended, e.g. 12 becomes "12.0". A numeric code cell therefore reads as "12.0", not
        // "12". Any other number uses the shortest round-trip form.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e16) {
            return QString::number(number, 'f', 0) + QStringLiteral(".0");
        }
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

QList<RawRow> read_product_rows(const QString& path, ReadInfo* info)
{
    // The suffix is lower-cased first, so "DATA.CSV" is accepted as CSV.
    const QString extension = QFileInfo(path).suffix().toLower();
    try {
        if (extension == QLatin1String("csv")) {
            return rows_from_csv(path, info);
        }
        if (extension == QLatin1String("xlsx")) {
            return rows_from_xlsx(path);
        }
    } catch (const CsvReadError& error) {
        throw ProductImportError(error.message());
    } catch (const XlsxReadError& error) {
        throw ProductImportError(error.message());
    }
    // Reached for every other extension, including a path without one.
    throw ProductImportError(QStringLiteral("Obsługiwane formaty to CSV i XLSX."));
}

ImportCounts import_product_rows(const QList<RawRow>& rows, ProductService* service)
{
    // Holds a self-made service until the function returns, so the raw pointer below stays valid.
    std::unique_ptr<ProductService> own;
    if (service == nullptr) {
        own = std::make_unique<ProductService>();
        service = own.get();
    }

    // Where several products share a key, the one read last is indexed.
    QHash<QString, qint64> by_code;
    QHash<QString, qint64> by_name;
    for (const Product& product : service->get_all_products()) {
        // Products without a code, or with a blank one, are left out of the code index; every
        // product, whatever its name, goes into the name index.
        const QString code = index_key(product.code.value_or(QString()));
        if (!code.isEmpty()) {
            by_code.insert(code, product.id);
        }
        by_name.insert(index_key(product.name), product.id);
    }

    const QStringList& numeric = NUMERIC_FIELDS();
    ImportCounts counts;
    for (const RawRow& row : rows) {
        // Columns further right win when two map to the same field.
        QVariantMap data;
        for (const auto& [header, value] : row) {
            const QString field = field_for_header(header);
            if (field.isEmpty()) {
                continue;
            }
            // A recognised numeric field that is present but empty still becomes 0.0, and a text
            // field becomes "". An update therefore overwrites the stored value; only fields
            // absent from the row are left unchanged.
            if (numeric.contains(field)) {
                data.insert(field, _to_float(value));
            } else {
                data.insert(field, _cell_text(value).trimmed());
            }
        }

        // A row without a name is skipped even if it carries a code.
        const QString name = data.value(FIELD_NAME).toString().trimmed();
        if (name.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        const QString code = data.value(FIELD_CODE).toString().trimmed();

        std::optional<qint64> target;
        // Code is tried first, then name. A code that matches nothing falls back to the name, e.g.
        // code "A1" unknown but name "Milk" known updates that product.
        if (!code.isEmpty() && by_code.contains(code.toLower())) {
            target = by_code.value(code.toLower());
        } else if (by_name.contains(name.toLower())) {
            target = by_name.value(name.toLower());
        }

        if (target.has_value()) {
            // data holds only the recognised fields of this row, so update_product leaves every
            // other column as stored.
            service->update_product(*target, data);
            ++counts.updated;
        } else {
            // Columns the row does not give get add_product's defaults.
            const Product added = service->add_product(data);
            // Later rows with the same name or code update this product.
            by_name.insert(name.toLower(), added.id);
            if (!code.isEmpty()) {
                by_code.insert(code.toLower(), added.id);
            }
            ++counts.added;
        }
    }
    return counts;
}

ImportCounts import_products_file(const QString& path, ProductService* service)
{
    // Reads without a ReadInfo, so the Windows-1250 fallback is not reported to the caller.
    return import_product_rows(read_product_rows(path), service);
}

} // namespace product_import
} // namespace vantorelle
