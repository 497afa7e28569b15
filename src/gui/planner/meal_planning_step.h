#pragma once

// Step 2 of the planner: the meal grid with its toolbar, the add-product
// dialog and the autosave of grams and warehouse corrections.

#include "core/database/meal_types.h"
#include "core/database/records.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_types.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace vantorelle {

namespace db {
class Session;
}

class MealGrid;

class MealPlanningStep : public QWidget {
    Q_OBJECT

public:
    // Autosave delay after the last edit, in ms.
    static constexpr int AUTOSAVE_MS = 800;
    // The hint of the top bar needs at least this width.
    static constexpr int HINT_MIN_WIDTH = 1180;

    explicit MealPlanningStep(QWidget* parent = nullptr);
    ~MealPlanningStep() override;

    // Fills the grid for the day (census map and diets cache of step 1).
    void load_data(const QString& date, const CensusMap& census, const DietsCache& diets_cache);
    // The grid's plan map.
    PlanMap get_all_data() const;
    // The grid's corrections map.
    CorrectionsMap get_corrections() const;
    // The day's plan could not be read whole: the grid shows only part of
    // it, so nothing of that day is saved until a load succeeds.
    bool read_only() const { return m_read_only; }

    // Rereads the catalogue and refills prod_by_id in place.
    void reload_products();
    // Opens the add dialog with the meal preselected (Śniadanie when none).
    void open_add_dialog(std::optional<MealTypeEnum> meal = std::nullopt);

    // Autosave: schedule (restart the timer), save now, flush (save now when
    // a save is pending).
    void _schedule_autosave();
    void _autosave_now();
    void _flush_autosave();

    MenuService& menu_service() { return *m_menu; }
    ProductService& product_service() { return *m_products; }

    // State.
    QList<Product> all_products;
    ProductsById prod_by_id;
    std::optional<QString> current_date;
    MealGrid* grid = nullptr;
    QTimer* autosave_timer = nullptr;

    // Toolbar and navigation.
    QPushButton* btn_add = nullptr;
    QPushButton* btn_select_all = nullptr;
    QPushButton* btn_select_none = nullptr;
    QPushButton* btn_back = nullptr;
    QPushButton* btn_next = nullptr;
    QLabel* hint_label = nullptr;
    QLabel* saved_label = nullptr;
    QLabel* selection_label = nullptr;

signals:
    void go_back();
    void go_next();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh_selection_count();
    void set_read_only(bool read_only);

    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<MenuService> m_menu;
    std::unique_ptr<ProductService> m_products;
    bool m_read_only = false;
};

} // namespace vantorelle
