/*
 * Checks the dashboard's texts: the hour-based greeting, the Polish long date and month titles,
 * the weekday and month word lists, and the word forms of the today summary. The greeting test
 * also loads a DashboardView on a fresh database with an injected clock, so the header is checked
 * at a fixed moment instead of the real time. Tests that open the database end the view's scope
 * before disposing every connection.
 */
#include "gui/dashboard/dashboard_dates.h"
#include "gui/dashboard/dashboard_view.h"
#include "gui/dashboard/time_aware_greeting.h"
#include "gui/dashboard/today_plan_card.h"
#include "gui/planner/planner_theme.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"

#include <QLabel>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::dashboard;
using vantorelle::testing::TestEnvironment;

class TestDashboardTexts : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of each change at 5, 12, 18 and 22 o'clock, and 00:00 checks that
    // night carries on past midnight.
    void greeting_follows_the_hour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("04:59") << QTime(4, 59) << QStringLiteral("Dobrej nocy");
        QTest::newRow("05:00") << QTime(5, 0) << QStringLiteral("Dzień dobry");
        QTest::newRow("11:59") << QTime(11, 59, 59) << QStringLiteral("Dzień dobry");
        QTest::newRow("12:00") << QTime(12, 0) << QStringLiteral("Miłego dnia");
        QTest::newRow("17:59") << QTime(17, 59, 59) << QStringLiteral("Miłego dnia");
        QTest::newRow("18:00") << QTime(18, 0) << QStringLiteral("Dobry wieczór");
        QTest::newRow("21:59") << QTime(21, 59, 59) << QStringLiteral("Dobry wieczór");
        QTest::newRow("22:00") << QTime(22, 0) << QStringLiteral("Dobrej nocy");
        QTest::newRow("00:00") << QTime(0, 0) << QStringLiteral("Dobrej nocy");
    }
    void greeting_follows_the_hour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        QCOMPARE(time_aware_greeting(time), greeting);

        // The view asks its clock at every load, greeting and header date alike.
        TestEnvironment env;
        // The view reads its statistics from the database, so the schema must exist before
        // load_data.
        db::init_db();
        {
            // The braces destroy the view before dispose_all closes the connections it used.
            DashboardView view;
            const QDateTime moment(QDate(2026, 5, 4), time);
            // The lambda copies the moment, so every load sees the same time; 4 May 2026 is a
            // Monday, as the expected label shows.
            view.set_clock([moment] { return moment; });
            view.load_data();
            QCOMPARE(view.greeting_label()->text(), greeting);
            QCOMPARE(view.date_label()->text(), QStringLiteral("Poniedziałek, 4 maja 2026"));
        }
        db::dispose_all();
    }

    void a_view_left_open_renews_its_header_at_the_next_load()
    {
        TestEnvironment env;
        db::init_db();
        {
            DashboardView view;
            QDateTime moment(QDate(2026, 3, 1), QTime(23, 59));
            // Captured by reference, so assigning moment below changes what the next load_data
            // reads. This lets the test move the clock past midnight without building a new view.
            view.set_clock([&moment] { return moment; });
            view.load_data();
            QCOMPARE(view.greeting_label()->text(), QStringLiteral("Dobrej nocy"));
            QCOMPARE(view.date_label()->text(), QStringLiteral("Niedziela, 1 marca 2026"));
            // The today card takes its date from the same clock as the header, so both change
            // together at the second load.
            QCOMPARE(view.today_card()->date_label()->text(), QStringLiteral("Niedziela, 1 marca 2026"));

            moment = QDateTime(QDate(2026, 3, 2), QTime(7, 30));
            view.load_data();
            QCOMPARE(view.greeting_label()->text(), QStringLiteral("Dzień dobry"));
            QCOMPARE(view.date_label()->text(), QStringLiteral("Poniedziałek, 2 marca 2026"));
            QCOMPARE(view.today_card()->date_label()->text(), QStringLiteral("Poniedziałek, 2 marca 2026"));
        }
        db::dispose_all();
    }

    void an_unreadable_database_gives_a_polish_message()
    {
        TestEnvironment env;
        // No init_db: the database has no tables, every read fails.
        {
            DashboardView view;
            // The answer is registered before load_data, because the error box is modal and would
            // otherwise block the test.
            auto seen = vantorelle::testing::click_in_next_message_box(QStringLiteral("OK"));
            view.load_data();
            QVERIFY(seen->shown);
            QCOMPARE(seen->title, QStringLiteral("Błąd"));
            QVERIFY2(seen->text.startsWith(QStringLiteral("Nie udało się wczytać danych pulpitu.")),
                     qPrintable(seen->text));
            // The header still follows the clock; the statistics stay as they were.
            QCOMPARE(view.greeting_label()->text(), view.time_aware_greeting());
            // The greeting is compared with the view's own time_aware_greeting(), so the check
            // holds at any real hour. No plan rows are built when the read fails.
            QVERIFY(view.entry_rows().isEmpty());
        }
        db::dispose_all();
    }

    void long_date_is_the_planners_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("Monday, no leading zero") << QDate(2026, 5, 4) << QStringLiteral("Poniedziałek, 4 maja 2026");
        QTest::newRow("Sunday, genitive") << QDate(2026, 3, 1) << QStringLiteral("Niedziela, 1 marca 2026");
        QTest::newRow("Wednesday, October") << QDate(2026, 10, 14)
                                            << QStringLiteral("Środa, 14 października 2026");
        // An invalid date formats as an empty string.
        QTest::newRow("invalid") << QDate() << QString();
    }
    void long_date_is_the_planners()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(format_date_pl(date), text);
        // The dashboard formatter and the planner's formatter must agree on every row.
        QCOMPARE(format_date_pl(date), planner_theme::format_date_pl(date));
    }

    // Titles use the nominative month form (Maj), while the long date uses the genitive (maja).
    void month_titles_use_the_nominative_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("title");
        QTest::newRow("January") << QDate(2027, 1, 31) << QStringLiteral("Styczeń 2027");
        QTest::newRow("May") << QDate(2026, 5, 4) << QStringLiteral("Maj 2026");
        QTest::newRow("October") << QDate(2026, 10, 1) << QStringLiteral("Październik 2026");
        QTest::newRow("December") << QDate(2026, 12, 15) << QStringLiteral("Grudzień 2026");
    }
    void month_titles_use_the_nominative()
    {
        QFETCH(QDate, date);
        QFETCH(QString, title);
        QCOMPARE(month_title(date), title);
    }

    void calendar_words_are_indexed_by_iso_numbers()
    {
        // The lists are indexed by ISO numbers, with Monday and January at 1, so index 0 is a
        // filler. mid(1) drops it here, and the 13 month entries are twelve months plus that slot.
        QCOMPARE(POLISH_DAYS_SHORT.mid(1),
                 (QStringList{"PN", "WT", "ŚR", "CZW", "PT", "SB", "ND"}));
        // 4 May 2026 has dayOfWeek() 1, so Monday's name must sit at index 1.
        QCOMPARE(POLISH_DAYS.at(QDate(2026, 5, 4).dayOfWeek()), QStringLiteral("Poniedziałek"));
        QCOMPARE(POLISH_DAYS.at(7), QStringLiteral("Niedziela"));
        QCOMPARE(POLISH_MONTHS_GEN.at(9), QStringLiteral("września"));
        QCOMPARE(POLISH_MONTHS_NOM.at(2), QStringLiteral("Luty"));
        QCOMPARE(POLISH_MONTHS_NOM.size(), 13);
    }

    // Polish needs three forms: 1 takes the singular, 2 to 4 and 22 a second form, and 5 and 12 a
    // third. Zero diets switches to the invitation text.
    void today_summary_word_forms_data()
    {
        QTest::addColumn<int>("diets");
        QTest::addColumn<int>("people");
        QTest::addColumn<QString>("text");
        QTest::newRow("one and one") << 1 << 1 << QStringLiteral("✓ 1 dieta zaplanowana  •  1 osoba łącznie");
        QTest::newRow("two, twelve") << 2 << 12 << QStringLiteral("✓ 2 diety zaplanowane  •  12 osób łącznie");
        QTest::newRow("three, four") << 3 << 4 << QStringLiteral("✓ 3 diety zaplanowane  •  4 osoby łącznie");
        QTest::newRow("five, 22") << 5 << 22 << QStringLiteral("✓ 5 diet zaplanowanych  •  22 osoby łącznie");
        QTest::newRow("no diet") << 0 << 0 << QStringLiteral("Brak planu na dziś — utwórz go w jednym kliknięciu.");
    }
    void today_summary_word_forms()
    {
        QFETCH(int, diets);
        QFETCH(int, people);
        QFETCH(QString, text);
        // summary_text is static, so the forms are checked without building a card.
        QCOMPARE(TodayPlanCard::summary_text(diets, people), text);
    }
};

QTEST_MAIN(TestDashboardTexts)
#include "test_dashboard_texts.moc"
