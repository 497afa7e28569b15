/*
 * These tests cover xlsx_reader::read_active_sheet, which returns the active sheet's rows as
 * QVariantLists with null in the gaps, and column_from_reference. Workbooks are built with
 * XlsxBuilder, or taken as its list of ZIP entries and edited by replacing or removing parts, to
 * produce moved, missing or broken package parts. Each write goes to a new numbered path inside
 * one temporary directory that lives as long as the test object. Failures must throw
 * XlsxReadError, whose message is checked by substring and must match what().
 */
#include "core/services/xlsx_reader.h"
#include "support/shell/xlsx_builder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantorelle;
using vantorelle::testing::XlsxBuilder;
using vantorelle::testing::ZipEntries;

using Rows = QList<QVariantList>;
Q_DECLARE_METATYPE(Rows)

namespace {

const QVariant NUL; // a gap

// The rows with every value reduced to "type:text", so that a number 5 and a
// text "5" never compare equal.
QStringList describe(const Rows& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& cell : row) {
            if (!cell.isValid() || cell.isNull()) {
                cells.append(QStringLiteral("null"));
            } else {
                cells.append(QString::fromLatin1(cell.metaType().name()) + u':' + cell.toString());
            }
        }
        out.append(u'[' + cells.join(QStringLiteral(", ")) + u']');
    }
    return out;
}

// Only the first entry with that name is replaced; if there is none the part is appended, so this
// can also add a part. The list is taken by value, so the caller's copy is unchanged.
ZipEntries replaced(ZipEntries entries, const QString& name, const QByteArray& data)
{
    for (auto& entry : entries) {
        if (entry.first == name) {
            entry.second = data;
            return entries;
        }
    }
    entries.append({name, data});
    return entries;
}

// Every entry with that name is removed, and a missing name leaves the list unchanged.
ZipEntries without(ZipEntries entries, const QString& name)
{
    entries.removeIf([&](const auto& entry) { return entry.first == name; });
    return entries;
}

// Wraps the rows in a minimal worksheet with the SpreadsheetML main namespace, so tests can swap
// in just the sheet data.
QByteArray sheet_xml(const QString& sheet_data)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<sheetData>%1</sheetData></worksheet>")
        .arg(sheet_data)
        .toUtf8();
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented before each use, so paths run book1.xlsx, book2.xlsx and so on, and no file
    // written in this test run is overwritten.
    int m_counter = 0;

    QString next_path() { return m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_counter)); }

    // Returns an empty path if the write fails, and callers check for that before reading.
    QString write(const XlsxBuilder& builder)
    {
        const QString path = next_path();
        return builder.write(path) ? path : QString();
    }

    QString write(const ZipEntries& entries)
    {
        const QString path = next_path();
        return testing::write_zip(path, entries) ? path : QString();
    }

private slots:
    // cellValues supplies three shared strings: index 1 joins its rich runs into "Białko (g)" with
    // the phonetic rPh text left out, and index 2 keeps its double blank. Whole numbers come back
    // as qlonglong and others as double (1E-3 gives 0.001). A formula gives its cached value, or
    // null if it has none, and an error cell gives its text. Missing cells and rows become nulls
    // and empty rows. Cells and rows without a reference continue from the previous one, so after
    // C2 the next cell is D2. An empty styled cell still widens the row. _x000D_ becomes a
    // carriage return.
    void cellValues_data()
    {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("shared strings, plain and rich")
            << "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
               "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
            << QStringList{"[QString:Nazwa, QString:Białko (g), QString:Ser  żółty]"};
        QTest::newRow("inline strings, plain and rich")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Kasza</t></is></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><r><t>Jaj</t></r><r><rPr><b/></rPr><t>ko</t></r></is></c></row>"
            << QStringList{"[QString:Kasza, QString:Jajko]"};
        QTest::newRow("numbers")
            << "<row r=\"1\"><c r=\"A1\"><v>61</v></c><c r=\"B1\" t=\"n\"><v>3.25</v></c>"
               "<c r=\"C1\"><v>1E-3</v></c><c r=\"D1\"><v>-7</v></c></row>"
            << QStringList{"[qlonglong:61, double:3.25, double:0.001, qlonglong:-7]"};
        QTest::newRow("booleans") << "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c></row>"
                                  << QStringList{"[bool:true, bool:false]"};
        QTest::newRow("formulas give their cached values")
            << "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:C1)</f><v>12.5</v></c>"
               "<c r=\"B1\" t=\"str\"><f>CONCAT(\"a\";\"b\")</f><v>ab</v></c>"
               "<c r=\"C1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
               "<c r=\"D1\"><f>1/0</f></c>"
               "<c r=\"E1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
            << QStringList{"[double:12.5, QString:ab, bool:true, null, QString:#DIV/0!]"};
        QTest::newRow("gaps stay gaps")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
               "<c r=\"D1\" t=\"inlineStr\"><is><t>d</t></is></c></row>"
               "<row r=\"3\"><c r=\"B3\"><v>2</v></c></row>"
            << QStringList{"[QString:a, null, null, QString:d]", "[]", "[null, qlonglong:2]"};
        QTest::newRow("sheet starting below row 1")
            << "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row>" << QStringList{"[]", "[]", "[qlonglong:1]"};
        QTest::newRow("cells and rows without references")
            << "<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>x</t></is></c></row>"
               "<row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
            << QStringList{"[qlonglong:1, QString:x]", "[null, null, qlonglong:3, qlonglong:4]"};
        QTest::newRow("empty styled cells widen the row")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\" s=\"3\"/></row>"
            << QStringList{"[qlonglong:1, null, null]"};
        QTest::newRow("escaped characters")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x000D_b &amp; &lt;c&gt;</t></is></c></row>"
            << QStringList{"[QString:a\rb & <c>]"};
        QTest::newRow("blanks preserved")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  Kod </t></is></c></row>"
            << QStringList{"[QString:  Kod ]"};
        QTest::newRow("empty sheet") << "" << QStringList{};
    }

    void cellValues()
    {
        QFETCH(QString, sheetData);
        QFETCH(QStringList, expected);
        XlsxBuilder book;
        book.add_sheet("Produkty", sheetData)
            .set_shared_strings_xml("<si><t>Nazwa</t></si>"
                                    "<si><r><t>Białko</t></r><r><rPr><i/></rPr><t xml:space=\"preserve\"> (g)</t></r>"
                                    "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>"
                                    "<si><t xml:space=\"preserve\">Ser  żółty</t></si>");
        const QString path = write(book);
        QVERIFY(!path.isEmpty());
        QCOMPARE(describe(xlsx_reader::read_active_sheet(path)), expected);
    }

    // Going by the row names, -1 writes no view, and a tab index past the last sheet falls back to
    // the first sheet, as does a missing view.
    void activeSheet_data()
    {
        QTest::addColumn<int>("activeTab");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no view: first sheet") << -1 << "[QString:pierwszy]";
        QTest::newRow("first") << 0 << "[QString:pierwszy]";
        QTest::newRow("second") << 1 << "[QString:drugi]";
        QTest::newRow("third") << 2 << "[QString:trzeci]";
        QTest::newRow("index past the last sheet: first") << 7 << "[QString:pierwszy]";
    }

    void activeSheet()
    {
        QFETCH(int, activeTab);
        QFETCH(QString, expected);
        XlsxBuilder book;
        book.add_sheet_values("A", {{"pierwszy"}})
            .add_sheet_values("B", {{"drugi"}})
            .add_sheet_values("C", {{"trzeci"}})
            .set_active_tab(activeTab);
        const QString path = write(book);
        QVERIFY(!path.isEmpty());
        QCOMPARE(describe(xlsx_reader::read_active_sheet(path)), QStringList{expected});
    }

    // The workbook is moved to xl/main.xml and can only be found through _rels/.rels. Its
    // relationships, stored next to it, point to the sheet with a target that starts with '/',
    // which is resolved from the package root.
    void relationshipTargetsResolve()
    {
        // An absolute target and a workbook found through the package
        // relationships under another name.
        XlsxBuilder book;
        book.add_sheet_values("A", {{"x"}});
        ZipEntries entries = book.entries();
        QByteArray workbook;
        for (const auto& [name, data] : entries) {
            if (name == QLatin1String("xl/workbook.xml")) {
                workbook = data;
            }
        }
        entries = without(entries, "xl/workbook.xml");
        entries = without(entries, "xl/_rels/workbook.xml.rels");
        entries.append({QStringLiteral("xl/main.xml"), workbook});
        entries.append({QStringLiteral("xl/_rels/main.xml.rels"),
                        QByteArray("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId11\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>")});
        entries = replaced(entries, "_rels/.rels",
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/officeDocument\" Target=\"xl/main.xml\"/></Relationships>");
        const QString path = write(entries);
        QVERIFY(!path.isEmpty());
        QCOMPARE(describe(xlsx_reader::read_active_sheet(path)), QStringList{"[QString:x]"});
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("messagePart");

        XlsxBuilder book;
        book.add_sheet_values("A", {{"Nazwa", "Kcal"}, {"Mleko", 61}});
        QTemporaryDir dir;
        const QString good = dir.filePath("good.xlsx");
        // Writes the entries to a scratch file and reads the bytes back, so each data row carries
        // a complete file image. The old file is removed first so leftover content can't remain.
        const auto zip_bytes = [&](const ZipEntries& entries) {
            const QString path = dir.filePath(QStringLiteral("tmp.xlsx"));
            QFile::remove(path);
            testing::write_zip(path, entries);
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        };
        const QByteArray valid = zip_bytes(book.entries());
        QVERIFY(valid.size() > 200);

        const QString damaged = "uszkodzony";
        const QString incomplete = "niekompletny";
        QTest::newRow("not a ZIP") << QByteArray("Nazwa;Kcal\nMleko;61\n") << damaged;
        QTest::newRow("empty file") << QByteArray() << damaged;
        QTest::newRow("truncated to half") << valid.left(valid.size() / 2) << damaged;
        // Removing the last 30 bytes cuts into the end of the archive while leaving every entry's
        // data in place.
        QTest::newRow("central directory cut off") << valid.left(valid.size() - 30) << damaged;
        // Scramble the compressed data of the sheet (the local header holds
        // the first copy of its name).
        QByteArray corrupted = valid;
        // The part name is 24 characters long, so this points just past the first copy of the
        // name. A failed indexOf gives 23, which the next check rejects. The loop then skips 4
        // bytes and XORs the next 36 with 0x5a.
        const qsizetype sheet_data = valid.indexOf("xl/worksheets/sheet1.xml") + 24;
        QVERIFY(sheet_data > 24);
        for (qsizetype i = sheet_data + 4; i < sheet_data + 40; ++i) {
            corrupted[i] = char(corrupted[i] ^ 0x5a);
        }
        QTest::newRow("damaged entry data") << corrupted << damaged;
        // Both the workbook and the package relationships that could point to it under another
        // name are removed; the missing-part cases expect the "niekompletny" message rather than
        // the one for damaged files.
        QTest::newRow("no workbook") << zip_bytes(without(without(book.entries(), "xl/workbook.xml"), "_rels/.rels"))
                                     << incomplete;
        QTest::newRow("no sheet part") << zip_bytes(without(book.entries(), "xl/worksheets/sheet1.xml")) << incomplete;
        QTest::newRow("no workbook relationships")
            << zip_bytes(without(book.entries(), "xl/_rels/workbook.xml.rels")) << incomplete;
        QTest::newRow("no sheets") << zip_bytes(replaced(book.entries(), "xl/workbook.xml",
                                                         "<workbook xmlns=\"http://schemas.openxmlformats.org/"
                                                         "spreadsheetml/2006/main\"><sheets/></workbook>"))
                                   << "arkusza";
        QTest::newRow("malformed sheet XML")
            << zip_bytes(replaced(book.entries(), "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">"))
            << damaged;
        // The nested entities would expand to 10×10×8 = 800 characters. A sheet that declares
        // entities in a DTD must be refused as damaged.
        QTest::newRow("entity expansion")
            << zip_bytes(replaced(book.entries(), "xl/worksheets/sheet1.xml",
                                  "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                  "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&c;</t></is>"
                                  "</c></row></sheetData></worksheet>"))
            << damaged;
        // The workbook built above has fewer than six shared strings, so index 5 is out of range.
        QTest::newRow("shared string index out of range")
            << zip_bytes(replaced(book.entries(), "xl/worksheets/sheet1.xml",
                                  sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")))
            << damaged;
        QTest::newRow("bad cell reference")
            << zip_bytes(replaced(book.entries(), "xl/worksheets/sheet1.xml",
                                  sheet_xml("<row r=\"1\"><c r=\"1A\"><v>5</v></c></row>")))
            << damaged;
        QTest::newRow("bad row number")
            << zip_bytes(replaced(book.entries(), "xl/worksheets/sheet1.xml",
                                  sheet_xml("<row r=\"-4\"><c r=\"A1\"><v>5</v></c></row>")))
            << damaged;
        // A target that climbs above the package root with ".." must be refused rather than
        // resolved.
        QTest::newRow("relationship climbing out of the archive")
            << zip_bytes(replaced(book.entries(), "xl/_rels/workbook.xml.rels",
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId11\" Type=\"worksheet\" Target=\"../../../etc/passwd\"/>"
                                  "</Relationships>"))
            << damaged;
    }

    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messagePart);
        // The bytes are written as they are, without going through the ZIP writer, so truncated
        // and corrupted images reach the reader unchanged.
        const QString path = next_path();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        try {
            const Rows rows = xlsx_reader::read_active_sheet(path);
            QFAIL(qPrintable(QStringLiteral("read %1 rows from a damaged file").arg(rows.size())));
        } catch (const XlsxReadError& error) {
            QVERIFY2(error.message().contains(messagePart), qPrintable(error.message()));
            // what() must carry the same text as message(), encoded as UTF-8.
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
    }

    void missingFileIsRefused()
    {
        // Both a file that doesn't exist and a path that is a directory must throw, not return an
        // empty sheet.
        QVERIFY_THROWS_EXCEPTION(XlsxReadError, xlsx_reader::read_active_sheet(m_dir.filePath("brak.xlsx")));
        QVERIFY_THROWS_EXCEPTION(XlsxReadError, xlsx_reader::read_active_sheet(m_dir.path()));
    }

    // With the limits set in limitsStopHostileSheets: row 1001 is past 1000 rows; AAA is column
    // 703, past 200; CV is column 3×26+22 = 100, so 40 rows each padded out to 100 cells give 4000
    // cells, past 3000, even though only 40 cells are written; 300000 characters of text exceed
    // 256 KiB for one part.
    void limitsStopHostileSheets_data()
    {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("row number past the limit") << "<row r=\"1001\"><c r=\"A1001\"><v>1</v></c></row>" << "wierszy";
        QTest::newRow("column past the limit") << "<row r=\"1\"><c r=\"AAA1\"><v>1</v></c></row>" << "kolumn";
        QString many;
        for (int r = 1; r <= 40; ++r) {
            many += QStringLiteral("<row r=\"%1\"><c r=\"CV%1\"><v>1</v></c></row>").arg(r);
        }
        QTest::newRow("too many cells with gaps") << many << "komórek";
        QTest::newRow("part larger than allowed")
            << QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c></row>")
                   .arg(QString(300000, u'x'))
            << "zbyt duży";
    }

    void limitsStopHostileSheets()
    {
        QFETCH(QString, sheetData);
        QFETCH(QString, messagePart);
        XlsxBuilder book;
        book.add_sheet("A", sheetData);
        const QString path = write(book);
        QVERIFY(!path.isEmpty());
        xlsx_reader::Limits limits;
        limits.max_entry_bytes = 256 * 1024;
        limits.max_rows = 1000;
        limits.max_columns = 200;
        limits.max_cells = 3000;
        try {
            xlsx_reader::read_active_sheet(path, limits);
            QFAIL("a sheet beyond the limits was read");
        } catch (const XlsxReadError& error) {
            QVERIFY2(error.message().contains(messagePart), qPrintable(error.message()));
        }
        // Within the default limits the same sheet reads.
        QVERIFY(!xlsx_reader::read_active_sheet(path).isEmpty());
    }

    void compressedBombIsStoppedAtTheLimit()
    {
        // 40 MB of one repeated cell compress to a few tens of kilobytes.
        QByteArray rows;
        const QByteArray row = "<row><c t=\"inlineStr\"><is><t>aaaaaaaaaaaaaaaa</t></is></c></row>";
        rows.reserve(40 * 1024 * 1024);
        // The row is appended until the part reaches at least 40 MiB; the size check on the
        // written file confirms that the content compresses well.
        while (rows.size() < 40 * 1024 * 1024) {
            rows += row;
        }
        XlsxBuilder book;
        book.add_sheet("A", "");
        const QString path = write(replaced(book.entries(), "xl/worksheets/sheet1.xml",
                                            "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"));
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        xlsx_reader::Limits limits;
        limits.max_entry_bytes = 4 * 1024 * 1024;
        // The limit of 4 MiB applies to the part's uncompressed size, so reading must throw rather
        // than return the rows.
        QVERIFY_THROWS_EXCEPTION(XlsxReadError, xlsx_reader::read_active_sheet(path, limits));
    }

    // Letters count in base 26 with A = 1: AA = 26+1 = 27, AZ = 26+26 = 52, XFD = 24×676+6×26+4 =
    // 16384. Lower case and '$' markers are accepted. A reference missing its row or column, with
    // digits before letters, a non-ASCII letter, trailing text, or too many letters gives 0.
    void columnFromReference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("column");
        QTest::newRow("A1") << "A1" << 1;
        QTest::newRow("Z9") << "Z9" << 26;
        QTest::newRow("AA10") << "AA10" << 27;
        QTest::newRow("AZ1") << "AZ1" << 52;
        QTest::newRow("XFD1048576") << "XFD1048576" << 16384;
        QTest::newRow("lower case") << "b2" << 2;
        QTest::newRow("absolute") << "$C$3" << 3;
        QTest::newRow("digits first") << "1A" << 0;
        QTest::newRow("no row") << "A" << 0;
        QTest::newRow("no column") << "12" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("non-ASCII letter") << "Ą1" << 0;
        QTest::newRow("trailing text") << "A1:B2" << 0;
        QTest::newRow("absurdly long") << "ZZZZZZZZZZ1" << 0;
    }

    void columnFromReference()
    {
        QFETCH(QString, reference);
        QFETCH(int, column);
        QCOMPARE(xlsx_reader::column_from_reference(reference), column);
    }
};

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "test_xlsx_reader.moc"
