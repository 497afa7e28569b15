#pragma once

// Step 3 of the planner: a read-only review of the day, diet by diet and
// meal by meal; its save button asks the planner view to save the day.

#include "core/services/menu_service.h"
#include "gui/planner/planner_types.h"

#include <QString>
#include <QWidget>

namespace vantorelle {

class PlanSummaryStep : public QWidget {
    Q_OBJECT

public:
    explicit PlanSummaryStep(QWidget* parent = nullptr);
    ~PlanSummaryStep() override;

    void load_summary(const QString& date, const CensusMap& census, const DietsCache& diets_cache,
                      const PlanMap& plan);

signals:
    void go_back();
    void save_requested();
};

} // namespace vantorelle
