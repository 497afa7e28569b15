/*
 * Builds the ward menu HTML. For each active meal, build_ward_html collects one cell per diet from
 * cell_content (title, dish text and optionally products_line) and may append allergens_line to
 * each cell. It then either merges identical cells or writes one column per diet. After the menu
 * table come the optional nutrition table from build_nutrition_table and the dietitian signature.
 * The facility map is read once per build and feeds both the heading and the signature.
 */
#include "core/documents/ward_menu_html.h"

#include "core/documents/html_text.h"
#include "core/documents/polish_dates.h"
#include "core/services/allergens.h"
#include "core/shell/app_config.h"

#include <QStringList>

#include <cmath>

namespace vantorelle::documents {

namespace {

// Stylesheet inserted verbatim into the head of each ward document; its class names are the ones
// cell_content, build_nutrition_table and build_ward_html write.
const QString WARD_STYLE = QStringLiteral(
    "body { font-family: 'Segoe UI', Arial, sans-serif; color: #111827; }\n"
    "h1 { text-align: center; font-size: 18pt; font-weight: bold; margin-top: 2px; margin-bottom: 2px; }\n"
    ".fac { text-align: center; font-size: 11pt; font-weight: bold; }\n"
    ".facsub { text-align: center; font-size: 9pt; color: #475569; }\n"
    ".date { text-align: center; font-size: 13pt; font-weight: bold; }\n"
    "table.menu { width: 100%; border-collapse: collapse; }\n"
    "table.menu td { border: 1px solid #9ca3af; vertical-align: top; padding: 4px 6px; }\n"
    "td.head { border: 1px solid #9ca3af; padding: 4px 6px; }\n"
    "td.meal { background-color: #e5e7eb; font-weight: bold; font-size: 11pt; text-transform: uppercase; }\n"
    "td.diethdr { background-color: #f3f4f6; font-weight: bold; font-size: 9.5pt; }\n"
    ".title { font-size: 13pt; font-weight: bold; }\n"
    ".dish { font-size: 10pt; }\n"
    ".prod { font-size: 8pt; color: #555555; margin-top: 3px; }\n"
    "table.nutrtable { width: 100%; border-collapse: collapse; margin-top: 14px; }\n"
    "table.nutrtable td { border: 1px solid #9ca3af; vertical-align: top; padding: 4px 6px; }\n"
    "td.nutrhdrtitle { background-color: #e5e7eb; font-weight: bold; font-size: 11pt; text-transform: uppercase; }\n"
    "td.nutrlabel { font-size: 9.5pt; font-weight: bold; }\n"
    "td.nutrval { font-size: 9.5pt; text-align: right; }\n"
    ".sig { text-align: right; font-size: 9.5pt; margin-top: 28px; }\n"
    ".siglbl { font-size: 8pt; color: #64748b; }\n");

// Only documents that show allergens carry their style, so the others stay
// exactly as they were.
const QString ALLERGEN_STYLE = QStringLiteral(".alrg { font-size: 8pt; color: #7c2d12; margin-top: 3px; }\n");

// Integral grams as an integer, others in the general notation of %g.
QString grams_text(double grams)
{
    // Integral finite values print without a fraction: below 9e15 the cast to qint64 is exact, so
    // 250.0 gives "250", and larger integral values use "%.0f". Other values use %g with six
    // significant digits, so 12.5 gives "12.5" and 1.23456789 gives "1.23457".
    if (std::isfinite(grams) && grams == std::trunc(grams)) {
        if (std::fabs(grams) < 9.0e15) {
            return QString::number(static_cast<qint64>(grams));
        }
        return QString::asprintf("%.0f", grams);
    }
    return QString::asprintf("%g", grams);
}

QString text_value(const QVariantMap& map, const char* key)
{
    // A missing key gives an empty QVariant and so empty text.
    return map.value(QString::fromLatin1(key)).toString().trimmed();
}

// The content of one diet's cell in one meal; empty when the diet has nothing.
QString cell_content(qint64 diet_id, MealTypeEnum meal, const QMap<qint64, MenuTextsMap>& entries_by_diet,
                     const QMap<qint64, GroupedPlan>& products_by_diet, bool show_products)
{
    // Title and dish are each trimmed and skipped when blank, so a diet with neither and no
    // products returns empty text, which build_ward_html treats as nothing to print.
    QString content;
    const MenuTextsMap texts = entries_by_diet.value(diet_id);
    const auto entry = texts.constFind(meal);
    if (entry != texts.constEnd()) {
        const QString title = entry->title.trimmed();
        if (!title.isEmpty()) {
            content += QStringLiteral("<div class=\"title\">%1</div>").arg(escape_multiline(title));
        }
        const QString dish = entry->dish.trimmed();
        if (!dish.isEmpty()) {
            content += QStringLiteral("<div class=\"dish\">%1</div>").arg(escape_multiline(dish));
        }
    }
    if (show_products) {
        const QString line = products_line(products_by_diet.value(diet_id).value(meal));
        if (!line.isEmpty()) {
            content += QStringLiteral("<div class=\"prod\">%1</div>").arg(escape_html(line));
        }
    }
    return content;
}

} // namespace

QString products_line(const MealProducts& products)
{
    // For ("Ryż", 250.0) and ("Sos", 12.5) this gives "Ryż 250g, Sos 12.5g"; an empty list gives
    // empty text.
    QStringList items;
    items.reserve(products.size());
    for (const auto& [name, grams] : products) {
        items << QStringLiteral("%1 %2g").arg(name, grams_text(grams));
    }
    return items.join(QStringLiteral(", "));
}

QString auto_draft(const MealProducts& products)
{
    return products_line(products);
}

QString allergens_line(const QStringList& product_allergens)
{
    const QStringList names = allergens::unite(product_allergens).names();
    // Without allergens the result is empty text, so the cell gets no allergen div at all.
    if (names.isEmpty()) {
        return QString();
    }
    return QStringLiteral("<div class=\"alrg\"><b>Alergeny:</b> %1</div>")
        .arg(escape_html(names.join(QStringLiteral(", "))));
}

QString _fmt_nutrient(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("0,00");
    }
    // %.2f always writes a point, which is then swapped for a comma: 12.5 gives "12,50".
    return QString::asprintf("%.2f", value).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString _fmt_nutrient(const QVariant& value)
{
    bool ok = false;
    // A value that does not convert (ok false) counts as 0 and prints "0,00".
    const double number = value.toDouble(&ok);
    return _fmt_nutrient(ok ? number : 0.0);
}

QString build_nutrition_table(const WardDiets& diets, const QMap<qint64, DayNutrition>& nutrition_by_diet,
                              const QList<NutritionRow>& nutrition_rows)
{
    QString html = QStringLiteral("<table class=\"nutrtable\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n<tr>"
                                  "<td class=\"nutrhdrtitle\">Wartości odżywcze</td>");
    for (const auto& diet : diets) {
        html += QStringLiteral("<td class=\"diethdr\">%1</td>").arg(escape_html(diet.second));
    }
    html += QStringLiteral("</tr>\n");
    for (const NutritionRow& row : nutrition_rows) {
        html += QStringLiteral("<tr><td class=\"nutrlabel\">%1</td>").arg(escape_html(row.label));
        for (const auto& diet : diets) {
            // A key absent from a diet's nutrition prints "0,00" through the 0.0 default.
            const double value = nutrition_by_diet.value(diet.first).value(row.key, 0.0);
            html += QStringLiteral("<td class=\"nutrval\" align=\"right\">%1</td>").arg(_fmt_nutrient(value));
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    return html;
}

QString build_ward_html(const QString& ward_name, const QString& date_str, const WardDiets& diets,
                        const QMap<qint64, MenuTextsMap>& entries_by_diet,
                        const QMap<qint64, GroupedPlan>& products_by_diet, bool show_products,
                        const QMap<qint64, DayNutrition>& nutrition_by_diet, bool show_nutrition,
                        const QList<NutritionRow>& nutrition_rows,
                        const QMap<qint64, MealAllergens>& allergens_by_diet, bool show_allergens)
{
    // Returning here also keeps the column-width division below from dividing by zero; the result
    // is a bare paragraph, not a full document.
    if (diets.isEmpty()) {
        return QStringLiteral("<p>Brak wybranych diet.</p>");
    }
    // Read once and used for both the heading block and the dietitian signature.
    const QVariantMap facility = app_config::get_facility();
    const int columns = static_cast<int>(diets.size());
    const QString span = QString::number(columns);
    // Equal columns; the rounding leaves the last one a little narrower.
    const QString column_width = QString::number(100 / columns) + QLatin1Char('%');

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Jadłospis %1</title>\n<style>\n")
                .arg(escape_html(ward_name));
    html += WARD_STYLE;
    if (show_allergens) {
        html += ALLERGEN_STYLE;
    }
    html += QStringLiteral("</style></head>\n<body>\n");
    html += QStringLiteral("<table class=\"menu\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n");
    html += QStringLiteral("<tr><td class=\"head\" colspan=\"%1\">%2<h1 align=\"center\">JADŁOSPIS %3</h1>"
                           "<div class=\"date\" align=\"center\">%4</div></td></tr>\n")
                .arg(span, facility_block(facility), escape_html(ward_name),
                     escape_html(format_date_header(date_str)));

    // Meals print in the order active_meals gives. Each meal first collects one cell per diet in
    // diet order, so contents[i] belongs to diets[i].
    for (MealTypeEnum meal : app_config::active_meals()) {
        QStringList contents;
        bool any_content = false;
        for (const auto& diet : diets) {
            const QString content = cell_content(diet.first, meal, entries_by_diet, products_by_diet, show_products);
            // A cell of only whitespace counts as empty; a meal is skipped when every diet's cell
            // is.
            any_content = any_content || !content.trimmed().isEmpty();
            contents << content;
        }
        if (!any_content) {
            continue;
        }
        // Appending only after the emptiness check keeps allergens alone from printing a meal. The
        // lines join the cell text before the comparison below, so differing allergens split
        // otherwise merged cells.
        if (show_allergens) {
            for (int i = 0; i < columns; ++i) {
                contents[i] += allergens_line(allergens_by_diet.value(diets[i].first).value(meal));
            }
        }
        html += QStringLiteral("<tr><td class=\"meal\" colspan=\"%1\">%2</td></tr>\n")
                    .arg(span, escape_html(meal_display(meal)));
        // With a single diet there is no diet header row; the meal row alone heads its column.
        if (columns >= 2) {
            html += QStringLiteral("<tr>");
            for (const auto& diet : diets) {
                html += QStringLiteral("<td class=\"diethdr\" width=\"%1\">%2</td>")
                            .arg(column_width, escape_html(diet.second));
            }
            html += QStringLiteral("</tr>\n");
        }
        // Cells merge into one full-width cell when every cell equals the first. For example,
        // three diets with the same text give one cell with colspan 3. A single diet never takes
        // this branch.
        const bool all_same = columns >= 2 && contents.count(contents.first()) == columns;
        if (all_same) {
            // Cell text is inserted as is; its data parts went through the escape helpers in
            // cell_content and allergens_line.
            html += QStringLiteral("<tr><td class=\"cell\" colspan=\"%1\">%2</td></tr>\n").arg(span, contents.first());
        } else {
            html += QStringLiteral("<tr>");
            for (const QString& content : contents) {
                html += QStringLiteral("<td class=\"cell\" width=\"%1\">%2</td>").arg(column_width, content);
            }
            html += QStringLiteral("</tr>\n");
        }
    }
    html += QStringLiteral("</table>\n");

    // The nutrition table needs the flag, non-empty data and non-empty rows; otherwise only the
    // signature can follow the menu table.
    if (show_nutrition && !nutrition_by_diet.isEmpty() && !nutrition_rows.isEmpty()) {
        html += build_nutrition_table(diets, nutrition_by_diet, nutrition_rows);
    }

    const QString dietitian = text_value(facility, "dietitian");
    // No signature is written when the facility data has no non-blank "dietitian" value.
    if (!dietitian.isEmpty()) {
        html += signature_block(dietitian, QStringLiteral("sig"), QStringLiteral("siglbl"));
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

} // namespace vantorelle::documents
