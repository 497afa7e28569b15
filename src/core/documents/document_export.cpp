/*
 * Builds the printable menus of one day, one document per ward. day_wards lists the diets that
 * have data on the date, sorts them and groups them by ward. build_day_ward_menus then gathers
 * each diet's texts, grouped products and, on request, nutrition and allergens from MenuService.
 * It hands these to build_ward_html and adds a file name and the page orientation. _safe_filename
 * and ward_menu_file_name produce the saved name.
 */
#include "core/documents/document_export.h"

#include "core/services/allergens.h"
#include "core/services/menu_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace vantorelle::documents {

QList<QPair<QString, WardDiets>> day_wards(MenuService& service, const QString& date)
{
    // A local copy holds only the fields needed for sorting and grouping.
    struct Listed {
        qint64 id = 0;
        int sort_order = 0;
        QString ward_name;
        QString diet_name;
    };
    std::vector<Listed> diets;
    for (const qint64 id : service.get_diets_with_data(date)) {
        const std::optional<DietType> diet = service.get_diet_by_id(id);
        // An id that no longer resolves to a diet is skipped silently.
        if (!diet.has_value()) {
            continue;
        }
        // Only the exact pair of caregivers ward name and diet name is dropped; other diets of
        // that ward stay.
        if (diet->ward_name == CAREGIVERS_WARD_NAME && diet->diet_name == CAREGIVERS_DIET_NAME) {
            continue;
        }
        diets.push_back(Listed{diet->id, diet->sort_order, diet->ward_name, diet->diet_name});
    }
    // The id tie-break gives a fixed order even when sort orders repeat.
    std::sort(diets.begin(), diets.end(), [](const Listed& a, const Listed& b) {
        if (a.sort_order != b.sort_order) {
            return a.sort_order < b.sort_order;
        }
        return a.id < b.id;
    });
    QList<QPair<QString, WardDiets>> wards;
    for (const Listed& diet : diets) {
        // The search is linear, so wards keep the order of their first diet. For example, diets
        // sorted as A(1), B(2), A(3) group to A with 1 and 3, then B with 2.
        auto ward = std::find_if(wards.begin(), wards.end(),
                                 [&diet](const QPair<QString, WardDiets>& entry) { return entry.first == diet.ward_name; });
        if (ward == wards.end()) {
            wards.append({diet.ward_name, WardDiets{}});
            // After append the new ward is the last element, so std::prev of end points at it.
            ward = std::prev(wards.end());
        }
        ward->second.append({diet.id, diet.diet_name});
    }
    return wards;
}

QList<WardMenuDocument> build_day_ward_menus(MenuService& service, const QString& date, bool show_products,
                                             bool show_nutrition, bool show_allergens)
{
    QList<WardMenuDocument> documents;
    // Each ward gets its own maps keyed by diet id, so one ward's data never reaches another's
    // document.
    for (const auto& [ward_name, diets] : day_wards(service, date)) {
        QMap<qint64, MenuTextsMap> texts;
        QMap<qint64, GroupedPlan> products;
        QMap<qint64, DayNutrition> nutrition;
        QMap<qint64, MealAllergens> allergens_by_diet;
        for (const auto& diet : diets) {
            texts.insert(diet.first, service.get_menu_texts(date, diet.first));
            products.insert(diet.first, service.get_day_plan_grouped(date, diet.first));
            // When a flag is off its map stays empty and the service is not queried for it.
            if (show_nutrition) {
                nutrition.insert(diet.first, service.get_day_nutrition(date, diet.first));
            }
            if (show_allergens) {
                allergens_by_diet.insert(diet.first, allergens::day_plan_allergens(service.session(), date, diet.first));
            }
        }
        WardMenuDocument document;
        document.ward_name = ward_name;
        document.diets = diets;
        document.html = build_ward_html(ward_name, date, diets, texts, products, show_products, nutrition,
                                        show_nutrition, MenuService::NUTRITION_ROWS(), allergens_by_diet,
                                        show_allergens);
        document.file_name = ward_menu_file_name(ward_name, date);
        // For example, two diets print upright and three or more print landscape.
        document.landscape = diets.size() >= 3;
        documents << document;
    }
    return documents;
}

QString _safe_filename(const QString& text)
{
    // The + collapses a run such as "a//b" into one underscore, giving "a_b".
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"));
    QString safe = text;
    safe.replace(forbidden, QStringLiteral("_"));
    safe = safe.trimmed();
    // Trimming happens after replacement, so a name of only blanks also falls back to the default.
    return safe.isEmpty() ? QStringLiteral("oddzial") : safe;
}

QString ward_menu_file_name(const QString& ward_name, const QString& date)
{
    // The date is inserted unchanged; only the ward name is cleaned.
    return QStringLiteral("Jadlospis_%1_%2.pdf").arg(_safe_filename(ward_name), date);
}

} // namespace vantorelle::documents
