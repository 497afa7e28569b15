/*
 * Exercises MenuService against a fresh ServicesFixture database in each test: saving, reading,
 * ordering and deleting a day's plan, saving and validating the census, deriving the selected
 * diets, grouping a plan by meal, and listing upcoming and planned dates. Each test seeds rows
 * through the fixture's add_* helpers, hands the fixture's session to the service, then checks the
 * tables, the per-date-and-diet day_plan_sync aggregate row (dirty, deleted, selected), and the
 * scopes the fixture recorded as published. A query set with set_probe is stored with each
 * publication, so a test can check what the database held when a scope was announced.
 */
#include "core/services/menu_service.h"
#include "core/services/service_error.h"
#include "support/services/services_fixture.h"

#include <QDate>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace vantorelle;
using testing::ServicesFixture;

// QTest data columns and QFETCH need a registered metatype, so std::optional<double> must be
// declared before it can be a column type.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Two adjacent dates, so each test can show that writing DAY leaves OTHER_DAY untouched.
const QString DAY = QStringLiteral("2026-03-10");
const QString OTHER_DAY = QStringLiteral("2026-03-11");

// Builds a QSet from a brace list so expected diet sets compare directly with the service's
// result; ids({a, b}) gives the set {a, b}.
QSet<qint64> ids(std::initializer_list<qint64> list)
{
    return QSet<qint64>(list.begin(), list.end());
}

} // namespace

class TestMenuPlans : public QObject {
    Q_OBJECT

private slots:
    // ---- save_daily_plan / get_daily_plan ----

    void save_plan_replaces_rows_and_marks_aggregate()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 other = f.add_diet("KPZ", "P02");
        const qint64 milk = f.add_product("Mleko");
        const qint64 bread = f.add_product("Chleb");
        f.add_plan(DAY, diet, "OBIAD", bread, 999); // replaced
        f.add_plan(DAY, other, "OBIAD", bread, 50); // other diet: kept
        f.add_plan(OTHER_DAY, diet, "OBIAD", bread, 70); // other day: kept
        // At publication DAY holds 3 rows: the two new rows of diet (bread 80 g, milk 250 g, the 0
        // g milk entry dropped) plus the other diet's 50 g row; the 999 g row is gone and
        // OTHER_DAY is not counted.
        f.set_probe([](db::Session& s) {
            return s.scalar("SELECT COUNT(*) FROM menu_plan_products WHERE date = ?", {DAY})->toString();
        });

        MenuService svc(&f.session());
        // Meals are given with KOLACJA_II before SNIADANIE, yet the read-back puts the
        // unpositioned bread row first, so order comes from stored positions and not from the
        // input.
        svc.save_daily_plan(DAY, diet,
                            {{MealTypeEnum::KOLACJA_II, {{milk, 250.0, QString("row-a"), 2}}},
                             {MealTypeEnum::SNIADANIE,
                              {{bread, 80.0, std::nullopt, std::nullopt}, {milk, 0.0, QString("row-z"), 5}}}});

        const QList<MenuPlanProduct> rows = svc.get_daily_plan(DAY, diet);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].meal_type, QString("SNIADANIE")); // no position first
        QCOMPARE(*rows[0].product_id, bread);
        QCOMPARE(rows[0].amount_grams, 80.0);
        QVERIFY(!rows[0].row_uid.has_value());
        QCOMPARE(rows[1].meal_type, QString("KOLACJA_II")); // stored by member name
        QCOMPARE(*rows[1].row_uid, QString("row-a"));
        QCOMPARE(*rows[1].row_position, 2);
        QCOMPARE(svc.get_daily_plan(DAY, other).size(), 1);
        QCOMPARE(svc.get_daily_plan(OTHER_DAY, diet).size(), 1);

        // Only the saved diet gets an aggregate: dirty 1, not deleted, and selected stays null
        // because saving a plan does not choose the diet.
        const auto sync = f.sync_row(DAY, diet);
        QVERIFY(sync.has_value());
        QCOMPARE(sync->dirty, 1);
        QCOMPARE(sync->deleted, 0);
        QVERIFY(!sync->selected.has_value());
        QVERIFY(!f.sync_row(DAY, other).has_value());

        // Published once, after the commit: another connection already sees the rows.
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
        // publisher_in_transaction false, together with the probe value, shows the scope goes out
        // after the commit and not inside the transaction.
        QVERIFY(!f.published()[0].publisher_in_transaction);
        QCOMPARE(f.published()[0].probe, QString("3"));
    }

    void amounts_that_are_not_stored_data()
    {
        // Each row is one amount the save must drop: zero, negative, missing, NaN and infinity.
        QTest::addColumn<std::optional<double>>("amount");
        QTest::newRow("zero") << std::optional<double>(0.0);
        QTest::newRow("negative") << std::optional<double>(-5.0);
        QTest::newRow("missing") << std::optional<double>();
        QTest::newRow("not a number") << std::optional<double>(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinite") << std::optional<double>(std::numeric_limits<double>::infinity());
    }

    void amounts_that_are_not_stored()
    {
        // Every amount of the save is nothing to issue: the rows go, the
        // aggregate is still marked dirty (also a tombstoned one revives) and
        // the scope published.
        QFETCH(std::optional<double>, amount);
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 milk = f.add_product("Mleko");
        f.add_plan(DAY, diet, "OBIAD", milk, 100);
        // add_sync takes dirty, deleted, selected in that order: a clean, tombstoned aggregate
        // whose selected is 1.
        f.add_sync(DAY, diet, 0, 1, 1);

        MenuService svc(&f.session());
        svc.save_daily_plan(DAY, diet, {{MealTypeEnum::OBIAD, {{milk, amount, std::nullopt, std::nullopt}}}});

        QCOMPARE(f.count("menu_plan_products"), 0);
        const auto sync = f.sync_row(DAY, diet);
        QCOMPARE(sync->dirty, 1);
        QCOMPARE(sync->deleted, 0);
        QCOMPARE(*sync->selected, 1); // the census's choice is left alone
        QCOMPARE(f.count("day_plan_sync"), 1);
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
    }

    void plan_order_puts_unpositioned_rows_first()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Jabłko");
        f.add_plan(DAY, diet, "OBIAD", p, 1, 3);
        f.add_plan(DAY, diet, "OBIAD", p, 2, std::nullopt);
        f.add_plan(DAY, diet, "OBIAD", p, 3, 1);
        f.add_plan(DAY, diet, "OBIAD", p, 4, 3);
        f.add_plan(DAY, diet, "OBIAD", p, 5, std::nullopt);
        f.add_plan(DAY, diet, "OBIAD", p, 6, 0);

        MenuService svc(&f.session());
        QList<double> order;
        for (const MenuPlanProduct& row : svc.get_daily_plan(DAY, diet)) {
            order << row.amount_grams;
        }
        // Positions were 3, none, 1, 3, none, 0 for amounts 1..6; unpositioned rows come first (2,
        // 5), then positions 0, 1, 3, 3 (6, 3, 1, 4), ties kept in insertion order.
        QCOMPARE(order, (QList<double>{2, 5, 6, 3, 1, 4}));
    }

    void failed_save_keeps_old_plan_and_publishes_nothing()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Mleko");
        f.add_plan(DAY, diet, "OBIAD", p, 100);
        // The trigger aborts every insert into day_plan_sync, making the aggregate write fail
        // inside the save; the checks then show the whole save was undone.
        f.session().exec("CREATE TRIGGER refuse BEFORE INSERT ON day_plan_sync BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");

        MenuService svc(&f.session());
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError,
                                 svc.save_daily_plan(DAY, diet, {{MealTypeEnum::OBIAD, {{p, 5.0, {}, {}}}}}));
        // After the exception the session is left with no open transaction, nothing is published
        // and the old 100 g row is still there.
        QVERIFY(!f.session().in_transaction());
        QCOMPARE(f.scopes(), QStringList{});
        const QList<MenuPlanProduct> rows = svc.get_daily_plan(DAY, diet);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].amount_grams, 100.0);
    }

    void service_with_its_own_session_commits()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Mleko");
        {
            // A service built without a session uses its own; the fixture then sees the row and
            // the scope, so that save committed and published by itself.
            MenuService own;
            own.save_daily_plan(DAY, diet, {{MealTypeEnum::OBIAD, {{p, 120.0, {}, {}}}}});
        }
        QCOMPARE(f.count("menu_plan_products", {{"date", DAY}, {"diet_id", diet}}), 1);
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
    }

    // ---- delete_daily_plan ----

    void delete_day_removes_everything_of_the_date()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("KPZ", "P02");
        const qint64 p = f.add_product("Mleko");
        // Every kind of day data is seeded on both dates so the checks can show only DAY is
        // cleared.
        for (const QString& date : {DAY, OTHER_DAY}) {
            f.add_plan(date, a, "OBIAD", p, 100);
            f.add_census(date, a, 3, 1);
            f.add_text(date, b, "OBIAD", "Obiad", "Zupa");
            f.add_correction(date, "OBIAD", p, "3 l");
            f.add_sync(date, a, 0, 0, 1);
        }
        // A correction aggregate exists only for DAY; the delete tombstones it and creates none
        // for OTHER_DAY.
        f.session().exec("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 0, 0)", {DAY});

        MenuService svc(&f.session());
        svc.delete_daily_plan(DAY);

        for (const char* table : {"menu_plan_products", "daily_diet_census", "menu_dish_texts", "warehouse_corrections"}) {
            QCOMPARE(f.count(table, {{"date", DAY}}), 0);
            QCOMPARE(f.count(table, {{"date", OTHER_DAY}}), 1);
        }
        // Diet a's DAY aggregate is tombstoned and marked dirty; OTHER_DAY's stays clean at dirty
        // 0, deleted 0.
        const auto sync = f.sync_row(DAY, a);
        QCOMPARE(sync->deleted, 1);
        QCOMPARE(sync->dirty, 1);
        QVERIFY(!f.sync_row(DAY, b).has_value()); // none is created
        QCOMPARE(f.sync_row(OTHER_DAY, a)->deleted, 0);
        QCOMPARE(f.sync_row(OTHER_DAY, a)->dirty, 0);
        QCOMPARE(f.correction_sync_row(DAY)->deleted, 1);
        QCOMPARE(f.correction_sync_row(DAY)->dirty, 1);
        QVERIFY(!f.correction_sync_row(OTHER_DAY).has_value());
        QCOMPARE(f.scopes(), QStringList{"day_plans"});

        // Nothing recorded any more and no data: nothing is selected.
        QCOMPARE(svc.get_selected_diet_ids(DAY), QSet<qint64>{});

        // A later census revives the tombstoned aggregates.
        svc.save_daily_census(DAY, CensusMap{{a, {2, 0}}});
        QCOMPARE(f.sync_row(DAY, a)->deleted, 0);
        // Selected becomes 1 because a is in the new census.
        QCOMPARE(*f.sync_row(DAY, a)->selected, 1);
        QCOMPARE(svc.get_selected_diet_ids(DAY), ids({a}));
    }

    // ---- save_daily_census ----

    void census_marks_every_affected_diet()
    {
        ServicesFixture f;
        const qint64 ward = f.add_diet("KPZ", "P01");
        const qint64 ward_unchosen = f.add_diet("KPZ", "P02");
        // Diets made with a last argument of 1 get no aggregate from the census unless one already
        // exists for the date, and the SYSTEM diet gets none either.
        const qint64 individual = f.add_diet("Kowalski", "Bezglutenowa", true);
        const qint64 deleted = f.add_diet("KPZ", "P09", false, std::nullopt, 0, 1);
        const qint64 deleted_with_row = f.add_diet("KPZ", "P08", false, std::nullopt, 0, 1);
        const qint64 caregivers = f.add_diet("SYSTEM", "Opiekunowie");
        f.add_sync(DAY, deleted_with_row, 0, 1, 1); // an existing (tombstoned) aggregate of the date
        f.add_census(DAY, ward_unchosen, 9, 9);     // no longer chosen: removed
        f.add_census(DAY, ward, 1, 1);
        f.add_census(DAY, ward, 8, 8); // several rows of one diet: one is updated
        f.add_census(OTHER_DAY, ward_unchosen, 4, 4);
        // The probe counts DAY aggregates with a recorded choice at publication; 4 are expected,
        // matching the rows checked below.
        f.set_probe([](db::Session& s) {
            return s.scalar("SELECT COUNT(*) FROM day_plan_sync WHERE date = ? AND selected IS NOT NULL", {DAY})
                ->toString();
        });

        MenuService svc(&f.session());
        svc.save_daily_census(DAY, CensusMap{{ward, {12, 2}}, {individual, {1, 0}}});

        struct Expect {
            qint64 diet;
            std::optional<int> selected; // nullopt: no sync row at all
        };
        // Chosen diets get selected 1; diets that had census data or an existing aggregate but are
        // not chosen get 0; the rest get no row; every row present is dirty and not deleted.
        for (const Expect& e : {Expect{ward, 1}, Expect{ward_unchosen, 0}, Expect{individual, 1},
                                Expect{deleted_with_row, 0}, Expect{deleted, std::nullopt},
                                Expect{caregivers, std::nullopt}}) {
            const auto sync = f.sync_row(DAY, e.diet);
            QCOMPARE(sync.has_value(), e.selected.has_value());
            if (sync.has_value()) {
                QCOMPARE(sync->selected, e.selected);
                QCOMPARE(sync->dirty, 1);
                QCOMPARE(sync->deleted, 0);
            }
        }
        // Four aggregates: ward, ward_unchosen, individual and deleted_with_row.
        QCOMPARE(f.count("day_plan_sync", {{"date", DAY}}), 4);

        const CensusMap census = svc.get_daily_census(DAY);
        QCOMPARE(census.size(), 2);
        QCOMPARE(census.value(ward), (CensusCounts{12, 2}));
        QCOMPARE(census.value(individual), (CensusCounts{1, 0}));
        QCOMPARE(f.count("daily_diet_census", {{"date", DAY}, {"diet_id", ward_unchosen}}), 0);
        QCOMPARE(f.count("daily_diet_census", {{"date", OTHER_DAY}}), 1);
        // The duplicate row of one diet does not shadow the saved counts.
        QCOMPARE(f.count("daily_diet_census", {{"date", DAY}, {"diet_id", ward}}), 1);

        // Once choices are recorded, get_selected_diet_ids and get_diets_with_data both return the
        // chosen set.
        QCOMPARE(svc.get_selected_diet_ids(DAY), ids({ward, individual}));
        QCOMPARE(svc.get_diets_with_data(DAY), ids({ward, individual}));
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
        QCOMPARE(f.published()[0].probe, QString("4"));
    }

    void empty_census_chooses_nothing_without_fallback()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("KPZ", "P02");
        const qint64 p = f.add_product("Mleko");
        f.add_census(DAY, a, 5, 0);
        f.add_plan(DAY, b, "OBIAD", p, 100); // data alone no longer decides

        MenuService svc(&f.session());
        // An empty census removes DAY's census rows and records selected 0 for both a (census
        // data) and b (plan data), so the recorded empty choice overrides the data fallback.
        svc.save_daily_census(DAY, {});

        QCOMPARE(f.count("daily_diet_census", {{"date", DAY}}), 0);
        QCOMPARE(*f.sync_row(DAY, a)->selected, 0);
        QCOMPARE(*f.sync_row(DAY, b)->selected, 0);
        QCOMPARE(svc.get_selected_diet_ids(DAY), QSet<qint64>{});
        QCOMPARE(f.count("menu_plan_products"), 1); // the plan itself stays
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
    }

    void text_keyed_census()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("KPZ", "P02");
        MenuService svc(&f.session());
        // Keys are diet ids as text and counts may be text ("2" is read as 2).
        svc.save_daily_census(
            DAY, QVariantMap{{QString::number(a), QVariantMap{{"patients", 7}, {"caregivers", "2"}}},
                             {QString::number(b), QVariantMap{{"patients", 3}}}});
        QCOMPARE(svc.get_daily_census(DAY).value(a), (CensusCounts{7, 2}));
        QCOMPARE(svc.get_daily_census(DAY).value(b), (CensusCounts{3, 0})); // absent count is 0
        QCOMPARE(svc.get_selected_diet_ids(DAY), ids({a, b}));

        // The same shape as JSON, keys always text.
        svc.save_daily_census(DAY, QJsonObject{{QString::number(b), QJsonObject{{"patients", 11}, {"caregivers", 1}}}});
        QCOMPARE(svc.get_daily_census(DAY), (CensusMap{{b, {11, 1}}}));
        QCOMPARE(svc.get_selected_diet_ids(DAY), ids({b}));
    }

    void census_refused_before_writing_data()
    {
        // Each row pairs one bad key or entry with a valid entry for diet a; one bad pair must
        // reject the whole census.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("entry");
        const QVariant good = QVariantMap{{"patients", 1}};
        QTest::newRow("letters") << "siedem" << good;
        QTest::newRow("fraction") << "7.5" << good;
        QTest::newRow("empty key") << "" << good;
        // A key must be a whole number, so text carrying SQL is refused like any other word.
        QTest::newRow("sql in key") << "7; DROP TABLE daily_diet_census" << good;
        QTest::newRow("count is a word") << "1" << QVariant(QVariantMap{{"patients", "dużo"}});
        QTest::newRow("count is a fraction") << "1" << QVariant(QVariantMap{{"caregivers", 1.5}});
        QTest::newRow("entry is not a map") << "1" << QVariant(QString("12"));
    }

    void census_refused_before_writing()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, entry);
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        f.add_census(DAY, a, 5, 1);
        MenuService svc(&f.session());
        // A valid entry next to the bad one must not be written either.
        const QVariantMap census{{QString::number(a), QVariantMap{{"patients", 9}}}, {key, entry}};
        try {
            svc.save_daily_census(DAY, census);
            QFAIL("the census was accepted");
        } catch (const ServiceError& e) {
            QVERIFY(!e.message().isEmpty());
            // what() carries the same text as message(), encoded in UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), e.message());
        }
        // Nothing changed: a keeps 5 and 1, no aggregate was made, the census table still has one
        // row and no scope was published.
        QCOMPARE(svc.get_daily_census(DAY).value(a), (CensusCounts{5, 1}));
        QCOMPARE(f.count("day_plan_sync"), 0);
        QCOMPARE(f.count("daily_diet_census"), 1);
        QCOMPARE(f.scopes(), QStringList{});
    }

    // ---- get_selected_diet_ids ----

    void selection_recorded_or_from_data_data()
    {
        // Sync rows: "diet:selected:deleted" with selected "n" for null.
        QTest::addColumn<QStringList>("sync_rows");
        QTest::addColumn<QList<qint64>>("expected"); // diet numbers 1..4
        // Data on the date: diet 1 census, diet 2 plan, diet 3 menu text; diet 4 none.
        QTest::newRow("recorded choice wins over data") << QStringList{"1:0:0", "4:1:0"} << QList<qint64>{4};
        QTest::newRow("recorded, nothing chosen") << QStringList{"1:0:0"} << QList<qint64>{};
        // With no aggregate rows, every diet with census, plan or text data on DAY is selected,
        // including diet 3, whose dish text is empty.
        QTest::newRow("nothing recorded: data decides") << QStringList{} << QList<qint64>{1, 2, 3};
        QTest::newRow("rows without a choice: data decides") << QStringList{"4:n:0"} << QList<qint64>{1, 2, 3};
        QTest::newRow("tombstoned choices are ignored") << QStringList{"4:1:1"} << QList<qint64>{1, 2, 3};
        // Only non-null, non-tombstoned choices count as recorded; once one exists the null rows
        // are ignored, so only diet 2 is selected.
        QTest::newRow("mixed null and recorded") << QStringList{"4:n:0", "2:1:0"} << QList<qint64>{2};
    }

    void selection_recorded_or_from_data()
    {
        QFETCH(QStringList, sync_rows);
        QFETCH(QList<qint64>, expected);
        ServicesFixture f;
        QList<qint64> diets;
        for (int i = 1; i <= 4; ++i) {
            diets << f.add_diet("KPZ", QString("P0%1").arg(i));
        }
        const qint64 p = f.add_product("Mleko");
        f.add_census(DAY, diets[0], 1, 0);
        f.add_plan(DAY, diets[1], "OBIAD", p, 10);
        f.add_text(DAY, diets[2], "OBIAD", "Obiad", "");
        f.add_census(OTHER_DAY, diets[3], 1, 0); // another date never counts
        for (const QString& row : sync_rows) {
            const QStringList parts = row.split(':');
            // parts[0] is the 1-based diet number, parts[2] the deleted flag, parts[1] the choice
            // or "n" for a null QVariant.
            f.add_sync(DAY, diets[parts[0].toInt() - 1], 0, parts[2].toInt(),
                       parts[1] == "n" ? QVariant() : QVariant(parts[1].toInt()));
        }
        QSet<qint64> want;
        for (qint64 n : expected) {
            want.insert(diets[n - 1]);
        }
        MenuService svc(&f.session());
        QCOMPARE(svc.get_selected_diet_ids(DAY), want);
        // In every case get_diets_with_data returns the same set as get_selected_diet_ids.
        QCOMPARE(svc.get_diets_with_data(DAY), want);
    }

    // ---- get_day_plan_grouped ----

    void grouped_plan_by_meal()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 milk = f.add_product("Mleko");
        // A product flagged deleted still shows its name in the grouped plan.
        const qint64 gone = f.add_product("Masło", {{"deleted", 1}});
        f.add_plan(DAY, diet, "OBIAD", milk, 200, 2);
        f.add_plan(DAY, diet, "OBIAD", 999, 50, 1);  // product record missing
        f.add_plan(DAY, diet, "OBIAD", milk, 0, 3);  // not above zero: skipped
        f.add_plan(DAY, diet, "SNIADANIE", gone, 10, 1);
        f.add_plan(DAY, diet, "KOLACJA", milk, -1, 1);

        MenuService svc(&f.session());
        const GroupedPlan grouped = svc.get_day_plan_grouped(DAY, diet);
        // KOLACJA drops out because its only row is -1 g; meals with rows above zero remain.
        QCOMPARE(grouped.keys(), (QList<MealTypeEnum>{MealTypeEnum::SNIADANIE, MealTypeEnum::OBIAD}));
        // OBIAD items follow position: 1 (missing product, 50 g) before 2 (Mleko, 200 g); the 0 g
        // row at position 3 is skipped.
        QCOMPARE(grouped.value(MealTypeEnum::OBIAD),
                 (QList<QPair<QString, double>>{{"(nieznany produkt)", 50.0}, {"Mleko", 200.0}}));
        QCOMPARE(grouped.value(MealTypeEnum::SNIADANIE), (QList<QPair<QString, double>>{{"Masło", 10.0}}));
    }

    // ---- get_upcoming_plans ----

    void upcoming_plans_from_today()
    {
        ServicesFixture f;
        const QDate today = QDate::currentDate();
        // Dates are built from today so the test holds whenever it runs.
        auto day = [&](int offset) { return today.addDays(offset).toString("yyyy-MM-dd"); };
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("ŻOLiM", "D03");
        const qint64 p = f.add_product("Mleko");
        f.add_plan(day(-1), a, "OBIAD", p, 10);
        f.add_plan(day(0), a, "OBIAD", p, 10);
        f.add_plan(day(0), a, "KOLACJA", p, 10); // same triple: listed once
        f.add_plan(day(3), b, "OBIAD", p, 10);
        f.add_plan(day(2), 777, "OBIAD", p, 10); // no such diet: left out
        f.add_plan(day(5), a, "OBIAD", p, 10);

        MenuService svc(&f.session());
        const QList<UpcomingPlan> plans = svc.get_upcoming_plans();
        // Yesterday's plan and the plan of the unknown diet 777 are left out; the rest come in
        // date order.
        QCOMPARE(plans, (QList<UpcomingPlan>{{day(0), "KPZ", "P01"}, {day(3), "ŻOLiM", "D03"}, {day(5), "KPZ", "P01"}}));
        // The argument caps the list: 2 keeps day 0 and day 3, and 0 returns nothing.
        QCOMPARE(svc.get_upcoming_plans(2).size(), 2);
        QCOMPARE(svc.get_upcoming_plans(2).last().date, day(3));
        QCOMPARE(svc.get_upcoming_plans(0).size(), 0);
    }

    // ---- get_planned_dates ----

    void planned_dates_join_plans_and_census()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("ŻOLiM", "D03");
        const qint64 p = f.add_product("Mleko");
        f.add_plan("2026-03-02", a, "OBIAD", p, 10);
        f.add_plan("2026-03-02", b, "OBIAD", p, 10); // one date, listed once
        f.add_census("2026-03-01", a, 4, 0);         // census only, counts even at 0 people
        f.add_census("2026-03-02", b, 0, 0);
        f.add_census("2026-02-27", 777, 1, 0);       // any diet, even a vanished one
        f.add_text("2026-03-05", a, "OBIAD", "Zupa", "Pomidorowa"); // a text alone marks nothing

        MenuService svc(&f.session());
        // Dates from plans and census are merged, listed once each in ascending order; the
        // text-only date is absent.
        QCOMPARE(svc.get_planned_dates(), (QStringList{"2026-02-27", "2026-03-01", "2026-03-02"}));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// sits in this .cpp.
QTEST_GUILESS_MAIN(TestMenuPlans)
#include "test_menu_plans.moc"
