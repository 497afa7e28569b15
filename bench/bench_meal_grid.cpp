// The meal grid on large days: a full rebuild of 10x30, 20x60 and 40x100
// (diets x product rows), against the floor of creating the same number of
// bare line edits in a grid layout the same way. Prints medians and ratios;
// the grid should stay under twice the floor. Run with
// QT_QPA_PLATFORM=offscreen.

#include "gui/planner/grid_cells.h"
#include "gui/planner/meal_grid.h"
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

constexpr int ROUNDS = 7;

// Medians of the phases of one round: building, deleting the previous
// build, and the event loop's layout and painting.
struct Phases {
    double build = 0;
    double remove = 0;
    double events = 0;
    double total() const { return build + remove + events; }
};

// Runs, then lets the event loop lay out, paint and delete what the run
// left behind, so that both sides pay for the same work.
Phases median_ms(const std::function<void()>& run)
{
    std::vector<double> build, remove, events, totals;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        const double a = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double b = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const double c = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        build.push_back(a);
        remove.push_back(b - a);
        events.push_back(c - b);
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(build), median(remove), median(events)};
}

QString phases_text(const Phases& p)
{
    return QStringLiteral("%1 (build %2, delete %3, events %4)")
        .arg(QString::number(p.total(), 'f', 1), QString::number(p.build, 'f', 1), QString::number(p.remove, 'f', 1),
             QString::number(p.events, 'f', 1));
}

void fill_grid(MealGrid& grid, ProductsById& products, int diets, int rows)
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
    grid.load(order, infos, entries, {});
}

} // namespace

int main(int argc, char** argv)
{
    vantorelle::testing::TestEnvironment env; // private settings store
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "meal grid rebuild, median of " << ROUNDS << " rounds (ms)\n";

    const std::pair<int, int> sizes[] = {{10, 30}, {20, 60}, {40, 100}};
    // "--largest" times only 40 x 100.
    const bool largest_only = QCoreApplication::arguments().contains(QStringLiteral("--largest"));
    for (const auto& [diets, rows] : sizes) {
        if (largest_only && diets != 40)
            continue;
        ProductsById products;
        MealGrid grid(&products);
        grid.resize(1440, 800);
        grid.show();
        fill_grid(grid, products, diets, rows);
        QCoreApplication::processEvents();
        const Phases rebuild = median_ms([&grid] { grid._rebuild(true); });

        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(1440, 800);
        area.show();
        const int cells = diets * rows;
        const Phases floor = median_ms([&area, diets, rows] {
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
        });
        out << QStringLiteral("%1 diets x %2 rows (%3 gram cells)\n").arg(diets).arg(rows).arg(cells)
            << "  grid rebuild:           " << phases_text(rebuild) << "\n"
            << "  floor (bare QLineEdit): " << phases_text(floor) << "\n"
            << "  ratio: " << QString::number(rebuild.total() / floor.total(), 'f', 2) << "\n";
        out.flush();
    }

    // Typing into a cell never rebuilds: time one edit on the largest grid.
    {
        ProductsById products;
        MealGrid grid(&products);
        grid.resize(1440, 800);
        grid.show();
        fill_grid(grid, products, 40, 100);
        QCoreApplication::processEvents();
        auto* cell = grid.gram_cells.begin().value();
        const int revision = grid._rebuild_revision;
        int value = 1;
        const Phases edit = median_ms([&] { cell->setText(QString::number(value++)); });
        out << "one gram edit on 40 x 100: " << phases_text(edit) << " ms"
            << (grid._rebuild_revision == revision ? " (no rebuild)" : " (REBUILT)") << "\n";
    }
    return 0;
}
