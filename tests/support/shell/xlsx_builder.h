#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vantorelle::testing {

using ZipEntries = QList<QPair<QString, QByteArray>>;

// Writes a ZIP archive with the given entries (deflated). False on failure.
bool write_zip(const QString& path, const ZipEntries& entries);

// A small workbook written the way spreadsheet programs write them: the
// sheets' part names deliberately do not follow the tab order, so only the
// relationships tell which part is which tab.
class XlsxBuilder {
public:
    // Adds a sheet whose <sheetData> holds the given XML (rows and cells).
    XlsxBuilder& add_sheet(const QString& name, const QString& sheet_data_xml);
    // Adds a sheet from plain values: QString as inline strings, numbers,
    // bool as booleans, null QVariant as a gap.
    XlsxBuilder& add_sheet_values(const QString& name, const QList<QVariantList>& rows);
    // The tab selected when the workbook was saved (omitted when unset).
    XlsxBuilder& set_active_tab(int tab);
    // The shared strings table (omitted when never set).
    XlsxBuilder& set_shared_strings_xml(const QString& sst_inner_xml);

    ZipEntries entries() const;
    bool write(const QString& path) const;

    // "A1"-style reference of a 1-based column and row.
    static QString reference(int column, int row);
    // A <row> element holding the values (see add_sheet_values).
    static QString row_xml(int row_number, const QVariantList& values);

private:
    struct Sheet {
        QString name;
        QString data;
    };
    QList<Sheet> m_sheets;
    int m_active_tab = -1;
    QString m_shared_strings;
    bool m_has_shared_strings = false;
};

} // namespace vantorelle::testing
