/*
 * Hosts the three planner steps in a stacked widget under a StepIndicator and carries the day
 * between them. Step 1's date, census and diets cache go into step 2's load_data, and those
 * together with step 2's plan go into step 3's load_summary. Step 3's save_requested runs
 * save_all, which writes the census and then each diet's meals through the view's own MenuService,
 * reports the outcome in a message box and returns to step 1. Every step change goes through
 * show_step, which keeps the stack and the step bar on the same index.
 */
#include "gui/planner/planner_view.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "gui/planner/census_step.h"
#include "gui/planner/meal_planning_step.h"
#include "gui/planner/plan_summary_step.h"
#include "gui/planner/planner_theme.h"
#include "gui/planner/step_indicator.h"

#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantorelle {

MenuPlannerView::MenuPlannerView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_steps = new StepIndicator({{QStringLiteral("calendar-alt"), QStringLiteral("Kalendarz i census")},
                                 {QStringLiteral("utensils"), QStringLiteral("Planowanie posiłków")},
                                 {QStringLiteral("check-double"), QStringLiteral("Podsumowanie")}},
                                this);
    layout->addWidget(m_steps);

    m_stack = new QStackedWidget(this);
    m_census = new CensusStep(m_stack);
    m_meals = new MealPlanningStep(m_stack);
    m_summary = new PlanSummaryStep(m_stack);
    // The order of these additions gives the stack indices that STEP_CENSUS, STEP_MEALS and
    // STEP_SUMMARY name.
    m_stack->addWidget(m_census);
    m_stack->addWidget(m_meals);
    m_stack->addWidget(m_summary);
    layout->addWidget(m_stack, 1);

    // The bar emits step_clicked only for steps before the current one, so a click can only move
    // back.
    connect(m_steps, &StepIndicator::step_clicked, this, &MenuPlannerView::show_step);
    connect(m_census->btn_next, &QPushButton::clicked, this, &MenuPlannerView::_go_to_meals);
    connect(m_census, &CensusStep::date_changed, this,
            [this](const QDate& date) { m_steps->set_date(planner_theme::format_date_pl(date)); });
    connect(m_meals, &MealPlanningStep::go_back, this, [this] { show_step(STEP_CENSUS); });
    connect(m_meals, &MealPlanningStep::go_next, this, &MenuPlannerView::_go_to_summary);
    connect(m_summary, &PlanSummaryStep::go_back, this, [this] { show_step(STEP_MEALS); });
    connect(m_summary, &PlanSummaryStep::save_requested, this, &MenuPlannerView::save_all);

    // Step 1 chose its first day before these connections existed.
    m_steps->set_date(planner_theme::format_date_str_pl(m_census->current_date));
    // Also sets the bar's first state, so the stack and the bar start on the same index.
    show_step(STEP_CENSUS);
}

MenuPlannerView::~MenuPlannerView() = default;

CustomCalendar* MenuPlannerView::calendar() const
{
    return m_census->calendar;
}

void MenuPlannerView::on_date_selected(const QDate& date)
{
    m_census->_on_date_selected(date);
}

void MenuPlannerView::refresh_calendar_markers()
{
    m_census->refresh_calendar_markers();
}

void MenuPlannerView::reload()
{
    m_census->reload();
}

void MenuPlannerView::jump_to_meals()
{
    if (m_census->current_date.isNull() || m_census->_selected_diet_ids.isEmpty()) {
        // Steps 2 and 3 may still hold another day: only step 1 shows the
        // day just opened.
        show_step(STEP_CENSUS);
        return;
    }
    _go_to_meals();
}

int MenuPlannerView::current_step() const
{
    return m_stack->currentIndex();
}

void MenuPlannerView::show_step(int index)
{
    // An index outside the stack leaves both the stack and the bar as they are.
    if (index < 0 || index >= m_stack->count())
        return;
    m_stack->setCurrentIndex(index);
    m_steps->set_step(index);
}

void MenuPlannerView::_go_to_meals()
{
    // Step 1's pending autosave runs before step 2 is loaded from step 1's data.
    m_census->_flush_autosave();
    // Step 2 is loaded again each time it is entered from step 1.
    m_meals->load_data(m_census->current_date, m_census->get_census_data(), m_census->diets_cache);
    show_step(STEP_MEALS);
}

void MenuPlannerView::_go_to_summary()
{
    // Step 3 receives the grid's current output, unsaved edits included.
    m_summary->load_summary(m_census->current_date, m_census->get_census_data(), m_census->diets_cache,
                            m_meals->get_all_data());
    show_step(STEP_SUMMARY);
}

void MenuPlannerView::save_all()
{
    const QString date = m_census->current_date;
    if (date.isNull()) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), QStringLiteral("Brak wybranej daty."));
        return;
    }
    // The grams are those of the day step 2 loaded, and only a whole day may
    // replace the stored one.
    if ((m_meals->current_date && *m_meals->current_date != date) || m_meals->read_only()) {
        QMessageBox::warning(this, QStringLiteral("Błąd zapisu"),
                             QStringLiteral("Plan posiłków nie został wczytany dla tego dnia, więc nie można go "
                                            "zapisać. Wróć do kroku 1 i ponownie przejdź do planowania posiłków."));
        return;
    }
    // The census is written first and then each diet's meals in PlanMap order; either caught error
    // type stops the remaining writes, shows its message and leaves the user on step 3.
    try {
        m_service.save_daily_census(date, m_census->get_census_data());
        for (const auto& [diet_id, meals] : m_meals->get_all_data())
            m_service.save_daily_plan(date, diet_id, meals);
    } catch (const ServiceError& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd zapisu"), error.message());
        return;
    } catch (const db::DatabaseError& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd zapisu"),
                             QStringLiteral("Nie udało się zapisać planu dnia: %1").arg(error.message()));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Sukces"), QStringLiteral("Plan całego dnia zapisany poprawnie!"));
    // Markers are refreshed only after all writes succeed, so the calendar reflects the saved day.
    m_census->refresh_calendar_markers();
    show_step(STEP_CENSUS);
}

void MenuPlannerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous show events, those the application itself causes, reload step 1;
    // spontaneous ones from the window system, such as restoring a minimised window, do not.
    if (!event->spontaneous())
        reload();
}

} // namespace vantorelle
