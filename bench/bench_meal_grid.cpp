// The meal grid on large days. Per size (diets x product rows: 10x30, 20x60,
// 40x100), round by round in turn: a full build of the grid (what a new
// day's columns cost) against the floor of as many bare line edits in a grid
// layout, built, laid out, painted and deleted the same way. The ratio is
// taken round by round; goal: at most 2 at every size.
// Also timed on 40x100: entering the same day again (the widgets are kept),
// adding, moving and removing one row, and one typed gram (never a rebuild).
//
// Usage: bench_meal_grid [--rounds N] [--largest | --only DxR] [--app-style]
//   --largest    only 40 x 100
//   --only DxR   only that size (for a profiler)
//   --app-style  under the application's own style sheet, as the program runs
// Run with QT_QPA_PLATFORM=offscreen. Last line: "ratio: X.XX", the largest
// of the sizes' median ratios.

#include "gui/planner/grid_cells.h"
#include "gui/planner/meal_grid.h"
#include "gui/shell/appearance.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vantorelle;

namespace {

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

QString spread_text(const Spread& s, int decimals = 1)
{
    return QStringLiteral("min %1, median %2, max %3")
        .arg(QString::number(s.min, 'f', decimals), QString::number(s.median, 'f', decimals),
             QString::number(s.max, 'f', decimals));
}

// One run: the work, then the event loop lays out, paints and deletes what
// it left behind, so that both sides pay for the same work.
double run_ms(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The day's columns and rows: diets x rows, two thirds of the cells filled.
struct Day {
    QList<qint64> order;
    DietColumnInfos infos;
    QList<GridEntry> entries;
};

Day make_day(ProductsById& products, int diets, int rows)
{
    QList<qint64> order;
    DietColumnInfos infos;
    for (int d = 1; d <= diets; ++d) {
        DietColumnInfo info;
        info.diet.id = d;
        info.diet.ward_name = QStringLiteral("Oddział %1").arg(d);
        info.diet.diet_name = QStringLiteral("Dieta %1").arg(d);
        info.diet.is_individual = d % 7 == 0 ? 1 : 0;
        info.diet.norms_json = QStringLiteral("{\"kcal_min\": 1800, \"kcal_max\": 2200, \"protein_min\": 60}");
        info.today = 10 + d % 5;
        info.bf = 9 + d % 4;
        info.patients = info.today;
        order << d;
        infos.insert(d, info);
    }
    QList<GridEntry> entries;
    static const MealTypeEnum meals[] = {MealTypeEnum::SNIADANIE, MealTypeEnum::OBIAD, MealTypeEnum::KOLACJA};
    for (int r = 0; r < rows; ++r) {
        Product p;
        p.id = r + 1;
        p.name = QStringLiteral("Produkt numer %1").arg(r + 1);
        p.kcal = 100 + r;
        p.protein_total = 5;
        products.insert(p.id, p);
        for (int d = 1; d <= diets; ++d) {
            if ((r + d) % 3 == 0)
                continue;
            GridEntry e;
            e.diet_id = d;
            e.meal = meals[r % 3];
            e.product_id = p.id;
            e.product_name = p.name;
            e.grams = 50 + (r * d) % 200;
            e.row_uid = QStringLiteral("row%1").arg(r);
            e.row_position = r / 3;
            entries << e;
        }
    }
    return {order, infos, entries};
}

} // namespace

int main(int argc, char** argv)
{
    vantorelle::testing::TestEnvironment env; // private settings store
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int rounds = 7;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args.at(at + 1).toInt());
    QString only;
    if (args.contains(QStringLiteral("--largest")))
        only = QStringLiteral("40x100");
    if (const qsizetype at = args.indexOf(QStringLiteral("--only")); at >= 0 && at + 1 < args.size())
        only = args.at(at + 1);
    if (args.contains(QStringLiteral("--app-style")))
        app.setStyleSheet(appearance::base_stylesheet());
    QTextStream out(stdout);
    out << "meal grid build against bare line edits, " << rounds << " rounds (ms)\n";

    double worst = 0;
    const std::pair<int, int> sizes[] = {{10, 30}, {20, 60}, {40, 100}};
    for (const auto& [diets, rows] : sizes) {
        if (!only.isEmpty() && only != QStringLiteral("%1x%2").arg(diets).arg(rows))
            continue;
        ProductsById products;
        const Day day = make_day(products, diets, rows);
        MealGrid grid(&products);
        grid.resize(1440, 800);
        grid.show();
        grid.load(day.order, day.infos, day.entries, {});
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(1440, 800);
        area.show();
        QCoreApplication::processEvents();

        const auto floor = [&area, diets, rows] {
            if (QWidget* old = area.takeWidget()) {
                old->hide();
                old->deleteLater();
            }
            auto* inner = new QWidget;
            auto* layout = new QGridLayout(inner);
            for (int r = 0; r < rows; ++r) {
                for (int d = 0; d < diets; ++d)
                    layout->addWidget(new QLineEdit, r, d);
            }
            area.setWidget(inner);
        };
        std::vector<double> grid_ms, floor_ms, ratios;
        for (int round = 0; round < rounds; ++round) {
            double g = 0;
            double f = 0;
            if (round % 2 == 0) {
                g = run_ms([&grid] { grid._rebuild(true); });
                f = run_ms(floor);
            } else {
                f = run_ms(floor);
                g = run_ms([&grid] { grid._rebuild(true); });
            }
            grid_ms.push_back(g);
            floor_ms.push_back(f);
            ratios.push_back(g / f);
        }
        const Spread ratio = spread(ratios);
        worst = std::max(worst, ratio.median);
        out << QStringLiteral("%1 diets x %2 rows (%3 gram cells)\n").arg(diets).arg(rows).arg(diets * rows)
            << "  grid build:             " << spread_text(spread(grid_ms)) << "\n"
            << "  floor (bare QLineEdit): " << spread_text(spread(floor_ms)) << "\n"
            << "  grid / floor:           " << spread_text(ratio, 2) << "\n";
        out.flush();
    }

    // Row changes and typing on the largest grid: only the touched rows.
    {
        ProductsById products;
        const Day day = make_day(products, 40, 100);
        MealGrid grid(&products);
        grid.resize(1440, 800);
        grid.show();
        grid.load(day.order, day.infos, day.entries, {});
        QCoreApplication::processEvents();
        std::vector<double> reload_ms, add_ms, move_ms, remove_ms, edit_ms;
        for (int round = 0; round < rounds; ++round) {
            reload_ms.push_back(run_ms([&] { grid.load(day.order, day.infos, day.entries, {}); }));
            add_ms.push_back(run_ms([&] { grid.add_product(MealTypeEnum::OBIAD, 1, QStringLiteral("Nowy"), 50, day.order); }));
            const QString added = grid.row_order.last();
            move_ms.push_back(run_ms([&] { grid._move_row(added, -1); }));
            remove_ms.push_back(run_ms([&] { grid._remove_row(added); }));
            GramCell* cell = grid.gram_cells.value({grid.row_order.first(), day.order.first()});
            edit_ms.push_back(run_ms([&] { cell->setText(QString::number(round + 1)); }));
        }
        out << "40 x 100, one change at a time\n"
            << "  same day entered again: " << spread_text(spread(reload_ms)) << "\n"
            << "  add one row:            " << spread_text(spread(add_ms)) << "\n"
            << "  move one row:           " << spread_text(spread(move_ms)) << "\n"
            << "  remove one row:         " << spread_text(spread(remove_ms)) << "\n"
            << "  type one gram:          " << spread_text(spread(edit_ms)) << "\n";
    }
    out << "ratio: " << QString::number(worst, 'f', 2) << "\n";
    return 0;
}
