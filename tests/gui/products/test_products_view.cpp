/*
 * Runs the product catalogue widget against a real database. init() gives each test a fresh
 * TestEnvironment, database and ProductService. Tests seed products through the service, build a
 * ProductsView that loads them, then drive it through its accessors and underscore-prefixed
 * handlers. Modal dialogs and message boxes are answered in advance with answer_next_modal and
 * click_in_next_message_box, because those calls block until dismissed. Each test checks both the
 * table cells and the stored rows, and database failures are forced with aborting triggers or by
 * renaming tables away and back.
 */
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/allergens.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "gui/products/product_form_dialog.h"
#include "gui/products/products_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Copies the optional fields and then sets the name key, so a name passed in extra is always
// replaced. It returns the id the service assigned, which tests keep to re-read the stored product
// later.
qint64 add(ProductService& service, const QString& name, const QVariantMap& extra = {})
{
    QVariantMap data = extra;
    data.insert("name", name);
    return service.add_product(data).id;
}

// Reads one column top to bottom. A row with no item in that column gives an empty string instead
// of a null dereference, so blank cells compare equal to QString().
QStringList column_texts(const QTableWidget* table, int column)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        out.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    }
    return out;
}

// Replaces the selection with whole rows given in any order. Each row is selected through its
// first-column index with the Rows flag, so a handler reading selected rows sees the full row
// whatever order was passed.
void select_rows(QTableWidget* table, const QList<int>& rows)
{
    table->clearSelection();
    for (int row : rows) {
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

// Each private slot is a Qt Test function. init and cleanup wrap every one of them, and a slot
// ending in _data supplies rows for the slot of the same name.
class TestProductsView : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so no test sees another's products or settings. The service
    // is created only after db::init_db has run.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        db::init_db();
        m_service = std::make_unique<ProductService>();
    }
    // Tears down in reverse order of init: the service goes before db::dispose_all, and the
    // environment goes last.
    void cleanup()
    {
        m_service.reset();
        db::dispose_all();
        m_env.reset();
    }

    // The expected order ignores case and compares digit runs as numbers. 'Jogurt 2' comes before
    // 'Jogurt 10' even though '1' sorts before '2' character by character. Lower-case 'jogurt'
    // falls among the capitalised names, and 'Jabłko' leads because 'a' precedes 'o'.
    void names_sort_naturally_without_case()
    {
        for (const QString name : {"Jogurt 10", "Kasza", "jogurt", "Jogurt 2", "Jabłko"}) {
            add(*m_service, name);
        }
        ProductsView view;
        QCOMPARE(column_texts(view.table(), 2),
                 (QStringList{"Jabłko", "jogurt", "Jogurt 2", "Jogurt 10", "Kasza"}));
        // products() must follow the same order as the table rows, since handlers map a row index
        // to a product through it.
        for (int row = 0; row < view.products().size(); ++row) {
            QCOMPARE(view.products()[row].name, view.table()->item(row, 2)->text());
        }
    }

    // The default sort is the name column (2), ascending. Clicking the current column flips its
    // direction, and clicking another column switches to it, ascending.
    void header_clicks_toggle_and_switch()
    {
        add(*m_service, "Banan", {{"code", "30"}, {"kcal", 89.0}});
        add(*m_service, "Ananas", {{"code", "4"}, {"kcal", 50.0}});
        add(*m_service, "Cebula", {{"kcal", 40.0}});
        ProductsView view;
        QCOMPARE(view.sort_column(), 2);
        QVERIFY(view.sort_ascending());

        // Column 2 is already the sort column, so only the direction changes: C, B, A.
        view._on_header_clicked(2);
        QVERIFY(!view.sort_ascending());
        QCOMPARE(column_texts(view.table(), 2), (QStringList{"Cebula", "Banan", "Ananas"}));
        // The view's own sort_header mirrors the state, while QHeaderView's built-in indicator
        // stays hidden, as the last check shows.
        QCOMPARE(view.sort_header()->sort_section(), 2);
        QVERIFY(!view.sort_header()->sort_ascending());

        // Another column starts ascending; an empty code sorts first, "4" before "30".
        view._on_header_clicked(1);
        QCOMPARE(view.sort_column(), 1);
        QVERIFY(view.sort_ascending());
        // Codes compare as numbers, not text: '4' precedes '30', which a plain string compare
        // would reverse.
        QCOMPARE(column_texts(view.table(), 1), (QStringList{"", "4", "30"}));

        // Column 4 is kcal, shown with one decimal: 40 < 50 < 89 ascending, and the second click
        // reverses it.
        view._on_header_clicked(4);
        QCOMPARE(column_texts(view.table(), 4), (QStringList{"40.0", "50.0", "89.0"}));
        view._on_header_clicked(4);
        QCOMPARE(column_texts(view.table(), 4), (QStringList{"89.0", "50.0", "40.0"}));
        QVERIFY(!view.table()->horizontalHeader()->isSortIndicatorShown());
    }

    // Equal keys keep their previous order.
    void sort_is_stable()
    {
        // Ziemniaki and Arbuz tie at kcal 10. After the default name sort they are ordered Arbuz,
        // Ziemniaki, and sorting by kcal keeps that order rather than the insertion order.
        add(*m_service, "Ziemniaki", {{"kcal", 10.0}});
        add(*m_service, "Arbuz", {{"kcal", 10.0}});
        add(*m_service, "Marchew", {{"kcal", 5.0}});
        ProductsView view;
        view._on_header_clicked(4);
        QCOMPARE(column_texts(view.table(), 2), (QStringList{"Marchew", "Arbuz", "Ziemniaki"}));
    }

    // Mleko sorts before Sól, so row 0 is Mleko and row 1 is Sól. Sól's kcal of 0 shows as '0.0',
    // but its zero energy_kj (column 5) and zero water (column 9) show blank. Protein 1.26 rounds
    // to '1.3'.
    void cell_texts()
    {
        add(*m_service, "Sól", {{"kcal", 0.0}, {"energy_kj", 0.0}, {"water", 0.0}, {"protein_total", 1.26}});
        add(*m_service, "Mleko", {{"kcal", 64.0}, {"energy_kj", 268.0}, {"water", 87.5}, {"code", "01.1"}});
        ProductsView view;
        QCOMPARE(view.table()->item(1, 2)->text(), QStringLiteral("Sól"));
        QCOMPARE(view.table()->item(1, 4)->text(), QStringLiteral("0.0"));
        QCOMPARE(view.table()->item(1, 5)->text(), QString());
        QCOMPARE(view.table()->item(1, 9)->text(), QString());
        QCOMPARE(view.table()->item(1, 6)->text(), QStringLiteral("1.3"));
        QCOMPARE(view.table()->item(0, 5)->text(), QStringLiteral("268.0"));
        QCOMPARE(view.table()->item(0, 9)->text(), QStringLiteral("87.5"));
        // The name cell also carries the full name as its tooltip.
        QCOMPARE(view.table()->item(0, 2)->toolTip(), QStringLiteral("Mleko"));
    }

    // Filtering follows the field's text with no submit step. Surrounding spaces are trimmed, so '
    // 02.7 ' finds code 02.7, and lower-case 'mle' matches 'Mleko'. Clearing the field brings back
    // both rows.
    void search_filters_by_name_or_code()
    {
        add(*m_service, "Mleko", {{"code", "01.1"}});
        add(*m_service, "Masło", {{"code", "02.7"}});
        ProductsView view;
        view.search_field()->setText("  02.7 ");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Masło"});
        view.search_field()->setText("mle");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Mleko"});
        view.search_field()->clear();
        QCOMPARE(view.table()->rowCount(), 2);
    }

    // The column shows a normalised list. 'mleko, gluten, jaja' becomes 'Gluten, Jaja, Mleko',
    // sorted and capitalised, and ';' splits like ',' ('RYBY; seler' gives 'Ryby, Seler'). 'kiwi'
    // stays as stored, and a product with no allergens shows an empty cell.
    void allergens_column_sorts_and_is_searched()
    {
        add(*m_service, "Pierogi", {{"allergens", "mleko, gluten, jaja"}});
        add(*m_service, "Marchew");
        add(*m_service, "Ryba po grecku", {{"allergens", "RYBY; seler"}});
        add(*m_service, "Kiwi", {{"allergens", "kiwi"}});
        ProductsView view;
        const int column = ProductsView::ALLERGENS_COLUMN;
        QCOMPARE(view.table()->columnCount(), ProductsView::COLUMN_COUNT);
        QCOMPARE(view.table()->horizontalHeaderItem(column)->text(), QStringLiteral("Alergeny"));
        QCOMPARE(column_texts(view.table(), column), (QStringList{"kiwi", "", "Gluten, Jaja, Mleko", "Ryby, Seler"}));

        // Ascending puts the empty list first and then compares the texts without case: '' <
        // 'Gluten…' < 'kiwi' < 'Ryby…'. A case-sensitive compare would place 'kiwi' last.
        view._on_header_clicked(column);
        QCOMPARE(column_texts(view.table(), 2), (QStringList{"Marchew", "Pierogi", "Kiwi", "Ryba po grecku"}));
        // Descending is the exact reverse of the ascending order.
        view._on_header_clicked(column);
        QCOMPARE(column_texts(view.table(), 2), (QStringList{"Ryba po grecku", "Kiwi", "Pierogi", "Marchew"}));

        // The search finds allergen names too, also as a variant or without diacritics.
        view.search_field()->setText("seler");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Ryba po grecku"});
        // 'laktoza' appears in no stored text, yet it matches Pierogi, whose list holds milk.
        view.search_field()->setText("laktoza");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Pierogi"});
        view.search_field()->setText("KIWI");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Kiwi"});
        // 'mar' matches Marchew by name only, so the name search still applies alongside the
        // allergen search.
        view.search_field()->setText("mar");
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Marchew"});
    }

    // A header layout remembered before the allergens column existed still
    // opens with the column shown at its width.
    void older_header_layout_shows_the_allergens_column()
    {
        add(*m_service, "Mleko", {{"allergens", "mleko"}});
        {
            // The temporary table is destroyed before the view exists, so only its saved bytes
            // reach the view, through app_config settings under the view's key.
            QTableWidget older(0, ProductsView::COLUMN_COUNT - 1);
            older.horizontalHeader()->resizeSection(2, 222);
            older.horizontalHeader()->moveSection(1, 5);
            app_config::settings()->setValue(QLatin1String(ProductsView::HEADER_SETTINGS_KEY),
                                             older.horizontalHeader()->saveState());
        }
        ProductsView view;
        QHeaderView* header = view.table()->horizontalHeader();
        QCOMPARE(header->count(), ProductsView::COLUMN_COUNT);
        QVERIFY(!header->isSectionHidden(ProductsView::ALLERGENS_COLUMN));
        QVERIFY2(header->sectionSize(ProductsView::ALLERGENS_COLUMN) >= 200,
                 qPrintable(QString::number(header->sectionSize(ProductsView::ALLERGENS_COLUMN))));
        QCOMPARE(header->visualIndex(ProductsView::ALLERGENS_COLUMN), ProductsView::COLUMN_COUNT - 1);
        // The single stored 'mleko' is displayed as 'Mleko'.
        QCOMPARE(view.table()->item(0, ProductsView::ALLERGENS_COLUMN)->text(), QStringLiteral("Mleko"));
    }

    // The existing tick for Jaja stays, Gorczyca is ticked from the EU list, and free text is
    // appended. The result 'Jaja, Gorczyca, ocet <winny>' is shown in column ALLERGENS_COLUMN and
    // stored verbatim, angle brackets included.
    void allergens_edited_in_the_form_show_in_the_row()
    {
        const qint64 id = add(*m_service, "Majonez", {{"allergens", "jaja"}});
        ProductsView view;
        // The answer is registered before show_edit_dialog, because that call does not return
        // until the form closes.
        answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) {
            // The check box is found by the allergen's position in EU_ALLERGENS, so the form is
            // expected to build its boxes in that list's order.
            form->allergen_check(allergens::EU_ALLERGENS().indexOf(QStringLiteral("Gorczyca")))->setChecked(true);
            form->other_allergens_field()->setText(QStringLiteral("ocet <winny>"));
            form->accept();
        });
        view.show_edit_dialog(view.table()->model()->index(0, 2));
        QCOMPARE(view.table()->item(0, ProductsView::ALLERGENS_COLUMN)->text(),
                 QStringLiteral("Jaja, Gorczyca, ocet <winny>"));
        QCOMPARE(m_service->get_product_by_id(id)->allergens.value_or(QString()),
                 QStringLiteral("Jaja, Gorczyca, ocet <winny>"));
    }

    // The default width of the name column is 360 and of column 0 is 70. Once the first view is
    // gone, the settings hold a non-empty header state. The second view restores width 222 and the
    // move of section 1 to visual index 5, while untouched columns keep their defaults.
    void header_state_survives_restart()
    {
        add(*m_service, "Mleko");
        {
            ProductsView view;
            QCOMPARE(view.table()->horizontalHeader()->sectionSize(2), 360);
            view.table()->horizontalHeader()->resizeSection(2, 222);
            view.table()->horizontalHeader()->moveSection(1, 5);
        }
        QVERIFY(!app_config::settings()->value(ProductsView::HEADER_SETTINGS_KEY).toByteArray().isEmpty());
        ProductsView again;
        QCOMPARE(again.table()->horizontalHeader()->sectionSize(2), 222);
        QCOMPARE(again.table()->horizontalHeader()->visualIndex(1), 5);
        QCOMPARE(again.table()->horizontalHeader()->sectionSize(0), 70);
    }

    // Two cases: clearing, which the box reports with the '— (wyczyszczono)' label, and assigning
    // combo text padded with spaces, which must be stored trimmed.
    void bulk_category_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("expected_text");
        QTest::newRow("clear") << true << "" << "Zaktualizowano kategorię dla 3 produktów: „— (wyczyszczono)”.";
        QTest::newRow("assign trimmed") << false << "  Pieczywo  " << "Zaktualizowano kategorię dla 3 produktów: „Pieczywo”.";
    }
    // Three of four products are selected in unsorted order {2, 0, 1}. The message counts 3, and D
    // keeps 'Stara'. Clearing stores null, not an empty string, and column 3 then shows an empty
    // cell.
    void bulk_category()
    {
        QFETCH(bool, clear);
        QFETCH(QString, combo);
        QFETCH(QString, expected_text);
        QList<qint64> ids;
        for (const QString name : {"A", "B", "C", "D"}) {
            ids.append(add(*m_service, name, {{"order_category", "Stara"}}));
        }
        ProductsView view;
        view.category_combo()->setCurrentText(combo);
        select_rows(view.table(), {2, 0, 1});
        // Armed before the call, because the result box is modal and would otherwise block
        // _assign_category forever.
        auto seen = click_in_next_message_box("OK");
        view._assign_category(clear);
        QTRY_VERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Gotowe"));
        QCOMPARE(seen->text, expected_text);
        const std::optional<QString> expected = clear ? std::nullopt : std::optional<QString>("Pieczywo");
        // Rows 0–2 are A, B and C in name order, so row i and ids[i] refer to the same product.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_service->get_product_by_id(ids[i])->order_category, expected);
            QCOMPARE(view.products()[i].order_category, expected);
            QCOMPARE(view.table()->item(i, 3)->text(), expected.value_or(QString()));
        }
        QCOMPARE(m_service->get_product_by_id(ids[3])->order_category, std::optional<QString>("Stara"));
        QCOMPARE(view.table()->item(3, 3)->text(), QStringLiteral("Stara"));
    }

    // The combo text is whitespace only in both cases. Only the selection differs, which shows
    // which refusal is checked first.
    void bulk_category_refusals_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing selected") << false << "Brak zaznaczenia";
        QTest::newRow("blank category") << true << "Brak kategorii";
    }
    // With nothing selected, the title is 'Brak zaznaczenia' even though the category is also
    // blank, so the selection is checked before the text. In neither case is the stored category
    // touched.
    void bulk_category_refusals()
    {
        QFETCH(bool, select);
        QFETCH(QString, title);
        const qint64 id = add(*m_service, "A", {{"order_category", "Stara"}});
        ProductsView view;
        view.category_combo()->setCurrentText("   ");
        if (select) {
            select_rows(view.table(), {0});
        }
        auto seen = click_in_next_message_box("OK");
        view._assign_category(false);
        QTRY_VERIFY(seen->shown);
        QCOMPARE(seen->title, title);
        QCOMPARE(m_service->get_product_by_id(id)->order_category, std::optional<QString>("Stara"));
    }

    // _build_context_menu takes a row index and returns a menu the caller owns, or null for a row
    // outside the table (row 5 with one product). Its first action is a disabled title with the
    // product name, followed by a label, checkable categories, a clear action and, last, the
    // delete action.
    void context_menu_assigns_and_clears()
    {
        const qint64 id = add(*m_service, "Chleb", {{"order_category", " Pieczywo "}});
        ProductsView view;
        std::unique_ptr<QMenu> menu(view._build_context_menu(0));
        QVERIFY(menu);
        QVERIFY(!view._build_context_menu(5));
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions[0]->text(), QStringLiteral("Chleb"));
        QVERIFY(!actions[0]->isEnabled());
        QCOMPARE(actions[1]->text(), QStringLiteral("Kategoria zamówień:"));
        QAction* ticked = nullptr;
        QAction* other = nullptr;
        QAction* clear = nullptr;
        // Records the ticked category and the first unticked checkable one, which serves as a
        // different category to switch to.
        for (QAction* action : actions) {
            if (action->isCheckable() && action->isChecked()) {
                ticked = action;
            } else if (action->isCheckable() && other == nullptr) {
                other = action;
            }
            if (action->text() == "Wyczyść kategorię") {
                clear = action;
            }
        }
        QVERIFY(ticked && other && clear);
        // The stored ' Pieczywo ' is matched after trimming, so the 'Pieczywo' action is the
        // ticked one.
        QCOMPARE(ticked->text(), QStringLiteral("Pieczywo"));
        QVERIFY(clear->isEnabled());
        QCOMPARE(actions.last()->text(), QStringLiteral("Usuń produkt…"));

        // Triggering writes the action text at once, both to the database and to column 3, with no
        // confirmation.
        other->trigger();
        QCOMPARE(m_service->get_product_by_id(id)->order_category, std::optional<QString>(other->text()));
        QCOMPARE(view.table()->item(0, 3)->text(), other->text());
        clear->trigger();
        QCOMPARE(m_service->get_product_by_id(id)->order_category, std::nullopt);
        // A menu built again after clearing has its clear action disabled, because there is no
        // category left to clear.
        std::unique_ptr<QMenu> after(view._build_context_menu(0));
        for (QAction* action : after->actions()) {
            if (action->text() == "Wyczyść kategorię") {
                QVERIFY(!action->isEnabled());
            }
        }
    }

    // Three outcomes: delete confirmed, product already deleted by another session after the view
    // loaded, and cancelled, which has no result box.
    void delete_outcomes_data()
    {
        QTest::addColumn<bool>("deleted_elsewhere");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result_title");
        QTest::newRow("deleted now") << false << "Usuń produkt" << "Produkt usunięty";
        QTest::newRow("already deleted") << true << "Usuń produkt" << "Produkt już usunięty";
        QTest::newRow("cancelled") << false << "Anuluj" << "";
    }
    void delete_outcomes()
    {
        QFETCH(bool, deleted_elsewhere);
        QFETCH(QString, button);
        QFETCH(QString, result_title);
        const qint64 id = add(*m_service, "Kefir");
        add(*m_service, "Maślanka");
        ProductsView view;
        if (deleted_elsewhere) {
            // Deleted through the service after the view loaded, so the view still lists Kefir
            // when the confirmation opens.
            QVERIFY(m_service->delete_product(id));
        }
        // The confirmation is answered straight away. The result box can only be armed after the
        // confirmation has appeared, so a zero-delay timer does it from the event loop that runs
        // while the confirmation is open.
        auto confirm = click_in_next_message_box(button);
        std::shared_ptr<SeenMessage> result;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(confirm->shown);
            if (!result_title.isEmpty()) {
                result = click_in_next_message_box("OK");
            }
        });
        view._confirm_delete_product(id);
        QVERIFY(confirm->shown);
        QCOMPARE(confirm->title, QStringLiteral("Usuń produkt"));
        QCOMPARE(confirm->text, QStringLiteral("Usunąć produkt „Kefir” z bazy produktów?"));
        QCOMPARE(confirm->default_button, QStringLiteral("Anuluj"));
        // Kefir has no usages, so the informative text has no usage section.
        QVERIFY(!confirm->informative.contains("Aktualne użycie"));
        if (result_title.isEmpty()) {
            QCOMPARE(m_service->get_product_by_id(id)->deleted, 0);
            QCOMPARE(view.table()->rowCount(), 2);
            return;
        }
        QTRY_VERIFY(result && result->shown);
        QCOMPARE(result->title, result_title);
        // Deletion is soft: the row remains with deleted = 1, and the view drops it from the
        // table. In the already-deleted case the service set the flag, and the view still
        // refreshes.
        QCOMPARE(m_service->get_product_by_id(id)->deleted, 1);
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Maślanka"});
    }

    // Only the usages that exist are listed.
    void delete_lists_usage()
    {
        // Inserts rows straight through the service's session. Two of the three menu plan rows
        // share a day, so the expected text reports 3 entries in 2 days, plus 1 warehouse
        // correction.
        const qint64 id = add(*m_service, "Kefir");
        db::Session& s = m_service->session();
        for (const char* date : {"2026-12-01", "2026-12-01", "2026-12-02"}) {
            s.exec("INSERT INTO menu_plan_products (date, meal_type, product_id, amount_grams) VALUES (?, ?, ?, ?)",
                   {QString::fromLatin1(date), "SNIADANIE", id, 100.0});
        }
        s.exec("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text) VALUES (?, ?, ?, ?)",
               {"2026-12-01", "SNIADANIE", id, "200"});
        ProductsView view;
        // Cancelling makes this a pure read of the usage counts; the last check confirms nothing
        // was deleted.
        auto confirm = click_in_next_message_box("Anuluj");
        view._confirm_delete_product(id);
        QVERIFY(confirm->shown);
        QCOMPARE(confirm->informative,
                 QStringLiteral("Produkt zniknie z katalogu i z listy dodawania do jadłospisu na wszystkich "
                                "zsynchronizowanych komputerach.\n\nAktualne użycie:\n"
                                "• jadłospisy: 3 pozycje w 2 dniach\n• korekty magazynowe: 1\n\n"
                                "Istniejące jadłospisy, korekty i receptury pozostaną bez zmian, aby zachować historię."));
        QCOMPARE(m_service->get_product_by_id(id)->deleted, 0);
    }

    // A database that refuses the delete: the error is shown, nothing changes.
    void failed_delete_is_reported()
    {
        // The trigger fires on UPDATE, not DELETE, and the delete fails, which shows the view
        // deletes by updating the row.
        const qint64 id = add(*m_service, "Kefir");
        m_service->session().exec(
            "CREATE TRIGGER block_delete BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
        ProductsView view;
        auto confirm = click_in_next_message_box("Usuń produkt");
        std::shared_ptr<SeenMessage> result;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(confirm->shown);
            result = click_in_next_message_box("OK");
        });
        view._confirm_delete_product(id);
        QTRY_VERIFY(result && result->shown);
        QCOMPARE(result->title, QStringLiteral("Nie udało się usunąć produktu"));
        QVERIFY(result->text.startsWith("Baza danych nie zapisała zmiany.\n\n"));
        // Dropped before the checks so the remaining reads and the reload run against the usual
        // schema.
        m_service->session().exec("DROP TRIGGER block_delete");
        QCOMPARE(m_service->get_product_by_id(id)->deleted, 0);
        QCOMPARE(view.table()->rowCount(), 1);
        // The view's session still works after the failure.
        view.reload();
        QCOMPARE(view.table()->rowCount(), 1);
    }

    // Each row names one entry point whose database access is made to fail.
    void database_errors_are_shown_data()
    {
        // The handler, and how the database fails under it: a write refused
        // by a trigger, or a table the read needs that is gone.
        QTest::addColumn<QString>("handler");
        QTest::newRow("constructor") << "constructor";
        QTest::newRow("search") << "search";
        QTest::newRow("add") << "add";
        QTest::newRow("edit") << "edit";
        QTest::newRow("bulk category") << "bulk";
        QTest::newRow("context menu: category") << "menu category";
        QTest::newRow("context menu: clear") << "menu clear";
        QTest::newRow("context menu: building it") << "menu build";
        QTest::newRow("usage before delete") << "usage";
    }

    // A database error in any handler is shown in a message box with its
    // Polish sentence; the view stays usable and nothing changes.
    void database_errors_are_shown()
    {
        QFETCH(QString, handler);
        const qint64 id = add(*m_service, "Chleb", {{"order_category", "PIECZYWO"}});
        db::Session& s = m_service->session();
        // Creates refuse_INSERT and refuse_UPDATE, which abort any write to products with
        // 'zablokowane', the word the box text is checked for.
        const auto refuse_writes = [&s] {
            for (const char* kind : {"INSERT", "UPDATE"}) {
                s.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON products "
                                      "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END")
                           .arg(QLatin1String(kind)));
            }
        };
        // Any read of products fails with 'no such table' until the table is renamed back.
        const auto hide_products = [&s] { s.exec("ALTER TABLE products RENAME TO products_hidden"); };

        std::unique_ptr<ProductsView> view;
        std::shared_ptr<SeenMessage> box;
        // The box is armed before construction, since the constructor's first load is what reports
        // the error. The view comes up empty and must load normally after the table returns.
        if (handler == "constructor") {
            hide_products();
            box = click_in_next_message_box("OK");
            view = std::make_unique<ProductsView>();
            QCOMPARE(view->table()->rowCount(), 0);
            s.exec("ALTER TABLE products_hidden RENAME TO products");
            view->reload();
        } else {
            view = std::make_unique<ProductsView>();
            QCOMPARE(view->table()->rowCount(), 1);
            if (handler == "search") {
                hide_products();
                box = click_in_next_message_box("OK");
                // Typing alone triggers the failing reload; the table is restored right after.
                view->search_field()->setText("Chl");
                s.exec("ALTER TABLE products_hidden RENAME TO products");
            } else if (handler == "add") {
                refuse_writes();
                answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) {
                    form->text_field("name")->setText("Kasza");
                    form->accept();
                });
                // Armed from a 50 ms timer instead of before the click, so the form answered above
                // is handled first.
                QTimer::singleShot(50, [&] { box = click_in_next_message_box("OK"); });
                view->add_button()->click();
            } else if (handler == "edit") {
                refuse_writes();
                answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) {
                    form->text_field("name")->setText("Bułka");
                    form->accept();
                });
                QTimer::singleShot(50, [&] { box = click_in_next_message_box("OK"); });
                view->show_edit_dialog(view->table()->model()->index(0, 2));
            } else if (handler == "bulk") {
                refuse_writes();
                select_rows(view->table(), {0});
                view->category_combo()->setCurrentText("NABIAŁ");
                box = click_in_next_message_box("OK");
                view->assign_button()->click();
            } else if (handler == "menu category" || handler == "menu clear") {
                // Built before writes are refused, because building the menu reads products; only
                // the triggered action's write should fail.
                std::unique_ptr<QMenu> menu(view->_build_context_menu(0));
                QVERIFY(menu);
                refuse_writes();
                QAction* target = nullptr;
                for (QAction* action : menu->actions()) {
                    // For 'menu clear' the clear action is chosen; otherwise it is an unticked
                    // category, which would change PIECZYWO if the write went through.
                    if (handler == "menu clear" ? action->text() == "Wyczyść kategorię"
                                                : (action->isCheckable() && !action->isChecked())) {
                        target = action;
                        break;
                    }
                }
                QVERIFY(target);
                box = click_in_next_message_box("OK");
                target->trigger();
            } else if (handler == "menu build") {
                hide_products();
                box = click_in_next_message_box("OK");
                QVERIFY(!view->_build_context_menu(0));
                s.exec("ALTER TABLE products_hidden RENAME TO products");
            } else {
                // Hiding dish_ingredients breaks the usage read that comes before deletion, so the
                // product must stay undeleted.
                s.exec("ALTER TABLE dish_ingredients RENAME TO dish_ingredients_hidden");
                box = click_in_next_message_box("Usuń produkt");
                view->_confirm_delete_product(id);
                s.exec("ALTER TABLE dish_ingredients_hidden RENAME TO dish_ingredients");
            }
        }
        // Ten seconds, because some boxes appear only after the timer-driven form flow has
        // finished.
        QTRY_VERIFY_WITH_TIMEOUT(box && box->shown, 10000);
        QCOMPARE(box->title, QStringLiteral("Błąd bazy danych"));
        // Either failure source is accepted: the trigger's own message or SQLite's missing-table
        // text, both after the Polish heading.
        QVERIFY2(box->text.contains(QStringLiteral("zablokowane")) || box->text.contains(QStringLiteral("no such table")),
                 qPrintable(box->text));
        QVERIFY2(box->text.startsWith(QStringLiteral("Błąd bazy danych")), qPrintable(box->text));

        // Nothing changed, and the view still works.
        s.exec("DROP TRIGGER IF EXISTS refuse_INSERT");
        s.exec("DROP TRIGGER IF EXISTS refuse_UPDATE");
        const Product stored = *m_service->get_product_by_id(id);
        QCOMPARE(stored.name, QStringLiteral("Chleb"));
        QCOMPARE(stored.order_category, std::optional<QString>("PIECZYWO"));
        QCOMPARE(stored.deleted, 0);
        QCOMPARE(m_service->count_products(), 1);
        // Clears any filter left by the search case, so the reload must show the single product
        // with its category untouched.
        view->search_field()->clear();
        view->reload();
        QCOMPARE(column_texts(view->table(), 2), QStringList{"Chleb"});
        QCOMPARE(column_texts(view->table(), 3), QStringList{"PIECZYWO"});
    }

    // Editing replaces the row in place, without re-sorting.
    void edit_updates_row_in_place()
    {
        add(*m_service, "Ananas");
        const qint64 id = add(*m_service, "Banan");
        add(*m_service, "Cebula");
        ProductsView view;
        answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) {
            form->text_field("name")->setText("Żurawina");
            // A decimal comma is accepted: '12,5' is stored as 12.5 under sodium in the minerals
            // JSON.
            form->nutrient_field("minerals_json", "sodium")->setText("12,5");
            form->accept();
        });
        view.show_edit_dialog(view.table()->model()->index(1, 2));
        QCOMPARE(column_texts(view.table(), 2), (QStringList{"Ananas", "Żurawina", "Cebula"}));
        QCOMPARE(view.products()[1].name, QStringLiteral("Żurawina"));
        const Product stored = *m_service->get_product_by_id(id);
        QCOMPARE(stored.name, QStringLiteral("Żurawina"));
        QCOMPARE(stored.get_minerals().value("sodium").toDouble(), 12.5);
    }

    // Unparsable kcal 'abc' does not stop the save and shows as '0.0'. A form accepted with an
    // empty name gives the 'Błąd' warning and stores nothing, so the count stays 1.
    void add_with_and_without_name()
    {
        ProductsView view;
        answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) {
            form->text_field("name")->setText("Kasza");
            form->number_field("kcal")->setText("abc");
            form->accept();
        });
        view.show_add_dialog();
        QCOMPARE(column_texts(view.table(), 2), QStringList{"Kasza"});
        QCOMPARE(view.table()->item(0, 4)->text(), QStringLiteral("0.0"));

        answer_next_modal<ProductFormDialog>([](ProductFormDialog* form) { form->accept(); });
        std::shared_ptr<SeenMessage> warning;
        QTimer::singleShot(50, [&] { warning = click_in_next_message_box("OK"); });
        view.show_add_dialog();
        QVERIFY(warning && warning->shown);
        QCOMPARE(warning->title, QStringLiteral("Błąd"));
        QCOMPARE(warning->text, QStringLiteral("Nazwa produktu nie może być pusta."));
        QCOMPARE(m_service->count_products(), 1);
    }

    // The first CSV row has a blank name and is skipped. The quoted 'Ser, żółty' keeps its comma
    // inside one field. A file with only a header is 'Pusty plik', a .txt file is refused, and a
    // path never written gives the same import error.
    void import_reports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text_start");
        QTest::addColumn<int>("rows");
        QTest::newRow("csv") << "p.csv" << QByteArray("Kod,Nazwa,Kcal\n1,Mleko,64\n2,,10\n3,\"Ser, żółty\",350\n")
                             << "Import zakończony" << "Dodano nowych: 2\nZaktualizowano: 0\nPominięto bez nazwy: 1" << 2;
        // Semicolon-separated with CRLF line ends, in a single-byte Polish code page. The report
        // must mention the encoding, and the cells checked below must hold the decoded text.
        QTest::newRow("csv from Polish Excel")
            << "excel.csv" << QByteArray("Kod;Nazwa;Alergeny\r\n1;\xa3oso\x9c w\xea" "dzony;ryby\r\n")
            << "Import zakończony"
            << "Dodano nowych: 1\nZaktualizowano: 0\nPominięto bez nazwy: 0\nPlik odczytano w kodowaniu Windows-1250." << 1;
        QTest::newRow("empty") << "e.csv" << QByteArray("Kod,Nazwa\n") << "Pusty plik"
                               << "Wybrany plik nie zawiera produktów." << 0;
        QTest::newRow("wrong type") << "p.txt" << QByteArray("Nazwa\nMleko\n") << "Błąd importu"
                                    << "Nie udało się zaimportować produktów:\n" << 0;
        QTest::newRow("missing file") << "" << QByteArray() << "Błąd importu"
                                      << "Nie udało się zaimportować produktów:\n" << 0;
    }
    void import_reports()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        QFETCH(QString, text_start);
        QFETCH(int, rows);
        // Starts with a path that is never written, which the 'missing file' row relies on.
        QString path = m_env->path("brak.csv");
        if (!file.isEmpty()) {
            path = m_env->path(file);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        ProductsView view;
        auto seen = click_in_next_message_box("OK");
        view.import_file(path);
        QTRY_VERIFY(seen->shown);
        QCOMPARE(seen->title, title);
        QVERIFY2(seen->text.startsWith(text_start), qPrintable(seen->text));
        QCOMPARE(view.table()->rowCount(), rows);
        if (file == QLatin1String("excel.csv")) {
            QCOMPARE(view.table()->item(0, 2)->text(), QStringLiteral("Łosoś wędzony"));
            QCOMPARE(view.table()->item(0, ProductsView::ALLERGENS_COLUMN)->text(), QStringLiteral("Ryby"));
        }
    }

    // Importing twice updates by code instead of adding again, across batches.
    void import_many_rows_updates_second_time()
    {
        QByteArray csv("Kod,Nazwa,Kcal\n");
        for (int i = 0; i < 60; ++i) {
            csv += QByteArray::number(i) + ",Produkt " + QByteArray::number(i) + ",1\n";
        }
        const QString path = m_env->path("many.csv");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(csv);
        out.close();
        ProductsView view;
        auto first = click_in_next_message_box("OK");
        view.import_file(path);
        QTRY_VERIFY(first->shown);
        QCOMPARE(first->text, QStringLiteral("Dodano nowych: 60\nZaktualizowano: 0\nPominięto bez nazwy: 0"));
        auto second = click_in_next_message_box("OK");
        view.import_file(path);
        QTRY_VERIFY(second->shown);
        QCOMPARE(second->text, QStringLiteral("Dodano nowych: 0\nZaktualizowano: 60\nPominięto bez nazwy: 0"));
        QCOMPARE(view.table()->rowCount(), 60);
        // Row 2 is 'Produkt 2' because natural sorting puts 'Produkt 10' after 'Produkt 9'; a
        // plain text sort would put 'Produkt 10' in row 2.
        QCOMPARE(view.table()->item(2, 2)->text(), QStringLiteral("Produkt 2"));
    }

    // A cancel stops between rows; what was imported before stays.
    void import_cancel_keeps_earlier_rows()
    {
        QByteArray csv("Kod,Nazwa\n");
        for (int i = 0; i < 100; ++i) {
            csv += QByteArray::number(i) + ",Produkt " + QByteArray::number(i) + "\n";
        }
        const QString path = m_env->path("long.csv");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(csv);
        out.close();
        ProductsView view;
        int first_done = -1;
        // Connected with the view as context in the same thread, so the lambda runs inside
        // import_file between rows, while the dialog still exists.
        connect(&view, &ProductsView::import_progressed, &view, [&](int done, int total) {
            QCOMPARE(total, 100);
            if (first_done < 0) {
                first_done = done;
                QVERIFY(view.import_progress() != nullptr);
                view.import_progress()->cancel();
            }
        });
        auto seen = click_in_next_message_box("OK");
        view.import_file(path);
        QTRY_VERIFY(seen->shown);
        QVERIFY(first_done > 0 && first_done < 100);
        QVERIFY2(seen->text.startsWith(QStringLiteral("Dodano nowych: %1\n").arg(first_done)), qPrintable(seen->text));
        QCOMPARE(m_service->count_products(), first_done);
        QCOMPARE(view.table()->rowCount(), first_done);
        // The progress dialog is released once the import ends, even after a cancel.
        QVERIFY(view.import_progress() == nullptr);
    }

private:
    // Recreated for every test by init; it supplies the paths for the import files.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ProductService> m_service;
};

// Builds the application object and runs every private slot, with each _data slot paired to its
// test. The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestProductsView)
#include "test_products_view.moc"
