/*
 * Declares one value struct per table, each with the defaults used when a row lacks a column, and
 * a static from_record that fills it from a query row. Optional fields mark columns where SQL NULL
 * must stay distinct from empty text or zero. The _json fields hold raw JSON text; the get_
 * methods parse it on every call into a QJsonObject and cache nothing.
 */
#pragma once

// Plain value records of the eleven tables. A record is a copy of a row:
// nothing stays attached to a connection, so callers re-read after a write.

#include <QJsonObject>
#include <QSqlRecord>
#include <QString>

#include <optional>

namespace vantorelle {

// Parses the text of a "_json" column; empty, null or malformed text, or
// anything that is not a JSON object, reads as an empty map.
QJsonObject parse_json_map(const QString& text);

struct Product {
    qint64 id = 0;
    std::optional<QString> code;
    QString name;
    std::optional<QString> name_en;
    std::optional<QString> name_systematic;
    double waste_percentage = 0.0;
    double energy_kj = 0.0;
    double kcal = 0.0;
    double energy_kj_1169 = 0.0;
    double energy_kcal_1169 = 0.0;
    double water = 0.0;
    double protein_total = 0.0;
    double protein_animal = 0.0;
    double protein_plant = 0.0;
    double protein_1169 = 0.0;
    double fat_total = 0.0;
    double fat_saturated = 0.0;
    double carbs_total = 0.0;
    double carbs_digestible = 0.0;
    double fiber = 0.0;
    double ash = 0.0;
    double cholesterol = 0.0;
    std::optional<QString> allergens;
    std::optional<QString> order_category;
    // Defaults to "{}" so that a product built in code has parseable maps; reading a NULL column
    // replaces this with empty text, which parses to the same empty object.
    QString minerals_json = QStringLiteral("{}");
    QString vitamins_json = QStringLiteral("{}");
    QString fatty_acids_saturated_json = QStringLiteral("{}");
    QString fatty_acids_monounsaturated_json = QStringLiteral("{}");
    QString fatty_acids_polyunsaturated_json = QStringLiteral("{}");
    QString amino_acids_json = QStringLiteral("{}");
    QString carbs_detail_json = QStringLiteral("{}");
    QString energy_percent_json = QStringLiteral("{}");
    std::optional<QString> uid;
    std::optional<QString> updated_at;
    // Starts at 1, so a record built in code counts as changed until something sets it to 0;
    // deleted 0 means the row is live.
    int dirty = 1;
    int deleted = 0;

    // Each getter parses the text again, so a caller reading several keys can keep the result
    // instead of calling repeatedly.
    QJsonObject get_minerals() const { return parse_json_map(minerals_json); }
    QJsonObject get_vitamins() const { return parse_json_map(vitamins_json); }
    QJsonObject get_fatty_acids_saturated() const { return parse_json_map(fatty_acids_saturated_json); }
    QJsonObject get_fatty_acids_monounsaturated() const { return parse_json_map(fatty_acids_monounsaturated_json); }
    QJsonObject get_fatty_acids_polyunsaturated() const { return parse_json_map(fatty_acids_polyunsaturated_json); }
    QJsonObject get_amino_acids() const { return parse_json_map(amino_acids_json); }
    QJsonObject get_carbs_detail() const { return parse_json_map(carbs_detail_json); }
    QJsonObject get_energy_percent() const { return parse_json_map(energy_percent_json); }

    // Reads a row selected with "SELECT * FROM products" (or any subset of
    // its columns; absent columns keep their defaults).
    static Product from_record(const QSqlRecord& record);
};

struct Dish {
    qint64 id = 0;
    QString name;
    std::optional<QString> recipe_instructions;
    std::optional<QString> uid;
    std::optional<QString> updated_at;
    int dirty = 1;
    int deleted = 0;

    static Dish from_record(const QSqlRecord& record);
};

struct DishIngredient {
    qint64 id = 0;
    // NULL foreign keys read as nullopt rather than 0, so a missing dish or product is visible to
    // the caller.
    std::optional<qint64> dish_id;
    std::optional<qint64> product_id;
    double amount_grams = 0.0;

    static DishIngredient from_record(const QSqlRecord& record);
};

struct DietType {
    qint64 id = 0;
    QString ward_name;
    QString diet_name;
    // Same rule as the product maps: defaults to "{}", which a NULL column turns into empty text.
    QString norms_json = QStringLiteral("{}");
    // The migration that added this column copied each row's id into it.
    int sort_order = 0;
    // Nonzero for an individual diet; the diet hierarchy migration leaves the names of such diets
    // unchanged.
    int is_individual = 0;
    std::optional<QString> uid;
    std::optional<QString> updated_at;
    int dirty = 1;
    int deleted = 0;

    QJsonObject get_norms() const { return parse_json_map(norms_json); }

    static DietType from_record(const QSqlRecord& record);
};

struct MenuPlanProduct {
    qint64 id = 0;
    QString date;
    std::optional<qint64> diet_id;
    QString meal_type; // member name, e.g. "OBIAD"
    std::optional<qint64> product_id;
    double amount_grams = 0.0;
    std::optional<QString> row_uid;
    // NULL on rows that existed before the migration added these columns without a default.
    std::optional<int> row_position;

    static MenuPlanProduct from_record(const QSqlRecord& record);
};

struct DailyDietCensus {
    qint64 id = 0;
    QString date;
    std::optional<qint64> diet_id;
    int patient_count = 0;
    int caregiver_count = 0;

    static DailyDietCensus from_record(const QSqlRecord& record);
};

struct WarehouseCorrection {
    qint64 id = 0;
    QString date;
    QString meal_type;
    std::optional<qint64> product_id;
    QString corrected_text;
    std::optional<QString> row_uid;

    static WarehouseCorrection from_record(const QSqlRecord& record);
};

struct DayCorrectionSync {
    qint64 id = 0;
    QString date;
    std::optional<QString> updated_at;
    int dirty = 1;
    int deleted = 0;

    static DayCorrectionSync from_record(const QSqlRecord& record);
};

struct MenuDishText {
    qint64 id = 0;
    QString date;
    std::optional<qint64> diet_id;
    QString meal_type;
    QString meal_title;
    QString dish_text;

    static MenuDishText from_record(const QSqlRecord& record);
};

struct DayPlanSync {
    qint64 id = 0;
    QString date;
    // A plain integer, unlike diet_id in the other day records: a NULL reads as 0 rather than
    // nullopt.
    qint64 diet_id = 0;
    std::optional<QString> uid;
    std::optional<QString> updated_at;
    int dirty = 1;
    int deleted = 0;
    // nullopt when the column is NULL, kept apart from a stored 0.
    std::optional<int> selected;

    static DayPlanSync from_record(const QSqlRecord& record);
};

struct SyncMeta {
    QString collection;
    // nullopt when no cursor is stored; empty text is a distinct stored value.
    std::optional<QString> cursor;

    static SyncMeta from_record(const QSqlRecord& record);
};

} // namespace vantorelle
