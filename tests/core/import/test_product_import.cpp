/*
 * These tests check product import from start to finish: reading CSV and XLSX files into RawRow
 * lists of header/value pairs, mapping headers to product fields, turning cell values into
 * numbers, and writing the rows through ProductService into the database a ServicesFixture sets
 * up. Helpers write raw bytes into temporary files, look up a product by exact name with SQL, and
 * flatten a RawRow into "header=type:text" so each comparison checks the value's type as well as
 * its text. ImportCounts is compared positionally as added, updated, and rows skipped. Every added
 * or updated product leaves one "products" entry in the fixture's scopes, and a failed import
 * leaves none.
 */
#include "core/services/allergens.h"
#include "core/services/product_import.h"
#include "core/services/product_service.h"
#include "core/services/windows_1250.h"
#include "support/services/services_fixture.h"
#include "support/shell/xlsx_builder.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace vantorelle;
using product_import::ImportCounts;
using product_import::RawRow;
using testing::ServicesFixture;
using testing::XlsxBuilder;

namespace {

// Keeps the pairs in the order given, so data tables can write a row inline with its columns in
// file order.
RawRow row(std::initializer_list<QPair<QString, QVariant>> cells)
{
    return RawRow(cells);
}

// Returns the written file's path, or an empty string if the file can't be opened or not every
// byte is written.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// The product of that name, read straight from the database.
std::optional<Product> find(ServicesFixture& f, const QString& name)
{
    // The name must match exactly and deleted rows are not filtered out; if several rows match,
    // the first one returned is used, and the full Product is loaded through the fixture by id.
    QSqlQuery q = f.session().exec(QStringLiteral("SELECT id FROM products WHERE name = ?"), {name});
    if (!q.next()) {
        return std::nullopt;
    }
    return f.product(q.value(0).toLongLong());
}

// Headers appear exactly as stored, blanks included, so a test can see whether a reader trimmed
// them.
QString describe(const RawRow& raw)
{
    QStringList parts;
    for (const auto& [header, value] : raw) {
        // The metatype name goes in front of the text so that a qlonglong 1001 and a QString
        // "1001" produce different descriptions.
        const QString shown = value.isNull() ? QStringLiteral("null")
                                             : QString::fromLatin1(value.metaType().name()) + u':' + value.toString();
        parts.append(header + u'=' + shown);
    }
    return parts.join(QStringLiteral(" | "));
}

// The text as Polish Excel saves it: every character as its Windows-1250 byte.
QByteArray to_windows_1250(const QString& text)
{
    // For each UTF-16 unit, every byte value is tried through windows_1250::to_unicode, and the
    // search stops at the first match; a character with no byte becomes '?', which the caller then
    // rejects.
    QByteArray bytes;
    for (const QChar c : text) {
        int found = -1;
        for (int byte = 0; byte < 256 && found < 0; ++byte) {
            if (windows_1250::to_unicode(static_cast<unsigned char>(byte)) == c.unicode()) {
                found = byte;
            }
        }
        bytes.append(static_cast<char>(found < 0 ? '?' : found));
    }
    return bytes;
}

} // namespace

// These types must be registered before QTest::addColumn and QFETCH can carry them in data tables.
Q_DECLARE_METATYPE(RawRow)
Q_DECLARE_METATYPE(QList<RawRow>)
Q_DECLARE_METATYPE(ImportCounts)

class TestProductImport : public QObject {
    Q_OBJECT

private slots:
    // Blanks, no-break spaces and narrow no-break spaces between digits count as thousands
    // separators, and either a comma or a point works as the decimal mark; for example " 1 234,5 "
    // is expected to read as 1234.5. Anything else gives 0.0: mixed dot thousands with comma
    // decimals, a trailing unit, words, empty or blank text, null, booleans, and values that are
    // not finite or overflow a double.
    void toFloat_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal comma") << QVariant("3,2") << 3.2;
        QTest::newRow("thousands blank and decimal comma") << QVariant(" 1 234,5 ") << 1234.5;
        QTest::newRow("no-break space between thousands") << QVariant(QStringLiteral("2\u00a0700")) << 2700.0;
        QTest::newRow("narrow no-break space") << QVariant(QStringLiteral("2\u202f700,25")) << 2700.25;
        QTest::newRow("decimal point") << QVariant("12.75") << 12.75;
        QTest::newRow("negative") << QVariant("-3,5") << -3.5;
        QTest::newRow("exponent") << QVariant("1e3") << 1000.0;
        QTest::newRow("whole number cell") << QVariant(qlonglong(61)) << 61.0;
        QTest::newRow("fraction cell") << QVariant(0.125) << 0.125;
        QTest::newRow("dot thousands and comma decimals") << QVariant("1.234,5") << 0.0;
        QTest::newRow("text") << QVariant("brak") << 0.0;
        QTest::newRow("unit after the number") << QVariant("12 g") << 0.0;
        QTest::newRow("empty text") << QVariant("") << 0.0;
        QTest::newRow("blanks only") << QVariant("   ") << 0.0;
        QTest::newRow("null") << QVariant() << 0.0;
        QTest::newRow("boolean") << QVariant(true) << 0.0;
        QTest::newRow("not a number") << QVariant("nan") << 0.0;
        QTest::newRow("infinity") << QVariant("inf") << 0.0;
        QTest::newRow("huge") << QVariant("1e999") << 0.0;
    }

    void toFloat()
    {
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        QCOMPARE(product_import::_to_float(value), expected);
    }

    // Headers are expected to match after trimming and collapsing inner runs of whitespace,
    // ignoring case and Polish diacritics ("Bialko"), and with or without a unit suffix such as
    // "(g)" or "%". Several spellings can map to one field (both "Nr" and "Kod Produktu" give
    // code). Removing the inner blank ("Kodproduktu"), an unlisted header, or an empty header maps
    // to the empty string.
    void headers_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("field");
        QTest::newRow("Nazwa") << "Nazwa" << "name";
        QTest::newRow("Kod Produktu with extra blanks") << "  Kod   Produktu \t" << "code";
        QTest::newRow("Białko (g)") << "Białko (g)" << "protein_total";
        QTest::newRow("BIAŁKO OGÓŁEM") << "BIAŁKO OGÓŁEM" << "protein_total";
        QTest::newRow("bialko without diacritics") << "Bialko" << "protein_total";
        QTest::newRow("Odpadki %") << "Odpadki %" << "waste_percentage";
        QTest::newRow("Wartość energetyczna (kcal)") << "Wartość energetyczna (kcal)" << "kcal";
        QTest::newRow("kJ") << "kJ" << "energy_kj";
        QTest::newRow("Węglowodany ogółem") << "Węglowodany ogółem" << "carbs_total";
        QTest::newRow("Tłuszcz (g)") << "Tłuszcz (g)" << "fat_total";
        QTest::newRow("Woda") << "Woda" << "water";
        QTest::newRow("Kategoria zamówień") << "Kategoria zamówień" << "order_category";
        QTest::newRow("Dostawca") << "Dostawca" << "order_category";
        QTest::newRow("Alergeny") << "Alergeny" << "allergens";
        QTest::newRow("Nr") << "Nr" << "code";
        QTest::newRow("inner blank missing") << "Kodproduktu" << "";
        QTest::newRow("other header") << "Cena" << "";
        QTest::newRow("column name not listed") << "fiber" << "";
        QTest::newRow("empty") << "" << "";
    }

    void headers()
    {
        QFETCH(QString, header);
        QFETCH(QString, field);
        QCOMPARE(product_import::field_for_header(header), field);
    }

    // Only the last suffix counts, so "produkty.csv.bak" is refused. The file body is valid CSV,
    // so the refusal can only come from the name.
    void unsupportedExtensionIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("txt") << "produkty.txt";
        QTest::newRow("xls") << "produkty.xls";
        QTest::newRow("csv in the middle") << "produkty.csv.bak";
        QTest::newRow("none") << "produkty";
    }

    void unsupportedExtensionIsRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = write_file(dir, name, "Nazwa;Kcal\nMleko;61\n");
        try {
            product_import::read_product_rows(path);
            QFAIL("an unsupported file was read");
        } catch (const ProductImportError& error) {
            // The exact message is compared, so changing its wording will break this test.
            QCOMPARE(error.message(), QStringLiteral("Obsługiwane formaty to CSV i XLSX."));
        }
    }

    // The header row is not counted, so each file has one data row whether the extension is
    // upper-case or mixed-case.
    void extensionIsComparedWithoutCase()
    {
        QTemporaryDir dir;
        const QString csv = write_file(dir, "PRODUKTY.CSV", "Nazwa;Kcal\nMleko;61\n");
        QCOMPARE(product_import::read_product_rows(csv).size(), 1);
        XlsxBuilder book;
        book.add_sheet_values("A", {{"Nazwa"}, {"Mleko"}});
        const QString xlsx = dir.filePath("Produkty.XlSx");
        QVERIFY(book.write(xlsx));
        QCOMPARE(product_import::read_product_rows(xlsx).size(), 1);
    }

    // Semicolon, comma and tab all act as delimiters here. Short rows are padded with nulls up to
    // the header count, and cells beyond it are dropped. A repeated header keeps its first
    // position but takes the last value. Headers are not trimmed, and the three leading bytes do
    // not become part of the first header. A file with only a header, or an empty file, gives no
    // rows. CSV values are always QString.
    void readCsvRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("missing trailing cells are null, extra cells dropped")
            << QByteArray("Nazwa;Kcal;Woda\nMleko\nSer;1;2;3;4\n")
            << QStringList{"Nazwa=QString:Mleko | Kcal=null | Woda=null", "Nazwa=QString:Ser | Kcal=QString:1 | Woda=QString:2"};
        QTest::newRow("header written twice: first place, last value")
            << QByteArray("Nazwa,Kcal,Nazwa\nA,1,B\n") << QStringList{"Nazwa=QString:B | Kcal=QString:1"};
        QTest::newRow("headers as written") << QByteArray("\xef\xbb\xbf Nazwa \tKcal\nA\t1\n")
                                            << QStringList{" Nazwa =QString:A | Kcal=QString:1"};
        QTest::newRow("header only") << QByteArray("Nazwa;Kcal\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }

    void readCsvRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QList<RawRow> rows = product_import::read_product_rows(write_file(dir, "p.csv", bytes));
        QStringList described;
        for (const RawRow& r : rows) {
            described.append(describe(r));
        }
        QCOMPARE(described, expected);
    }

    // The active tab is 1, so the second sheet is read and the first is ignored. A null header
    // cell gives an empty header name and the number 2026 gives "2026". The sixth cell of row 2
    // has no header and is dropped. The missing row 3 becomes an empty RawRow. Row 4 keeps only as
    // many entries as it has cells, so no Kcal entry appears. Numeric cells keep their qlonglong
    // or double types.
    void readXlsxRows()
    {
        QTemporaryDir dir;
        XlsxBuilder book;
        book.add_sheet_values("Inny", {{"Nazwa"}, {"nie ten arkusz"}})
            .add_sheet("Produkty",
                       XlsxBuilder::row_xml(1, {"Kod", QVariant(), 2026, "Nazwa", "Kcal"})
                           + XlsxBuilder::row_xml(2, {qlonglong(1001), "x", "y", "Mleko", 61.5, "poza nagłówkami"})
                           + XlsxBuilder::row_xml(4, {QVariant(), QVariant(), QVariant(), "Ser"}))
            .set_active_tab(1);
        const QString path = dir.filePath("p.xlsx");
        QVERIFY(book.write(path));
        const QList<RawRow> rows = product_import::read_product_rows(path);
        QStringList described;
        for (const RawRow& r : rows) {
            described.append(describe(r));
        }
        QCOMPARE(described, (QStringList{
                                "Kod=qlonglong:1001 | =QString:x | 2026=QString:y | Nazwa=QString:Mleko | Kcal=double:61.5",
                                "",
                                "Kod=null | =null | 2026=null | Nazwa=QString:Ser",
                            }));
    }

    void damagedFilesFailWithAPolishMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("messagePart");
        // These bytes decode as neither UTF-8 nor Windows-1250, so the reader has no encoding to
        // fall back on.
        QTest::newRow("CSV neither UTF-8 nor Windows-1250") << "p.csv" << QByteArray("Nazwa;\x81\x02\n") << "UTF-8";
        QTest::newRow("XLSX not a workbook") << "p.xlsx" << QByteArray("Nazwa;Kcal\n") << "uszkodzony";
    }

    // The file is read before anything is written, so the checks after the catch require both an
    // empty products table and no recorded scopes.
    void damagedFilesFailWithAPolishMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString path = write_file(dir, name, bytes);
        ServicesFixture f;
        ProductService svc(&f.session());
        try {
            product_import::import_products_file(path, &svc);
            QFAIL("a damaged file was imported");
        } catch (const ProductImportError& error) {
            QVERIFY2(error.message().contains(messagePart), qPrintable(error.message()));
        }
        QCOMPARE(f.count("products"), 0);
        QVERIFY(f.scopes().isEmpty());
    }

    // The sample uses CRLF line ends, typographic quotes, an empty category cell, and a quoted
    // allergen cell containing the semicolon delimiter.
    void windows1250FileImportsWithPolishNames()
    {
        QTemporaryDir dir;
        const QString text = QStringLiteral(
            "Kod produktu;Nazwa produktu;Wartość energetyczna (kcal);Kategoria zamówień;Alergeny\r\n"
            "RYB-001;Łosoś wędzony;\"162,5\";MROŻONKI;ryby\r\n"
            "ZUP-002;Żurek śląski „domowy”;45;;\"MLEKO; zboża zawierające gluten\"\r\n"
            "WAR-003;Źdźbła szczypiorku;32;JARZYNY;\r\n");
        const QByteArray bytes = to_windows_1250(text);
        QVERIFY2(!bytes.contains('?'), "the sample has a letter Windows-1250 lacks");
        // Decoding as UTF-8 and encoding again changes the bytes, which shows the file is not
        // valid UTF-8 and the reader has to fall back to Windows-1250.
        QVERIFY(QString::fromUtf8(bytes).toUtf8() != bytes); // really not UTF-8
        const QString path = write_file(dir, "produkty.csv", bytes);

        product_import::ReadInfo read;
        const QList<RawRow> rows = product_import::read_product_rows(path, &read);
        QVERIFY(read.windows_1250);
        ServicesFixture f;
        ProductService svc(&f.session());
        // The same rows import without the ReadInfo; it only reports which encoding was used.
        QCOMPARE(product_import::import_product_rows(rows, &svc), (ImportCounts{3, 0, 0}));

        const auto salmon = find(f, "Łosoś wędzony");
        QVERIFY(salmon.has_value());
        QCOMPARE(salmon->kcal, 162.5);
        QCOMPARE(salmon->order_category.value_or(QString()), QStringLiteral("MROŻONKI"));
        QCOMPARE(allergens::normalize(salmon->allergens.value_or(QString())), QStringLiteral("Ryby"));
        const auto soup = find(f, "Żurek śląski „domowy”");
        QVERIFY(soup.has_value());
        // Normalization expects "MLEKO; zboża zawierające gluten" to become the canonical names in
        // sorted order, "Gluten, Mleko".
        QCOMPARE(allergens::normalize(soup->allergens.value_or(QString())), QStringLiteral("Gluten, Mleko"));
        QVERIFY(find(f, "Źdźbła szczypiorku").has_value());

        // A UTF-8 file says nothing about its encoding.
        product_import::ReadInfo utf8;
        QCOMPARE(product_import::read_product_rows(write_file(dir, "utf8.csv", text.toUtf8()), &utf8).size(), 3);
        QVERIFY(!utf8.windows_1250);
    }

    // The expected names show that CSV quoting in this file keeps a quote pair and a semicolon
    // inside a name, and the comma in "3,2%" stays part of the name rather than being read as a
    // number.
    void semicolonFileWithDecimalCommas()
    {
        ServicesFixture f;
        ProductService svc(&f.session());
        const ImportCounts counts = product_import::import_products_file(
            testing::test_data_path("import/products_semicolon_bom.csv"), &svc);
        QCOMPARE(counts, (ImportCounts{2, 0, 0}));
        const auto milk = find(f, "Mleko 3,2%");
        QVERIFY(milk.has_value());
        QCOMPARE(milk->kcal, 61.0);
        QCOMPARE(milk->protein_total, 3.2);
        const auto cheese = find(f, "Ser \"Gouda\"; plastry");
        QVERIFY(cheese.has_value());
        QCOMPARE(cheese->kcal, 356.0);
        QCOMPARE(cheese->protein_total, 25.5);
        QCOMPARE(f.scopes(), (QStringList{"products", "products"}));
    }

    // Rows are matched first by code ignoring case ("m1" finds M1, and the stored code becomes
    // "m1"), then by name after trimming and ignoring case. A column that is absent leaves the
    // stored value as it is, while an empty or null cell sets a number to 0 or clears the code.
    // Rows are applied in order, so a second row with the same new name or code updates what the
    // first row added. A row without a usable name is skipped even when its code matches. When two
    // headers map to one field, the rightmost wins. Deleted products never match.
    void matching_data()
    {
        // Existing: "Mleko" (code M1, kcal 50, protein 3.4) and "Ser" (code S1).
        QTest::addColumn<QList<RawRow>>("rows");
        QTest::addColumn<ImportCounts>("counts");
        QTest::addColumn<QString>("expectMilk"); // code|kcal|protein of the product named Mleko
        QTest::addColumn<int>("products"); // rows of the table, the deleted "Stary" included

        QTest::newRow("new code, known name: update and take the code")
            << QList<RawRow>{row({{"Kod", "M9"}, {"Nazwa", " mleko "}, {"Kcal", "60"}})} << ImportCounts{0, 1, 0}
            << "M9|60|3.4" << 3;
        QTest::newRow("code wins over name")
            << QList<RawRow>{row({{"Kod", "m1"}, {"Nazwa", "Ser"}, {"Kcal", "70"}})} << ImportCounts{0, 1, 0}
            << "m1|70|3.4" << 3;
        QTest::newRow("missing columns leave values, empty cells clear them")
            << QList<RawRow>{row({{"Nazwa", "Mleko"}, {"Kcal", ""}})} << ImportCounts{0, 1, 0} << "M1|0|3.4" << 3;
        QTest::newRow("null cell clears too")
            << QList<RawRow>{row({{"Nazwa", "Mleko"}, {"Białko", QVariant()}})} << ImportCounts{0, 1, 0} << "M1|50|0"
            << 3;
        QTest::newRow("empty code cell clears the code")
            << QList<RawRow>{row({{"Kod", ""}, {"Nazwa", "Mleko"}})} << ImportCounts{0, 1, 0} << "|50|3.4" << 3;
        QTest::newRow("same new name twice: one added, then updated")
            << QList<RawRow>{row({{"Nazwa", "Kefir"}, {"Kcal", "40"}}), row({{"Nazwa", "KEFIR"}, {"Kcal", "41"}})}
            << ImportCounts{1, 1, 0} << "M1|50|3.4" << 4;
        QTest::newRow("same new code twice under other names")
            << QList<RawRow>{row({{"Kod", "K7"}, {"Nazwa", "Kefir"}}), row({{"Kod", "k7"}, {"Nazwa", "Kefir naturalny"}})}
            << ImportCounts{1, 1, 0} << "M1|50|3.4" << 4;
        // The row with code M1 but no name column is skipped too, so a code alone is not enough to
        // update.
        QTest::newRow("rows without a name are skipped")
            << QList<RawRow>{row({{"Nazwa", "  "}, {"Kcal", "1"}}), row({}), row({{"Kod", "M1"}, {"Kcal", "5"}}),
                             row({{"Cena", "Mleko"}})}
            << ImportCounts{0, 0, 4} << "M1|50|3.4" << 3;
        // "Nazwa" and "name" both map to the name field, and "kcal" and "Energia (kcal)" both map
        // to kcal; the later column gives "Mleko" and 2.
        QTest::newRow("two columns for one field: the right one wins")
            << QList<RawRow>{row({{"Nazwa", "Ser"}, {"name", "Mleko"}, {"kcal", "1"}, {"Energia (kcal)", "2"}})}
            << ImportCounts{0, 1, 0} << "M1|2|3.4" << 3;
        QTest::newRow("other columns ignored")
            << QList<RawRow>{row({{"Nazwa", "Mleko"}, {"Cena", "4,99"}, {"fiber", "3"}, {"Kcal", "55"}})}
            << ImportCounts{0, 1, 0} << "M1|55|3.4" << 3;
        QTest::newRow("deleted products are not matched")
            << QList<RawRow>{row({{"Nazwa", "Stary"}})} << ImportCounts{1, 0, 0} << "M1|50|3.4" << 4;
    }

    void matching()
    {
        QFETCH(QList<RawRow>, rows);
        QFETCH(ImportCounts, counts);
        QFETCH(QString, expectMilk);
        QFETCH(int, products);
        ServicesFixture f;
        // The id is kept because some rows rename the product it points to, so reading it back by
        // name would not work.
        const qint64 milk_id = f.add_product("Mleko", {{"code", "M1"}, {"kcal", 50.0}, {"protein_total", 3.4}});
        f.add_product("Ser", {{"code", "S1"}, {"kcal", 356.0}});
        f.add_product("Stary", {{"deleted", 1}});
        ProductService svc(&f.session());

        QCOMPARE(product_import::import_product_rows(rows, &svc), counts);
        const Product milk = *f.product(milk_id);
        // arg(double) uses the 'g' format, so 60.0 prints as "60" and 0.0 as "0", which is what
        // the expected strings assume.
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(milk.code.value_or(QString())).arg(milk.kcal).arg(milk.protein_total),
                 expectMilk);
        QCOMPARE(f.count("products"), products);
        // Each added or updated product records exactly one scope, and skipped rows record none.
        QCOMPARE(f.scopes().size(), counts.added + counts.updated);
    }

    // Code and category text is trimmed (" 1001 " becomes "1001"). Allergens are stored as
    // written, without normalizing. A new product is marked dirty.
    void newProductTakesEveryRecognisedField()
    {
        ServicesFixture f;
        ProductService svc(&f.session());
        const QList<RawRow> rows{row({{"Kod produktu", " 1001 "},
                                      {"Nazwa", " Jogurt naturalny "},
                                      {"kcal", "60"},
                                      {"kJ", "251"},
                                      {"Białko (g)", "4,3"},
                                      {"Tłuszcz", "3"},
                                      {"Węglowodany", "5,2"},
                                      {"Woda", "86"},
                                      {"Odpadki (%)", "0"},
                                      {"Kategoria", " NABIAŁ "},
                                      {"Alergeny", "mleko"}})};
        QCOMPARE(product_import::import_product_rows(rows, &svc), (ImportCounts{1, 0, 0}));
        const Product p = *find(f, "Jogurt naturalny");
        QCOMPARE(p.code.value_or(QString()), QStringLiteral("1001"));
        QCOMPARE(p.kcal, 60.0);
        QCOMPARE(p.energy_kj, 251.0);
        QCOMPARE(p.protein_total, 4.3);
        QCOMPARE(p.fat_total, 3.0);
        QCOMPARE(p.carbs_total, 5.2);
        QCOMPARE(p.water, 86.0);
        QCOMPARE(p.waste_percentage, 0.0);
        QCOMPARE(p.order_category.value_or(QString()), QStringLiteral("NABIAŁ"));
        QCOMPARE(p.allergens.value_or(QString()), QStringLiteral("mleko"));
        QCOMPARE(p.dirty, 1);
    }

    void xlsxFileImports()
    {
        QTemporaryDir dir;
        XlsxBuilder book;
        // Row 3 is written by hand to cover a numeric code, a shared-string name built from two
        // rich runs ("Marchew" plus " myta"), and a formula cell whose cached value 41 is used.
        // Row 6 has only empty cells.
        book.add_sheet("Produkty",
                       XlsxBuilder::row_xml(1, {"Nr", "Nazwa produktu", "Energia (kcal)", "Odpadki %"})
                           + XlsxBuilder::row_xml(2, {qlonglong(1001), "Ziemniaki", qlonglong(77), 0.2})
                           + "<row r=\"3\"><c r=\"A3\"><v>1002</v></c><c r=\"B3\" t=\"s\"><v>0</v></c>"
                             "<c r=\"C3\"><f>10*4.1</f><v>41</v></c></row>"
                           + XlsxBuilder::row_xml(6, {"", ""}))
            .set_shared_strings_xml("<si><r><t>Marchew</t></r><r><t xml:space=\"preserve\"> myta</t></r></si>");
        const QString path = dir.filePath("produkty.xlsx");
        QVERIFY(book.write(path));

        ServicesFixture f;
        // Carrot is matched by the name joined from the shared-string runs. Its water stays 88
        // because the sheet has no water column, and its kcal of 1 is replaced.
        const qint64 carrot = f.add_product("Marchew myta", {{"kcal", 1.0}, {"water", 88.0}});
        ProductService svc(&f.session());
        // Rows 4 and 5 are missing from the sheet and row 6 has no name.
        QCOMPARE(product_import::import_products_file(path, &svc), (ImportCounts{1, 1, 3}));
        const Product potato = *find(f, "Ziemniaki");
        QCOMPARE(potato.code.value_or(QString()), QStringLiteral("1001"));
        QCOMPARE(potato.kcal, 77.0);
        QCOMPARE(potato.waste_percentage, 0.2);
        const Product updated = *f.product(carrot);
        QCOMPARE(updated.code.value_or(QString()), QStringLiteral("1002"));
        QCOMPARE(updated.kcal, 41.0);
        QCOMPARE(updated.water, 88.0);
    }

    // With no service passed, import_product_rows still writes to the database the fixture opened,
    // which find then reads.
    void withoutAServiceUsesItsOwn()
    {
        ServicesFixture f;
        const ImportCounts counts =
            product_import::import_product_rows({row({{"Nazwa", "Kasza jaglana"}, {"Kcal", "346"}})});
        QCOMPARE(counts, (ImportCounts{1, 0, 0}));
        const auto p = find(f, "Kasza jaglana");
        QVERIFY(p.has_value());
        QCOMPARE(p->kcal, 346.0);
    }
};

QTEST_GUILESS_MAIN(TestProductImport)
#include "test_product_import.moc"
