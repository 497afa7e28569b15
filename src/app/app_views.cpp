#include "app/app_views.h"

#include "gui/dashboard/dashboard_view.h"
#include "gui/diets/diet_manager_view.h"
#include "gui/operations/operations_view.h"
#include "gui/planner/custom_calendar.h"
#include "gui/planner/planner_view.h"
#include "gui/products/products_view.h"
#include "gui/shell/main_window.h"

namespace vantorelle {

void install_views(MainWindow& window)
{
    auto* dashboard = new DashboardView;
    window.install_view(MainWindow::VIEW_DASHBOARD, dashboard, {.reload = [dashboard] { dashboard->reload(); }});

    auto* products = new ProductsView;
    window.install_view(MainWindow::VIEW_PRODUCTS, products, {.reload = [products] { products->reload(); }});

    auto* diets = new DietManagerView(false);
    window.install_view(MainWindow::VIEW_DIETS, diets, {.reload = [diets] { diets->reload(); }});

    auto* individual = new IndividualDietManagerView;
    window.install_view(MainWindow::VIEW_INDIVIDUAL_DIETS, individual,
                        {.reload = [individual] { individual->reload(); }});

    auto* planner = new MenuPlannerView;
    window.install_view(MainWindow::VIEW_PLANNER, planner,
                        {.reload = [planner] { planner->reload(); },
                         .open_date =
                             [planner](const QDate& date) {
                                 planner->calendar()->setSelectedDate(date);
                                 planner->on_date_selected(date);
                                 planner->jump_to_meals();
                             }});

    auto* operations = new OperationsView;
    window.install_view(MainWindow::VIEW_OPERATIONS, operations,
                        {.reload = [operations] { operations->reload(); },
                         .show_section = [operations](const QString& section) {
                             operations->show_section(section, false);
                         }});
}

} // namespace vantorelle
