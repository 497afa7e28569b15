// Product import of a large workbook: 20 000 products in one XLSX sheet,
// imported into an empty catalogue (all adds, reading the file included),
// against the floor of 20 000 single-row INSERT transactions of the same
// products through a session of the same connection settings (WAL,
// synchronous NORMAL), one prepared statement, each row committed on its own,
// as the import commits every add. Import and floor alternate, each on a
// fresh database, round by round; the ratio is taken round by round.
// Also shown: reading the workbook alone and importing it again over the
// full catalogue (all updates).
//
// Usage: bench_import [rounds]   (default 5)
// Last line: "ratio: X.XX", the median of the rounds' import / floor.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/uid.h"
#include "core/services/product_import.h"
#include "core/services/product_service.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace vantorelle;

namespace {

// Row count of the generated sheet. main expects exactly this many adds from the first import and
// exactly this many updates from the second.
constexpr int PRODUCTS = 20000;

// Seven entries, indexed by i % 7 in both the sheet and the floor, so both write the same
// categories. The last, empty entry leaves every seventh product without category text.
const char* const CATEGORIES[] = {"MASARNIA", "NABIAŁ", "ARTYKUŁY SYPKIE", "JARZYNY", "DRÓB", "MROŻONKI", ""};

// Builds one inline-string cell. toHtmlEscaped escapes &, < and quotes so the text stays valid
// XML.
QString cell_text(const QString& ref, const QString& text)
{
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, text.toHtmlEscaped());
}

// Numbers are written with up to 10 significant digits, e.g. 2928.8 stays as written and 20 prints
// as 20.
QString cell_number(const QString& ref, double value)
{
    return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, QString::number(value, 'g', 10));
}

// Builds the worksheet part in memory: a header row in row 1, then one row per product from row 2,
// in columns A to K.
QByteArray sheet_xml()
{
    static const QStringList headers{"Kod produktu", "Nazwa produktu", "Kcal", "kJ", "Białko (g)", "Tłuszcz (g)",
                                     "Węglowodany", "Woda", "Odpadki %", "Kategoria", "Alergeny"};
    QString xml;
    // Reserves about 700 characters per row (14 million for 20 000 products), so appending does
    // not keep reallocating.
    xml.reserve(PRODUCTS * 700);
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<sheetData><row r=\"1\">");
    for (int c = 0; c < headers.size(); ++c) {
        // Column letters come from 'A' + c, which covers single letters only. The 11 headers map
        // to A through K.
        xml += cell_text(QChar(u'A' + c) + QStringLiteral("1"), headers.at(c));
    }
    xml += QStringLiteral("</row>");
    for (int i = 0; i < PRODUCTS; ++i) {
        const QString row = QString::number(i + 2);
        // kcal stays within 20..719, and kJ is kcal times 4.184 rounded, e.g. i=1 gives 57 kcal
        // and 238 kJ.
        const double kcal = 20 + (i * 37) % 700;
        xml += QStringLiteral("<row r=\"%1\">").arg(row);
        xml += cell_text(QStringLiteral("A") + row, QStringLiteral("P-%1").arg(i, 5, 10, QChar(u'0')));
        xml += cell_text(QStringLiteral("B") + row, QStringLiteral("Produkt żywnościowy nr %1").arg(i));
        xml += cell_number(QStringLiteral("C") + row, kcal);
        xml += cell_number(QStringLiteral("D") + row, std::round(kcal * 4.184));
        // Protein, fat and carbohydrate values are tenths from modular counters, e.g. i % 250 /
        // 10.0 spans 0.0 to 24.9.
        xml += cell_number(QStringLiteral("E") + row, (i % 250) / 10.0);
        xml += cell_number(QStringLiteral("F") + row, (i % 300) / 10.0);
        xml += cell_number(QStringLiteral("G") + row, (i % 800) / 10.0);
        xml += cell_number(QStringLiteral("H") + row, 10 + (i % 80));
        xml += cell_number(QStringLiteral("I") + row, i % 35);
        xml += cell_text(QStringLiteral("J") + row, QString::fromUtf8(CATEGORIES[i % 7]));
        // Every fifth product carries allergen text. The others get an empty inline string.
        xml += cell_text(QStringLiteral("K") + row, i % 5 == 0 ? QStringLiteral("gluten, mleko") : QString());
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");
    // Encoded as UTF-8 to match the encoding declared in the XML header.
    return xml.toUtf8();
}

// Writes a minimal XLSX package: content types, the package relationship to the workbook, a
// workbook naming one sheet, that sheet's relationship, and the sheet itself. Returns false at the
// first failed open or short write.
bool write_workbook(const QString& path)
{
    const QList<QPair<QString, QByteArray>> entries{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Produkty\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet_xml()},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) {
        return false;
    }
    // Each entry is opened as its own QuaZipFile on the same archive and closed before the next
    // entry is opened.
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(data) != data.size()) {
            return false;
        }
        file.close();
    }
    zip.close();
    // Success is judged by the archive's error state after close, in addition to the per-entry
    // checks.
    return zip.getZipError() == UNZ_OK;
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

// Sorts a copy. The median is the element at size/2, so an even count gives the upper middle
// value, e.g. 4 rounds pick index 2. At least one value is required, which rounds ≥ 1 ensures.
Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

QString spread_text(const Spread& s, int decimals = 0)
{
    return QStringLiteral("min %1, median %2, max %3")
        .arg(QString::number(s.min, 'f', decimals), QString::number(s.median, 'f', decimals),
             QString::number(s.max, 'f', decimals));
}

double elapsed_ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The floor: every product of the sheet as one INSERT of the full row in a
// transaction of its own, through one prepared statement.
void insert_single_row_commits(db::Session& session)
{
    // The full products row. The values list below must match these 35 columns in both order and
    // count.
    static const QStringList columns{
        "code", "name", "name_en", "name_systematic", "waste_percentage", "energy_kj", "kcal", "energy_kj_1169",
        "energy_kcal_1169", "water", "protein_total", "protein_animal", "protein_plant", "protein_1169", "fat_total",
        "fat_saturated", "carbs_total", "carbs_digestible", "fiber", "ash", "cholesterol", "allergens",
        "order_category", "minerals_json", "vitamins_json", "fatty_acids_saturated_json",
        "fatty_acids_monounsaturated_json", "fatty_acids_polyunsaturated_json", "amino_acids_json",
        "carbs_detail_json", "energy_percent_json", "uid", "updated_at", "dirty", "deleted"};
    // One ? placeholder per column, so the statement is prepared once and then bound with 35
    // values per row.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery insert = session.prepare(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                           .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    const QString empty = QStringLiteral("");
    const QString no_map = QStringLiteral("{}");
    // The values mirror sheet_xml field for field: code, name, waste, kJ, kcal, water, protein,
    // fat, carbohydrates, allergens and category. Columns the sheet lacks get zeros, empty strings
    // or "{}".
    for (int i = 0; i < PRODUCTS; ++i) {
        const double kcal = 20 + (i * 37) % 700;
        const QString category = QString::fromUtf8(CATEGORIES[i % 7]);
        const QVariantList values{QStringLiteral("P-%1").arg(i, 5, 10, QChar(u'0')),
                                  QStringLiteral("Produkt żywnościowy nr %1").arg(i),
                                  empty, empty, double(i % 35), std::round(kcal * 4.184), kcal, 0.0, 0.0,
                                  double(10 + (i % 80)), (i % 250) / 10.0, 0.0, 0.0, 0.0, (i % 300) / 10.0, 0.0,
                                  (i % 800) / 10.0, 0.0, 0.0, 0.0, 0.0,
                                  i % 5 == 0 ? QStringLiteral("gluten, mleko") : empty, category, no_map, no_map,
                                  no_map, no_map, no_map, no_map, no_map, no_map, new_uid(), QVariant(), 1, 0};
        // A transaction per row makes every insert its own commit, the same pattern as the
        // import's adds.
        db::Transaction tx(session);
        session.run(insert, values);
        // finish() releases the statement's result before the commit, leaving it ready to be bound
        // for the next row.
        insert.finish();
        tx.commit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // With no argument, 5 rounds are run. A non-numeric argument converts to 0 and is clamped to
    // 1.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("produkty.xlsx"));
    // The workbook is written once and then read by every import turn of every round.
    if (!dir.isValid() || !write_workbook(path)) {
        std::fputs("Nie można zapisać skoroszytu testowego.\n", stderr);
        return 1;
    }

    std::vector<double> read_times;
    std::vector<double> add_times;
    std::vector<double> update_times;
    std::vector<double> floor_times;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double add_ms = 0;
        double floor_ms = 0;
        // Import and floor take turns at going first.
        for (int turn = 0; turn < 2; ++turn) {
            // Import goes first in even rounds and the floor goes first in odd rounds: in round 0,
            // turn 0 is the import; in round 1, turn 0 is the floor.
            const bool import_turn = (turn == 0) == (round % 2 == 0);
            // Each turn gets its own TestEnvironment and a freshly initialised database, so
            // neither side sees the other's rows. dispose_all runs before the environment goes out
            // of scope.
            testing::TestEnvironment env;
            db::init_db();
            QElapsedTimer timer;
            if (import_turn) {
                ProductService service;
                timer.start();
                // Only this first import, into the empty catalogue, is the time compared with the
                // floor. Reading and the second import are timed afterwards on the same database.
                const product_import::ImportCounts added = product_import::import_products_file(path, &service);
                add_ms = elapsed_ms(timer);

                timer.restart();
                const QList<product_import::RawRow> rows = product_import::read_product_rows(path);
                read_times.push_back(elapsed_ms(timer));

                timer.restart();
                // The second import runs over the now full catalogue, where every row is expected
                // to become an update.
                const product_import::ImportCounts updated = product_import::import_products_file(path, &service);
                update_times.push_back(elapsed_ms(timer));
                // The expected counts put PRODUCTS first for the adding import and second for the
                // updating one. Any other outcome, or a row count other than PRODUCTS, ends the
                // run with status 1.
                if (rows.size() != PRODUCTS || added != product_import::ImportCounts{PRODUCTS, 0, 0}
                    || updated != product_import::ImportCounts{0, PRODUCTS, 0}) {
                    std::fputs("Nieoczekiwane liczby importu.\n", stderr);
                    return 1;
                }
            } else {
                db::Session session;
                timer.start();
                insert_single_row_commits(session);
                floor_ms = elapsed_ms(timer);
                // Confirms that the floor wrote all 20 000 products before its time is used.
                if (session.scalar(QStringLiteral("SELECT COUNT(*) FROM products"))->toInt() != PRODUCTS) {
                    std::fputs("Nieoczekiwana liczba wierszy.\n", stderr);
                    return 1;
                }
            }
            db::dispose_all();
        }
        add_times.push_back(add_ms);
        floor_times.push_back(floor_ms);
        // The ratio uses times from the same round, e.g. an import of 9000 ms and a floor of 6000
        // ms give 1.50.
        ratios.push_back(add_ms / floor_ms);
        out << "round " << (round + 1) << ": import " << QString::number(add_ms, 'f', 0) << " ms, floor "
            << QString::number(floor_ms, 'f', 0) << " ms, ratio " << QString::number(ratios.back(), 'f', 2)
            << "; read " << QString::number(read_times.back(), 'f', 0) << " ms, updates "
            << QString::number(update_times.back(), 'f', 0) << " ms\n";
        // Flushing after each round shows progress while later rounds run.
        out.flush();
    }

    out << "products per file: " << PRODUCTS << ", rounds: " << rounds << " (ms)\n";
    out << "import into an empty catalogue:        " << spread_text(spread(add_times)) << "\n";
    out << "floor (single-row commits):            " << spread_text(spread(floor_times)) << "\n";
    out << "read_product_rows (xlsx) alone:        " << spread_text(spread(read_times)) << "\n";
    out << "import over the full catalogue:        " << spread_text(spread(update_times)) << "\n";
    const Spread ratio = spread(ratios);
    out << "import / floor, round by round:        " << spread_text(ratio, 2) << "\n";
    // The final line is the median of the per-round ratios, not the ratio of the medians.
    out << "ratio: " << QString::number(ratio.median, 'f', 2) << "\n";
    return 0;
}
