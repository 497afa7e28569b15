/*
 * Checks the planner's Polish presentation helpers through Qt Test. It covers turning ISO date
 * text and QDate values into long Polish dates (capitalised weekday, genitive month), building
 * chip style sheets, and creating upper-cased section labels and one-pixel separator lines. Each
 * `_data` slot fills rows of input and expected text, and the slot of the same name without the
 * suffix runs once per row, fetching its values with QFETCH.
 */
#include "gui/planner/planner_theme.h"

#include <QFrame>
#include <QLabel>
#include <QtTest>

#include <memory>

using namespace vantorelle;

class TestPlannerTheme : public QObject {
    Q_OBJECT

private slots:
    // Rows cover a leading zero dropped from the day (01 gives 1), genitive month forms, a leap
    // day, and inputs that are not valid yyyy-MM-dd dates, which must come back exactly as given.
    void long_date_of_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wednesday") << "2026-06-10" << QString::fromUtf8("Środa, 10 czerwca 2026");
        QTest::newRow("no leading zero, monday") << "2026-06-01" << QString::fromUtf8("Poniedziałek, 1 czerwca 2026");
        QTest::newRow("sunday, genitive") << "2026-03-01" << QString::fromUtf8("Niedziela, 1 marca 2026");
        QTest::newRow("leap day") << "2028-02-29" << QString::fromUtf8("Wtorek, 29 lutego 2028");
        QTest::newRow("december") << "2026-12-31" << QString::fromUtf8("Czwartek, 31 grudnia 2026");
        // February 30 matches the yyyy-MM-dd shape but is not a real date, so the text is returned
        // as is rather than rolled over into March.
        QTest::newRow("impossible day unchanged") << "2026-02-30" << "2026-02-30";
        QTest::newRow("other format unchanged") << "10.06.2026" << "10.06.2026";
        QTest::newRow("empty unchanged") << "" << "";
        QTest::newRow("free text unchanged") << "jutro" << "jutro";
    }
    void long_date_of_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(planner_theme::format_date_str_pl(text), expected);
    }

    void every_weekday_and_month_has_its_polish_name()
    {
        // 2026-06-08 is a Monday: a week of days, then twelve months.
        const QStringList days{"Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota", "Niedziela"};
        // Starting from that Monday and adding i days walks weekday indexes 0 to 6 in the order of
        // days, e.g. i = 2 gives 2026-06-10, which must start with "Środa, ".
        for (int i = 0; i < 7; ++i) {
            const QString text = planner_theme::format_date_pl(QDate(2026, 6, 8).addDays(i));
            QVERIFY2(text.startsWith(days.at(i) + ", "), qPrintable(text));
        }
        const QStringList months{"stycznia", "lutego",   "marca",     "kwietnia",     "maja",      "czerwca",
                                 "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};
        // Day 15 of each month of 2027 must end in " 15 <month> 2027", so the genitive month name
        // sits between the day and the year.
        for (int m = 1; m <= 12; ++m) {
            const QString text = planner_theme::format_date_pl(QDate(2027, m, 15));
            QVERIFY2(text.endsWith(QStringLiteral(" 15 %1 2027").arg(months.at(m - 1))), qPrintable(text));
        }
        // An invalid, default-constructed QDate gives empty text, not a placeholder.
        QVERIFY(planner_theme::format_date_pl(QDate()).isEmpty());
    }

    void chip_carries_its_colours_and_default_border()
    {
        const QString chip = planner_theme::chip_qss("#111111", "#222222");
        QVERIFY(chip.contains("color: #111111"));
        QVERIFY(chip.contains("background: #222222"));
        // Without a third argument the border is still declared, as one pixel of transparent.
        QVERIFY(chip.contains("1px solid transparent"));
        QVERIFY(chip.contains("border-radius: 9px"));
        QVERIFY(planner_theme::chip_qss("#111111", "#222222", "#333333").contains("1px solid #333333"));
    }

    void section_label_is_upper_case_and_line_is_thin()
    {
        // The returned widgets are held by unique_ptr so each run deletes them; upper-casing must
        // also turn Polish letters such as ź into Ź.
        std::unique_ptr<QLabel> label(planner_theme::section_label(QString::fromUtf8("Akcje dnia źle")));
        QCOMPARE(label->text(), QString::fromUtf8("AKCJE DNIA ŹLE"));
        std::unique_ptr<QFrame> line(planner_theme::hline());
        // The separator is recognised by a maximum height of one pixel.
        QCOMPARE(line->maximumHeight(), 1);
    }
};

QTEST_MAIN(TestPlannerTheme)
#include "test_planner_theme.moc"
