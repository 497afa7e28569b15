#include "gui/planner/meal_planning_step.h"

// Placeholder body until the meal grid lands.

namespace vantorelle {

MealPlanningStep::MealPlanningStep(QWidget* parent) : QWidget(parent) {}
MealPlanningStep::~MealPlanningStep() = default;

void MealPlanningStep::load_data(const QString&, const CensusMap&, const DietsCache&) {}

PlanMap MealPlanningStep::get_all_data() const
{
    return {};
}

} // namespace vantorelle
