// The diet manager view: ward folders, ordering, creating, renaming, editing
// and deleting diets, with the message boxes scripted.

#include "support/gui/modal_answers.h"
#include "support/services/services_fixture.h"

#include "core/database/connection.h"
#include "core/services/menu_service.h"
#include "gui/diets/diet_create_dialog.h"
#include "gui/diets/diet_edit_dialog.h"
#include "gui/diets/diet_manager_view.h"
#include "gui/diets/diet_row.h"
#include "gui/diets/ward_header.h"

#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Exercises DietManagerView against a fresh ServicesFixture database for each test. The helpers
// seed diets with an explicit position and norms JSON. They read the saved catalogue back through
// MenuService, so assertions cover both what the view shows and what was written. Dialogs and
// message boxes are scripted with answer_next_modal and click_in_next_message_box before the
// action that opens them, and their captured text is checked after that action returns. cleanup
// disposes every database connection before the fixture is dropped. row_names reads the visible
// diet rows top to bottom.
QStringList row_names(const DietManagerView& view)
{
    QStringList names;
    for (const DietRow* row : view.diet_rows()) {
        names << row->name_label()->text();
    }
    return names;
}

// Turns each button's enabled state into "on" or "off", so a whole set of arrows can be compared
// in one QCOMPARE with a readable failure message.
QStringList enabled_flags(const QList<QPushButton*>& buttons)
{
    QStringList flags;
    for (const QPushButton* button : buttons) {
        flags << (button->isEnabled() ? "on" : "off");
    }
    return flags;
}

} // namespace

class TestDietManagerView : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init for every test, so no diet, trigger or renamed table leaks from one test
    // into the next.
    std::unique_ptr<ServicesFixture> m_fx;

    // Returns the new id for tests that edit, move or delete by id. The default "{}" stands for a
    // diet with no limits.
    qint64 diet(const QString& ward, const QString& name, int sort_order, const char* norms = "{}",
                bool individual = false)
    {
        const qint64 id = m_fx->add_diet(ward, name, individual, std::nullopt, sort_order);
        // Norms are written with a separate UPDATE after add_diet, so tests control the exact
        // JSON, including zeros and decimals.
        m_fx->session().exec("UPDATE diet_types SET norms_json = ? WHERE id = ?", {QString::fromUtf8(norms), id});
        return id;
    }

    // "ward/diet" of the stored catalogue in service order.
    QStringList stored_order(bool individual = false)
    {
        // Reads through a new MenuService rather than the view, so an order the view shows but
        // never saved fails the comparison.
        MenuService service(&m_fx->session());
        QStringList out;
        for (const DietType& d : service.get_all_diets(individual)) {
            out << d.ward_name + "/" + d.diet_name;
        }
        return out;
    }

    // Returns raw sort_order values, which checks renumbering itself and not only the relative
    // order.
    QList<int> stored_positions(bool individual = false)
    {
        MenuService service(&m_fx->session());
        QList<int> out;
        for (const DietType& d : service.get_all_diets(individual)) {
            out << d.sort_order;
        }
        return out;
    }

    // Chirurgia [C1, C2] then Kardiologia [K1, K2, K3], plus an individual
    // diet and a deleted one that the ward catalogue never shows.
    void two_wards()
    {
        // Positions interleave the two wards (C1=1, K1=2, C2=3, K2=4, K3=5). The expected rows C1,
        // C2, K1, K2, K3 in the first test therefore show that the view gathers each ward's diets
        // rather than listing raw positions.
        diet("Chirurgia", "C1", 1, R"({"kcal_min": 1800, "kcal_max": 2000, "protein_max": 80})");
        diet("Kardiologia", "K1", 2);
        diet("Chirurgia", "C2", 3);
        diet("Kardiologia", "K2", 4);
        diet("Kardiologia", "K3", 5);
        diet("Sala 1", "Pacjent A", 1, "{}", true);
        // Added with a trailing 1. Chirurgia must still count 2 diets, so this row must stay out
        // of the list.
        m_fx->add_diet("Chirurgia", "Stara", false, std::nullopt, 6, 1);
    }

private slots:
    void init() { m_fx = std::make_unique<ServicesFixture>(); }
    void cleanup()
    {
        // Connections are disposed while the fixture still exists, so none outlives the database
        // it points at.
        db::dispose_all();
        m_fx.reset();
    }

    // ---- Building the list ----

    void wards_group_their_diets_in_catalogue_order()
    {
        two_wards();
        DietManagerView view(false);
        QCOMPARE(view.ward_order(), (QStringList{"Chirurgia", "Kardiologia"}));
        QCOMPARE(row_names(view), (QStringList{"C1", "C2", "K1", "K2", "K3"}));
        QCOMPARE(view.ward_headers().size(), 2);
        QCOMPARE(view.ward_headers().at(0)->objectName(), QStringLiteral("wardFolder"));
        QCOMPARE(view.diet_rows().at(0)->objectName(), QStringLiteral("dietRow"));
        QCOMPARE(view.ward_headers().at(0)->count_label()->text(), QStringLiteral("2 diety"));
        QCOMPARE(view.ward_headers().at(1)->count_label()->text(), QStringLiteral("3 diety"));
        // The empty-state label exists only while there are no diets, so with five rows it must be
        // absent rather than hidden.
        QCOMPARE(view.empty_label(), nullptr);

        // Ward arrows: the first cannot go up, the last cannot go down.
        QList<QPushButton*> ward_buttons;
        for (WardHeader* header : view.ward_headers()) {
            ward_buttons << header->up_button() << header->down_button();
            QCOMPARE(header->rename_button()->toolTip(), QStringLiteral("Zmień nazwę oddziału"));
            QCOMPARE(header->add_button()->text(), QStringLiteral("  Dodaj dietę"));
        }
        // Order is Chirurgia up, down, then Kardiologia up, down. Only the first ward's up arrow
        // and the last ward's down arrow are disabled.
        QCOMPARE(enabled_flags(ward_buttons), (QStringList{"off", "on", "on", "off"}));
        // Diet arrows stay inside their ward.
        QList<QPushButton*> diet_buttons;
        for (DietRow* row : view.diet_rows()) {
            diet_buttons << row->up_button() << row->down_button();
        }
        // Pairs for C1, C2, K1, K2, K3. C1 up and C2 down are off at Chirurgia's edges, K1 up and
        // K3 down are off at Kardiologia's edges, and K2 has both arrows on. C2 down is off even
        // though K1 follows it, because a diet cannot cross into another ward.
        QCOMPARE(enabled_flags(diet_buttons),
                 (QStringList{"off", "on", "on", "off", "off", "on", "on", "on", "on", "off"}));
        const DietRow* first = view.diet_rows().at(0);
        QCOMPARE(first->up_button()->toolTip(), QStringLiteral("Przesuń dietę wyżej"));
        QCOMPARE(first->down_button()->toolTip(), QStringLiteral("Przesuń dietę niżej"));
        QCOMPARE(first->edit_button()->toolTip(), QStringLiteral("Edytuj"));
        QCOMPARE(first->delete_button()->toolTip(), QStringLiteral("Usuń"));
        QCOMPARE(first->edit_button()->size(), QSize(36, 36));
        QCOMPARE(view.ward_headers().at(0)->up_button()->toolTip(), QStringLiteral("Przesuń oddział wyżej"));
        QCOMPARE(view.ward_headers().at(0)->down_button()->size(), QSize(28, 28));
    }

    // One ward holding one diet is at both ends at once, so all four arrows are disabled and the
    // count uses the singular form.
    void single_ward_with_one_diet_cannot_move()
    {
        diet("Kardiologia", "K1", 1);
        DietManagerView view(false);
        QCOMPARE(view.ward_headers().size(), 1);
        const WardHeader* header = view.ward_headers().at(0);
        QCOMPARE(header->count_label()->text(), QStringLiteral("1 dieta"));
        QCOMPARE(enabled_flags({header->up_button(), header->down_button(), view.diet_rows().at(0)->up_button(),
                                view.diet_rows().at(0)->down_button()}),
                 (QStringList{"off", "off", "off", "off"}));
    }

    void rows_summarise_their_norms()
    {
        // Limits are summarised per nutrient: a pair gives a range, a lone max gives ≤ and a lone
        // min gives ≥. Values are wrapped in bold markup.
        diet("Chirurgia", "C1", 1, R"({"kcal_min": 1800, "kcal_max": 2000, "protein_max": 80, "fiber_min": 25.5})");
        diet("Chirurgia", "C2", 2, R"({"kcal_min": 0, "kcal_max": 0})");
        DietManagerView view(false);
        const QString line = view.diet_rows().at(0)->norms_label()->text();
        QVERIFY2(line.contains("Kcal: <b>1800–2000</b>"), qPrintable(line));
        QVERIFY2(line.contains("Białko: <b>≤80g</b>"), qPrintable(line));
        QVERIFY2(line.contains("Błonnik: <b>≥25.5g</b>"), qPrintable(line));
        // No fat keys are stored, so fat must be left out of the line rather than shown empty.
        QVERIFY(!line.contains("Tłuszcz"));
        // Zero limits count as no limit, so C2 falls back to the placeholder sentence.
        QCOMPARE(view.diet_rows().at(1)->norms_label()->text(), QStringLiteral("Brak zdefiniowanych norm"));
    }

    void catalogue_texts_data()
    {
        QTest::addColumn<bool>("individual");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("empty");
        QTest::newRow("ward diets") << false << "Oddziały i Diety" << "  ·  Zarządzaj oddziałami i typami diet"
                                    << "Brak oddziałów — dodaj oddział wraz z jego pierwszą dietą";
        QTest::newRow("individual diets") << true << "Diety indywidualne"
                                          << "  ·  Oddziały i diety dla pojedynczych pacjentów"
                                          << "Brak diet indywidualnych — dodaj oddział i pierwszą dietę";
    }
    // Each catalogue has its own title, subtitle and empty-state sentence. Both views share the
    // add-ward button text.
    void catalogue_texts()
    {
        QFETCH(bool, individual);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, empty);
        // A diet of the other catalogue must not count.
        diet("Inny", "X", 1, "{}", !individual);
        // Held as a DietManagerView so the individual view is driven through the same interface.
        std::unique_ptr<DietManagerView> view;
        if (individual) {
            view = std::make_unique<IndividualDietManagerView>();
        } else {
            view = std::make_unique<DietManagerView>(false);
        }
        QCOMPARE(view->individual_mode(), individual);
        QCOMPARE(view->title_label()->text(), title);
        QCOMPARE(view->subtitle_label()->text(), subtitle);
        QCOMPARE(view->add_ward_button()->text(), QStringLiteral("  Dodaj nowy oddział"));
        QVERIFY(view->empty_label() != nullptr);
        QCOMPARE(view->empty_label()->text(), empty);
        QVERIFY(view->diet_rows().isEmpty());
    }

    void individual_view_lists_only_individual_diets()
    {
        // two_wards adds one individual diet. With a second one, the individual view shows only
        // Sala 1, ordered by position.
        two_wards();
        diet("Sala 1", "Pacjent B", 2, "{}", true);
        IndividualDietManagerView view;
        QCOMPARE(view.ward_order(), (QStringList{"Sala 1"}));
        QCOMPARE(row_names(view), (QStringList{"Pacjent A", "Pacjent B"}));
    }

    // The constructor reads the catalogue once. Later inserts appear only after show() or an
    // explicit reload().
    void showing_reads_the_catalogue_again()
    {
        diet("Chirurgia", "C1", 1);
        DietManagerView view(false);
        diet("Chirurgia", "C2", 2);
        QCOMPARE(row_names(view), (QStringList{"C1"}));
        view.show();
        QCOMPARE(row_names(view), (QStringList{"C1", "C2"}));
        diet("Kardiologia", "K1", 3);
        view.reload();
        QCOMPARE(view.ward_order(), (QStringList{"Chirurgia", "Kardiologia"}));
    }

    // A catalogue that cannot be read when the view is built or shown gives a
    // message box with the database's sentence and an empty list, never the
    // end of the application; the next reload shows the diets.
    void unreadable_catalogue_is_reported_data()
    {
        QTest::addColumn<bool>("at_construction");
        QTest::newRow("constructor") << true;
        QTest::newRow("showing the view") << false;
    }

    // Covers both moments the catalogue is read: construction, and show() on an already built
    // view.
    void unreadable_catalogue_is_reported()
    {
        QFETCH(bool, at_construction);
        diet("Kardiologia", "Podstawowa", 1);
        std::unique_ptr<DietManagerView> view;
        if (!at_construction) {
            // Built before the table disappears, with one row, so the later failure must replace a
            // list that was already filled.
            view = std::make_unique<DietManagerView>();
            QCOMPARE(view->diet_rows().size(), 1);
        }
        // Renaming the table makes every catalogue query fail with SQLite's "no such table".
        m_fx->session().exec("ALTER TABLE diet_types RENAME TO diet_types_hidden");
        auto box = click_in_next_message_box("OK");
        if (at_construction) {
            view = std::make_unique<DietManagerView>();
        } else {
            view->show();
        }
        // Polls for up to 10 s instead of checking once, so the test does not depend on whether
        // the box opens during the call or shortly after it.
        QTRY_VERIFY_WITH_TIMEOUT(box->shown, 10000);
        QCOMPARE(box->title, QStringLiteral("Błąd"));
        QVERIFY2(box->text.startsWith(QStringLiteral("Błąd bazy danych: no such table")), qPrintable(box->text));
        // With the table restored, a plain reload must fill the list again, so the error leaves no
        // state that blocks later reads.
        m_fx->session().exec("ALTER TABLE diet_types_hidden RENAME TO diet_types");
        view->reload();
        QCOMPARE(row_names(*view), QStringList{"Podstawowa"});
    }

    void rebuilding_leaves_nothing_of_the_previous_list()
    {
        // Five diets in two wards.
        two_wards();
        DietManagerView view(false);
        QLayout* list = view.list_container()->layout();
        // Two headers, five rows, the gap between the wards and the closing stretch.
        QCOMPARE(list->count(), 9);
        view.reload();
        view.reload();
        // Two more reloads leave the count at 9, so each rebuild removes the previous items
        // instead of appending to them.
        QCOMPARE(list->count(), 9);
        // Counting child widgets, not layout items, catches rows taken out of the layout but never
        // deleted.
        QCOMPARE(view.list_container()->findChildren<QFrame*>("dietRow").size(), 5);
        // Everything removed elsewhere (a synchronisation): only the empty line stays.
        m_fx->session().exec("UPDATE diet_types SET deleted = 1");
        view.reload();
        // With no diets the layout holds just 2 items, and no ward folder widget is left.
        QCOMPARE(list->count(), 2);
        QVERIFY(view.empty_label() != nullptr);
        QVERIFY(view.list_container()->findChildren<QFrame*>("wardFolder").isEmpty());
        diet("Chirurgia", "C9", 1);
        view.reload();
        // One ward with one diet gives 3 items: header, row and stretch, with no gap, since the
        // gap sits only between wards.
        QCOMPARE(list->count(), 3);
        QCOMPARE(view.empty_label(), nullptr);
        // The empty label is deleted, not merely hidden, once diets exist.
        QCOMPARE(view.list_container()->findChildren<QLabel*>("dietManagerEmpty").size(), 0);
    }

    // ---- Ordering ----

    void arrows_reorder_and_the_order_persists_data()
    {
        QTest::addColumn<QString>("target"); // a ward name or a diet name
        QTest::addColumn<bool>("down");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("diet down") << "C1" << true
                                   << QStringList{"Chirurgia/C2", "Chirurgia/C1", "Kardiologia/K1", "Kardiologia/K2",
                                                  "Kardiologia/K3"};
        QTest::newRow("diet up") << "K3" << false
                                 << QStringList{"Chirurgia/C1", "Chirurgia/C2", "Kardiologia/K1", "Kardiologia/K3",
                                                "Kardiologia/K2"};
        // With only two wards, moving the first down and the last up give the same final order.
        QTest::newRow("ward down") << "Chirurgia" << true
                                   << QStringList{"Kardiologia/K1", "Kardiologia/K2", "Kardiologia/K3",
                                                  "Chirurgia/C1", "Chirurgia/C2"};
        QTest::newRow("ward up") << "Kardiologia" << false
                                 << QStringList{"Kardiologia/K1", "Kardiologia/K2", "Kardiologia/K3",
                                                "Chirurgia/C1", "Chirurgia/C2"};
    }
    void arrows_reorder_and_the_order_persists()
    {
        QFETCH(QString, target);
        QFETCH(bool, down);
        QFETCH(QStringList, expected);
        two_wards();
        DietManagerView view(false);
        QPushButton* button = nullptr;
        // ward_header returns null for a name that is not a ward, so the target is then looked up
        // among the diet rows.
        if (WardHeader* header = view.ward_header(target)) {
            button = down ? header->down_button() : header->up_button();
        } else {
            for (DietRow* row : view.diet_rows()) {
                if (row->diet().diet_name == target) {
                    button = down ? row->down_button() : row->up_button();
                }
            }
        }
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(stored_order(), expected);
        // Positions 1 to n within the ward catalogue; individual diets keep theirs.
        QCOMPARE(stored_positions(), (QList<int>{1, 2, 3, 4, 5}));
        // The individual diet keeps its position 1, so renumbering touches only the catalogue
        // being edited.
        QCOMPARE(stored_positions(true), (QList<int>{1}));
        // The list is rebuilt, and a new view reads the same order.
        QStringList shown;
        for (const DietRow* row : view.diet_rows()) {
            shown << row->diet().ward_name + "/" + row->diet().diet_name;
        }
        QCOMPARE(shown, expected);
        // A fresh view reads the saved order, proving the move reached the database.
        DietManagerView again(false);
        QCOMPARE(again.diet_rows().size(), 5);
        QCOMPARE(again.diet_rows().at(0)->diet().ward_name + "/" + again.diet_rows().at(0)->diet().diet_name,
                 expected.at(0));
    }

    void moves_past_the_ends_change_nothing()
    {
        // Positions 10, 20, 30 are deliberately sparse. Any save would renumber them to 1, 2, 3,
        // so unchanged values prove nothing was written.
        const qint64 c1 = diet("Chirurgia", "C1", 10);
        diet("Chirurgia", "C2", 20);
        const qint64 k1 = diet("Kardiologia", "K1", 30);
        DietManagerView view(false);
        view.move_ward("Chirurgia", -1);
        view.move_ward("Kardiologia", 1);
        view.move_diet(c1, -1);
        view.move_diet(k1, 1);
        // An unknown diet id and an unknown ward name are ignored like moves past the ends.
        view.move_diet(999, 1);
        view.move_ward("Nieznany", 1);
        // Nothing was saved: the stored positions are still the original ones.
        QCOMPARE(stored_positions(), (QList<int>{10, 20, 30}));
        QCOMPARE(row_names(view), (QStringList{"C1", "C2", "K1"}));
    }

    // ---- Creating ----

    void creating_a_new_ward_with_its_first_diet()
    {
        // The existing ward is there so the new ward's placement after it can be checked.
        diet("Chirurgia", "C1", 1);
        DietManagerView view(false);
        QString dialog_title;
        answer_next_modal<DietCreateDialog>([&](DietCreateDialog* dialog) {
            dialog_title = dialog->title_label()->text();
            dialog->ward_edit()->setText("Neurologia");
            dialog->diet_edit()->setText("N1");
            // A comma decimal typed into the kcal field is saved as kcal_max 1800.5.
            dialog->norm_edit("kcal")->setText("1800,5");
            dialog->save_button()->click();
        });
        auto done = click_in_next_message_box("OK");
        // The header's add-ward button opens the dialog titled for a new ward, captured inside the
        // scripted answer.
        QTest::mouseClick(view.add_ward_button(), Qt::LeftButton);
        QCOMPARE(dialog_title, QStringLiteral("Nowy oddział"));
        QVERIFY(done->shown);
        QCOMPARE(done->title, QStringLiteral("Sukces"));
        QCOMPARE(done->text, QStringLiteral("Dieta została dodana pomyślnie!"));
        QCOMPARE(view.ward_order(), (QStringList{"Chirurgia", "Neurologia"}));
        const DietType created = view.groups().at(1).second.at(0);
        QCOMPARE(created.diet_name, QStringLiteral("N1"));
        // The ward view creates ward diets, so the flag is 0.
        QCOMPARE(created.is_individual, 0);
        QCOMPARE(created.get_norms().value("kcal_max").toDouble(), 1800.5);
        // protein_max was never typed here, so the value of 80 comes from what the dialog fills in
        // without input.
        QCOMPARE(created.get_norms().value("protein_max").toDouble(), 80.0);
    }

    void adding_a_diet_to_a_ward_from_its_header()
    {
        // Two individual wards, so placing the new diet between them can be seen.
        diet("Sala 1", "Pacjent A", 1, "{}", true);
        diet("Sala 2", "Pacjent B", 2, "{}", true);
        IndividualDietManagerView view;
        QString ward_shown;
        bool ward_read_only = false;
        answer_next_modal<DietCreateDialog>([&](DietCreateDialog* dialog) {
            ward_shown = dialog->ward_edit()->text();
            // From a ward's own header, the ward field is prefilled and locked, so only the diet
            // name is typed.
            ward_read_only = dialog->ward_edit()->isReadOnly();
            dialog->diet_edit()->setText("Pacjent C");
            dialog->save_button()->click();
        });
        auto done = click_in_next_message_box("OK");
        QTest::mouseClick(view.ward_header("Sala 1")->add_button(), Qt::LeftButton);
        QCOMPARE(ward_shown, QStringLiteral("Sala 1"));
        QVERIFY(ward_read_only);
        QVERIFY(done->shown);
        // Pacjent C joins the end of Sala 1, before Sala 2's Pacjent B.
        QCOMPARE(row_names(view), (QStringList{"Pacjent A", "Pacjent C", "Pacjent B"}));
        QCOMPARE(view.groups().at(0).second.at(1).is_individual, 1);
        // The new diet is individual; nothing was added to the ward catalogue.
        QCOMPARE(stored_order(false), QStringList());
    }

    void a_new_ward_named_like_an_existing_one_joins_it()
    {
        diet("Chirurgia", "C1", 1);
        DietManagerView view(false);
        // Typing an existing ward name in the new-ward dialog adds the diet to that ward instead
        // of creating a second folder.
        answer_next_modal<DietCreateDialog>([](DietCreateDialog* dialog) {
            dialog->ward_edit()->setText("Chirurgia");
            dialog->diet_edit()->setText("C2");
            dialog->save_button()->click();
        });
        auto done = click_in_next_message_box("OK");
        // create_diet is the same action as the add-ward button, called directly.
        view.create_diet();
        QVERIFY(done->shown);
        QCOMPARE(view.ward_order(), (QStringList{"Chirurgia"}));
        QCOMPARE(view.ward_headers().at(0)->count_label()->text(), QStringLiteral("2 diety"));
    }

    void cancelling_creation_writes_nothing()
    {
        diet("Chirurgia", "C1", 1);
        DietManagerView view(false);
        answer_next_modal<DietCreateDialog>([](DietCreateDialog* dialog) {
            dialog->ward_edit()->setText("Neurologia");
            dialog->diet_edit()->setText("N1");
            dialog->close_button()->click();
        });
        // The 350 ms wait below outlasts the 300 given here, so an unshown box means no message
        // appeared at all.
        auto box = click_in_next_message_box("OK", 300);
        view.create_diet();
        QTest::qWait(350);
        QVERIFY(!box->shown);
        QCOMPARE(m_fx->count("diet_types"), 1);
    }

    void refused_data_shows_the_warning()
    {
        diet("Chirurgia", "C1", 1);
        // The trigger aborts every insert, simulating a save the database refuses.
        m_fx->session().exec("CREATE TRIGGER refuse_diets BEFORE INSERT ON diet_types "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        DietManagerView view(false);
        answer_next_modal<DietCreateDialog>([](DietCreateDialog* dialog) {
            dialog->ward_edit()->setText("Neurologia");
            dialog->diet_edit()->setText("N1");
            dialog->save_button()->click();
        });
        auto box = click_in_next_message_box("OK");
        view.create_diet();
        QVERIFY(box->shown);
        QCOMPARE(box->title, QStringLiteral("Błąd"));
        QCOMPARE(box->text, QStringLiteral("Nie udało się zapisać diety. Sprawdź wprowadzone dane."));
        // A refused save shows a warning with a generic sentence, and the list keeps only the old
        // ward.
        QCOMPARE(box->icon, QMessageBox::Warning);
        QCOMPARE(view.ward_order(), (QStringList{"Chirurgia"}));
        QCOMPARE(m_fx->count("diet_types"), 1);
    }

    // ---- Renaming ----

    void renaming_a_ward_data()
    {
        // "answer" is the text typed into the rename prompt; "accept" chooses OK or Cancel.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("stored"); // the ward of kardiologia's diets afterwards
        QTest::addColumn<bool>("refused");
        // Changing only the letter case or trailing blanks of the ward itself is allowed and is
        // saved trimmed.
        QTest::newRow("letter case only, space trimmed") << "Kardiologia " << true << "Kardiologia" << false;
        // Runs of blanks and tabs inside the name collapse to single spaces.
        QTest::newRow("inner blanks collapsed") << "  Kardio \t  logia " << true << "Kardio logia" << false;
        // Another ward's name is refused, even when typed in different case and padded with
        // blanks, and the old name stays.
        QTest::newRow("name of another ward") << "Chirurgia" << true << "kardiologia" << true;
        QTest::newRow("another ward in other case") << "  CHIRURGIA " << true << "kardiologia" << true;
        // "Sala 1" exists only among individual diets, so it does not clash with the ward
        // catalogue.
        QTest::newRow("other catalogue does not count") << "sala 1" << true << "sala 1" << false;
        // A blank answer, the same name or a cancel leaves the ward as it was, and no box is
        // shown.
        QTest::newRow("empty") << "   " << true << "kardiologia" << false;
        QTest::newRow("unchanged") << "kardiologia" << true << "kardiologia" << false;
        QTest::newRow("cancelled") << "Neurologia" << false << "kardiologia" << false;
    }
    void renaming_a_ward()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accept);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        // The ward is stored in lower case so the case-only rename rows are real changes.
        const qint64 k1 = diet("kardiologia", "K1", 1);
        const qint64 k2 = diet("kardiologia", "K2", 2);
        diet("Chirurgia", "C1", 3);
        diet("Sala 1", "Pacjent A", 1, "{}", true);
        DietManagerView view(false);
        QString title;
        QString label;
        QString prefill;
        answer_next_modal<QInputDialog>([&](QInputDialog* dialog) {
            title = dialog->windowTitle();
            label = dialog->labelText();
            // Captured to check that the prompt starts with the current ward name.
            prefill = dialog->textValue();
            dialog->setTextValue(answer);
            if (accept) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        // Paired with the 350 ms wait so an absent box shows that no message was raised.
        auto box = click_in_next_message_box("OK", 300);
        QTest::mouseClick(view.ward_header("kardiologia")->rename_button(), Qt::LeftButton);
        QTest::qWait(350);
        QCOMPARE(title, QStringLiteral("Zmień nazwę oddziału"));
        QCOMPARE(label, QStringLiteral("Nowa nazwa oddziału:"));
        QCOMPARE(prefill, QStringLiteral("kardiologia"));
        QCOMPARE(m_fx->diet(k1)->ward_name, stored);
        QCOMPARE(m_fx->diet(k2)->ward_name, stored);
        QCOMPARE(box->shown, refused);
        if (refused) {
            QCOMPARE(box->title, QStringLiteral("Oddział już istnieje"));
            QCOMPARE(box->text,
                     QStringLiteral("Taki oddział już istnieje. Dodaj dietę bezpośrednio w jego folderze."));
        }
        // Whatever happened, the view shows exactly one folder under the stored name, still
        // holding both diets.
        QVERIFY(view.ward_header(stored) != nullptr);
        QCOMPARE(view.ward_header(stored)->count_label()->text(), QStringLiteral("2 diety"));
    }

    // ---- Editing ----

    void editing_saves_name_and_norms()
    {
        // Starts with kcal_max and fat_min set, so the test sees one limit edited, one cleared and
        // one kept.
        const qint64 id = diet("Kardiologia", "K1", 1, R"({"kcal_max": 2000, "fat_min": 40})");
        DietManagerView view(false);
        answer_next_modal<DietEditDialog>([](DietEditDialog* dialog) {
            // Blanks around the name are trimmed on save.
            dialog->diet_edit()->setText("  K1 lekka ");
            dialog->max_edit("protein")->setText("85,5");
            // Clearing a field stores 0, which is read as no limit.
            dialog->min_edit("fat")->setText("");
            dialog->save_button()->click();
        });
        auto done = click_in_next_message_box("OK");
        QTest::mouseClick(view.diet_rows().at(0)->edit_button(), Qt::LeftButton);
        QVERIFY(done->shown);
        QCOMPARE(done->title, QStringLiteral("Sukces"));
        QCOMPARE(done->text, QStringLiteral("Dieta zaktualizowana!"));
        const DietType saved = *m_fx->diet(id);
        QCOMPARE(saved.ward_name, QStringLiteral("Kardiologia"));
        QCOMPARE(saved.diet_name, QStringLiteral("K1 lekka"));
        QCOMPARE(saved.is_individual, 0);
        const QJsonObject norms = saved.get_norms();
        // 12 keys, a min and a max for each of the six norm fields, are written even though most
        // are zero.
        QCOMPARE(norms.size(), 12);
        QCOMPARE(norms.value("protein_max").toDouble(), 85.5);
        QCOMPARE(norms.value("fat_min").toDouble(), 0.0);
        QCOMPARE(norms.value("kcal_max").toDouble(), 2000.0);
        // Shown again as 85.5; the empty limit shows empty.
        QVERIFY(view.diet_rows().at(0)->norms_label()->text().contains("Białko: <b>≤85.5g</b>"));
        // Reopening the saved diet shows 85.5 with a point and the cleared minimum as an empty
        // field.
        DietEditDialog again(saved);
        QCOMPARE(again.max_edit("protein")->text(), QStringLiteral("85.5"));
        QCOMPARE(again.min_edit("fat")->text(), QString());
    }

    void editing_refuses_an_empty_name()
    {
        const qint64 id = diet("Kardiologia", "K1", 1, R"({"kcal_max": 2000})");
        DietManagerView view(false);
        answer_next_modal<DietEditDialog>([](DietEditDialog* dialog) {
            // A blank name blocks the whole save, so the kcal change typed alongside it is not
            // written either.
            dialog->diet_edit()->setText("   ");
            dialog->max_edit("kcal")->setText("1500");
            dialog->save_button()->click();
        });
        auto box = click_in_next_message_box("OK");
        view.edit_diet(id);
        QVERIFY(box->shown);
        QCOMPARE(box->title, QStringLiteral("Błąd"));
        QCOMPARE(box->text, QStringLiteral("Nazwa oddziału i diety nie mogą być puste."));
        QCOMPARE(m_fx->diet(id)->diet_name, QStringLiteral("K1"));
        QCOMPARE(m_fx->diet(id)->get_norms().value("kcal_max").toDouble(), 2000.0);
    }

    void editing_refused_by_the_database_warns()
    {
        const qint64 id = diet("Kardiologia", "K1", 1);
        // An update trigger makes the database refuse the save. The dialog's numeric-data warning
        // is then expected, and the name stays K1.
        m_fx->session().exec("CREATE TRIGGER refuse_updates BEFORE UPDATE ON diet_types "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        DietManagerView view(false);
        answer_next_modal<DietEditDialog>([](DietEditDialog* dialog) {
            dialog->diet_edit()->setText("K1 nowa");
            dialog->save_button()->click();
        });
        auto box = click_in_next_message_box("OK");
        view.edit_diet(id);
        QVERIFY(box->shown);
        QCOMPARE(box->title, QStringLiteral("Błąd"));
        QCOMPARE(box->text, QStringLiteral("Sprawdź poprawność danych numerycznych."));
        QCOMPARE(m_fx->diet(id)->diet_name, QStringLiteral("K1"));
    }

    void editing_a_diet_removed_meanwhile_is_not_a_success()
    {
        const qint64 id = diet("Kardiologia", "K1", 1);
        DietManagerView view(false);
        // The row is removed behind the view's back, so saving targets a diet that no longer
        // exists.
        m_fx->session().exec("DELETE FROM diet_types WHERE id = ?", {id});
        answer_next_modal<DietEditDialog>([](DietEditDialog* dialog) { dialog->save_button()->click(); });
        auto box = click_in_next_message_box("OK");
        view.edit_diet(id);
        QVERIFY(box->shown);
        QCOMPARE(box->title, QStringLiteral("Błąd"));
        // The exact sentence is not fixed, only that success is not reported. The rebuilt list is
        // empty.
        QVERIFY(box->text != QStringLiteral("Dieta zaktualizowana!"));
        QVERIFY(view.diet_rows().isEmpty());
    }

    // ---- Deleting ----

    void deleting_asks_first_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("removed");
        QTest::newRow("no keeps the diet") << "&No" << false;
        QTest::newRow("yes removes it") << "&Yes" << true;
    }
    void deleting_asks_first()
    {
        QFETCH(QString, button);
        QFETCH(bool, removed);
        const qint64 id = diet("Kardiologia", "K1", 1);
        diet("Kardiologia", "K2", 2);
        // One census row for K1 shows whether deletion also removes rows linked to the diet.
        m_fx->add_census("2026-12-15", id, 12, 1);
        DietManagerView view(false);
        auto question = click_in_next_message_box(button);
        std::shared_ptr<SeenMessage> done;
        // Arms the OK answer only after the question has been seen, so it targets the success box
        // that follows the confirmation.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(question->shown);
            if (removed) {
                done = click_in_next_message_box("OK");
            }
        });
        QTest::mouseClick(view.diet_rows().at(0)->delete_button(), Qt::LeftButton);
        QVERIFY(question->shown);
        QCOMPARE(question->title, QStringLiteral("Potwierdź usunięcie"));
        QCOMPARE(question->text, QStringLiteral("Czy na pewno chcesz usunąć dietę:\n\n   Kardiologia — K1?\n\n"
                                                "Uwaga: Wszystkie powiązane plany jadłospisów również zostaną "
                                                "usunięte!"));
        // The confirmation defaults to No, so pressing Enter keeps the diet.
        QCOMPARE(question->default_button, QStringLiteral("&No"));
        QCOMPARE(question->buttons.size(), 2);
        // Deletion marks the diet as deleted rather than removing its row, but its census rows are
        // removed.
        QCOMPARE(m_fx->diet(id)->deleted, removed ? 1 : 0);
        QCOMPARE(m_fx->count("daily_diet_census", {{"diet_id", id}}), removed ? 0 : 1);
        QCOMPARE(row_names(view), removed ? QStringList{"K2"} : (QStringList{"K1", "K2"}));
        if (removed) {
            QVERIFY(done && done->shown);
            QCOMPARE(done->title, QStringLiteral("Sukces"));
            QCOMPARE(done->text, QStringLiteral("Dieta została usunięta."));
            // The header's count is rebuilt too, dropping to the singular form.
            QCOMPARE(view.ward_headers().at(0)->count_label()->text(), QStringLiteral("1 dieta"));
        }
    }
};

QTEST_MAIN(TestDietManagerView)
#include "test_diet_manager_view.moc"
