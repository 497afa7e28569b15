// MenuService: the whole day's nutrition of one person of a diet.

#include "core/services/menu_service.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlQuery>

namespace vantorelle {

namespace {

// A product's JSON map for the computation: empty text is an empty map;
// text that is not a JSON object is an error, so a damaged product never
// silently counts as nothing.
QJsonObject strict_json_map(const QVariant& value, const QString& product_name)
{
    // Null text and whitespace-only text both give an empty map, so a missing detail adds 0.
    const QString text = value.isNull() ? QString() : value.toString();
    if (text.trimmed().isEmpty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Malformed JSON, or JSON that is an array or a scalar, throws with the product name and stops
    // the whole day's computation.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        throw ServiceError(
            QStringLiteral("Dane odżywcze produktu „%1” są uszkodzone i nie można policzyć wartości dnia.")
                .arg(product_name));
    }
    return doc.object();
}

// JSON numbers are read directly, and numeric strings may use a decimal comma ("12,5" gives 12.5).
// An absent key, another type or text that does not parse gives 0.
double json_number(const QJsonObject& map, const QString& key)
{
    const QJsonValue value = map.value(key);
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

} // namespace

const QList<NutritionRow>& MenuService::NUTRITION_ROWS()
{
    // Built once as a function-local static. The keys are the ones get_day_nutrition fills in, and
    // the list order is the display order.
    static const QList<NutritionRow> rows{
        {QStringLiteral("kcal"), QStringLiteral("Energia [kcal]")},
        {QStringLiteral("protein"), QStringLiteral("Białko [g]")},
        {QStringLiteral("carbs"), QStringLiteral("Węglowodany [g]")},
        {QStringLiteral("sugars"), QStringLiteral("w tym cukry [g]")},
        {QStringLiteral("fat"), QStringLiteral("Tłuszcz [g]")},
        {QStringLiteral("fat_sat"), QStringLiteral("Kwasy tłuszczowe nasycone [g]")},
        {QStringLiteral("fiber"), QStringLiteral("Błonnik [g]")},
        {QStringLiteral("sodium"), QStringLiteral("Sód [mg]")},
    };
    return rows;
}

DayNutrition MenuService::get_day_nutrition(const QString& date, qint64 diet_id)
{
    DayNutrition totals;
    // Every key starts at 0, so the result always has all rows, even for a day with no products.
    for (const NutritionRow& row : NUTRITION_ROWS()) {
        totals.insert(row.key, 0.0);
    }
    // Every meal of the day counts, active or not; rows whose product does
    // not exist add nothing.
    QSqlQuery q = session().exec(
        QStringLiteral("SELECT m.amount_grams, p.name, p.waste_percentage, p.kcal, p.protein_total, p.carbs_total, "
                       "p.fat_total, p.fat_saturated, p.fiber, p.carbs_detail_json, p.minerals_json "
                       "FROM menu_plan_products m JOIN products p ON p.id = m.product_id "
                       "WHERE m.date = ? AND m.diet_id = ? "
                       "ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
        {date, diet_id});
    while (q.next()) {
        const QString name = q.value(1).toString();
        const double grams = q.value(0).toDouble();
        // A null waste or nutrient column is read as 0.
        const double waste = q.value(2).toDouble();
        // Only the edible part counts; values are per 100 g as bought.
        const double factor = grams * (1.0 - waste / 100.0) / 100.0;

        const QJsonObject carbs_detail = strict_json_map(q.value(9), name);
        const QJsonObject minerals = strict_json_map(q.value(10), name);
        // Sugars are the sum of the glucose, fructose, sucrose and lactose entries of
        // carbs_detail_json, each 0 when absent.
        const double sugars = json_number(carbs_detail, QStringLiteral("glucose")) +
                              json_number(carbs_detail, QStringLiteral("fructose")) +
                              json_number(carbs_detail, QStringLiteral("sucrose")) +
                              json_number(carbs_detail, QStringLiteral("lactose"));
        const double sodium = json_number(minerals, QStringLiteral("sodium"));

        totals[QStringLiteral("kcal")] += factor * q.value(3).toDouble();
        totals[QStringLiteral("protein")] += factor * q.value(4).toDouble();
        totals[QStringLiteral("carbs")] += factor * q.value(5).toDouble();
        totals[QStringLiteral("sugars")] += factor * sugars;
        totals[QStringLiteral("fat")] += factor * q.value(6).toDouble();
        totals[QStringLiteral("fat_sat")] += factor * q.value(7).toDouble();
        totals[QStringLiteral("fiber")] += factor * q.value(8).toDouble();
        totals[QStringLiteral("sodium")] += factor * sodium;
    }
    return totals;
}

} // namespace vantorelle
