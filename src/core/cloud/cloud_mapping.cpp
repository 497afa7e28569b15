/*
 * Converts local database rows for products, diet types, dishes, day plans and warehouse
 * corrections into plain field maps for cloud documents, and writes pulled documents back into
 * those tables. The builders only read rows and return FieldMap values; each applier takes a
 * document's fields, refuses when the matching local row is dirty, inserts a default row when none
 * exists, then updates the columns and clears the dirty flag. Day plans, dishes and corrections
 * are aggregates whose child rows are deleted and reinserted from the document. Product and diet
 * references are resolved through the uid-to-id maps from product_id_by_uid and diet_id_by_uid,
 * and unknown references are dropped on apply. The _unresolved_* functions list the uids a
 * document names that those maps lack, and return nothing when a dirty local row would block the
 * apply anyway.
 */
#include "core/cloud/cloud_mapping.h"

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <map>
#include <optional>

namespace vantorelle::cloud_mapping {

namespace {

// Used both as a document key and as a column name, as is UPDATED_AT.
const QString DELETED = QStringLiteral("deleted");
const QString UPDATED_AT = QStringLiteral("updated_at");

// Columns of the product document, by the kind of value they carry.
const QStringList PRODUCT_TEXT_FIELDS = {
    QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("name_en"), QStringLiteral("name_systematic"),
    QStringLiteral("allergens"), QStringLiteral("order_category"),
};

// A product field counts as text when it is in the list above or ends in "_json"; every other
// product field is treated as a number by _apply_product.
bool is_product_text_field(const QString& name)
{
    return PRODUCT_TEXT_FIELDS.contains(name) || name.endsWith(QLatin1String("_json"));
}

// Null QVariants of a fixed type, so that a bound SQL NULL still carries the text, double or
// integer kind of its column.
QVariant null_text() { return QVariant(QMetaType::fromType<QString>()); }
QVariant null_double() { return QVariant(QMetaType::fromType<double>()); }
QVariant null_int() { return QVariant(QMetaType::fromType<qint64>()); }

// Empty text that binds as empty text, never as SQL NULL (a null QString does).
QString non_null(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// An absent optional becomes a document null, while a present value, even an empty one, stays
// text.
PlainValue plain_text(const std::optional<QString>& value)
{
    return value ? PlainValue(*value) : PlainValue(nullptr);
}

// A NULL column becomes a document null; any other stored value is sent as its text form.
PlainValue plain_of_variant(const QVariant& value)
{
    return value.isNull() ? PlainValue(nullptr) : PlainValue(value.toString());
}

// A pulled value converted for a column; nullopt when the value has a kind
// the column cannot take (such a field is skipped, the column keeps its value).
std::optional<QVariant> text_value(const PlainValue& v)
{
    // Strings become non-null text and a document null becomes a typed text NULL; numbers, bools,
    // lists and maps are refused.
    if (v.isString()) {
        return QVariant(non_null(v.toString()));
    }
    if (v.isNull()) {
        return null_text();
    }
    return std::nullopt;
}

std::optional<QVariant> number_value(const PlainValue& v)
{
    // NaN and infinities are refused, so the column keeps its old value; integers are widened, so
    // an integer 5 is stored as 5.0.
    if (v.isDouble()) {
        return std::isfinite(v.toDouble()) ? std::optional<QVariant>(QVariant(v.toDouble())) : std::nullopt;
    }
    if (v.isInteger()) {
        return QVariant(static_cast<double>(v.toInteger()));
    }
    if (v.isNull()) {
        return null_double();
    }
    return std::nullopt;
}

// Integers pass as they are; a finite double below 9e15 in magnitude, where every whole number is
// still exact, is truncated toward zero (3.9 gives 3, -2.5 gives -2); true and false give 1 and 0;
// anything else is refused.
std::optional<qint64> integer_of(const PlainValue& v)
{
    if (v.isInteger()) {
        return v.toInteger();
    }
    if (v.isDouble() && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 9.0e15) {
        return static_cast<qint64>(v.toDouble());
    }
    if (v.isBool()) {
        return v.toBool() ? 1 : 0;
    }
    return std::nullopt;
}

// A number for an amount; 0 for null, absent or any other kind.
double amount_of(const PlainValue& v)
{
    // A non-finite double falls through to 0, like a string, bool or null.
    if (v.isDouble() && std::isfinite(v.toDouble())) {
        return v.toDouble();
    }
    if (v.isInteger()) {
        return static_cast<double>(v.toInteger());
    }
    return 0.0;
}

// Non-string values, including a null or an absent key, give empty text.
QString string_or_empty(const PlainValue& v) { return v.isString() ? non_null(v.toString()) : QStringLiteral(""); }

// Only a non-empty string is kept; an absent, empty or non-string value gives a typed NULL, and
// since every applier always writes this column, the stored timestamp is then cleared.
QVariant updated_at_of(const FieldMap& fields)
{
    const PlainValue v = fields.value(UPDATED_AT);
    return v.isString() && !v.toString().isEmpty() ? QVariant(v.toString()) : null_text();
}

// Only a literal true marks a tombstone; 1, "true" or an absent key all mean not deleted.
int deleted_of(const FieldMap& fields)
{
    const PlainValue v = fields.value(DELETED);
    return v.isBool() && v.toBool() ? 1 : 0;
}

// A date of the form "YYYY-MM-DD", or empty text.
QString valid_date(const QString& text)
{
    if (text.size() != 10) {
        return QString();
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid() ? text : QString();
}

// Id and dirty flag of the first row matching the query.
struct LocalRow {
    qint64 id = 0;
    // True only when the column holds exactly 1.
    bool dirty = false;
};

// The query must select the id first and the dirty flag second; only the first result row is read,
// and a NULL dirty value counts as clean.
std::optional<LocalRow> find_row(db::Session& session, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = session.exec(sql, params);
    if (!q.next()) {
        return std::nullopt;
    }
    return LocalRow{q.value(0).toLongLong(), !q.value(1).isNull() && q.value(1).toInt() == 1};
}

// Builds a single UPDATE whose placeholders follow the order of sets, with the row id bound last;
// an empty list issues no statement at all.
void update_columns(db::Session& session, const QString& table, qint64 id, const QList<std::pair<QString, QVariant>>& sets)
{
    if (sets.isEmpty()) {
        return;
    }
    QStringList assignments;
    QVariantList params;
    for (const auto& [column, value] : sets) {
        // Column names come from the fixed lists above, never from a document.
        assignments << column + QStringLiteral(" = ?");
        params << value;
    }
    params << id;
    session.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, assignments.join(QStringLiteral(", "))),
                 params);
}

// Rows with a NULL or empty uid are left out; the table name is put straight into the SQL, so only
// the fixed names passed below reach it.
IdByUid id_by_uid(db::Session& session, const QString& table)
{
    IdByUid map;
    QSqlQuery q = session.exec(QStringLiteral("SELECT uid, id FROM %1 WHERE uid IS NOT NULL AND uid <> ''").arg(table));
    while (q.next()) {
        map.insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    return map;
}

// Meal member name of a stored or pulled text; nullopt for anything else.
std::optional<QString> member_name(const QString& text)
{
    // The text is parsed as a meal and written back through meal_name, so a stored meal_type
    // always has the form meal_name gives; unrecognised text yields nullopt.
    const auto meal = meal_from_name(text);
    return meal ? std::optional<QString>(meal_name(*meal)) : std::nullopt;
}

} // namespace

// The order of this list fixes the column order of new-product inserts and of product updates;
// text, number and "_json" fields are told apart by is_product_text_field.
const QStringList& PRODUCT_FIELDS()
{
    static const QStringList fields = {
        QStringLiteral("code"),
        QStringLiteral("name"),
        QStringLiteral("name_en"),
        QStringLiteral("name_systematic"),
        QStringLiteral("waste_percentage"),
        QStringLiteral("energy_kj"),
        QStringLiteral("kcal"),
        QStringLiteral("energy_kj_1169"),
        QStringLiteral("energy_kcal_1169"),
        QStringLiteral("water"),
        QStringLiteral("protein_total"),
        QStringLiteral("protein_animal"),
        QStringLiteral("protein_plant"),
        QStringLiteral("protein_1169"),
        QStringLiteral("fat_total"),
        QStringLiteral("fat_saturated"),
        QStringLiteral("carbs_total"),
        QStringLiteral("carbs_digestible"),
        QStringLiteral("fiber"),
        QStringLiteral("ash"),
        QStringLiteral("cholesterol"),
        QStringLiteral("allergens"),
        QStringLiteral("order_category"),
        QStringLiteral("minerals_json"),
        QStringLiteral("vitamins_json"),
        QStringLiteral("fatty_acids_saturated_json"),
        QStringLiteral("fatty_acids_monounsaturated_json"),
        QStringLiteral("fatty_acids_polyunsaturated_json"),
        QStringLiteral("amino_acids_json"),
        QStringLiteral("carbs_detail_json"),
        QStringLiteral("energy_percent_json"),
    };
    return fields;
}

// The same keys that _diet_to_doc writes, apart from the deleted flag.
const QStringList& DIET_FIELDS()
{
    static const QStringList fields = {
        QStringLiteral("ward_name"), QStringLiteral("diet_name"), QStringLiteral("norms_json"),
        QStringLiteral("sort_order"), QStringLiteral("is_individual"),
    };
    return fields;
}

// Joins the date and the diet uid with a double underscore, so uid "abc" gives the date followed
// by "__abc"; _apply_day_doc stores the same value as the sync row's uid.
QString day_doc_id(const QString& date, const QString& diet_uid) { return date + QStringLiteral("__") + diet_uid; }

// Lookup tables the appliers and _unresolved_* functions use to turn document uids into local row
// ids.
IdByUid product_id_by_uid(db::Session& session) { return id_by_uid(session, QStringLiteral("products")); }
IdByUid diet_id_by_uid(db::Session& session) { return id_by_uid(session, QStringLiteral("diet_types")); }

// ---------------------------------------------------------------- builders

FieldMap _product_to_doc(const Product& p)
{
    FieldMap doc;
    doc.insert(QStringLiteral("code"), plain_text(p.code));
    doc.insert(QStringLiteral("name"), p.name);
    doc.insert(QStringLiteral("name_en"), plain_text(p.name_en));
    doc.insert(QStringLiteral("name_systematic"), plain_text(p.name_systematic));
    doc.insert(QStringLiteral("waste_percentage"), p.waste_percentage);
    doc.insert(QStringLiteral("energy_kj"), p.energy_kj);
    doc.insert(QStringLiteral("kcal"), p.kcal);
    doc.insert(QStringLiteral("energy_kj_1169"), p.energy_kj_1169);
    doc.insert(QStringLiteral("energy_kcal_1169"), p.energy_kcal_1169);
    doc.insert(QStringLiteral("water"), p.water);
    doc.insert(QStringLiteral("protein_total"), p.protein_total);
    doc.insert(QStringLiteral("protein_animal"), p.protein_animal);
    doc.insert(QStringLiteral("protein_plant"), p.protein_plant);
    doc.insert(QStringLiteral("protein_1169"), p.protein_1169);
    doc.insert(QStringLiteral("fat_total"), p.fat_total);
    doc.insert(QStringLiteral("fat_saturated"), p.fat_saturated);
    doc.insert(QStringLiteral("carbs_total"), p.carbs_total);
    doc.insert(QStringLiteral("carbs_digestible"), p.carbs_digestible);
    doc.insert(QStringLiteral("fiber"), p.fiber);
    doc.insert(QStringLiteral("ash"), p.ash);
    doc.insert(QStringLiteral("cholesterol"), p.cholesterol);
    doc.insert(QStringLiteral("allergens"), plain_text(p.allergens));
    doc.insert(QStringLiteral("order_category"), plain_text(p.order_category));
    doc.insert(QStringLiteral("minerals_json"), p.minerals_json);
    doc.insert(QStringLiteral("vitamins_json"), p.vitamins_json);
    doc.insert(QStringLiteral("fatty_acids_saturated_json"), p.fatty_acids_saturated_json);
    doc.insert(QStringLiteral("fatty_acids_monounsaturated_json"), p.fatty_acids_monounsaturated_json);
    doc.insert(QStringLiteral("fatty_acids_polyunsaturated_json"), p.fatty_acids_polyunsaturated_json);
    doc.insert(QStringLiteral("amino_acids_json"), p.amino_acids_json);
    doc.insert(QStringLiteral("carbs_detail_json"), p.carbs_detail_json);
    doc.insert(QStringLiteral("energy_percent_json"), p.energy_percent_json);
    doc.insert(DELETED, p.deleted == 1);
    return doc;
}

// Integers are sent as 64-bit values; is_individual is reduced to 1 or 0, so any stored value
// other than 1 is sent as 0.
FieldMap _diet_to_doc(const DietType& d)
{
    FieldMap doc;
    doc.insert(QStringLiteral("ward_name"), d.ward_name);
    doc.insert(QStringLiteral("diet_name"), d.diet_name);
    doc.insert(QStringLiteral("norms_json"), d.norms_json);
    doc.insert(QStringLiteral("sort_order"), static_cast<qint64>(d.sort_order));
    doc.insert(QStringLiteral("is_individual"), static_cast<qint64>(d.is_individual == 1 ? 1 : 0));
    doc.insert(DELETED, d.deleted == 1);
    return doc;
}

// Ingredients whose product has no uid are left out, because the document can only name products
// by uid; the rest keep the order of their ingredient ids.
FieldMap _dish_to_doc(db::Session& session, const Dish& dish)
{
    PlainList ingredients;
    QSqlQuery q = session.exec(QStringLiteral("SELECT p.uid, i.amount_grams FROM dish_ingredients i "
                                              "JOIN products p ON p.id = i.product_id "
                                              "WHERE i.dish_id = ? AND p.uid IS NOT NULL AND p.uid <> '' ORDER BY i.id"),
                               {dish.id});
    while (q.next()) {
        ingredients.push_back(FieldMap{{QStringLiteral("product_uid"), q.value(0).toString()},
                                       {QStringLiteral("amount_grams"), q.value(1).toDouble()}});
    }
    FieldMap doc;
    doc.insert(QStringLiteral("name"), dish.name);
    // An absent recipe is sent as a default QString rather than a document null.
    doc.insert(QStringLiteral("recipe_instructions"), dish.recipe_instructions.value_or(QString()));
    doc.insert(QStringLiteral("ingredients"), std::move(ingredients));
    doc.insert(DELETED, dish.deleted == 1);
    return doc;
}

// Gathers one date and diet into a single document holding the census, the planned products per
// meal, the dish texts per meal and the selection flag.
FieldMap _build_day_doc(db::Session& session, const QString& date, qint64 diet_id, const QString& diet_uid)
{
    bool has_census = false;
    qint64 patients = 0;
    qint64 caregivers = 0;
    {
        // Only the lowest-id census row is read; NULL counts become 0, and without a row both
        // counts stay 0 and has_census stays false.
        QSqlQuery q = session.exec(QStringLiteral("SELECT patient_count, caregiver_count FROM daily_diet_census "
                                                  "WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
                                   {date, diet_id});
        if (q.next()) {
            has_census = true;
            patients = q.value(0).isNull() ? 0 : q.value(0).toLongLong();
            caregivers = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
        }
    }

    // Meal index to its items, so the map keys follow the order of the day.
    std::map<int, PlainList> meals;
    bool any_item = false;
    {
        // The sort puts rows with a NULL row_position first, because the IS NOT NULL test gives 0
        // for them, then positioned rows by position, with ties broken by id; rows whose meal type
        // does not parse are dropped.
        QSqlQuery q = session.exec(
            QStringLiteral("SELECT m.meal_type, p.uid, m.amount_grams, m.row_uid, m.row_position "
                           "FROM menu_plan_products m JOIN products p ON p.id = m.product_id "
                           "WHERE m.date = ? AND m.diet_id = ? AND p.uid IS NOT NULL AND p.uid <> '' "
                           "ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
            {date, diet_id});
        while (q.next()) {
            const auto meal = meal_from_name(q.value(0).toString());
            if (!meal) {
                continue;
            }
            FieldMap item;
            item.insert(QStringLiteral("product_uid"), q.value(1).toString());
            // A NULL amount is sent as 0 grams.
            item.insert(QStringLiteral("amount_grams"), q.value(2).isNull() ? 0.0 : q.value(2).toDouble());
            item.insert(QStringLiteral("row_uid"), plain_of_variant(q.value(3)));
            item.insert(QStringLiteral("row_position"),
                        q.value(4).isNull() ? PlainValue(nullptr) : PlainValue(q.value(4).toLongLong()));
            meals[meal_index(*meal)].push_back(std::move(item));
            any_item = true;
        }
    }

    // Keyed by meal index like meals, so that both maps are emitted in the order of the day.
    std::map<int, FieldMap> texts;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT meal_type, meal_title, dish_text FROM menu_dish_texts "
                                                  "WHERE date = ? AND diet_id = ? ORDER BY id"),
                                   {date, diet_id});
        while (q.next()) {
            const auto meal = meal_from_name(q.value(0).toString());
            if (!meal) {
                continue;
            }
            // Several rows of one meal: the last one read wins.
            texts[meal_index(*meal)] = FieldMap{{QStringLiteral("title"), q.value(1).toString()},
                                                {QStringLiteral("dish"), q.value(2).toString()}};
        }
    }

    // By default a day counts as selected when it has any census row, plan item or dish text; a
    // non-NULL selected value in its sync row overrides that.
    bool selected = has_census || any_item || !texts.empty();
    {
        QSqlQuery q = session.exec(
            QStringLiteral("SELECT selected FROM day_plan_sync WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
            {date, diet_id});
        if (q.next() && !q.value(0).isNull()) {
            selected = q.value(0).toInt() == 1;
        }
    }

    FieldMap meals_map;
    // Each index is turned back into a name through ALL_MEAL_TYPES; at() throws std::out_of_range
    // if an index lies outside that list.
    for (auto& [index, items] : meals) {
        meals_map.insert(meal_name(ALL_MEAL_TYPES.at(static_cast<std::size_t>(index))), std::move(items));
    }
    FieldMap texts_map;
    for (auto& [index, entry] : texts) {
        texts_map.insert(meal_name(ALL_MEAL_TYPES.at(static_cast<std::size_t>(index))), std::move(entry));
    }

    FieldMap doc;
    doc.insert(QStringLiteral("date"), date);
    doc.insert(QStringLiteral("diet_uid"), diet_uid);
    doc.insert(QStringLiteral("selected"), selected);
    // The census entry is always written, with zeros when the day has no census row.
    doc.insert(QStringLiteral("census"),
               FieldMap{{QStringLiteral("patients"), patients}, {QStringLiteral("caregivers"), caregivers}});
    doc.insert(QStringLiteral("meals"), std::move(meals_map));
    doc.insert(QStringLiteral("texts"), std::move(texts_map));
    // Day documents built here are never tombstones.
    doc.insert(DELETED, false);
    return doc;
}

// Rows whose trimmed text is empty or whose meal type does not parse are dropped, and the text is
// sent trimmed.
FieldMap _build_correction_doc(db::Session& session, const QString& date)
{
    PlainList items;
    QSqlQuery q = session.exec(QStringLiteral("SELECT w.meal_type, p.uid, w.corrected_text, w.row_uid "
                                              "FROM warehouse_corrections w JOIN products p ON p.id = w.product_id "
                                              "WHERE w.date = ? AND p.uid IS NOT NULL AND p.uid <> '' ORDER BY w.id"),
                               {date});
    while (q.next()) {
        const QString text = q.value(2).toString().trimmed();
        const auto meal = member_name(q.value(0).toString());
        if (text.isEmpty() || !meal) {
            continue;
        }
        items.push_back(FieldMap{{QStringLiteral("meal"), *meal},
                                 {QStringLiteral("product_uid"), q.value(1).toString()},
                                 {QStringLiteral("text"), text},
                                 {QStringLiteral("row_uid"), plain_of_variant(q.value(3))}});
    }
    FieldMap doc;
    doc.insert(QStringLiteral("date"), date);
    doc.insert(QStringLiteral("items"), std::move(items));
    doc.insert(DELETED, false);
    return doc;
}

// ---------------------------------------------------------------- appliers

bool _apply_product(db::Session& session, const QString& doc_id, const FieldMap& fields)
{
    if (doc_id.isEmpty()) {
        return false;
    }
    const auto row = find_row(session, QStringLiteral("SELECT id, dirty FROM products WHERE uid = ?"), {doc_id});
    if (row && row->dirty) {
        return false;
    }
    qint64 id = 0;
    if (row) {
        id = row->id;
    } else {
        // A new row starts from the application's defaults.
        QStringList columns{QStringLiteral("uid"), QStringLiteral("name"), QStringLiteral("dirty"),
                            QStringLiteral("deleted")};
        QVariantList params{doc_id, QStringLiteral(""), 0, 0};
        for (const QString& name : PRODUCT_FIELDS()) {
            if (name.endsWith(QLatin1String("_json"))) {
                columns << name;
                params << QStringLiteral("{}");
            } else if (!is_product_text_field(name)) {
                columns << name;
                params << 0.0;
            }
        }
        // One placeholder for each column named above.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            marks << QStringLiteral("?");
        }
        QSqlQuery q = session.exec(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                       .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                   params);
        // The new id is the target of the column update that follows.
        id = q.lastInsertId().toLongLong();
    }

    // Only fields present in the document and of an acceptable kind are written, so absent or
    // refused fields keep their current or default values; deleted, updated_at and dirty are
    // always written.
    QList<std::pair<QString, QVariant>> sets;
    for (const QString& name : PRODUCT_FIELDS()) {
        const PlainValue* value = fields.find(name);
        if (!value) {
            continue;
        }
        std::optional<QVariant> converted = is_product_text_field(name) ? text_value(*value) : number_value(*value);
        if (!converted) {
            continue;
        }
        if (name == QLatin1String("name") && converted->isNull()) {
            converted = QVariant(QStringLiteral("")); // the name is never null
        }
        sets.append({name, *converted});
    }
    sets.append({DELETED, deleted_of(fields)});
    sets.append({UPDATED_AT, updated_at_of(fields)});
    // Clearing dirty keeps the pulled state from being pushed back as a local change.
    sets.append({QStringLiteral("dirty"), 0});
    update_columns(session, QStringLiteral("products"), id, sets);
    return true;
}

// Follows the pattern of _apply_product, then adjusts the stored row locally.
bool _apply_diet(db::Session& session, const QString& doc_id, const FieldMap& fields)
{
    if (doc_id.isEmpty()) {
        return false;
    }
    const auto row = find_row(session, QStringLiteral("SELECT id, dirty FROM diet_types WHERE uid = ?"), {doc_id});
    if (row && row->dirty) {
        return false;
    }
    qint64 id = 0;
    if (row) {
        id = row->id;
    } else {
        QSqlQuery q = session.exec(
            QStringLiteral("INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, is_individual, uid, "
                           "dirty, deleted) VALUES ('', '', '{}', 0, 0, ?, 0, 0)"),
            {doc_id});
        id = q.lastInsertId().toLongLong();
    }

    QList<std::pair<QString, QVariant>> sets;
    // norms_json may be set to NULL by a document null, while the two names fall back to empty
    // text.
    for (const QString& name : {QStringLiteral("ward_name"), QStringLiteral("diet_name"), QStringLiteral("norms_json")}) {
        const PlainValue* value = fields.find(name);
        if (!value) {
            continue;
        }
        std::optional<QVariant> converted = text_value(*value);
        if (!converted) {
            continue;
        }
        if (name != QLatin1String("norms_json") && converted->isNull()) {
            converted = QVariant(QStringLiteral("")); // ward and diet names are never null
        }
        sets.append({name, *converted});
    }
    // An explicit null stores NULL, a number or bool goes through integer_of (so 2.7 is stored as
    // 2), and any other kind leaves the column unchanged.
    if (const PlainValue* value = fields.find(QStringLiteral("sort_order"))) {
        if (value->isNull()) {
            sets.append({QStringLiteral("sort_order"), null_int()});
        } else if (const auto order = integer_of(*value)) {
            sets.append({QStringLiteral("sort_order"), *order});
        }
    }
    {
        // Without "is_individual" the diet is a ward diet.
        qint64 individual = 0;
        // Any non-zero value from integer_of, including true or 0.5 truncated to 0 and thus false,
        // decides the flag, and a value it refuses counts as 0; since the column is always
        // written, an absent key resets it to 0.
        if (const PlainValue* value = fields.find(QStringLiteral("is_individual"))) {
            individual = integer_of(*value).value_or(0) != 0 ? 1 : 0;
        }
        sets.append({QStringLiteral("is_individual"), individual});
    }
    sets.append({DELETED, deleted_of(fields)});
    sets.append({UPDATED_AT, updated_at_of(fields)});
    sets.append({QStringLiteral("dirty"), 0});
    update_columns(session, QStringLiteral("diet_types"), id, sets);

    // The row is read back to apply local adjustments to the merged values.
    QSqlQuery q = session.exec(
        QStringLiteral("SELECT ward_name, diet_name, sort_order, is_individual FROM diet_types WHERE id = ?"), {id});
    if (!q.next()) {
        return true;
    }
    const QString ward = q.value(0).toString();
    const QString diet = q.value(1).toString();
    // A NULL or zero sort order counts as missing.
    const bool no_order = q.value(2).isNull() || q.value(2).toLongLong() == 0;
    const bool individual = q.value(3).toInt() == 1;
    if (no_order) {
        // A local ordering key only; not a change to push.
        session.exec(QStringLiteral("UPDATE diet_types SET sort_order = ? WHERE id = ?"), {id, id});
    }
    if (!individual) {
        // Only ward diets are normalised; individual diets keep their names as pulled.
        const auto [norm_ward, norm_diet] = db::normalize_diet_hierarchy_names(ward, diet);
        if (norm_ward != ward || norm_diet != diet) {
            // The normalised names go back to the cloud at the next sync.
            session.exec(QStringLiteral("UPDATE diet_types SET ward_name = ?, diet_name = ?, dirty = 1 WHERE id = ?"),
                         {norm_ward, norm_diet, id});
        }
    }
    return true;
}

// Follows the pattern of _apply_product; the ingredient list is then replaced as a whole.
bool _apply_dish(db::Session& session, const QString& doc_id, const FieldMap& fields, const IdByUid& product_id_by_uid)
{
    if (doc_id.isEmpty()) {
        return false;
    }
    const auto row = find_row(session, QStringLiteral("SELECT id, dirty FROM dishes WHERE uid = ?"), {doc_id});
    if (row && row->dirty) {
        return false;
    }
    qint64 id = 0;
    if (row) {
        id = row->id;
    } else {
        QSqlQuery q = session.exec(
            QStringLiteral("INSERT INTO dishes (name, recipe_instructions, uid, dirty, deleted) VALUES ('', '', ?, 0, 0)"),
            {doc_id});
        id = q.lastInsertId().toLongLong();
    }
    QList<std::pair<QString, QVariant>> sets;
    // The name changes only when the document holds a string, while recipe_instructions is always
    // written and becomes empty when absent or not a string.
    if (const PlainValue* name = fields.find(QStringLiteral("name")); name && name->isString()) {
        sets.append({QStringLiteral("name"), name->toString()});
    }
    sets.append({QStringLiteral("recipe_instructions"), string_or_empty(fields.value(QStringLiteral("recipe_instructions")))});
    sets.append({DELETED, deleted_of(fields)});
    sets.append({UPDATED_AT, updated_at_of(fields)});
    sets.append({QStringLiteral("dirty"), 0});
    update_columns(session, QStringLiteral("dishes"), id, sets);

    // The old ingredients are always removed, so a document without an ingredients list leaves the
    // dish with none.
    session.exec(QStringLiteral("DELETE FROM dish_ingredients WHERE dish_id = ?"), {id});
    const PlainValue ingredients = fields.value(QStringLiteral("ingredients"));
    if (ingredients.isList()) {
        for (const PlainValue& entry : ingredients.toList()) {
            if (!entry.isMap()) {
                continue;
            }
            const PlainValue uid = entry.toMap().value(QStringLiteral("product_uid"));
            // Entries naming an unknown product are dropped, which are the same uids
            // _unresolved_dish reports; amounts go through amount_of, so a zero or missing amount
            // is still stored as 0.
            if (!uid.isString() || !product_id_by_uid.contains(uid.toString())) {
                continue;
            }
            session.exec(QStringLiteral("INSERT INTO dish_ingredients (dish_id, product_id, amount_grams) VALUES (?, ?, ?)"),
                         {id, product_id_by_uid.value(uid.toString()),
                          amount_of(entry.toMap().value(QStringLiteral("amount_grams")))});
        }
    }
    return true;
}

bool _apply_day_doc(db::Session& session, const FieldMap& fields, const IdByUid& diet_id_by_uid,
                    const IdByUid& product_id_by_uid)
{
    // The document id is not used; the day is identified by its date and diet uid, and it is
    // refused unless the date is valid and the diet is already known locally.
    const QString date = valid_date(string_or_empty(fields.value(QStringLiteral("date"))));
    const QString diet_uid = string_or_empty(fields.value(QStringLiteral("diet_uid")));
    if (date.isEmpty() || diet_uid.isEmpty() || !diet_id_by_uid.contains(diet_uid)) {
        return false;
    }
    const qint64 diet_id = diet_id_by_uid.value(diet_uid);
    // Only the lowest-id sync row for the day is consulted, and a dirty one blocks the apply.
    const auto row = find_row(
        session, QStringLiteral("SELECT id, dirty FROM day_plan_sync WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
        {date, diet_id});
    if (row && row->dirty) {
        return false;
    }
    qint64 sync_id = 0;
    if (row) {
        sync_id = row->id;
    } else {
        QSqlQuery q = session.exec(
            QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted) VALUES (?, ?, 0, 0)"),
            {date, diet_id});
        sync_id = q.lastInsertId().toLongLong();
    }

    const PlainValue selected_value = fields.value(QStringLiteral("selected"));
    // 1 selected, 0 not selected, -1 not recorded in the document.
    const int selected = selected_value.isBool() ? (selected_value.toBool() ? 1 : 0) : -1;
    const bool tombstone = deleted_of(fields) == 1;
    // The sync row takes the derived uid and a NULL selected value when the document records none.
    session.exec(QStringLiteral("UPDATE day_plan_sync SET uid = ?, updated_at = ?, dirty = 0, selected = ?, "
                                "deleted = ? WHERE id = ?"),
                 {day_doc_id(date, diet_uid), updated_at_of(fields), selected >= 0 ? QVariant(selected) : null_int(),
                  tombstone ? 1 : 0, sync_id});

    // The aggregate is replaced whole.
    session.exec(QStringLiteral("DELETE FROM menu_plan_products WHERE date = ? AND diet_id = ?"), {date, diet_id});
    // All plan items and dish texts for the day are already gone at this point, including for
    // tombstones.
    session.exec(QStringLiteral("DELETE FROM menu_dish_texts WHERE date = ? AND diet_id = ?"), {date, diet_id});
    // The lowest-id census row is kept so that its id survives, and any duplicates are removed.
    std::optional<qint64> census_id;
    {
        QSqlQuery q = session.exec(
            QStringLiteral("SELECT id FROM daily_diet_census WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
            {date, diet_id});
        if (q.next()) {
            census_id = q.value(0).toLongLong();
        }
    }
    if (census_id) {
        session.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE date = ? AND diet_id = ? AND id <> ?"),
                     {date, diet_id, *census_id});
    }
    // A tombstone also drops the census, which leaves the day with no rows in any of the three
    // tables.
    if (tombstone) {
        session.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE date = ? AND diet_id = ?"), {date, diet_id});
        return true;
    }

    // A census that is not a map counts as empty, and counts that integer_of refuses become 0.
    const PlainValue census = fields.value(QStringLiteral("census"));
    const FieldMap census_map = census.isMap() ? census.toMap() : FieldMap();
    const qint64 patients = integer_of(census_map.value(QStringLiteral("patients"))).value_or(0);
    const qint64 caregivers = integer_of(census_map.value(QStringLiteral("caregivers"))).value_or(0);
    // An explicit selected flag decides; otherwise any non-zero count does, so with no flag, 0
    // patients and 3 caregivers the census is written as 0 and 3, while selected false with 5
    // patients removes it.
    const bool wanted = selected >= 0 ? selected == 1 : (patients != 0 || caregivers != 0);
    if (wanted) {
        if (census_id) {
            session.exec(QStringLiteral("UPDATE daily_diet_census SET patient_count = ?, caregiver_count = ? WHERE id = ?"),
                         {patients, caregivers, *census_id});
        } else {
            session.exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                                        "VALUES (?, ?, ?, ?)"),
                         {date, diet_id, patients, caregivers});
        }
    } else if (census_id) {
        session.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE id = ?"), {*census_id});
    }

    // Meals with unknown names or non-list items are skipped, and an item is stored only when its
    // product uid is known and its amount is above 0.
    const PlainValue meals = fields.value(QStringLiteral("meals"));
    if (meals.isMap()) {
        for (const auto& [name, items] : meals.toMap()) {
            const auto meal = member_name(name);
            if (!meal || !items.isList()) {
                continue;
            }
            for (const PlainValue& item : items.toList()) {
                if (!item.isMap()) {
                    continue;
                }
                const FieldMap& entry = item.toMap();
                const PlainValue uid = entry.value(QStringLiteral("product_uid"));
                const double amount = amount_of(entry.value(QStringLiteral("amount_grams")));
                if (!uid.isString() || !product_id_by_uid.contains(uid.toString()) || !(amount > 0.0)) {
                    continue;
                }
                const PlainValue row_uid = entry.value(QStringLiteral("row_uid"));
                // A row_uid that is not a string is stored as NULL; row_position goes through
                // integer_of, so true is stored as 1 and a refused value as NULL.
                const auto position = integer_of(entry.value(QStringLiteral("row_position")));
                session.exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, "
                                            "amount_grams, row_uid, row_position) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             {date, diet_id, *meal, product_id_by_uid.value(uid.toString()), amount,
                              row_uid.isString() ? QVariant(row_uid.toString()) : null_text(),
                              position ? QVariant(*position) : null_int()});
            }
        }
    }

    // A text entry is stored only when its title or its dish is non-empty, and non-string parts
    // count as empty.
    const PlainValue texts = fields.value(QStringLiteral("texts"));
    if (texts.isMap()) {
        for (const auto& [name, entry] : texts.toMap()) {
            const auto meal = member_name(name);
            if (!meal || !entry.isMap()) {
                continue;
            }
            const QString title = string_or_empty(entry.toMap().value(QStringLiteral("title")));
            const QString dish = string_or_empty(entry.toMap().value(QStringLiteral("dish")));
            if (title.isEmpty() && dish.isEmpty()) {
                continue;
            }
            session.exec(QStringLiteral("INSERT INTO menu_dish_texts (date, diet_id, meal_type, meal_title, dish_text) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {date, diet_id, *meal, title, dish});
        }
    }
    return true;
}

// The date field wins, and the document id is used only when that field is empty; either way it
// must pass valid_date.
bool _apply_correction_doc(db::Session& session, const QString& doc_id, const FieldMap& fields,
                           const IdByUid& product_id_by_uid)
{
    QString date = string_or_empty(fields.value(QStringLiteral("date")));
    if (date.isEmpty()) {
        date = doc_id;
    }
    date = valid_date(date);
    if (date.isEmpty()) {
        return false;
    }
    // A dirty sync row for the date blocks the apply.
    const auto row =
        find_row(session, QStringLiteral("SELECT id, dirty FROM day_correction_sync WHERE date = ?"), {date});
    if (row && row->dirty) {
        return false;
    }
    qint64 sync_id = 0;
    if (row) {
        sync_id = row->id;
    } else {
        QSqlQuery q = session.exec(
            QStringLiteral("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 0, 0)"), {date});
        sync_id = q.lastInsertId().toLongLong();
    }
    const bool tombstone = deleted_of(fields) == 1;
    session.exec(QStringLiteral("UPDATE day_correction_sync SET updated_at = ?, dirty = 0, deleted = ? WHERE id = ?"),
                 {updated_at_of(fields), tombstone ? 1 : 0, sync_id});
    // Corrections for the date are cleared before the tombstone test, so a tombstone leaves the
    // date with none.
    session.exec(QStringLiteral("DELETE FROM warehouse_corrections WHERE date = ?"), {date});
    if (tombstone) {
        return true;
    }
    const PlainValue items = fields.value(QStringLiteral("items"));
    // Without an item list the date simply ends up with no corrections, and the apply still
    // reports success.
    if (!items.isList()) {
        return true;
    }
    for (const PlainValue& item : items.toList()) {
        if (!item.isMap()) {
            continue;
        }
        const FieldMap& entry = item.toMap();
        const auto meal = member_name(string_or_empty(entry.value(QStringLiteral("meal"))));
        const PlainValue uid = entry.value(QStringLiteral("product_uid"));
        const QString text = string_or_empty(entry.value(QStringLiteral("text"))).trimmed();
        // The same filters as _build_correction_doc, plus a product that must already be known
        // locally.
        if (!meal || !uid.isString() || !product_id_by_uid.contains(uid.toString()) || text.isEmpty()) {
            continue;
        }
        const PlainValue row_uid = entry.value(QStringLiteral("row_uid"));
        session.exec(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, "
                                    "row_uid) VALUES (?, ?, ?, ?, ?)"),
                     {date, *meal, product_id_by_uid.value(uid.toString()), text,
                      row_uid.isString() ? QVariant(row_uid.toString()) : null_text()});
    }
    return true;
}

namespace {

// Each unknown non-empty uid is added once, in the order it is first seen.
void add_unknown(QStringList& missing, const PlainValue& uid, const IdByUid& known)
{
    if (uid.isString() && !uid.toString().isEmpty() && !known.contains(uid.toString())
        && !missing.contains(uid.toString())) {
        missing << uid.toString();
    }
}

// Yields false when no row matches.
bool row_is_dirty(db::Session& session, const QString& sql, const QVariantList& params)
{
    const auto row = find_row(session, sql, params);
    return row && row->dirty;
}

} // namespace

// Lists the diet and product uids that _apply_day_doc would need but cannot resolve; an invalid
// date or an empty diet uid gives an empty list, because the apply refuses such a document anyway.
QStringList _unresolved_day_doc(db::Session& session, const FieldMap& fields, const IdByUid& diet_id_by_uid,
                                const IdByUid& product_id_by_uid)
{
    QStringList missing;
    const QString date = valid_date(string_or_empty(fields.value(QStringLiteral("date"))));
    const QString diet_uid = string_or_empty(fields.value(QStringLiteral("diet_uid")));
    if (date.isEmpty() || diet_uid.isEmpty()) {
        return missing;
    }
    if (!diet_id_by_uid.contains(diet_uid)) {
        // Also a tombstone: once the diet arrives, its sync row must say so.
        missing << diet_uid;
    }
    const PlainValue meals = fields.value(QStringLiteral("meals"));
    // Tombstones need no products, since their apply writes no items; only items that the apply
    // would store, with a valid meal and an amount above 0, are checked.
    if (deleted_of(fields) == 0 && meals.isMap()) {
        for (const auto& [name, items] : meals.toMap()) {
            if (!member_name(name) || !items.isList()) {
                continue;
            }
            for (const PlainValue& item : items.toList()) {
                if (item.isMap() && amount_of(item.toMap().value(QStringLiteral("amount_grams"))) > 0.0) {
                    add_unknown(missing, item.toMap().value(QStringLiteral("product_uid")), product_id_by_uid);
                }
            }
        }
    }
    // A dirty local aggregate wins anyway: the document is ignored, not kept.
    if (!missing.isEmpty() && diet_id_by_uid.contains(diet_uid)
        && row_is_dirty(session,
                        QStringLiteral("SELECT id, dirty FROM day_plan_sync WHERE date = ? AND diet_id = ? "
                                       "ORDER BY id LIMIT 1"),
                        {date, diet_id_by_uid.value(diet_uid)})) {
        // The dirty check needs a local diet id, so it runs only when the diet is known.
        return {};
    }
    return missing;
}

// Uses the same date fallback as _apply_correction_doc; tombstones and documents without an item
// list need no products.
QStringList _unresolved_correction_doc(db::Session& session, const QString& doc_id, const FieldMap& fields,
                                       const IdByUid& product_id_by_uid)
{
    QString date = string_or_empty(fields.value(QStringLiteral("date")));
    if (date.isEmpty()) {
        date = doc_id;
    }
    date = valid_date(date);
    const PlainValue items = fields.value(QStringLiteral("items"));
    if (date.isEmpty() || deleted_of(fields) == 1 || !items.isList()) {
        return {};
    }
    QStringList missing;
    for (const PlainValue& item : items.toList()) {
        if (!item.isMap()) {
            continue;
        }
        const FieldMap& entry = item.toMap();
        // Only items with a valid meal and non-blank text are checked, because the apply drops all
        // others.
        if (member_name(string_or_empty(entry.value(QStringLiteral("meal"))))
            && !string_or_empty(entry.value(QStringLiteral("text"))).trimmed().isEmpty()) {
            add_unknown(missing, entry.value(QStringLiteral("product_uid")), product_id_by_uid);
        }
    }
    if (!missing.isEmpty()
        && row_is_dirty(session, QStringLiteral("SELECT id, dirty FROM day_correction_sync WHERE date = ?"), {date})) {
        return {};
    }
    return missing;
}

// Every ingredient counts whatever its amount, because _apply_dish keeps zero amounts too.
QStringList _unresolved_dish(db::Session& session, const QString& doc_id, const FieldMap& fields,
                             const IdByUid& product_id_by_uid)
{
    const PlainValue ingredients = fields.value(QStringLiteral("ingredients"));
    if (doc_id.isEmpty() || !ingredients.isList()) {
        return {};
    }
    QStringList missing;
    for (const PlainValue& entry : ingredients.toList()) {
        if (entry.isMap()) {
            add_unknown(missing, entry.toMap().value(QStringLiteral("product_uid")), product_id_by_uid);
        }
    }
    if (!missing.isEmpty()
        && row_is_dirty(session, QStringLiteral("SELECT id, dirty FROM dishes WHERE uid = ?"), {doc_id})) {
        return {};
    }
    return missing;
}

} // namespace vantorelle::cloud_mapping
