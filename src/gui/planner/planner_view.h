#pragma once

// The planner: a three-step wizard for one day (census, meal grid, summary)
// under a step bar. The last step saves the whole day.

#include "core/services/menu_service.h"

#include <QDate>
#include <QWidget>

class QStackedWidget;

namespace vantorelle {

class CensusStep;
class CustomCalendar;
class MealPlanningStep;
class PlanSummaryStep;
class StepIndicator;

class MenuPlannerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int STEP_CENSUS = 0;
    static constexpr int STEP_MEALS = 1;
    static constexpr int STEP_SUMMARY = 2;

    explicit MenuPlannerView(QWidget* parent = nullptr);
    ~MenuPlannerView() override;

    // The calendar of step 1.
    CustomCalendar* calendar() const;
    // Step 1 handles the date as if it had been clicked.
    void on_date_selected(const QDate& date);
    void refresh_calendar_markers();
    // Reloads step 1 (diets and the census of its day); steps 2 and 3 keep
    // what they hold.
    void reload();
    // Enters step 2 when step 1 has a day with at least one diet chosen;
    // otherwise stays where it is.
    void jump_to_meals();

    // Shows a step without saving or reloading anything.
    void show_step(int index);
    // The step 3 save: census and grams of the whole day.
    void save_all();

    int current_step() const;
    StepIndicator* step_indicator() const { return m_steps; }
    QStackedWidget* stack() const { return m_stack; }
    CensusStep* census_step() const { return m_census; }
    MealPlanningStep* meal_step() const { return m_meals; }
    PlanSummaryStep* summary_step() const { return m_summary; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _go_to_meals();
    void _go_to_summary();

    MenuService m_service;
    StepIndicator* m_steps = nullptr;
    QStackedWidget* m_stack = nullptr;
    CensusStep* m_census = nullptr;
    MealPlanningStep* m_meals = nullptr;
    PlanSummaryStep* m_summary = nullptr;
};

} // namespace vantorelle
