// Planning services on a realistic database: 40 active diets, 10 000
// products. Prints the median time of a census save, a plan save of one
// diet with 60 rows, and the day's nutrition of that diet.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vantorelle;

namespace {

// Sizes of the seeded database and the number of timed runs per service; with 25 runs the median
// is the 13th fastest.
constexpr int DIETS = 40;
constexpr int PRODUCTS = 10000;
constexpr int PLAN_ROWS = 60;
constexpr int ROUNDS = 25;

// Runs the work ROUNDS times, timing each run on its own and passing the round index so each run
// can vary its input, then sorts the times and returns the middle one (index 12 of 25).
double median_ms(const std::function<void(int)>& run)
{
    std::vector<double> times;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        run(round);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::TestEnvironment env;
    db::init_db();
    db::Session session;

    QList<qint64> diets;
    QList<qint64> products;
    {
        // All 10 040 seeding inserts share one transaction and are committed once, before any
        // timing starts.
        db::Transaction tx(session);
        for (int i = 0; i < DIETS; ++i) {
            // Diets get zero-padded names P00 to P39, spread over five wards, with the sort order
            // equal to their index; only diets 35 to 39 are individual.
            const QSqlQuery q = session.exec(
                "INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, is_individual, uid, dirty, "
                "deleted) VALUES (?, ?, '{}', ?, ?, ?, 0, 0)",
                {QString("Oddział %1").arg(i % 5), QString("P%1").arg(i, 2, 10, QChar('0')), i, i >= 35 ? 1 : 0,
                 QString("diet-%1").arg(i)});
            diets << q.lastInsertId().toLongLong();
        }
        for (int i = 0; i < PRODUCTS; ++i) {
            const QSqlQuery q = session.exec(
                "INSERT INTO products (name, code, waste_percentage, kcal, protein_total, carbs_total, fat_total, "
                "fat_saturated, fiber, carbs_detail_json, minerals_json, uid, dirty, deleted) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)",
                {QString("Produkt %1").arg(i), QString("K%1").arg(i), i % 30, 50 + i % 400, 3.5, 12.0, 4.0, 1.5, 2.0,
                 QString("{\"glucose\": 1.2, \"fructose\": 0.8, \"sucrose\": 2.5, \"lactose\": 4.1}"),
                 QString("{\"sodium\": 44, \"potassium\": 150}"), QString("product-%1").arg(i)});
            // The ids come from lastInsertId, so the timed runs refer to rows that really exist.
            products << q.lastInsertId().toLongLong();
        }
        tx.commit();
    }

    MenuService svc(&session);
    const QString day = QStringLiteral("2026-10-01");

    const double census_ms = median_ms([&](int round) {
        CensusMap census;
        for (int i = 0; i < DIETS; ++i) {
            // A diet is left out when (i + round) % 4 == 0: round 0 skips diets 0, 4, 8 and so on,
            // round 1 skips 3, 7, 11 and so on, so each save gets about 30 diets with different
            // counts.
            if ((i + round) % 4 != 0) { // the chosen set changes between rounds
                census.insert(diets[i], CensusCounts{10 + round, i % 3});
            }
        }
        svc.save_daily_census(day, census);
    });

    const double plan_ms = median_ms([&](int round) {
        MealsMap meals;
        // Every meal type gets a slot first; the row % 6 index below needs at least six of them.
        for (MealTypeEnum meal : ALL_MEAL_TYPES) {
            meals.push_back({meal, {}});
        }
        for (int row = 0; row < PLAN_ROWS; ++row) {
            PlanEntry entry;
            // The stride of 157 scatters product choices, shifted by the round: row 2 in round 1
            // picks product index 315. Grams run from 20 to 79.
            entry.product_id = products[(row * 157 + round) % PRODUCTS];
            entry.amount_grams = 20.0 + row;
            entry.row_uid = QString("row-%1").arg(row);
            entry.row_position = row;
            meals[static_cast<size_t>(row % 6)].second.push_back(entry);
        }
        svc.save_daily_plan(day, diets[0], meals);
    });

    double kcal = 0.0;
    // The kcal are summed so the result is used, and the sum is printed below as a per-run check
    // figure.
    const double nutrition_ms = median_ms([&](int) { kcal += svc.get_day_nutrition(day, diets[0]).value("kcal"); });

    QTextStream out(stdout);
    out << "bench_services: " << DIETS << " active diets, " << PRODUCTS << " products, median of " << ROUNDS
        << " runs\n";
    out << QString("  save_daily_census (%1 diets)      %2 ms\n").arg(DIETS).arg(census_ms, 0, 'f', 2);
    out << QString("  save_daily_plan (1 diet, %1 rows)   %2 ms\n").arg(PLAN_ROWS).arg(plan_ms, 0, 'f', 2);
    out << QString("  get_day_nutrition (%1 rows)         %2 ms\n").arg(PLAN_ROWS).arg(nutrition_ms, 0, 'f', 2);
    // The total divided by ROUNDS is the average kcal of one run, which should be the same every
    // run.
    out << QString("  (check: %1 kcal per run)\n").arg(kcal / ROUNDS, 0, 'f', 1);
    return 0;
}
