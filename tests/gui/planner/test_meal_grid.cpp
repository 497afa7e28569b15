// The meal grid without a database: columns, rows, totals, corrections,
// nutrition against norms and the plan map it hands back.

#include "gui/shell/message_box_script.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include "core/shell/app_config.h"
#include "gui/planner/draggable_widgets.h"
#include "gui/planner/grid_cells.h"
#include "gui/planner/meal_grid.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/appearance.h"

#include <QCheckBox>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

#include <cstdlib>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Drives MealGrid through its load, add, edit, move and remove calls with no database behind it,
// then reads back its public maps and widgets (data, row_order, gram_cells, total_labels,
// nutri_labels, correction cells) and the plan and corrections it returns. The helpers in the
// anonymous namespace build DietColumnInfo, GridEntry and Product values and inspect widgets by
// painted pixels, positions and subtree sets. A fresh TestEnvironment is created before each test
// function and destroyed after it. Tests that check geometry or colour show the grid and wait for
// it to be exposed before measuring, and some of them load again after showing.
DietColumnInfo column(qint64 id, int today, int bf, const QJsonObject& norms = {}, bool individual = false,
                      int careg = 0)
{
    DietColumnInfo info;
    info.diet.id = id;
    // Ward and diet names come from the id, so diet 1 reads "Oddział 1 Dieta 1", the text the
    // removal question quotes.
    info.diet.ward_name = QStringLiteral("Oddział %1").arg(id);
    info.diet.diet_name = QStringLiteral("Dieta %1").arg(id);
    info.diet.is_individual = individual ? 1 : 0;
    // Norms travel as compact JSON text; an empty object gives a column with no limits.
    info.diet.norms_json = QString::fromUtf8(QJsonDocument(norms).toJson(QJsonDocument::Compact));
    info.today = today;
    info.bf = bf;
    // Patients are today's people minus carers: column(1, 6, 6, {}, false, 2) gives 4 patients and
    // 2 carers, which is the "4 pac. + 2 op." tooltip checked further down.
    info.patients = today - careg;
    info.careg = careg;
    return info;
}

// A missing uid makes the grid pair rows by their order of occurrence, and a missing position puts
// the row after the positioned ones. The default name is the one quoted in the removal question.
GridEntry entry(qint64 diet, MealTypeEnum meal, qint64 product, double grams,
                std::optional<QString> uid = std::nullopt, std::optional<int> position = std::nullopt,
                const QString& name = QStringLiteral("Produkt"))
{
    GridEntry e;
    e.diet_id = diet;
    e.meal = meal;
    e.product_id = product;
    e.product_name = name;
    e.grams = grams;
    e.row_uid = uid;
    e.row_position = position;
    return e;
}

Product product(qint64 id, double kcal, double protein = 0, double fat = 0, double carbs_dig = 0,
                double waste = 0)
{
    Product p;
    p.id = id;
    p.name = QStringLiteral("P%1").arg(id);
    p.kcal = kcal;
    p.protein_total = protein;
    p.fat_total = fat;
    p.carbs_total = carbs_dig;
    // Total and digestible carbohydrate get the same value, so the grid's carbohydrate figures can
    // be checked against a single number.
    p.carbs_digestible = carbs_dig;
    p.waste_percentage = waste;
    return p;
}

QStringList rows_of(const MealGrid& grid, MealTypeEnum meal)
{
    QStringList out;
    // Keeps the grid's row_order and filters it by the meal recorded in row_meta, so the result is
    // in on-screen order within that meal.
    for (const QString& uid : grid.row_order) {
        if (grid.row_meta.value(uid).meal == meal)
            out << uid;
    }
    return out;
}

const std::vector<PlanEntry>* meal_entries(const PlanMap& plan, qint64 diet, MealTypeEnum meal)
{
    // Linear search over the plan's diets and then that diet's meals. The pointer points into the
    // plan passed in, so it is only valid while that plan lives.
    for (const auto& [id, meals] : plan) {
        if (id != diet)
            continue;
        for (const auto& [m, entries] : meals) {
            if (m == meal)
                return &entries;
        }
    }
    return nullptr;
}

void type_text(QWidget* widget, const QString& text)
{
    // One key click per character through toLatin1, so only Latin-1 text such as "12,5" arrives as
    // typed. Each click is a separate edit for the grid.
    for (const QChar c : text)
        QTest::keyClick(widget, c.toLatin1());
}

// The application's own style sheet for as long as it lives.
struct ApplicationSheet {
    // Installing the sheet on the whole application reaches every widget the grid creates,
    // including those made after construction.
    ApplicationSheet() { qApp->setStyleSheet(appearance::base_stylesheet()); }
    // Clearing the sheet on destruction keeps it from affecting later test functions in the same
    // process.
    ~ApplicationSheet() { qApp->setStyleSheet(QString()); }
    ApplicationSheet(const ApplicationSheet&) = delete;
    ApplicationSheet& operator=(const ApplicationSheet&) = delete;
};

// The colour of the glyphs a widget draws: its darkest opaque pixel (the
// core of the strokes, away from their anti-aliased edges).
QColor glyph_colour(QWidget* widget)
{
    // The widget is rendered off its current state and converted to ARGB32 so pixelColor reports a
    // real alpha channel.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor darkest;
    // Starts one above the largest possible sum (3 × 255), so the first opaque pixel always
    // replaces it.
    int darkest_sum = 3 * 255 + 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int sum = c.red() + c.green() + c.blue();
            // The alpha threshold skips faint, partly transparent edge pixels; the smallest
            // red+green+blue sum picks the stroke core.
            if (c.alpha() > 200 && sum < darkest_sum) {
                darkest_sum = sum;
                darkest = c;
            }
        }
    }
    return darkest;
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    // Each channel may differ by up to the tolerance; alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Every widget under the grid, held so that deletions show as null pointers.
QList<QPointer<QWidget>> widgets_under(const QWidget& root)
{
    // QPointer turns null when its widget is deleted, so the list, read later, tells which of
    // these widgets were destroyed.
    QList<QPointer<QWidget>> out;
    for (QWidget* widget : root.findChildren<QWidget*>())
        out << widget;
    return out;
}

// A widget and everything under it.
QSet<QWidget*> subtree(QWidget* root)
{
    // The root is part of its own set, so a row's handle and strip count themselves.
    QSet<QWidget*> out{root};
    for (QWidget* widget : root->findChildren<QWidget*>())
        out.insert(widget);
    return out;
}

// The widgets of one product row: its handle in the frozen column and the
// strip of its cells, total and correction.
QSet<QWidget*> row_widgets(const MealGrid& grid, const QString& uid, qint64 any_diet)
{
    // The gram cell of any one diet leads to its parent, the strip holding the row's cells, total
    // and correction. Both the handle and that cell must exist for the uid, since the result of
    // value() is dereferenced directly.
    return subtree(grid.row_handles.value(uid)) | subtree(grid.gram_cells.value({uid, any_diet})->parentWidget());
}

void flush_deletions()
{
    // Widgets removed with deleteLater stay alive until their DeferredDelete events run. Sending
    // those events here makes deletions visible to QPointer right away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where a widget sits in the grid's own coordinates.
QPoint grid_position(const MealGrid& grid, const QWidget* widget)
{
    // mapTo needs the grid to be an ancestor of the widget, which holds for everything the grid
    // builds.
    return widget->mapTo(&grid, QPoint(0, 0));
}

bool shows(const QWidget* widget)
{
    // Visible alone is not enough inside a scroll area: a visible widget scrolled out of the
    // viewport has an empty visible region.
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

QList<GridEntry> large_day(int diets, int rows)
{
    QList<GridEntry> entries;
    for (int r = 0; r < rows; ++r) {
        // Even rows go to lunch and odd rows to supper, so with ten rows r0, r2, r4, r6 and r8 are
        // the lunch rows and r2's next lunch neighbour is r4.
        const MealTypeEnum meal = r % 2 == 0 ? MealTypeEnum::OBIAD : MealTypeEnum::KOLACJA;
        for (qint64 d = 1; d <= diets; ++d)
            entries << entry(d, meal, r + 1, 10 + r, QStringLiteral("r%1").arg(r), r, QStringLiteral("Produkt %1").arg(r));
    }
    return entries;
}

DietColumnInfos columns_of(int diets)
{
    DietColumnInfos infos;
    // Every diet gets 10 people today and 10 the day before.
    for (qint64 d = 1; d <= diets; ++d)
        infos.insert(d, column(d, 10, 10));
    return infos;
}

QList<qint64> ids_of(int diets)
{
    QList<qint64> ids;
    for (qint64 d = 1; d <= diets; ++d)
        ids << d;
    return ids;
}

} // namespace

// Each private slot is run by QtTest as one test function, with init before it and cleanup after
// it.
class TestMealGrid : public QObject {
    Q_OBJECT

private slots:
    // A new environment per test keeps app_config changes such as active or breakfast meals inside
    // the test that makes them.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void breakfast_counts_previous_day_people()
    {
        MealGrid grid;
        // Column 1 has 10 people today and 8 the day before, with 100 g per person in both rows.
        grid.load({1}, {{1, column(1, 10, 8)}},
                  {entry(1, MealTypeEnum::SNIADANIE, 5, 100, "b"), entry(1, MealTypeEnum::OBIAD, 5, 100, "l")}, {});
        // Breakfast multiplies by the previous day's count: 100 g × 8 = 800 g, while lunch uses
        // today's: 100 g × 10 = 1000 g.
        QCOMPARE(grid._row_total_grams("b"), 800.0);
        QCOMPARE(grid._row_total_grams("l"), 1000.0);
        QCOMPARE(grid.total_labels.value("b")->text(), QStringLiteral("800 g"));
        // Thousands are grouped with a space in the total label.
        QCOMPARE(grid.total_labels.value("l")->text(), QStringLiteral("1 000 g"));
        QCOMPARE(grid.gram_cells.value({"b", 1})->headcount(), 8);
        QCOMPARE(grid.gram_cells.value({"l", 1})->headcount(), 10);
        // The correction cell holds the computed total of its row as the value that a correction
        // replaces.
        QCOMPARE(grid.correction_cells.value("l")->computed(), 1000.0);

        DraggableDietHeader* header = grid.diet_headers.value(1);
        QVERIFY(header != nullptr);
        QStringList chips;
        for (QLabel* label : header->findChildren<QLabel*>())
            chips << label->text();
        QVERIFY(chips.contains("10 os."));
        // The header shows both counts as chips: today's people and the breakfast count from the
        // previous day.
        QVERIFY(chips.contains("śn. 8"));
    }

    void breakfast_setting_decides_which_meals_use_previous_day()
    {
        // Only the second breakfast follows the previous day here.
        app_config::set_breakfast_meals({"DRUGIE_SNIADANIE"});
        MealGrid grid;
        grid.load({1}, {{1, column(1, 10, 8)}},
                  {entry(1, MealTypeEnum::SNIADANIE, 5, 100, "b"),
                   entry(1, MealTypeEnum::DRUGIE_SNIADANIE, 5, 100, "d")},
                  {});
        // With the setting narrowed to the second breakfast, the first breakfast uses today's 10
        // people (1000 g) and the second uses the previous day's 8 (800 g).
        QCOMPARE(grid._row_total_grams("b"), 1000.0);
        QCOMPARE(grid._row_total_grams("d"), 800.0);
    }

    void no_breakfast_chip_without_previous_day_entry()
    {
        MealGrid grid;
        // No entries at all, and the previous day's count equals today's.
        grid.load({1}, {{1, column(1, 6, 6, {}, false, 2)}}, {}, {});
        QStringList texts;
        for (QLabel* label : grid.diet_headers.value(1)->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains("6 os."));
        for (const QString& text : texts)
            QVERIFY2(!text.startsWith("śn."), qPrintable(text));
        for (QLabel* label : grid.diet_headers.value(1)->findChildren<QLabel*>()) {
            if (label->text() == "6 os.")
                QCOMPARE(label->toolTip(), QStringLiteral("4 pac. + 2 op."));
        }
    }

    void typing_stores_grams_updates_totals_and_never_rebuilds()
    {
        MealGrid grid;
        // Diet 1 has 10 people and diet 2 has 5. The row starts with grams in diet 1 only.
        grid.load({1, 2}, {{1, column(1, 10, 10)}, {2, column(2, 5, 5)}},
                  {entry(1, MealTypeEnum::OBIAD, 5, 100, "r")}, {});
        // The revision counter tells whether the grid rebuilt its widgets. It must stay the same
        // while typing, and so must the cell pointer.
        const int revision = grid._rebuild_revision;
        QSignalSpy changed(&grid, &MealGrid::changed);
        GramCell* cell = grid.gram_cells.value({"r", 2});
        // The comma is accepted as the decimal separator, giving 12.5 g.
        type_text(cell, "12,5");
        QCOMPARE(grid.data.value("r").value(2), 12.5);
        QCOMPARE(grid._rebuild_revision, revision);
        QCOMPARE(grid.gram_cells.value({"r", 2}), cell);
        // Four keystrokes give four change signals, one per edit.
        QCOMPARE(changed.count(), 4);
        // Diet 2 adds 12.5 g × 5 people = 62.5 g to diet 1's 1000 g, and the label shows 1 062.
        QCOMPARE(grid.total_labels.value("r")->text(), QStringLiteral("1 062 g")); // 1000 + 62.5 (ties to even)

        // Emptying a cell removes the diet from the row.
        GramCell* first = grid.gram_cells.value({"r", 1});
        first->selectAll();
        QTest::keyClick(first, Qt::Key_Backspace);
        QVERIFY(!grid.data.value("r").contains(1));
        // Only diet 2 is left: 62.5 g rounds to 62 under ties-to-even.
        QCOMPARE(grid.total_labels.value("r")->text(), QStringLiteral("62 g"));
        const PlanMap plan = grid.get_all_data();
        // Both loaded diets stay in the plan even when one of them has nothing left.
        QCOMPARE(plan.size(), size_t(2));
        QCOMPARE(plan[0].first, 1);
        QVERIFY(plan[0].second.empty()); // present, without meals
        QCOMPARE(meal_entries(plan, 2, MealTypeEnum::OBIAD)->front().amount_grams.value_or(0), 12.5);
    }

    void two_rows_of_one_product_stay_separate()
    {
        MealGrid grid;
        grid.load({1}, {{1, column(1, 4, 4)}}, {}, {});
        // The same product added twice to the same meal makes two rows, not one merged row.
        grid.add_product(MealTypeEnum::OBIAD, 7, "Ziemniaki", 200, {1});
        grid.add_product(MealTypeEnum::OBIAD, 7, "Ziemniaki", 50, {1});
        const QStringList rows = rows_of(grid, MealTypeEnum::OBIAD);
        QCOMPARE(rows.size(), 2);
        // A correction is set on the second row only.
        grid.correction_cells.value(rows[1])->setText("2 kg");
        const PlanMap plan = grid.get_all_data();
        const auto* entries = meal_entries(plan, 1, MealTypeEnum::OBIAD);
        QVERIFY(entries != nullptr);
        QCOMPARE(entries->size(), size_t(2));
        QCOMPARE(entries->at(0).amount_grams.value_or(0), 200.0);
        // Positions in the plan follow the on-screen order within the meal, starting at 0.
        QCOMPARE(entries->at(0).row_position.value_or(-1), 0);
        QCOMPARE(entries->at(1).amount_grams.value_or(0), 50.0);
        QCOMPARE(entries->at(1).row_position.value_or(-1), 1);
        QVERIFY(entries->at(0).row_uid != entries->at(1).row_uid);
        const CorrectionsMap corrections = grid.get_corrections();
        QCOMPARE(corrections.size(), 1);
        // The correction's key carries the uid of the row it was typed in, which tells two rows of
        // one product apart.
        QCOMPARE(corrections.firstKey().row_uid.value_or(QString()), rows[1]);
        QCOMPARE(corrections.first(), QStringLiteral("2 kg"));
    }

    void rows_without_uid_pair_by_occurrence()
    {
        MealGrid grid;
        // Diet 1 then diet 2, the same product twice in lunch for each.
        grid.load({1, 2}, {{1, column(1, 1, 1)}, {2, column(2, 1, 1)}},
                  {entry(1, MealTypeEnum::OBIAD, 7, 100), entry(1, MealTypeEnum::OBIAD, 7, 30),
                   entry(2, MealTypeEnum::OBIAD, 7, 120), entry(2, MealTypeEnum::OBIAD, 7, 40)},
                  {});
        const QStringList rows = rows_of(grid, MealTypeEnum::OBIAD);
        QCOMPARE(rows.size(), 2);
        // Rows without uids pair across diets by occurrence: the first product-7 entry of each
        // diet forms the first row (100 and 120 g), and the second ones form the second row.
        QCOMPARE(grid.data.value(rows[0]), (QMap<qint64, double>{{1, 100}, {2, 120}}));
        QCOMPARE(grid.data.value(rows[1]), (QMap<qint64, double>{{1, 30}, {2, 40}}));
        // A row without a stored uid gets a generated uid 32 characters long.
        QCOMPARE(rows[0].size(), 32);
    }

    void stored_positions_order_rows_and_unpositioned_follow()
    {
        MealGrid grid;
        // a has no position, b has position 1 and c has position 0. Supper's d starts its own
        // count at 0.
        grid.load({1}, {{1, column(1, 1, 1)}},
                  {entry(1, MealTypeEnum::OBIAD, 1, 10, "a"), entry(1, MealTypeEnum::OBIAD, 2, 10, "b", 1),
                   entry(1, MealTypeEnum::OBIAD, 3, 10, "c", 0), entry(1, MealTypeEnum::KOLACJA, 4, 10, "d", 0)},
                  {});
        // Positioned rows come first in position order and unpositioned ones follow, giving c, b,
        // a.
        QCOMPARE(rows_of(grid, MealTypeEnum::OBIAD), (QStringList{"c", "b", "a"}));
        QCOMPARE(rows_of(grid, MealTypeEnum::KOLACJA), (QStringList{"d"}));
    }

    void corrections_by_row_and_by_pair()
    {
        MealGrid grid;
        CorrectionsMap stored;
        // A key without a uid is stored per meal and product pair, not per row.
        stored.insert(CorrectionKey{MealTypeEnum::OBIAD, 7, std::nullopt}, "3 l");
        stored.insert(CorrectionKey{MealTypeEnum::KOLACJA, 8, QStringLiteral("k2")}, " 2 op. ");
        // The "gone" uid and the afternoon snack pair match no loaded row, so neither is kept.
        stored.insert(CorrectionKey{MealTypeEnum::KOLACJA, 8, QStringLiteral("gone")}, "5 szt.");
        stored.insert(CorrectionKey{MealTypeEnum::PODWIECZOREK, 9, std::nullopt}, "nic");
        grid.load({1}, {{1, column(1, 1, 1)}},
                  {entry(1, MealTypeEnum::OBIAD, 7, 10, "o1", 0), entry(1, MealTypeEnum::OBIAD, 7, 10, "o2", 1),
                   entry(1, MealTypeEnum::KOLACJA, 8, 10, "k1", 0), entry(1, MealTypeEnum::KOLACJA, 8, 10, "k2", 1)},
                  stored);
        // The pair key lands on the first matching row, o1, and o2 gets nothing. The uid key for
        // k2 is trimmed from " 2 op. " to "2 op.".
        QCOMPARE(grid.corrections, (QHash<QString, QString>{{"o1", "3 l"}, {"k2", "2 op."}}));
        QCOMPARE(grid.correction_cells.value("o1")->text(), QStringLiteral("3 l"));
        QCOMPARE(grid.correction_cells.value("o2")->text(), QString());
        // Saved back under the row's own key.
        const CorrectionsMap out = grid.get_corrections();
        QCOMPARE(out.value(CorrectionKey{MealTypeEnum::OBIAD, 7, QStringLiteral("o1")}), QStringLiteral("3 l"));
        // Only the two corrections that matched rows are saved.
        QCOMPARE(out.size(), 2);
    }

    void unknown_product_shows_question_mark_and_is_left_out_of_nutrition()
    {
        ProductsById products{{1, product(1, 200)}};
        MealGrid grid(&products);
        grid.load({1}, {{1, column(1, 1, 1)}},
                  {entry(1, MealTypeEnum::OBIAD, 1, 100, "known", 0, "Kasza"),
                   entry(1, MealTypeEnum::OBIAD, 99, 100, "lost", 1, QString())},
                  {});
        QLabel* name = grid.row_handles.value("lost")->findChild<QLabel*>("productName");
        QCOMPARE(name->text(), QStringLiteral("?"));
        // Only the known product counts: 200 kcal per 100 g × 100 g = 200. The unknown row adds
        // nothing.
        QCOMPARE(grid.nutri_labels.value({"kcal", 1})->text(), QStringLiteral("200"));
        // Still saved: it is the day's data.
        QCOMPARE(meal_entries(grid.get_all_data(), 1, MealTypeEnum::OBIAD)->size(), size_t(2));
    }

    void nutrition_against_norms_data()
    {
        QTest::addColumn<double>("kcal_per_100g");
        QTest::addColumn<QJsonObject>("norms");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        const QJsonObject range{{"kcal_min", 1800}, {"kcal_max", 2200}};
        // The kcal figure is per person and is not multiplied by the column's 3 people: 2400 kcal
        // per 100 g at 100 g gives 2400, over the 2200 maximum.
        QTest::newRow("over") << 2400.0 << range << "2400 / 1800–2200" << "over";
        QTest::newRow("within") << 2000.0 << range << "2000 / 1800–2200" << "ok";
        // Falling below the minimum keeps the neutral state; only going above the maximum is
        // marked as over.
        QTest::newRow("below is not a warning") << 1500.0 << range << "1500 / 1800–2200" << "neutral";
        QTest::newRow("no norms") << 2400.0 << QJsonObject{} << "2400" << "neutral";
        // With one limit only, the text shows it as ≤ or ≥, and staying within it counts as ok.
        QTest::newRow("only maximum") << 1500.0 << QJsonObject{{"kcal_max", 2200}} << "1500 / ≤2200" << "ok";
        // A norm given as a JSON string is read as a number too.
        QTest::newRow("only minimum, text value") << 2000.0 << QJsonObject{{"kcal_min", "1800"}} << "2000 / ≥1800"
                                                  << "ok";
        // Zero limits are treated as absent: plain value, neutral state.
        QTest::newRow("zero limits are none") << 2000.0 << QJsonObject{{"kcal_min", 0}, {"kcal_max", 0}} << "2000"
                                              << "neutral";
        // A day with nothing planned stays neutral even below the minimum.
        QTest::newRow("nothing planned") << 0.0 << range << "0 / 1800–2200" << "neutral";
    }
    void nutrition_against_norms()
    {
        QFETCH(double, kcal_per_100g);
        QFETCH(QJsonObject, norms);
        QFETCH(QString, text);
        QFETCH(QString, state);
        ProductsById products{{1, product(1, kcal_per_100g)}};
        MealGrid grid(&products);
        grid.load({1}, {{1, column(1, 3, 3, norms)}}, {entry(1, MealTypeEnum::OBIAD, 1, 100, "r")}, {});
        QLabel* label = grid.nutri_labels.value({"kcal", 1});
        QCOMPARE(label->text(), text);
        // The state travels as a dynamic "state" property on the label, which a style sheet can
        // select on.
        QCOMPARE(label->property("state").toString(), state);
    }

    // Under the application's style sheet (whose colour rule covers every
    // widget) the norm states still show: amber and bold over the norm,
    // green within it, ink below it; also when a value crosses the norm on
    // a grid already shown.
    void norm_colours_show_under_the_application_sheet_data()
    {
        QTest::addColumn<double>("first_grams");
        QTest::addColumn<double>("grams");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("weight");
        // 120 g × 20 kcal per gram = 2400, over; 100 g gives 2000, within; 50 g gives 1000, below.
        // A weight of -1 means the font weight is not checked.
        QTest::newRow("over") << 120.0 << 120.0 << planner_theme::AMBER << int(QFont::Bold);
        QTest::newRow("within") << 100.0 << 100.0 << planner_theme::GREEN_DARK << int(QFont::DemiBold);
        QTest::newRow("below") << 50.0 << 50.0 << planner_theme::INK << -1;
        // The first amount is loaded before the grid is shown and the second after, so these rows
        // check a state change on a visible grid.
        QTest::newRow("within, then over") << 100.0 << 120.0 << planner_theme::AMBER << int(QFont::Bold);
        QTest::newRow("over, then within") << 120.0 << 100.0 << planner_theme::GREEN_DARK << int(QFont::DemiBold);
        QTest::newRow("over, then below") << 120.0 << 50.0 << planner_theme::INK << -1;
    }
    void norm_colours_show_under_the_application_sheet()
    {
        QFETCH(double, first_grams);
        QFETCH(double, grams);
        QFETCH(QString, colour);
        QFETCH(int, weight);
        // The sheet stays installed until the end of this test function and is removed even when a
        // check fails.
        const ApplicationSheet sheet;
        // 2000 kcal per 100 g: 100 g is 2000 kcal, within 1800–2200.
        ProductsById products{{1, product(1, 2000)}};
        MealGrid grid(&products);
        grid.resize(900, 700);
        const QJsonObject norms{{"kcal_min", 1800}, {"kcal_max", 2200}};
        const DietColumnInfos columns{{1, column(1, 3, 3, norms)}};
        grid.load({1}, columns, {entry(1, MealTypeEnum::OBIAD, 1, first_grams, "r")}, {});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Reloading the same column and row uid with the second amount, after the window is
        // exposed.
        grid.load({1}, columns, {entry(1, MealTypeEnum::OBIAD, 1, grams, "r")}, {});
        QLabel* label = grid.nutri_labels.value({"kcal", 1});
        QVERIFY(label != nullptr);
        // Both the painted glyphs and the palette are checked. A palette can hold the right colour
        // while a style-sheet colour rule paints another one.
        const QColor seen = glyph_colour(label);
        QVERIFY2(near(seen, QColor(colour)),
                 qPrintable(QStringLiteral("glyphs %1, expected %2").arg(seen.name(), colour)));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(colour));
        // Only the over and within states set a bold or demibold font weight.
        if (weight > 0)
            QCOMPARE(label->font().weight(), QFont::Weight(weight));
    }

    // Every text of the grid that names its colour shows that colour under
    // the application's style sheet: headers of both kinds of diet, chips,
    // names, totals, corrections and a focused cell.
    void named_text_colours_survive_the_application_sheet()
    {
        const ApplicationSheet sheet;
        ProductsById products{{1, product(1, 2000)}};
        MealGrid grid(&products);
        grid.resize(900, 700);
        const QJsonObject norms{{"kcal_min", 1800}, {"kcal_max", 2200}};
        // Diet 2 is individual, which gives its header the violet caption. Both diets share uid
        // "r", so one breakfast row spans both columns.
        grid.load({1, 2}, {{1, column(1, 3, 2, norms)}, {2, column(2, 1, 1, norms, true)}},
                  {entry(1, MealTypeEnum::SNIADANIE, 1, 100, "r"), entry(2, MealTypeEnum::SNIADANIE, 1, 120, "r")},
                  {});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        GramCell* cell = grid.gram_cells.value({"r", 2});
        QVERIFY(cell != nullptr);
        // Focusing a cell brings in the focused-cell colour.
        cell->setFocus();
        // Focus can fail when the window does not become active, so the wait also ends once the
        // window is known to be inactive.
        QTRY_VERIFY_WITH_TIMEOUT(cell->hasFocus() || !grid.isActiveWindow(), 5000);
        QSet<QString> inks;
        for (QWidget* widget : grid.findChildren<QWidget*>()) {
            // Widgets that name their colour carry it in an "ink" property. Widgets without one,
            // or hidden in the grid, are skipped.
            const QString ink = widget->property("ink").toString();
            if (ink.isEmpty() || !widget->isVisibleTo(&grid))
                continue;
            inks.insert(ink);
            // The foreground role's palette colour must equal the named ink exactly.
            QVERIFY2(widget->palette().color(widget->foregroundRole()) == QColor(ink),
                     qPrintable(QStringLiteral("%1 %2 shows %3 instead of %4")
                                    .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                                         widget->palette().color(widget->foregroundRole()).name(), ink)));
        }
        // Ward and diet names, product name, total, the violet caption and
        // header of the individual diet, chips, norm states.
        for (const QString& expected : {planner_theme::INK, planner_theme::TEXT, planner_theme::MUTED,
                                        planner_theme::ACCENT_DARK, planner_theme::AMBER, planner_theme::GREEN_DARK,
                                        QStringLiteral("#6d28d9"), QStringLiteral("#5b21b6")})
            QVERIFY2(inks.contains(expected), qPrintable(expected));
    }

    void nutrition_uses_edible_part_and_energy_shares()
    {
        // 200 g with 25 % waste = 150 g edible.
        ProductsById products{{1, product(1, 400, 10, 20, 50, 25)}};
        MealGrid grid(&products);
        grid.load({1}, {{1, column(1, 3, 3, {{"protein_min", 20}})}}, {entry(1, MealTypeEnum::OBIAD, 1, 200, "r")},
                  {});
        const auto values = grid._diet_nutrition(1);
        // 150 g edible is 1.5 × 400 = 600 kcal and 1.5 × 10 = 15 g protein. The column's 3 people
        // are not multiplied in.
        QCOMPARE(values.value("kcal"), 600.0);
        QCOMPARE(values.value("protein"), 15.0);
        QCOMPARE(grid.nutri_labels.value({"protein", 1})->text(), QStringLiteral("15 / ≥20"));
        // 15 g is below the 20 g minimum, which stays neutral.
        QCOMPARE(grid.nutri_labels.value({"protein", 1})->property("state").toString(), QStringLiteral("neutral"));
        // Grams of fat and carbohydrate show one decimal: 30.0 and 75.0.
        QCOMPARE(grid.nutri_labels.value({"fat", 1})->text(), QStringLiteral("30.0"));
        QCOMPARE(grid.nutri_labels.value({"carbs_dig", 1})->text(), QStringLiteral("75.0"));
        // Energy shares: protein 15 × 4 = 60 of 600 kcal is 10 %, fat 30 × 9 = 270 is 45 %,
        // carbohydrate 75 × 4 = 300 is 50 %.
        QCOMPARE(grid.nutri_labels.value({"pct_protein", 1})->text(), QStringLiteral("10%"));
        QCOMPARE(grid.nutri_labels.value({"pct_fat", 1})->text(), QStringLiteral("45%"));
        QCOMPARE(grid.nutri_labels.value({"pct_carbs", 1})->text(), QStringLiteral("50%"));

        // Typing updates the labels at once; no energy gives 0 %.
        GramCell* cell = grid.gram_cells.value({"r", 1});
        cell->selectAll();
        QTest::keyClick(cell, Qt::Key_Backspace);
        // With the only cell emptied, energy is 0 and the shares show 0 % rather than dividing by
        // zero.
        QCOMPARE(grid.nutri_labels.value({"kcal", 1})->text(), QStringLiteral("0"));
        QCOMPARE(grid.nutri_labels.value({"pct_protein", 1})->text(), QStringLiteral("0%"));
        QCOMPARE(grid.nutri_labels.value({"pct_fat", 1})->text(), QStringLiteral("0%"));
    }

    void inactive_meals_are_hidden_but_kept()
    {
        // Only lunch is active for this test; the setting is dropped along with the environment in
        // cleanup.
        app_config::set_active_meals({"OBIAD"});
        ProductsById products{{1, product(1, 100)}};
        MealGrid grid(&products);
        grid.load({1}, {{1, column(1, 1, 1)}},
                  {entry(1, MealTypeEnum::OBIAD, 1, 100, "o"), entry(1, MealTypeEnum::KOLACJA, 1, 100, "k")}, {});
        // Only active meals get a band.
        QCOMPARE(grid.meal_bands.keys(), (QList<MealTypeEnum>{MealTypeEnum::OBIAD}));
        QVERIFY(grid.gram_cells.contains({"o", 1}));
        // The supper row gets no cells but is still returned in the plan.
        QVERIFY(!grid.gram_cells.contains({"k", 1}));
        QVERIFY(meal_entries(grid.get_all_data(), 1, MealTypeEnum::KOLACJA) != nullptr);
        // Hidden meals still count in nutrition: 100 kcal from lunch plus 100 from supper.
        QCOMPARE(grid.nutri_labels.value({"kcal", 1})->text(), QStringLiteral("200"));
    }

    void add_product_goes_to_targets_only()
    {
        MealGrid grid;
        grid.load({1, 2, 3}, {{1, column(1, 1, 1)}, {2, column(2, 1, 1)}, {3, column(3, 1, 1)}}, {}, {});
        QSignalSpy changed(&grid, &MealGrid::changed);
        // Grams go only to the diets listed, 1 and 3; diet 2's cell stays empty.
        grid.add_product(MealTypeEnum::KOLACJA, 7, "Chleb", 60, {1, 3});
        // One add is one change signal, however many diets it fills.
        QCOMPARE(changed.count(), 1);
        const QString uid = grid.row_order.last();
        QCOMPARE(grid.data.value(uid), (QMap<qint64, double>{{1, 60}, {3, 60}}));
        QCOMPARE(grid.gram_cells.value({uid, 2})->text(), QString());
        // The new row is appended at the end of row_order.
        QCOMPARE(grid.gram_cells.value({uid, 3})->text(), QStringLiteral("60"));
    }

    void ticking_diets()
    {
        MealGrid grid;
        grid.load({1, 2, 3}, {{1, column(1, 1, 1)}, {2, column(2, 1, 1)}, {3, column(3, 1, 1)}}, {}, {});
        // The summary pair starts at 3 of 3, since every loaded diet starts ticked.
        QCOMPARE(grid.selection_summary(), qMakePair(3, 3));
        QSignalSpy selection(&grid, &MealGrid::selection_changed);
        grid.set_all_checked(false);
        // Unticking all boxes at once emits selection_changed a single time.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(grid.checked_diets(), QList<qint64>{});
        QVERIFY(!grid.check_boxes.value(2)->isChecked());
        grid.check_boxes.value(3)->setChecked(true);
        grid.check_boxes.value(1)->setChecked(true);
        // Each box ticked by hand adds one more signal: 1 + 2 = 3.
        QCOMPARE(selection.count(), 3);
        // The ticked diets are listed in column order, not in the order they were ticked.
        QCOMPARE(grid.checked_diets(), (QList<qint64>{1, 3}));
        QCOMPARE(grid.selection_summary(), qMakePair(2, 3));
    }

    void meal_band_press_requests_add()
    {
        MealGrid grid;
        grid.resize(900, 900);
        grid.show();
        // Loading after show also builds the bands on a visible grid.
        grid.load({1}, {{1, column(1, 1, 1)}}, {}, {});
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy requested(&grid, &MealGrid::add_requested);
        // A band exists for the afternoon snack although no row is in that meal.
        QWidget* band = grid.meal_bands.value(MealTypeEnum::PODWIECZOREK);
        QVERIFY(band != nullptr);
        QTest::mouseClick(band, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        // The signal's first argument is the meal of the band that was pressed.
        QCOMPARE(requested.at(0).at(0).value<MealTypeEnum>(), MealTypeEnum::PODWIECZOREK);
    }

    void remove_row_drops_data_and_correction()
    {
        MealGrid grid;
        CorrectionsMap stored;
        stored.insert(CorrectionKey{MealTypeEnum::OBIAD, 7, QStringLiteral("r")}, "3 l");
        grid.load({1}, {{1, column(1, 1, 1)}}, {entry(1, MealTypeEnum::OBIAD, 7, 10, "r")}, stored);
        QSignalSpy changed(&grid, &MealGrid::changed);
        QSignalSpy corrections(&grid, &MealGrid::corrections_changed);
        auto* remove = grid.row_handles.value("r")->findChild<QPushButton*>("rowRemoveButton");
        QVERIFY(remove != nullptr);
        QCOMPARE(remove->toolTip(), QStringLiteral("Usuń produkt z arkusza"));
        // The row holds grams: removed once the question is answered "Tak".
        MessageBoxScript script({MessageBoxScript::Answer{QStringLiteral("Tak")}});
        remove->click();
        QCOMPARE(script.count(), 1);
        // The question names the product and meal and lists the diets that hold grams for it.
        QCOMPARE(script.seen().first().text, QStringLiteral("Usunąć „Produkt” z Obiadu? Ilości są wpisane w 1 diecie: Oddział 1 Dieta 1."));
        QVERIFY(grid.row_order.isEmpty());
        // Removing the row drops its correction too, and each of the two signals fires once.
        QVERIFY(grid.get_corrections().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(corrections.count(), 1);
        // With its only row gone, the meal is absent from the plan rather than empty.
        QVERIFY(meal_entries(grid.get_all_data(), 1, MealTypeEnum::OBIAD) == nullptr);
    }

    void structural_change_keeps_scroll_position()
    {
        MealGrid grid;
        QList<GridEntry> entries;
        // 40 lunch rows in a 300-pixel-high window make a bar well over 400 pixels long.
        for (int i = 0; i < 40; ++i)
            entries << entry(1, MealTypeEnum::OBIAD, i + 1, 10, QStringLiteral("r%1").arg(i), i);
        grid.resize(600, 300);
        grid.show();
        grid.load({1}, {{1, column(1, 1, 1)}}, entries, {});
        // The scroll range grows only once the layout has run after load, hence the polling wait.
        QTRY_VERIFY(grid.scroll_area()->verticalScrollBar()->maximum() > 400);
        grid.scroll_area()->verticalScrollBar()->setValue(400);
        // Moving r10 down one place swaps it with r11, leaving it at index 11.
        grid._move_row("r10", +1);
        QCOMPARE(grid.row_order.indexOf("r10"), 11);
        // The short waits let any queued layout or scroll updates run before the value is checked.
        QTest::qWait(20);
        QCOMPARE(grid.scroll_area()->verticalScrollBar()->value(), 400);
        // Adding a row, here to supper, must not move the view either.
        grid.add_product(MealTypeEnum::KOLACJA, 99, "Nowy", 10, {1});
        QTest::qWait(20);
        QCOMPARE(grid.scroll_area()->verticalScrollBar()->value(), 400);
    }


    // The header row and the product column stay where they are while the
    // cells scroll under them; the nutrition block follows the cells sideways.
    void frozen_header_and_product_column_stay_while_cells_scroll()
    {
        const int diets = 12;
        MealGrid grid;
        // 12 diets and 30 rows in a 700 × 420 window need both scroll bars.
        grid.resize(700, 420);
        grid.show();
        grid.load(ids_of(diets), columns_of(diets), large_day(diets, 30), {});
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QScrollBar* h_bar = grid.scroll_area()->horizontalScrollBar();
        QScrollBar* v_bar = grid.scroll_area()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(h_bar->maximum() > 0 && v_bar->maximum() > 0, 10000);

        QWidget* last_header = grid.diet_headers.value(diets);
        QWidget* first_handle = grid.row_handles.value("r0");
        QWidget* last_handle = grid.row_handles.value("r29");
        QWidget* first_cell = grid.gram_cells.value({"r0", 1});
        QWidget* kcal_last = grid.nutri_labels.value({"kcal", diets});
        QVERIFY(last_header && first_handle && last_handle && first_cell && kcal_last);
        QVERIFY(shows(grid.diet_headers.value(1)));
        QVERIFY(shows(first_handle));
        QVERIFY(shows(first_cell));
        // Reference positions of the first header and the first handle, taken before scrolling.
        const QPoint header_at = grid_position(grid, grid.diet_headers.value(1));
        const QPoint handle_at = grid_position(grid, first_handle);

        // Right: the product names stay at the left, the last diet comes in.
        h_bar->setValue(h_bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(shows(last_header), 10000);
        QCOMPARE(grid_position(grid, first_handle), handle_at);
        QVERIFY(shows(first_handle));
        QVERIFY(!shows(first_cell)); // the cells did move
        QCOMPARE(grid_position(grid, last_header).y(), header_at.y());
        // The nutrition label of the last diet lines up with that diet's header horizontally.
        QCOMPARE(grid_position(grid, kcal_last).x(), grid_position(grid, last_header).x());

        // Down: the diet headers stay at the top, the last rows come in.
        grid.scroll_area()->ensureWidgetVisible(grid.gram_cells.value({"r29", diets}));
        QVERIFY(v_bar->value() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(shows(last_handle), 10000);
        QVERIFY(shows(last_header));
        QCOMPARE(grid_position(grid, last_header).y(), header_at.y());
        QCOMPARE(grid_position(grid, last_handle).x(), handle_at.x());
        QVERIFY(!shows(first_handle)); // the column followed the cells up
        QVERIFY(shows(grid.gram_cells.value({"r29", diets})));
        // The row's cell strip stays level with its handle in the frozen column after scrolling.
        QCOMPARE(grid_position(grid, grid.gram_cells.value({"r29", diets})->parentWidget()).y(),
                 grid_position(grid, last_handle).y());

        // Only the cell area scrolls: nothing else in the grid has a bar.
        for (QScrollArea* area : grid.findChildren<QScrollArea*>())
            QCOMPARE(area, grid.scroll_area());
    }

    // An add, a move and a removal create or destroy only the widgets of the
    // row they touch; every other widget of the grid stays.
    void row_changes_touch_only_their_row_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add") << "add";
        QTest::newRow("arrow down") << "arrow";
        QTest::newRow("drag onto another row") << "drag";
        QTest::newRow("remove") << "remove";
    }

    void row_changes_touch_only_their_row()
    {
        QFETCH(QString, change);
        const int diets = 6;
        MealGrid grid;
        grid.resize(900, 600);
        grid.show();
        grid.load(ids_of(diets), columns_of(diets), large_day(diets, 10), {});
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Pending deletions from load are flushed before the snapshot, so they are not counted as
        // destroyed by the change.
        flush_deletions();
        const QList<QPointer<QWidget>> before = widgets_under(grid);
        // Raw pointers of the widgets alive before the change. A widget found later outside this
        // set counts as created.
        QSet<QWidget*> alive_before;
        for (const QPointer<QWidget>& widget : before)
            alive_before.insert(widget.data());
        const QStringList order_before = grid.row_order;

        QSet<QWidget*> touched;
        QString uid;
        if (change == "add") {
            grid.add_product(MealTypeEnum::OBIAD, 77, "Marchew", 40, {1, 2});
            uid = grid.row_order.last();
            // For an add, the row's widgets can only be collected after the add, once they exist.
            touched = row_widgets(grid, uid, 1);
        } else if (change == "arrow") {
            uid = "r2"; // second dinner row
            // For moves and removals, the row's widgets are collected before the change, while
            // they still exist.
            touched = row_widgets(grid, uid, 1);
            QPushButton* down = nullptr;
            // The handle has move buttons told apart by their "direction" property.
            for (auto* button : grid.row_handles.value(uid)->findChildren<QPushButton*>("rowMoveButton")) {
                if (button->property("direction").toString() == "down")
                    down = button;
            }
            QVERIFY(down != nullptr);
            down->click();
        } else if (change == "drag") {
            uid = "r8";
            touched = row_widgets(grid, uid, 1);
            grid._move_product_row(uid, "r0", false);
        } else {
            uid = "r4";
            touched = row_widgets(grid, uid, 1);
            grid._remove_row(uid);
        }
        // Flushing again lets the removal's deferred deletions take effect before counting.
        flush_deletions();

        QSet<QWidget*> created;
        for (QWidget* widget : grid.findChildren<QWidget*>()) {
            if (!alive_before.contains(widget))
                created.insert(widget);
        }
        int destroyed_count = 0;
        for (const QPointer<QWidget>& widget : before)
            destroyed_count += widget.isNull() ? 1 : 0;

        if (change == "add") {
            QCOMPARE(destroyed_count, 0);
            // An add must create exactly the new row's handle and strip, no more and no less.
            QCOMPARE(created, touched);
            // The row holds a cell for each of the 6 diets plus its handle and other widgets, so
            // more than 6 widgets are created.
            QVERIFY(created.size() > diets); // the row's cells at least
            QCOMPARE(grid.gram_cells.value({uid, 2})->text(), QStringLiteral("40"));
            QVERIFY(shows(grid.row_handles.value(uid)));
        } else if (change == "remove") {
            QVERIFY(created.isEmpty());
            // A removal destroys exactly the row's widgets, and none of them may survive.
            QCOMPARE(destroyed_count, touched.size());
            QVERIFY(!grid.row_handles.contains(uid));
            for (const QPointer<QWidget>& widget : before) {
                if (!widget.isNull())
                    QVERIFY(!touched.contains(widget.data()));
            }
        } else {
            QVERIFY(created.isEmpty());
            QCOMPARE(destroyed_count, 0);
            QVERIFY(grid.row_order != order_before);
            // The moved row's widgets now sit where its new place is: below
            // the row it went past, or above the row it was dropped onto.
            const QString neighbour = change == "arrow" ? QStringLiteral("r4") : QStringLiteral("r0");
            const int own_y = grid_position(grid, grid.row_handles.value(uid)).y();
            const int other_y = grid_position(grid, grid.row_handles.value(neighbour)).y();
            QVERIFY2(change == "arrow" ? own_y > other_y : own_y < other_y, qPrintable(change));
            // The moved strip sits at the same height as its handle, checked at the last diet's
            // column.
            QCOMPARE(grid_position(grid, grid.gram_cells.value({uid, diets})->parentWidget()).y(), own_y);
        }
    }

private:
    // Created in init and reset in cleanup, around every test function.
    std::unique_ptr<TestEnvironment> m_env;
};

// QTEST_MAIN provides main and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMealGrid)
#include "test_meal_grid.moc"
