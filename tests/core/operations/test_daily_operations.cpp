// The day's operations: kitchen lines, warehouse issue and orders computed
// from small days written through the planning services.

#include "core/database/connection.h"
#include "core/operations/daily_operations_service.h"
#include "core/operations/day_result_json.h"
#include "core/services/service_error.h"
#include "support/ops/day_fixture.h"
#include "support/test_environment.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

// Registers both list types with Qt's meta-type system, so that QTest::addColumn and QFETCH can
// carry planner rows and corrections through the data tables of issued_and_ordered.
Q_DECLARE_METATYPE(QList<PlanRowInput>)
Q_DECLARE_METATYPE(QList<CorrectionInput>)

namespace {

const QString DAY = QStringLiteral("2026-03-10");
// PREV must stay the day before DAY: breakfast rows are counted with PREV's census, compute is
// expected to report PREV as previous_date, and it lists PREV as missing when no census was
// written for it.
const QString PREV = QStringLiteral("2026-03-09");
using M = MealTypeEnum;

// Returns the first kitchen line whose row_uid equals the given id, or nullptr if none matches. A
// line without a uid compares as an empty string, so an empty id would match a legacy line. The
// pointer points into r.kitchen and is valid only while r lives unchanged.
const KitchenLine* find_line(const DayResult& r, const QString& row_uid)
{
    for (const KitchenLine& line : r.kitchen) {
        if (line.row_uid.value_or(QString()) == row_uid) {
            return &line;
        }
    }
    return nullptr;
}

// Returns the first order entry whose name matches exactly (case matters), or nullptr. The pointer
// points into r.orders, so r must outlive it.
const OrderEntry* find_order(const DayResult& r, const QString& name)
{
    for (const OrderEntry& order : r.orders) {
        if (order.name == name) {
            return &order;
        }
    }
    return nullptr;
}

// Collects the names in kitchen order, keeping duplicates, so a whole sort order can be checked
// with one comparison; kitchen_line_order expects "Alfa" twice.
QStringList line_names(const DayResult& r)
{
    QStringList names;
    for (const KitchenLine& line : r.kitchen) {
        names << line.name;
    }
    return names;
}

} // namespace

// Each test slot runs on a fresh environment and fixture built in init and dropped in cleanup, so
// data written by one test never reaches another.
class TestDailyOperations : public QObject {
    Q_OBJECT

private:
    // Created before the fixture and destroyed after it; init checks it is valid before anything
    // else runs.
    std::unique_ptr<TestEnvironment> m_env;
    // Writes products, diets, census, plans and corrections for a day and computes the DayResult
    // the tests inspect.
    std::unique_ptr<DayFixture> m_f;

private slots:
    // QtTest calls this before every test function, including once per data row. If the
    // environment is invalid, QVERIFY returns early and no fixture is built for that run.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_f = std::make_unique<DayFixture>();
    }
    // Releases in the reverse order of init, so the fixture never outlives the environment it was
    // built on.
    void cleanup()
    {
        m_f.reset();
        m_env.reset();
    }

    // Expected formatting: a comma as decimal separator, no digit grouping, rounding to two
    // decimals, and dropped trailing zeros. Examples: 234.567 rounds to 234,57; 99.999 rounds to
    // 100.00 and is written "100 g"; 0.001 rounds to "0 g".
    void raw_grams_text_data()
    {
        QTest::addColumn<QVariant>("grams");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integral") << QVariant(2700.0) << QStringLiteral("2700 g");
        QTest::newRow("no thousands separator") << QVariant(1234567.0) << QStringLiteral("1234567 g");
        QTest::newRow("one decimal") << QVariant(2700.5) << QStringLiteral("2700,5 g");
        QTest::newRow("rounded to two decimals") << QVariant(234.567) << QStringLiteral("234,57 g");
        QTest::newRow("trailing zero dropped") << QVariant(1.10) << QStringLiteral("1,1 g");
        QTest::newRow("rounds up to an integer") << QVariant(99.999) << QStringLiteral("100 g");
        QTest::newRow("tiny rounds to zero") << QVariant(0.001) << QStringLiteral("0 g");
        QTest::newRow("zero") << QVariant(0.0) << QStringLiteral("0 g");
        // A missing value is written the same as zero.
        QTest::newRow("null") << QVariant() << QStringLiteral("0 g");
    }
    void raw_grams_text()
    {
        QFETCH(QVariant, grams);
        QFETCH(QString, expected);
        // An invalid QVariant is turned into std::nullopt, which is how the null row reaches the
        // formatter.
        const std::optional<double> value = grams.isValid() ? std::optional<double>(grams.toDouble()) : std::nullopt;
        QCOMPARE(DailyOperationsService::_raw_grams_text(value), expected);
    }

    // A missing product, an unset category and a whitespace-only category all give "BEZ
    // KATEGORII"; any other category comes back trimmed and otherwise unchanged.
    void category_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QVariant>("order_category");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing product") << false << QVariant() << QStringLiteral("BEZ KATEGORII");
        QTest::newRow("null category") << true << QVariant() << QStringLiteral("BEZ KATEGORII");
        QTest::newRow("blank category") << true << QVariant(QStringLiteral("   ")) << QStringLiteral("BEZ KATEGORII");
        QTest::newRow("trimmed") << true << QVariant(QStringLiteral("  NABIAŁ ")) << QStringLiteral("NABIAŁ");
        QTest::newRow("own category kept") << true << QVariant(QStringLiteral("RYBY")) << QStringLiteral("RYBY");
    }
    void category()
    {
        QFETCH(bool, exists);
        QFETCH(QVariant, order_category);
        QFETCH(QString, expected);
        // Stays std::nullopt when exists is false. When exists is true but the category column is
        // invalid, the product exists with order_category left unset, which separates the "null
        // category" row from "missing product".
        std::optional<Product> product;
        if (exists) {
            product = Product{};
            product->name = QStringLiteral("X");
            if (order_category.isValid()) {
                product->order_category = order_category.toString();
            }
        }
        QCOMPARE(DailyOperationsService::_category(product), expected);
    }

    // A non-empty row uid is used as is. An empty or absent uid falls back to "legacy-product-"
    // followed by the product id, here 7. The meal type is always kept in the key, so the same uid
    // under two meals gives two keys.
    void row_key()
    {
        QCOMPARE(DailyOperationsService::_row_key(QStringLiteral("OBIAD"), 7, QStringLiteral("abc")),
                 (RowKey{QStringLiteral("OBIAD"), QStringLiteral("abc")}));
        QCOMPARE(DailyOperationsService::_row_key(QStringLiteral("OBIAD"), 7, QString()),
                 (RowKey{QStringLiteral("OBIAD"), QStringLiteral("legacy-product-7")}));
        QCOMPARE(DailyOperationsService::_row_key(QStringLiteral("KOLACJA"), 7, std::nullopt),
                 (RowKey{QStringLiteral("KOLACJA"), QStringLiteral("legacy-product-7")}));
    }

    // One product, one diet with `patients` on both days: what is issued and
    // ordered for a mix of planner rows and corrections.
    void issued_and_ordered_data()
    {
        // Each PlanRowInput is written as {meal, product, grams per person, row uid, position},
        // and each CorrectionInput as {meal, product, row uid, text}. The product is 0 here and is
        // replaced in the test body; the expected texts are consistent with grams per person times
        // the census, e.g. 23.4567 × 10 = 234,57 g.
        QTest::addColumn<int>("patients");
        QTest::addColumn<QList<PlanRowInput>>("rows");
        QTest::addColumn<QList<CorrectionInput>>("fixes");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<int>("order_corrected_rows");
        QTest::addColumn<QString>("warehouse_text"); // empty: no warehouse entry
        QTest::addColumn<int>("warehouse_rows");

        // (30 + 50) × 10 patients = 800 g. With no corrections there is no warehouse entry.
        QTest::newRow("equal units add up")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 30, "u1", 1}, {M::KOLACJA, 0, 50, "u2", 2}}
            << QList<CorrectionInput>{} << "800 g" << 0 << "" << 0;
        // The breakfast row u1 is replaced by its "3 l" text, and the lunch gives 90 × 10 = 900 g.
        // The corrected text is listed first even though the lunch row has the smaller position.
        QTest::newRow("corrected breakfast comes before uncorrected lunch")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 90, "u2", 1}, {M::SNIADANIE, 0, 270, "u1", 2}}
            << QList<CorrectionInput>{{M::SNIADANIE, 0, "u1", "3 l"}} << "3 l + 900 g" << 1 << "3 l" << 1;
        // "2 l" and "1 L" add up to "3 l", so the unit matches without regard to case and comes
        // out in lower case. Both rows are counted as corrected.
        QTest::newRow("two corrected rows of one product")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "u1", 1}, {M::OBIAD, 0, 100, "u2", 2}}
            << QList<CorrectionInput>{{M::OBIAD, 0, "u1", "2 l"}, {M::OBIAD, 0, "u2", "1 L"}} << "3 l" << 2 << "3 l"
            << 2;
        // 23.4567 × 10 = 234.567, which rounds to "234,57 g".
        QTest::newRow("fractional grams") << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 23.4567, "u1", 1}}
                                          << QList<CorrectionInput>{} << "234,57 g" << 0 << "" << 0;
        // A text with no number is kept as written and joined with " + " to the uncorrected
        // supper's 50 × 10 = 500 g.
        QTest::newRow("correction without a number")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 10, "u1", 1}, {M::KOLACJA, 0, 50, "u2", 2}}
            << QList<CorrectionInput>{{M::OBIAD, 0, "u1", "do uzgodnienia"}} << "do uzgodnienia + 500 g" << 1
            << "do uzgodnienia" << 1;
        // A correction whose uid matches no planner row still counts: its "2 kg" is added to the
        // live row's 1000 g, which stays uncorrected.
        QTest::newRow("correction of a deleted planner row")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "u1", 1}}
            << QList<CorrectionInput>{{M::OBIAD, 0, "u-gone", "2 kg"}} << "1000 g + 2 kg" << 1 << "2 kg" << 1;
        // A row with no uid and no position gets the legacy key, and a correction with an empty
        // uid gets the same key. The correction therefore replaces the row's 1000 g instead of
        // being added to it.
        QTest::newRow("legacy row takes the correction without row id")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "", std::nullopt}}
            << QList<CorrectionInput>{{M::OBIAD, 0, "", "1 kg"}} << "1 kg" << 1 << "1 kg" << 1;
        // The legacy row's key is built from the product id, so a correction keyed by "u1" misses
        // it and both amounts are listed.
        QTest::newRow("row id correction does not reach a legacy row")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "", std::nullopt}}
            << QList<CorrectionInput>{{M::OBIAD, 0, "u1", "1 kg"}} << "1000 g + 1 kg" << 1 << "1 kg" << 1;
        // Keys include the meal type, so a supper correction for u1 does not replace the lunch row
        // u1.
        QTest::newRow("correction of another meal stays apart")
            << 10 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "u1", 1}}
            << QList<CorrectionInput>{{M::KOLACJA, 0, "u1", "1 kg"}} << "1000 g + 1 kg" << 1 << "1 kg" << 1;
        // With zero patients the product still gets its order entry, reading "0 g".
        QTest::newRow("nobody eats: nothing to issue") << 0 << QList<PlanRowInput>{{M::OBIAD, 0, 100, "u1", 1}}
                                                       << QList<CorrectionInput>{} << "0 g" << 0 << "" << 0;
    }
    void issued_and_ordered()
    {
        QFETCH(int, patients);
        QFETCH(QList<PlanRowInput>, rows);
        QFETCH(QList<CorrectionInput>, fixes);
        QFETCH(QString, issued);
        QFETCH(int, order_corrected_rows);
        QFETCH(QString, warehouse_text);
        QFETCH(int, warehouse_rows);

        // A census is written for both days because breakfast rows are counted with PREV's census;
        // without it, the breakfast row of the second case would also report PREV as missing.
        const qint64 product = m_f->product(QStringLiteral("Mleko"), QStringLiteral("NABIAŁ"));
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        m_f->census(PREV, {{diet, patients, 0}});
        m_f->census(DAY, {{diet, patients, 0}});
        // Puts the real product id in place of the 0 in the data table, for rows and corrections
        // alike.
        for (PlanRowInput& row : rows) {
            row.product = product;
        }
        for (CorrectionInput& fix : fixes) {
            fix.product = product;
        }
        m_f->plan(DAY, diet, rows);
        m_f->corrections(DAY, fixes);

        const DayResult r = m_f->compute(DAY);
        // Only one product is planned, so each case must yield exactly one order entry.
        QCOMPARE(r.orders.size(), size_t(1));
        QCOMPARE(r.orders[0].issued_text, issued);
        QCOMPARE(r.orders[0].to_order_text, issued);
        QCOMPARE(r.orders[0].corrected_rows, order_corrected_rows);
        // An empty expected text marks the cases that must produce no warehouse entry at all.
        if (warehouse_text.isEmpty()) {
            QVERIFY(r.warehouse.empty());
        } else {
            QCOMPARE(r.warehouse.size(), size_t(1));
            QCOMPARE(r.warehouse[0].corrected_text, warehouse_text);
            QCOMPARE(r.warehouse[0].corrected_rows, warehouse_rows);
        }
        // The day's corrected-row total is expected to equal the rows merged into the single
        // warehouse entry.
        QCOMPARE(r.corrected_rows, warehouse_rows);
        QVERIFY(r.missing_census_dates.isEmpty());
    }

    void no_selected_diets_still_lists_corrections()
    {
        const qint64 product = m_f->product(QStringLiteral("Mleko"), QStringLiteral("NABIAŁ"), QStringLiteral("NB"));
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        m_f->plan(DAY, diet, {{M::OBIAD, product, 100, "u1", 1}});
        // An empty list still writes a census for DAY, one in which no diet is chosen, unlike
        // writing no census at all.
        m_f->census(DAY, {}); // every diet explicitly not chosen
        m_f->corrections(DAY, {{M::OBIAD, product, "u1", "3 l"}});

        const DayResult r = m_f->compute(DAY);
        // The planner row exists but no diet is chosen, so there is no plan to cook from and no
        // kitchen lines. The correction alone still produces a warehouse entry and an order.
        QVERIFY(!r.has_plan);
        QVERIFY(r.kitchen.empty());
        QVERIFY(r.selected_diets.isEmpty());
        QCOMPARE(r.computed_total_grams, 0.0);
        QCOMPARE(r.warehouse.size(), size_t(1));
        QCOMPARE(r.warehouse[0].name, QStringLiteral("Mleko"));
        QCOMPARE(r.warehouse[0].code, QStringLiteral("NB"));
        // No kitchen line matches the correction, so the entry has no position and gets the 999999
        // fallback and zero computed grams.
        QCOMPARE(r.warehouse[0].row_position, 999999);
        QCOMPARE(r.warehouse[0].computed_grams, 0.0);
        QCOMPARE(r.orders.size(), size_t(1));
        QCOMPARE(r.orders[0].issued_text, QStringLiteral("3 l"));
        QCOMPARE(r.orders[0].computed_grams, 0.0);
        // With no line to name it, the meal name comes from the correction's meal type alone.
        QCOMPARE(r.orders[0].meal_names, QStringList{QStringLiteral("Obiad")});
        QCOMPARE(r.corrected_rows, 1);
        QVERIFY(r.missing_census_dates.isEmpty());
    }

    // Breakfasts count with the previous day's census, later meals with the
    // day's own.
    void breakfast_counts_with_previous_day_data()
    {
        // Columns: whether PREV has a census, its patients and caregivers, the headcount expected
        // for both breakfast meals, and the dates expected as missing.
        QTest::addColumn<bool>("previous_census");
        QTest::addColumn<int>("prev_patients");
        QTest::addColumn<int>("prev_caregivers");
        QTest::addColumn<int>("breakfast_headcount");
        QTest::addColumn<QStringList>("missing");
        // 3 patients + 2 caregivers = 5 people for each breakfast meal.
        QTest::newRow("previous day counted") << true << 3 << 2 << 5 << QStringList{};
        // A census stored with zero counts still counts as present, so PREV is not reported
        // missing and the headcount is 0.
        QTest::newRow("zero counts are a census") << true << 0 << 0 << 0 << QStringList{};
        // With no census for PREV, breakfasts count 0 people and PREV is listed as a missing
        // census date.
        QTest::newRow("no census the day before") << false << 0 << 0 << 0 << QStringList{PREV};
    }
    void breakfast_counts_with_previous_day()
    {
        QFETCH(bool, previous_census);
        QFETCH(int, prev_patients);
        QFETCH(int, prev_caregivers);
        QFETCH(int, breakfast_headcount);
        QFETCH(QStringList, missing);

        const qint64 product = m_f->product(QStringLiteral("Mleko"));
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        if (previous_census) {
            m_f->census(PREV, {{diet, prev_patients, prev_caregivers}});
        }
        // DAY's census of 10 patients + 1 caregiver gives the lunch headcount of 11.
        m_f->census(DAY, {{diet, 10, 1}});
        m_f->plan(DAY, diet,
                  {{M::SNIADANIE, product, 100, "b1", 1},
                   {M::DRUGIE_SNIADANIE, product, 100, "b2", 2},
                   {M::OBIAD, product, 100, "l1", 3}});

        const DayResult r = m_f->compute(DAY);
        QCOMPARE(r.previous_date, PREV);
        QCOMPARE(r.kitchen.size(), size_t(3));
        // Both SNIADANIE and DRUGIE_SNIADANIE are counted with PREV's census, and the per-diet
        // breakdown carries PREV's patient and caregiver counts.
        for (const QString& uid : {QStringLiteral("b1"), QStringLiteral("b2")}) {
            const KitchenLine* line = find_line(r, uid);
            QVERIFY(line);
            QCOMPARE(line->headcount, breakfast_headcount);
            QCOMPARE(line->computed_grams, 100.0 * breakfast_headcount);
            QCOMPARE(line->diet_breakdown.at(0).patients, prev_patients);
            QCOMPARE(line->diet_breakdown.at(0).caregivers, prev_caregivers);
        }
        const KitchenLine* lunch = find_line(r, QStringLiteral("l1"));
        QVERIFY(lunch);
        QCOMPARE(lunch->headcount, 11);
        QCOMPARE(lunch->computed_grams, 1100.0);
        QCOMPARE(r.missing_census_dates, missing);
        // Lunch 100 × 11 = 1100 g plus two breakfast rows of 100 g per person, e.g. 1100 + 2 × 500
        // = 2100 g in the first row.
        QCOMPARE(r.computed_total_grams, 1100.0 + 2 * 100.0 * breakfast_headcount);
        // The breakfast summary is taken from PREV's census, while the "today" summary is taken
        // from DAY's.
        QCOMPARE(r.kitchen_census.breakfast.total_people, prev_patients + prev_caregivers);
        QCOMPARE(r.kitchen_census.today.total_people, 11);
    }

    void one_grid_row_in_three_diets_is_one_line()
    {
        const qint64 product = m_f->product(QStringLiteral("Ryż"), QStringLiteral("ARTYKUŁY SYPKIE"));
        const qint64 a = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("A"));
        const qint64 b = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("B"));
        const qint64 c = m_f->diet(QStringLiteral("Interna"), QStringLiteral("C"));
        // Headcounts: a = 2, b = 3, c = 4 + 1 = 5, so the line counts 10 people.
        m_f->census(DAY, {{a, 2, 0}, {b, 3, 0}, {c, 4, 1}});
        // Positions differ between the diets: the line takes the smallest, and
        // the components follow the plan rows' order (by position).
        m_f->plan(DAY, a, {{M::OBIAD, product, 100, "u1", 5}});
        m_f->plan(DAY, b, {{M::OBIAD, product, 50, "u1", 2}});
        m_f->plan(DAY, c, {{M::OBIAD, product, 100, "u1", 7}});

        const DayResult r = m_f->compute(DAY);
        QCOMPARE(r.kitchen.size(), size_t(1));
        const KitchenLine& line = r.kitchen[0];
        QCOMPARE(line.diet_count, 3);
        QCOMPARE(line.headcount, 10);
        QCOMPARE(line.row_position, 2);
        // 100 × 2 (a) + 50 × 3 (b) + 100 × 5 (c) = 850 g. Each diet keeps its own grams per
        // person.
        QCOMPARE(line.computed_grams, 200.0 + 150.0 + 500.0);
        QCOMPARE(line.diet_breakdown.size(), size_t(3));
        // Components are ordered by their row's position: b at 2, a at 5, c at 7.
        QCOMPARE(line.diet_breakdown[0].diet_id, b);
        QCOMPARE(line.diet_breakdown[1].diet_id, a);
        QCOMPARE(line.diet_breakdown[2].diet_id, c);
        const DietComponent& cc = line.diet_breakdown[2];
        QCOMPARE(cc.ward_name, QStringLiteral("Interna"));
        QCOMPARE(cc.patients, 4);
        QCOMPARE(cc.caregivers, 1);
        QCOMPARE(cc.headcount, 5);
        // Diet c: 100 g per person, so 4 patients × 100 = 400 g, 1 caregiver × 100 = 100 g, 500 g
        // in total.
        QCOMPARE(cc.norm_grams, 100.0);
        QCOMPARE(cc.patient_grams, 400.0);
        QCOMPARE(cc.caregiver_grams, 100.0);
        QCOMPARE(cc.computed_grams, 500.0);
        QCOMPARE(r.orders.size(), size_t(1));
        QCOMPARE(r.orders[0].issued_text, QStringLiteral("850 g"));
    }

    void warehouse_merges_corrections_per_product()
    {
        // Milk appears at breakfast (200 g, u1), lunch (100 g, u2) and supper (100 g, u4); flour
        // only at lunch (50 g, u3). Ten people on both days.
        const qint64 milk = m_f->product(QStringLiteral("Mleko"), QStringLiteral("NABIAŁ"));
        const qint64 flour = m_f->product(QStringLiteral("Mąka"), QStringLiteral("ARTYKUŁY SYPKIE"));
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        m_f->census(PREV, {{diet, 10, 0}});
        m_f->census(DAY, {{diet, 10, 0}});
        m_f->plan(DAY, diet,
                  {{M::SNIADANIE, milk, 200, "u1", 1},
                   {M::OBIAD, milk, 100, "u2", 2},
                   {M::OBIAD, flour, 50, "u3", 3},
                   {M::KOLACJA, milk, 100, "u4", 4}});
        m_f->corrections(DAY, {{M::OBIAD, milk, "u2", "1 l"}, {M::SNIADANIE, milk, "u1", "2 l"},
                               {M::OBIAD, flour, "u3", "1 kg"}});

        const DayResult r = m_f->compute(DAY);
        QCOMPARE(r.kitchen.size(), size_t(4));
        // One entry per corrected product: milk's two corrections merge into one entry, and flour
        // forms the other.
        QCOMPARE(r.warehouse.size(), size_t(2));
        const WarehouseEntry& w = r.warehouse[0];
        // The breakfast row comes first in line order and describes the entry.
        QCOMPARE(w.name, QStringLiteral("Mleko"));
        QCOMPARE(w.row_uid, std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(w.meal_type, QStringLiteral("SNIADANIE"));
        QCOMPARE(w.key, (RowKey{QStringLiteral("SNIADANIE"), QStringLiteral("u1")}));
        QCOMPARE(w.row_position, 1);
        // "2 l" from u1 plus "1 l" from u2 gives "3 l" over 2 corrected rows.
        QCOMPARE(w.corrected_text, QStringLiteral("3 l"));
        QCOMPARE(w.corrected_rows, 2);
        // Only the corrected rows' grams are included: 200 × 10 + 100 × 10 = 3000 g.
        QCOMPARE(w.computed_grams, 3000.0); // the uncorrected supper row is not part of it
        QCOMPARE(w.row_uids, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
        QCOMPARE(w.meal_names, (QStringList{QStringLiteral("Śniadanie"), QStringLiteral("Obiad")}));
        QCOMPARE(r.warehouse[1].name, QStringLiteral("Mąka"));
        // Two milk corrections plus one flour correction.
        QCOMPARE(r.corrected_rows, 3);

        const OrderEntry* milk_order = find_order(r, QStringLiteral("Mleko"));
        QVERIFY(milk_order);
        // The merged "3 l" comes first, followed by the uncorrected supper row's 100 × 10 = 1000
        // g.
        QCOMPARE(milk_order->issued_text, QStringLiteral("3 l + 1000 g"));
        QCOMPARE(milk_order->corrected_rows, 2);
        // All milk rows: 2000 + 1000 + 1000 = 4000 g.
        QCOMPARE(milk_order->computed_grams, 4000.0);
        QCOMPARE(milk_order->meal_names,
                 (QStringList{QStringLiteral("Śniadanie"), QStringLiteral("Obiad"), QStringLiteral("Kolacja")}));
        // A kitchen line shows only its own row's correction, not the merged product text.
        QCOMPARE(find_kitchen_correction(r, "u1"), QStringLiteral("2 l"));
        // The empty string, as opposed to "<no line>", shows that u4's line exists and simply has
        // no correction.
        QCOMPARE(find_kitchen_correction(r, "u4"), QString());
    }

    // Two stored corrections of one grid row (left behind by merging data of
    // two computers): both texts count, the row's grams only once.
    void duplicate_corrections_count_the_row_once()
    {
        const qint64 milk = m_f->product(QStringLiteral("Mleko"), QStringLiteral("NABIAŁ"));
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        m_f->census(DAY, {{diet, 10, 0}});
        m_f->plan(DAY, diet, {{M::OBIAD, milk, 100, "u1", 1}});
        // Raw SQL stores two corrections with the same date, meal, product and uid, which the
        // fixture's corrections call would not be used for.
        m_f->sql(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, row_uid) "
                                "VALUES (?, 'OBIAD', ?, '1 l', 'u1'), (?, 'OBIAD', ?, '2 l', 'u1')"),
                 {DAY, milk, DAY, milk});

        const DayResult r = m_f->compute(DAY);
        QCOMPARE(r.kitchen.size(), size_t(1));
        // Both texts add up on the one line: "1 l" + "2 l" = "3 l".
        QCOMPARE(r.kitchen[0].correction, QStringLiteral("3 l"));
        QCOMPARE(r.warehouse.size(), size_t(1));
        // The row's 100 × 10 = 1000 g is counted once, although two corrections point at it.
        QCOMPARE(r.warehouse[0].computed_grams, 1000.0);
        QCOMPARE(r.warehouse[0].corrected_text, QStringLiteral("3 l"));
        // Each stored text counts as a corrected row, so there are 2 for a single grid row.
        QCOMPARE(r.warehouse[0].corrected_rows, 2);
        QCOMPARE(r.orders.size(), size_t(1));
        QCOMPARE(r.orders[0].issued_text, QStringLiteral("3 l"));
        QCOMPARE(r.orders[0].computed_grams, 1000.0);
    }

    void orders_by_category_then_name()
    {
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        // One patient and 10 g per row, so each product yields one order entry.
        m_f->census(DAY, {{diet, 1, 0}});
        const QList<std::pair<QString, std::optional<QString>>> products{
            {QStringLiteral("Zupa"), QStringLiteral("MASARNIA")}, {QStringLiteral("Ćwikła"), QStringLiteral("  ")},
            {QStringLiteral("lody"), QStringLiteral("MROŻONKI")}, {QStringLiteral("banan"), QStringLiteral("RYBY")},
            {QStringLiteral("Agrest"), std::nullopt},            {QStringLiteral("Cebula"), QStringLiteral("JARZYNY")},
        };
        QList<PlanRowInput> rows;
        int position = 0;
        for (const auto& [name, category] : products) {
            // Uids u0 to u5 and positions 0 to 5 follow the list order, so the expected order
            // below cannot come from positions.
            rows << PlanRowInput{M::OBIAD, m_f->product(name, category), 10, QStringLiteral("u%1").arg(position),
                                position};
            ++position;
        }
        m_f->plan(DAY, diet, rows);

        const DayResult r = m_f->compute(DAY);
        QStringList names;
        QStringList categories;
        for (const OrderEntry& order : r.orders) {
            names << order.name;
            categories << order.category;
        }
        // Expected order: MASARNIA, JARZYNY, MROŻONKI lead in that non-alphabetical order. The
        // remaining entries, RYBY and "BEZ KATEGORII" alike, follow by name regardless of case,
        // with "Ćwikła" after "banan". Both the blank and the absent category become "BEZ
        // KATEGORII".
        QCOMPARE(names, (QStringList{"Zupa", "Cebula", "lody", "Agrest", "banan", "Ćwikła"}));
        QCOMPARE(categories,
                 (QStringList{"MASARNIA", "JARZYNY", "MROŻONKI", "BEZ KATEGORII", "RYBY", "BEZ KATEGORII"}));
    }

    void kitchen_line_order()
    {
        const qint64 diet = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        m_f->census(PREV, {{diet, 1, 0}});
        m_f->census(DAY, {{diet, 1, 0}});
        const qint64 alfa = m_f->product(QStringLiteral("Alfa"));
        const qint64 beta = m_f->product(QStringLiteral("Beta"));
        const qint64 gamma = m_f->product(QStringLiteral("gamma"));
        const qint64 delta = m_f->product(QStringLiteral("Delta"));
        const qint64 aaa = m_f->product(QStringLiteral("Aaa"));
        // The supper row has the smallest position, yet the expected order puts every breakfast
        // row before it. "gamma" and "Aaa" share position 1, and "Delta" has no position at all.
        m_f->plan(DAY, diet,
                  {{M::KOLACJA, alfa, 10, "k1", 0},
                   {M::SNIADANIE, beta, 10, "s1", 5},
                   {M::SNIADANIE, gamma, 10, "s2", 1},
                   {M::SNIADANIE, delta, 10, "s3", std::nullopt},
                   {M::SNIADANIE, aaa, 10, "s4", 1}});
        // A meal this version does not know sorts after all others.
        m_f->sql(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                "row_uid, row_position) VALUES (?, ?, 'DESER', ?, 10, 'x1', 0)"),
                 {DAY, diet, alfa});

        const DayResult r = m_f->compute(DAY);
        // Meal order comes first, then position, with the tie at 1 settled by name ("Aaa" before
        // "gamma"). "Delta" comes last among breakfasts, after "Beta" at 5. Supper "Alfa" precedes
        // the unknown meal's "Alfa".
        QCOMPARE(line_names(r), (QStringList{"Aaa", "gamma", "Beta", "Delta", "Alfa", "Alfa"}));
        // A row without a position is given 999999, which places it after every real position.
        QCOMPARE(r.kitchen[3].row_position, 999999);
        QCOMPARE(r.kitchen[5].meal_type, QStringLiteral("DESER"));
        // An unknown meal type has no display name, so its raw type text is used as the name.
        QCOMPARE(r.kitchen[5].meal_name, QStringLiteral("DESER"));
    }

    // Broken or foreign data never makes the computation fail.
    void bad_input_follows_fallbacks()
    {
        const qint64 milk = m_f->product(QStringLiteral("Mleko"));
        const qint64 ward = m_f->diet(QStringLiteral("Chirurgia"), QStringLiteral("Podstawowa"));
        const qint64 gone = m_f->diet(QStringLiteral("Neurologia"), QStringLiteral("Cukrzycowa"));
        // The ward diet has 5 patients before its counts are nulled; the other diet has 2. Both
        // plan the same lunch row u1 at 100 g per person.
        m_f->census(DAY, {{ward, 5, 0}, {gone, 2, 0}});
        m_f->plan(DAY, ward, {{M::OBIAD, milk, 100, "u1", 1}});
        m_f->plan(DAY, gone, {{M::OBIAD, milk, 100, "u1", 1}});
        // The diet is removed later by a synchronised tombstone that kept its
        // day data.
        m_f->sql(QStringLiteral("UPDATE diet_types SET deleted = 1 WHERE id = ?"), {gone});
        // Null counts read as 0 people but are still a census.
        m_f->sql(QStringLiteral("UPDATE daily_diet_census SET patient_count = NULL, caregiver_count = NULL "
                                "WHERE diet_id = ?"),
                 {ward});
        // A product that does not exist, and a chosen diet without a record.
        m_f->sql(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                "row_uid, row_position) VALUES (?, ?, 'KOLACJA', 4242, 50, 'u2', 2)"),
                 {DAY, ward});
        // Diet id 777 gets a census, a sync record marking it selected, and a plan row, but no
        // diet_types record.
        m_f->sql(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                                "VALUES (?, 777, 3, 0)"),
                 {DAY});
        m_f->sql(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted, selected) "
                                "VALUES (?, 777, 1, 0, 1)"),
                 {DAY});
        m_f->sql(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                "row_uid, row_position) VALUES (?, 777, 'OBIAD', ?, 10, 'u1', 1)"),
                 {DAY, milk});
        // Corrections without text, and one without a product.
        m_f->sql(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, row_uid) "
                                "VALUES (?, 'OBIAD', ?, '   ', 'u1'), (?, 'OBIAD', ?, NULL, 'u1'), "
                                "(?, 'PODWIECZOREK', NULL, ' 3 szt. ', NULL)"),
                 {DAY, milk, DAY, milk, DAY});

        // Default-constructed so the result outlives the try block. Catching std::exception turns
        // any throw into a test failure that carries the message.
        DayResult r;
        try {
            r = m_f->compute(DAY);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        QVERIFY(r.has_plan);
        // Only the ward diet is listed as selected: the other diet is deleted and 777 has no diet
        // record. Both are still counted on the lunch line below.
        QCOMPARE(r.selected_diets.size(), qsizetype(1));
        QCOMPARE(r.selected_diets[0].diet_id, ward);
        QVERIFY(r.missing_census_dates.isEmpty());

        const KitchenLine* lunch = find_line(r, QStringLiteral("u1"));
        QVERIFY(lunch);
        QCOMPARE(lunch->diet_count, 3);
        // The ward's null counts give 0 people, the deleted diet 2 and diet 777 3, so the line
        // counts 5 people.
        QCOMPARE(lunch->headcount, 0 + 2 + 3);
        // 0 × 100 + 2 × 100 + 3 × 10 = 230 g.
        QCOMPARE(lunch->computed_grams, 200.0 + 30.0);
        // Corrections whose text is whitespace-only or NULL are ignored, so the lunch line has no
        // correction.
        QCOMPARE(lunch->correction, QString());
        const DietComponent& orphan = lunch->diet_breakdown.at(2);
        QCOMPARE(orphan.diet_id, qint64(777));
        // Without a diet record, 777 sorts last with the 999999 fallback and empty ward and diet
        // names.
        QCOMPARE(orphan.diet_sort_order, 999999);
        QCOMPARE(orphan.ward_name, QString());
        QCOMPARE(orphan.diet_name, QString());
        QCOMPARE(lunch->diet_breakdown.at(1).ward_name, QStringLiteral("Neurologia"));

        const KitchenLine* unknown = find_line(r, QStringLiteral("u2"));
        QVERIFY(unknown);
        // A product id with no product row gets a placeholder name, no code and the fallback
        // category, while the stored id 4242 is kept.
        QCOMPARE(unknown->name, QStringLiteral("(nieznany produkt)"));
        QCOMPARE(unknown->code, QString());
        QCOMPARE(unknown->category, QStringLiteral("BEZ KATEGORII"));
        QCOMPARE(unknown->product_id, std::optional<qint64>(4242));

        // Only the census of listed diets is summarised.
        QCOMPARE(r.kitchen_census.today.patient_total, 0);
        // The ward's null counts add nothing, and the other two diets are not listed, so the
        // summary stays empty.
        QVERIFY(r.kitchen_census.today.entries.isEmpty());

        QCOMPARE(r.warehouse.size(), size_t(1));
        QCOMPARE(r.warehouse[0].name, QStringLiteral("(nieznany produkt)"));
        QCOMPARE(r.warehouse[0].product_id, std::nullopt);
        // The correction with no product and no uid still makes a warehouse entry: unknown
        // product, no id, and its text trimmed to "3 szt.".
        QCOMPARE(r.warehouse[0].corrected_text, QStringLiteral("3 szt."));
        QCOMPARE(r.corrected_rows, 1);
        const OrderEntry* milk_order = find_order(r, QStringLiteral("Mleko"));
        QVERIFY(milk_order);
        // Milk keeps its computed 230 g, since the blank corrections do not replace it.
        QCOMPARE(milk_order->issued_text, QStringLiteral("230 g"));
        QCOMPARE(milk_order->corrected_rows, 0);
    }

    void census_overview()
    {
        // Builds a DietType with only an id, ward name and diet name set.
        auto diet = [](qint64 id, const QString& ward, const QString& name) {
            DietType d;
            d.id = id;
            d.ward_name = ward;
            d.diet_name = name;
            return d;
        };
        const QList<DietType> diets{
            diet(1, QStringLiteral("KPZ"), QStringLiteral(" P01 ")),  diet(2, QStringLiteral(" KPZ "), QStringLiteral("P02")),
            diet(3, QStringLiteral(""), QStringLiteral("Ogólna")),    diet(4, QStringLiteral("Chirurgia"), QStringLiteral("")),
            diet(5, QStringLiteral("KPZ"), QStringLiteral("P01")),     diet(6, QStringLiteral("Neurologia"), QStringLiteral("X")),
            diet(7, QStringLiteral("Interna"), QStringLiteral("")),
        };
        // Diet 6 has no census, and diet 8 has a census but is not in the diet list.
        OrderCensusMap census;
        census.insert(1, OrderCensus{5, 2});
        census.insert(2, OrderCensus{3, std::nullopt});
        census.insert(3, OrderCensus{4, 0});
        census.insert(4, OrderCensus{0, 1});
        census.insert(5, OrderCensus{1, 0});
        census.insert(7, OrderCensus{std::nullopt, 2});
        census.insert(8, OrderCensus{50, 50}); // not a listed diet

        const CensusOverview o = DailyOperationsService::_kitchen_census_overview(census, diets);
        // Patients 5 + 3 + 4 + 0 + 1, with diet 7's null read as 0, give 13. Caregivers 2 + 0 + 0
        // + 1 + 0 + 2 give 5. Diet 8's 50 + 50 is left out.
        QCOMPARE(o.patient_total, 13);
        QCOMPARE(o.caregivers_total, 5);
        QCOMPARE(o.total_people, 18);
        QCOMPARE(o.entries.size(), qsizetype(3));
        // Ward names are trimmed, so diets 1, 2 and 5 share "KPZ" with 5 + 3 + 1 = 9 patients.
        // Diet names are trimmed and deduplicated, so " P01 " and "P01" become one.
        QCOMPARE(o.entries[0], (CensusWardEntry{QStringLiteral("KPZ"), 9, {QStringLiteral("P01"), QStringLiteral("P02")}}));
        // A blank ward name falls back to "Bez oddziału". Diets 4 and 7 have no patients and get
        // no ward entry.
        QCOMPARE(o.entries[1], (CensusWardEntry{QStringLiteral("Bez oddziału"), 4, {QStringLiteral("Ogólna")}}));
        // Caregivers are gathered into one entry of their own, carrying no diet names.
        QCOMPARE(o.entries[2], (CensusWardEntry{QStringLiteral("Wykupione pracownicy"), 5, {}}));

        OrderCensusMap no_staff;
        no_staff.insert(1, OrderCensus{5, 0});
        // With no caregivers, no caregiver entry is added.
        const CensusOverview plain = DailyOperationsService::_kitchen_census_overview(no_staff, diets);
        QCOMPARE(plain.entries.size(), qsizetype(1));
        QCOMPARE(plain.entries[0].name, QStringLiteral("KPZ"));
        // An empty census map gives a zero total.
        QCOMPARE(DailyOperationsService::_kitchen_census_overview({}, diets).total_people, 0);
    }

    void invalid_date_is_refused_data()
    {
        QTest::addColumn<QString>("date");
        // Each value is either not a real calendar day, in a day-first form, or empty; compute
        // must throw ServiceError for all three.
        QTest::newRow("no such day") << QStringLiteral("2026-02-30");
        QTest::newRow("Polish order") << QStringLiteral("10.03.2026");
        QTest::newRow("empty") << QString();
    }
    void invalid_date_is_refused()
    {
        QFETCH(QString, date);
        QVERIFY_THROWS_EXCEPTION(ServiceError, m_f->compute(date));
    }

    // The rich fixture day compared with its reviewed JSON form. Regenerate
    // deliberately with VANTORELLE_REGENERATE_GOLDEN=1.
    void rich_day_matches_golden()
    {
        // build_rich_day writes a fuller day into the fixture, and RICH_DAY and RICH_PREVIOUS_DAY
        // name its date and the day before.
        build_rich_day(*m_f);
        const DayResult r = m_f->compute(RICH_DAY);
        const QJsonObject actual = day_result_json::to_json(r);
        const QString golden_path = test_data_path(QStringLiteral("operations/rich_day.json"));
        // When the environment variable is set, the current result is written to the golden file
        // first. The comparison that follows then runs against what was just written.
        if (qEnvironmentVariableIsSet("VANTORELLE_REGENERATE_GOLDEN")) {
            QFile out(golden_path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QJsonDocument(actual).toJson(QJsonDocument::Indented));
        }
        QFile file(golden_path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden_path));
        const QJsonObject expected = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!expected.isEmpty());
        // The key sets are compared first, then each key separately, so a failure prints only the
        // differing key with its actual JSON.
        QCOMPARE(actual.keys(), expected.keys());
        for (const QString& key : expected.keys()) {
            QVERIFY2(actual.value(key) == expected.value(key),
                     qPrintable(QStringLiteral("%1 differs:\n%2").arg(key,
                         QString::fromUtf8(QJsonDocument(QJsonObject{{key, actual.value(key)}}).toJson()))));
        }

        // The facts the golden file stands for.
        QCOMPARE(r.missing_census_dates, QStringList{RICH_PREVIOUS_DAY});
        QCOMPARE(r.kitchen_census.breakfast.caregivers_total, 3);
        QCOMPARE(r.kitchen_census.today.caregivers_total, 4);
        const KitchenLine* milk = find_line(r, QStringLiteral("r-mleko"));
        QVERIFY(milk);
        // The milk line's headcount is the sum of its per-diet headcounts.
        QCOMPARE(milk->headcount, 12 + 11 + 6 + 0 + 1);
        QCOMPARE(milk->correction, QStringLiteral("7 l"));
        const OrderEntry* unknown = find_order(r, QStringLiteral("(nieznany produkt)"));
        QVERIFY(unknown);
        QCOMPARE(unknown->issued_text, QStringLiteral("5 szt."));
        const OrderEntry* milk_order = find_order(r, QStringLiteral("Mleko 3,2%"));
        QVERIFY(milk_order);
        // The expectation uses a comma as the decimal separator for a summed correction in litres.
        QCOMPARE(milk_order->issued_text, QStringLiteral("8,5 l"));
        // Two of the milk order's rows carry corrections.
        QCOMPARE(milk_order->corrected_rows, 2);
    }

private:
    // Returns "<no line>" when no line has the uid, so a missing line cannot be mistaken for a
    // line that has an empty correction.
    static QString find_kitchen_correction(const DayResult& r, const char* uid)
    {
        const KitchenLine* line = find_line(r, QString::fromLatin1(uid));
        return line ? line->correction : QStringLiteral("<no line>");
    }
};

// Generates main with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDailyOperations)
#include "test_daily_operations.moc"
