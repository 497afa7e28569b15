// Reading, formatting and summarising the norms of a diet.

#include "gui/diets/diet_manager_view.h"
#include "gui/diets/diet_norms.h"
#include "gui/diets/ward_header.h"

#include <QJsonDocument>
#include <QtTest>

using namespace vantorelle;

namespace {

// Tests the free helpers behind the norms display. _parse_num turns typed text into a limit and
// _fmt_norm turns numbers or stored JSON values back into edit text. _range_text and the
// diet_norms line builders compose summaries from the min and max keys of each field in
// NORM_FIELDS order. WardHeader::count_text picks the Polish plural form, and
// DietManagerView::_ward_key folds case for comparing ward names. json() parses a literal into a
// QJsonObject; text that is not a JSON object yields an empty object.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestDietNorms : public QObject {
    Q_OBJECT

private slots:
    void parse_num_data()
    {
        // Anything that is not wholly a finite number gives 0, which the views treat as no limit.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << "85" << 85.0;
        QTest::newRow("comma decimal") << "85,5" << 85.5;
        QTest::newRow("point decimal") << "85.5" << 85.5;
        QTest::newRow("surrounding blanks") << "  120 \t" << 120.0;
        QTest::newRow("empty is no limit") << "" << 0.0;
        QTest::newRow("blank is no limit") << "   " << 0.0;
        QTest::newRow("letters are no limit") << "abc" << 0.0;
        // A unit typed after the number makes the whole entry invalid rather than being stripped.
        QTest::newRow("unit typed along") << "80 g" << 0.0;
        QTest::newRow("two commas") << "1,2,3" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        // Negative values are not clamped here.
        QTest::newRow("negative kept") << "-5" << -5.0;
    }
    void parse_num()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(_parse_num(text), expected);
    }

    void fmt_norm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Zero maps to empty text, mirroring _parse_num, so an unset limit round-trips as an empty
        // field.
        QTest::newRow("zero is empty") << 0.0 << "";
        QTest::newRow("whole without point") << 85.0 << "85";
        QTest::newRow("one decimal") << 85.5 << "85.5";
        QTest::newRow("thousands") << 2000.0 << "2000";
        // Six significant digits: 1234.5678 is rounded to 1234.57. Trailing zeros and a bare point
        // are dropped.
        QTest::newRow("six significant digits") << 1234.5678 << "1234.57";
        QTest::newRow("no trailing zeros") << 0.25 << "0.25";
        QTest::newRow("tiny") << 0.001 << "0.001";
    }
    void fmt_norm()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(_fmt_norm(value), expected);
    }

    void fmt_norm_of_stored_values()
    {
        // Stored values may be numbers, null or strings. A string goes through the same parsing as
        // typed input, so "12,5" shows as 12.5 and "x" as empty.
        const QJsonObject norms = json(R"({"a": 85.5, "b": 0, "c": null, "d": "12,5", "e": "x", "f": 70})");
        QCOMPARE(_fmt_norm(norms.value("a")), QStringLiteral("85.5"));
        QCOMPARE(_fmt_norm(norms.value("b")), QString());
        QCOMPARE(_fmt_norm(norms.value("c")), QString());
        QCOMPARE(_fmt_norm(norms.value("missing")), QString());
        QCOMPARE(_fmt_norm(norms.value("d")), QStringLiteral("12.5"));
        QCOMPARE(_fmt_norm(norms.value("e")), QString());
        QCOMPARE(_fmt_norm(norms.value("f")), QStringLiteral("70"));
    }

    void range_text_data()
    {
        QTest::addColumn<QString>("norms");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        // A pair gives "min–max" with the unit once at the end. A lone max gives ≤ and a lone min
        // gives ≥.
        QTest::newRow("both limits") << R"({"kcal_min": 1800, "kcal_max": 2000})" << "kcal" << "" << "1800–2000";
        QTest::newRow("only maximum") << R"({"protein_max": 80})" << "protein" << "g" << "≤80g";
        QTest::newRow("only minimum") << R"({"fiber_min": 25.5})" << "fiber" << "g" << "≥25.5g";
        // A zero minimum counts as absent, so only the maximum is shown.
        QTest::newRow("zero minimum is no limit") << R"({"fat_min": 0, "fat_max": 65})" << "fat" << "g" << "≤65g";
        QTest::newRow("no limits") << R"({"fat_min": 0, "fat_max": 0})" << "fat" << "g" << "";
        QTest::newRow("missing keys") << "{}" << "carbs" << "g" << "";
        QTest::newRow("other base ignored") << R"({"kcal_max": 2000})" << "protein" << "g" << "";
        // 10.0 and 22.50 are printed in the general form as 10 and 22.5.
        QTest::newRow("general number form") << R"({"fat_sat_min": 10.0, "fat_sat_max": 22.50})" << "fat_sat" << "g"
                                             << "10–22.5g";
    }
    void range_text()
    {
        QFETCH(QString, norms);
        QFETCH(QString, base);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        QCOMPARE(_range_text(json(norms.toUtf8().constData()), base, unit), expected);
    }

    void norm_fields_in_display_order()
    {
        QStringList bases;
        QStringList labels;
        for (const auto& field : NORM_FIELDS()) {
            bases << field.base;
            labels << field.label;
        }
        // The order here is the display order used by the summary line below.
        QCOMPARE(bases, (QStringList{"kcal", "protein", "fat", "carbs", "fiber", "fat_sat"}));
        QCOMPARE(labels, (QStringList{"Energia (kcal)", "Białko (g)", "Tłuszcz (g)", "Węglowodany (g)",
                                      "Błonnik (g)", "Kwasy tłuszczowe nasycone (g)"}));
    }

    void norms_line_lists_limited_bases_in_order()
    {
        const QJsonObject norms = json(R"({"fat_sat_max": 20, "kcal_min": 1800, "kcal_max": 2000,
                                           "protein_max": 80, "fat_min": 0, "carbs_min": 200})");
        // Parts follow the field order, not the JSON key order. fat is skipped because its only
        // limit is zero, and the labels are short forms joined by a middle dot.
        QCOMPARE(diet_norms::_norms_line_text(norms),
                 QStringLiteral("Kcal: 1800–2000  ·  Białko: ≤80g  ·  Węgl: ≥200g  ·  NKT: ≤20g"));
        QVERIFY(diet_norms::_norms_line_html(norms).contains("Kcal: <b>1800–2000</b>"));
        QVERIFY(diet_norms::_norms_line_html(norms).contains("NKT: <b>≤20g</b>"));
        // No usable limits give an empty string, not a placeholder; the placeholder belongs to the
        // row.
        QCOMPARE(diet_norms::_norms_line_text(json("{}")), QString());
        QCOMPARE(diet_norms::_norms_line_html(json(R"({"kcal_max": 0})")), QString());
    }

    void diet_count_forms_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // Polish plurals: 1 takes "dieta"; numbers ending in 2 to 4, except 12 to 14, take
        // "diety"; the rest, including 0, 5 and 12, take "diet".
        QTest::newRow("one") << 1 << "1 dieta";
        QTest::newRow("two") << 2 << "2 diety";
        QTest::newRow("five") << 5 << "5 diet";
        QTest::newRow("twelve") << 12 << "12 diet";
        QTest::newRow("twenty-two") << 22 << "22 diety";
        QTest::newRow("zero") << 0 << "0 diet";
    }
    void diet_count_forms()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(WardHeader::count_text(count), expected);
    }

    void ward_key_ignores_case_fully_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // The key uses full case folding: ß matches SS and the fi ligature matches FI. Accented
        // letters still differ from plain ones.
        QTest::newRow("letter case") << "Kardiologia" << "KARDIOLOGIA" << true;
        QTest::newRow("polish letters") << "ŻOLiM" << "żolim" << true;
        QTest::newRow("sharp s folds to ss") << "Straße" << "STRASSE" << true;
        QTest::newRow("ligature") << "ﬁzjoterapia" << "FIZJOTERAPIA" << true;
        QTest::newRow("different names") << "Kardiologia" << "Kardiologia 2" << false;
        QTest::newRow("accents matter") << "Zolim" << "Żolim" << false;
    }
    void ward_key_ignores_case_fully()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(DietManagerView::_ward_key(a) == DietManagerView::_ward_key(b), same);
    }
};

QTEST_MAIN(TestDietNorms)
#include "test_diet_norms.moc"
