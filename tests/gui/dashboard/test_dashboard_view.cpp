/*
 * Exercises DashboardView end to end against a services fixture: the statistics cards, the today
 * card, the upcoming plan list, the calendar, and the signals the view emits. Each test function
 * gets a fresh fixture from init(), adds diets, products, plans and census rows dated relative to
 * today, then loads, reloads or shows a view. The later tests check that clicks leave the view
 * only through request_navigation and request_date_selection. The last one checks that MainWindow
 * turns those requests into view switches and planner dates.
 */
#include "gui/dashboard/dashboard_calendar.h"
#include "gui/dashboard/dashboard_dates.h"
#include "gui/dashboard/dashboard_view.h"
#include "gui/dashboard/plan_entry_row.h"
#include "gui/dashboard/stat_card.h"
#include "gui/dashboard/today_plan_card.h"
#include "gui/shell/main_window.h"
#include "support/services/services_fixture.h"

#include "core/database/connection.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::dashboard;
using vantorelle::testing::ServicesFixture;

using Census = QList<QPair<int, int>>;
using EntryRow = vantorelle::dashboard::PlanEntry;

namespace {

// ISO yyyy-MM-dd text, the form in which the fixture takes plan and census dates and in which
// planned_dates() reports them.
QString iso(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// The first date on or after `from` with that ISO weekday.
QDate next_weekday(const QDate& from, int weekday)
{
    QDate date = from;
    // The start date itself counts. From a Wednesday, weekday 6 is reached after three steps, and
    // no search takes more than six.
    while (date.dayOfWeek() != weekday) {
        date = date.addDays(1);
    }
    return date;
}

// Centre of the calendar cell that shows `day` of the shown month (a day
// number between 8 and 21 appears only once in the grid).
QPoint cell_centre(CustomCalendar* calendar, int day)
{
    QTableView* table = calendar->day_table();
    QAbstractItemModel* model = table->model();
    // Cells are matched by their displayed number, so the first cell showing that day wins.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->data(index, Qt::DisplayRole).toInt() == day) {
                return table->visualRect(index).center();
            }
        }
    }
    // When the day is not found, callers check x() >= 0 before clicking.
    return QPoint(-1, -1);
}

} // namespace

class TestDashboardView : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and data row, so data from one test never shows in the next.
    void init() { fx = std::make_unique<ServicesFixture>(); }
    void cleanup()
    {
        // The fixture is destroyed first, then every database connection is disposed.
        fx.reset();
        db::dispose_all();
    }

    void statistics_count_what_the_services_return()
    {
        const qint64 a = fx->add_diet("Chirurgia", "Podstawowa");
        fx->add_diet("Chirurgia", "Cukrzycowa");
        fx->add_diet("Pacjent", "Kowalski", true);
        fx->add_diet("Interna", "Usunięta", false, std::nullopt, 0, 1);
        fx->add_diet("SYSTEM", "Opiekunowie");
        const qint64 milk = fx->add_product("Mleko");
        fx->add_product("Chleb");
        fx->add_product("Stary", {{"deleted", 1}});
        const QDate today = QDate::currentDate();
        fx->add_plan(iso(today), a, "OBIAD", milk, 200);
        fx->add_plan(iso(today.addDays(2)), a, "OBIAD", milk, 200);
        fx->add_census(iso(today), a, 7, 2);

        DashboardView view;
        view.load_data();
        // Ward and individual diets; neither the deleted one nor the caregivers'.
        QCOMPARE(view.diets_card()->value(), QStringLiteral("3"));
        QCOMPARE(view.products_card()->value(), QStringLiteral("2"));
        // The plans card counts planned dates from today on: today and today + 2 give 2.
        QCOMPARE(view.plans_card()->value(), QStringLiteral("2"));
        // A census of 7 patients and 2 caregivers gives 9 people today.
        QCOMPARE(view.people_card()->value(), QStringLiteral("9"));
        QCOMPARE(view.diets_card()->title(), QStringLiteral("Oddziały"));
        QCOMPARE(view.people_card()->title(), QStringLiteral("Osób dziś"));
    }

    void today_card_reads_the_census_data()
    {
        // (patients, caregivers) of one diet each; empty: no census row at all.
        QTest::addColumn<Census>("census");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("people");
        // This invitation is shown when no diet has anyone today; both all-zero rows and a missing
        // census lead to it.
        const QString none = QStringLiteral("Brak planu na dziś — utwórz go w jednym kliknięciu.");
        QTest::newRow("no census") << Census{} << none << QStringLiteral("  Zaplanuj dziś") << 0;
        QTest::newRow("only zeros") << Census{{0, 0}, {0, 0}} << none
                                    << QStringLiteral("  Zaplanuj dziś") << 0;
        QTest::newRow("one person") << Census{{1, 0}}
                                    << QStringLiteral("✓ 1 dieta zaplanowana  •  1 osoba łącznie")
                                    << QStringLiteral("  Otwórz plan dnia") << 1;
        QTest::newRow("two diets, twelve people")
            << Census{{7, 1}, {4, 0}} << QStringLiteral("✓ 2 diety zaplanowane  •  12 osób łącznie")
            << QStringLiteral("  Otwórz plan dnia") << 12;
        QTest::newRow("caregivers only count, an empty diet does not")
            << Census{{0, 2}, {0, 0}} << QStringLiteral("✓ 1 dieta zaplanowana  •  2 osoby łącznie")
            << QStringLiteral("  Otwórz plan dnia") << 2;
    }
    void today_card_reads_the_census()
    {
        QFETCH(Census, census);
        QFETCH(QString, summary);
        QFETCH(QString, button);
        QFETCH(int, people);
        const QDate today = QDate::currentDate();
        // Each census pair gets its own diet, so diets are counted separately. For {{7, 1}, {4,
        // 0}} that gives 2 diets and 8 + 4 = 12 people.
        for (int i = 0; i < census.size(); ++i) {
            const qint64 diet = fx->add_diet("Oddział", QStringLiteral("Dieta %1").arg(i));
            fx->add_census(iso(today), diet, census[i].first, census[i].second);
        }
        // Tomorrow's census never counts for today.
        fx->add_census(iso(today.addDays(1)), fx->add_diet("Oddział", "Jutro"), 30, 0);

        DashboardView view;
        view.load_data();
        // In the caregivers row, {0, 2} counts as one diet with 2 people, while {0, 0} adds
        // nothing.
        QCOMPARE(view.today_card()->summary_label()->text(), summary);
        // The button reads Zaplanuj dziś until some diet has a person today, then Otwórz plan
        // dnia; both labels have two leading spaces.
        QCOMPARE(view.today_card()->open_button()->text(), button);
        QCOMPARE(view.people_card()->value(), QString::number(people));
        QCOMPARE(view.today_card()->date_label()->text(), format_date_pl(today));
        QCOMPARE(view.today_card()->kicker_label()->text(), QStringLiteral("PLAN NA DZIŚ"));
    }

    void upcoming_list_keeps_twenty_entries_and_plans_count_their_dates()
    {
        const QDate today = QDate::currentDate();
        const qint64 product = fx->add_product("Ziemniaki");
        QList<qint64> diets;
        for (const QString name : {"Podstawowa", "Lekkostrawna", "Cukrzycowa"}) {
            diets << fx->add_diet("Chirurgia", name);
        }
        // Yesterday is history; then nine days of three diets each (27 rows).
        fx->add_plan(iso(today.addDays(-1)), diets[0], "OBIAD", product, 100);
        // Each diet gets two meals per day, yet the list shows one entry per diet and day, which
        // makes three a day.
        for (int day = 0; day < 9; ++day) {
            for (qint64 diet : diets) {
                fx->add_plan(iso(today.addDays(day)), diet, "OBIAD", product, 100);
                fx->add_plan(iso(today.addDays(day)), diet, "KOLACJA", product, 50);
            }
        }

        DashboardView view;
        view.load_data();
        // The list stops at 20. Six full days give 18 entries and the seventh adds 2, so today + 7
        // and today + 8 are planned but not listed.
        QCOMPARE(view.entry_rows().size(), 20);
        QCOMPARE(view.upcoming_count_label()->text(), QStringLiteral("20 pozycji"));
        QVERIFY(view.empty_upcoming_label()->isHidden());
        // 18 entries fill six days, the last two fall on the seventh.
        QCOMPARE(view.plans_card()->value(), QStringLiteral("7"));
        // Planned dates come from the kept entries only: seven dates from today to today + 6.
        // Yesterday's plan is left out as past.
        QCOMPARE(view.planned_dates().size(), 7);
        QVERIFY(!view.planned_dates().contains(iso(today.addDays(-1))));
        QVERIFY(view.planned_dates().contains(iso(today.addDays(6))));
        QVERIFY(!view.planned_dates().contains(iso(today.addDays(7))));
        // Rows start at today and end on the last kept date.
        QCOMPARE(view.entry_rows().first()->date_text(), iso(today));
        QCOMPARE(view.entry_rows().last()->date_text(), iso(today.addDays(6)));
        // The calendar receives the same set, which decides where it draws dots.
        QCOMPARE(view.calendar()->planned_dates(), view.planned_dates());

        // A second load replaces the rows instead of adding to them.
        view.reload();
        QCOMPARE(view.entry_rows().size(), 20);
        // Replaced rows are deleted later. Flushing DeferredDelete removes them, so findChildren
        // sees only the 20 live rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(view.findChildren<EntryRow*>().size(), 20);
    }

    void without_plans_the_list_invites_to_plan()
    {
        DashboardView view;
        view.load_data();
        QVERIFY(view.entry_rows().isEmpty());
        QVERIFY(!view.empty_upcoming_label()->isHidden());
        QCOMPARE(view.empty_upcoming_label()->text(),
                 QStringLiteral("Brak zaplanowanych jadłospisów.\nKliknij na dzień w kalendarzu, aby zacząć."));
        // With no entries the count label is empty, not a count of zero.
        QCOMPARE(view.upcoming_count_label()->text(), QString());
        QCOMPARE(view.plans_card()->value(), QStringLiteral("0"));

        // A plan saved meanwhile shows at the next load, and the invitation goes.
        const qint64 diet = fx->add_diet("Interna", "Podstawowa");
        fx->add_plan(iso(QDate::currentDate().addDays(3)), diet, "OBIAD", fx->add_product("Ryż"), 80);
        // reload picks up the plan added after the first load, and the count switches to the
        // singular 1 pozycja.
        view.reload();
        QCOMPARE(view.entry_rows().size(), 1);
        QVERIFY(view.empty_upcoming_label()->isHidden());
        QCOMPARE(view.upcoming_count_label()->text(), QStringLiteral("1 pozycja"));
    }

    void entry_rows_show_the_day_data()
    {
        QTest::addColumn<int>("weekday");
        QTest::addColumn<QString>("short_name");
        QTest::addColumn<bool>("weekend");
        QTest::newRow("Monday") << 1 << QStringLiteral("PN") << false;
        QTest::newRow("Wednesday") << 3 << QStringLiteral("ŚR") << false;
        QTest::newRow("Saturday") << 6 << QStringLiteral("SB") << true;
        QTest::newRow("Sunday") << 7 << QStringLiteral("ND") << true;
    }
    void entry_rows_show_the_day()
    {
        QFETCH(int, weekday);
        QFETCH(QString, short_name);
        QFETCH(bool, weekend);
        // Starting from tomorrow puts the date one to seven days ahead, within reach of the
        // upcoming list.
        const QDate date = next_weekday(QDate::currentDate().addDays(1), weekday);
        const qint64 diet = fx->add_diet("Kardiologia", "Niskosodowa");
        fx->add_plan(iso(date), diet, "OBIAD", fx->add_product("Kasza"), 100);

        DashboardView view;
        view.load_data();
        QCOMPARE(view.entry_rows().size(), 1);
        EntryRow* row = view.entry_rows().first();
        QCOMPARE(row->day_label()->text(), QString::number(date.day()));
        QCOMPARE(row->weekday_label()->text(), short_name);
        QCOMPARE(row->month_label()->text(), month_title(date));
        // The diet text is the ward and the diet name joined by an em dash.
        QCOMPARE(row->diet_label()->text(), QStringLiteral("Kardiologia — Niskosodowa"));
        QCOMPARE(row->is_weekend(), weekend);
        const QString ink = weekend ? QStringLiteral("#dc2626") : QStringLiteral("#0f766e");
        const QString paper = weekend ? QStringLiteral("#fef2f2") : QStringLiteral("#effaf6");
        // The colours are checked by searching the style sheet text, so any sheet that contains
        // them passes.
        QVERIFY2(row->day_label()->styleSheet().contains(ink), qPrintable(row->day_label()->styleSheet()));
        QVERIFY2(row->badge()->styleSheet().contains(paper), qPrintable(row->badge()->styleSheet()));
    }

    void statistic_cards_ask_for_their_view_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("index");
        QTest::newRow("Oddziały: diet manager") << QStringLiteral("diets") << int(MainWindow::VIEW_DIETS);
        QTest::newRow("Produkty: catalogue") << QStringLiteral("products") << int(MainWindow::VIEW_PRODUCTS);
        QTest::newRow("Plany: planner") << QStringLiteral("plans") << int(MainWindow::VIEW_PLANNER);
    }
    void statistic_cards_ask_for_their_view()
    {
        QFETCH(QString, card);
        QFETCH(int, index);
        DashboardView view;
        view.load_data();
        StatCard* target = card == "diets" ? view.diets_card()
                           : card == "products" ? view.products_card()
                                                : view.plans_card();
        // The spies are created after load_data, so they record only the clicks below.
        QSignalSpy navigation(&view, &DashboardView::request_navigation);
        QSignalSpy dates(&view, &DashboardView::request_date_selection);
        // Other buttons than the left one do nothing.
        QTest::mouseClick(target, Qt::RightButton);
        // A right click on a card emits nothing.
        QCOMPARE(navigation.size(), 0);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(navigation.size(), 1);
        // first().first() is the first argument of the first emission: the index of the requested
        // view.
        QCOMPARE(navigation.first().first().toInt(), index);
        // These card clicks ask for no date.
        QCOMPARE(dates.size(), 0);
    }

    void today_controls_ask_for_today_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("with_plan");
        QTest::newRow("people card") << QStringLiteral("people") << false;
        QTest::newRow("Zaplanuj dziś") << QStringLiteral("button") << false;
        QTest::newRow("Otwórz plan dnia") << QStringLiteral("button") << true;
    }
    void today_controls_ask_for_today()
    {
        QFETCH(QString, control);
        QFETCH(bool, with_plan);
        const QDate today = QDate::currentDate();
        if (with_plan) {
            // A census of three people makes the today card report a plan, so the button reads
            // Otwórz plan dnia.
            fx->add_census(iso(today), fx->add_diet("Interna", "Podstawowa"), 3, 0);
        }
        DashboardView view;
        view.load_data();
        QCOMPARE(view.today_card()->has_plan(), with_plan);
        QSignalSpy navigation(&view, &DashboardView::request_navigation);
        QSignalSpy dates(&view, &DashboardView::request_date_selection);
        if (control == "people") {
            QTest::mouseClick(view.people_card(), Qt::LeftButton);
        } else {
            QTest::mouseClick(view.today_card()->open_button(), Qt::LeftButton);
        }
        // The people card and both forms of the button emit the same request for today, and no
        // navigation.
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates.first().first().toString(), iso(today));
        QCOMPARE(navigation.size(), 0);
    }

    void a_plan_entry_asks_for_its_date()
    {
        const QDate today = QDate::currentDate();
        const qint64 diet = fx->add_diet("Interna", "Podstawowa");
        const qint64 product = fx->add_product("Ryż");
        fx->add_plan(iso(today.addDays(1)), diet, "OBIAD", product, 80);
        fx->add_plan(iso(today.addDays(5)), diet, "OBIAD", product, 80);
        DashboardView view;
        view.load_data();
        QCOMPARE(view.entry_rows().size(), 2);
        QSignalSpy dates(&view, &DashboardView::request_date_selection);
        // Index 1 is the later plan, so its click asks for today + 5.
        QTest::mouseClick(view.entry_rows().at(1), Qt::LeftButton);
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates.first().first().toString(), iso(today.addDays(5)));
    }

    void clicking_a_calendar_day_asks_for_that_date()
    {
        DashboardView view;
        // The view must be shown and sized so the day table has geometry for visualRect and for
        // the click.
        view.resize(1200, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.next_month_button()->click();
        const QDate first = QDate::currentDate().addMonths(1);
        const QDate target(first.year(), first.month(), 15);
        QCOMPARE(view.calendar()->monthShown(), target.month());

        QSignalSpy dates(&view, &DashboardView::request_date_selection);
        const QPoint centre = cell_centre(view.calendar(), 15);
        QVERIFY(centre.x() >= 0);
        // The click goes to the table's viewport, which receives the mouse events. It both selects
        // the date and emits it.
        QTest::mouseClick(view.calendar()->day_table()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates.first().first().toString(), iso(target));
        QCOMPARE(view.calendar()->selectedDate(), target);
    }

    void month_header_follows_paging_and_today_comes_back()
    {
        DashboardView view;
        view.load_data();
        const QDate today = QDate::currentDate();
        QCOMPARE(view.month_title_label()->text(), month_title(today));
        QSignalSpy dates(&view, &DashboardView::request_date_selection);
        QSignalSpy navigation(&view, &DashboardView::request_navigation);

        view.next_month_button()->click();
        // Two steps forward and one back leave the page one month after today.
        view.next_month_button()->click();
        QCOMPARE(view.month_title_label()->text(), month_title(today.addMonths(2)));
        view.previous_month_button()->click();
        QCOMPARE(view.month_title_label()->text(), month_title(today.addMonths(1)));
        QCOMPARE(view.calendar()->monthShown(), today.addMonths(1).month());

        // Selecting a date away from today lets the test see the today button reset the selection.
        view.calendar()->setSelectedDate(today.addMonths(1));
        view.today_button()->click();
        QCOMPARE(view.calendar()->monthShown(), today.month());
        QCOMPARE(view.calendar()->yearShown(), today.year());
        QCOMPARE(view.calendar()->selectedDate(), today);
        QCOMPARE(view.month_title_label()->text(), month_title(today));
        // "Dziś" only shows the month; it never opens the planner.
        QCOMPARE(dates.size(), 0);
        QCOMPARE(navigation.size(), 0);
    }

    void showing_the_view_reads_the_data()
    {
        DashboardView view;
        // Before the view is shown the card reads 0. Mąka is added only after this check, so the
        // first show has to read it.
        QCOMPARE(view.products_card()->value(), QStringLiteral("0"));
        fx->add_product("Mąka");
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.products_card()->value(), QStringLiteral("1"));
        view.hide();
        fx->add_product("Cukier");
        view.show();
        // No wait follows this show(), so the reload happens within show() each time the view
        // becomes visible again.
        QCOMPARE(view.products_card()->value(), QStringLiteral("2"));
    }

    void main_window_follows_the_dashboards_requests()
    {
        const QDate today = QDate::currentDate();
        // One plan two days ahead gives the single entry row clicked at the end.
        fx->add_plan(iso(today.addDays(2)), fx->add_diet("Interna", "Podstawowa"), "OBIAD", fx->add_product("Ryż"), 80);

        MainWindow window;
        auto* view = new DashboardView;
        QList<QDate> opened;
        // MainWindow calls these hooks: reload for the dashboard, and open_date for the planner,
        // which here records every date it receives.
        window.install_view(MainWindow::VIEW_DASHBOARD, view, {.reload = [view] { view->reload(); }});
        window.install_view(MainWindow::VIEW_PLANNER, new QWidget,
                            {.open_date = [&opened](const QDate& date) { opened << date; }});
        window.switch_view(MainWindow::VIEW_DASHBOARD);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(view->plans_card(), Qt::LeftButton);
        // The plans card's navigation request becomes a switch to the planner.
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PLANNER);
        window.switch_view(MainWindow::VIEW_DASHBOARD);
        QTest::mouseClick(view->products_card(), Qt::LeftButton);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);

        window.switch_view(MainWindow::VIEW_DASHBOARD);
        // The one plan gives one row. Clicking it switches to the planner and passes the row's
        // date to open_date.
        QCOMPARE(view->entry_rows().size(), 1);
        QTest::mouseClick(view->entry_rows().first(), Qt::LeftButton);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PLANNER);
        QCOMPARE(opened, QList<QDate>{today.addDays(2)});
    }

private:
    // Held by pointer, so init() and cleanup() can build and destroy it around every test.
    std::unique_ptr<ServicesFixture> fx;
};

QTEST_MAIN(TestDashboardView)
#include "test_dashboard_view.moc"
