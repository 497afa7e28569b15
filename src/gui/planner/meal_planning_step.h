#pragma once

// Step 2 of the planner: the meal grid with its toolbar, the add-product
// dialog and the autosave of grams and warehouse corrections.

#include "core/services/menu_service.h"
#include "gui/planner/planner_types.h"

#include <QString>
#include <QWidget>

namespace vantorelle {

class MealPlanningStep : public QWidget {
    Q_OBJECT

public:
    explicit MealPlanningStep(QWidget* parent = nullptr);
    ~MealPlanningStep() override;

    // Fills the grid for the day (census map and diets cache of step 1).
    void load_data(const QString& date, const CensusMap& census, const DietsCache& diets_cache);
    // The grid's plan map.
    PlanMap get_all_data() const;

signals:
    void go_back();
    void go_next();
};

} // namespace vantorelle
