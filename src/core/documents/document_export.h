#pragma once

// The ward menus of one day as ready documents (one per ward with its
// selected diets), and the file names they are saved under.

#include "core/documents/ward_menu_html.h"

#include <QList>
#include <QString>

namespace vantorelle {

class MenuService;

namespace documents {

// One ward's printed menu.
struct WardMenuDocument {
    QString ward_name;
    WardDiets diets;  // (diet id, diet name) in print order
    QString html;
    QString file_name; // "Jadlospis_{ward}_{date}.pdf"
    bool landscape = false; // three or more diets print across the page
};

// The diets of the day grouped by ward, wards in order of first appearance:
// the day's selected diets without the caregivers diet, by sort order and
// then id.
QList<QPair<QString, WardDiets>> day_wards(MenuService& service, const QString& date);

// The menu of every ward of the day with all its selected diets: the saved
// menu texts, the planner products under the dishes, the day's nutrition
// and the allergens of each meal, as chosen.
QList<WardMenuDocument> build_day_ward_menus(MenuService& service, const QString& date, bool show_products = true,
                                             bool show_nutrition = true, bool show_allergens = false);

// A name safe for a file: every run of \ / : * ? " < > | becomes one
// underscore, surrounding blanks go; an empty result becomes "oddzial".
QString _safe_filename(const QString& text);

// "Jadlospis_{safe ward}_{date}.pdf".
QString ward_menu_file_name(const QString& ward_name, const QString& date);

} // namespace documents

} // namespace vantorelle
