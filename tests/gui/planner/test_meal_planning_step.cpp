// Step 2 against a real database: loading the day, adding products through
// the dialog, the autosave of grams and corrections and its flush when the
// step is left by its own buttons.

#include "gui/shell/message_box_script.h"
#include "support/gui/modal_answers.h"
#include "support/services/services_fixture.h"

#include "core/services/menu_service.h"
#include "gui/planner/add_product_dialog.h"
#include "gui/planner/draggable_widgets.h"
#include "gui/planner/grid_cells.h"
#include "gui/planner/meal_grid.h"
#include "gui/planner/meal_planning_step.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

const QString DAY = QStringLiteral("2026-06-10");
const QString DAY_BEFORE = QStringLiteral("2026-06-09");

// Sends one key click per character through toLatin1, so the widget gets the same key events as
// typing, and every character is a separate edit; typing "5" into a cell holding 250 is expected
// to give 2505.
void type_text(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(widget, c.toLatin1());
}

// Walks row_order rather than row_meta, so the uids come back in the grid's display order;
// value(0) on the result is therefore the topmost row of that meal.
QStringList rows_of(const MealGrid& grid, MealTypeEnum meal)
{
    QStringList out;
    for (const QString& uid : grid.row_order) {
        if (grid.row_meta.value(uid).meal == meal)
            out << uid;
    }
    return out;
}

} // namespace

// Every test gets a fresh ServicesFixture from init and loses it in cleanup, so rows, census and
// corrections written by one test are not seen by the next.
class TestMealPlanningStep : public QObject {
    Q_OBJECT

private slots:
    // Products and diets shared by the tests: the soup carries the code "ZP-01" that the dialog
    // test searches for, and m_diets keeps, in creation order, the diet objects read back from the
    // fixture.
    void init()
    {
        m_fx = std::make_unique<ServicesFixture>();
        m_soup = m_fx->add_product("Zupa pomidorowa", {{"kcal", 50.0}, {"protein_total", 2.0}, {"code", "ZP-01"}});
        m_bread = m_fx->add_product("Chleb", {{"kcal", 250.0}, {"protein_total", 8.0}});
        m_diets.clear();
        // Five diets, "Oddział 1" to "Oddział 5" with the variant "Podstawowa"; tests address them
        // by index 0–4, so index 1 is "Oddział 2" and index 4 is "Oddział 5" in the removal
        // question.
        for (int i = 1; i <= 5; ++i) {
            const qint64 id = m_fx->add_diet(QStringLiteral("Oddział %1").arg(i), QStringLiteral("Podstawowa"), false,
                                             QStringLiteral("uid%1").arg(i), i);
            m_diets.append(*m_fx->diet(id));
        }
    }
    void cleanup()
    {
        m_fx.reset();
    }

    // Rows without a uid are paired by order: a's 300 and b's 250 share the first lunch row, a's
    // 100 gets a second row of its own, and the correction lands on the first row.
    void loads_rows_names_and_previous_day_people()
    {
        const qint64 a = m_diets[0].id;
        const qint64 b = m_diets[1].id;
        // Older rows without uid: the soup twice at lunch for both diets.
        m_fx->add_plan(DAY, a, "OBIAD", m_soup, 300);
        m_fx->add_plan(DAY, a, "OBIAD", m_soup, 100);
        m_fx->add_plan(DAY, b, "OBIAD", m_soup, 250);
        m_fx->add_plan(DAY, b, "SNIADANIE", m_bread, 80);
        m_fx->add_census(DAY_BEFORE, b, 6, 0);
        m_fx->add_correction(DAY, "OBIAD", m_soup, "3 l");

        MealPlanningStep step;
        // Diet a has no census on DAY_BEFORE, so its breakfast count is expected to be 10 + 2 = 12
        // from this day; diet b has one and gets 6 from it instead of 8.
        step.load_data(DAY, CensusMap{{a, {10, 2}}, {b, {8, 0}}}, cache());
        MealGrid* grid = step.grid;
        QCOMPARE(grid->diet_order, (QList<qint64>{a, b}));
        QCOMPARE(grid->diet_info.value(b).bf, 6);
        QCOMPARE(grid->diet_info.value(a).bf, 12);
        const QStringList lunch = rows_of(*grid, MealTypeEnum::OBIAD);
        QCOMPARE(lunch.size(), 2);
        QCOMPARE(grid->data.value(lunch[0]), (QMap<qint64, double>{{a, 300}, {b, 250}}));
        QCOMPARE(grid->data.value(lunch[1]), (QMap<qint64, double>{{a, 100}}));
        QCOMPARE(grid->corrections.value(lunch[0]), QStringLiteral("3 l"));
        QCOMPARE(grid->product_names.value(m_soup), QStringLiteral("Zupa pomidorowa"));
        // Breakfast for diet b: 80 g × 6 people of the day before.
        QCOMPARE(grid->_row_total_grams(rows_of(*grid, MealTypeEnum::SNIADANIE).value(0)), 480.0);
        QCOMPARE(step.current_date.value_or(QString()), DAY);
        QCOMPARE(step.selection_label->text(), QStringLiteral("2 z 2 diet zaznaczonych"));
        // Compares addresses, not contents: the grid is expected to hold a reference to the step's
        // product map, not a copy.
        QVERIFY(&grid->prod_by_id == &step.prod_by_id);
        QVERIFY(step.prod_by_id.contains(m_bread));
    }

    // The two buttons that leave the step; each row must flush pending edits before its signal
    // goes out.
    void leaving_by_buttons_saves_pending_edits_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Podsumowanie") << true;
        QTest::newRow("Wróć do census") << false;
    }
    void leaving_by_buttons_saves_pending_edits()
    {
        QFETCH(bool, forward);
        const qint64 a = m_diets[0].id;
        const qint64 b = m_diets[1].id;
        // Diet b's only row; emptying its gram cell later must leave diet b with no saved rows at
        // all.
        m_fx->add_plan(DAY, b, "KOLACJA", m_bread, 40); // to be cleared
        MealPlanningStep step;
        step.load_data(DAY, CensusMap{{a, {3, 0}}, {b, {2, 0}}}, cache());
        const QString row = rows_of(*step.grid, MealTypeEnum::KOLACJA).value(0);
        step.grid->add_product(MealTypeEnum::OBIAD, m_soup, "Zupa pomidorowa", 250, {a});
        // Adding a product counts as an edit: the autosave timer starts and the label shows that a
        // save is pending.
        QVERIFY(step.autosave_timer->isActive());
        QCOMPARE(step.saved_label->text(), QStringLiteral("zapisywanie…"));
        // Emptying diet b's only cell leaves it without rows.
        GramCell* cell = step.grid->gram_cells.value({row, b});
        // Select-all then Backspace empties the cell, which counts as removing diet b's grams from
        // that row, not as writing 0.
        cell->selectAll();
        QTest::keyClick(cell, Qt::Key_Backspace);
        const QString lunch = rows_of(*step.grid, MealTypeEnum::OBIAD).value(0);
        type_text(step.grid->correction_cells.value(lunch), "2 op");

        QSignalSpy next(&step, &MealPlanningStep::go_next);
        QSignalSpy back(&step, &MealPlanningStep::go_back);
        // What the next step reads at the moment of the signal.
        QList<MenuPlanProduct> seen_a;
        QList<MenuPlanProduct> seen_b;
        CorrectionsMap seen_corrections;
        // Connected to the same signals as the spies, so it reads the database while the signal is
        // being emitted; this proves the flush runs before go_next or go_back goes out, not
        // afterwards.
        const auto read = [&] {
            MenuService service;
            seen_a = service.get_daily_plan(DAY, a);
            seen_b = service.get_daily_plan(DAY, b);
            seen_corrections = service.get_corrections(DAY);
        };
        connect(&step, &MealPlanningStep::go_next, this, read);
        connect(&step, &MealPlanningStep::go_back, this, read);
        (forward ? step.btn_next : step.btn_back)->click();
        QCOMPARE(next.count(), forward ? 1 : 0);
        QCOMPARE(back.count(), forward ? 0 : 1);
        // Leaving saves at once, so no timer is left to fire a second save later.
        QVERIFY(!step.autosave_timer->isActive());
        QCOMPARE(seen_a.size(), 1);
        QCOMPARE(seen_a[0].amount_grams, 250.0);
        // The row added in the grid is stored with the same uid and with position 0, the first
        // place among the lunch rows.
        QCOMPARE(seen_a[0].row_uid.value_or(QString()), lunch);
        QCOMPARE(seen_a[0].row_position.value_or(-1), 0);
        QVERIFY(seen_b.isEmpty());
        // Corrections are keyed by meal, product and row uid, so the "2 op" typed into the new
        // lunch row is found under that row's uid.
        QCOMPARE(seen_corrections.value(CorrectionKey{MealTypeEnum::OBIAD, m_soup, lunch}), QStringLiteral("2 op"));
        QVERIFY(step.saved_label->text().startsWith(QStringLiteral("✓ Zapisano ")));
    }

    // Reading the day fails part-way: the step shows what it read but saves
    // nothing of that day (a save would delete the unread diet's rows and
    // every correction of the day) until a load succeeds again.
    void failed_read_makes_the_day_read_only()
    {
        const qint64 a = m_diets[0].id;
        const qint64 b = m_diets[1].id;
        m_fx->add_plan(DAY, a, "OBIAD", m_soup, 300);
        m_fx->add_plan(DAY, b, "OBIAD", m_soup, 250);
        m_fx->add_correction(DAY, "OBIAD", m_soup, "3 l");
        // Diet b's rows cannot be read (a column computed on read that
        // overflows); writing them would still work.
        m_fx->session().exec("UPDATE menu_plan_products SET row_uid = 'unreadable' WHERE diet_id = ?", {b});
        m_fx->session().exec("ALTER TABLE menu_plan_products ADD COLUMN read_probe INTEGER GENERATED ALWAYS AS "
                             "(CASE WHEN row_uid = 'unreadable' THEN abs(-9223372036854775808) END) VIRTUAL");

        MealPlanningStep step;
        // Armed before load_data because the warning box is modal and would otherwise block the
        // load.
        auto warning = click_in_next_message_box("OK");
        step.load_data(DAY, CensusMap{{a, {3, 0}}, {b, {2, 0}}}, cache());
        QVERIFY(warning->shown);
        QVERIFY(warning->text.startsWith(QStringLiteral("Nie udało się wczytać planu dnia.")));
        // Clears the record of write scopes so the later check sees only the writes made after the
        // failed read.
        m_fx->clear_scopes();

        // An edit of what was read, then every way a save is triggered.
        step.grid->add_product(MealTypeEnum::KOLACJA, m_bread, "Chleb", 40, {a});
        // A read-only day does not start the timer on an edit.
        QVERIFY(!step.autosave_timer->isActive());
        // Tries each save path in turn: a direct save, the flush on leaving by Podsumowanie, and a
        // wait of twice the interval for any pending timer.
        step._autosave_now();
        QSignalSpy next(&step, &MealPlanningStep::go_next);
        step.btn_next->click();
        QCOMPARE(next.count(), 1);
        QTest::qWait(2 * MealPlanningStep::AUTOSAVE_MS);
        QCOMPARE(m_fx->scopes(), QStringList{});
        // Counts as before the edits: diet b keeps its one row, diet a does not get the supper
        // row, and the correction is still there.
        QCOMPARE(m_fx->count("menu_plan_products", {{"diet_id", b}}), 1);
        QCOMPARE(m_fx->count("menu_plan_products", {{"diet_id", a}}), 1);
        QCOMPARE(m_fx->count("warehouse_corrections"), 1);
        QVERIFY(step.saved_label->text().startsWith(QStringLiteral("Tylko do odczytu")));
        QVERIFY(!step.btn_add->isEnabled());

        // Readable again: a new load lifts the restriction.
        m_fx->session().exec("UPDATE menu_plan_products SET row_uid = NULL WHERE diet_id = ?", {b});
        step.load_data(DAY, CensusMap{{a, {3, 0}}, {b, {2, 0}}}, cache());
        QVERIFY(step.btn_add->isEnabled());
        QCOMPARE(step.saved_label->text(), QString());
        step.grid->add_product(MealTypeEnum::KOLACJA, m_bread, "Chleb", 40, {a});
        QVERIFY(step.autosave_timer->isActive());
        step._flush_autosave();
        MenuService service;
        // Two rows for a: the lunch soup that was already there and the supper bread that the
        // read-only load refused to save.
        QCOMPARE(service.get_daily_plan(DAY, a).size(), 2);
        QCOMPARE(service.get_daily_plan(DAY, b).size(), 1);
        QCOMPARE(service.get_corrections(DAY).size(), 1);
    }

    // The product added first and the digit typed later both happen before the 800 ms single-shot
    // interval runs out, so they must go into the database as a single save.
    void autosave_fires_once_after_a_burst()
    {
        const qint64 a = m_diets[0].id;
        MealPlanningStep step;
        step.load_data(DAY, CensusMap{{a, {3, 0}}}, cache());
        QCOMPARE(step.autosave_timer->interval(), 800);
        QVERIFY(step.autosave_timer->isSingleShot());
        step.grid->add_product(MealTypeEnum::OBIAD, m_soup, "Zupa pomidorowa", 250, {a});
        // Cleared after the add so only the writes of the coming save are recorded; the timer
        // started by the add is still pending.
        m_fx->clear_scopes();
        GramCell* cell = step.grid->gram_cells.value({step.grid->row_order.value(0), a});
        type_text(cell, "5");
        // Allows up to 3000 ms, well over the 800 ms interval, for the single save to happen.
        QTRY_VERIFY_WITH_TIMEOUT(step.saved_label->text().startsWith(QStringLiteral("✓ Zapisano ")), 3000);
        // One save: one plan write for the diet and one for the corrections.
        QCOMPARE(m_fx->scopes(), (QStringList{"day_plans", "day_corrections"}));
        MenuService service;
        QCOMPARE(service.get_daily_plan(DAY, a).value(0).amount_grams, 2505.0);
    }

    void entering_again_flushes_the_previous_day()
    {
        const qint64 a = m_diets[0].id;
        MealPlanningStep step;
        step.load_data(DAY, CensusMap{{a, {3, 0}}}, cache());
        step.grid->add_product(MealTypeEnum::OBIAD, m_soup, "Zupa pomidorowa", 250, {a});
        // Loading another date first saves the pending edit of DAY, then shows the new day empty
        // with the status label cleared.
        step.load_data(DAY_BEFORE, CensusMap{{a, {3, 0}}}, cache());
        MenuService service;
        QCOMPARE(service.get_daily_plan(DAY, a).size(), 1);
        QVERIFY(service.get_daily_plan(DAY_BEFORE, a).isEmpty());
        QVERIFY(step.grid->row_order.isEmpty());
        QCOMPARE(step.saved_label->text(), QString());
    }

    void missing_product_row_is_loaded_with_question_mark()
    {
        const qint64 a = m_diets[0].id;
        const qint64 gone = m_fx->add_product("Tymczasowy");
        m_fx->add_plan(DAY, a, "OBIAD", gone, 100);
        // Foreign keys are turned off so the product can be deleted while a plan row still points
        // to it.
        m_fx->session().exec("PRAGMA foreign_keys = OFF");
        m_fx->session().exec("DELETE FROM products WHERE id = ?", {gone});
        MealPlanningStep step;
        step.load_data(DAY, CensusMap{{a, {3, 0}}}, cache());
        const QString row = step.grid->row_order.value(0);
        QVERIFY(!row.isEmpty());
        QCOMPARE(step.grid->row_handles.value(row)->findChild<QLabel*>("productName")->text(), QStringLiteral("?"));
        // The missing product adds nothing to the nutrition totals, so kcal stays at 0.
        QCOMPARE(step.grid->nutri_labels.value({"kcal", a})->text(), QStringLiteral("0"));
    }

    // The "×" of a row: a row holding grams in any diet (here only the last
    // column, out of sight in a narrow grid) asks first; an empty row goes.
    void remove_button_asks_for_a_row_with_amounts_data()
    {
        QTest::addColumn<QList<int>>("holding"); // diets (indexes) with grams in the removed row
        QTest::addColumn<QString>("answer");     // button clicked; empty closes the box
        QTest::addColumn<QString>("question");   // empty: no box expected
        QTest::addColumn<bool>("removed");
        // Diets are listed in grid order, and the wording follows the count: "w 1 diecie" for one
        // diet, "w 2 dietach" for two.
        const QString two = QStringLiteral(
            "Usunąć „Chleb żytni” ze Śniadania? Ilości są wpisane w 2 dietach: Oddział 2 Podstawowa, "
            "Oddział 5 Podstawowa.");
        const QString one = QStringLiteral(
            "Usunąć „Chleb żytni” ze Śniadania? Ilości są wpisane w 1 diecie: Oddział 5 Podstawowa.");
        QTest::newRow("amounts, Nie keeps") << QList<int>{1, 4} << "Nie" << two << false;
        QTest::newRow("amounts, closed keeps") << QList<int>{4} << "" << one << false;
        QTest::newRow("amounts, Tak removes") << QList<int>{1, 4} << "Tak" << two << true;
        QTest::newRow("empty row goes at once") << QList<int>{} << "" << "" << true;
    }
    void remove_button_asks_for_a_row_with_amounts()
    {
        QFETCH(QList<int>, holding);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        QFETCH(bool, removed);
        const qint64 rye = m_fx->add_product("Chleb żytni", {{"kcal", 240.0}});
        CensusMap census;
        for (const DietType& d : m_diets)
            census.insert(d.id, {4, 0});
        // A lunch row not touched by the removal; it must still be saved at the end in every case.
        m_fx->add_plan(DAY, m_diets[0].id, "OBIAD", m_soup, 300); // a row that stays
        for (const int i : holding)
            m_fx->add_plan(DAY, m_diets[i].id, "SNIADANIE", rye, 60);
        MealPlanningStep step;
        // Shown at a narrow size, so diet 5's column is off screen; the question must still list
        // it.
        step.resize(700, 500);
        step.show();
        step.load_data(DAY, census, cache());
        // For the empty case the row is made in the grid with 0 grams and no diets, since there is
        // no saved row to load.
        if (holding.isEmpty())
            step.grid->add_product(MealTypeEnum::SNIADANIE, rye, "Chleb żytni", 0, {});
        // Saves what was loaded or added, so the timer is idle before the click and its state
        // afterwards shows only what the removal did.
        step._flush_autosave();
        const QString row = rows_of(*step.grid, MealTypeEnum::SNIADANIE).value(0);
        QVERIFY(!row.isEmpty());
        const QMap<qint64, double> before = step.grid->data.value(row);
        auto* remove = step.grid->row_handles.value(row)->findChild<QPushButton*>("rowRemoveButton");
        QVERIFY(remove != nullptr);

        // Answers only while this test runs (no poller is left to answer a
        // later test's box).
        MessageBoxScript script({MessageBoxScript::Answer{answer}});
        remove->click();
        QCOMPARE(script.count(), question.isEmpty() ? 0 : 1);
        if (script.count() == 1) {
            const SeenMessage& seen = script.seen().first();
            QCOMPARE(seen.text, question);
            // "Nie" is the default button, so a box closed without a choice keeps the row, as in
            // the "closed keeps" row.
            QCOMPARE(seen.buttons, (QStringList{"Nie", "Tak"}));
            QCOMPARE(seen.default_button, QStringLiteral("Nie"));
        }
        QCOMPARE(step.grid->row_order.contains(row), !removed);
        QCOMPARE(step.grid->row_handles.contains(row), !removed);
        QCOMPARE(step.grid->data.value(row), removed ? (QMap<qint64, double>{}) : before);
        // Only a row that was really removed counts as an edit that starts the autosave timer.
        QCOMPARE(step.autosave_timer->isActive(), removed);
        step._flush_autosave();
        MenuService service;
        for (const int i : holding) {
            const QList<MenuPlanProduct> saved = service.get_daily_plan(DAY, m_diets[i].id);
            const bool has_bread = std::any_of(saved.begin(), saved.end(),
                                               [rye](const MenuPlanProduct& p) { return p.product_id == rye; });
            QCOMPARE(has_bread, !removed);
        }
        QCOMPARE(service.get_daily_plan(DAY, m_diets[0].id).size(), 1); // the soup stays
    }

    void add_goes_to_ticked_diets_or_all_data()
    {
        QTest::addColumn<QList<int>>("ticked"); // indexes into the five diets
        QTest::addColumn<QString>("dialog_text");
        QTest::newRow("two of five ticked") << QList<int>{1, 3} << "Dodaj do 2 zaznaczonych diet";
        QTest::newRow("one of five ticked") << QList<int>{2} << "Dodaj do 1 zaznaczonej diety";
        QTest::newRow("none ticked") << QList<int>{} << "Brak zaznaczonych diet — dodam do wszystkich";
    }
    void add_goes_to_ticked_diets_or_all()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, dialog_text);
        CensusMap census;
        for (const DietType& d : m_diets)
            census.insert(d.id, {2, 0});
        MealPlanningStep step;
        step.load_data(DAY, census, cache());
        // Clears every tick first so that only the diets listed in the row are ticked.
        step.btn_select_none->click();
        for (const int i : ticked)
            step.grid->check_boxes.value(m_diets[i].id)->setChecked(true);
        QCOMPARE(step.selection_label->text(), QStringLiteral("%1 z 5 diet zaznaczonych").arg(ticked.size()));

        QString seen_text;
        QString seen_meal;
        // Runs the callback once the dialog opens modally from the click below, fills it in and
        // confirms it there.
        answer_next_modal<AddProductDialog>([&](AddProductDialog* dialog) {
            seen_text = dialog->target_label()->text();
            seen_meal = dialog->meal_combo()->currentText();
            dialog->meal_combo()->setCurrentIndex(4); // Kolacja
            type_text(dialog->search_field(), "chleb");
            dialog->grams_spin()->setValue(45.5);
            dialog->add_button()->click();
        });
        step.btn_add->click();
        QCOMPARE(seen_text, dialog_text);
        // The Dodaj button opens the dialog on Śniadanie; the callback switched it to Kolacja
        // before adding.
        QCOMPARE(seen_meal, QStringLiteral("Śniadanie"));
        const QString row = rows_of(*step.grid, MealTypeEnum::KOLACJA).value(0);
        QVERIFY(!row.isEmpty());
        QCOMPARE(step.grid->row_meta.value(row).product_id, m_bread);
        QMap<qint64, double> expected;
        for (int i = 0; i < m_diets.size(); ++i) {
            // With no diet ticked the grams go to all five diets; otherwise only the ticked ones
            // get 45.5.
            if (ticked.isEmpty() || ticked.contains(i))
                expected.insert(m_diets[i].id, 45.5);
        }
        QCOMPARE(step.grid->data.value(row), expected);
        QVERIFY(step.autosave_timer->isActive());
    }

    void meal_band_preselects_its_meal_and_cancel_adds_nothing()
    {
        MealPlanningStep step;
        step.load_data(DAY, CensusMap{{m_diets[0].id, {2, 0}}}, cache());
        QString seen_meal;
        answer_next_modal<AddProductDialog>([&](AddProductDialog* dialog) {
            seen_meal = dialog->meal_combo()->currentText();
            dialog->cancel_button()->click();
        });
        // Emitted directly, as when a meal band asks for a product; the dialog must open on that
        // band's meal.
        emit step.grid->add_requested(MealTypeEnum::PODWIECZOREK);
        QCOMPARE(seen_meal, QStringLiteral("Podwieczorek"));
        QVERIFY(step.grid->row_order.isEmpty());
        QVERIFY(!step.autosave_timer->isActive());
    }

    void add_refused_without_diets_or_products()
    {
        MealPlanningStep step;
        // An empty census gives no diets, so adding is refused with the "Brak diet" box.
        step.load_data(DAY, CensusMap{}, cache());
        auto seen = click_in_next_message_box("OK");
        step.btn_add->click();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Brak diet"));
        QCOMPARE(seen->text, QStringLiteral("Najpierw uzupełnij census dla wybranego dnia."));

        // Every product is marked deleted, so the catalogue read by the next load is empty and
        // adding is refused with the "Brak produktów" box.
        m_fx->session().exec("UPDATE products SET deleted = 1");
        step.load_data(DAY, CensusMap{{m_diets[0].id, {2, 0}}}, cache());
        QVERIFY(step.all_products.isEmpty());
        auto empty = click_in_next_message_box("OK");
        step.btn_add->click();
        QCOMPARE(empty->title, QStringLiteral("Brak produktów"));
        QVERIFY(empty->text.startsWith(QStringLiteral("Baza produktów jest pusta.")));
        QVERIFY(step.grid->row_order.isEmpty());
    }

    // ---- the dialog ----

    void dialog_filters_by_name_or_code()
    {
        // Only the catalogue read by the step's construction is used here; no day is loaded.
        MealPlanningStep step; // reads the catalogue
        AddProductDialog dialog(step.all_products, MealTypeEnum::OBIAD, 0);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dodaj produkt"));
        QCOMPARE(dialog.meal_combo()->count(), 6);
        QCOMPARE(dialog.meal_combo()->currentText(), QStringLiteral("Obiad"));
        // Both products are listed before any search, and the first one is already selected.
        QCOMPARE(dialog.product_list()->count(), 2);
        QCOMPARE(dialog.product_list()->currentRow(), 0);
        // A leading space and lower case still match the code "ZP-01"; one product remains.
        type_text(dialog.search_field(), " zp-0");
        QCOMPARE(dialog.product_list()->count(), 1);
        QCOMPARE(dialog.product_list()->item(0)->text(), QStringLiteral("Zupa pomidorowa"));
        QCOMPARE(dialog.product_list()->item(0)->toolTip(), QStringLiteral("50 kcal / 100 g  ·  białko: 2.0 g"));
        const auto result = dialog.result_values();
        QVERIFY(result.has_value());
        QCOMPARE(result->product_id, m_soup);
        QCOMPARE(result->meal, MealTypeEnum::OBIAD);
        // With no gram value entered the result uses the dialog's starting value of 100 g.
        QCOMPARE(result->grams, 100.0);
        // " zp-0x" matches nothing, and an empty list gives no result.
        type_text(dialog.search_field(), "x");
        QCOMPARE(dialog.product_list()->count(), 0);
        QVERIFY(!dialog.result_values().has_value());
        QCOMPARE(dialog.grams_spin()->minimum(), 0.1);
        QCOMPARE(dialog.grams_spin()->maximum(), 5000.0);
    }

private:
    // A copy of m_diets in creation order, which is the diet order the grid shows.
    DietsCache cache() const
    {
        DietsCache out;
        for (const DietType& d : m_diets)
            out.append(d);
        return out;
    }

    std::unique_ptr<ServicesFixture> m_fx;
    QList<DietType> m_diets;
    qint64 m_soup = 0;
    qint64 m_bread = 0;
};

QTEST_MAIN(TestMealPlanningStep)
#include "test_meal_planning_step.moc"
