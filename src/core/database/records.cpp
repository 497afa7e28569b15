/*
 * Builds plain value records from query rows and parses their JSON text columns. Every from_record
 * starts from a default record and copies in only the columns the row carries, through the Row
 * readers below, so a narrower SELECT leaves the other fields at their header defaults. The
 * readers differ in how they treat SQL NULL, which decides whether a field keeps its default,
 * becomes zero or empty text, or becomes nullopt.
 */
#include "core/database/records.h"

#include <QJsonDocument>
#include <QSqlField>
#include <QVariant>

namespace vantorelle {

QJsonObject parse_json_map(const QString& text)
{
    // Whitespace-only text is treated like empty and never reaches the parser.
    if (text.trimmed().isEmpty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error and valid JSON that is not an object, such as "[1,2]" or "3", both give an
    // empty object, which callers cannot tell apart from a stored "{}".
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return {};
    }
    return doc.object();
}

namespace {

// Small readers that leave the default in place when the column is absent
// from the selection, and map SQL NULL to the record's notion of "unset".
class Row {
public:
    // Keeps a reference to the record, not a copy, so a Row must not outlive it; each from_record
    // uses its Row only within its own call.
    explicit Row(const QSqlRecord& record) : m_record(record) {}

    bool has(const char* column) const { return m_record.indexOf(QLatin1String(column)) >= 0; }
    QVariant value(const char* column) const { return m_record.value(QLatin1String(column)); }

    // The integer readers leave out untouched on NULL, so a NULL dirty keeps its default 1 and a
    // NULL id keeps 0.
    void read(const char* column, qint64& out) const
    {
        if (has(column) && !value(column).isNull()) {
            out = value(column).toLongLong();
        }
    }
    void read(const char* column, int& out) const
    {
        if (has(column) && !value(column).isNull()) {
            out = value(column).toInt();
        }
    }
    // Unlike the integer readers, NULL sets 0.0 instead of keeping the default; with the current
    // defaults of 0.0 the two behave alike, but a nonzero default would be overwritten.
    void read(const char* column, double& out) const
    {
        if (has(column)) {
            out = value(column).isNull() ? 0.0 : value(column).toDouble();
        }
    }
    void read(const char* column, QString& out) const
    {
        // NULL gives a null QString, not the field's default: a NULL minerals_json reads as empty
        // text instead of "{}", which parse_json_map still turns into an empty object.
        if (has(column)) {
            out = value(column).isNull() ? QString() : value(column).toString();
        }
    }
    void read(const char* column, std::optional<QString>& out) const
    {
        // The optional readers assign whenever the column is present: NULL becomes nullopt and any
        // other value, empty text or 0 included, is kept, so NULL and empty stay distinguishable.
        if (has(column)) {
            const QVariant v = value(column);
            out = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        }
    }
    void read(const char* column, std::optional<qint64>& out) const
    {
        if (has(column)) {
            const QVariant v = value(column);
            out = v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
        }
    }
    void read(const char* column, std::optional<int>& out) const
    {
        if (has(column)) {
            const QVariant v = value(column);
            out = v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
        }
    }

private:
    const QSqlRecord& m_record;
};

} // namespace

// Fields are read by column name, so a column aliased differently in the query is skipped and its
// field keeps its default.
Product Product::from_record(const QSqlRecord& record)
{
    Row r(record);
    Product p;
    r.read("id", p.id);
    r.read("code", p.code);
    r.read("name", p.name);
    r.read("name_en", p.name_en);
    r.read("name_systematic", p.name_systematic);
    r.read("waste_percentage", p.waste_percentage);
    r.read("energy_kj", p.energy_kj);
    r.read("kcal", p.kcal);
    r.read("energy_kj_1169", p.energy_kj_1169);
    r.read("energy_kcal_1169", p.energy_kcal_1169);
    r.read("water", p.water);
    r.read("protein_total", p.protein_total);
    r.read("protein_animal", p.protein_animal);
    r.read("protein_plant", p.protein_plant);
    r.read("protein_1169", p.protein_1169);
    r.read("fat_total", p.fat_total);
    r.read("fat_saturated", p.fat_saturated);
    r.read("carbs_total", p.carbs_total);
    r.read("carbs_digestible", p.carbs_digestible);
    r.read("fiber", p.fiber);
    r.read("ash", p.ash);
    r.read("cholesterol", p.cholesterol);
    r.read("allergens", p.allergens);
    r.read("order_category", p.order_category);
    r.read("minerals_json", p.minerals_json);
    r.read("vitamins_json", p.vitamins_json);
    r.read("fatty_acids_saturated_json", p.fatty_acids_saturated_json);
    r.read("fatty_acids_monounsaturated_json", p.fatty_acids_monounsaturated_json);
    r.read("fatty_acids_polyunsaturated_json", p.fatty_acids_polyunsaturated_json);
    r.read("amino_acids_json", p.amino_acids_json);
    r.read("carbs_detail_json", p.carbs_detail_json);
    r.read("energy_percent_json", p.energy_percent_json);
    r.read("uid", p.uid);
    r.read("updated_at", p.updated_at);
    r.read("dirty", p.dirty);
    r.read("deleted", p.deleted);
    return p;
}

Dish Dish::from_record(const QSqlRecord& record)
{
    Row r(record);
    Dish d;
    r.read("id", d.id);
    r.read("name", d.name);
    r.read("recipe_instructions", d.recipe_instructions);
    r.read("uid", d.uid);
    r.read("updated_at", d.updated_at);
    r.read("dirty", d.dirty);
    r.read("deleted", d.deleted);
    return d;
}

DishIngredient DishIngredient::from_record(const QSqlRecord& record)
{
    Row r(record);
    DishIngredient i;
    r.read("id", i.id);
    r.read("dish_id", i.dish_id);
    r.read("product_id", i.product_id);
    r.read("amount_grams", i.amount_grams);
    return i;
}

DietType DietType::from_record(const QSqlRecord& record)
{
    Row r(record);
    DietType d;
    r.read("id", d.id);
    r.read("ward_name", d.ward_name);
    r.read("diet_name", d.diet_name);
    r.read("norms_json", d.norms_json);
    r.read("sort_order", d.sort_order);
    r.read("is_individual", d.is_individual);
    r.read("uid", d.uid);
    r.read("updated_at", d.updated_at);
    r.read("dirty", d.dirty);
    r.read("deleted", d.deleted);
    return d;
}

MenuPlanProduct MenuPlanProduct::from_record(const QSqlRecord& record)
{
    Row r(record);
    MenuPlanProduct m;
    r.read("id", m.id);
    r.read("date", m.date);
    r.read("diet_id", m.diet_id);
    // meal_type is copied as text without checking that it names a meal; meal_from_name gives
    // nullopt for anything else.
    r.read("meal_type", m.meal_type);
    r.read("product_id", m.product_id);
    r.read("amount_grams", m.amount_grams);
    r.read("row_uid", m.row_uid);
    r.read("row_position", m.row_position);
    return m;
}

DailyDietCensus DailyDietCensus::from_record(const QSqlRecord& record)
{
    Row r(record);
    DailyDietCensus c;
    r.read("id", c.id);
    r.read("date", c.date);
    r.read("diet_id", c.diet_id);
    r.read("patient_count", c.patient_count);
    r.read("caregiver_count", c.caregiver_count);
    return c;
}

WarehouseCorrection WarehouseCorrection::from_record(const QSqlRecord& record)
{
    Row r(record);
    WarehouseCorrection w;
    r.read("id", w.id);
    r.read("date", w.date);
    r.read("meal_type", w.meal_type);
    r.read("product_id", w.product_id);
    r.read("corrected_text", w.corrected_text);
    r.read("row_uid", w.row_uid);
    return w;
}

DayCorrectionSync DayCorrectionSync::from_record(const QSqlRecord& record)
{
    Row r(record);
    DayCorrectionSync s;
    r.read("id", s.id);
    r.read("date", s.date);
    r.read("updated_at", s.updated_at);
    r.read("dirty", s.dirty);
    r.read("deleted", s.deleted);
    return s;
}

MenuDishText MenuDishText::from_record(const QSqlRecord& record)
{
    Row r(record);
    MenuDishText t;
    r.read("id", t.id);
    r.read("date", t.date);
    r.read("diet_id", t.diet_id);
    r.read("meal_type", t.meal_type);
    r.read("meal_title", t.meal_title);
    r.read("dish_text", t.dish_text);
    return t;
}

DayPlanSync DayPlanSync::from_record(const QSqlRecord& record)
{
    Row r(record);
    DayPlanSync s;
    r.read("id", s.id);
    r.read("date", s.date);
    r.read("diet_id", s.diet_id);
    r.read("uid", s.uid);
    r.read("updated_at", s.updated_at);
    r.read("dirty", s.dirty);
    r.read("deleted", s.deleted);
    // selected is optional: rows that existed when the migration added this column without a
    // default hold NULL and read as nullopt.
    r.read("selected", s.selected);
    return s;
}

SyncMeta SyncMeta::from_record(const QSqlRecord& record)
{
    Row r(record);
    SyncMeta m;
    // collection is plain text, so a NULL reads as an empty string, while cursor keeps NULL apart
    // as nullopt.
    r.read("collection", m.collection);
    r.read("cursor", m.cursor);
    return m;
}

} // namespace vantorelle
