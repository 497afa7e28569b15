/*
 * Turns a computed day, and a kitchen matrix, into QJsonObject trees whose keys repeat the struct
 * field names. Each struct has its own converter, and the bigger ones call the smaller ones:
 * to_json uses the line, warehouse, order, diet and census converters, and matrix_to_json reuses
 * kitchen_line_to_json for each row's source line. Optional ids and texts are written as JSON
 * null, while the optional matrix group fields are left out when they are absent. Lists keep the
 * order of the result.
 */
#include "core/operations/day_result_json.h"

namespace vantorelle::day_result_json {

namespace {

// nullopt becomes an explicit null, so the key is present in every object whether or not the value
// is set.
QJsonValue optional_text(const std::optional<QString>& value)
{
    return value.has_value() ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optional_id(const std::optional<qint64>& value)
{
    return value.has_value() ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Keeps the list order, which for allergens and meal names is meaningful.
QJsonArray strings(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

// Written as a two-element array [meal, identity] rather than an object, with the meal first just
// as in RowKey's ordering.
QJsonArray row_key_to_json(const RowKey& key)
{
    return QJsonArray{key.meal, key.identity};
}

QJsonObject diet_component_to_json(const DietComponent& c)
{
    return QJsonObject{
        {QStringLiteral("diet_id"), c.diet_id},
        {QStringLiteral("diet_sort_order"), c.diet_sort_order},
        {QStringLiteral("ward_name"), c.ward_name},
        {QStringLiteral("diet_name"), c.diet_name},
        {QStringLiteral("is_individual"), c.is_individual},
        {QStringLiteral("patients"), c.patients},
        {QStringLiteral("caregivers"), c.caregivers},
        {QStringLiteral("headcount"), c.headcount},
        {QStringLiteral("norm_grams"), c.norm_grams},
        {QStringLiteral("patient_grams"), c.patient_grams},
        {QStringLiteral("caregiver_grams"), c.caregiver_grams},
        {QStringLiteral("computed_grams"), c.computed_grams},
    };
}

QJsonObject kitchen_line_to_json(const KitchenLine& line)
{
    // Components are written in diet_breakdown order, which is the order in which their diets
    // first appeared.
    QJsonArray breakdown;
    for (const DietComponent& c : line.diet_breakdown) {
        breakdown.append(diet_component_to_json(c));
    }
    // row_uid and product_id become null when absent, while the RowKey under "key" always carries
    // a string identity.
    return QJsonObject{
        {QStringLiteral("key"), row_key_to_json(line.key)},
        {QStringLiteral("row_uid"), optional_text(line.row_uid)},
        {QStringLiteral("row_position"), line.row_position},
        {QStringLiteral("meal_type"), line.meal_type},
        {QStringLiteral("meal_name"), line.meal_name},
        {QStringLiteral("product_id"), optional_id(line.product_id)},
        {QStringLiteral("name"), line.name},
        {QStringLiteral("code"), line.code},
        {QStringLiteral("category"), line.category},
        {QStringLiteral("headcount"), line.headcount},
        {QStringLiteral("diet_count"), line.diet_count},
        {QStringLiteral("computed_grams"), line.computed_grams},
        {QStringLiteral("correction"), line.correction},
        {QStringLiteral("diet_breakdown"), breakdown},
        {QStringLiteral("allergens"), strings(line.allergens)},
    };
}

QJsonObject warehouse_entry_to_json(const WarehouseEntry& e)
{
    return QJsonObject{
        {QStringLiteral("key"), row_key_to_json(e.key)},
        {QStringLiteral("row_uid"), optional_text(e.row_uid)},
        {QStringLiteral("row_position"), e.row_position},
        {QStringLiteral("meal_type"), e.meal_type},
        {QStringLiteral("meal_name"), e.meal_name},
        {QStringLiteral("product_id"), optional_id(e.product_id)},
        {QStringLiteral("name"), e.name},
        {QStringLiteral("code"), e.code},
        {QStringLiteral("category"), e.category},
        {QStringLiteral("computed_grams"), e.computed_grams},
        {QStringLiteral("corrected_text"), e.corrected_text},
        {QStringLiteral("corrected_rows"), e.corrected_rows},
        {QStringLiteral("row_uids"), strings(e.row_uids)},
        {QStringLiteral("meal_names"), strings(e.meal_names)},
    };
}

QJsonObject order_entry_to_json(const OrderEntry& e)
{
    // issued_text and to_order_text are both written even though compute_day sets them to the same
    // value.
    return QJsonObject{
        {QStringLiteral("product_id"), optional_id(e.product_id)},
        {QStringLiteral("name"), e.name},
        {QStringLiteral("code"), e.code},
        {QStringLiteral("category"), e.category},
        {QStringLiteral("computed_grams"), e.computed_grams},
        {QStringLiteral("meal_names"), strings(e.meal_names)},
        {QStringLiteral("corrected_rows"), e.corrected_rows},
        {QStringLiteral("issued_text"), e.issued_text},
        {QStringLiteral("to_order_text"), e.to_order_text},
    };
}

QJsonObject census_overview_to_json(const CensusOverview& overview)
{
    QJsonArray entries;
    // Entries keep their order, which puts the caregivers entry last whenever it is present.
    for (const CensusWardEntry& entry : overview.entries) {
        entries.append(QJsonObject{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("count"), entry.count},
            {QStringLiteral("diets"), strings(entry.diets)},
        });
    }
    return QJsonObject{
        {QStringLiteral("entries"), entries},
        {QStringLiteral("patient_total"), overview.patient_total},
        {QStringLiteral("caregivers_total"), overview.caregivers_total},
        {QStringLiteral("total_people"), overview.total_people},
    };
}

QJsonObject selected_diet_to_json(const SelectedDiet& diet)
{
    return QJsonObject{
        {QStringLiteral("diet_id"), diet.diet_id},
        {QStringLiteral("diet_sort_order"), diet.diet_sort_order},
        {QStringLiteral("ward_name"), diet.ward_name},
        {QStringLiteral("diet_name"), diet.diet_name},
        {QStringLiteral("is_individual"), diet.is_individual},
    };
}

// The top-level object of one day. Every array follows the order of its list in the result, and
// both census overviews are nested under "today" and "breakfast".
QJsonObject to_json(const DayResult& result)
{
    QJsonArray selected;
    for (const SelectedDiet& diet : result.selected_diets) {
        selected.append(selected_diet_to_json(diet));
    }
    QJsonArray kitchen;
    for (const KitchenLine& line : result.kitchen) {
        kitchen.append(kitchen_line_to_json(line));
    }
    QJsonArray warehouse;
    for (const WarehouseEntry& entry : result.warehouse) {
        warehouse.append(warehouse_entry_to_json(entry));
    }
    QJsonArray orders;
    for (const OrderEntry& entry : result.orders) {
        orders.append(order_entry_to_json(entry));
    }
    return QJsonObject{
        {QStringLiteral("date"), result.date},
        {QStringLiteral("previous_date"), result.previous_date},
        {QStringLiteral("selected_diets"), selected},
        {QStringLiteral("kitchen"), kitchen},
        {QStringLiteral("warehouse"), warehouse},
        {QStringLiteral("orders"), orders},
        {QStringLiteral("computed_total_grams"), result.computed_total_grams},
        {QStringLiteral("kitchen_census"),
         QJsonObject{
             {QStringLiteral("today"), census_overview_to_json(result.kitchen_census.today)},
             {QStringLiteral("breakfast"), census_overview_to_json(result.kitchen_census.breakfast)},
         }},
        {QStringLiteral("corrected_rows"), result.corrected_rows},
        {QStringLiteral("missing_census_dates"), strings(result.missing_census_dates)},
        {QStringLiteral("has_plan"), result.has_plan},
    };
}

// Columns, groups and rows are written in the matrix's own order.
QJsonObject matrix_to_json(const KitchenMatrix& matrix)
{
    QJsonArray columns;
    for (const MatrixColumn& c : matrix.columns) {
        columns.append(QJsonObject{
            {QStringLiteral("key"), c.key},
            {QStringLiteral("header"), c.header},
            {QStringLiteral("kind"), c.kind},
            {QStringLiteral("color"), c.color},
            {QStringLiteral("width"), c.width},
            {QStringLiteral("group"), optional_text(c.group)},
            {QStringLiteral("highlight"), c.highlight},
            {QStringLiteral("tooltip"), c.tooltip},
        });
    }
    QJsonArray groups;
    for (const MatrixGroup& g : matrix.groups) {
        QJsonObject group{
            {QStringLiteral("key"), g.key},
            {QStringLiteral("label"), g.label},
            {QStringLiteral("count_header"), g.count_header},
            {QStringLiteral("norm_header"), g.norm_header},
            {QStringLiteral("bucket"), g.bucket},
            {QStringLiteral("color"), g.color},
        };
        // Unlike row_uid above, an absent count_color, highlight or sort_order is left out instead
        // of written as null.
        if (g.count_color.has_value()) {
            group.insert(QStringLiteral("count_color"), *g.count_color);
        }
        if (g.highlight.has_value()) {
            group.insert(QStringLiteral("highlight"), *g.highlight);
        }
        if (g.sort_order.has_value()) {
            group.insert(QStringLiteral("sort_order"), *g.sort_order);
        }
        groups.append(group);
    }
    QJsonArray rows;
    for (const MatrixRow& row : matrix.rows) {
        rows.append(QJsonObject{
            {QStringLiteral("source"), kitchen_line_to_json(row.source)},
            {QStringLiteral("values"), QJsonObject::fromVariantMap(row.values)},
        });
    }
    QJsonObject out{
        {QStringLiteral("columns"), columns},
        {QStringLiteral("groups"), groups},
        {QStringLiteral("rows"), rows},
    };
    if (matrix.census.has_value()) {
        out.insert(QStringLiteral("census"),
                   QJsonObject{
                       {QStringLiteral("today"), census_overview_to_json(matrix.census->today)},
                       {QStringLiteral("breakfast"), census_overview_to_json(matrix.census->breakfast)},
                   });
    } else {
        // Without a census, "census" is an empty object, so the key is still present in the
        // output.
        out.insert(QStringLiteral("census"), QJsonObject{});
    }
    return out;
}

} // namespace vantorelle::day_result_json
