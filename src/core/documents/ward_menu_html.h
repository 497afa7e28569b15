#pragma once

// The printed menu of one ward for one day ("JADŁOSPIS {ward}") as rich-text
// HTML for Qt's text engine. Pure functions: the only outside reads are the
// facility data and the active meals of the preferences, taken at each build.
// Every text that comes from data is HTML-escaped.

#include "core/services/menu_service.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vantorelle::documents {

// (diet id, diet name) in column order.
using WardDiets = QList<QPair<qint64, QString>>;
// (product name, grams) of one meal, in plan order.
using MealProducts = QList<QPair<QString, double>>;
// Per meal, the allergens texts of the planned products (one per planned
// row, as stored in the products), as allergens::day_plan_allergens gives.
using MealAllergens = QMap<MealTypeEnum, QStringList>;

// "{name} {grams}g" joined by ", ": integral grams as an integer ("250g"),
// others in %g notation with a decimal point ("12.5g").
QString products_line(const MealProducts& products);

// The first draft of a dish text: the meal's products with their grams.
QString auto_draft(const MealProducts& products);

// Two decimals with a decimal comma ("2038,18"); anything that is not a
// finite number gives "0,00".
QString _fmt_nutrient(double value);
QString _fmt_nutrient(const QVariant& value);

// The nutrition table: a header row with "Wartości odżywcze" and the diet
// names, then one row per (key, label) with each diet's value.
QString build_nutrition_table(const WardDiets& diets, const QMap<qint64, DayNutrition>& nutrition_by_diet,
                              const QList<NutritionRow>& nutrition_rows);

// The allergen line of one diet's cell in one meal: "Alergeny: …" with the
// union of the products' allergens (the fourteen in their order, then the
// others), escaped; empty text when the products have none.
QString allergens_line(const QStringList& product_allergens);

// The complete HTML document of one ward's menu. Meals come from the active
// meals of the preferences; meals without any content are left out. With
// `show_allergens` every diet's cell of a printed meal ends with its
// allergen line (a meal is never printed for its allergens alone).
QString build_ward_html(const QString& ward_name, const QString& date_str, const WardDiets& diets,
                        const QMap<qint64, MenuTextsMap>& entries_by_diet,
                        const QMap<qint64, GroupedPlan>& products_by_diet, bool show_products,
                        const QMap<qint64, DayNutrition>& nutrition_by_diet = {}, bool show_nutrition = false,
                        const QList<NutritionRow>& nutrition_rows = {},
                        const QMap<qint64, MealAllergens>& allergens_by_diet = {}, bool show_allergens = false);

} // namespace vantorelle::documents
