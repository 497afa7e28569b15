/*
 * Holds the SQL that builds the local database and creates whichever of its tables are absent.
 * table_definitions keeps one fixed, ordered list of name and statement pairs. table_names and
 * create_missing_tables both read from that list, so they see the same tables in the same order.
 * create_missing_tables runs, inside one Transaction on the given Session, the statement of each
 * table that table_exists does not find. Most entity tables share the columns uid, updated_at,
 * dirty and deleted, with uid unique, while the per-day tables store a date string together with
 * diet, meal type or product ids.
 */
#include "core/database/schema.h"

#include "core/database/connection.h"

namespace vantorelle::db {

// Callers get a reference to one shared list and must not expect a fresh copy on each call.
const std::vector<std::pair<QString, QString>>& table_definitions()
{
    // The function-local static is built on the first call only; C++ makes that first
    // initialisation thread-safe. Each table named in a REFERENCES clause (products, dishes,
    // diet_types) comes earlier in the list than the tables pointing at it. The list also holds
    // two exceptions: day_plan_sync allows a uid of 80 characters against 36 elsewhere, and
    // sync_meta has no id column, being keyed by its collection text alone.
    static const std::vector<std::pair<QString, QString>> tables{
        {QStringLiteral("products"),
         QStringLiteral("CREATE TABLE products ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "code VARCHAR(50), "
                        "name VARCHAR(255) NOT NULL, "
                        "name_en VARCHAR(255), "
                        "name_systematic VARCHAR(255), "
                        "waste_percentage REAL, "
                        "energy_kj REAL, "
                        "kcal REAL, "
                        "energy_kj_1169 REAL, "
                        "energy_kcal_1169 REAL, "
                        "water REAL, "
                        "protein_total REAL, "
                        "protein_animal REAL, "
                        "protein_plant REAL, "
                        "protein_1169 REAL, "
                        "fat_total REAL, "
                        "fat_saturated REAL, "
                        "carbs_total REAL, "
                        "carbs_digestible REAL, "
                        "fiber REAL, "
                        "ash REAL, "
                        "cholesterol REAL, "
                        "allergens VARCHAR(255), "
                        "order_category VARCHAR(64), "
                        "minerals_json TEXT, "
                        "vitamins_json TEXT, "
                        "fatty_acids_saturated_json TEXT, "
                        "fatty_acids_monounsaturated_json TEXT, "
                        "fatty_acids_polyunsaturated_json TEXT, "
                        "amino_acids_json TEXT, "
                        "carbs_detail_json TEXT, "
                        "energy_percent_json TEXT, "
                        "uid VARCHAR(36), "
                        "updated_at VARCHAR(40), "
                        "dirty INTEGER, "
                        "deleted INTEGER, "
                        "UNIQUE (uid))")},
        {QStringLiteral("dishes"),
         QStringLiteral("CREATE TABLE dishes ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "name VARCHAR(255) NOT NULL, "
                        "recipe_instructions TEXT, "
                        "uid VARCHAR(36), "
                        "updated_at VARCHAR(40), "
                        "dirty INTEGER, "
                        "deleted INTEGER, "
                        "UNIQUE (uid))")},
        {QStringLiteral("dish_ingredients"),
         QStringLiteral("CREATE TABLE dish_ingredients ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "dish_id INTEGER REFERENCES dishes (id), "
                        "product_id INTEGER REFERENCES products (id), "
                        "amount_grams REAL NOT NULL)")},
        {QStringLiteral("diet_types"),
         QStringLiteral("CREATE TABLE diet_types ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "ward_name VARCHAR(100) NOT NULL, "
                        "diet_name VARCHAR(100) NOT NULL, "
                        "norms_json TEXT, "
                        "sort_order INTEGER, "
                        "is_individual INTEGER, "
                        "uid VARCHAR(36), "
                        "updated_at VARCHAR(40), "
                        "dirty INTEGER, "
                        "deleted INTEGER, "
                        "UNIQUE (uid))")},
        {QStringLiteral("menu_plan_products"),
         QStringLiteral("CREATE TABLE menu_plan_products ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "diet_id INTEGER REFERENCES diet_types (id), "
                        "meal_type VARCHAR(16) NOT NULL, "
                        "product_id INTEGER REFERENCES products (id), "
                        "amount_grams REAL NOT NULL, "
                        "row_uid VARCHAR(36), "
                        "row_position INTEGER)")},
        {QStringLiteral("daily_diet_census"),
         QStringLiteral("CREATE TABLE daily_diet_census ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "diet_id INTEGER REFERENCES diet_types (id), "
                        "patient_count INTEGER, "
                        "caregiver_count INTEGER)")},
        {QStringLiteral("warehouse_corrections"),
         QStringLiteral("CREATE TABLE warehouse_corrections ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "meal_type VARCHAR(16) NOT NULL, "
                        "product_id INTEGER REFERENCES products (id), "
                        "corrected_text VARCHAR(40), "
                        "row_uid VARCHAR(36))")},
        {QStringLiteral("day_correction_sync"),
         QStringLiteral("CREATE TABLE day_correction_sync ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "updated_at VARCHAR(40), "
                        "dirty INTEGER, "
                        "deleted INTEGER, "
                        "UNIQUE (date))")},
        {QStringLiteral("menu_dish_texts"),
         QStringLiteral("CREATE TABLE menu_dish_texts ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "diet_id INTEGER REFERENCES diet_types (id), "
                        "meal_type VARCHAR(16) NOT NULL, "
                        "meal_title TEXT, "
                        "dish_text TEXT)")},
        {QStringLiteral("day_plan_sync"),
         QStringLiteral("CREATE TABLE day_plan_sync ("
                        "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                        "date VARCHAR(10) NOT NULL, "
                        "diet_id INTEGER NOT NULL REFERENCES diet_types (id), "
                        "uid VARCHAR(80), "
                        "updated_at VARCHAR(40), "
                        "dirty INTEGER, "
                        "deleted INTEGER, "
                        "selected INTEGER, "
                        "UNIQUE (uid))")},
        {QStringLiteral("sync_meta"),
         QStringLiteral("CREATE TABLE sync_meta ("
                        "collection VARCHAR(64) NOT NULL PRIMARY KEY, "
                        "cursor VARCHAR(40))")},
    };
    // The reference stays valid for the rest of the program because it points at the static.
    return tables;
}

// The names come out in the same order as the statements, because both are read from the one list.
QStringList table_names()
{
    QStringList names;
    // Only the name is used here; the statement in the pair is ignored.
    for (const auto& [name, sql] : table_definitions()) {
        names << name;
    }
    return names;
}

// This is the only place the CREATE statements run, and each runs at most once per call.
void create_missing_tables(Session& session)
{
    // The transaction is opened before the first existence check, so the checks and the creates
    // share it.
    Transaction tx(session);
    // The loop follows list order, so a referenced table is created before any table that refers
    // to it.
    for (const auto& [name, sql] : table_definitions()) {
        // An existing table is never compared with its statement, so a column added to a
        // definition here does not reach a table that is already there. A second call finds every
        // table and executes nothing.
        if (!table_exists(session, name)) {
            session.exec(sql);
        }
    }
    // Commit is reached only after the loop completes; an exception thrown by exec or table_exists
    // skips it.
    tx.commit();
}

} // namespace vantorelle::db
