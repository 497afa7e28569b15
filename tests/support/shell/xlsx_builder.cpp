/*
 * Builds minimal XLSX workbooks in memory for tests and writes them as ZIP archives. Callers chain
 * add_sheet or add_sheet_values (which renders rows through row_xml and reference), may call
 * set_active_tab and set_shared_strings_xml, then call entries() to get the part list or write()
 * to put it on disk through write_zip. entries() numbers the worksheet parts in reverse tab order
 * and links tabs to parts only through relationship ids, so a reader that assumes sheet1.xml is
 * the first tab reads the wrong sheet.
 */
#include "support/shell/xlsx_builder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace vantorelle::testing {

namespace {

const char MAIN_NS[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char REL_NS[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char PKG_REL_NS[] = "http://schemas.openxmlformats.org/package/2006/relationships";

QString escaped(const QString& text)
{
    // toHtmlEscaped replaces <, >, & and the double quote, which is enough for both element text
    // and the double-quoted attributes this file writes.
    return text.toHtmlEscaped();
}

} // namespace

// Stops at the first entry that cannot be opened, fully written or closed without error and
// returns false; otherwise the archive's own close result decides success. Entries go into the
// archive in list order.
bool write_zip(const QString& path, const ZipEntries& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) {
        return false;
    }
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) {
            return false;
        }
        // A short write counts as failure, not just a negative return.
        if (file.write(data) != data.size()) {
            return false;
        }
        file.close();
        if (file.getZipError() != UNZ_OK) {
            return false;
        }
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

XlsxBuilder& XlsxBuilder::add_sheet(const QString& name, const QString& sheet_data_xml)
{
    m_sheets.append(Sheet{name, sheet_data_xml});
    return *this;
}

XlsxBuilder& XlsxBuilder::add_sheet_values(const QString& name, const QList<QVariantList>& rows)
{
    QString data;
    for (int i = 0; i < rows.size(); ++i) {
        data += row_xml(i + 1, rows.at(i));
    }
    return add_sheet(name, data);
}

XlsxBuilder& XlsxBuilder::set_active_tab(int tab)
{
    m_active_tab = tab;
    return *this;
}

XlsxBuilder& XlsxBuilder::set_shared_strings_xml(const QString& sst_inner_xml)
{
    m_shared_strings = sst_inner_xml;
    m_has_shared_strings = true;
    return *this;
}

QString XlsxBuilder::reference(int column, int row)
{
    QString letters;
    // Bijective base 26: the letter comes from (c - 1) % 26 and the rest from (c - 1) / 26. Column
    // 28 gives 'B', then c = 1 gives 'A', so "AB"; column 26 gives 'Z' and stops, so "Z". A column
    // of 0 or less adds no letters.
    for (int c = column; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row);
}

QString XlsxBuilder::row_xml(int row_number, const QVariantList& values)
{
    QString xml = QStringLiteral("<row r=\"%1\">").arg(row_number);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // The reference is taken from the value's position before gaps are skipped, so a null at
        // index 1 leaves the next value in column C rather than B.
        const QString ref = reference(i + 1, row_number);
        if (!value.isValid() || value.isNull()) {
            continue; // a gap: no cell at all
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            xml += QStringLiteral("<c r=\"%1\" t=\"b\"><v>%2</v></c>").arg(ref, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        // Only these three types become numeric cells; every other type, including unsigned
        // integers and dates, falls to the inline-string branch as its toString text.
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            xml += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, value.toString());
            break;
        default:
            xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                       .arg(ref, escaped(value.toString()));
            break;
        }
    }
    return xml + QStringLiteral("</row>");
}

ZipEntries XlsxBuilder::entries() const
{
    ZipEntries out;
    const int count = static_cast<int>(m_sheets.size());

    QString content_types = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    // Overrides are listed from the highest part number down, matching the order in which the loop
    // below creates the sheet parts.
    for (int i = 0; i < count; ++i) {
        content_types += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                                        "ContentType=\"application/vnd.openxmlformats-officedocument."
                                        "spreadsheetml.worksheet+xml\"/>")
                             .arg(count - i);
    }
    content_types += QStringLiteral("</Types>");
    out.append({QStringLiteral("[Content_Types].xml"), content_types.toUtf8()});

    out.append({QStringLiteral("_rels/.rels"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                               "<Relationships xmlns=\"%1\">"
                               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                               "</Relationships>")
                    .arg(PKG_REL_NS)
                    .toUtf8()});

    // Tab i is stored as sheet{count - i}.xml under relationship rId{10 + count - i}.
    QString workbook = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                      "<workbook xmlns=\"%1\" xmlns:r=\"%2\">")
                           .arg(MAIN_NS, REL_NS);
    // The default of -1 leaves out bookViews entirely, so no active tab is recorded.
    if (m_active_tab >= 0) {
        workbook += QStringLiteral("<bookViews><workbookView xWindow=\"0\" yWindow=\"0\" activeTab=\"%1\"/></bookViews>")
                        .arg(m_active_tab);
    }
    workbook += QStringLiteral("<sheets>");
    QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                  "<Relationships xmlns=\"%1\">")
                       .arg(PKG_REL_NS);
    // With three sheets, tab 0 becomes sheet3.xml under rId13 with sheetId 1, and tab 2 becomes
    // sheet1.xml under rId11 with sheetId 3. The sheet data is inserted unescaped, so it must
    // already be well-formed XML.
    for (int i = 0; i < count; ++i) {
        const int file_number = count - i;
        workbook += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>")
                        .arg(escaped(m_sheets.at(i).name))
                        .arg(i + 1)
                        .arg(10 + file_number);
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/worksheet\" Target=\"worksheets/sheet%2.xml\"/>")
                    .arg(10 + file_number)
                    .arg(file_number);
        out.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(file_number),
                    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                   "<worksheet xmlns=\"%1\" xmlns:r=\"%2\"><sheetData>%3</sheetData></worksheet>")
                        .arg(MAIN_NS, REL_NS, m_sheets.at(i).data)
                        .toUtf8()});
    }
    workbook += QStringLiteral("</sheets></workbook>");
    // rId3 cannot clash with the worksheet relationships, whose ids start at rId11 for part 1.
    if (m_has_shared_strings) {
        rels += QStringLiteral("<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
        out.append({QStringLiteral("xl/sharedStrings.xml"),
                    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                   "<sst xmlns=\"%1\">%2</sst>")
                        .arg(MAIN_NS, m_shared_strings)
                        .toUtf8()});
    }
    rels += QStringLiteral("</Relationships>");
    // The workbook and its relationships are appended last, after the parts they point to.
    out.append({QStringLiteral("xl/workbook.xml"), workbook.toUtf8()});
    out.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels.toUtf8()});
    return out;
}

bool XlsxBuilder::write(const QString& path) const
{
    return write_zip(path, entries());
}

} // namespace vantorelle::testing
