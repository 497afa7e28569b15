#pragma once

// Step 1 of the planner: the calendar, the diets served on the chosen day
// and how many people eat each of them. Every change is saved on its own
// shortly after the last edit, always under the day it was made for.

#include "core/services/menu_service.h"
#include "gui/planner/census_summaries.h"
#include "gui/planner/custom_calendar.h"
#include "gui/planner/planner_types.h"
#include "gui/planner/ward_census_group.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace vantorelle {

class CensusSummaryCard;

// "dieta", "diety" or "diet": the form that follows the count.
QString census_diet_noun(int count);

class CensusStep : public QWidget {
    Q_OBJECT

public:
    static constexpr int AUTOSAVE_DELAY_MS = 600;

    // A ward card's key: the ward name, and whether it holds the ward's
    // individual diets.
    struct GroupKey {
        bool individual = false;
        QString ward_name;
        bool operator==(const GroupKey& other) const = default;
    };
    using WardGroups = std::vector<std::pair<GroupKey, WardCensusGroup*>>;

    explicit CensusStep(QWidget* parent = nullptr);
    ~CensusStep() override;

    // The census map of the form: every diet of every card with its
    // patients; the day's caregivers travel on the first diet of the first
    // card.
    CensusMap get_census_data() const;

    // Flushes, reloads the diets (rebuilding the cards when they changed),
    // the markers and the current day.
    void reload();
    void refresh_calendar_markers();
    // Selects a day as a click in the calendar does.
    void _on_date_selected(const QDate& date);
    // Saves now when an autosave is pending.
    void _flush_autosave();
    // Forgets a pending autosave without saving.
    void _cancel_autosave();
    // Schedules an autosave for the current day.
    void _schedule_autosave();
    // The calendar's "Dziś".
    void _go_today();
    // Button handlers.
    void _choose_diets();
    void _copy_from_previous_day();
    void _delete_day();
    void _open_menu_documents();

    // The card of a ward (or of its individual diets), null when absent.
    WardCensusGroup* ward_group(const QString& ward_name, bool individual = false) const;

    // The state the planner view and the tests read.
    CustomCalendar* calendar = nullptr;
    QPushButton* btn_next = nullptr;
    QString current_date; // "yyyy-MM-dd"; null before the first selection
    DietsCache diets_cache;
    QSet<qint64> _selected_diet_ids;
    WardGroups ward_groups;
    bool _loading = false;
    QString _autosave_date; // null when no autosave is pending

    // The widgets.
    QPushButton* btn_today = nullptr;
    QPushButton* btn_copy = nullptr;
    QPushButton* btn_pdf = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_choose_diets = nullptr;
    QSpinBox* caregivers_spin = nullptr;
    QLabel* date_label = nullptr;
    QLabel* total_label = nullptr;
    QLabel* selection_summary_label = nullptr;
    QLabel* hint_label = nullptr;
    QLabel* saved_label = nullptr;
    QWidget* d03_host = nullptr;
    QWidget* grid_container = nullptr;
    QGridLayout* grid_layout = nullptr;
    QFrame* empty_state = nullptr;
    CensusSummaryCard* card_total = nullptr;
    CensusSummaryCard* card_kpz = nullptr;
    CensusSummaryCard* card_zolim = nullptr;
    QTimer* autosave_timer = nullptr;
    MenuService& service() { return m_service; }

signals:
    // After a day was selected and its census loaded.
    void date_changed(const QDate& date);

private:
    QWidget* _build_left_pane();
    QWidget* _build_right_pane();
    void _load_diets();
    void _load_day();
    // Fills the form from a census map; without a selection the map's keys
    // are the selection.
    void _apply_census(const CensusMap& census, std::optional<QSet<qint64>> selection = std::nullopt);
    void _rebuild_ward_cards();
    void _update_selection_summary();
    void _update_totals();
    void _on_autosave_timeout();
    // The dialogs' date text: the long date of the current day.
    QString _long_date() const;
    void _report_error(const QString& title, const QString& message);

    MenuService m_service;
    QVBoxLayout* m_d03_layout = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace vantorelle
