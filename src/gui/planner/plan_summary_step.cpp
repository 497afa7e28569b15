#include "gui/planner/plan_summary_step.h"

// Placeholder body until the summary step lands.

namespace vantorelle {

PlanSummaryStep::PlanSummaryStep(QWidget* parent) : QWidget(parent) {}
PlanSummaryStep::~PlanSummaryStep() = default;

void PlanSummaryStep::load_summary(const QString&, const CensusMap&, const DietsCache&, const PlanMap&) {}

} // namespace vantorelle
