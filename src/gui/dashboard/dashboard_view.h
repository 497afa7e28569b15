#pragma once

// The start view ("Pulpit"): a greeting by the hour, today's date, four
// statistics, today's plan, a month calendar that marks planned days and the
// nearest planned menus. It only reads and navigates: a day, a plan entry or
// the today card ask the window to open the planner on that date, a
// statistic asks it to switch views.

#include "core/services/menu_service.h"
#include "core/services/product_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vantorelle::dashboard {

class CustomCalendar;
class PlanEntry;
class StatCard;
class TodayPlanCard;

// Today's census in numbers.
struct TodaySummary {
    int diet_count = 0; // diets with patients or caregivers above 0
    int people = 0;     // patients and caregivers of every diet
    bool has_plan() const { return diet_count > 0; }
};

class DashboardView : public QWidget {
    Q_OBJECT

public:
    // Views of the main window this one asks for.
    static constexpr int VIEW_PRODUCTS = 1;
    static constexpr int VIEW_DIET_MANAGER = 2;
    static constexpr int VIEW_PLANNER = 4;
    // How many upcoming (date, ward, diet) entries are read.
    static constexpr int UPCOMING_LIMIT = 20;

    explicit DashboardView(QWidget* parent = nullptr);
    ~DashboardView() override;

    // Reads everything and refreshes every part of the view, the greeting
    // and the header's date included.
    void load_data();
    // Drops what the sessions may hold, then load_data().
    void reload();

    // The local time the view goes by (greeting, today); the system clock
    // unless replaced. An empty function restores the system clock.
    void set_clock(std::function<QDateTime()> clock);
    QDateTime now() const;
    QDate today() const { return now().date(); }
    // The greeting for now().
    QString time_aware_greeting() const;

    // Today's summary from a census map.
    static TodaySummary summarize_census(const CensusMap& census);

    // What the last load read.
    const QList<UpcomingPlan>& upcoming() const { return m_upcoming; }
    const QSet<QString>& planned_dates() const { return m_planned_dates; }
    TodaySummary today_summary() const { return m_summary; }

    // The parts, for the wiring of tests.
    QScrollArea* page() const { return m_page; }
    QLabel* greeting_label() const { return m_greeting; }
    QLabel* title_label() const { return m_title; }
    QLabel* date_label() const { return m_date; }
    StatCard* diets_card() const { return m_diets_card; }
    StatCard* products_card() const { return m_products_card; }
    StatCard* plans_card() const { return m_plans_card; }
    StatCard* people_card() const { return m_people_card; }
    TodayPlanCard* today_card() const { return m_today_card; }
    CustomCalendar* calendar() const { return m_calendar; }
    QLabel* month_title_label() const { return m_month_title; }
    QPushButton* today_button() const { return m_today_button; }
    QPushButton* previous_month_button() const { return m_prev_button; }
    QPushButton* next_month_button() const { return m_next_button; }
    QLabel* upcoming_count_label() const { return m_upcoming_count; }
    QLabel* empty_upcoming_label() const { return m_empty_upcoming; }
    QList<PlanEntry*> entry_rows() const { return m_entry_rows; }

signals:
    // Open the planner on this date ("yyyy-MM-dd").
    void request_date_selection(const QString& date);
    // Switch the main window to this view index.
    void request_navigation(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build_header();
    QWidget* _build_stats();
    QWidget* _build_calendar_card();
    QWidget* _build_upcoming_card();
    void _fill_upcoming();
    void _update_month_title();
    void _show_today_in_calendar();
    void _request_today();

    MenuService m_menu_service;
    ProductService m_product_service;
    std::function<QDateTime()> m_clock;

    QList<UpcomingPlan> m_upcoming;
    QSet<QString> m_planned_dates;
    TodaySummary m_summary;

    QScrollArea* m_page = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    StatCard* m_diets_card = nullptr;
    StatCard* m_products_card = nullptr;
    StatCard* m_plans_card = nullptr;
    StatCard* m_people_card = nullptr;
    TodayPlanCard* m_today_card = nullptr;
    CustomCalendar* m_calendar = nullptr;
    QLabel* m_month_title = nullptr;
    QPushButton* m_today_button = nullptr;
    QPushButton* m_prev_button = nullptr;
    QPushButton* m_next_button = nullptr;
    QLabel* m_upcoming_count = nullptr;
    QLabel* m_empty_upcoming = nullptr;
    QWidget* m_rows_box = nullptr;
    QVBoxLayout* m_rows_layout = nullptr;
    QList<PlanEntry*> m_entry_rows;
};

} // namespace vantorelle::dashboard

namespace vantorelle {
using dashboard::DashboardView;
}
