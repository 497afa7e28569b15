// The ward menu document: date header, product lines, nutrition values and
// the HTML of a ward's menu (which meals, cells and blocks it prints).

#include "core/documents/document_export.h"
#include "core/documents/polish_dates.h"
#include "core/documents/ward_menu_html.h"
#include "core/shell/app_config.h"
#include "golden.h"
#include "support/test_environment.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::documents;

// Registers MealProducts with Qt's meta-type system, so QTest::addColumn and QFETCH can carry it
// as a data column in products_line_data.
Q_DECLARE_METATYPE(vantorelle::documents::MealProducts)

namespace {

// The date is a Monday, so every header built from it reads "04.05.2026 poniedziałek" and every
// file name ends in "_2026-05-04.pdf".
const QString DATE = QStringLiteral("2026-05-04");

// Builds the map handed to app_config::set_facility. The tests below show how its four keys are
// used: name for the facility line, unit and address for the subline, and dietitian for the
// signature.
QVariantMap facility(const QString& name, const QString& address, const QString& unit, const QString& dietitian)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("address"), address},
            {QStringLiteral("unit"), unit},
            {QStringLiteral("dietitian"), dietitian}};
}

int occurrences(const QString& haystack, const QString& needle)
{
    // A plain substring count, used for header cells and allergen labels, where matches cannot
    // overlap.
    return static_cast<int>(haystack.count(needle));
}

// The meal bands printed, in order.
QStringList meal_bands(const QString& html)
{
    // The label group [^<]* stops at the first tag, so a band whose label holds markup would not
    // match. The pattern is static, so it is compiled once for all calls.
    static const QRegularExpression band(QStringLiteral("<td class=\"meal\" colspan=\"\\d+\">([^<]*)</td>"));
    QStringList bands;
    auto matches = band.globalMatch(html);
    while (matches.hasNext()) {
        bands << matches.next().captured(1);
    }
    return bands;
}

} // namespace

class TestWardMenuHtml : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a fresh TestEnvironment. The test aborts at once if it could not be
    // set up, and cleanup destroys it before the next function runs.
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

    // format_date_header turns an ISO yyyy-MM-dd date into "dd.MM.yyyy" plus the Polish weekday.
    // Any string that is not such a valid date comes back unchanged, including 2026-02-29 in a
    // non-leap year and the unpadded "2026-5-4".
    void date_header_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // One date for every weekday, Monday first.
        QTest::newRow("monday") << "2026-05-04" << "04.05.2026 poniedziałek";
        QTest::newRow("tuesday") << "2026-05-05" << "05.05.2026 wtorek";
        QTest::newRow("wednesday") << "2026-05-06" << "06.05.2026 środa";
        QTest::newRow("thursday") << "2026-05-07" << "07.05.2026 czwartek";
        QTest::newRow("friday") << "2026-05-08" << "08.05.2026 piątek";
        QTest::newRow("saturday") << "2026-05-09" << "09.05.2026 sobota";
        QTest::newRow("sunday") << "2026-05-10" << "10.05.2026 niedziela";
        QTest::newRow("leap day") << "2028-02-29" << "29.02.2028 wtorek";
        QTest::newRow("empty stays") << "" << "";
        QTest::newRow("bad month stays") << "2026-13-01" << "2026-13-01";
        QTest::newRow("no leap day stays") << "2026-02-29" << "2026-02-29";
        QTest::newRow("short form stays") << "2026-5-4" << "2026-5-4";
        QTest::newRow("dotted form stays") << "04.05.2026" << "04.05.2026";
        QTest::newRow("text stays") << "jutro" << "jutro";
    }
    void date_header()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(format_date_header(input), expected);
    }

    // A null string gives an empty header. POLISH_DAYS holds eight entries with an empty first
    // one, and the test pins both the size and that blank slot.
    void date_header_of_null_is_empty()
    {
        const QString header = format_date_header(QString());
        QVERIFY(header.isEmpty());
        QCOMPARE(POLISH_DAYS.size(), 8);
        QVERIFY(POLISH_DAYS.at(0).isEmpty());
    }

    // Each product prints as "name <grams>g", and products are joined by ", ". Grams show up to
    // six significant digits: 0.3333333333 becomes 0.333333, 1234567.5 switches to 1.23457e+06,
    // and 250.0 drops its fraction.
    void products_line_data()
    {
        QTest::addColumn<MealProducts>("products");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << MealProducts{} << "";
        QTest::newRow("integral grams") << MealProducts{{"Mleko 2%", 250.0}} << "Mleko 2% 250g";
        QTest::newRow("fraction with point") << MealProducts{{"Masło", 12.5}} << "Masło 12.5g";
        QTest::newRow("six significant digits") << MealProducts{{"Sól", 0.3333333333}} << "Sól 0.333333g";
        QTest::newRow("exponent from a million") << MealProducts{{"Woda", 1234567.5}} << "Woda 1.23457e+06g";
        QTest::newRow("several joined")
            << MealProducts{{"Chleb żytni", 60.0}, {"Szynka", 30.25}, {"Pomidor", 50.0}}
            << "Chleb żytni 60g, Szynka 30.25g, Pomidor 50g";
    }
    void products_line()
    {
        QFETCH(MealProducts, products);
        QFETCH(QString, expected);
        QCOMPARE(documents::products_line(products), expected);
        // auto_draft must give exactly the products line for the same input, the empty list
        // included.
        QCOMPARE(auto_draft(products), expected);
    }

    // Nutrients print with two decimals and a decimal comma, so 12.345678 rounds to 12,35. Numeric
    // text is parsed first. Anything that is not a finite number (other text, a null variant,
    // infinity) prints as 0,00.
    void nutrient_format_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two decimals, comma") << QVariant(2038.18) << "2038,18";
        QTest::newRow("rounded") << QVariant(12.345678) << "12,35";
        QTest::newRow("zero") << QVariant(0.0) << "0,00";
        QTest::newRow("integer") << QVariant(7) << "7,00";
        QTest::newRow("numeric text") << QVariant(QStringLiteral("3.5")) << "3,50";
        QTest::newRow("text is zero") << QVariant(QStringLiteral("dużo")) << "0,00";
        QTest::newRow("null is zero") << QVariant() << "0,00";
        QTest::newRow("infinity is zero") << QVariant(std::numeric_limits<double>::infinity()) << "0,00";
    }
    void nutrient_format()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(_fmt_nutrient(value), expected);
    }

    // A ward with two diets, facility data, shared and separate cells, a meal
    // that has only planner products and the nutrition table.
    void full_menu_matches_golden()
    {
        // The dietitian becomes the signature. Unit and address form the subline, joined by " · ",
        // as the last check of this test shows.
        app_config::set_facility(facility(QStringLiteral("Szpital Wojewódzki"), QStringLiteral("ul. Medyczna 1, 00-001 Łódź"),
                                          QStringLiteral("Dział Żywienia"), QStringLiteral("Anna Łęcka")));
        const WardDiets diets{{1, QStringLiteral("P01 10–18 lat")}, {2, QStringLiteral("P02")}};
        const MenuText shared_breakfast{QStringLiteral("Owsianka z owocami"), QStringLiteral("Płatki owsiane, mleko, jabłko")};
        const QMap<qint64, MenuTextsMap> texts{
            {1, {{MealTypeEnum::SNIADANIE, shared_breakfast},
                 {MealTypeEnum::OBIAD, {QStringLiteral("  Zupa pomidorowa  "), QStringLiteral("Ryż\nKurczak duszony")}}}},
            {2, {{MealTypeEnum::SNIADANIE, shared_breakfast},
                 {MealTypeEnum::OBIAD, {QStringLiteral("Krupnik"), QString()}},
                 {MealTypeEnum::PODWIECZOREK, {QStringLiteral("   "), QStringLiteral(" \n ")}}}},
        };
        const QMap<qint64, GroupedPlan> products{
            {1, {{MealTypeEnum::SNIADANIE, {{QStringLiteral("Płatki owsiane"), 40.0}}},
                 {MealTypeEnum::KOLACJA, {{QStringLiteral("Chleb"), 60.0}, {QStringLiteral("Masło"), 12.5}}}}},
            {2, {{MealTypeEnum::SNIADANIE, {{QStringLiteral("Płatki owsiane"), 40.0}}}}},
        };
        const QMap<qint64, DayNutrition> nutrition{{1, {{QStringLiteral("kcal"), 2038.178}, {QStringLiteral("protein"), 80.0}}},
                                                   {2, {{QStringLiteral("kcal"), 1500.0}}}};
        const QList<NutritionRow> rows{{QStringLiteral("kcal"), QStringLiteral("Energia [kcal]")},
                                       {QStringLiteral("protein"), QStringLiteral("Białko [g]")}};
        // Traced through: diet 1's dinner title is trimmed and its dish's newline becomes <br/>.
        // Diet 2's afternoon snack is blank in both fields, so that band is absent. Supper has
        // only products, for diet 1, and prints because products are shown. The identical
        // breakfasts merge into one cell with colspan 2, and 2038.178 kcal prints as 2038,18.
        const QString html = build_ward_html(QStringLiteral("KPZ"), DATE, diets, texts, products, true, nutrition, true, rows);

        // golden_difference compares the HTML with the stored reference file ward_menu_kpz.html.
        // It returns an empty string on a match, and otherwise a description that QVERIFY2 prints.
        const QString difference = testing::golden_difference(QStringLiteral("ward_menu_kpz.html"), html);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The points the golden carries, spelt out.
        QCOMPARE(meal_bands(html), (QStringList{QStringLiteral("Śniadanie"), QStringLiteral("Obiad"), QStringLiteral("Kolacja")}));
        QVERIFY(html.contains(QStringLiteral("<td class=\"cell\" colspan=\"2\"><div class=\"title\">Owsianka z owocami</div>")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"title\">Zupa pomidorowa</div><div class=\"dish\">Ryż<br/>Kurczak duszony</div>")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"prod\">Chleb 60g, Masło 12.5g</div>")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"nutrval\" align=\"right\">2038,18</td>")));
        // The signature is the dietitian's name, two line breaks and then a run of fourteen
        // ellipsis characters.
        QVERIFY(html.contains(QStringLiteral("Sporządził(a): Anna Łęcka<br/><br/>") + QString(14, QChar(0x2026))));
        QVERIFY(html.contains(QStringLiteral("<div class=\"facsub\">Dział Żywienia · ul. Medyczna 1, 00-001 Łódź</div>")));
    }

    // Each row sets the diet count, whether every diet has the same dinner title, whether products
    // print, and the active meals. It then gives the expected bands, the number of bands carrying
    // a diet header row, and whether dinner merges into one wide cell.
    void meal_selection_data()
    {
        QTest::addColumn<int>("diet_count");
        QTest::addColumn<bool>("identical");
        QTest::addColumn<bool>("show_products");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<int>("header_rows");
        QTest::addColumn<bool>("merged");
        // all_meal_names gives every meal name, so rows that pass it leave every meal active.
        const QStringList all = all_meal_names();
        // Fixture: every diet has a dinner text; breakfast has products only;
        // supper has a text only in an inactive meal when "KOLACJA_II" is off.
        QTest::newRow("products hidden: products-only meal left out")
            << 2 << false << false << all << QStringList{"Obiad", "Kolacja II"} << 2 << false;
        QTest::newRow("products shown: products-only meal printed")
            << 2 << false << true << all << QStringList{"Śniadanie", "Obiad", "Kolacja II"} << 3 << false;
        // Kolacja II has content but is missing from the active list, so it disappears even though
        // products are shown.
        QTest::newRow("inactive meal never printed")
            << 2 << false << true << QStringList{"SNIADANIE", "OBIAD"} << QStringList{"Śniadanie", "Obiad"} << 2 << false;
        // With a single diet no diet header cells are printed at all, whatever the bands.
        QTest::newRow("one diet has no header row")
            << 1 << false << false << all << QStringList{"Obiad", "Kolacja II"} << 0 << false;
        // Identical dinner titles "Rosół" across three diets collapse into one cell with colspan
        // 3.
        QTest::newRow("three identical diets share one wide cell")
            << 3 << true << false << all << QStringList{"Obiad", "Kolacja II"} << 2 << true;
        QTest::newRow("three different diets keep their cells")
            << 3 << false << false << all << QStringList{"Obiad", "Kolacja II"} << 2 << false;
    }
    void meal_selection()
    {
        QFETCH(int, diet_count);
        QFETCH(bool, identical);
        QFETCH(bool, show_products);
        QFETCH(QStringList, active);
        QFETCH(QStringList, bands);
        QFETCH(int, header_rows);
        QFETCH(bool, merged);
        // The active meals are set in the configuration before building, since the build call
        // below passes no meal list.
        app_config::set_active_meals(active);

        WardDiets diets;
        QMap<qint64, MenuTextsMap> texts;
        QMap<qint64, GroupedPlan> products;
        for (int i = 1; i <= diet_count; ++i) {
            diets.append({i, QStringLiteral("Dieta %1").arg(i)});
            // Only when identical is true does every diet get the bare title "Rosół"; otherwise
            // the numeric suffix keeps the cells apart.
            const QString dinner = identical ? QStringLiteral("Rosół") : QStringLiteral("Rosół %1").arg(i);
            texts[i][MealTypeEnum::OBIAD] = {dinner, QStringLiteral("Makaron")};
            // An empty title with a dish still counts as content, which is why Kolacja II is
            // printed whenever it is active.
            texts[i][MealTypeEnum::KOLACJA_II] = {QString(), QStringLiteral("Kisiel")};
            texts[i][MealTypeEnum::KOLACJA] = {QStringLiteral("  "), QString()}; // blank: no content
            // Breakfast has products and no text, so it appears only when show_products is true.
            products[i][MealTypeEnum::SNIADANIE] = {{QStringLiteral("Bułka"), 50.0}};
            products[i][MealTypeEnum::OBIAD] = {}; // an empty list adds nothing either
        }
        const QString html = build_ward_html(QStringLiteral("Chirurgia"), DATE, diets, texts, products, show_products);
        QCOMPARE(meal_bands(html), bands);
        // Each band with a header row has one diethdr cell per diet when there are two or more
        // diets, and none with one diet. For example, three diets and two bands give 6.
        QCOMPARE(occurrences(html, QStringLiteral("<td class=\"diethdr\"")), header_rows * (diet_count >= 2 ? diet_count : 0));
        // The merged cell must span every diet, so colspan equals diet_count.
        const QString wide = QStringLiteral("<td class=\"cell\" colspan=\"%1\"><div class=\"title\">Rosół</div>").arg(diet_count);
        QCOMPARE(html.contains(wide), merged);
        // Dinner's empty product list must not leave an empty prod div behind.
        QVERIFY(!html.contains(QStringLiteral("<div class=\"prod\"></div>")));
    }

    // Recognised allergens match case-insensitively, split on commas and semicolons, and count
    // once across products. "Mleko, gluten" and "jaja; MLEKO" print as "Gluten, Jaja, Mleko".
    // Other text follows them as first written, so "kiwi" and "Kiwi" print once as "kiwi" after
    // "Seler", and that text is escaped.
    void allergens_of_a_meal_data()
    {
        QTest::addColumn<QStringList>("product_allergens");
        QTest::addColumn<QString>("line");

        // Null and blank entries give no allergen line, and the word Alergeny appears nowhere in
        // the document.
        QTest::newRow("none") << QStringList{QString(), QStringLiteral("  ")} << QString();
        QTest::newRow("one product") << QStringList{QStringLiteral("mleko")}
                                     << QStringLiteral("<b>Alergeny:</b> Mleko</div>");
        QTest::newRow("overlapping products")
            << QStringList{QStringLiteral("Mleko, gluten"), QString(), QStringLiteral("jaja; MLEKO")}
            << QStringLiteral("<b>Alergeny:</b> Gluten, Jaja, Mleko</div>");
        QTest::newRow("free text after the fourteen")
            << QStringList{QStringLiteral("kiwi"), QStringLiteral("seler, Kiwi")}
            << QStringLiteral("<b>Alergeny:</b> Seler, kiwi</div>");
        QTest::newRow("markup in free text")
            << QStringList{QStringLiteral("<b>kiwi</b> & \"gryka\"")}
            << QStringLiteral("<b>Alergeny:</b> &lt;b&gt;kiwi&lt;/b&gt; &amp; &quot;gryka&quot;</div>");
    }

    void allergens_of_a_meal()
    {
        QFETCH(QStringList, product_allergens);
        QFETCH(QString, line);
        const WardDiets diets{{1, QStringLiteral("Podstawowa")}, {2, QStringLiteral("Cukrzycowa")}};
        QMap<qint64, MenuTextsMap> texts;
        for (qint64 id : {1, 2}) {
            texts[id][MealTypeEnum::SNIADANIE] = {QStringLiteral("Owsianka"), QString()};
            texts[id][MealTypeEnum::OBIAD] = {QStringLiteral("Zupa"), QStringLiteral("Kotlet")};
        }
        // Only the dinner of the first diet has planned products.
        const QMap<qint64, MealAllergens> allergens{{1, {{MealTypeEnum::OBIAD, product_allergens}}}};
        // Products are empty and shown, and the nutrition table is off with no rows. The allergens
        // map is passed and the final flag turns allergen lines on.
        const QString html = build_ward_html(QStringLiteral("Interna"), DATE, diets, texts, {}, true, {}, false, {},
                                             allergens, true);
        if (line.isEmpty()) {
            QVERIFY(!html.contains(QStringLiteral("Alergeny")));
            return;
        }
        // Only diet 1's dinner has allergens, so exactly one label may appear.
        QCOMPARE(occurrences(html, QStringLiteral("Alergeny:")), 1);
        QVERIFY2(html.contains(QStringLiteral("<div class=\"alrg\">") + line), qPrintable(html));
        // In the dinner band, in the first diet's cell.
        const qsizetype dinner = html.indexOf(QStringLiteral("Zupa"));
        const qsizetype shown = html.indexOf(QStringLiteral("Alergeny:"));
        QVERIFY(dinner >= 0 && shown > dinner);
        // The first "Kotlet" is diet 1's dish, so the allergen line must come after it.
        QVERIFY(html.indexOf(QStringLiteral("Kotlet")) < shown);
        QVERIFY(html.indexOf(QStringLiteral("Kotlet"), shown) > shown); // the second diet's cell follows
        // Free text like "<b>kiwi</b>" must never reach the HTML unescaped.
        QVERIFY(!html.contains(QStringLiteral("<b>kiwi</b>")));
    }

    // Passing allergens with the switch off must give the same HTML as a call that omits them,
    // with no alrg class anywhere.
    void allergens_off_leaves_the_document_as_it_was()
    {
        const WardDiets diets{{1, QStringLiteral("Podstawowa")}};
        const QMap<qint64, MenuTextsMap> texts{{1, {{MealTypeEnum::OBIAD, {QStringLiteral("Zupa"), QString()}}}}};
        const QMap<qint64, GroupedPlan> products{{1, {{MealTypeEnum::OBIAD, {{QStringLiteral("Mleko"), 200.0}}}}}};
        const QMap<qint64, MealAllergens> allergens{{1, {{MealTypeEnum::OBIAD, {QStringLiteral("mleko")}}}}};
        const QString before = build_ward_html(QStringLiteral("Interna"), DATE, diets, texts, products, true);
        QCOMPARE(build_ward_html(QStringLiteral("Interna"), DATE, diets, texts, products, true, {}, false, {}, allergens,
                                 false),
                 before);
        QVERIFY(!before.contains(QStringLiteral("alrg")));
    }

    void no_diets_is_one_paragraph()
    {
        // With no diets the whole output is this one paragraph, with no title, date or table.
        QCOMPARE(build_ward_html(QStringLiteral("KPZ"), DATE, {}, {}, {}, true), QStringLiteral("<p>Brak wybranych diet.</p>"));
    }

    // Empty or whitespace-only facility fields print neither the facility line nor the subline. An
    // empty dietitian drops both the signature and the date-and-signature line, while the title
    // and date header stay.
    void missing_facility_prints_no_lines_and_no_signature()
    {
        app_config::set_facility(facility(QString(), QStringLiteral("   "), QString(), QString()));
        const WardDiets diets{{5, QStringLiteral("Podstawowa")}};
        const QMap<qint64, MenuTextsMap> texts{{5, {{MealTypeEnum::OBIAD, {QStringLiteral("Gulasz"), QString()}}}}};
        const QString html = build_ward_html(QStringLiteral("Interna"), DATE, diets, texts, {}, true);
        QVERIFY(!html.contains(QStringLiteral("class=\"fac\"")));
        QVERIFY(!html.contains(QStringLiteral("class=\"facsub\"")));
        QVERIFY(!html.contains(QStringLiteral("Sporządził(a)")));
        QVERIFY(!html.contains(QStringLiteral("data i podpis")));
        QVERIFY(html.contains(QStringLiteral("JADŁOSPIS Interna")));
        QVERIFY(html.contains(QStringLiteral("<div class=\"date\" align=\"center\">04.05.2026 poniedziałek</div>")));
    }

    void facility_subline_joins_what_is_set()
    {
        // Only the parts that are set join the subline, so the address alone appears, with no " ·
        // " separator and no name line.
        app_config::set_facility(facility(QString(), QStringLiteral("ul. Polna 3"), QString(), QString()));
        const QString html = build_ward_html(QStringLiteral("Interna"), DATE, {{5, QStringLiteral("Podstawowa")}},
                                             {{5, {{MealTypeEnum::OBIAD, {QStringLiteral("Gulasz"), QString()}}}}}, {}, true);
        QVERIFY(html.contains(QStringLiteral("<div class=\"facsub\">ul. Polna 3</div>")));
        QVERIFY(!html.contains(QStringLiteral("class=\"fac\"")));
    }

    // Every data text is HTML-escaped: ward name, facility name, dietitian, diet names, meal
    // titles and dishes, product names and nutrition labels. The loop checks that no raw tag
    // survives, then samples the escaped forms, including quotes as &quot;.
    void data_texts_are_escaped()
    {
        const QString attack = QStringLiteral("<img src=\"file:///etc/passwd\">");
        app_config::set_facility(facility(QStringLiteral("<b>Szpital</b>"), QString(), QString(), QStringLiteral("Jan & <i>Syn</i>")));
        const WardDiets diets{{1, QStringLiteral("<script>x</script>")}, {2, QStringLiteral("Zwykła")}};
        const QMap<qint64, MenuTextsMap> texts{{1, {{MealTypeEnum::OBIAD, {attack, attack}}}}};
        const QMap<qint64, GroupedPlan> products{{2, {{MealTypeEnum::OBIAD, {{QStringLiteral("<u>Ser</u>"), 20.0}}}}}};
        const QMap<qint64, DayNutrition> nutrition{{1, {{QStringLiteral("kcal"), 1.0}}}};
        const QList<NutritionRow> rows{{QStringLiteral("kcal"), QStringLiteral("<em>kcal</em>")}};
        const QString html = build_ward_html(QStringLiteral("<h2>Oddział</h2>"), DATE, diets, texts, products, true, nutrition, true, rows);
        for (const QString& raw : {QStringLiteral("<img"), QStringLiteral("<b>Szpital"), QStringLiteral("<i>Syn"),
                                   QStringLiteral("<script>"), QStringLiteral("<u>Ser"), QStringLiteral("<em>"), QStringLiteral("<h2>")}) {
            QVERIFY2(!html.contains(raw), qPrintable(raw));
        }
        QVERIFY(html.contains(QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;&gt;")));
        QVERIFY(html.contains(QStringLiteral("JADŁOSPIS &lt;h2&gt;Oddział&lt;/h2&gt;")));
        QVERIFY(html.contains(QStringLiteral("Sporządził(a): Jan &amp; &lt;i&gt;Syn&lt;/i&gt;")));
        QVERIFY(html.contains(QStringLiteral("&lt;u&gt;Ser&lt;/u&gt; 20g")));
    }

    // The table prints only when the switch is on and there are both values and rows. Any one of
    // them missing leaves no nutrtable at all.
    void nutrition_table_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("with_values");
        QTest::addColumn<bool>("with_rows");
        QTest::addColumn<bool>("printed");
        QTest::newRow("shown") << true << true << true << true;
        QTest::newRow("switched off") << false << true << true << false;
        QTest::newRow("no values") << true << false << true << false;
        QTest::newRow("no rows") << true << true << false << false;
    }
    void nutrition_table()
    {
        QFETCH(bool, show);
        QFETCH(bool, with_values);
        QFETCH(bool, with_rows);
        QFETCH(bool, printed);
        const WardDiets diets{{1, QStringLiteral("A")}, {2, QStringLiteral("B")}};
        const QMap<qint64, MenuTextsMap> texts{{1, {{MealTypeEnum::OBIAD, {QStringLiteral("Gulasz"), QString()}}}}};
        QMap<qint64, DayNutrition> nutrition;
        if (with_values) {
            nutrition[1] = {{QStringLiteral("kcal"), 1999.999}, {QStringLiteral("fat"), 60.5}};
        }
        QList<NutritionRow> rows;
        if (with_rows) {
            rows = {{QStringLiteral("kcal"), QStringLiteral("Energia")}, {QStringLiteral("fat"), QStringLiteral("Tłuszcz")}};
        }
        // Products are hidden here, so the build depends only on the nutrition arguments.
        const QString html = build_ward_html(QStringLiteral("W"), DATE, diets, texts, {}, false, nutrition, show, rows);
        QCOMPARE(html.contains(QStringLiteral("<table class=\"nutrtable\"")), printed);
        if (printed) {
            // Diet B has no values at all and shows zeros; rows keep their order.
            const QString table = build_nutrition_table(diets, nutrition, rows);
            QVERIFY(html.contains(table));
            QVERIFY(table.contains(QStringLiteral("<tr><td class=\"nutrlabel\">Energia</td><td class=\"nutrval\" align=\"right\">2000,00</td>"
                                                  "<td class=\"nutrval\" align=\"right\">0,00</td></tr>")));
            QVERIFY(table.indexOf(QStringLiteral("Energia")) < table.indexOf(QStringLiteral("Tłuszcz")));
            QVERIFY(table.contains(QStringLiteral("<td class=\"nutrhdrtitle\">Wartości odżywcze</td><td class=\"diethdr\">A</td>"
                                                  "<td class=\"diethdr\">B</td>")));
        }
    }

    void safe_filename_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runs become one underscore") << "A/B: C" << "A_B_ C";
        QTest::newRow("every forbidden character") << "a\\b/c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("long run") << "x<>|:*y" << "x_y";
        QTest::newRow("blanks trimmed") << "  ŻOLiM  " << "ŻOLiM";
        QTest::newRow("empty") << "" << "oddzial";
        QTest::newRow("only blanks") << "   " << "oddzial";
        QTest::newRow("only forbidden") << "///" << "_";
    }
    void safe_filename()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(_safe_filename(input), expected);
    }

    // The PDF name is "Jadlospis_", then the filtered ward name, "_", the date and ".pdf". Dots
    // are not replaced, so "../.." keeps them and only its slash becomes an underscore.
    void ward_file_name()
    {
        QCOMPARE(ward_menu_file_name(QStringLiteral("A/B: C"), DATE), QStringLiteral("Jadlospis_A_B_ C_2026-05-04.pdf"));
        QCOMPARE(ward_menu_file_name(QStringLiteral("../.."), DATE), QStringLiteral("Jadlospis_.._.._2026-05-04.pdf"));
    }

private:
    std::unique_ptr<testing::TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestWardMenuHtml)
#include "test_ward_menu_html.moc"
