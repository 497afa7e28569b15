// compute_day on a large day (40 diets, 150 planner rows in every diet, 300
// corrections) against the floor: reading the same rows from SQLite and
// touching every value. Prints both medians and their ratio (goal: under 2).

#include "core/database/connection.h"
#include "core/operations/daily_operations_service.h"
#include "support/ops/day_fixture.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Sizes of the synthetic day. With 40 diets of 150 rows each, the planner grid for DAY holds 6000
// rows.
constexpr int DIETS = 40;
constexpr int GRID_ROWS = 150;
constexpr int CORRECTIONS = 300;
// Number of timed iterations per path. Each median is taken over these 25 samples; the warm-up
// calls before the loop are not counted.
constexpr int RUNS = 25;

// DAY is the day computed and timed. PREV only gets a census, which read_rows also reads, so the
// floor covers both census days.
const QString DAY = QStringLiteral("2026-05-12");
const QString PREV = QStringLiteral("2026-05-11");

// Fills the fixture in dependency order: products, then diets with the census of both days, then
// each diet's plan, then corrections. The corrections reference products and row uids created by
// the plan.
void build_large_day(DayFixture& f)
{
    // The trailing empty entry gives every eighth product no category, passed as std::nullopt
    // below. With eight entries and i % 8, these are products 7, 15, 23 and so on.
    const QStringList categories{QStringLiteral("MASARNIA"), QStringLiteral("NABIAŁ"), QStringLiteral("ARTYKUŁY SYPKIE"),
                                 QStringLiteral("JARZYNY"),  QStringLiteral("DRÓB"),   QStringLiteral("MROŻONKI"),
                                 QStringLiteral("RYBY"),     QString()};
    std::vector<qint64> products;
    for (int i = 0; i < GRID_ROWS; ++i) {
        const QString category = categories.at(i % categories.size());
        products.push_back(f.product(QStringLiteral("Produkt %1").arg(i, 3, 10, QLatin1Char('0')),
                                     category.isEmpty() ? std::nullopt : std::optional<QString>(category),
                                     QStringLiteral("K-%1").arg(i)));
    }
    std::vector<qint64> diets;
    CensusInput today;
    CensusInput previous;
    for (int d = 0; d < DIETS; ++d) {
        // The first six diets share one ward. The rest are grouped four per ward number by integer
        // division, e.g. d=6 and d=7 give 1 and d=8 gives 2.
        const QString ward = d < 6 ? QStringLiteral("KPZ") : QStringLiteral("Oddział %1").arg(d / 4);
        // The third argument is true for d = 9, 19, 29 and 39, so four of the forty diets carry
        // that flag.
        const qint64 id = f.diet(ward, QStringLiteral("Dieta %1").arg(d), d % 10 == 9);
        diets.push_back(id);
        // Only diet 0 gets a nonzero third count (4 today, 3 the day before). The second count
        // varies with d, e.g. d=8 gives 5+1=6 today and 4+3=7 the day before.
        today << std::make_tuple(id, 5 + d % 7, d == 0 ? 4 : 0);
        previous << std::make_tuple(id, 4 + d % 5, d == 0 ? 3 : 0);
    }
    f.census(PREV, previous);
    f.census(DAY, today);
    for (int d = 0; d < DIETS; ++d) {
        QList<PlanRowInput> rows;
        for (int r = 0; r < GRID_ROWS; ++r) {
            // Meals cycle through the first six entries of ALL_MEAL_TYPES by row. The product
            // index (r*7) % 150 spreads the rows; 7 and 150 share no factor, so each product
            // appears exactly once per diet.
            const MealTypeEnum meal = ALL_MEAL_TYPES.at(static_cast<size_t>(r % 6));
            // Amounts run from 10 to 99 grams. The uid "row-r" and position r are what the first
            // 150 corrections below refer to.
            rows << PlanRowInput{meal, products.at(static_cast<size_t>((r * 7) % GRID_ROWS)), 10.0 + (r + d) % 90,
                                QStringLiteral("row-%1").arg(r), r};
        }
        f.plan(DAY, diets.at(static_cast<size_t>(d)), rows);
    }
    // Half the corrections belong to rows of the grid, half to rows removed
    // since.
    QList<CorrectionInput> fixes;
    for (int c = 0; c < CORRECTIONS; ++c) {
        // r wraps at 150, so corrections c and c+150 target the same meal and product. Only the
        // first 150 keep a grid uid; the other 150 get a "gone-" uid that no plan row has.
        const int r = c % GRID_ROWS;
        const MealTypeEnum meal = ALL_MEAL_TYPES.at(static_cast<size_t>(r % 6));
        const QString uid = c < GRID_ROWS ? QStringLiteral("row-%1").arg(r) : QStringLiteral("gone-%1").arg(c);
        // The text rotates over three forms by c % 3, e.g. c=0 gives "1 kg", c=1 gives "1,5 l" and
        // c=2 gives "2 szt.".
        const QString text = c % 3 == 0 ? QStringLiteral("%1 kg").arg(c % 9 + 1)
                                        : (c % 3 == 1 ? QStringLiteral("%1,5 l").arg(c % 4) : QStringLiteral("%1 szt.").arg(c));
        fixes << CorrectionInput{meal, products.at(static_cast<size_t>((r * 7) % GRID_ROWS)), uid, text};
    }
    f.corrections(DAY, fixes);
}

// The floor: the rows compute_day needs, read and touched, nothing computed.
double read_rows(db::Session& s)
{
    // Every value read is folded into the checksum so that each row is actually fetched and
    // converted. The total is returned into main's sink.
    double checksum = 0.0;
    {
        // Each block scopes its QSqlQuery, so the statement is destroyed before the next query is
        // issued.
        QSqlQuery q = s.exec(QStringLiteral("SELECT id, ward_name, diet_name, sort_order, is_individual FROM diet_types"));
        while (q.next()) {
            checksum += q.value(0).toDouble() + q.value(1).toString().size() + q.value(2).toString().size() +
                        q.value(3).toDouble() + q.value(4).toDouble();
        }
    }
    for (const QString& date : {DAY, PREV}) {
        QSqlQuery q = s.exec(QStringLiteral("SELECT diet_id, patient_count, caregiver_count FROM daily_diet_census "
                                            "WHERE date = ? ORDER BY id"),
                             {date});
        while (q.next()) {
            checksum += q.value(0).toDouble() + q.value(1).toDouble() + q.value(2).toDouble();
        }
    }
    {
        // The ORDER BY puts rows with a NULL row_position first (false sorts before true), then
        // orders by position and id. The LEFT JOIN keeps plan rows whose product is missing, with
        // NULL product columns.
        QSqlQuery q = s.exec(
            QStringLiteral("SELECT m.diet_id, m.meal_type, m.product_id, m.amount_grams, m.row_uid, m.row_position, "
                           "p.id, p.name, p.code, p.order_category "
                           "FROM menu_plan_products m LEFT JOIN products p ON p.id = m.product_id "
                           "WHERE m.date = ? ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
            {DAY});
        while (q.next()) {
            checksum += q.value(0).toDouble() + q.value(1).toString().size() + q.value(2).toDouble() +
                        q.value(3).toDouble() + q.value(4).toString().size() + q.value(5).toDouble() +
                        q.value(6).toDouble() + q.value(7).toString().size() + q.value(8).toString().size() +
                        q.value(9).toString().size();
        }
    }
    {
        // Corrections are read in insertion order. The LEFT JOIN keeps the 150 corrections whose
        // uid matches no grid row, as long as their product id exists.
        QSqlQuery q = s.exec(QStringLiteral("SELECT c.meal_type, c.product_id, c.corrected_text, c.row_uid, "
                                            "p.id, p.name, p.code, p.order_category "
                                            "FROM warehouse_corrections c LEFT JOIN products p ON p.id = c.product_id "
                                            "WHERE c.date = ? ORDER BY c.id"),
                             {DAY});
        while (q.next()) {
            checksum += q.value(0).toString().size() + q.value(1).toDouble() + q.value(2).toString().size() +
                        q.value(3).toString().size() + q.value(4).toDouble() + q.value(5).toString().size() +
                        q.value(6).toString().size() + q.value(7).toString().size();
        }
    }
    return checksum;
}

// Takes the vector by value, so sorting leaves the caller's samples untouched. An odd count takes
// the middle element and an even count averages the two middle ones, e.g. 25 runs pick index 12
// and 24 runs average indices 11 and 12.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The environment must be valid before DayFixture is built. It is invalid when no temporary
    // directory can be made, and the run then stops with status 1.
    TestEnvironment environment;
    if (!environment.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    DayFixture fixture;
    build_large_day(fixture);
    db::Session& session = fixture.session();
    // The service uses the fixture's session, so both timed paths read the same database through
    // the same connection.
    DailyOperationsService service(&session);

    // Warm both paths (page cache, prepared statements).
    const DayResult first = service.compute_day(DAY);
    // first is kept only for its kitchen line count in the report. The warm-up checksum seeds
    // sink.
    double sink = read_rows(session);

    std::vector<double> compute_ms;
    std::vector<double> floor_ms;
    QElapsedTimer timer;
    // Floor and compute alternate within each iteration, so a drift in machine speed affects both
    // series alike.
    for (int i = 0; i < RUNS; ++i) {
        timer.start();
        sink += read_rows(session);
        // Dividing nsecsElapsed by 1e6 gives milliseconds with sub-millisecond resolution.
        floor_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        timer.start();
        const DayResult result = service.compute_day(DAY);
        compute_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Adding computed_total_grams to sink puts each result to use, like the floor's checksum.
        sink += result.computed_total_grams;
    }

    const double compute_median = median(compute_ms);
    const double floor_median = median(floor_ms);
    std::printf("day: %d diets, %d planner rows per diet (%zu kitchen lines), %d corrections, %d runs\n", DIETS,
                GRID_ROWS, first.kitchen.size(), CORRECTIONS, RUNS);
    std::printf("compute_day median: %.2f ms\n", compute_median);
    std::printf("read rows (floor) median: %.2f ms\n", floor_median);
    // A value above 1 means compute_day costs more than the bare read, e.g. medians of 12 ms and 5
    // ms print 2.40, above the goal.
    std::printf("ratio: %.2f (goal < 2)\n", compute_median / floor_median);
    // Printing sink ties the results of both loops to the output.
    std::printf("checksum: %.1f\n", sink);
    return 0;
}
