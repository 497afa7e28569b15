/*
 * Tests CensusStep, the planner page that holds one day's head counts per diet, with a fresh
 * services fixture for each test. Each test seeds diets and census rows through the fixture,
 * builds a step and selects a day with _on_date_selected or the calendar. It then checks labels,
 * summary cards, grid placement, the autosave timer, and what the database holds when read back
 * through a separate MenuService. Modal dialogs are answered by handlers armed before the click
 * that opens them. Tests that depend on timing allow for the autosave delay by waiting past it
 * with qWait or polling with the QTRY macros.
 */
#include "support/gui/modal_answers.h"
#include "support/services/services_fixture.h"

#include "core/database/connection.h"
#include "core/services/menu_service.h"
#include "gui/operations/menu_pdf_dialog.h"
#include "gui/planner/census_step.h"
#include "gui/planner/census_summary_card.h"
#include "gui/planner/diet_selection_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// The text forms use yyyy-MM-dd, the form the step stores in current_date and passes to the
// services, so they compare directly with current_date and the stored census keys.
const QDate DAY(2026, 3, 10);
const QString DAY_TEXT = QStringLiteral("2026-03-10");
const QString YESTERDAY_TEXT = QStringLiteral("2026-03-09");

// The census as stored, read on a connection of its own.
CensusMap stored_census(const QString& date)
{
    MenuService service;
    // The delete test relies on this map being empty when the day has no stored rows.
    return service.get_daily_census(date);
}

// The grid cell of a card: (row, column), or (-1, -1) when it is not in the grid.
QPair<int, int> grid_cell(const CensusStep& step, QWidget* card)
{
    // indexOf returns -1 for a widget the grid does not manage, such as a card placed in the
    // purchased-lunches host above the grid.
    const int index = step.grid_layout->indexOf(card);
    if (index < 0)
        return {-1, -1};
    int row = 0, column = 0, row_span = 0, column_span = 0;
    // The spans are read only because getItemPosition fills all four values; only row and column
    // are compared.
    step.grid_layout->getItemPosition(index, &row, &column, &row_span, &column_span);
    return {row, column};
}

// Answers a message box, then the next one.
void answer_two_boxes(const QString& first, const QString& second, std::shared_ptr<SeenMessage> first_seen,
                      std::shared_ptr<SeenMessage> second_seen)
{
    // Everything the first box shows is recorded before any button is clicked, because the box
    // closes once it is answered.
    answer_next_modal<QMessageBox>([=](QMessageBox* box) {
        first_seen->shown = true;
        first_seen->title = box->windowTitle();
        first_seen->text = box->text();
        first_seen->informative = box->informativeText();
        first_seen->default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons())
            first_seen->buttons << button->text();
        // The answer for the second box is armed before the first box is clicked, because that
        // click can open the second box inside the same call stack.
        auto next = click_in_next_message_box(second);
        // Copy what the second box showed once it was answered.
        auto* poll = new QTimer(qApp);
        // The timer is parented to qApp so it outlives the first box and this handler. Every 10 ms
        // it checks whether the second box has been seen, then copies that record into the
        // caller's second_seen and removes itself.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, next, second_seen] {
            if (next->shown) {
                *second_seen = *next;
                poll->deleteLater();
                poll->stop();
            }
        });
        poll->start(10);
        // If no button has the wanted text, the box is rejected so an open modal cannot block the
        // test.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == first) {
                button->click();
                return;
            }
        }
        box->reject();
    });
}

} // namespace

// init and cleanup give every test slot its own fixture, so diets and census rows from one test
// are not visible in the next.
class TestCensusStep : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServicesFixture> fx;

    // The hospital day of the ward-naming example.
    struct Example {
        // These are the ids of six diets: four KPZ diets, one ŻOLiM diet and one individual diet
        // on Chirurgia, the only one added with the individual flag set.
        qint64 p01_23, p01_49, p02, opiekun, d01, individual;
    };
    Example add_example_diets()
    {
        Example e{};
        e.p01_23 = fx->add_diet("KPZ", "P01 2-3 lat", false, std::nullopt, 1);
        e.p01_49 = fx->add_diet("KPZ", "P01 4-9 lat", false, std::nullopt, 2);
        e.p02 = fx->add_diet("KPZ", "P02", false, std::nullopt, 3);
        e.opiekun = fx->add_diet("KPZ", "Opiekun", false, std::nullopt, 4);
        e.d01 = fx->add_diet(QString::fromUtf8("ŻOLiM"), "D01", false, std::nullopt, 5);
        e.individual = fx->add_diet("Chirurgia", "Jan K.", true, std::nullopt, 1);
        return e;
    }

private slots:
    void init() { fx = std::make_unique<ServicesFixture>(); }
    void cleanup()
    {
        fx.reset();
    }

    // A new step opens on the current date. Today has no census rows, so no diets are selected and
    // the Next button stays disabled even though a diet exists.
    void starts_on_today_with_nothing_chosen()
    {
        fx->add_diet("KPZ", "P01");
        CensusStep step;
        QCOMPARE(step.current_date, QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(step.calendar->selectedDate(), QDate::currentDate());
        // The count is 1 even though the fixture now holds two diets, because the SYSTEM ward diet
        // is kept out of the cache.
        QCOMPARE(step.diets_cache.size(), 1);
        QVERIFY(!step.btn_next->isEnabled());
        QCOMPARE(step.hint_label->text(), QStringLiteral("Najpierw wybierz diety aktywne w tym dniu"));
        QVERIFY(!step.hint_label->isHidden());
        QCOMPARE(step.selection_summary_label->text(), QString::fromUtf8("Nie wybrano żadnej diety"));
        QVERIFY(step.empty_state != nullptr);
        bool text = false;
        // The empty-state label is not exposed, so its children are searched for the expected
        // text.
        for (const QLabel* label : step.empty_state->findChildren<QLabel*>())
            text = text
                   || label->text()
                          == QString::fromUtf8("Nie wybrano diet dla tego dnia.\n"
                                               "Kliknij „Wybierz diety”, aby utworzyć dzienny zestaw.");
        QVERIFY(text);
        // Loading a day schedules no save.
        QVERIFY(!step.autosave_timer->isActive());
        // The caregivers diet exists now but is never listed.
        QVERIFY(fx->count("diet_types", {{"ward_name", "SYSTEM"}}) == 1);
    }

    // Worked sums for this day. The KPZ card shows 12, which is 5 + 7 from the two age-marked P01
    // diets; P02 and Opiekun lack an age marker. The ŻOLiM card shows 3. The total card shows 18,
    // which is 12 + 3 + 2 caregivers + 1 individual. The pill shows 22, the plain sum of all six
    // counts. The KPZ ward card shows 18, which is 5 + 7 + 4 + 2.
    void ward_naming_totals()
    {
        const Example e = add_example_diets();
        fx->add_census(DAY_TEXT, e.p01_23, 5, 0);
        fx->add_census(DAY_TEXT, e.p01_49, 7, 0);
        fx->add_census(DAY_TEXT, e.p02, 4, 0);
        fx->add_census(DAY_TEXT, e.opiekun, 2, 0);
        fx->add_census(DAY_TEXT, e.d01, 3, 0);
        fx->add_census(DAY_TEXT, e.individual, 1, 0);
        CensusStep step;
        QSignalSpy dates(&step, &CensusStep::date_changed);
        // Calling the slot directly emits date_changed once and loads the day's rows.
        step._on_date_selected(DAY);
        QCOMPARE(dates.count(), 1);
        QCOMPARE(step.date_label->text(), QString::fromUtf8("Wtorek, 10 marca 2026"));
        QCOMPARE(step.card_kpz->value_label()->text(), QStringLiteral("12 os."));
        QCOMPARE(step.card_zolim->value_label()->text(), QStringLiteral("3 os."));
        QCOMPARE(step.card_total->value_label()->text(), QStringLiteral("18 os."));
        QCOMPARE(step.card_total->toolTip(),
                 QString::fromUtf8("KPZ: 12 · ŻOLiM: 3 · Opiekunowie: 2 · Indywidualne: 1"));
        QCOMPARE(step.total_label->text(), QStringLiteral("22"));
        QCOMPARE(step.ward_group("KPZ")->total_label()->text(), QStringLiteral("18 os."));
        QVERIFY(step.hint_label->isHidden());

        // The caregivers box adds to the pill only.
        step.caregivers_spin->setValue(4);
        // 22 plus 4 caregivers gives 26. The total card stays at 18 because it is computed from
        // the per-diet counts only.
        QCOMPARE(step.total_label->text(), QStringLiteral("26"));
        QCOMPARE(step.card_total->value_label()->text(), QStringLiteral("18 os."));
        // A typed change of one count moves its sum.
        QLineEdit* edit = step.ward_group("KPZ")->spin_box(e.p01_49)->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, "9");
        // Retyping 7 as 9 raises the KPZ card from 12 to 14 and the pill from 26 to 28.
        QCOMPARE(step.card_kpz->value_label()->text(), QStringLiteral("14 os."));
        QCOMPARE(step.total_label->text(), QStringLiteral("28"));
        // Drops the save that the edits scheduled, before the step is destroyed.
        step._cancel_autosave();
    }

    // The summary line gives the diet count with its Polish noun form and the distinct wards,
    // followed by the individual count when there is one.
    void selection_line_names_wards_and_counts_diets()
    {
        const Example e = add_example_diets();
        fx->add_census(DAY_TEXT, e.p02, 0, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        QCOMPARE(step.selection_summary_label->text(), QString::fromUtf8("1 dieta · oddziały: KPZ"));
        // Rows added after loading appear only when the same day is selected again, which rereads
        // the database.
        fx->add_census(DAY_TEXT, e.d01, 0, 0);
        fx->add_census(DAY_TEXT, e.individual, 0, 0);
        step._on_date_selected(DAY);
        QCOMPARE(step.selection_summary_label->text(),
                 QString::fromUtf8("3 diety · oddziały: KPZ, ŻOLiM, Chirurgia · indywidualne: 1"));
        for (qint64 id : {e.p01_23, e.p01_49, e.opiekun})
            fx->add_census(DAY_TEXT, id, 0, 0);
        step._on_date_selected(DAY);
        // Six diets take the plural form diet.
        QVERIFY(step.selection_summary_label->text().startsWith(QString::fromUtf8("6 diet · ")));
        // With diets but nobody counted, one may go on and is told so.
        QVERIFY(step.btn_next->isEnabled());
        QCOMPARE(step.hint_label->text(), QString::fromUtf8("Możesz przejść dalej również przy zerowej liczbie osób"));
        QVERIFY(!step.hint_label->isHidden());
    }

    // Rows cover the Polish plural rules: 1 takes dieta; counts ending in 2 to 4 take diety,
    // except 12 to 14; 0, 5, 12 and 25 take diet.
    void diet_noun_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("noun");
        QTest::newRow("1") << 1 << "dieta";
        QTest::newRow("2") << 2 << "diety";
        QTest::newRow("4") << 4 << "diety";
        QTest::newRow("5") << 5 << "diet";
        QTest::newRow("12") << 12 << "diet";
        QTest::newRow("22") << 22 << "diety";
        QTest::newRow("25") << 25 << "diet";
        QTest::newRow("0") << 0 << "diet";
    }
    void diet_noun()
    {
        QFETCH(int, count);
        QTEST(census_diet_noun(count), "noun");
    }

    // Four cards go into the grid and fill it column by column over two rows. The ward whose name
    // only matches the purchased-lunches ward after normalizing case and spacing is placed in
    // d03_host instead of the grid.
    void three_wards_fill_the_first_column_first()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Kardiologia", "Niskosodowa");
        const qint64 c = fx->add_diet("Neurologia", "Papkowata");
        const qint64 d03 = fx->add_diet("  wykupione   OBIADY d03", "Obiad");
        const qint64 d03_individual = fx->add_diet("Wykupione obiady D03", "Nowak", true);
        for (qint64 id : {a, b, c, d03, d03_individual})
            fx->add_census(DAY_TEXT, id, 1, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        // The count of 5 includes the purchased-lunches group, even though it sits outside the
        // grid.
        QCOMPARE(static_cast<int>(step.ward_groups.size()), 5);
        QCOMPARE(grid_cell(step, step.ward_group("Interna")), qMakePair(0, 0));
        QCOMPARE(grid_cell(step, step.ward_group("Kardiologia")), qMakePair(1, 0));
        QCOMPARE(grid_cell(step, step.ward_group("Neurologia")), qMakePair(0, 1));
        // Individual diets come after ward diets: fourth regular card.
        QCOMPARE(grid_cell(step, step.ward_group("Wykupione obiady D03", true)), qMakePair(1, 1));
        // The purchased-lunches ward stands above the grid.
        WardCensusGroup* purchased = step.ward_group("  wykupione   OBIADY d03");
        QCOMPARE(grid_cell(step, purchased), qMakePair(-1, -1));
        QVERIFY(step.d03_host->isAncestorOf(purchased));
        QVERIFY(!step.d03_host->isHidden());
        // With two occupied columns, both columns stretch equally.
        QCOMPARE(step.grid_layout->columnStretch(0), 1);
        QCOMPARE(step.grid_layout->columnStretch(1), 1);
    }

    // With only one grid card, column 1 gets no stretch, so the card spans the full width. The
    // purchased-lunches ward still goes to its host.
    void one_ward_takes_the_whole_width()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 d03 = fx->add_diet("Wykupione obiady D03", "Obiad");
        fx->add_census(DAY_TEXT, a, 2, 0);
        fx->add_census(DAY_TEXT, d03, 2, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        QCOMPARE(grid_cell(step, step.ward_group("Interna")), qMakePair(0, 0));
        QCOMPARE(step.grid_layout->columnStretch(0), 1);
        QCOMPARE(step.grid_layout->columnStretch(1), 0);
        // A day without the purchased-lunches ward hides its host.
        step._on_date_selected(DAY.addDays(1));
        QVERIFY(step.d03_host->isHidden());
        QVERIFY(step.ward_groups.empty());
    }

    // gone has stored counts, yet it is left out of the selection and the census map. Caregivers
    // are shown as one number: the spin reads 2, taken from b's row, since gone's 7 is ignored.
    // The pill reads 3 + 4 + 2 = 9.
    void caregivers_travel_on_the_first_diet_and_inactive_diets_drop()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Interna", "Cukrzycowa");
        const qint64 gone = fx->add_diet("Interna", "Stara", false, std::nullopt, 0, 1);
        fx->add_census(DAY_TEXT, a, 3, 0);
        fx->add_census(DAY_TEXT, b, 4, 2);
        fx->add_census(DAY_TEXT, gone, 9, 7);
        CensusStep step;
        step._on_date_selected(DAY);
        QCOMPARE(step._selected_diet_ids, (QSet<qint64>{a, b}));
        QCOMPARE(step.caregivers_spin->value(), 2);
        QCOMPARE(step.total_label->text(), QStringLiteral("9"));
        // When the census is read back, the whole caregivers number is attached to a, the first
        // diet, and b gets 0.
        const CensusMap map = step.get_census_data();
        QCOMPARE(map.value(a), (CensusCounts{3, 2}));
        QCOMPARE(map.value(b), (CensusCounts{4, 0}));
        QVERIFY(!map.contains(gone));
    }

    void burst_of_edits_saves_once_after_the_last()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 1, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        // Scopes recorded while the day was loading are cleared, so only what the edits cause is
        // counted.
        fx->clear_scopes();
        QSpinBox* spin = step.ward_group("Interna")->spin_box(a);
        // The first edit happens at once and the next two after 150 ms pauses each, all well
        // within the autosave delay.
        for (int value : {2, 3, 4}) {
            if (value > 2)
                QTest::qWait(150);
            spin->setValue(value);
            // Restarted by every edit: an unrestarted timer would have at
            // most 450 ms left here.
            QVERIFY(step.autosave_timer->isActive());
            QVERIFY(step.autosave_timer->remainingTime() > 460);
            QCOMPARE(step._autosave_date, DAY_TEXT);
            QCOMPARE(step.saved_label->text(), QString::fromUtf8("zapisywanie…"));
        }
        // Right after the last edit nothing has been written yet. The poll then waits until the
        // delayed save has stored 4.
        QCOMPARE(stored_census(DAY_TEXT).value(a).patients, 1);
        QTRY_COMPARE_WITH_TIMEOUT(stored_census(DAY_TEXT).value(a).patients, 4, 5000);
        QVERIFY(step.saved_label->text().startsWith(QString::fromUtf8("✓ Zapisano ")));
        QTest::qWait(700);
        // A single day_plans entry after the burst shows that three edits led to one write.
        QCOMPARE(fx->scopes().count("day_plans"), 1);
        QVERIFY(step.calendar->planned_dates().contains(DAY_TEXT));
    }

    // Edits on DAY (6 patients, 2 caregivers) are still pending when yesterday is clicked. The
    // switch must write them at once under DAY, stop the timer and load yesterday's 8 patients and
    // 0 caregivers.
    void switching_day_saves_edits_under_their_own_day()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 1, 0);
        fx->add_census(YESTERDAY_TEXT, a, 8, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        step.ward_group("Interna")->spin_box(a)->setValue(6);
        step.caregivers_spin->setValue(2);
        QVERIFY(step.autosave_timer->isActive());
        // Another day clicked within the 600 ms.
        emit step.calendar->clicked(DAY.addDays(-1));
        QCOMPARE(step.current_date, YESTERDAY_TEXT);
        QCOMPARE(stored_census(DAY_TEXT).value(a), (CensusCounts{6, 2}));
        QCOMPARE(step.ward_group("Interna")->spin_box(a)->value(), 8);
        QCOMPARE(step.caregivers_spin->value(), 0);
        QVERIFY(!step.autosave_timer->isActive());
        // Waiting past the delay proves that no late save wrote DAY's edits onto yesterday.
        QTest::qWait(700);
        QCOMPARE(stored_census(YESTERDAY_TEXT).value(a), (CensusCounts{8, 0}));
        QCOMPARE(stored_census(DAY_TEXT).value(a), (CensusCounts{6, 2}));
    }

    // A plan product is added alongside the census so the day counts as planned. The spin edit
    // leaves a save pending that the delete must discard.
    void delete_leaves_nothing_behind()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 product = fx->add_product("Chleb");
        fx->add_census(DAY_TEXT, a, 5, 0);
        fx->add_plan(DAY_TEXT, a, "OBIAD", product, 120);
        CensusStep step;
        step._on_date_selected(DAY);
        QVERIFY(step.calendar->planned_dates().contains(DAY_TEXT));
        step.ward_group("Interna")->spin_box(a)->setValue(7); // pending autosave

        auto confirm = std::make_shared<SeenMessage>();
        auto done = std::make_shared<SeenMessage>();
        // Both answers are armed before the click, because the click opens the confirmation box
        // modally.
        answer_two_boxes(QString::fromUtf8("Usuń"), "OK", confirm, done);
        step.btn_delete->click();
        QVERIFY(confirm->shown);
        QCOMPARE(confirm->title, QString::fromUtf8("Usuń plan dnia"));
        QCOMPARE(confirm->text, QString::fromUtf8("Czy na pewno chcesz usunąć cały plan z dnia\nWtorek, 10 marca 2026?"));
        QCOMPARE(confirm->informative,
                 QString::fromUtf8("Operacja jest nieodwracalna — usunięty zostanie census oraz wszystkie "
                                   "zaplanowane posiłki dla tego dnia."));
        // The default button is the cancel button, so pressing Enter alone would not delete.
        QCOMPARE(confirm->default_button, QStringLiteral("Anuluj"));
        // The second box's record arrives through the poll timer, so the check has to poll.
        QTRY_VERIFY(done->shown);
        QCOMPARE(done->title, QString::fromUtf8("Usunięto"));
        QCOMPARE(done->text, QString::fromUtf8("Plan z dnia Wtorek, 10 marca 2026 został usunięty."));

        QVERIFY(step.ward_groups.empty());
        QVERIFY(step._selected_diet_ids.isEmpty());
        QVERIFY(!step.btn_next->isEnabled());
        QVERIFY(!step.calendar->planned_dates().contains(DAY_TEXT));
        QVERIFY(!step.autosave_timer->isActive());
        // Waiting beyond the autosave delay shows that the pending 7 was dropped rather than
        // written back after the delete.
        QTest::qWait(800);
        QVERIFY(stored_census(DAY_TEXT).isEmpty());
        QCOMPARE(fx->count("menu_plan_products", {{"date", DAY_TEXT}}), 0);
    }

    void cancelled_delete_keeps_the_day()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 5, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        // Cancelling leaves both the stored count and the widget at 5.
        auto seen = click_in_next_message_box("Anuluj");
        step.btn_delete->click();
        QVERIFY(seen->shown);
        QCOMPARE(stored_census(DAY_TEXT).value(a).patients, 5);
        QCOMPARE(step.ward_group("Interna")->spin_box(a)->value(), 5);
    }

    // Only a has a row yesterday (4 patients, 3 caregivers) and today is empty. Copying selects a
    // alone, fills its counts and caregivers, and schedules a save for today; b is not stored
    // because yesterday had no row for it.
    void copy_from_yesterday()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Interna", "Cukrzycowa");
        fx->add_census(YESTERDAY_TEXT, a, 4, 3);
        CensusStep step;
        step._on_date_selected(DAY);
        QVERIFY(step._selected_diet_ids.isEmpty());
        step.btn_copy->click();
        QCOMPARE(step._selected_diet_ids, QSet<qint64>{a});
        QCOMPARE(step.ward_group("Interna")->spin_box(a)->value(), 4);
        QCOMPARE(step.caregivers_spin->value(), 3);
        // _autosave_date being DAY shows the copied values are queued as today's edits, not
        // yesterday's.
        QCOMPARE(step._autosave_date, DAY_TEXT);
        QTRY_COMPARE_WITH_TIMEOUT(stored_census(DAY_TEXT).value(a), (CensusCounts{4, 3}), 5000);
        QVERIFY(!stored_census(DAY_TEXT).contains(b));
        // Yesterday itself is untouched.
        QCOMPARE(stored_census(YESTERDAY_TEXT).value(a), (CensusCounts{4, 3}));
    }

    // Yesterday has no rows, so the copy only shows a message naming yesterday's date. Today's
    // value stays at 2 and no save is scheduled.
    void copy_without_yesterday_says_so()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 2, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        auto seen = click_in_next_message_box("OK");
        step.btn_copy->click();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Brak danych"));
        QCOMPARE(seen->text, QString::fromUtf8("Brak zapisanego census dla 2026-03-09. Nie ma czego skopiować."));
        QCOMPARE(step.ward_group("Interna")->spin_box(a)->value(), 2);
        QVERIFY(!step.autosave_timer->isActive());
    }

    // "Generuj jadłospis PDF" opens the menu editor on the step's day, with
    // the day's diets to print.
    void menu_documents_open_for_the_chosen_day()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Chirurgia", "Płynna");
        fx->add_census(DAY_TEXT, a, 4, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        QString title;
        QList<qint64> diets;
        // The dialog's diet list holds only diets with census rows on the day, so b, which has
        // none, is not offered.
        answer_next_modal<MenuPdfDialog>([&](MenuPdfDialog* dialog) {
            title = dialog->windowTitle();
            diets = dialog->diet_checks().keys();
            dialog->reject();
        });
        step.btn_pdf->click();
        // The title shows the day as dd.MM.yyyy followed by the lower-case weekday.
        QCOMPARE(title, QString::fromUtf8("Jadłospis — 10.03.2026 wtorek"));
        QCOMPARE(diets, QList<qint64>{a});
        QVERIFY(!diets.contains(b));
    }

    void menu_documents_without_a_day_say_so()
    {
        fx->add_diet("Interna", "Podstawowa");
        CensusStep step;
        // Clearing current_date directly reproduces the case where no day has been chosen.
        step.current_date = QString();
        auto seen = click_in_next_message_box("OK");
        step.btn_pdf->click();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Brak daty"));
        QCOMPARE(seen->text, QString::fromUtf8("Najpierw wybierz dzień w kalendarzu."));
    }

    // a has (3, 2) and b has (5, 0). The dialog unticks a and ticks the whole Kardiologia ward,
    // which adds c. b keeps its 5, c starts at 0, and a's 2 caregivers move to b, now the first
    // selected diet.
    void choosing_diets_keeps_counts_and_moves_caregivers()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        const qint64 b = fx->add_diet("Interna", "Cukrzycowa");
        const qint64 c = fx->add_diet("Kardiologia", "Niskosodowa");
        fx->add_census(DAY_TEXT, a, 3, 2);
        fx->add_census(DAY_TEXT, b, 5, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        QString date_line;
        answer_next_modal<DailyDietSelectionDialog>([&](DailyDietSelectionDialog* dialog) {
            // The dialog does not expose its date line, so it is found by a substring.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text().contains(QString::fromUtf8("tylko zaznaczone")))
                    date_line = label->text();
            }
            dialog->diet_box(a)->click(); // untick
            dialog->ward_box("Kardiologia")->click();
            dialog->apply_button()->click();
        });
        step.btn_choose_diets->click();
        QCOMPARE(date_line, QString::fromUtf8("Wtorek, 10 marca 2026 · tylko zaznaczone diety pojawią się w planerze, "
                                              "Kuchni i eksporcie PDF."));
        QCOMPARE(step._selected_diet_ids, (QSet<qint64>{b, c}));
        QVERIFY(step.ward_group("Kardiologia") != nullptr);
        const CensusMap map = step.get_census_data();
        QCOMPARE(map.value(b), (CensusCounts{5, 2}));
        QCOMPARE(map.value(c), (CensusCounts{0, 0}));
        QVERIFY(!map.contains(a));
        // The stored ids come back in ascending order, so b was added before c.
        QTRY_COMPARE_WITH_TIMEOUT(stored_census(DAY_TEXT).keys(), (QList<qint64>{b, c}), 5000);
        MenuService service;
        QCOMPARE(service.get_selected_diet_ids(DAY_TEXT), (QSet<qint64>{b, c}));
    }

    // Select-all followed by cancel must leave the selection untouched and schedule no save.
    void cancelled_choice_changes_nothing()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 3, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        answer_next_modal<DailyDietSelectionDialog>([](DailyDietSelectionDialog* dialog) {
            dialog->select_all_button()->click();
            dialog->cancel_button()->click();
        });
        step.btn_choose_diets->click();
        QCOMPARE(step._selected_diet_ids, QSet<qint64>{a});
        QVERIFY(!step.autosave_timer->isActive());
    }

    // The unsaved 9 is written before the reread, and the spin still shows it afterwards. The new
    // diet b enters the cache, and its row on another day marks that day as planned in the
    // calendar.
    void reload_picks_up_new_diets_and_flushes_first()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa");
        fx->add_census(DAY_TEXT, a, 3, 0);
        CensusStep step;
        step._on_date_selected(DAY);
        step.ward_group("Interna")->spin_box(a)->setValue(9);
        const qint64 b = fx->add_diet("Interna", "Nowa");
        fx->add_census("2026-03-20", b, 1, 0);
        step.reload();
        QCOMPARE(stored_census(DAY_TEXT).value(a).patients, 9);
        QVERIFY(step.diets_cache.contains(b));
        QCOMPARE(step.ward_group("Interna")->spin_box(a)->value(), 9);
        QVERIFY(step.calendar->planned_dates().contains("2026-03-20"));
        QVERIFY(!step.autosave_timer->isActive());
    }

    // The spy is created after the 2025 selection, so it counts only the signal sent by the Today
    // button, which also moves the calendar page back to the current month.
    void today_button_returns_to_today()
    {
        CensusStep step;
        step._on_date_selected(QDate(2025, 1, 15));
        step.calendar->setCurrentPage(2025, 1);
        QSignalSpy dates(&step, &CensusStep::date_changed);
        step.btn_today->click();
        QCOMPARE(step.current_date, QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(step.calendar->monthShown(), QDate::currentDate().month());
        QCOMPARE(step.calendar->yearShown(), QDate::currentDate().year());
        QCOMPARE(dates.count(), 1);
    }
};

// QTEST_MAIN creates a full application object, which the widgets need.
QTEST_MAIN(TestCensusStep)
#include "test_census_step.moc"
