// Reordering the meal grid: diet columns by dropped headers (remembered in
// the preferences for every day) and product rows within their meal by
// dropped handles or arrow buttons.

#include "support/test_environment.h"

#include "core/shell/app_config.h"
#include "gui/planner/draggable_widgets.h"
#include "gui/planner/grid_cells.h"
#include "gui/planner/meal_grid.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// A column with one person in each count, and ward and diet names built from the id.
DietColumnInfo column(qint64 id, std::optional<QString> uid)
{
    DietColumnInfo info;
    info.diet.id = id;
    info.diet.uid = uid;
    info.diet.ward_name = QStringLiteral("Oddział %1").arg(id);
    info.diet.diet_name = QStringLiteral("Dieta %1").arg(id);
    info.today = 1;
    info.bf = 1;
    info.patients = 1;
    return info;
}

// Diets 1..n with uids "u1".."un" (diet 4 has none).
DietColumnInfos columns(const QList<qint64>& ids)
{
    DietColumnInfos out;
    for (const qint64 id : ids)
        out.insert(id, column(id, id == 4 ? std::nullopt : std::optional<QString>(QStringLiteral("u%1").arg(id))));
    return out;
}

// One diet's grams for a product in a meal; entries of different diets that share a row uid form
// one grid row, as row c does below.
GridEntry entry(qint64 diet, MealTypeEnum meal, qint64 product, double grams, const QString& uid, int position)
{
    GridEntry e;
    e.diet_id = diet;
    e.meal = meal;
    e.product_id = product;
    e.product_name = QStringLiteral("Produkt %1").arg(product);
    e.grams = grams;
    e.row_uid = uid;
    e.row_position = position;
    return e;
}

// Reads the diet order straight from the settings store, so that tests check what was actually
// saved and not what the grid holds.
QVariant stored_order()
{
    return app_config::settings()->value(QString::fromLatin1(MealGrid::DIET_ORDER_KEY));
}

void set_stored_order(const QVariant& value)
{
    auto store = app_config::settings();
    store->setValue(QString::fromLatin1(MealGrid::DIET_ORDER_KEY), value);
    // sync writes the value out so that a grid built afterwards reads it.
    store->sync();
}

// Drops the mime data on the widget at the point.
bool drop(QWidget* target, QMimeData* mime, QPointF at)
{
    QDropEvent event(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    // The event starts ignored, so drop returns true only when the widget's handler accepts it
    // explicitly.
    event.ignore();
    // The handlers are called directly on the widget, so no real drag session or shown window is
    // needed.
    if (auto* header = qobject_cast<DraggableDietHeader*>(target))
        header->dropEvent(&event);
    else if (auto* handle = qobject_cast<DraggableProductLabel*>(target))
        handle->dropEvent(&event);
    return event.isAccepted();
}

std::unique_ptr<QMimeData> mime(const char* type, const QByteArray& payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(type), payload);
    return data;
}

// Keeps the grid's overall row order but only the rows of one meal.
QStringList meal_rows(const MealGrid& grid, MealTypeEnum meal)
{
    QStringList out;
    for (const QString& uid : grid.row_order) {
        if (grid.row_meta.value(uid).meal == meal)
            out << uid;
    }
    return out;
}

} // namespace

class TestGridReordering : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh TestEnvironment; the checks that no order is stored rely on each test
    // starting without one.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void header_drop_moves_column_and_order_applies_on_other_days()
    {
        MealGrid grid;
        // Arguments are the diet order, the column infos, the entries and the stored corrections.
        grid.load({1, 2, 3}, columns({1, 2, 3}), {}, {});
        QSignalSpy changed(&grid, &MealGrid::changed);
        // Drop diet 1 on the right half of diet 3: A goes last.
        DraggableDietHeader* target = grid.diet_headers.value(3);
        auto data = mime(DIET_COLUMN_MIME, "1");
        // Three quarters of the width lies in the right half, so diet 1 goes after diet 3: 1 2 3
        // becomes 2 3 1.
        QVERIFY(drop(target, data.get(), QPointF(target->width() * 0.75, 5)));
        QCOMPARE(grid.diet_order, (QList<qint64>{2, 3, 1}));
        // The order is saved by diet uid, not by id.
        QCOMPARE(stored_order().toStringList(), (QStringList{"u2", "u3", "u1"}));
        QCOMPARE(changed.count(), 0); // column order is not day data
        // The moved diet still has a header after the rebuild.
        QVERIFY(grid.diet_headers.value(1) != nullptr);

        // Another day with diets 1, 3 and 5: the placed ones in the saved
        // order, then the new one.
        MealGrid other;
        other.load({1, 3, 5}, columns({1, 3, 5}), {}, {});
        // From the saved u2 u3 u1, only the diets present here keep their saved order, 3 then 1;
        // diet 5 was never saved and goes last.
        QCOMPARE(other.diet_order, (QList<qint64>{3, 1, 5}));
        // Saving there forgets diet 2.
        other._move_diet_column(5, 3, false);
        QCOMPARE(other.diet_order, (QList<qint64>{5, 3, 1}));
        QCOMPARE(stored_order().toStringList(), (QStringList{"u5", "u3", "u1"}));
    }

    // Each of these drops would leave every diet where it is: onto itself, just after the diet
    // before it, or just before the diet after it.
    void drops_that_change_nothing_write_nothing_data()
    {
        QTest::addColumn<qint64>("source");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("right_half");
        QTest::newRow("on itself") << qint64(2) << qint64(2) << true;
        QTest::newRow("right half of the header before it") << qint64(2) << qint64(1) << true;
        QTest::newRow("left half of the header after it") << qint64(2) << qint64(3) << false;
    }
    void drops_that_change_nothing_write_nothing()
    {
        QFETCH(qint64, source);
        QFETCH(qint64, target);
        QFETCH(bool, right_half);
        MealGrid grid;
        grid.load({1, 2, 3}, columns({1, 2, 3}), {}, {});
        // The revision counts grid rebuilds; an unchanged value means the drop rebuilt nothing.
        const int revision = grid._rebuild_revision;
        DraggableDietHeader* header = grid.diet_headers.value(target);
        auto data = mime(DIET_COLUMN_MIME, QByteArray::number(source));
        // x 1 is at the left edge and width − 1 at the right edge of the header.
        drop(header, data.get(), QPointF(right_half ? header->width() - 1 : 1, 5));
        QCOMPARE(grid.diet_order, (QList<qint64>{1, 2, 3}));
        QVERIFY(!stored_order().isValid());
        QCOMPARE(grid._rebuild_revision, revision);
    }

    // Only a column-type payload that reads as a diet id gets past drag enter, and none of these
    // drops may change the order.
    void foreign_or_malformed_drops_are_ignored_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("plain text") << "text/plain" << QByteArray("1");
        QTest::newRow("column type, words") << DIET_COLUMN_MIME << QByteArray("jeden");
        QTest::newRow("column type, empty") << DIET_COLUMN_MIME << QByteArray();
        QTest::newRow("column type, negative") << DIET_COLUMN_MIME << QByteArray("-1");
        QTest::newRow("column type, unknown diet") << DIET_COLUMN_MIME << QByteArray("77");
        QTest::newRow("row type on a header") << PRODUCT_ROW_MIME << QByteArray("r1");
    }
    void foreign_or_malformed_drops_are_ignored()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, payload);
        MealGrid grid;
        grid.load({1, 2, 3}, columns({1, 2, 3}), {}, {});
        DraggableDietHeader* header = grid.diet_headers.value(1);
        auto data = std::make_unique<QMimeData>();
        data->setData(type, payload);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        header->dragEnterEvent(&enter);
        // 77 reads as a number, so drag enter accepts it and highlights the header; the drop still
        // changes nothing because the grid has no diet 77.
        const bool unknown_but_readable = (type == DIET_COLUMN_MIME && payload == "77");
        QCOMPARE(enter.isAccepted(), unknown_but_readable);
        QCOMPARE(header->highlighted(), unknown_but_readable);
        QDragLeaveEvent leave;
        // Leaving clears the highlight.
        header->dragLeaveEvent(&leave);
        QVERIFY(!header->highlighted());
        drop(header, data.get(), QPointF(header->width() - 1, 5));
        QCOMPARE(grid.diet_order, (QList<qint64>{1, 2, 3}));
        QVERIFY(!stored_order().isValid());
    }

    void local_key_for_diet_without_uid_and_single_text_store()
    {
        MealGrid grid;
        grid.load({1, 4}, columns({1, 4}), {}, {});
        // Diet 4 has no uid, so it is saved as "local:" followed by its id.
        grid._move_diet_column(4, 1, false);
        QCOMPARE(stored_order().toStringList(), (QStringList{"local:4", "u1"}));
        MealGrid again;
        again.load({1, 4}, columns({1, 4}), {}, {});
        // A new grid reads the local key back as diet 4.
        QCOMPARE(again.diet_order, (QList<qint64>{4, 1}));

        // A store holding one text reads as a list of that key.
        set_stored_order(QStringLiteral("u3"));
        MealGrid single;
        single.load({1, 2, 3}, columns({1, 2, 3}), {}, {});
        // Only u3 is saved, so diet 3 goes first and the unsaved diets 1 and 2 follow in their
        // given order.
        QCOMPARE(single.diet_order, (QList<qint64>{3, 1, 2}));
    }

    void row_drop_moves_within_meal_and_keeps_grams_and_correction()
    {
        MealGrid grid;
        CorrectionsMap stored;
        // Corrections are keyed by meal, product id and row uid.
        stored.insert(CorrectionKey{MealTypeEnum::OBIAD, 12, QStringLiteral("c")}, "3 l");
        // Row c holds product 12 for both diets, with 20 g for diet 1 and 25 g for diet 2; row k
        // belongs to another meal.
        grid.load({1, 2}, columns({1, 2}),
                  {entry(1, MealTypeEnum::OBIAD, 10, 100, "a", 0), entry(1, MealTypeEnum::OBIAD, 11, 50, "b", 1),
                   entry(1, MealTypeEnum::OBIAD, 12, 20, "c", 2), entry(2, MealTypeEnum::OBIAD, 12, 25, "c", 2),
                   entry(1, MealTypeEnum::KOLACJA, 13, 70, "k", 0)},
                  stored);
        QSignalSpy changed(&grid, &MealGrid::changed);
        DraggableProductLabel* target = grid.row_handles.value("a");
        auto data = mime(PRODUCT_ROW_MIME, "c");
        // Upper half of the first row: before it.
        QVERIFY(drop(target, data.get(), QPointF(10, 1)));
        // c moves before a; row k of the other meal is untouched.
        QCOMPARE(meal_rows(grid, MealTypeEnum::OBIAD), (QStringList{"c", "a", "b"}));
        // A row move is day data, so changed fires once, unlike the column move above.
        QCOMPARE(changed.count(), 1);
        // Gram cells are keyed by row uid and diet id, and each diet's grams move with the row.
        QCOMPARE(grid.gram_cells.value({"c", 1})->text(), QStringLiteral("20"));
        QCOMPARE(grid.gram_cells.value({"c", 2})->text(), QStringLiteral("25"));
        QCOMPARE(grid.correction_cells.value("c")->text(), QStringLiteral("3 l"));
        const PlanMap plan = grid.get_all_data();
        // For both diets, row c now comes first in the meal with position 0 and keeps its own
        // grams.
        for (const auto& [diet, meals] : plan) {
            for (const auto& [meal, entries] : meals) {
                if (meal != MealTypeEnum::OBIAD)
                    continue;
                QCOMPARE(entries.front().row_uid.value_or(QString()), QStringLiteral("c"));
                QCOMPARE(entries.front().row_position.value_or(-1), 0);
                QCOMPARE(entries.front().amount_grams.value_or(0), diet == 1 ? 20.0 : 25.0);
            }
        }
        // The correction keyed by row uid survives the move.
        QCOMPARE(grid.get_corrections().value(CorrectionKey{MealTypeEnum::OBIAD, 12, QStringLiteral("c")}),
                 QStringLiteral("3 l"));
    }

    void rows_of_other_meals_refuse_each_other()
    {
        MealGrid grid;
        grid.load({1}, columns({1}),
                  {entry(1, MealTypeEnum::OBIAD, 10, 100, "a", 0), entry(1, MealTypeEnum::KOLACJA, 13, 70, "k", 0)},
                  {});
        // A row cannot move onto a row of another meal or onto itself, and an unknown uid cannot
        // move at all.
        QVERIFY(!grid._can_move_product_row("k", "a"));
        QVERIFY(!grid._can_move_product_row("a", "a"));
        QVERIFY(!grid._can_move_product_row("zz", "a"));
        DraggableProductLabel* target = grid.row_handles.value("a");
        auto data = mime(PRODUCT_ROW_MIME, "k");
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        target->dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());
        // The drop is refused too, not only the drag enter.
        QVERIFY(!drop(target, data.get(), QPointF(5, 30)));
        auto foreign = mime("text/plain", "a");
        QVERIFY(!drop(target, foreign.get(), QPointF(5, 30)));
        // A row-type payload made of malformed bytes.
        auto broken = mime(PRODUCT_ROW_MIME, QByteArray("\xff\xfe", 2));
        QVERIFY(!drop(target, broken.get(), QPointF(5, 30)));
        // None of the refused attempts changed the order.
        QCOMPARE(grid.row_order, (QStringList{"a", "k"}));
    }

    void arrow_buttons_move_within_meal()
    {
        MealGrid grid;
        grid.load({1}, columns({1}),
                  {entry(1, MealTypeEnum::OBIAD, 10, 100, "a", 0), entry(1, MealTypeEnum::OBIAD, 11, 50, "b", 1),
                   entry(1, MealTypeEnum::OBIAD, 12, 20, "c", 2)},
                  {});
        // Finds a row's two move buttons by their object name and their direction property.
        const auto buttons = [&grid](const QString& uid) {
            QPushButton* up = nullptr;
            QPushButton* down = nullptr;
            for (auto* button : grid.row_handles.value(uid)->findChildren<QPushButton*>("rowMoveButton")) {
                if (button->property("direction") == "up")
                    up = button;
                else
                    down = button;
            }
            return std::make_pair(up, down);
        };
        // a is first in its meal, so its up button is disabled; c is last, so its down button is
        // disabled.
        QVERIFY(!buttons("a").first->isEnabled());
        QVERIFY(buttons("a").second->isEnabled());
        QVERIFY(buttons("c").first->isEnabled());
        QVERIFY(!buttons("c").second->isEnabled());
        QCOMPARE(buttons("b").first->toolTip(), QStringLiteral("Przesuń produkt wyżej"));

        // First cannot go up, last cannot go down.
        const int revision = grid._rebuild_revision;
        // Moves past either end do nothing and trigger no rebuild.
        grid._move_row("a", -1);
        grid._move_row("c", +1);
        QCOMPARE(grid._rebuild_revision, revision);

        // Down on a gives b a c; up on c then gives b c a.
        buttons("a").second->click();
        QCOMPARE(grid.row_order, (QStringList{"b", "a", "c"}));
        buttons("c").first->click();
        QCOMPARE(grid.row_order, (QStringList{"b", "c", "a"}));
        // data holds grams by row uid and diet id, and a keeps its 100 g for diet 1 after both
        // moves.
        QCOMPARE(grid.data.value("a").value(1), 100.0);
    }

private:
    // Created in init and released in cleanup, so each test has its own.
    std::unique_ptr<TestEnvironment> m_env;
};

// Generates main with the QApplication that the grid widgets need.
QTEST_MAIN(TestGridReordering)
#include "test_grid_reordering.moc"
