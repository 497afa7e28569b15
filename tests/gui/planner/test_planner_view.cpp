/*
 * Drives the three-step menu planner view (census, meal planning, summary) and checks how opening
 * a day, the step bar, the step signals and saving move between steps, and what ends up stored.
 * Helpers in the anonymous namespace open a day the way the main window does, make chosen plan
 * rows fail on read, and optionally save screenshots. Message boxes are answered ahead of time
 * with click_in_next_message_box, whose returned record tells whether a box was shown and with
 * what title and text. Layout tests also check that the view and its dialogs fit small screens.
 */
#include "support/gui/modal_answers.h"
#include "support/services/services_fixture.h"

#include "core/services/menu_service.h"
#include "gui/planner/census_step.h"
#include "gui/planner/custom_calendar.h"
#include "gui/planner/meal_planning_step.h"
#include "gui/planner/plan_summary_step.h"
#include "gui/planner/planner_theme.h"
#include "gui/planner/planner_view.h"
#include "gui/planner/step_indicator.h"
#include "gui/shell/appearance.h"
#include "gui/shell/screen_fit.h"
#include "gui/planner/add_product_dialog.h"
#include "gui/planner/diet_selection_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// The fixed day is a Sunday; its long Polish form, "Niedziela, 1 marca 2026", is what the step
// bar's date label is compared against.
const QDate DAY(2026, 3, 1);
const QString DAY_TEXT = QStringLiteral("2026-03-01");

// What the main window does to open a day from the dashboard.
void open_date(MenuPlannerView& planner, const QDate& date)
{
    // Order matters: the calendar selection is set first, then the date handler loads that day,
    // and only then comes the jump to meals, which stays on the census when the day has no diets.
    planner.calendar()->setSelectedDate(date);
    planner.on_date_selected(date);
    planner.jump_to_meals();
}

// Reading the plan rows of the diet fails from now on (a column computed on
// read that overflows), while writing them still works.
void make_plan_rows_unreadable(db::Session& session, qint64 diet_id)
{
    // Marking the rows first limits the failure to this diet; the rows of other diets get a NULL
    // probe value and read normally.
    session.exec("UPDATE menu_plan_products SET row_uid = 'unreadable' WHERE diet_id = ?", {diet_id});
    // The column is VIRTUAL, so it is computed on every read; for marked rows it takes abs of the
    // smallest 64-bit integer, whose result does not fit in 64 bits and makes SQLite raise an
    // integer overflow error.
    session.exec("ALTER TABLE menu_plan_products ADD COLUMN read_probe INTEGER GENERATED ALWAYS AS "
                 "(CASE WHEN row_uid = 'unreadable' THEN abs(-9223372036854775808) END) VIRTUAL");
}

// With VANTORELLE_SCREENSHOT_DIR set, keeps a picture of the widget there
// (to look at what a user sees; nothing is compared).
void keep_screenshot(QWidget* widget, const QString& name)
{
    // An unset or empty variable turns screenshots off, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("VANTORELLE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestPlannerView : public QObject {
    Q_OBJECT

private:
    // Made in init and reset in cleanup, so each test slot gets its own fixture instance.
    std::unique_ptr<ServicesFixture> fx;

private slots:
    void init() { fx = std::make_unique<ServicesFixture>(); }
    void cleanup() { fx.reset(); }

    void starts_on_the_census_of_today()
    {
        MenuPlannerView planner;
        // With no date opened, the view starts on step 0 with today's date in the bar, and the
        // calendar it exposes is the census step's own calendar object.
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
        QCOMPARE(planner.stack()->count(), 3);
        QVERIFY(qobject_cast<CensusStep*>(planner.stack()->widget(0)) != nullptr);
        QVERIFY(qobject_cast<MealPlanningStep*>(planner.stack()->widget(1)) != nullptr);
        QVERIFY(qobject_cast<PlanSummaryStep*>(planner.stack()->widget(2)) != nullptr);
        QCOMPARE(planner.step_indicator()->current_step(), 0);
        QCOMPARE(planner.step_indicator()->date_label()->text(),
                 planner_theme::format_date_pl(QDate::currentDate()));
        QCOMPARE(planner.calendar(), planner.census_step()->calendar);
    }

    void opening_a_day_without_diets_stays_on_the_census()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        // The only census row is for the day after DAY, so DAY has no diets and the jump to meals
        // is refused.
        fx->add_census("2026-03-02", a, 4, 0);
        MenuPlannerView planner;
        open_date(planner, DAY);
        QCOMPARE(planner.census_step()->current_date, DAY_TEXT);
        QCOMPARE(planner.step_indicator()->date_label()->text(), QString::fromUtf8("Niedziela, 1 marca 2026"));
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
        QCOMPARE(planner.step_indicator()->current_step(), 0);
    }

    void opening_a_day_with_diets_goes_to_the_meals_and_back_by_the_bar()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        // With a census row on DAY itself the day has diets, so opening it lands on the second
        // step (index 1).
        fx->add_census(DAY_TEXT, a, 4, 1);
        MenuPlannerView planner;
        // Shown at a wide size and waited for, so the step widgets are laid out and can receive
        // mouse clicks.
        planner.resize(1440, 860);
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        open_date(planner, DAY);
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);
        QCOMPARE(planner.step_indicator()->current_step(), 1);

        // The bar never goes forward...
        QTest::mouseClick(planner.step_indicator()->step_widget(2), Qt::LeftButton);
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);
        // ...but goes back, without saving anything.
        fx->clear_scopes();
        QTest::mouseClick(planner.step_indicator()->step_widget(0), Qt::LeftButton);
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
        QCOMPARE(planner.step_indicator()->current_step(), 0);
        QVERIFY(fx->scopes().isEmpty());
    }

    // The main window must fit a 1100 px wide screen: its sidebar takes a
    // fixed width, the planner the rest, on every step of a real day (under
    // the application's style sheet, as the program runs).
    void every_step_fits_a_small_main_window()
    {
        // The application style sheet changes widget sizes, so it is applied for this test; the
        // scope guard clears it on every exit, including an early return from a failed QVERIFY.
        qApp->setStyleSheet(appearance::base_stylesheet());
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        const qint64 rye = fx->add_product("Chleb żytni razowy", {{"kcal", 240.0}});
        // Thirteen diets on one day with long ward and diet names give a full grid that pushes on
        // the width.
        for (int i = 1; i <= 13; ++i) {
            const qint64 diet = fx->add_diet(QStringLiteral("Oddział chirurgii ogólnej %1").arg(i),
                                             QStringLiteral("D%1 Łatwostrawna z ograniczeniem tłuszczu").arg(i));
            fx->add_census(DAY_TEXT, diet, 12, 1);
            fx->add_plan(DAY_TEXT, diet, "SNIADANIE", rye, 60);
        }
        // The room is what an 1100 px window leaves beside the standard sidebar.
        const int room = 1100 - appearance::sidebar_width(QStringLiteral("standard"));
        MenuPlannerView planner;
        planner.resize(room, 700);
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        // The minimum size hint is checked after each content change: on the census, after
        // entering the meals, after a long saved-time text, and on the summary.
        QVERIFY2(planner.minimumSizeHint().width() <= room, qPrintable(QString::number(planner.minimumSizeHint().width())));
        // Polishing applies the style sheet before step 1 is captured.
        planner.census_step()->ensurePolished();
        keep_screenshot(&planner, QStringLiteral("planner_step1_%1x700").arg(room));
        open_date(planner, DAY);
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);
        QVERIFY2(planner.minimumSizeHint().width() <= room, qPrintable(QString::number(planner.minimumSizeHint().width())));
        // A long saved-time text is set by hand to check that the label cannot widen the step
        // beyond the room.
        planner.meal_step()->saved_label->setText(QStringLiteral("✓ Zapisano 12:34:56"));
        QVERIFY2(planner.minimumSizeHint().width() <= room, qPrintable(QString::number(planner.minimumSizeHint().width())));
        // Short waits let layout and painting settle before each grab.
        QTest::qWait(50);
        keep_screenshot(&planner, QStringLiteral("planner_step2_%1x700").arg(room));
        // Resized to a 1366×768 screen minus the sidebar for one extra screenshot, then back to
        // the room before moving on to the summary.
        planner.resize(1366 - appearance::sidebar_width(QStringLiteral("standard")), 768);
        QTest::qWait(50);
        keep_screenshot(&planner, QStringLiteral("planner_step2_1126x768"));
        planner.resize(room, 700);
        emit planner.meal_step()->go_next();
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_SUMMARY);
        QTest::qWait(50);
        keep_screenshot(&planner, QStringLiteral("planner_step3_%1x700").arg(room));
        QVERIFY2(planner.minimumSizeHint().width() <= room, qPrintable(QString::number(planner.minimumSizeHint().width())));
        // The summary must also fit the 700 px height.
        QVERIFY2(planner.minimumSizeHint().height() <= 700, qPrintable(QString::number(planner.minimumSizeHint().height())));
    }

    // The planner's dialogs open whole on small screens: their designed size
    // where it fits, else the screen's room, with a minimum no larger.
    void dialogs_fit_the_screen_data()
    {
        QTest::addColumn<QRect>("screen");
        // Rows run from a 1366×768 screen down to one smaller than the size the dialogs are
        // designed for.
        QTest::newRow("1366×768") << QRect(0, 0, 1366, 768);
        QTest::newRow("1100×700") << QRect(0, 0, 1100, 700);
        QTest::newRow("800×480") << QRect(0, 0, 800, 480);
    }
    void dialogs_fit_the_screen()
    {
        QFETCH(QRect, screen);
        // Available geometry is overridden so the dialogs size themselves against this screen; the
        // guard resets it even when a check fails.
        screen_fit::override_available_geometry(screen);
        const auto restore = qScopeGuard([] { screen_fit::override_available_geometry(std::nullopt); });
        // Every check below compares against the room the screen leaves for a dialog, not against
        // the raw screen size.
        const QSize room = screen_fit::room_in(screen);
        QList<DietType> diets;
        // Thirty diets spread over six wards (i % 6 gives wards 0 to 5) and forty products give
        // the dialogs more rows than a small screen can show at once.
        for (int i = 1; i <= 30; ++i) {
            DietType diet;
            diet.id = i;
            diet.ward_name = QStringLiteral("Oddział %1").arg(i % 6);
            diet.diet_name = QStringLiteral("Dieta %1").arg(i);
            diets.append(diet);
        }
        QList<Product> products;
        for (int i = 1; i <= 40; ++i) {
            Product product;
            product.id = i;
            product.name = QStringLiteral("Produkt %1").arg(i);
            products.append(product);
        }
        DailyDietSelectionDialog selection(diets, {}, QStringLiteral("Środa, 10 czerwca 2026"));
        AddProductDialog add(products, MealTypeEnum::OBIAD, 3);
        // Both dialogs get the same checks: their current size and their minimum size must each
        // fit in the room.
        for (QDialog* dialog : std::initializer_list<QDialog*>{&selection, &add}) {
            const QString name = dialog->objectName();
            QVERIFY2(dialog->width() <= room.width() && dialog->height() <= room.height(),
                     qPrintable(QStringLiteral("%1 %2×%3").arg(name).arg(dialog->width()).arg(dialog->height())));
            QVERIFY2(dialog->minimumSize().width() <= room.width() && dialog->minimumSize().height() <= room.height(),
                     qPrintable(name));
            // Only on the 1366 px screen is the designed size expected: the height must reach 520
            // px, or the whole room height if that is less.
            if (screen.width() >= 1366) {
                // Room enough: the designed size.
                QVERIFY2(dialog->height() >= std::min(520, room.height()), qPrintable(name));
            }
        }
        if (screen.width() >= 1366)
            QCOMPARE(selection.size(), QSize(620, 650));
        const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        keep_screenshot(&selection, QStringLiteral("diet_selection_") + size);
        keep_screenshot(&add, QStringLiteral("add_product_") + size);
    }

    void entering_the_meals_saves_pending_census_first()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 4, 0);
        MenuPlannerView planner;
        planner.on_date_selected(DAY);
        // Changing a spin box starts the census autosave timer; pressing Next must save at once
        // and stop the timer, so the value 11 is stored without waiting for the timer.
        planner.census_step()->ward_group("Interna")->spin_box(a)->setValue(11);
        QVERIFY(planner.census_step()->autosave_timer->isActive());
        planner.census_step()->btn_next->click();
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);
        QVERIFY(!planner.census_step()->autosave_timer->isActive());
        // A separate MenuService reads the census back, so the check sees what was stored rather
        // than what the form shows.
        MenuService service;
        QCOMPARE(service.get_daily_census(DAY_TEXT).value(a).patients, 11);
    }

    void step_signals_move_between_steps()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 4, 0);
        MenuPlannerView planner;
        open_date(planner, DAY);
        // Each step's go_next or go_back signal moves exactly one step, and the bar index follows
        // it.
        emit planner.meal_step()->go_next();
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_SUMMARY);
        QCOMPARE(planner.step_indicator()->current_step(), 2);
        emit planner.summary_step()->go_back();
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);
        emit planner.meal_step()->go_back();
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
    }

    void save_all_stores_the_census_and_returns_to_the_calendar()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Interna", "Cukrzycowa");
        fx->add_census(DAY_TEXT, a, 4, 0);
        fx->add_census(DAY_TEXT, b, 1, 0);
        MenuPlannerView planner;
        open_date(planner, DAY);
        // The summary is reached without any change to the census form.
        emit planner.meal_step()->go_next();
        // The form changed meanwhile without an autosave (as the grid steps
        // never touch it): save all writes what the form holds.
        planner.census_step()->_cancel_autosave();
        {
            const QSignalBlocker quiet(planner.census_step()->caregivers_spin);
            planner.census_step()->caregivers_spin->setValue(5);
        }
        // The answer is queued before the signal because the success box is modal and would
        // otherwise block the test.
        auto seen = click_in_next_message_box("OK");
        emit planner.summary_step()->save_requested();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Sukces"));
        QCOMPARE(seen->text, QStringLiteral("Plan całego dnia zapisany poprawnie!"));
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
        MenuService service;
        const CensusMap stored = service.get_daily_census(DAY_TEXT);
        // Diet a keeps its 4 and gets the 5 set in caregivers_spin; diet b keeps its 1 and 0.
        QCOMPARE(stored.value(a), (CensusCounts{4, 5}));
        QCOMPARE(stored.value(b), (CensusCounts{1, 0}));
        // After saving, the calendar marks DAY as planned.
        QVERIFY(planner.calendar()->planned_dates().contains(DAY_TEXT));
    }

    // Step 2 shows day D; the dashboard then opens a day without diets. The
    // planner must show that day's step 1, and D's grid must never be saved
    // under the other day.
    void opening_a_day_without_diets_over_another_days_grid()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 milk = fx->add_product("Mleko");
        fx->add_census(DAY_TEXT, a, 4, 0);
        fx->add_plan(DAY_TEXT, a, "OBIAD", milk, 120);
        const QDate other(2026, 3, 2);
        const QString other_text = QStringLiteral("2026-03-02");
        MenuPlannerView planner;
        // DAY has a census row, so this opening reaches the meals grid holding its single plan
        // row.
        open_date(planner, DAY);
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_MEALS);

        // The second day has no census rows, so the view returns to step 1, with the new date in
        // both the census step and the bar.
        open_date(planner, other);
        QCOMPARE(planner.census_step()->current_date, other_text);
        QCOMPARE(planner.step_indicator()->date_label()->text(), QString::fromUtf8("Poniedziałek, 2 marca 2026"));
        QCOMPARE(planner.current_step(), MenuPlannerView::STEP_CENSUS);
        QCOMPARE(planner.step_indicator()->current_step(), 0);

        // Reaching the old grid's summary anyway ("  Podsumowanie", then
        // "  Zapisz cały plan") writes nothing under the other day.
        emit planner.meal_step()->go_next();
        auto seen = click_in_next_message_box("OK");
        emit planner.summary_step()->save_requested();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Błąd zapisu"));
        MenuService service;
        // Nothing is written under the other day, and DAY keeps its single plan row.
        QVERIFY(service.get_daily_plan(other_text, a).isEmpty());
        QVERIFY(service.get_daily_census(other_text).isEmpty());
        QCOMPARE(service.get_daily_plan(DAY_TEXT, a).size(), 1);
    }

    // A day whose plan could only be read in part is never saved from the
    // summary: the rows that were not read would be deleted.
    void partly_read_day_is_not_saved_from_the_summary()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Interna", "Cukrzycowa");
        const qint64 milk = fx->add_product("Mleko");
        fx->add_census(DAY_TEXT, a, 4, 0);
        fx->add_census(DAY_TEXT, b, 2, 0);
        fx->add_plan(DAY_TEXT, a, "OBIAD", milk, 120);
        fx->add_plan(DAY_TEXT, b, "OBIAD", milk, 90);
        // Only diet b's rows fail on read, so the day loads in part: a's row reads and b's does
        // not.
        make_plan_rows_unreadable(fx->session(), b);
        MenuPlannerView planner;
        // The read failure shows an error box while the day opens, so its answer is queued before
        // open_date.
        auto read_failure = click_in_next_message_box("OK");
        open_date(planner, DAY);
        QVERIFY(read_failure->shown);

        emit planner.meal_step()->go_next();
        auto refused = click_in_next_message_box("OK");
        emit planner.summary_step()->save_requested();
        QVERIFY(refused->shown);
        QCOMPARE(refused->title, QStringLiteral("Błąd zapisu"));
        // Each diet still has its one row; the refused save did not delete b's unread row.
        QCOMPARE(fx->count("menu_plan_products", {{"diet_id", b}}), 1);
        QCOMPARE(fx->count("menu_plan_products", {{"diet_id", a}}), 1);
    }

    void showing_the_view_reloads_the_census()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        MenuPlannerView planner;
        // No census exists when the date is selected, so the census step starts with no ward
        // groups.
        planner.on_date_selected(DAY);
        QVERIFY(planner.census_step()->ward_groups.empty());
        // Written elsewhere (a synchronisation, another view).
        fx->add_census(DAY_TEXT, a, 6, 0);
        // Showing the view reloads the census, so the row added after on_date_selected appears
        // with its 6, and the calendar marks the day as planned.
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        QVERIFY(planner.census_step()->ward_group("Interna") != nullptr);
        QCOMPARE(planner.census_step()->ward_group("Interna")->spin_box(a)->value(), 6);
        QVERIFY(planner.calendar()->planned_dates().contains(DAY_TEXT));
    }
};

QTEST_MAIN(TestPlannerView)
#include "test_planner_view.moc"
