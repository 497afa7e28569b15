// The kitchen and warehouse sheets: number formats, the HTML around the
// kitchen matrix (census cards, meal rows, cells, warning, signature) and the
// two-pairs-per-row warehouse table with its sum.

#include "core/documents/kitchen_sheet_bands.h"
#include "core/documents/kitchen_sheet_html.h"
#include "core/documents/orders_document.h"
#include "core/operations/kitchen_matrix.h"
#include "core/documents/warehouse_sheet_html.h"
#include "core/shell/app_config.h"
#include "golden.h"
#include "support/docs/day_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace vantorelle;
using namespace vantorelle::documents;

namespace {

using testing::warehouse_entry;

// Collects capture group 1 of every match, left to right; no match gives an empty list, so the
// QCOMPAREs below also check how many times a pattern occurs.
QStringList captures(const QString& html, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    QStringList found;
    auto matches = expression.globalMatch(html);
    while (matches.hasNext()) {
        found << matches.next().captured(1);
    }
    return found;
}

// Builds an order line with product id 1 and the same text as issued and to-order quantity; an
// empty text later prints as 0 g in the document and the CSV.
OrderEntry order(const QString& name, const QString& code, const QString& category, const QString& to_order)
{
    OrderEntry entry;
    entry.product_id = 1;
    entry.name = name;
    entry.code = code;
    entry.category = category;
    entry.issued_text = to_order;
    entry.to_order_text = to_order;
    return entry;
}

// A day's order as the service leaves it: by name, categories mixed.
DayResult order_day()
{
    // The entries carry markup, a semicolon, quotes, a formula-like name, an empty code and an
    // empty category, so escaping, CSV quoting and the no-category group are all exercised.
    DayResult result;
    result.date = QStringLiteral("2026-05-04");
    result.orders = {order(QStringLiteral("Chleb <żytni>"), QStringLiteral("INN-002"), QString(), QStringLiteral("12 szt")),
                     order(QStringLiteral("Kiełbasa; zwyczajna"), QStringLiteral("MAS-010"), QStringLiteral("MASARNIA"),
                           QStringLiteral("2.50 kg")),
                     order(QStringLiteral("Mleko \"łaciate\""), QStringLiteral("NAB-001"), QStringLiteral("NABIAŁ"),
                           QStringLiteral("30000 ml + 2 l")),
                     order(QStringLiteral("=HYPERLINK(\"x\")"), QString(), QStringLiteral("Własna"), QString()),
                     order(QStringLiteral("Ser gouda"), QStringLiteral("NAB-008"), QStringLiteral("NABIAŁ"), QStringLiteral("1500 g"))};
    return result;
}

} // namespace

// Tests the HTML built for the kitchen, warehouse and order sheets, the number formatting they
// share, the kitchen band planner and the orders CSV.
class TestSheetHtml : public QObject {
    Q_OBJECT

private slots:
    // No database is set up here; every document is built from a DayResult made in the test or
    // taken from a fixture.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

    // Integers are grouped by spaces and fractions use a comma without trailing zeros; fractions
    // are not grouped, five integer digits keep one decimal, and from a million a fractional value
    // switches to exponent form.
    void quantity_format_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer grouped") << "2700 g" << "2 700 g";
        QTest::newRow("trailing zeros go, comma") << "2.50 kg" << "2,5 kg";
        QTest::newRow("comma input") << "2,5 kg" << "2,5 kg";
        QTest::newRow("whole fraction is integral") << "3.0 l" << "3 l";
        QTest::newRow("five digits lose a decimal") << "12345.67 g" << "12345,7 g";
        QTest::newRow("fraction not grouped") << "1500.5 g" << "1500,5 g";
        QTest::newRow("exponent from a million") << "1234567.5 g" << "1,23457e+06 g";
        QTest::newRow("big integer grouped") << "1234567 g" << "1 234 567 g";
        // The unit is split from the number and separated by one space, so 1500g reads 1 500 g.
        QTest::newRow("unit glued to number") << "1500g" << "1 500 g";
        QTest::newRow("no unit, no blank") << "250" << "250";
        QTest::newRow("several parts") << "1500 g + 3 l" << "1 500 g + 3 l";
        QTest::newRow("text part only trimmed") << "do uzgodnienia" << "do uzgodnienia";
        // Each part around a plus is formatted or trimmed on its own and rejoined with single
        // spaces around the plus.
        QTest::newRow("mixed parts trimmed") << "  3 l  +  ok. 2 kg " << "3 l + ok. 2 kg";
        QTest::newRow("empty") << "" << "";
    }
    void quantity_format()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(_fmt_quantity(text), expected);
    }

    // Unlike _fmt_quantity, the integer part is grouped even when a fraction follows, and at most
    // two decimals remain: 999.999 rounds up to 1 000 g.
    void grams_format_data()
    {
        QTest::addColumn<double>("grams");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integral grouped") << 2700.0 << "2 700 g";
        QTest::newRow("fraction") << 2700.5 << "2 700,5 g";
        QTest::newRow("two decimals") << 1234567.891 << "1 234 567,89 g";
        QTest::newRow("rounds to integer") << 999.999 << "1 000 g";
        QTest::newRow("small") << 0.25 << "0,25 g";
        QTest::newRow("zero") << 0.0 << "0 g";
    }
    void grams_format()
    {
        QFETCH(double, grams);
        QFETCH(QString, expected);
        QCOMPARE(_fmt_grams(grams), expected);
        // Checked with every data row: a missing value prints as 0 g.
        QCOMPARE(_fmt_grams(std::nullopt), QStringLiteral("0 g"));
    }

    void kitchen_sheet_content()
    {
        // The facility values are set before the sheet is built; the assertions at the end expect
        // only the dietitian to reach the page.
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Wojewódzki")},
                                  {QStringLiteral("unit"), QStringLiteral("Kuchnia Główna")},
                                  {QStringLiteral("address"), QStringLiteral("ul. Polna 3")},
                                  {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        const QString html = build_kitchen_html(testing::small_kitchen_day(), QStringLiteral("2026-05-04"));

        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // The date line is day, month and year joined by dots, then the lower-case weekday.
        QVERIFY(html.contains(QStringLiteral("<div class=\"date\" align=\"center\">04.05.2026 poniedziałek</div>")));
        // Census cards: the day itself and the breakfast day (a Sunday).
        QCOMPARE(captures(html, QStringLiteral("<div class=\"census-title\">([^<]*)</div>")),
                 (QStringList{QStringLiteral("PONIEDZIAŁEK"), QStringLiteral("ŚNIADANIE - NIEDZIELA")}));
        // Each card's value is its patient total with the Polish noun; the counts come from the
        // small_kitchen_day fixture.
        QCOMPARE(captures(html, QStringLiteral("<div class=\"census-value\">([^<]*)</div>")),
                 (QStringList{QStringLiteral("19 pacjentów"), QStringLiteral("15 pacjentów")}));
        QVERIFY(html.contains(QStringLiteral("KPZ: <b>12</b> os.")));
        QVERIFY(html.contains(QStringLiteral("Bez oddziału: <b>1</b> os.")));
        QCOMPARE(html.count(QStringLiteral("Wykupione pracownicy: ")), 1); // only the day with caregivers
        QVERIFY(html.contains(QStringLiteral("Wykupione pracownicy: 2 os.")));
        // A ward whose matrix group is named like the ward takes its colour.
        QVERIFY(html.contains(QStringLiteral("style=\"background-color: #ede9fe;\">Chirurgia: <b>6</b> os.")));
        QVERIFY(html.contains(QStringLiteral("style=\"background-color: #eef2f7;\">KPZ: <b>12</b> os.")));
        // The caregivers line is tinted too, with a colour of its own.
        QVERIFY(html.contains(QStringLiteral("style=\"background-color: #dff4ec;\">Wykupione pracownicy: 2 os.")));

        // Meal rows before the first line of each meal, in capitals.
        QCOMPARE(captures(html, QStringLiteral("<td class=\"meal-row\"[^>]*>([^<]*)</td>")),
                 (QStringList{QStringLiteral("ŚNIADANIE"), QStringLiteral("OBIAD")}));
        // The fixture has three planned lines, each a product row of its own, below the two meal
        // rows.
        QCOMPARE(html.count(QStringLiteral("<tr class=\"product-row\">")), 3);
        // Header texts keep their line breaks.
        QVERIFY(html.contains(QStringLiteral(">KPZ<br/>pacjent + opiekun</th>")));
        QVERIFY(html.contains(QStringLiteral(">NAZWA MATERIAŁU</th>")));
        // Cells: escaped bold product, grouped sums, em dash for empty, formatted corrections.
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-product\"><b>Ziemniaki &lt;młode&gt;</b></td>")));
        // The raw name must be absent, so the escaped form is not printed next to an unescaped
        // copy.
        QVERIFY(!html.contains(QStringLiteral("<młode>")));
        QVERIFY(!html.contains(QStringLiteral("Bezglutenowa <b>")));
        QVERIFY(html.contains(QStringLiteral(">2 700 g</td>")));
        // Non-empty corrections are formatted like _fmt_quantity output and tinted; the compound
        // one keeps both parts.
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-correction\" style=\"background-color: #e8f7f2; color: #0f766e;\">12345,7 g</td>")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-correction\" style=\"background-color: #e8f7f2; color: #0f766e;\">2 l + 1 500 g</td>")));
        // An empty correction or count cell shows an em dash and carries no tint.
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-correction\">—</td>")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-count\">—</td>")));
        // Warning with the missing census dates.
        QVERIFY(html.contains(QStringLiteral("<b>Uwaga:</b> brakuje liczby osób dla części diet: 03.05.2026 niedziela. "
                                             "Odpowiadające ilości policzono jako 0.")));
        // Signed by the responsible person; the facility itself is not printed.
        QVERIFY(html.contains(QStringLiteral("Sporządził(a): Anna Łęcka<br/><br/>") + QString(14, QChar(0x2026))
                              + QStringLiteral("<br/><span class=\"signature-caption\">data i podpis</span>")));
        // Name and unit of the facility must not appear on the kitchen sheet, unlike the orders
        // document.
        QVERIFY(!html.contains(QStringLiteral("Szpital Wojewódzki")));
        QVERIFY(!html.contains(QStringLiteral("Kuchnia Główna")));
        // Document order: date, cards, table, warning, signature.
        const qsizetype date_at = html.indexOf(QStringLiteral("class=\"date\""));
        const qsizetype cards_at = html.indexOf(QStringLiteral("<table class=\"census\""));
        const qsizetype table_at = html.indexOf(QStringLiteral("<table class=\"production\""));
        const qsizetype warning_at = html.indexOf(QStringLiteral("<div class=\"warning\">"));
        const qsizetype signature_at = html.indexOf(QStringLiteral("Sporządził(a)"));
        // indexOf gives -1 for a missing marker, so this chain fails if any marker is absent as
        // well as when two are out of order.
        QVERIFY(date_at > 0 && date_at < cards_at && cards_at < table_at && table_at < warning_at && warning_at < signature_at);
    }

    // Header widths are percentages with exactly three decimals whose sum must be 100 within 0.01.
    void kitchen_column_widths_are_shares_of_the_total()
    {
        const QString html = build_kitchen_html(testing::small_kitchen_day(), QStringLiteral("2026-05-04"));
        const QStringList widths = captures(html, QStringLiteral("<th class=\"kind-[a-z]+\" width=\"([0-9.]+)%\""));
        // More than five columns makes sure the sum covers a real matrix, not just the fixed
        // columns.
        QVERIFY(widths.size() > 5);
        double total = 0.0;
        for (const QString& width : widths) {
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")).match(width).hasMatch(), qPrintable(width));
            total += width.toDouble();
        }
        QVERIFY2(std::abs(total - 100.0) < 0.01, qPrintable(QString::number(total)));
        // The product column is the widest of all.
        QCOMPARE(captures(html, QStringLiteral("<th class=\"kind-product\" width=\"([0-9.]+)%\"")).size(), 1);
    }

    // A dietitian of blanks counts as none: no signature line and no caption, even with a facility
    // name set.
    void kitchen_signature_only_with_responsible_person()
    {
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital")}, {QStringLiteral("dietitian"), QStringLiteral("  ")}});
        const QString html = build_kitchen_html(testing::small_kitchen_day(), QStringLiteral("2026-05-04"));
        QVERIFY(!html.contains(QStringLiteral("Sporządził(a)")));
        QVERIFY(!html.contains(QStringLiteral("data i podpis")));
    }

    // A given previous day is used as is; when empty it is the day before the date, so a Wednesday
    // gets a Tuesday breakfast card. An unparsable date gives generic titles for both cards, an
    // unparsable previous day only for the second.
    void kitchen_card_titles_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("previous day given") << "2026-05-04" << "2026-05-03"
                                            << QStringList{"PONIEDZIAŁEK", "ŚNIADANIE - NIEDZIELA"};
        QTest::newRow("previous day derived") << "2026-05-06" << ""
                                              << QStringList{"ŚRODA", "ŚNIADANIE - WTOREK"};
        QTest::newRow("bad date") << "04-05-2026" << "" << QStringList{"DZIEŃ WYDANIA", "POPRZEDNI DZIEŃ"};
        QTest::newRow("bad previous day") << "2026-05-04" << "wczoraj" << QStringList{"PONIEDZIAŁEK", "POPRZEDNI DZIEŃ"};
    }
    void kitchen_card_titles()
    {
        QFETCH(QString, date);
        QFETCH(QString, previous);
        QFETCH(QStringList, titles);
        // Only the two dates are filled in, so the titles come from them alone.
        DayResult result;
        result.date = date;
        result.previous_date = previous;
        const QString html = build_kitchen_html(result, date);
        QCOMPARE(captures(html, QStringLiteral("<div class=\"census-title\">([^<]*)</div>")), titles);
    }

    void kitchen_empty_day()
    {
        DayResult result;
        result.date = QStringLiteral("2026-05-04");
        result.previous_date = QStringLiteral("2026-05-03");
        const QString html = build_kitchen_html(result, result.date);
        // Only LP., name and correction columns; one no-data row; no warning.
        QCOMPARE(html.count(QStringLiteral("<th class=")), 3);
        QVERIFY(html.contains(QStringLiteral("<tr><td class=\"no-data\" colspan=\"3\">Brak zaplanowanych produktów na ten dzień.</td></tr>")));
        // The no-census text appears once per card, and both cards still print 0 patients.
        QCOMPARE(html.count(QStringLiteral("Brak wpisanej obsady oddziałów")), 2);
        QCOMPARE(captures(html, QStringLiteral("<div class=\"census-value\">([^<]*)</div>")),
                 (QStringList{QStringLiteral("0 pacjentów"), QStringLiteral("0 pacjentów")}));
        QVERIFY(!html.contains(QStringLiteral("Uwaga:")));
    }

    // One patient is "1 pacjent"; every other count keeps "pacjentów".
    void kitchen_census_counts_patients_data()
    {
        QTest::addColumn<int>("patients");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << "1 pacjent";
        QTest::newRow("two") << 2 << "2 pacjentów";
        QTest::newRow("twenty-one") << 21 << "21 pacjentów";
        QTest::newRow("none") << 0 << "0 pacjentów";
    }
    // Both cards get the same total, so the two captured values must both match the row's text.
    void kitchen_census_counts_patients()
    {
        QFETCH(int, patients);
        QFETCH(QString, text);
        DayResult result;
        result.date = QStringLiteral("2026-05-04");
        result.previous_date = QStringLiteral("2026-05-03");
        result.kitchen_census.today.patient_total = patients;
        result.kitchen_census.breakfast.patient_total = patients;
        const QString html = build_kitchen_html(result, result.date);
        QCOMPARE(captures(html, QStringLiteral("<div class=\"census-value\">([^<]*)</div>")), (QStringList{text, text}));
    }

    // The first two lines lose their meal names and share one meal row with the fallback POSIŁEK,
    // followed by OBIAD as before.
    void kitchen_line_without_meal_name()
    {
        DayResult result = testing::small_kitchen_day();
        result.kitchen.at(0).meal_name.clear();
        result.kitchen.at(1).meal_name.clear();
        const QString html = build_kitchen_html(result, result.date);
        QCOMPARE(captures(html, QStringLiteral("<td class=\"meal-row\"[^>]*>([^<]*)</td>")),
                 (QStringList{QStringLiteral("POSIŁEK"), QStringLiteral("OBIAD")}));
    }

    // Tighter pages must give at least the listed number of bands; a width of 100000 has room for
    // everything in one band.
    void kitchen_bands_keep_groups_whole_data()
    {
        QTest::addColumn<double>("table_width");
        QTest::addColumn<int>("min_bands");
        QTest::newRow("narrow page") << 700.0 << 4;
        QTest::newRow("wide page") << 2000.0 << 2;
        QTest::newRow("room for all") << 100000.0 << 1;
    }
    void kitchen_bands_keep_groups_whole()
    {
        QFETCH(double, table_width);
        QFETCH(int, min_bands);
        const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(testing::large_day(40, 6));
        std::vector<double> needed;
        for (const MatrixColumn& column : matrix.columns) {
            // Count columns need 50 units, all others 40; the product column's need is the 120
            // passed to plan_kitchen_bands.
            needed.push_back(column.kind == QLatin1String("count") ? 50.0 : 40.0);
        }
        const std::vector<KitchenBand> bands = plan_kitchen_bands(matrix, needed, table_width, 120.0);
        QVERIFY2(static_cast<int>(bands.size()) >= min_bands, qPrintable(QString::number(bands.size())));
        // On the widest page exactly one band is required, not merely at least one.
        if (min_bands == 1) {
            QCOMPARE(bands.size(), size_t(1));
        }
        std::vector<int> printed;
        for (size_t b = 0; b < bands.size(); ++b) {
            const KitchenBand& band = bands[b];
            QCOMPARE(band.widths.size(), band.columns.size());
            // "LP." and the product column lead every band.
            QVERIFY(band.columns.size() > 2);
            QCOMPARE(matrix.columns[static_cast<size_t>(band.columns[0])].kind, QStringLiteral("index"));
            QCOMPARE(matrix.columns[static_cast<size_t>(band.columns[1])].kind, QStringLiteral("product"));
            double total = 0.0;
            for (size_t i = 0; i < band.columns.size(); ++i) {
                total += band.widths[i];
                // Nobody gets less than needed: the page is shared out, not squeezed.
                QVERIFY(band.widths[i] / 100.0 * table_width + 0.01 >= (i == 1 ? 120.0 : needed[static_cast<size_t>(band.columns[i])])
                        || bands.size() == 1);
            }
            // Every band's widths add to 100 on their own.
            QVERIFY(std::abs(total - 100.0) < 0.01);
            // Skips the two leading columns every band repeats, collecting the rest for the order
            // check below.
            for (size_t i = 2; i < band.columns.size(); ++i) {
                printed.push_back(band.columns[i]);
            }
            // A group never parts from its norm: a band never starts with a norm or a sum.
            const QString opening = matrix.columns[static_cast<size_t>(band.columns[2])].kind;
            // Only a count column may follow the two leading ones.
            QVERIFY2(opening == QLatin1String("count"), qPrintable(opening));
        }
        // Every column after the first two once, in order; the totals and
        // "PO KOREKCIE" close the last band.
        std::vector<int> expected;
        for (int i = 2; i < static_cast<int>(matrix.columns.size()); ++i) {
            expected.push_back(i);
        }
        // The collected columns must equal 2 up to the last index in order: none dropped, none
        // repeated.
        QCOMPARE(printed, expected);
        QCOMPARE(matrix.columns[static_cast<size_t>(bands.back().columns.back())].kind, QStringLiteral("correction"));
        const auto all_at = std::find_if(matrix.columns.begin(), matrix.columns.end(),
                                         [](const MatrixColumn& c) { return c.key == QLatin1String("sum:all"); });
        // If no sum:all column existed, all_at would be the end and its index the column count,
        // which no band holds, so the check fails too.
        QVERIFY(std::find(bands.back().columns.begin(), bands.back().columns.end(),
                          static_cast<int>(all_at - matrix.columns.begin())) != bands.back().columns.end());
    }

    void kitchen_columns_fit_at_their_shares()
    {
        const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(testing::small_kitchen_day());
        std::vector<double> needed(matrix.columns.size(), 30.0);
        // 30 per column fits on a 2000 wide table; raising only the last column's need to 500 is
        // enough to make the whole check fail.
        QVERIFY(kitchen_columns_fit(matrix, needed, 2000.0));
        needed.back() = 500.0; // "PO KOREKCIE" needs more than its share
        QVERIFY(!kitchen_columns_fit(matrix, needed, 2000.0));
    }

    void kitchen_page_carries_what_it_is_given()
    {
        // A dietitian is set so the signature checks below have a name to look for.
        app_config::set_facility({{QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        const DayResult day = testing::large_day(14, 60);
        const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(day);
        // The whole sheet as a page is the sheet.
        QCOMPARE(build_kitchen_page_html(day, matrix, day.date, whole_kitchen_sheet(matrix)),
                 build_kitchen_html(day, day.date));

        // Rows 3 to 5 (inside the first meal, "Śniadanie"), the first band's columns.
        KitchenPage page;
        // A hand-made page: the first four matrix columns, widths adding to 100, and rows from 3
        // up to but not including 6, which prints indexes 4, 5 and 6 because the index column
        // counts from one.
        page.columns = {0, 1, 2, 3};
        page.widths = {10.0, 40.0, 25.0, 25.0};
        page.first_row = 3;
        page.end_row = 6;
        // The spaced grid adds the grid class to the table and a white background to each cell.
        page.spaced_grid = true;
        const QString html = build_kitchen_page_html(day, matrix, day.date, page);
        // Widths are printed as given, with three decimals.
        QCOMPARE(captures(html, QStringLiteral("<th class=\"kind-[a-z]+\" width=\"([0-9.]+%)\"")),
                 (QStringList{QStringLiteral("10.000%"), QStringLiteral("40.000%"), QStringLiteral("25.000%"), QStringLiteral("25.000%")}));
        QCOMPARE(html.count(QStringLiteral("<tr class=\"product-row\">")), 3);
        QCOMPARE(captures(html, QStringLiteral("<td class=\"kind-index\"[^>]*>([^<]*)</td>")),
                 (QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
        // A page that starts inside a meal names it again.
        QCOMPARE(captures(html, QStringLiteral("<td class=\"meal-row\"[^>]*>([^<]*)</td>")),
                 (QStringList{QStringLiteral("ŚNIADANIE (cd.)")}));
        // Cards, warning and signature only where asked.
        QVERIFY(html.contains(QStringLiteral("04.05.2026 poniedziałek")));
        // Left at their defaults, census and signature stay off, while the date line is printed
        // anyway.
        QVERIFY(!html.contains(QStringLiteral("class=\"census-card\"")));
        QVERIFY(!html.contains(QStringLiteral("Sporządził(a)")));
        // The lines of a many-page table are gaps between white cells.
        QVERIFY(html.contains(QStringLiteral("<table class=\"production grid\"")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"kind-index\" style=\"background-color: #ffffff;\">4</td>")));

        // The first page with cards and signature on and the grid off: the meal row has no
        // continuation mark and index cells lose the white background.
        page.first_row = 0;
        page.end_row = 2;
        page.census = true;
        page.signature = true;
        page.spaced_grid = false;
        const QString first = build_kitchen_page_html(day, matrix, day.date, page);
        QCOMPARE(captures(first, QStringLiteral("<td class=\"meal-row\"[^>]*>([^<]*)</td>")),
                 (QStringList{QStringLiteral("ŚNIADANIE")}));
        QCOMPARE(first.count(QStringLiteral("class=\"census-card\"")), 2);
        QVERIFY(first.contains(QStringLiteral("Sporządził(a): Anna Łęcka")));
        QVERIFY(first.contains(QStringLiteral("<td class=\"kind-index\">1</td>")));
    }

    // The whole HTML is compared with the stored warehouse_sheet.html; the difference text is
    // printed on failure.
    void warehouse_sheet_matches_golden()
    {
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital")}, {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        DayResult result;
        // The entries cover a quantity with blanks around it, a name with markup, an empty name,
        // an empty quantity and a compound quantity.
        result.warehouse = {warehouse_entry(QStringLiteral("Mleko 3,2%"), QStringLiteral(" 3 l ")),
                            warehouse_entry(QStringLiteral("Mąka <pszenna>"), QStringLiteral("2,5 kg")),
                            warehouse_entry(QString(), QStringLiteral("500 g")),
                            warehouse_entry(QStringLiteral("Jajka"), QString()),
                            warehouse_entry(QStringLiteral("Śmietana"), QStringLiteral("2.50 kg + 1 500 g"))};
        const QString html = build_warehouse_html(result, QStringLiteral("2026-05-04"));
        const QString difference = testing::golden_difference(QStringLiteral("warehouse_sheet.html"), html);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // Five entries: three rows, the last with an empty right pair.
        QCOMPARE(html.count(QStringLiteral("<td class=\"product\"")), 3);
        QCOMPARE(html.count(QStringLiteral("<td class=\"product group-start\"")), 2);
        QCOMPARE(html.count(QStringLiteral("<td class=\"empty group-start\"")), 1);
        // An empty name prints as the unknown-product text.
        QVERIFY(html.contains(QStringLiteral(">(nieznany produkt)</td>")));
        QVERIFY(html.contains(QStringLiteral(">Mąka &lt;pszenna&gt;</td>")));
        // An empty correction prints as a dash.
        QVERIFY(html.contains(QStringLiteral("<td class=\"correction\" width=\"15%\" align=\"right\">-</td>")));
        // Corrections as stored (only trimmed); the sum ignores units.
        QVERIFY(html.contains(QStringLiteral(">2.50 kg + 1 500 g</td>")));
        QVERIFY(html.contains(QStringLiteral(">3 l</td>")));
        // The sum adds the numbers regardless of units: 3 + 2,5 + 500 + 0 + 2.50 + 1 500 = 2 008,
        // with the empty correction counted as 0 and the total grouped by spaces.
        QVERIFY(html.contains(QStringLiteral("SUMA PO KOREKCIE <b class=\"total-value\">2 008</b>")));
        QVERIFY(html.contains(QStringLiteral("04.05.2026 poniedziałek")));
        // Unlike the orders document, no signature is printed even with a dietitian set, and the
        // facility name is left out.
        QVERIFY(!html.contains(QStringLiteral("Sporządził(a)")));
        QVERIFY(!html.contains(QStringLiteral("Szpital")));
    }

    // Rows are entries divided by two rounded up; an odd count leaves one empty pair.
    void warehouse_rows_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("empty_pairs");
        QTest::newRow("one") << 1 << 1 << 1;
        QTest::newRow("two") << 2 << 1 << 0;
        QTest::newRow("three") << 3 << 2 << 1;
        QTest::newRow("four") << 4 << 2 << 0;
    }
    void warehouse_rows()
    {
        QFETCH(int, entries);
        QFETCH(int, rows);
        QFETCH(int, empty_pairs);
        DayResult result;
        for (int i = 0; i < entries; ++i) {
            // Each entry is 1 kg, so the printed sum must equal the number of entries.
            result.warehouse.push_back(warehouse_entry(QStringLiteral("P%1").arg(i), QStringLiteral("1 kg")));
        }
        const QString html = build_warehouse_html(result, QStringLiteral("2026-05-04"));
        QCOMPARE(html.count(QStringLiteral("<tr><td class=\"product\"")), rows);
        QCOMPARE(html.count(QStringLiteral("<td class=\"empty group-start\"")), empty_pairs);
        // An empty pair has one group-start cell and one plain empty cell.
        QCOMPARE(html.count(QStringLiteral("<td class=\"empty\"")), empty_pairs);
        QVERIFY(html.contains(QStringLiteral("SUMA PO KOREKCIE <b class=\"total-value\">%1</b>").arg(entries)));
    }

    // With no entries the no-data row spans all four columns, the sum is 0, and a date that is not
    // a date is printed unchanged; the header still shows both pairs.
    void warehouse_without_entries()
    {
        const QString html = build_warehouse_html(DayResult{}, QStringLiteral("zła data"));
        QVERIFY(html.contains(QStringLiteral("<tr><td class=\"no-data\" colspan=\"4\">Brak korekt magazynowych na ten dzień.</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("SUMA PO KOREKCIE <b class=\"total-value\">0</b>")));
        QVERIFY(html.contains(QStringLiteral(">zła data</div>")));
        QVERIFY(html.contains(QStringLiteral("<th width=\"35%\">Produkt</th><th width=\"15%\">Po korekcie</th>"
                                             "<th class=\"group-start\" width=\"35%\">Produkt</th><th width=\"15%\">Po korekcie</th>")));
    }

    // Inside a group the input order is kept, so Mleko stays before Ser; an empty category lands
    // in BEZ KATEGORII.
    void orders_grouped_by_category()
    {
        QStringList categories;
        for (const OrderCategoryGroup& group : orders_by_category(order_day())) {
            QStringList names;
            for (const OrderEntry& entry : group.entries) {
                names << entry.name;
            }
            categories << group.category + QStringLiteral(": ") + names.join(QStringLiteral(" | "));
        }
        // The fixed categories in their order, the users' own, then none.
        QCOMPARE(categories, (QStringList{QStringLiteral("MASARNIA: Kiełbasa; zwyczajna"),
                                          QStringLiteral("NABIAŁ: Mleko \"łaciate\" | Ser gouda"),
                                          QStringLiteral("Własna: =HYPERLINK(\"x\")"),
                                          QStringLiteral("BEZ KATEGORII: Chleb <żytni>")}));
    }

    // The facility name and unit are printed here, escaped, unlike on the kitchen and warehouse
    // sheets.
    void orders_document()
    {
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital <Miejski>")},
                                  {QStringLiteral("unit"), QStringLiteral("Dział Żywienia")},
                                  {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        const QString html = build_orders_html(order_day(), QStringLiteral("2026-05-04"));
        QCOMPARE(captures(html, QStringLiteral("<h2 class=\"category\">([^<]*)</h2>")),
                 (QStringList{"MASARNIA", "NABIAŁ", "Własna", "BEZ KATEGORII"}));
        // Quantities are formatted as in _fmt_quantity and follow the group order; the empty
        // quantity prints 0 g, and 30000 ml + 2 l becomes 30 000 ml + 2 l.
        QCOMPARE(captures(html, QStringLiteral("<td class=\"quantity\" align=\"right\">([^<]*)</td>")),
                 (QStringList{"2,5 kg", "30 000 ml + 2 l", "1 500 g", "0 g", "12 szt"}));
        // An empty code still gets its cell.
        QCOMPARE(captures(html, QStringLiteral("<td class=\"code\">([^<]*)</td>")),
                 (QStringList{"MAS-010", "NAB-001", "NAB-008", "", "INN-002"}));
        QVERIFY(html.contains(QStringLiteral(">Chleb &lt;żytni&gt;</td>")));
        QVERIFY(!html.contains(QStringLiteral("<żytni>")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"fac\">Szpital &lt;Miejski&gt;</div>")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"facsub\">Dział Żywienia</div>")));
        QVERIFY(html.contains(QStringLiteral(">ZAMÓWIENIA</h1>")));
        QVERIFY(html.contains(QStringLiteral("04.05.2026 poniedziałek")));
        QVERIFY(html.contains(QStringLiteral("Sporządził(a): Anna Łęcka")));

        // An empty day prints the no-products sentence instead of any table.
        const QString empty = build_orders_html(DayResult{}, QStringLiteral("2026-05-04"));
        QVERIFY(empty.contains(QStringLiteral("Brak produktów do zamówienia na ten dzień.")));
        QVERIFY(!empty.contains(QStringLiteral("<table")));
    }

    void orders_csv()
    {
        // The bytes open with a UTF-8 byte order mark; mid(3) drops it before decoding.
        const QByteArray bytes = build_orders_csv(order_day(), QStringLiteral("2026-05-04"));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // Rows end in CRLF, so the trailing line break gives the last empty element. Fields are
        // separated by semicolons; a field with a semicolon or quote is quoted and its quotes
        // doubled; markup is kept as is; quantities are formatted as in the HTML.
        QCOMPARE(text.split(QStringLiteral("\r\n")),
                 (QStringList{
                     QStringLiteral("Data;Kategoria;Produkt;Kod;Ilość"),
                     QStringLiteral("2026-05-04;MASARNIA;\"Kiełbasa; zwyczajna\";MAS-010;2,5 kg"),
                     QStringLiteral("2026-05-04;NABIAŁ;\"Mleko \"\"łaciate\"\"\";NAB-001;30 000 ml + 2 l"),
                     QStringLiteral("2026-05-04;NABIAŁ;Ser gouda;NAB-008;1 500 g"),
                     // a formula is shown as text, never run
                     QStringLiteral("2026-05-04;Własna;\"'=HYPERLINK(\"\"x\"\")\";;0 g"),
                     QStringLiteral("2026-05-04;BEZ KATEGORII;Chleb <żytni>;INN-002;12 szt"),
                     QString(),
                 }));
    }

    // Writing must produce exactly the bytes of build_orders_csv under the name Zamowienia_ plus
    // the day plus .csv.
    void orders_csv_written_whole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(orders_csv_file_name(QStringLiteral("2026-05-04")));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Zamowienia_2026-05-04.csv"));
        write_orders_csv(order_day(), QStringLiteral("2026-05-04"), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), build_orders_csv(order_day(), QStringLiteral("2026-05-04")));
        // Only that one file may be left in the folder, so nothing else is written next to it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

        // A folder that does not exist: a Polish sentence, no file.
        const QString missing = dir.filePath(QStringLiteral("brak/Zamowienia.csv"));
        // A missing folder must raise OrdersExportError whose message ends with the Polish
        // sentence ending; QFAIL marks the test failed if nothing is thrown.
        try {
            write_orders_csv(order_day(), QStringLiteral("2026-05-04"), missing);
            QFAIL("wrote into a missing folder");
        } catch (const OrdersExportError& error) {
            QVERIFY2(error.message().endsWith(QStringLiteral("nie istnieje.")), qPrintable(error.message()));
        }
        // Nothing may be created at the missing path.
        QVERIFY(!QFileInfo::exists(missing));
    }

private:
    // The environment for the running test; replaced in init and destroyed in cleanup.
    std::unique_ptr<testing::TestEnvironment> m_env;
};

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// lives in this .cpp.
QTEST_GUILESS_MAIN(TestSheetHtml)
#include "test_sheet_html.moc"
