/*
 * Widget-level tests drive OperationsView over a database filled by DayFixture, mostly through
 * build_rich_day. They check what the warehouse, orders and kitchen pages show against a DayResult
 * or KitchenMatrix computed directly from the same data. init creates a fresh TestEnvironment per
 * slot, and cleanup disposes database connections before dropping it. Dialogs and message boxes
 * are answered in advance through helpers and an injected save-file chooser, so exports run
 * without input. Signal spies on section_changed and day_computed show when the view recomputes
 * the day and when it only redisplays.
 */
#include "support/docs/pdf_tools.h"
#include "support/gui/modal_answers.h"
#include "support/ops/day_fixture.h"
#include "support/test_environment.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/documents/orders_document.h"
#include "core/operations/kitchen_matrix.h"
#include "core/shell/app_config.h"
#include "gui/operations/census_block.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/operations/kitchen_header_view.h"
#include "gui/operations/kitchen_table_page.h"
#include "gui/operations/operations_view.h"
#include "gui/operations/stat_card.h"
#include "gui/operations/table_page.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;
using operations::KitchenTablePage;

namespace {

QString cell(const QTableWidget* table, int row, int column)
{
    // A missing item yields an empty string, so an absent cell shows up as a failed comparison
    // rather than a null dereference.
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

QStringList stats_of(const OperationsView& view)
{
    QStringList out;
    // Cards are read by index 0 to 2, giving six strings (value then label per card) to compare in
    // one go.
    for (int i = 0; i < 3; ++i) {
        out << view.stat_card(i)->value_text() << view.stat_card(i)->label_text();
    }
    return out;
}

// Table rows of the kitchen page that hold lines (meal separators skipped).
QList<int> line_rows(const KitchenTablePage* page)
{
    QList<int> rows;
    for (int row = 0; row < page->table()->rowCount(); ++row) {
        // The page lists its meal separator rows; every other row counts as a line row, kept in
        // table order.
        if (!page->meal_rows().contains(row)) {
            rows << row;
        }
    }
    return rows;
}

int column_of(const KitchenMatrix& matrix, const QString& key)
{
    for (std::size_t i = 0; i < matrix.columns.size(); ++i) {
        if (matrix.columns[i].key == key) {
            return static_cast<int>(i);
        }
    }
    // -1 when no column has this key.
    return -1;
}

// The kitchen table row of the first line with this product and meal.
int kitchen_row(const KitchenTablePage* page, const QString& product, const QString& meal)
{
    const QList<int> rows = line_rows(page);
    const KitchenMatrix& matrix = page->matrix();
    for (int i = 0; i < rows.size(); ++i) {
        // The i-th line row is paired with matrix.rows[i], which relies on the page laying out
        // lines in matrix order; the first match by product and meal name wins.
        const KitchenLine& line = matrix.rows[static_cast<std::size_t>(i)].source;
        if (line.name == product && line.meal_name == meal) {
            return rows.at(i);
        }
    }
    return -1;
}

// Answers the save dialog with a path, or cancels it for an empty path.
// Answers the view's save dialog with a path (empty: cancelled) and keeps
// what the view asked with: the dialog title and the suggested file name.
// The real file dialog is tested with the shell; here its answer must not
// depend on a threaded file-system model.
void answer_save_dialog(OperationsView& view, const QString& path, QString* seen_title = nullptr,
                        QString* seen_file = nullptr)
{
    // Title and suggested name are recorded before the filter check, so they are captured even on
    // a cancel. Any filter other than the PDF one is answered with an empty string, which the view
    // treats as cancelled.
    view.set_save_file_chooser([path, seen_title, seen_file](QWidget*, const QString& title,
                                                             const QString& file_name, const QString& filter) {
        if (seen_title != nullptr)
            *seen_title = title;
        if (seen_file != nullptr)
            *seen_file = file_name;
        if (filter != QStringLiteral("Pliki PDF (*.pdf)"))
            return QString();
        return path;
    });
}

} // namespace

class TestOperationsView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // The slot stops here if the environment could not be set up.
        QVERIFY(m_env->isValid());
    }
    void cleanup()
    {
        // Connections are disposed before the environment is reset, so the next slot's init starts
        // without connections left over from this one.
        db::dispose_all();
        m_env.reset();
    }

    // Today (2026-12-15 or whatever the clock says) is not planned: the view
    // opens on the latest planned day and shows the orders section.
    void opens_on_latest_planned_day_with_orders()
    {
        DayFixture f;
        build_rich_day(f);
        // An older planned day does not win.
        const qint64 soup = f.product(QStringLiteral("Zupa"));
        const qint64 diet = f.diet(QStringLiteral("Kardiologia"), QStringLiteral("Podstawowa"));
        // This plan on 2025-11-03 is older than the rich day, so choosing the latest planned day
        // must still land on RICH_DAY.
        f.plan(QStringLiteral("2025-11-03"), diet, {{MealTypeEnum::OBIAD, soup, 300, QString(), std::nullopt}});

        OperationsView view;
        // The view starts on RICH_DAY, which the summary label below shows as 02.03.2026.
        QCOMPARE(view.current_date(), RICH_DAY);
        QCOMPARE(view.date_edit()->displayFormat(), QStringLiteral("dd.MM.yyyy"));
        QVERIFY(view.date_edit()->calendarPopup());
        QCOMPARE(view.current_section(), QStringLiteral("orders"));
        QCOMPARE(view.title_label()->text(), QStringLiteral("Zamówienia"));
        QCOMPARE(view.subtitle_label()->text(),
                 QStringLiteral("Dzienne sumy wydania i lista uzupełnienia produktów po ich wydaniu."));
        QCOMPARE(view.pages()->currentWidget(), view.orders_page());
        // Only the orders section is shown, so the warehouse and kitchen export buttons stay
        // hidden.
        QVERIFY(view.warehouse_export_button()->isHidden());
        QVERIFY(view.kitchen_export_button()->isHidden());
        QCOMPARE(view.date_summary_label()->text(),
                 QStringLiteral("Dane dla 02.03.2026 · jedna wspólna baza wyliczeń"));
        // Constructing the view already computes the day: result() is filled before any user
        // action.
        QVERIFY(view.result().has_value());
        QCOMPARE(view.result()->date, RICH_DAY);
    }

    void default_date_data()
    {
        QTest::addColumn<QStringList>("planned");
        QTest::addColumn<QString>("expected");
        // Today is fixed at 2026-06-10. With no plans the result is today, and a planned today
        // wins even over a later plan. Otherwise the latest planned day is taken, whether it lies
        // after or before today.
        QTest::newRow("nothing planned") << QStringList{} << "2026-06-10";
        QTest::newRow("today planned") << QStringList{"2026-06-01", "2026-06-10", "2026-07-01"} << "2026-06-10";
        QTest::newRow("latest is in the future") << QStringList{"2026-06-01", "2026-07-01"} << "2026-07-01";
        QTest::newRow("latest is in the past") << QStringList{"2025-01-05", "2026-05-31"} << "2026-05-31";
    }
    void default_date()
    {
        QFETCH(QStringList, planned);
        QFETCH(QString, expected);
        const QDate today(2026, 6, 10);
        // default_date is static and takes today as a parameter, so the rule is tested without the
        // real clock.
        QCOMPARE(OperationsView::default_date(planned, today).toString("yyyy-MM-dd"), expected);
    }

    void warehouse_page_lists_the_corrected_issue()
    {
        DayFixture f;
        build_rich_day(f);
        // The expected result is computed straight from the fixture, independently of the view,
        // and the table is compared with it row by row.
        const DayResult expected = f.compute(RICH_DAY);
        OperationsView view;
        view.show_section(QStringLiteral("warehouse"));

        const QTableWidget* table = view.warehouse_page()->table();
        QVERIFY(!view.warehouse_page()->is_empty_state());
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("PRODUKT"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("PO KOREKCIE"));
        // Column 1 has a fixed width of 220 while column 0 stretches over the rest.
        QCOMPARE(table->horizontalHeader()->sectionSize(1), 220);
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(table->rowCount(), static_cast<int>(expected.warehouse.size()));
        for (int row = 0; row < table->rowCount(); ++row) {
            const WarehouseEntry& entry = expected.warehouse[static_cast<std::size_t>(row)];
            QCOMPARE(cell(table, row, 0), entry.name);
            // The expected cell goes through the same quantity formatter as the view, so only the
            // layout is under test here.
            QCOMPARE(cell(table, row, 1), OperationsView::_fmt_quantity_text(entry.corrected_text));
            QVERIFY(table->item(row, 0)->font().bold());
            QCOMPARE(table->item(row, 1)->foreground().color(), QColor("#0f766e"));
            QCOMPARE(table->item(row, 1)->background().color(), QColor("#e8f7f2"));
            // Corrected amounts are right-aligned in teal on a pale teal background, with the
            // product name in bold.
            QVERIFY(table->item(row, 1)->textAlignment() & Qt::AlignRight);
        }

        // Two corrections of the milk (breakfast row and the legacy supper
        // row) are one entry; a product that no longer exists is listed too.
        const QStringList names = [&] {
            QStringList out;
            for (int row = 0; row < table->rowCount(); ++row) {
                out << cell(table, row, 0);
            }
            return out;
        }();
        // Rows are found by name rather than position, so these checks hold whatever order the
        // warehouse list uses.
        const int milk = static_cast<int>(names.indexOf(QStringLiteral("Mleko 3,2%")));
        QVERIFY(milk >= 0);
        QCOMPARE(cell(table, milk, 1), QStringLiteral("8,5 l"));
        // Both milk corrections add up to 8,5 l and the tooltip counts them. A product without a
        // code shows a dash in its tooltip, as the potatoes below do.
        QCOMPARE(table->item(milk, 0)->toolTip(), QStringLiteral("Kod produktu: NB-01\nLiczba zsumowanych korekt: 2"));
        QVERIFY(names.contains(QStringLiteral("(nieznany produkt)")));
        const int potatoes = static_cast<int>(names.indexOf(QStringLiteral("Ziemniaki")));
        // Potatoes also sum two corrections, to 14 kg.
        QCOMPARE(cell(table, potatoes, 1), QStringLiteral("14 kg"));
        QCOMPARE(table->item(potatoes, 0)->toolTip(),
                 QStringLiteral("Kod produktu: —\nLiczba zsumowanych korekt: 2"));

        // Statistics of the warehouse: corrections, products, number sum.
        QCOMPARE(stats_of(view), (QStringList{"6", "WPISANE KOREKTY", QString::number(expected.warehouse.size()),
                                              "ZSUMOWANE PRODUKTY", "27,5", "SUMA PO KOREKCIE"}));
    }

    void orders_page_lists_every_product()
    {
        DayFixture f;
        build_rich_day(f);
        const DayResult expected = f.compute(RICH_DAY);
        OperationsView view;

        // No section is switched: orders is the page the view opens on.
        const QTableWidget* table = view.orders_page()->table();
        QCOMPARE(table->columnCount(), 6);
        const QStringList headers{"PRODUKT", "KATEGORIA", "POSIŁKI", "WYLICZONE", "WYDANO", "DO ZAMÓWIENIA"};
        // The first width is never checked because of the c > 0 test, so its 0 is only a filler.
        const QList<int> widths{0, 170, 155, 125, 145, 165};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(table->horizontalHeaderItem(c)->text(), headers.at(c));
            if (c > 0) {
                QCOMPARE(table->horizontalHeader()->sectionSize(c), widths.at(c));
            }
        }
        QCOMPARE(table->rowCount(), static_cast<int>(expected.orders.size()));
        for (int row = 0; row < table->rowCount(); ++row) {
            const OrderEntry& entry = expected.orders[static_cast<std::size_t>(row)];
            QCOMPARE(cell(table, row, 0), entry.name);
            QCOMPARE(cell(table, row, 1), entry.category);
            QCOMPARE(cell(table, row, 2), entry.meal_names.join(", "));
            // Computed grams use the gram formatter; issued and to-order texts use the
            // quantity-text formatter.
            QCOMPARE(cell(table, row, 3), OperationsView::_fmt_grams(entry.computed_grams));
            QCOMPARE(cell(table, row, 4), OperationsView::_fmt_quantity_text(entry.issued_text));
            QCOMPARE(cell(table, row, 5), OperationsView::_fmt_quantity_text(entry.to_order_text));
            // The issue is teal only where a correction replaced the grams.
            QCOMPARE(table->item(row, 4)->font().bold(), entry.corrected_rows > 0);
            QCOMPARE(table->item(row, 4)->foreground().color(),
                     QColor(entry.corrected_rows > 0 ? "#0f766e" : "#334155"));
            QCOMPARE(table->item(row, 5)->foreground().color(), QColor("#9a3412"));
            // Products without a code show a dash in the tooltip.
            QCOMPARE(table->item(row, 0)->toolTip(),
                     QStringLiteral("Kod produktu: %1").arg(entry.code.isEmpty() ? "—" : entry.code));
        }

        // Pinned figures of the fixture: chicken at lunch is never corrected
        // (120 g × 10 + 120 g × 13 + 100 g × 5 + 100 g × 7 + 110 g × 1).
        int chicken = -1;
        // The loop does not stop at a match, so the last row with this name is used.
        for (int row = 0; row < table->rowCount(); ++row) {
            if (cell(table, row, 0) == QStringLiteral("Filet z kurczaka")) {
                chicken = row;
            }
        }
        QVERIFY(chicken >= 0);
        QCOMPARE(cell(table, chicken, 1), QStringLiteral("DRÓB"));
        QCOMPARE(cell(table, chicken, 2), QStringLiteral("Obiad"));
        // 4 070 g is 1 200 + 1 560 + 500 + 700 + 110 from the products in the comment above; with
        // no correction, the issued column repeats the same figure.
        QCOMPARE(cell(table, chicken, 3), QStringLiteral("4 070 g"));
        QCOMPARE(cell(table, chicken, 4), QStringLiteral("4 070 g"));

        QCOMPARE(stats_of(view),
                 (QStringList{QString::number(expected.orders.size()), "PRODUKTY DO ZAMÓWIENIA",
                              OperationsView::_fmt_grams(expected.computed_total_grams), "WYLICZONE WYDANIE",
                              QString::number(expected.corrected_rows), "WIERSZE PO KOREKCIE"}));
        // The fixture holds six corrected rows, the same six counted as corrections on the
        // warehouse card.
        QCOMPARE(expected.corrected_rows, 6);
    }

    // The kitchen page renders the kitchen matrix: same columns, same order,
    // same widths and colours, same numbers, one separator per meal.
    void kitchen_page_agrees_with_the_matrix()
    {
        DayFixture f;
        build_rich_day(f);
        // The matrix is built from a directly computed DayResult, and the page must render it
        // column by column.
        const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(f.compute(RICH_DAY));
        OperationsView view;
        view.show_section(QStringLiteral("kitchen"));
        const KitchenTablePage* page = view.kitchen_page();
        const QTableWidget* table = page->table();

        QVERIFY(!page->is_empty_state());
        QCOMPARE(table->columnCount(), static_cast<int>(matrix.columns.size()));
        for (int c = 0; c < table->columnCount(); ++c) {
            const MatrixColumn& column = matrix.columns[static_cast<std::size_t>(c)];
            const QTableWidgetItem* header = table->horizontalHeaderItem(c);
            QCOMPARE(header->text(), column.header);
            QCOMPARE(header->toolTip(), column.tooltip);
            QCOMPARE(header->background().color(), QColor(column.color));
            QCOMPARE(table->horizontalHeader()->sectionSize(c), column.width);
        }
        // Only a lower bound is checked for the header height.
        QVERIFY(table->horizontalHeader()->height() >= 80);

        const QList<int> rows = line_rows(page);
        // Line rows match matrix rows one to one; separators are extra rows on top of them.
        QCOMPARE(rows.size(), static_cast<int>(matrix.rows.size()));
        QCOMPARE(page->meal_rows().size(), 4); // breakfast, second breakfast, lunch, supper
        QStringList separators;
        for (int row : page->meal_rows()) {
            separators << cell(table, row, 0);
            // Each separator spans the full width and uses MEAL_ROW_HEIGHT, while line rows below
            // use LINE_ROW_HEIGHT.
            QCOMPARE(table->columnSpan(row, 0), table->columnCount());
            QCOMPARE(table->rowHeight(row), KitchenTablePage::MEAL_ROW_HEIGHT);
        }
        QCOMPARE(separators, (QStringList{"ŚNIADANIE", "II ŚNIADANIE", "OBIAD", "KOLACJA"}));
        // The table opens with a separator, so every line sits under a meal heading.
        QCOMPARE(page->meal_rows().first(), 0);

        for (int i = 0; i < rows.size(); ++i) {
            const MatrixRow& source = matrix.rows[static_cast<std::size_t>(i)];
            QCOMPARE(table->rowHeight(rows.at(i)), KitchenTablePage::LINE_ROW_HEIGHT);
            for (int c = 0; c < table->columnCount(); ++c) {
                const MatrixColumn& column = matrix.columns[static_cast<std::size_t>(c)];
                const QVariant value = source.values.value(column.key);
                QString want;
                // The expected text is rebuilt per column kind. Zero counts and zero sums show a
                // dash, and non-zero sums go through the gram formatter. Corrections go through
                // the quantity formatter, empty norms show a dash, and any other kind shows its
                // value as text.
                if (column.kind == "count") {
                    want = value.toInt() == 0 ? "—" : QString::number(value.toInt());
                } else if (column.kind == "sum" || column.kind == "total") {
                    want = value.toDouble() == 0.0 ? "—" : OperationsView::_fmt_grams(value.toDouble());
                } else if (column.kind == "correction") {
                    want = value.toString().isEmpty() ? "—" : OperationsView::_fmt_quantity_text(value.toString());
                } else if (column.kind == "norm") {
                    want = value.toString().isEmpty() ? "—" : value.toString();
                } else {
                    want = value.toString();
                }
                QCOMPARE(cell(table, rows.at(i), c), want);
            }
        }

        // Breakfast milk, counted with the previous day's census: KPZ 10–18
        // 12 × 250 g, KPZ P02 8 patients × 250 g, their 3 caregivers in the
        // caregivers columns, ŻOLiM 6 × 200 g, the individual diet 150 g,
        // surgery without census 0 people.
        const int milk = kitchen_row(page, QStringLiteral("Mleko 3,2%"), QStringLiteral("Śniadanie"));
        QVERIFY(milk >= 0);
        auto at = [&](const QString& key) { return cell(table, milk, column_of(matrix, key)); };
        // 5 000 g is 12 × 250 g + 8 × 250 g and 1 200 g is 6 × 200 g. The total of 7 100 g exceeds
        // 5 000 + 1 200 + 750 by the 150 g of the individual diet.
        QCOMPARE(at("count:kpz_10_18"), QStringLiteral("12"));
        QCOMPARE(at("norm:kpz_10_18"), QStringLiteral("250"));
        QCOMPARE(at("count:kpz_p02"), QStringLiteral("8"));
        QCOMPARE(at("count:global_caregivers"), QStringLiteral("3"));
        QCOMPARE(at("sum:kpz"), QStringLiteral("5 000 g"));
        QCOMPARE(at("sum:zolim"), QStringLiteral("1 200 g"));
        QCOMPARE(at("sum:other"), QStringLiteral("750 g"));
        QCOMPARE(at("sum:all"), QStringLiteral("7 100 g"));
        // The correction cell shows the corrected 7 l beside the computed 7 100 g, and lp 1 marks
        // breakfast milk as the first numbered line.
        QCOMPARE(at("correction"), QStringLiteral("7 l"));
        QCOMPARE(at("lp"), QStringLiteral("1"));

        // Look of the cells.
        const QTableWidgetItem* correction = table->item(milk, column_of(matrix, "correction"));
        // Correction and total cells share the pale teal background, while the count cell below
        // has no brush at all.
        QCOMPARE(correction->background().color(), QColor("#e8f7f2"));
        QCOMPARE(correction->foreground().color(), QColor("#0f766e"));
        QVERIFY(correction->font().bold());
        const QTableWidgetItem* product = table->item(milk, column_of(matrix, "product"));
        QVERIFY(product->font().bold());
        QCOMPARE(product->toolTip(), QStringLiteral("Kod produktu: NB-01"));
        QVERIFY(product->textAlignment() & Qt::AlignLeft);
        const QTableWidgetItem* norm = table->item(milk, column_of(matrix, "norm:zolim_d03"));
        QCOMPARE(norm->background().color(), QColor("#fecaca"));
        QVERIFY(!norm->font().bold());
        QVERIFY(norm->textAlignment() & Qt::AlignHCenter);
        const QTableWidgetItem* total = table->item(milk, column_of(matrix, "sum:all"));
        QCOMPARE(total->background().color(), QColor("#e8f7f2"));
        QCOMPARE(total->foreground().color(), QColor("#0f172a"));
        const QTableWidgetItem* count = table->item(milk, column_of(matrix, "count:kpz_10_18"));
        QCOMPARE(count->foreground().color(), QColor("#334155"));
        QCOMPARE(count->background().style(), Qt::NoBrush);

        // A line without correction: the correction cell stays plain.
        const int chicken = kitchen_row(page, QStringLiteral("Filet z kurczaka"), QStringLiteral("Obiad"));
        // A line with no correction gets a dash and no background brush, so the highlight marks
        // only corrected lines.
        const QTableWidgetItem* plain = table->item(chicken, column_of(matrix, "correction"));
        QCOMPARE(plain->text(), QStringLiteral("—"));
        QCOMPARE(plain->background().style(), Qt::NoBrush);

        // Census blocks: the day itself and the breakfast day.
        QCOMPARE(page->today_block()->title_label()->text(), QStringLiteral("DZIEŃ OPERACYJNY"));
        QCOMPARE(page->breakfast_block()->title_label()->text(),
                 QStringLiteral("ŚNIADANIA · OBSADA Z DNIA POPRZEDNIEGO"));
        // KPZ 19 + ŻOLiM 5 + surgery 7 + individual 1 gives the 32 total. The 4 bought employee
        // meals are listed but not added to it, and the breakfast block counts the previous day's
        // 27.
        QCOMPARE(page->today_block()->total_label()->text(), QStringLiteral("32 pacjentów"));
        QCOMPARE(page->today_block()->details_label()->text(),
                 QStringLiteral("KPZ: 19 os.  •  ŻOLiM: 5 os.  •  Chirurgia: 7 os.  •  Indywidualne: 1 os.  •  "
                                "Wykupione pracownicy: 4 os."));
        QCOMPARE(page->breakfast_block()->total_label()->text(), QStringLiteral("27 pacjentów"));

        const DayResult& result = *view.result();
        QSet<qint64> products;
        for (const KitchenLine& line : result.kitchen) {
            // Distinct products are counted through a set, and every line without a product id
            // shares the single key -1.
            products.insert(line.product_id.value_or(-1));
        }
        QCOMPARE(stats_of(view), (QStringList{QString::number(result.kitchen.size()), "WIERSZE PRODUKCYJNE",
                                              QString::number(products.size()), "RÓŻNE PRODUKTY",
                                              OperationsView::_fmt_grams(result.computed_total_grams),
                                              "ŁĄCZNIE DO WYDANIA"}));
    }

    void missing_census_shows_the_information_bar()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        // A day with incomplete census shows the bar, whose text says those amounts were counted
        // as 0.
        QVERIFY(!view.info_bar()->isHidden());
        QCOMPARE(view.info_bar()->text(),
                 QStringLiteral("Brakuje liczby osób dla części diet w dniach: 01.03.2026. Ich ilości zostały "
                                "policzone jako 0. Dla śniadań używany jest dzień poprzedni."));
        // The day before has census but no plan: nothing is missing there.
        view.previous_button()->click();
        QCOMPARE(view.current_date(), RICH_PREVIOUS_DAY);
        // Moving one day back recomputes the day and hides the bar, so the bar follows the shown
        // day only.
        QVERIFY(view.info_bar()->isHidden());
    }

    // Switching the section shows its page, title, export button and
    // statistics, without computing the day again.
    void section_switching_data()
    {
        // requested is what is passed to show_section and section is where the view ends up;
        // unknown or empty keys fall back to orders.
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("first_label");
        QTest::newRow("warehouse") << "warehouse" << "warehouse" << "Magazyn" << 0 << "WPISANE KOREKTY";
        QTest::newRow("orders") << "orders" << "orders" << "Zamówienia" << 1 << "PRODUKTY DO ZAMÓWIENIA";
        QTest::newRow("kitchen") << "kitchen" << "kitchen" << "Kuchnia" << 2 << "WIERSZE PRODUKCYJNE";
        QTest::newRow("unknown becomes orders") << "magazyn" << "orders" << "Zamówienia" << 1
                                                << "PRODUKTY DO ZAMÓWIENIA";
        QTest::newRow("empty becomes orders") << "" << "orders" << "Zamówienia" << 1 << "PRODUKTY DO ZAMÓWIENIA";
    }
    void section_switching()
    {
        QFETCH(QString, requested);
        QFETCH(QString, section);
        QFETCH(QString, title);
        QFETCH(int, page);
        QFETCH(QString, first_label);
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        // Starting on kitchen without the echo means setup emits nothing the spies could catch.
        view.show_section(QStringLiteral("kitchen"), false); // start elsewhere than most rows
        QSignalSpy changed(&view, &OperationsView::section_changed);
        QSignalSpy computed(&view, &OperationsView::day_computed);

        view.show_section(requested);
        // Even re-requesting the current section, as the kitchen row does, emits section_changed
        // exactly once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), section);
        QCOMPARE(view.current_section(), section);
        QCOMPARE(view.title_label()->text(), title);
        // The subtitle is looked up in SECTION_META by the resulting key, not the requested one.
        QCOMPARE(view.subtitle_label()->text(), OperationsView::SECTION_META()[section].subtitle);
        QCOMPARE(view.pages()->currentIndex(), page);
        QCOMPARE(view.warehouse_export_button()->isHidden(), section != "warehouse");
        QCOMPARE(view.kitchen_export_button()->isHidden(), section != "kitchen");
        QCOMPARE(view.orders_export_button()->isHidden(), section != "orders");
        QCOMPARE(view.orders_csv_button()->isHidden(), section != "orders");
        QCOMPARE(view.stat_card(0)->label_text(), first_label);
        // Switching only redisplays the computed result; day_computed is not emitted.
        QCOMPARE(computed.count(), 0);

        // Without the echo the section still changes.
        view.show_section(QStringLiteral("warehouse"), false);
        // Passing false suppresses section_changed, so the count stays 1 while the section still
        // changes.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view.current_section(), QStringLiteral("warehouse"));
    }

    void date_buttons_move_the_day()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        QSignalSpy computed(&view, &OperationsView::day_computed);
        // Next, previous twice and today each recompute, which gives the four day_computed
        // emissions. The date goes from 2026-03-03 back over the rich day to RICH_PREVIOUS_DAY.
        view.next_button()->click();
        QCOMPARE(view.current_date(), QStringLiteral("2026-03-03"));
        QCOMPARE(view.result()->date, QStringLiteral("2026-03-03"));
        QCOMPARE(view.date_summary_label()->text(),
                 QStringLiteral("Dane dla 03.03.2026 · jedna wspólna baza wyliczeń"));
        view.previous_button()->click();
        view.previous_button()->click();
        QCOMPARE(view.current_date(), RICH_PREVIOUS_DAY);
        view.today_button()->click();
        // Today follows the real clock, so the date edit is compared with currentDate rather than
        // a fixed date.
        QCOMPARE(view.date_edit()->date(), QDate::currentDate());
        QCOMPARE(computed.count(), 4);
        QCOMPARE(view.previous_button()->toolTip(), QStringLiteral("Poprzedni dzień"));
        QCOMPARE(view.next_button()->toolTip(), QStringLiteral("Następny dzień"));
        QCOMPARE(view.facility_button()->toolTip(), QStringLiteral("Dane placówki i podpis na dokumentach"));
    }

    // The facility data button opens the document settings dialog.
    void facility_button_opens_document_settings()
    {
        // An initialised but empty database is enough to open the dialog.
        db::init_db();
        OperationsView view;
        bool opened = false;
        // The answer is registered before the click because the modal dialog would otherwise block
        // the test.
        answer_next_modal<DocumentSettingsDialog>([&opened](DocumentSettingsDialog* dialog) {
            opened = true;
            dialog->reject();
        });
        view.facility_button()->click();
        QVERIFY(opened);
    }

    // A day with nothing at all: every page shows its empty text, nothing
    // can be exported, the statistics are zeros.
    void empty_day_shows_empty_states()
    {
        db::init_db();
        OperationsView view;
        // With nothing planned, the view falls back to today, as in default_date's first row.
        QCOMPARE(view.current_date(), QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(view.warehouse_page()->is_empty_state());
        QVERIFY(view.orders_page()->is_empty_state());
        QVERIFY(view.kitchen_page()->is_empty_state());
        // The empty state hides the table and shows the empty label in its place.
        QVERIFY(view.orders_page()->table()->isHidden());
        QVERIFY(!view.orders_page()->empty_label()->isHidden());
        QCOMPARE(view.orders_page()->empty_label()->text(),
                 QStringLiteral("Brak produktów do zamówienia na ten dzień.\nWybierz inną datę albo uzupełnij "
                                "Planer Jadłospisów."));
        QCOMPARE(view.warehouse_page()->empty_label()->text(),
                 QStringLiteral("Brak korekt magazynowych na ten dzień.\nWartości pojawią się tutaj po wpisaniu "
                                "„ilości na magazyn” w planerze."));
        // Even an empty kitchen table keeps its three fixed columns.
        QCOMPARE(view.kitchen_page()->table()->columnCount(), 3); // LP., NAZWA MATERIAŁU, PO KOREKCIE
        QCOMPARE(view.kitchen_page()->today_block()->total_label()->text(), QStringLiteral("0 pacjentów"));
        QCOMPARE(view.kitchen_page()->today_block()->details_label()->text(),
                 QStringLiteral("Brak wpisanej obsady oddziałów"));
        // The export buttons are disabled, but the export methods are still called directly below.
        QVERIFY(!view.warehouse_export_button()->isEnabled());
        QVERIFY(!view.kitchen_export_button()->isEnabled());
        QVERIFY(view.info_bar()->isHidden());
        QCOMPARE(stats_of(view), (QStringList{"0", "PRODUKTY DO ZAMÓWIENIA", "0 g", "WYLICZONE WYDANIE", "0",
                                              "WIERSZE PO KOREKCIE"}));
        view.show_section("warehouse");
        QCOMPARE(stats_of(view),
                 (QStringList{"0", "WPISANE KOREKTY", "0", "ZSUMOWANE PRODUKTY", "0", "SUMA PO KOREKCIE"}));

        // Exporting anyway explains why nothing is saved.
        auto seen = click_in_next_message_box(QStringLiteral("OK"));
        // With no data, exporting shows a "Brak danych" box with a reason specific to each sheet.
        view.export_kitchen_pdf();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Brak danych"));
        QCOMPARE(seen->text, QStringLiteral("Na wybrany dzień nie ma produktów do przekazania kuchni."));
        seen = click_in_next_message_box(QStringLiteral("OK"));
        view.export_warehouse_pdf();
        QCOMPARE(seen->text, QStringLiteral("Na wybrany dzień nie ma korekt magazynowych do wyeksportowania."));
    }

    // Corrections without a plan: the warehouse lists them, the kitchen is
    // empty but its census blocks are filled, the kitchen sheet cannot be
    // exported.
    void corrections_without_plan()
    {
        DayFixture f;
        // The data sits on today's date, so the view's fallback to today finds it even though
        // nothing is planned.
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        const qint64 oil = f.product(QStringLiteral("Olej rzepakowy"), QStringLiteral("ARTYKUŁY SYPKIE"));
        const qint64 diet = f.diet(QStringLiteral("Kardiologia"), QStringLiteral("Podstawowa"));
        // One diet with 14 patients and 2 bought employee meals gives the 14-patient total; the
        // employees appear only in the detail line.
        f.census(day, {{diet, 14, 2}});
        f.corrections(day, {{MealTypeEnum::OBIAD, oil, QStringLiteral("r-olej"), QStringLiteral("1500 ml")}});

        OperationsView view;
        QCOMPARE(view.current_date(), day);
        QVERIFY(!view.warehouse_page()->is_empty_state());
        QCOMPARE(cell(view.warehouse_page()->table(), 0, 0), QStringLiteral("Olej rzepakowy"));
        QCOMPARE(cell(view.warehouse_page()->table(), 0, 1), QStringLiteral("1 500 ml"));
        // The correction also reaches the issued column of the orders page, with no plan behind
        // it.
        QCOMPARE(cell(view.orders_page()->table(), 0, 4), QStringLiteral("1 500 ml"));
        QVERIFY(view.kitchen_page()->is_empty_state());
        QCOMPARE(view.kitchen_page()->today_block()->total_label()->text(), QStringLiteral("14 pacjentów"));
        QCOMPARE(view.kitchen_page()->today_block()->details_label()->text(),
                 QStringLiteral("Kardiologia: 14 os.  •  Wykupione pracownicy: 2 os."));
        QVERIFY(view.warehouse_export_button()->isEnabled());
        // With corrections alone, only the warehouse export is enabled; the kitchen sheet stays
        // disabled.
        QVERIFY(!view.kitchen_export_button()->isEnabled());
    }

    // Changes made elsewhere are seen on the next show or reload.
    void reload_and_show_see_new_data()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        view.show_section("warehouse");
        // Only the row count is kept; the day's corrections are replaced below.
        const int before = view.warehouse_page()->table()->rowCount();
        const qint64 bread = f.product(QStringLiteral("Bułka"), QStringLiteral("PIEKARNIA"));
        // Setting corrections replaces the day's previous ones, which is why a single row is left
        // after reload.
        f.corrections(RICH_DAY, {{MealTypeEnum::OBIAD, bread, QStringLiteral("r-bulka"), QStringLiteral("40 szt.")}});
        view.reload();
        QCOMPARE(view.warehouse_page()->table()->rowCount(), 1);
        QVERIFY(before > 1);

        // The corrections are cleared without a reload, so only showing the window can bring the
        // empty state.
        f.corrections(RICH_DAY, {});
        QSignalSpy computed(&view, &OperationsView::day_computed);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // At least one computation is required on show; the exact count is not fixed.
        QVERIFY(computed.count() >= 1);
        QVERIFY(view.warehouse_page()->is_empty_state());
    }

    // A refresh asked for from within a running refresh is ignored.
    void reentrant_refresh_is_ignored()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        int inner = 0;
        // Inside the handler, a direct refresh and a date change (which refreshes through
        // dateChanged) are both requested while the first refresh is still running.
        connect(&view, &OperationsView::day_computed, &view, [&view, &inner] {
            ++inner;
            if (inner > 3) {
                return; // would recurse without the guard
            }
            view.refresh();
            view.date_edit()->setDate(QDate(2026, 3, 3)); // dateChanged -> refresh
        });
        QSignalSpy computed(&view, &OperationsView::day_computed);
        view.refresh();
        // Both nested requests are dropped: one computation, one handler run, and the result still
        // belongs to RICH_DAY even though the date edit now holds 3 March.
        QCOMPARE(computed.count(), 1);
        QCOMPARE(inner, 1);
        QCOMPARE(view.result()->date, RICH_DAY);
        // The next refresh runs again.
        disconnect(&view, &OperationsView::day_computed, &view, nullptr);
        view.refresh();
        // The nested date change was not computed, but the edit kept 2026-03-03, so the next
        // refresh computes that day.
        QCOMPARE(view.result()->date, QStringLiteral("2026-03-03"));
    }

    // A database failure while computing leaves a usable screen with a
    // Polish explanation instead of ending the application.
    void failing_computation_shows_the_reason()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        QVERIFY(view.kitchen_export_button()->isEnabled());
        // Dropping a table the computation reads makes the next refresh fail with a database
        // error.
        f.sql(QStringLiteral("DROP TABLE warehouse_corrections"));
        view.refresh();
        // After the failure, the result is cleared, the pages are empty, export is disabled, and
        // the first card shows a dash; the info bar starts with a fixed prefix.
        QVERIFY(!view.result().has_value());
        QVERIFY(!view.info_bar()->isHidden());
        QVERIFY(view.info_bar()->text().startsWith(QStringLiteral("Nie udało się wyliczyć danych dnia: ")));
        QVERIFY(view.kitchen_page()->is_empty_state());
        QVERIFY(view.orders_page()->is_empty_state());
        QVERIFY(!view.kitchen_export_button()->isEnabled());
        QCOMPARE(view.stat_card(0)->value_text(), QStringLiteral("—"));
        auto seen = click_in_next_message_box(QStringLiteral("OK"));
        view.export_kitchen_pdf();
        // Export then reports the same "Brak danych" box as an empty day.
        QCOMPARE(seen->title, QStringLiteral("Brak danych"));
    }

    void export_writes_the_sheet_data()
    {
        QTest::addColumn<bool>("kitchen");
        QTest::addColumn<QString>("typed_name");
        QTest::addColumn<QString>("saved_name");
        // ".pdf" is appended unless the name already ends in .pdf in any letter case; another
        // suffix such as .txt is kept and .pdf is added after it.
        QTest::newRow("warehouse, suffix added") << false << "wydanie" << "wydanie.pdf";
        QTest::newRow("warehouse, .pdf kept") << false << "wydanie.pdf" << "wydanie.pdf";
        QTest::newRow("kitchen, .PDF kept") << true << "Kuchnia.PDF" << "Kuchnia.PDF";
        QTest::newRow("kitchen, other suffix") << true << "rozpiska.txt" << "rozpiska.txt.pdf";
    }
    void export_writes_the_sheet()
    {
        QFETCH(bool, kitchen);
        QFETCH(QString, typed_name);
        QFETCH(QString, saved_name);
        DayFixture f;
        build_rich_day(f);
        // The "open_after" preference is set to "none" so the export does not open the saved file
        // afterwards.
        app_config::set_export_preferences({{QStringLiteral("open_after"), QStringLiteral("none")}});
        OperationsView view;
        view.show_section(kitchen ? "kitchen" : "warehouse");
        QPushButton* button = kitchen ? view.kitchen_export_button() : view.warehouse_export_button();
        QCOMPARE(button->text(), QStringLiteral("  Eksport PDF"));
        QVERIFY(button->isEnabled());

        QDir out(m_env->path("eksport"));
        QVERIFY(out.mkpath("."));
        QString title;
        QString suggested;
        answer_save_dialog(view, out.filePath(typed_name), &title, &suggested);
        auto notice = click_in_next_message_box(QStringLiteral("OK"), 20000);
        button->click();

        const QString path = out.filePath(saved_name);
        QCOMPARE(title, kitchen ? QStringLiteral("Zapisz rozpiskę dla kuchni") : QStringLiteral("Zapisz wydanie magazynowe"));
        // The suggested name embeds the view's date, 2026-03-02, in ISO form.
        QCOMPARE(suggested, kitchen ? QStringLiteral("Rozpiska_Kuchnia_2026-03-02.pdf") : QStringLiteral("Magazyn_2026-03-02.pdf"));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(is_pdf_file(path));
        QVERIFY(notice->shown);
        QCOMPARE(notice->title,
                 kitchen ? QStringLiteral("Rozpiska dla kuchni zapisana") : QStringLiteral("Wydanie magazynowe zapisane"));
        QCOMPARE(notice->text, QStringLiteral("Zapisano:\n%1").arg(path));
        // Exactly one file is in the folder, so the typed name was not written alongside the saved
        // one.
        QCOMPARE(out.entryList(QDir::Files), QStringList{saved_name});

        // The text checks need pdftotext; without it, the test stops after the file checks.
        if (!poppler_available()) {
            QSKIP("pdftotext is not installed");
        }
        const QString text = pdf_flow_text(path);
        if (kitchen) {
            QVERIFY2(text.contains(QStringLiteral("NAZWA MATERIAŁU")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Filet z kurczaka")));
            QVERIFY(text.contains(QStringLiteral("7 100 g")));
        } else {
            QVERIFY2(text.contains(QStringLiteral("MAGAZYN")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Mleko 3,2%")));
            // The 27,5 sum from the warehouse card must also appear in the PDF.
            QVERIFY(text.contains(QStringLiteral("SUMA PO KOREKCIE 27,5")));
        }
    }

    void orders_export_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("typed_name");
        QTest::addColumn<QString>("saved_name");
        // CSV follows the same suffix rule as PDF: .csv is added unless it is present in any
        // letter case.
        QTest::newRow("PDF, suffix added") << false << "zamowienie" << "zamowienie.pdf";
        QTest::newRow("CSV, suffix added") << true << "zamowienie" << "zamowienie.csv";
        QTest::newRow("CSV, .CSV kept") << true << "Dostawca.CSV" << "Dostawca.CSV";
    }
    void orders_export()
    {
        QFETCH(bool, csv);
        QFETCH(QString, typed_name);
        QFETCH(QString, saved_name);
        DayFixture f;
        build_rich_day(f);
        app_config::set_export_preferences({{QStringLiteral("open_after"), QStringLiteral("none")}});
        OperationsView view;
        view.show_section(QStringLiteral("orders"));
        QPushButton* button = csv ? view.orders_csv_button() : view.orders_export_button();
        QCOMPARE(button->text(), csv ? QStringLiteral("  Eksport CSV") : QStringLiteral("  Eksport PDF"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->isHidden());

        QDir out(m_env->path("eksport"));
        QVERIFY(out.mkpath("."));
        QString suggested;
        QString seen_filter;
        // This chooser ignores the filter and always answers with the typed path, so both formats
        // get saved; the filter is recorded so it can be checked per format.
        view.set_save_file_chooser([&](QWidget*, const QString&, const QString& file_name, const QString& filter) {
            suggested = file_name;
            seen_filter = filter;
            return out.filePath(typed_name);
        });
        auto notice = click_in_next_message_box(QStringLiteral("OK"), 20000);
        button->click();

        const QString path = out.filePath(saved_name);
        QCOMPARE(suggested, csv ? QStringLiteral("Zamowienia_2026-03-02.csv") : QStringLiteral("Zamowienia_2026-03-02.pdf"));
        QCOMPARE(seen_filter, csv ? QStringLiteral("Pliki CSV (*.csv)") : QStringLiteral("Pliki PDF (*.pdf)"));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(notice->shown);
        QCOMPARE(notice->title, QStringLiteral("Zamówienie zapisane"));
        QCOMPARE(out.entryList(QDir::Files), QStringList{saved_name});

        // The file holds the day on the screen, as the command line writes it.
        const DayResult& day = *view.result();
        if (csv) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The CSV must match, byte for byte, what build_orders_csv produces for the same day
            // and date.
            QCOMPARE(file.readAll(), documents::build_orders_csv(day, day.date));
            return;
        }
        QVERIFY(is_pdf_file(path));
        if (!poppler_available()) {
            QSKIP("pdftotext is not installed");
        }
        const QString text = pdf_flow_text(path);
        QVERIFY2(text.contains(QStringLiteral("ZAMÓWIENIA")), qPrintable(text));
        // Every order's product name must appear in the PDF text.
        for (const OrderEntry& entry : day.orders) {
            QVERIFY2(text.contains(entry.name), qPrintable(entry.name));
        }
    }

    void cancelled_export_writes_nothing()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        QDir out(m_env->path("eksport"));
        QVERIFY(out.mkpath("."));
        // An empty path from the chooser counts as a cancel.
        answer_save_dialog(view, QString());
        auto seen = click_in_next_message_box(QStringLiteral("OK"), 500);
        view.export_warehouse_pdf();
        // The wait outlasts the 500 given to the message box helper, so a late message would have
        // been seen.
        QTest::qWait(600);
        QVERIFY(!seen->shown);
        QVERIFY(out.entryList(QDir::Files).isEmpty());
    }

    // A sheet that cannot be written is reported and leaves no file.
    void failing_export_reports_and_leaves_no_file()
    {
        DayFixture f;
        build_rich_day(f);
        OperationsView view;
        // The target folder does not exist, so the write fails, and the export must not create
        // that folder either.
        const QString missing = m_env->path("brak-folderu");
        const QString path = QDir(missing).filePath("Rozpiska.pdf");
        answer_save_dialog(view, path);
        auto seen = click_in_next_message_box(QStringLiteral("OK"), 20000);
        view.export_kitchen_pdf();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Błąd zapisu"));
        // The box is critical and carries the PDF error prefix followed by a non-empty reason.
        QCOMPARE(seen->icon, QMessageBox::Critical);
        QVERIFY2(seen->text.startsWith(QStringLiteral("Nie udało się utworzyć pliku PDF:\n")), qPrintable(seen->text));
        QVERIFY(seen->text.size() > QStringLiteral("Nie udało się utworzyć pliku PDF:\n").size());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QDir(missing).exists());
        // The view is as it was.
        QVERIFY(view.result().has_value());
        QVERIFY(view.kitchen_export_button()->isEnabled());
    }

private:
    // Owned per test slot: created in init and reset in cleanup.
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_MAIN(TestOperationsView)
#include "test_operations_view.moc"
