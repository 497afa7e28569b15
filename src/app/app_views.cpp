/*
 * Creates each main-window view and hands it to MainWindow::install_view with the callbacks the
 * window may call later. Most views get only a reload callback. The planner also gets open_date,
 * the operations view gets show_section, and the settings view gets only the two update setters.
 * Every lambda captures a raw view pointer, so it is only usable while that view exists.
 */
#include "app/app_views.h"

#include "gui/dashboard/dashboard_view.h"
#include "gui/diets/diet_manager_view.h"
#include "gui/operations/operations_view.h"
#include "gui/planner/custom_calendar.h"
#include "gui/planner/planner_view.h"
#include "gui/products/products_view.h"
#include "gui/settings/settings_view.h"
#include "gui/shell/appearance.h"
#include "gui/shell/main_window.h"

namespace vantorelle {

void install_views(MainWindow& window)
{
    auto* dashboard = new DashboardView;
    window.install_view(MainWindow::VIEW_DASHBOARD, dashboard, {.reload = [dashboard] { dashboard->reload(); }});

    // keep_row_heights is applied before installation, so the view is already marked when the
    // window takes it.
    auto* products = new ProductsView;
    // Laid out for its own 40 px rows.
    appearance::keep_row_heights(products);
    window.install_view(MainWindow::VIEW_PRODUCTS, products, {.reload = [products] { products->reload(); }});

    auto* diets = new DietManagerView(false);
    window.install_view(MainWindow::VIEW_DIETS, diets, {.reload = [diets] { diets->reload(); }});

    auto* individual = new IndividualDietManagerView;
    window.install_view(MainWindow::VIEW_INDIVIDUAL_DIETS, individual,
                        {.reload = [individual] { individual->reload(); }});

    // open_date first sets the calendar's selection. It then runs the same handler a date
    // selection runs, and only then calls jump_to_meals.
    auto* planner = new MenuPlannerView;
    window.install_view(MainWindow::VIEW_PLANNER, planner,
                        {.reload = [planner] { planner->reload(); },
                         .open_date =
                             [planner](const QDate& date) {
                                 planner->calendar()->setSelectedDate(date);
                                 planner->on_date_selected(date);
                                 planner->jump_to_meals();
                             }});

    // Like the products view, the operations view is marked to keep its row heights before it is
    // installed.
    auto* operations = new OperationsView;
    // The kitchen sheet's meal rows and line rows have heights of their own.
    appearance::keep_row_heights(operations);
    window.install_view(MainWindow::VIEW_OPERATIONS, operations,
                        {.reload = [operations] { operations->reload(); },
                         .show_section = [operations](const QString& section) {
                             operations->show_section(section, false);
                         }});

    // The settings view has no reload; the window feeds it the states of the
    // synchronisation and of the updater.
    auto* settings_view = new settings::SettingsView;
    // Because no reload is given here, a reload request has nothing to call for this view.
    window.install_view(
        MainWindow::VIEW_SETTINGS, settings_view,
        {.set_update_support = [settings_view](bool supported) { settings_view->set_update_support(supported); },
         .set_update_status = [settings_view](const QString& text, bool checking) {
             settings_view->set_update_status(text, checking);
         }});
}

} // namespace vantorelle
