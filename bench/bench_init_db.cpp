// Times init_db() on a current database of realistic size: the no-op path
// that every start of the application pays.
//
// Usage: bench_init_db [runs]   (default 11)
// Set VANTORELLE_BENCH_KEEP=1 to keep the generated database.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantorelle;

namespace {

// Sizes of the generated database. 730 days of 20 diets give 14 600 census rows, and from those 87
// 600 plan rows and 29 200 menu texts.
constexpr int PRODUCTS = 10000;
constexpr int DIETS = 20;
constexpr int DAYS = 730;

// Creates the schema with init_db first, then fills every table inside one transaction using
// set-based INSERT ... SELECT statements.
void build(const QString& path)
{
    db::init_db(path);
    db::Session s(path);
    db::Transaction tx(s);
    // A recursive CTE counts from 1 to PRODUCTS, and each column derives from i, e.g. i=31 gets
    // waste 1 and kcal 31.
    s.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO products (code, name, waste_percentage, kcal, protein_total, fat_total, carbs_total, "
               "minerals_json, uid, dirty, deleted) "
               "SELECT 'P' || i, 'Produkt ' || i, i % 30, i % 900, i % 40, i % 25, i % 80, "
               "'{\"sodium\": ' || (i % 500) || '}', lower(hex(randomblob(16))), 0, 0 FROM n"),
           {PRODUCTS});
    s.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, is_individual, uid, dirty, deleted) "
               "SELECT CASE WHEN i % 2 = 0 THEN 'KPZ' ELSE 'ŻOLiM' END, 'P' || printf('%02d', i) || ' Dieta', "
               "'{\"kcal_max\": 2200}', i, 0, lower(hex(randomblob(16))), 0, 0 FROM n"),
           {DIETS});
    // Every (day, diet): a census row, six plan rows, two menu texts and a
    // sync row; a few corrections per day.
    s.exec(QStringLiteral(
               "WITH RECURSIVE d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k < ? - 1) "
               "INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
               "SELECT date('2024-01-01', '+' || k || ' days'), t.id, 10 + (k + t.id) % 17, (k + t.id) % 3 "
               "FROM d, diet_types AS t"),
           {DAYS});
    // Each census row is crossed with the six meals, giving six plan rows per (day, diet). Product
    // ids wrap into 1..PRODUCTS, and row_position follows the meal's position.
    s.exec(QStringLiteral(
               "WITH meals(m, pos) AS (VALUES ('SNIADANIE', 0), ('DRUGIE_SNIADANIE', 1), ('OBIAD', 2), "
               "('PODWIECZOREK', 3), ('KOLACJA', 4), ('KOLACJA_II', 5)) "
               "INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, row_uid, row_position) "
               "SELECT c.date, c.diet_id, meals.m, 1 + (c.id * 7 + meals.pos) % ?, 50 + (c.id % 200), "
               "lower(hex(randomblob(16))), meals.pos FROM daily_diet_census AS c, meals"),
           {PRODUCTS});
    // Crossing the census with a two-name subquery gives two menu texts per census row.
    s.exec(QStringLiteral(
               "INSERT INTO menu_dish_texts (date, diet_id, meal_type, meal_title, dish_text) "
               "SELECT date, diet_id, m, '', 'Zupa dnia' FROM daily_diet_census, "
               "(SELECT 'SNIADANIE' AS m UNION ALL SELECT 'OBIAD')"));
    // Only census rows whose diet_id is at most 5 get a correction, one each, with a NULL row_uid.
    s.exec(QStringLiteral(
               "INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, row_uid) "
               "SELECT date, 'OBIAD', 1 + id % 100, '3 l', NULL FROM daily_diet_census WHERE diet_id <= 5"));
    // Joins census rows to their diets to make one sync row per census row. main later expects
    // exactly DIETS × DAYS of them.
    s.exec(QStringLiteral(
               "INSERT INTO day_plan_sync (date, diet_id, uid, updated_at, dirty, deleted, selected) "
               "SELECT c.date, c.diet_id, c.date || '__' || t.uid, '2025-01-01T00:00:00Z', 0, 0, 1 "
               "FROM daily_diet_census AS c JOIN diet_types AS t ON t.id = c.diet_id"));
    tx.commit();
    // Runs after the commit and folds the write-ahead log back into the database file, truncating
    // the log, so the timed runs start from the file alone.
    s.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Takes the element at size/2, the upper middle value for even counts; the default 11 runs pick
// index 5.
double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The table name is pasted into the SQL text. Only the fixed literals in this file are passed.
qint64 count(db::Session& s, const char* table)
{
    return s.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))->toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument converts to 0 and is clamped to 1; with no argument, 11 runs are
    // made.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;

    QTemporaryDir dir;
    // VANTORELLE_BENCH_KEEP=1 keeps the generated database for inspection.
    const bool keep = !qEnvironmentVariableIsEmpty("VANTORELLE_BENCH_KEEP");
    // With keep set, the directory survives exit and its path is printed below.
    dir.setAutoRemove(!keep);
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("diet_planner.db"));
    QElapsedTimer build_timer;
    build_timer.start();
    try {
        build(path);
    } catch (const db::DatabaseError& error) {
        std::fprintf(stderr, "build failed: %s\n", error.what());
        return 1;
    }
    const qint64 build_ms = build_timer.elapsed();
    if (keep) {
        std::printf("database kept at %s\n", qPrintable(path));
    }
    {
        db::Session s(path);
        std::printf("database: %lld products, %lld diets, %lld census rows, %lld plan rows, %lld menu texts, "
                    "%lld sync rows (built in %lld ms)\n",
                    count(s, "products"), count(s, "diet_types"), count(s, "daily_diet_census"),
                    count(s, "menu_plan_products"), count(s, "menu_dish_texts"), count(s, "day_plan_sync"),
                    build_ms);
    }

    db::init_db(path); // warm the page cache once
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // Every timed call runs on a database that init_db has already brought up to date, so the
        // times measure the path that changes nothing.
        db::init_db(path);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    {
        db::Session s(path);
        // A current database must keep every sync row, 20 × 730 = 14 600. A different count ends
        // the run with status 1.
        if (count(s, "day_plan_sync") != qint64(DIETS) * DAYS) {
            std::fprintf(stderr, "init_db() changed the sync rows of a current database\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("init_db() on a current database, %d runs: median %.2f ms, min %.2f ms, max %.2f ms\n", runs,
                ms[ms.size() / 2], ms.front(), ms.back());

    // Where the time goes: each step on one open session.
    std::vector<double> open_ms, tables_ms, columns_ms, sync_ms, names_ms;
    // Each run opens a fresh session and times the opening on its own. The later steps then run in
    // order on that session, each timed separately.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        db::Session s(path);
        open_ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        db::create_missing_tables(s);
        tables_ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        db::_ensure_columns(s);
        columns_ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        db::_ensure_sync_schema(s);
        sync_ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        db::_migrate_diet_hierarchy(s);
        names_ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("median per step: open %.2f ms, create tables %.2f ms, _ensure_columns %.2f ms, "
                "_ensure_sync_schema %.2f ms, _migrate_diet_hierarchy %.2f ms\n",
                median_of(open_ms), median_of(tables_ms), median_of(columns_ms), median_of(sync_ms),
                median_of(names_ms));
    return 0;
}
