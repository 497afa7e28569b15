// Number formats, head counts and diet columns of the meal grid, and the two
// editable cells.

#include "support/test_environment.h"

#include "gui/planner/grid_cells.h"
#include "gui/planner/grid_helpers.h"

#include <QKeyEvent>
#include <QtTest>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// A cache entry with only id, ward and name set; every other field keeps its default.
DietType diet(qint64 id, const QString& ward, const QString& name)
{
    DietType d;
    d.id = id;
    d.ward_name = ward;
    d.diet_name = name;
    return d;
}

// Types the text key by key, as a user would.
void type_text(QWidget* widget, const QString& text)
{
    // Each character is sent through QTest::keyClick as its Latin-1 key, so the cell's input rules
    // and edit signals run once per key.
    for (const QChar c : text)
        QTest::keyClick(widget, c.toLatin1());
}

} // namespace

class TestGridHelpers : public QObject {
    Q_OBJECT

private slots:
    // _fmt_grams rounds to a whole number and groups thousands with a space; halves go to the even
    // neighbour, so 234.5 gives 234 and 235.5 gives 236.
    void fmt_grams_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thousands") << 2700.0 << "2 700";
        QTest::newRow("half down to even") << 234.5 << "234";
        QTest::newRow("half up to even") << 235.5 << "236";
        QTest::newRow("above half") << 234.6 << "235";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("millions") << 1234567.0 << "1 234 567";
        QTest::newRow("below thousand") << 999.4 << "999";
        // 999.5 rounds to the even 1000, which then gains the thousands space.
        QTest::newRow("rounds into thousands") << 999.5 << "1 000";
    }
    void fmt_grams()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(_fmt_grams(value), expected);
    }

    // _num keeps at most six significant digits and drops trailing zeros, so 1234.5678 gives
    // 1234.57 and 100.0 gives 100.
    void num_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("one decimal") << 12.5 << "12.5";
        QTest::newRow("largest cell value") << 99999.9 << "99999.9";
        QTest::newRow("six significant digits") << 1234.5678 << "1234.57";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("small") << 0.1 << "0.1";
    }
    void num()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(_num(value), expected);
    }

    // _previous_day parses an ISO day and returns the day before, or no value for text that is not
    // a valid date.
    void previous_day_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plain") << "2026-06-10" << "2026-06-09";
        QTest::newRow("month start") << "2026-03-01" << "2026-02-28";
        QTest::newRow("year start") << "2026-01-01" << "2025-12-31";
        // 2024 is a leap year, so the day before March 1 is February 29.
        QTest::newRow("leap day after") << "2024-03-01" << "2024-02-29";
        QTest::newRow("impossible date") << "2026-02-30" << "";
        QTest::newRow("not a date") << "jutro" << "";
        QTest::newRow("empty") << "" << "";
    }
    void previous_day()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto result = _previous_day(text);
        if (expected.isEmpty())
            QVERIFY(!result.has_value());
        else
            QCOMPARE(result.value_or(QString()), expected);
    }

    void people_from_census_entry()
    {
        // A census entry counts patients plus caregivers, 7 + 3 = 10; a map without caregivers
        // counts patients only, and any other variant counts as zero.
        QCOMPARE(_people_from_census_entry(CensusCounts{7, 3}), 10);
        QCOMPARE(_people_from_census_entry(QVariant(QVariantMap{{"patients", 4}, {"caregivers", 2}})), 6);
        QCOMPARE(_people_from_census_entry(QVariant(QVariantMap{{"patients", 4}})), 4);
        QCOMPARE(_people_from_census_entry(QVariant(12)), 0);
        QCOMPARE(_people_from_census_entry(QVariant()), 0);
    }

    void diet_columns_follow_cache_and_census()
    {
        DietsCache cache;
        cache.append(diet(1, "Interna", "Podstawowa"));
        cache.append(diet(2, "Interna", "Cukrzycowa"));
        cache.append(diet(3, "Chirurgia", "Płynna"));
        // Today diet 3 has 5 patients and diet 1 has 8 patients and 2 caregivers; diet 2 has no
        // entry.
        CensusMap today{{3, {5, 0}}, {1, {8, 2}}};
        CensusMap before{{1, {6, 1}}};
        const auto [order, infos] = _planner_diet_columns(today, cache, before);
        // Cache order, only the diets of today's census.
        QCOMPARE(order, (QList<qint64>{1, 3}));
        // today is 8 + 2 = 10 for diet 1.
        QCOMPARE(infos.value(1).today, 10);
        // bf comes from the day before: 6 + 1 = 7.
        QCOMPARE(infos.value(1).bf, 7);
        QCOMPARE(infos.value(1).patients, 8);
        QCOMPARE(infos.value(1).careg, 2);
        // No entry the day before: breakfast counts today's people.
        QCOMPARE(infos.value(3).today, 5);
        QCOMPARE(infos.value(3).bf, 5);
        QCOMPARE(infos.value(3).diet.ward_name, QStringLiteral("Chirurgia"));
        // Diet 2 is cached but absent from today's census, so it gets no column.
        QVERIFY(!infos.contains(2));
    }

    void diet_columns_skip_census_entries_not_cached()
    {
        DietsCache cache;
        cache.append(diet(1, "Interna", "Podstawowa"));
        // Diet 99 is in the census but not in the cache, so it gets neither an order slot nor an
        // info entry.
        const auto [order, infos] = _planner_diet_columns(CensusMap{{1, {1, 0}}, {99, {4, 0}}}, cache, {});
        QCOMPARE(order, (QList<qint64>{1}));
        QCOMPARE(infos.size(), 1);
    }

    // ---- cells ----

    void gram_cell_entry_data()
    {
        // Each row types text and expects the text left visible after refused keys and the parsed
        // value; comma and point both work as the decimal separator.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal comma") << "12,5" << "12,5" << 12.5;
        QTest::newRow("decimal point") << "12.5" << "12.5" << 12.5;
        // At most five integer digits and one decimal digit are accepted, so 99999.9 is the
        // largest value.
        QTest::newRow("sixth digit refused") << "123456" << "12345" << 12345.0;
        QTest::newRow("second decimal refused") << "1,25" << "1,2" << 1.2;
        QTest::newRow("second separator refused") << "1,2,3" << "1,2" << 1.2;
        QTest::newRow("letters refused") << "a1b" << "1" << 1.0;
        // A trailing separator stays visible during entry and reads as the whole number.
        QTest::newRow("trailing comma kept during entry") << "7," << "7," << 7.0;
        QTest::newRow("largest") << "99999,9" << "99999,9" << 99999.9;
    }
    void gram_cell_entry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, value);
        // The first argument is the head count that the tooltip multiplies by, as the 8 in the
        // next test shows.
        GramCell cell(4, false);
        type_text(&cell, typed);
        QCOMPARE(cell.text(), shown);
        QCOMPARE(cell.value(), value);
    }

    void gram_cell_set_value_is_silent_and_tooltip_follows()
    {
        GramCell cell(8, false);
        QSignalSpy edited(&cell, &GramCell::edited);
        // set_value changes the text without emitting edited.
        cell.set_value(125.0);
        QCOMPARE(cell.text(), QStringLiteral("125"));
        QCOMPARE(edited.count(), 0);
        // The tooltip total is grams per person times the head count, 125 × 8 = 1000, written with
        // the thousands space.
        QCOMPARE(cell.toolTip(), QStringLiteral("125 g/os × 8 os. = 1 000 g łącznie"));
        // A zero value shows an empty cell and no tooltip.
        cell.set_value(0);
        QCOMPARE(cell.text(), QString());
        QCOMPARE(cell.toolTip(), QString());
        QCOMPARE(edited.count(), 0);

        type_text(&cell, "12,5");
        // One edited signal per accepted key: four keys, four emissions.
        QCOMPARE(edited.count(), 4);
        // 12.5 × 8 = 100; the tooltip writes the decimal with a point although a comma was typed.
        QCOMPARE(cell.toolTip(), QStringLiteral("12.5 g/os × 8 os. = 100 g łącznie"));
        QCOMPARE(cell.objectName(), QStringLiteral("gramCell"));
        QCOMPARE(cell.placeholderText(), QStringLiteral("·"));
    }

    void correction_cell_text_and_tooltip()
    {
        // The constructor takes the planner's computed amount, which the tooltip quotes formatted
        // like _fmt_grams.
        CorrectionCell cell(2700.0);
        QCOMPARE(cell.toolTip(), QStringLiteral("Planer wylicza 2 700 g.\nWpisz ile realnie wydać z magazynu w pełnych "
                                                "opakowaniach (np. 3 l)."));
        // With no computed amount, the tooltip falls back to a general hint.
        cell.set_computed(0);
        QCOMPARE(cell.toolTip(), QStringLiteral("Wpisz ile realnie wydać z magazynu (np. 3 l, 2 op., 1,5 kg)."));
        QSignalSpy edited(&cell, &CorrectionCell::edited);
        // set_value trims the surrounding spaces and stays silent, like GramCell.
        cell.set_value(QStringLiteral("  3 l "));
        QCOMPARE(edited.count(), 0);
        QCOMPARE(cell.value(), QStringLiteral("3 l"));
        cell.clear();
        // Five of the 45 keys go past the 40-character limit and are refused.
        type_text(&cell, QString(45, QLatin1Char('x')));
        QCOMPARE(cell.text().size(), 40);
        QCOMPARE(edited.count(), 41); // the clear and 40 accepted keys
        QCOMPARE(cell.placeholderText(), QStringLiteral("np. 3 l"));
    }
};

// Generates main with the QApplication that the cell widgets need.
QTEST_MAIN(TestGridHelpers)
#include "test_grid_helpers.moc"
