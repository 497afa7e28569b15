// Product import of a large workbook: 20 000 products in one XLSX sheet.
// Prints the median time of reading the workbook alone, of importing it into
// an empty catalogue (all adds) and of importing it again over the full
// catalogue (all updates). Rounds: first argument (default 3).

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/product_import.h"
#include "core/services/product_service.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

constexpr int PRODUCTS = 20000;

const char* const CATEGORIES[] = {"MASARNIA", "NABIAŁ", "ARTYKUŁY SYPKIE", "JARZYNY", "DRÓB", "MROŻONKI", ""};

QString cell_text(const QString& ref, const QString& text)
{
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, text.toHtmlEscaped());
}

QString cell_number(const QString& ref, double value)
{
    return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, QString::number(value, 'g', 10));
}

QByteArray sheet_xml()
{
    static const QStringList headers{"Kod produktu", "Nazwa produktu", "Kcal", "kJ", "Białko (g)", "Tłuszcz (g)",
                                     "Węglowodany", "Woda", "Odpadki %", "Kategoria", "Alergeny"};
    QString xml;
    xml.reserve(PRODUCTS * 700);
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<sheetData><row r=\"1\">");
    for (int c = 0; c < headers.size(); ++c) {
        xml += cell_text(QChar(u'A' + c) + QStringLiteral("1"), headers.at(c));
    }
    xml += QStringLiteral("</row>");
    for (int i = 0; i < PRODUCTS; ++i) {
        const QString row = QString::number(i + 2);
        const double kcal = 20 + (i * 37) % 700;
        xml += QStringLiteral("<row r=\"%1\">").arg(row);
        xml += cell_text(QStringLiteral("A") + row, QStringLiteral("P-%1").arg(i, 5, 10, QChar(u'0')));
        xml += cell_text(QStringLiteral("B") + row, QStringLiteral("Produkt żywnościowy nr %1").arg(i));
        xml += cell_number(QStringLiteral("C") + row, kcal);
        xml += cell_number(QStringLiteral("D") + row, std::round(kcal * 4.184));
        xml += cell_number(QStringLiteral("E") + row, (i % 250) / 10.0);
        xml += cell_number(QStringLiteral("F") + row, (i % 300) / 10.0);
        xml += cell_number(QStringLiteral("G") + row, (i % 800) / 10.0);
        xml += cell_number(QStringLiteral("H") + row, 10 + (i % 80));
        xml += cell_number(QStringLiteral("I") + row, i % 35);
        xml += cell_text(QStringLiteral("J") + row, QString::fromUtf8(CATEGORIES[i % 7]));
        xml += cell_text(QStringLiteral("K") + row, i % 5 == 0 ? QStringLiteral("gluten, mleko") : QString());
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData></worksheet>");
    return xml.toUtf8();
}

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
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(data) != data.size()) {
            return false;
        }
        file.close();
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsed_ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("produkty.xlsx"));
    if (!dir.isValid() || !write_workbook(path)) {
        std::fputs("Nie można zapisać skoroszytu testowego.\n", stderr);
        return 1;
    }

    std::vector<double> read_times;
    std::vector<double> add_times;
    std::vector<double> update_times;
    for (int round = 0; round < rounds; ++round) {
        testing::TestEnvironment env;
        db::init_db();
        ProductService service;

        QElapsedTimer timer;
        timer.start();
        const QList<product_import::RawRow> rows = product_import::read_product_rows(path);
        read_times.push_back(elapsed_ms(timer));

        timer.restart();
        const product_import::ImportCounts added = product_import::import_products_file(path, &service);
        add_times.push_back(elapsed_ms(timer));

        timer.restart();
        const product_import::ImportCounts updated = product_import::import_products_file(path, &service);
        update_times.push_back(elapsed_ms(timer));

        if (rows.size() != PRODUCTS || added != product_import::ImportCounts{PRODUCTS, 0, 0}
            || updated != product_import::ImportCounts{0, PRODUCTS, 0}) {
            std::fputs("Nieoczekiwane liczby importu.\n", stderr);
            return 1;
        }
        out << "round " << (round + 1) << ": read " << read_times.back() << " ms, add " << add_times.back()
            << " ms, update " << update_times.back() << " ms\n";
        out.flush();
        db::dispose_all();
    }

    out << "products per file: " << PRODUCTS << ", rounds: " << rounds << "\n";
    out << "read_product_rows (xlsx) median: " << median(read_times) << " ms\n";
    out << "import into empty catalogue median: " << median(add_times) << " ms\n";
    out << "import over full catalogue (updates) median: " << median(update_times) << " ms\n";
    return 0;
}
