// HTML to PDF: page size and orientation, margins, Polish letters, escaped
// data, the kitchen and warehouse sheets on paper, and the safe replacement
// of files (a complete new file or nothing).

#include "core/documents/ward_menu_html.h"
#include "core/documents/warehouse_sheet_html.h"
#include "core/shell/app_config.h"
#include "render/html_outline.h"
#include "render/page_plan.h"
#include "render/pdf_renderer.h"
#include "support/docs/day_fixtures.h"
#include "support/docs/pdf_tools.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QRegularExpression>
#include <QSet>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vantorelle;

namespace {

// Upper- and lower-case Polish letters with diacritics; they must come back from text extraction
// unchanged, so a missing glyph or a wrong encoding shows up as a failed contains().
const QString POLISH = QStringLiteral("Zażółć gęślą jaźń ĄĘŁŻŹĆŃÓŚ");

// A small document with one leading paragraph and a table cell holding "1 234,5 g", so tests can
// check the page size, the left margin, the Polish letters and the number grouping.
QString simple_html()
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><style>body { font-family: 'Segoe UI', Arial, sans-serif; }"
                          "</style></head><body><p>Pierwsze słowo</p><p>%1</p><table width=\"100%\" border=\"1\">"
                          "<tr><td>1 234,5 g</td><td>Śniadanie</td></tr></table></body></html>")
        .arg(POLISH);
}

// Keeps a produced document for a look when VANTORELLE_DOCS_PREVIEW_DIR is set.
void keep_for_preview(const QString& path, const QString& name)
{
    // With the variable unset or empty, documents stay only in the temporary folders that
    // cleanup() removes.
    const QString dir = qEnvironmentVariable("VANTORELLE_DOCS_PREVIEW_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(QDir(dir).filePath(name));
        QFile::copy(path, QDir(dir).filePath(name));
    }
}

// The pages (counted from 1) whose flow text contains the text.
QList<int> pages_with(const QStringList& page_texts, const QString& text)
{
    // Page numbers start at 1 to match pdf_page_flow_text and the "strona N z M" footers; an empty
    // list means no page contains the text.
    QList<int> pages;
    for (qsizetype i = 0; i < page_texts.size(); ++i) {
        if (page_texts.at(i).contains(text)) {
            pages << static_cast<int>(i) + 1;
        }
    }
    return pages;
}

QStringList page_texts_of(const QString& path)
{
    QStringList texts;
    // Each page is extracted separately; index 0 holds page 1.
    const int pages = testing::pdf_page_count(path);
    for (int page = 1; page <= pages; ++page) {
        texts << testing::pdf_page_flow_text(path, page);
    }
    return texts;
}

QStringList entries_of(const QString& dir)
{
    // Hidden and system entries are listed too, so a leftover temporary file would show up in
    // comparisons; sorting by name keeps the lists comparable.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test gets a fresh environment and output folder; most render to a PDF and read it back with
// the pdftotext/pdfinfo helpers, skipping when those tools are missing, while the page-planning
// and outline tests call the layout code directly and need no PDF.
class TestPdfRenderer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Created anew for each test function, together with the output folder below.
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }
    void cleanup()
    {
        m_out.reset();
        m_env.reset();
    }

    // All four combinations of orientation and margin mode must keep the A4 size.
    void page_layout_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("compact");
        QTest::newRow("portrait, default margins") << false << false;
        QTest::newRow("landscape, default margins") << true << false;
        QTest::newRow("portrait, compact margins") << false << true;
        QTest::newRow("landscape, compact margins") << true << true;
    }
    void page_layout()
    {
        QFETCH(bool, landscape);
        QFETCH(bool, compact);
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("strona.pdf"));
        QVERIFY(render::render_html_to_pdf(simple_html(), path, landscape, compact));
        QVERIFY(testing::is_pdf_file(path));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value());
        // A4 is 595 x 842 points.
        const QSizeF expected = landscape ? QSizeF(842, 595) : QSizeF(595, 842);
        // A 2-point tolerance allows for rounding in the page size the tools report.
        QVERIFY2(std::abs(size->width() - expected.width()) < 2 && std::abs(size->height() - expected.height()) < 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(size->width()).arg(size->height())));
        const QString text = testing::pdf_text(path);
        QVERIFY2(text.contains(POLISH), qPrintable(text));
        // The thousands space and decimal comma inside a table cell survive rendering and
        // extraction.
        QVERIFY(text.contains(QStringLiteral("1 234,5 g")));
    }

    void compact_margins_start_closer_to_the_edge()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString roomy = QDir(m_out->path()).filePath(QStringLiteral("roomy.pdf"));
        const QString compact = QDir(m_out->path()).filePath(QStringLiteral("compact.pdf"));
        // Same HTML, only the margin flag differs, so any shift of the first word comes from the
        // margins alone.
        QVERIFY(render::render_html_to_pdf(simple_html(), roomy, false, false));
        QVERIFY(render::render_html_to_pdf(simple_html(), compact, false, true));
        const std::optional<double> roomy_left = testing::pdf_first_word_left(roomy);
        const std::optional<double> compact_left = testing::pdf_first_word_left(compact);
        QVERIFY(roomy_left.has_value() && compact_left.has_value());
        // The default layout adds a 2 cm document margin (about 57 pt) to the page margin.
        QVERIFY2(*compact_left + 40 < *roomy_left, qPrintable(QStringLiteral("%1 vs %2").arg(*compact_left).arg(*roomy_left)));
    }

    void data_markup_prints_as_text()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // An image tag pointing at a local file, passed in as menu text data; the ward name and
        // the diet name also carry inline tags.
        const QString attack = QStringLiteral("<img src=\"file:///etc/passwd\">");
        const documents::WardDiets diets{{1, QStringLiteral("Dieta <b>łatwa</b>")}};
        const QMap<qint64, MenuTextsMap> texts{{1, {{MealTypeEnum::OBIAD, {QStringLiteral("Gulasz"), attack}}}}};
        const QString html = documents::build_ward_html(QStringLiteral("Oddział <i>B</i>"), QStringLiteral("2026-05-04"),
                                                        diets, texts, {}, true);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("menu.pdf"));
        QVERIFY(render::render_html_to_pdf(html, path));
        const QString text = testing::pdf_text(path);
        // The tag prints as literal text, which happens only if the data is escaped before it
        // becomes HTML.
        QVERIFY2(text.contains(attack), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("JADŁOSPIS Oddział <i>B</i>")));
        // The referenced file's contents must not appear in the output.
        QVERIFY(!text.contains(QStringLiteral("root:")));
    }

    void ward_menu_on_paper()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // The unit and the address are expected in the header joined by a middle dot, after the
        // facility name.
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Wojewódzki Szpital Specjalistyczny")},
                                  {QStringLiteral("address"), QStringLiteral("ul. Medyczna 1, 00-001 Łódź")},
                                  {QStringLiteral("unit"), QStringLiteral("Dział Żywienia")},
                                  {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        // Diet ids 1 to 3 are the keys for the texts, products and nutrition maps filled below.
        const documents::WardDiets diets{{1, QStringLiteral("P01 10–18 lat")}, {2, QStringLiteral("P02")}, {3, QStringLiteral("Łatwostrawna")}};
        QMap<qint64, MenuTextsMap> texts;
        QMap<qint64, GroupedPlan> products;
        QMap<qint64, DayNutrition> nutrition;
        for (const auto& diet : diets) {
            texts[diet.first][MealTypeEnum::SNIADANIE] = {QStringLiteral("Owsianka z jabłkiem"), QStringLiteral("Płatki owsiane na mleku, jabłko, herbata")};
            texts[diet.first][MealTypeEnum::OBIAD] = {QStringLiteral("Żurek z jajkiem"),
                                                     QStringLiteral("Pierś z kurczaka duszona %1, ziemniaki, surówka").arg(diet.first)};
            products[diet.first][MealTypeEnum::SNIADANIE] = {{QStringLiteral("Płatki owsiane"), 40.0}, {QStringLiteral("Mleko 2%"), 250.0}};
            products[diet.first][MealTypeEnum::OBIAD] = {{QStringLiteral("Ziemniaki"), 250.0}, {QStringLiteral("Masło"), 12.5}};
            // 2038.178 plus the id gives 2039.178 for diet 1 and 2041.178 for diet 3, expected as
            // "2039,18" and "2041,18": two decimal places with a comma.
            nutrition[diet.first] = {{QStringLiteral("kcal"), 2038.178 + static_cast<double>(diet.first)}};
        }
        const QList<NutritionRow> rows{{QStringLiteral("kcal"), QStringLiteral("Energia [kcal]")}};
        const QString html = documents::build_ward_html(QStringLiteral("KPZ"), QStringLiteral("2026-05-04"), diets, texts,
                                                        products, true, nutrition, true, rows);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Jadlospis_KPZ_2026-05-04.pdf"));
        // Landscape with default margins.
        QVERIFY(render::render_html_to_pdf(html, path, true, false));
        keep_for_preview(path, QStringLiteral("ward_menu.pdf"));
        const QString text = testing::pdf_flow_text(path);
        // Products print as name and grams without a space, and "Masło 12.5g" keeps the dot of the
        // raw value, while nutrition values use a comma.
        for (const QString& expected :
             {QStringLiteral("Wojewódzki Szpital Specjalistyczny"), QStringLiteral("Dział Żywienia · ul. Medyczna 1, 00-001 Łódź"),
              QStringLiteral("JADŁOSPIS KPZ"), QStringLiteral("04.05.2026 poniedziałek"), QStringLiteral("Żurek z jajkiem"),
              QStringLiteral("Płatki owsiane 40g, Mleko 2% 250g"), QStringLiteral("Ziemniaki 250g, Masło 12.5g"),
              QStringLiteral("Wartości odżywcze"), QStringLiteral("2039,18"), QStringLiteral("2041,18"),
              QStringLiteral("Sporządził(a): Anna Łęcka"), QStringLiteral("data i podpis")}) {
            // Compared case-insensitively, so headings may be capitalised differently.
            QVERIFY2(text.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void kitchen_sheet_on_paper_data()
    {
        QTest::addColumn<QString>("dietitian");
        // Two rows: a named person, and an empty name that must drop the signature block.
        QTest::newRow("signed") << QStringLiteral("Anna Łęcka");
        QTest::newRow("without responsible person") << QString();
    }
    void kitchen_sheet_on_paper()
    {
        QFETCH(QString, dietitian);
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // A facility name is set, yet the kitchen sheet is expected not to print it.
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Wojewódzki")},
                                  {QStringLiteral("dietitian"), dietitian}});
        const DayResult day = testing::small_kitchen_day();
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Rozpiska_Kuchnia_2026-05-04.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        keep_for_preview(path, QStringLiteral("kitchen_small.pdf"));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value() && size->width() > size->height()); // landscape
        const QString text = testing::pdf_text(path);
        // "Ziemniaki <młode>" must print with its angle brackets, so product names are escaped;
        // "12345,7 g", "2 l + 1 500 g" and "19 pacjentów" come from the small fixture day.
        for (const QString& expected : {QStringLiteral("04.05.2026 poniedziałek"), QStringLiteral("PONIEDZIAŁEK"),
                                        QStringLiteral("ŚNIADANIE - NIEDZIELA"), QStringLiteral("Płatki owsiane"),
                                        QStringLiteral("Ziemniaki <młode>"), QStringLiteral("2 700 g"),
                                        QStringLiteral("12345,7 g"), QStringLiteral("2 l + 1 500 g"),
                                        QStringLiteral("19 pacjentów"), QStringLiteral("NAZWA MATERIAŁU")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
        // The signature line and its "data i podpis" caption appear together, only when a name is
        // set.
        QCOMPARE(text.contains(QStringLiteral("Sporządził(a): Anna Łęcka")), !dietitian.isEmpty());
        QCOMPARE(text.contains(QStringLiteral("data i podpis")), !dietitian.isEmpty());
        QVERIFY(!text.contains(QStringLiteral("Szpital Wojewódzki")));
    }

    void warehouse_sheet_on_paper()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // Only the warehouse list is filled; everything else in DayResult keeps its defaults.
        DayResult day;
        day.warehouse = {testing::warehouse_entry(QStringLiteral("Mleko 3,2%"), QStringLiteral("3 l")),
                         testing::warehouse_entry(QStringLiteral("Mąka pszenna typ 450"), QStringLiteral("2,5 kg")),
                         testing::warehouse_entry(QStringLiteral("Śmietana 18%"), QStringLiteral("500 g"))};
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Magazyn_2026-05-04.pdf"));
        QVERIFY(render::render_warehouse_pdf(day, QStringLiteral("2026-05-04"), path));
        keep_for_preview(path, QStringLiteral("warehouse_small.pdf"));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value() && size->width() < size->height()); // portrait
        const QString text = testing::pdf_text(path);
        // The sum adds the numbers of the three entries with their units ignored: 3 + 2,5 + 500 =
        // 505,5, printed with a decimal comma.
        for (const QString& expected : {QStringLiteral("MAGAZYN"), QStringLiteral("04.05.2026 poniedziałek"),
                                        QStringLiteral("Mąka pszenna typ 450"), QStringLiteral("Śmietana 18%"),
                                        QStringLiteral("2,5 kg"), QStringLiteral("SUMA PO KOREKCIE 505,5")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void large_kitchen_sheet_spreads_over_pages()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // A day big enough that the kitchen sheet needs at least two pages.
        const DayResult day = testing::large_day(14, 60);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("kitchen_large.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        keep_for_preview(path, QStringLiteral("kitchen_large.pdf"));
        QVERIFY(testing::pdf_page_count(path) >= 2);
        const QString text = testing::pdf_flow_text(path);
        // Every line made it to paper, the first and the last included.
        for (const KitchenLine& line : day.kitchen) {
            // The trailing space keeps one name from matching as the prefix of a longer one.
            QVERIFY2(text.contains(line.name + QLatin1Char(' ')), qPrintable(line.name));
        }
        // The table head repeats on every page.
        QCOMPARE(text.count(QStringLiteral("NAZWA MATERIAŁU")), testing::pdf_page_count(path));
    }

    void pages_are_planned_data()
    {
        QTest::addColumn<QList<double>>("heights");
        // Each row's heights are in hundredths of a page, since plan_pages below is given 100 for
        // both of its limits.
        QTest::addColumn<QList<int>>("glued"); // units that must stay with the next one
        QTest::addColumn<double>("repeat");    // repeated above every unit that starts a later page
        QTest::addColumn<QList<int>>("first_units");
        QTest::newRow("all on one page") << QList<double>{10, 10, 10} << QList<int>{} << 0.0 << QList<int>{0};
        // 40 + 40 = 80 fits, and a third unit would make 120, so pages start at units 0, 2 and 4.
        QTest::newRow("as many as fit") << QList<double>{40, 40, 40, 40, 40} << QList<int>{} << 0.0 << QList<int>{0, 2, 4};
        // Unit 2 (10) is glued to unit 3 (40): 80 + 10 + 40 = 130 does not fit, so both move and
        // page two starts at unit 2.
        QTest::newRow("a heading never ends a page")
            << QList<double>{40, 40, 10, 40} << QList<int>{2} << 0.0 << QList<int>{0, 2};
        // Units 1, 2 and 3 form one chain of 60 that ends at unit 3; 50 + 60 = 110 does not fit,
        // so the chain moves whole and page two holds 60 + 10.
        QTest::newRow("chains move whole")
            << QList<double>{50, 20, 20, 20, 10} << QList<int>{1, 2} << 0.0 << QList<int>{0, 1};
        // Units 0 to 3 form one chain of 200 that no page can hold, so it is cut where a page
        // fills: 50 + 50, then 50 + 50.
        QTest::newRow("a chain taller than a page is cut")
            << QList<double>{50, 50, 50, 50} << QList<int>{0, 1, 2} << 0.0 << QList<int>{0, 2};
        // The unit of 150 is taller than a page, so it sits alone on the second page, between the
        // two small units.
        QTest::newRow("a unit taller than a page has its own")
            << QList<double>{20, 150, 20} << QList<int>{} << 0.0 << QList<int>{0, 1, 2};
        // The repeated 30 is charged only on later pages: 50 + 50 fills page one, page two holds
        // 30 + 30 + 30 = 90 with the head, so unit 4 starts page three.
        QTest::newRow("repeated head takes room") << QList<double>{50, 50, 30, 30, 30} << QList<int>{} << 30.0
                                                  << QList<int>{0, 2, 4};
    }
    void pages_are_planned()
    {
        QFETCH(QList<double>, heights);
        QFETCH(QList<int>, glued);
        QFETCH(double, repeat);
        QFETCH(QList<int>, first_units);
        std::vector<render::FlowUnit> units;
        for (qsizetype i = 0; i < heights.size(); ++i) {
            // A unit is glued when its index is in the list; every unit carries the same repeat
            // height.
            units.push_back(render::FlowUnit{heights.at(i), glued.contains(static_cast<int>(i)), repeat});
        }
        const std::vector<render::PageRange> pages = render::plan_pages(units, 100.0, 100.0);
        QList<int> firsts;
        int expected_first = 0;
        // Pages must follow each other with no gap or overlap: each starts right after the
        // previous one ends, and after the loop the last must end at the final unit.
        for (const render::PageRange& page : pages) {
            QCOMPARE(page.first, expected_first); // every unit once, in order
            QVERIFY(page.last >= page.first);
            firsts << page.first;
            expected_first = page.last + 1;
        }
        QCOMPARE(expected_first, static_cast<int>(heights.size()));
        QCOMPARE(firsts, first_units);
    }

    void html_outline_finds_rows()
    {
        // Decoys: "<table>" inside a CSS comment and inside an HTML comment, and a table nested in
        // a cell; none of them may count as a table of its own.
        const QString html = QStringLiteral(
            "<html><head><style>td { color: red; } /* <table> */</style></head><body>\n<p>x</p>"
            "<table class=\"production\"><colgroup><col width=\"50%\"/></colgroup><thead><tr><th>A</th></tr></thead>"
            "<tbody><tr class=\"meal-row\"><td>M</td></tr><tr><td class=\"kind-lp\">1<table><tr><td>in</td></tr></table></td></tr>"
            "</tbody></table><!-- <table> --><div>s</div></body></html>");
        const std::optional<render::HtmlOutline> outline = render::outline_html(html);
        QVERIFY(outline.has_value());
        // body.begin is the offset right after the <body> tag, where the newline starts; body.end
        // is where "</body>" begins.
        QCOMPARE(html.mid(outline->body.begin, 4), QStringLiteral("\n<p>"));
        QVERIFY(html.mid(outline->body.end).startsWith(QStringLiteral("</body>")));
        QCOMPARE(outline->tables.size(), size_t(1)); // the nested table is part of a cell
        const render::HtmlTable& table = outline->tables.front();
        QCOMPARE(table.classes, QStringList{QStringLiteral("production")});
        // The colgroup span includes its closing tag.
        QVERIFY(html.mid(table.colgroup.begin, table.colgroup.end - table.colgroup.begin).endsWith(QStringLiteral("</colgroup>")));
        QCOMPARE(table.rows.size(), size_t(3));
        // The thead row is flagged as a head row and the tbody rows are not.
        QVERIFY(table.rows[0].head && !table.rows[1].head && !table.rows[2].head);
        QCOMPARE(table.rows[1].classes, QStringList{QStringLiteral("meal-row")});
        // The third row has no class of its own; the class on its cell is what the outline reports
        // for it.
        QCOMPARE(table.rows[2].classes, QStringList{QStringLiteral("kind-lp")});
        // The row's span runs past the nested table to its own "</tr>", so nested markup does not
        // end the row early.
        QVERIFY(html.mid(table.rows[2].span.begin, table.rows[2].span.end - table.rows[2].span.begin)
                    .endsWith(QStringLiteral("</table></td></tr>")));
        // Text the outline cannot follow is refused, not guessed.
        QVERIFY(!render::outline_html(QStringLiteral("<p>Brak wybranych diet.</p>")).has_value());
        // A table never closed before </body>.
        QVERIFY(!render::outline_html(QStringLiteral("<html><body><table><tr><td>x</td></tr></body></html>")).has_value());
    }

    void wide_kitchen_sheet_is_readable_data()
    {
        QTest::addColumn<int>("lines");
        // 12 lines fit in one chunk of rows and 70 need more, as checked by comparing chunks > 1
        // with lines > 12.
        QTest::newRow("rows on one page") << 12;
        QTest::newRow("rows over several pages") << 70;
    }
    void wide_kitchen_sheet_is_readable()
    {
        QFETCH(int, lines);
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        app_config::set_facility({{QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        // The diet columns are checked below as "Wariant07" to "Wariant40".
        const DayResult day = testing::wide_kitchen_day(40, lines);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("kitchen_40.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        keep_for_preview(path, QStringLiteral("kitchen_40_%1.pdf").arg(lines));
        const QStringList texts = page_texts_of(path);
        const int pages = static_cast<int>(texts.size());
        // Even 12 lines need at least three pages, because the columns are spread over several
        // bands of pages.
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

        for (int page = 1; page <= pages; ++page) {
            const QString& text = texts.at(page - 1);
            for (const QString& expected : {QStringLiteral("LP."), QStringLiteral("NAZWA MATERIAŁU"),
                                            QStringLiteral("04.05.2026 poniedziałek"),
                                            QStringLiteral("strona %1 z %2").arg(page).arg(pages)}) {
                QVERIFY2(text.contains(expected), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(expected)));
            }
            // Numbers and product names print at the sheet's own sizes.
            static const QRegularExpression body_word(QStringLiteral("^(\\d+|Chleb|Masło|Ser|Szynka|Jabłka|Ziemniaki|Mleko)$"));
            int measured = 0;
            for (const testing::PdfWord& word : testing::pdf_page_words(path, page)) {
                if (body_word.match(word.text).hasMatch()) {
                    // Words must be at least 7 pt tall, so shrinking the table to fit may not go
                    // below that.
                    QVERIFY2(word.height >= 7.0, qPrintable(QStringLiteral("page %1: %2 is %3 pt").arg(page).arg(word.text).arg(word.height)));
                    ++measured;
                }
            }
            // More than ten measured words per page, so a page with almost no body text cannot
            // pass by default.
            QVERIFY(measured > 10);
        }
        // Census cards on the first page only; the signature on the last.
        QCOMPARE(pages_with(texts, QStringLiteral("ŚNIADANIE - NIEDZIELA")), QList<int>{1});
        QCOMPARE(pages_with(texts, QStringLiteral("Sporządził(a): Anna Łęcka")), QList<int>{pages});

        // Every group whole (both its columns) on one page of each chunk of
        // rows, never on two pages of the same chunk.
        const QList<int> totals = pages_with(texts, QStringLiteral("PO KOREKCIE"));
        const int chunks = static_cast<int>(totals.size());
        QVERIFY(chunks >= 1 && pages % chunks == 0);
        QVERIFY(totals.contains(pages)); // the last page ends with the totals
        // Example: 6 pages with totals on pages 3 and 6 give 2 chunks of 3 bands; page 5 is then
        // the second band of the second chunk.
        const int bands = pages / chunks;
        QVERIFY(bands >= 2);
        QCOMPARE(chunks > 1, lines > 12);
        // Each diet's column group appears on exactly one page per chunk, twice on that page (both
        // its columns).
        for (int diet = 7; diet <= 40; ++diet) {
            const QString token = QStringLiteral("Wariant%1").arg(diet, 2, 10, QLatin1Char('0'));
            const QList<int> found = pages_with(texts, token);
            QCOMPARE(found.size(), chunks);
            for (const int page : found) {
                QVERIFY2(texts.at(page - 1).count(token) == 2, qPrintable(token));
                // With 3 bands, a diet on page 2 must be on page 5 in the next chunk: (2 − 1) % 3
                // equals (5 − 1) % 3.
                QCOMPARE((page - 1) % bands, (found.first() - 1) % bands); // the same band in every chunk
            }
        }
        // Every line on every band of its chunk, once.
        for (const KitchenLine& line : day.kitchen) {
            // Spaces on both sides keep one product name from matching inside another.
            const QList<int> found = pages_with(texts, QLatin1Char(' ') + line.name + QLatin1Char(' '));
            QVERIFY2(found.size() == bands, qPrintable(line.name));
            // Together with the count above, the pages are consecutive, e.g. 4, 5 and 6 in the
            // second chunk with 3 bands.
            QCOMPARE(found.last() - found.first(), bands - 1);
        }
    }

    void small_kitchen_sheet_stays_one_page()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const DayResult day = testing::small_kitchen_day();
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("small.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        QCOMPARE(testing::pdf_page_count(path), 1);
        // A one-page sheet has no "strona N z M" footer.
        QVERIFY(!testing::pdf_text(path).contains(QStringLiteral("strona")));
    }

    void long_ward_menu_keeps_meals_whole()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital")},
                                  {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        const documents::WardDiets diets{{1, QStringLiteral("Podstawowa")}, {2, QStringLiteral("Lekkostrawna")},
                                         {3, QStringLiteral("Cukrzycowa")}};
        // Meals of different lengths, so that page ends fall inside meals.
        const QList<QPair<MealTypeEnum, QString>> meals{{MealTypeEnum::SNIADANIE, QStringLiteral("Sniad")},
                                                        {MealTypeEnum::DRUGIE_SNIADANIE, QStringLiteral("Drugie")},
                                                        {MealTypeEnum::OBIAD, QStringLiteral("Obiad")},
                                                        {MealTypeEnum::KOLACJA, QStringLiteral("Kolacja")}};
        // Products per meal: 12, 30, 45 and 22.
        const QMap<QString, int> lengths{{QStringLiteral("Sniad"), 12},
                                         {QStringLiteral("Drugie"), 30},
                                         {QStringLiteral("Obiad"), 45},
                                         {QStringLiteral("Kolacja"), 22}};
        QMap<qint64, MenuTextsMap> texts;
        QMap<qint64, GroupedPlan> products;
        QMap<qint64, DayNutrition> nutrition;
        for (const auto& diet : diets) {
            for (const auto& [meal, token] : meals) {
                texts[diet.first][meal] = {QStringLiteral("Danie %1").arg(token), QStringLiteral("Opis dania")};
                for (int i = 1; i <= lengths.value(token); ++i) {
                    // Names such as "ObiadSkl07" (token plus a two-digit index), with 10 × i grams
                    // plus the diet id.
                    products[diet.first][meal].append({QStringLiteral("%1Skl%2").arg(token).arg(i, 2, 10, QLatin1Char('0')),
                                                       10.0 * i + static_cast<double>(diet.first)});
                }
            }
            // 1800.5 plus the id: "1801,50" for diet 1 and "1803,50" for diet 3 are checked below.
            nutrition[diet.first] = {{QStringLiteral("kcal"), 1800.5 + static_cast<double>(diet.first)}};
        }
        QList<NutritionRow> rows;
        // Eight rows: the first keyed "kcal", the only key that has values; the others are "n1" to
        // "n7".
        for (int i = 0; i < 8; ++i) {
            rows.append({i == 0 ? QStringLiteral("kcal") : QStringLiteral("n%1").arg(i), QStringLiteral("Składnik odżywczy %1").arg(i)});
        }
        const QString html = documents::build_ward_html(QStringLiteral("Interna"), QStringLiteral("2026-05-04"), diets, texts,
                                                        products, true, nutrition, true, rows);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Jadlospis_Interna.pdf"));
        QVERIFY(render::render_html_to_pdf(html, path, true, false));
        keep_for_preview(path, QStringLiteral("ward_menu_long.pdf"));
        const QStringList pages = page_texts_of(path);
        // At least three pages, so page ends are bound to fall near meals.
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (const auto& [meal, token] : meals) {
            // All products of a meal, in every diet, on one page.
            QSet<int> found;
            for (int i = 1; i <= lengths.value(token); ++i) {
                // The space after the two-digit index keeps "ObiadSkl01" from matching a longer
                // name.
                for (const int page : pages_with(pages, QStringLiteral("%1Skl%2 ").arg(token).arg(i, 2, 10, QLatin1Char('0')))) {
                    found.insert(page);
                }
            }
            // All products of the meal, across all three diets, land on exactly one page.
            QVERIFY2(found.size() == 1, qPrintable(token));
            // The diet names head the meal on its page.
            const QString& text = pages.at(*found.begin() - 1);
            for (const auto& diet : diets) {
                QVERIFY2(text.contains(diet.second), qPrintable(token + QLatin1Char(' ') + diet.second));
            }
        }
        // The nutrition table and the signature together on one page, whole.
        const QList<int> nutrition_pages = pages_with(pages, QStringLiteral("WARTOŚCI ODŻYWCZE"));
        // Only one page carries the heading, so the nutrition table is not split.
        QCOMPARE(nutrition_pages.size(), 1);
        const QString& last = pages.at(nutrition_pages.first() - 1);
        QVERIFY(last.contains(QStringLiteral("Sporządził(a): Anna Łęcka")));
        // The values of the first and last diets, with two decimals and a comma.
        QVERIFY(last.contains(QStringLiteral("1801,50")) && last.contains(QStringLiteral("1803,50")));
        for (const NutritionRow& row : rows) {
            QVERIFY2(last.contains(row.label), qPrintable(row.label));
        }
    }

    void long_warehouse_sheet_repeats_its_head()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        DayResult day;
        // 160 names from "Towar001" to "Towar160", with quantities from 1 kg to 160 kg.
        for (int i = 1; i <= 160; ++i) {
            day.warehouse.push_back(testing::warehouse_entry(QStringLiteral("Towar%1").arg(i, 3, 10, QLatin1Char('0')),
                                                             QStringLiteral("%1 kg").arg(i)));
        }
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Magazyn_dlugi.pdf"));
        QVERIFY(render::render_warehouse_pdf(day, QStringLiteral("2026-05-04"), path));
        keep_for_preview(path, QStringLiteral("warehouse_long.pdf"));
        const QStringList pages = page_texts_of(path);
        QVERIFY(pages.size() >= 2);
        for (int page = 1; page <= pages.size(); ++page) {
            // Two "Po korekcie" per page is only possible if every page carries the table head.
            QVERIFY2(pages.at(page - 1).count(QStringLiteral("Po korekcie")) == 2, qPrintable(QString::number(page)));
            QVERIFY(pages.at(page - 1).contains(QStringLiteral("strona %1 z %2").arg(page).arg(pages.size())));
        }
        for (const WarehouseEntry& entry : day.warehouse) {
            // Each entry sits on one page only: no row is lost or repeated at a page break.
            QCOMPARE(pages_with(pages, entry.name + QLatin1Char(' ')).size(), 1);
        }
        // The sum closes the last page, after rows of the sheet.
        QCOMPARE(pages_with(pages, QStringLiteral("SUMA PO KOREKCIE")), QList<int>{static_cast<int>(pages.size())});
        // The last entry lands on the same page as the sum.
        QVERIFY(pages.last().contains(QStringLiteral("Towar160")));
    }

    void wide_table_keeps_words_whole()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // 40 columns of long words cannot fit an A4 width at this size: the
        // print shrinks instead of splitting the words into letters.
        QString html = QStringLiteral("<html><body><table width=\"100%\" border=\"1\" cellspacing=\"0\"><tr>");
        for (int i = 0; i < 40; ++i) {
            // 40 cells of 2.5% add up to the full width, each holding two long words at 8 pt.
            html += QStringLiteral("<td width=\"2.5%\" style=\"font-size: 8pt;\">Wykupione pracownicy</td>");
        }
        html += QStringLiteral("</tr></table></body></html>");
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("szeroka.pdf"));
        // Landscape with compact margins.
        QVERIFY(render::render_html_to_pdf(html, path, true, true));
        const QString text = testing::pdf_text(path);
        // Forty whole copies of each word means no word was broken apart; a split word would not
        // be counted.
        QVERIFY2(text.count(QStringLiteral("Wykupione")) == 40, qPrintable(text));
        QVERIFY2(text.count(QStringLiteral("pracownicy")) == 40, qPrintable(text));
    }

    void existing_file_is_replaced_by_a_new_one()
    {
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Magazyn.pdf"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old content is how the test tells which file the open reader sees.
            old.write("stara zawartość");
        }
        // A reader that has the old file open keeps seeing the old file: the
        // new document arrives by rename, never by overwriting in place.
        QFile reader(path);
        // Opened before rendering and kept open through it.
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QVERIFY(render::render_html_to_pdf(simple_html(), path));
        // The open handle still reads the old bytes after the render returns.
        QCOMPARE(reader.readAll(), QByteArray("stara zawartość"));
        QVERIFY(testing::is_pdf_file(path));
        // Nothing but the target is left in the folder.
        QCOMPARE(entries_of(m_out->path()), QStringList{QStringLiteral("Magazyn.pdf")});
#ifdef Q_OS_UNIX
        // A replaced document keeps the permissions it had; a new one is not private.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // Renders again over a file just set to owner read-write and group read.
        QVERIFY(render::render_html_to_pdf(simple_html(), path));
        const QFile::Permissions kept = QFile::permissions(path);
        QVERIFY(kept.testFlag(QFile::ReadGroup));
        // Other users still have no read access after the replacement.
        QVERIFY(!kept.testFlag(QFile::ReadOther));
        const QString fresh = QDir(m_out->path()).filePath(QStringLiteral("nowy.pdf"));
        QVERIFY(render::render_html_to_pdf(simple_html(), fresh));
        // The umask cannot be read without setting it: setting 0 returns the current mask, which
        // the next line puts back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const QFile::Permissions created = QFile::permissions(fresh);
        // A new file is readable by group or others exactly when the umask leaves that bit: a mask
        // of 022 keeps both, and 077 removes both.
        QCOMPARE(created.testFlag(QFile::ReadOther), (mask & S_IROTH) == 0);
        QCOMPARE(created.testFlag(QFile::ReadGroup), (mask & S_IRGRP) == 0);
#endif
    }

    void unwritable_target_leaves_nothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("folder missing") << QStringLiteral("brak/plik.pdf") << QStringLiteral("nie istnieje");
        // A path that runs through a regular file gives the same message as a missing folder.
        QTest::newRow("folder is a file") << QStringLiteral("zwykly.txt/plik.pdf") << QStringLiteral("nie istnieje");
        // The target names a folder that already exists.
        QTest::newRow("target is a folder") << QStringLiteral("katalog") << QStringLiteral("jest folderem");
    }
    void unwritable_target_leaves_nothing()
    {
        QFETCH(QString, relative);
        QFETCH(QString, fragment);
        // The folder and the plain file are created for every row, so each case starts from the
        // same contents.
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("katalog")));
        {
            QFile plain(QDir(m_out->path()).filePath(QStringLiteral("zwykly.txt")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("x");
        }
        // Snapshot that includes hidden entries, so a leftover temporary file would make the later
        // comparison fail.
        const QStringList before = entries_of(m_out->path());
        const QString path = QDir(m_out->path()).filePath(relative);
        // The failure must arrive as PdfRenderError; a normal return reaches QFAIL.
        try {
            render::render_html_to_pdf(simple_html(), path);
            QFAIL("rendering to an unwritable path succeeded");
        } catch (const PdfRenderError& error) {
            QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
            // what() gives the same text as message(), encoded as UTF-8.
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
        QCOMPARE(entries_of(m_out->path()), before);
        // A folder target must not get anything written inside it either.
        QVERIFY(entries_of(QDir(m_out->path()).filePath(QStringLiteral("katalog"))).isEmpty());
    }

    void empty_path_is_refused()
    {
        // A path of only spaces is refused with PdfRenderError.
        QVERIFY_THROWS_EXCEPTION(PdfRenderError, render::render_html_to_pdf(simple_html(), QStringLiteral("  ")));
    }

private:
    // Created in init() and released in cleanup() for each test function.
    std::unique_ptr<testing::TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_out;
};

QTEST_MAIN(TestPdfRenderer)
#include "test_pdf_renderer.moc"
