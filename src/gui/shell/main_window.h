#pragma once

// The application's only top-level window: the dark sidebar with the
// navigation, and the stack of the seven views.

#include "core/shell/change_notifications.h"
#include "gui/shell/update_wiring.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QCloseEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace vantorelle {

class CloudSyncManager;
class OrderlyClose;
class SyncWiring;

// What the window may ask of a view beyond showing it. Empty functions
// mean that the view has no such ability.
struct ViewHooks {
    // Drops the view's caches and reads again (dashboard, products, both
    // diet managers, planner, operations).
    std::function<void()> reload{};
    // Planner: select the date in its calendar, on_date_selected(date),
    // then jump_to_meals().
    std::function<void(const QDate&)> open_date{};
    // Operations view: show_section(section, emit_signal=false).
    std::function<void(const QString&)> show_section{};

    // Settings view: the states the update wiring feeds it (the sync wiring
    // reaches the view through its slots): set_update_support(supported);
    // set_update_status(text, checking).
    std::function<void(bool)> set_update_support{};
    std::function<void(const QString&, bool)> set_update_status{};
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int VIEW_DASHBOARD = 0;
    static constexpr int VIEW_PRODUCTS = 1;
    static constexpr int VIEW_DIETS = 2;
    static constexpr int VIEW_INDIVIDUAL_DIETS = 3;
    static constexpr int VIEW_PLANNER = 4;
    static constexpr int VIEW_OPERATIONS = 5;
    static constexpr int VIEW_SETTINGS = 6;
    static constexpr int VIEW_COUNT = 7;

    // Section keys of the operations view.
    static const QStringList& OPERATIONS_SECTIONS(); // "warehouse", "orders", "kitchen"

    using ViewHooks = vantorelle::ViewHooks;

    explicit MainWindow(QWidget* parent = nullptr);
    // The same window with its updater set up as given (tests).
    explicit MainWindow(UpdateSetup update_setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Puts `view` at `index` of the stack in place of what was there (the
    // window takes ownership) and gives its tables and combo boxes the
    // appearance preferences. Signals the window listens to are connected
    // when the view declares them: request_date_selection(QString),
    // request_navigation(int), section_changed(QString), and the settings
    // view's appearance_changed(), cloud_configuration_changed(),
    // application_preferences_changed(), sync_requested() and
    // update_check_requested().
    // For example:
    //   install_view(VIEW_OPERATIONS, operations,
    //                {.reload = [operations] { operations->reload(); },
    //                 .show_section = [operations](const QString& s) { operations->show_section(s, false); }});
    void install_view(int index, QWidget* view, ViewHooks hooks = {});

    int current_view_index() const;
    QWidget* view_widget(int index) const;
    bool operations_expanded() const { return m_operations_expanded; }
    QString active_operations_section() const { return m_active_section; }

    // The sidebar's parts, for the wiring of other components and tests.
    QWidget* sidebar() const { return m_sidebar; }
    QScrollArea* navigation_scroll() const { return m_nav_scroll; }
    const QList<QPushButton*>& navigation_buttons() const { return m_nav_buttons; }
    QPushButton* section_button(const QString& section) const;
    QWidget* operations_submenu() const { return m_operations_submenu; }
    QPushButton* update_button() const { return m_update_button; }
    QPushButton* sync_button() const { return m_sync_button; }
    QLabel* sync_status_label() const { return m_sync_status_label; }
    QLabel* version_label() const { return m_version_label; }

    // Whether this build can update itself; told to the settings view now and
    // whenever one is installed.
    void set_updates_supported(bool supported);
    bool updates_supported() const { return m_updates_supported; }

    // The cloud synchronisation's wiring (sidebar texts, timers, settings
    // hooks) and its manager (null without a cloud component).
    SyncWiring* sync_wiring() const { return m_sync_wiring; }
    CloudSyncManager* sync_manager() const;
    // The close that waits for background components (see orderly_close.h).
    OrderlyClose* orderly_close() const { return m_orderly_close; }

    // A start by the install helper after an update: 1500 ms from now the
    // success marker is written (acknowledge_success; the helper rolls the
    // update back without it), and a rollback log, when given, is reported
    // at once with the notice "Przywrócono poprzednią wersję". Call once,
    // right after the window is shown.
    static constexpr int UPDATE_CONFIRMATION_DELAY_MS = 1500;
    void handle_update_restart(const std::optional<QString>& success_marker,
                               const std::optional<QString>& rollback_log);

    // The updater's side of the window (update_wiring.h).
    UpdateWiring* update_wiring() const { return m_update_wiring; }

    // Synchronisation held off while an update is offered or prepared.
    // pause_sync_for_update(): unless already paused, sets the pause,
    // tells the sync wiring to hold (its periodic timer stops), remembers
    // whether the synchronise button was enabled and disables it.
    // resume_sync_after_update(): unless not paused, clears the pause, lets
    // the sync wiring run again (its periodic timer restarts if it exists)
    // and gives the synchronise button its earlier state back.
    void pause_sync_for_update();
    void resume_sync_after_update();
    bool sync_paused_for_update() const { return m_sync_paused_for_update; }

    // What the update side needs of the synchronisation. The window fills
    // it from its sync wiring; tests may put in a stand-in.
    struct UpdateSyncHooks {
        std::function<bool()> is_active{}; // a synchronisation runs now
        std::function<void()> hold{};      // stop the periodic sync timer, hold requests
        std::function<void()> release{};   // restart the periodic sync timer if it exists
    };
    void set_update_sync_hooks(UpdateSyncHooks hooks) { m_update_sync = std::move(hooks); }
    // True while a synchronisation runs (false without a sync manager).
    bool sync_active() const;
    // True from a refused close until the background components stopped.
    bool waiting_for_shutdown() const;

    static QColor nav_icon_color() { return QColor(QStringLiteral("#94a3b8")); }
    static QColor nav_icon_active_color() { return QColor(QStringLiteral("#ffffff")); }

public slots:
    void switch_view(int index);
    void show_operations_section(const QString& section);
    void toggle_operations_menu();
    void go_to_date_in_planner(const QString& date_text);
    void refresh_current_view();
    // Applies the appearance preferences to the application and this window.
    void apply_appearance();

    // Handlers of the settings view's signals for the updater (its signals
    // for the synchronisation go to the sync wiring). Without an update
    // controller in this build they show that updates are unavailable.
    // application_preferences_changed(): the automatic update preference.
    void apply_application_preferences();
    // update_check_requested(): a manual, non-silent check.
    void request_update_check();

signals:
    // A local change scope, re-emitted on the interface thread.
    void local_data_changed(const QString& scope);

protected:
    // Hides the window and closes it once every background component has
    // stopped; see OrderlyClose.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void _on_operations_section_changed(const QString& section);

private:
    QWidget* _build_sidebar();
    QPushButton* _make_nav_button(const QString& label, const QString& glyph, int icon_size);
    void _create_views();
    void _connect_view_signals(QWidget* view);
    void _open_startup_view();
    void _set_operations_expanded(bool expanded);
    void _size_stack_to_current_view();
    void _size_navigation_buttons();
    void _update_operations_label();
    void _restyle_navigation();
    void _restyle_section_buttons();
    void _subscribe_local_changes();
    void _set_up_cloud_sync();
    void _set_up_updates(UpdateSetup setup);

    QWidget* m_sidebar = nullptr;
    QScrollArea* m_nav_scroll = nullptr;
    QList<QPushButton*> m_nav_buttons;
    QPushButton* m_operations_button = nullptr;
    QWidget* m_operations_submenu = nullptr;
    QList<QPushButton*> m_section_buttons;
    QPushButton* m_update_button = nullptr;
    QPushButton* m_sync_button = nullptr;
    QLabel* m_sync_status_label = nullptr;
    QLabel* m_version_label = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<ViewHooks, VIEW_COUNT> m_hooks;

    bool m_operations_expanded = false;
    QString m_active_section = QStringLiteral("orders");
    bool m_updates_supported = false;

    change_notifications::Unsubscribe m_unsubscribe;

    SyncWiring* m_sync_wiring = nullptr;
    OrderlyClose* m_orderly_close = nullptr;
    UpdateWiring* m_update_wiring = nullptr;
    bool m_sync_paused_for_update = false;
    bool m_sync_button_was_enabled = true;
    UpdateSyncHooks m_update_sync;
};

} // namespace vantorelle
