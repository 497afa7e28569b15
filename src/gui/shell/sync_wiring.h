#pragma once

// The main window's side of the cloud synchronisation: the sidebar's status
// label and synchronise button, the periodic and local-change timers, the
// results recorded in the preferences, and the settings view's cloud hooks.
// CloudSyncManager does the work on its worker threads; every handler here
// runs on the interface thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace vantorelle {

class CloudSyncManager;

class SyncWiring : public QObject {
    Q_OBJECT

public:
    static constexpr int PERIODIC_SYNC_MS = 30000;
    static constexpr int LOCAL_CHANGE_DELAY_MS = 750;
    // Local time of the recorded results.
    static QString timestamp_text();

    // What the wiring asks of its window.
    struct WindowHooks {
        std::function<void()> refresh_current_view{}; // after every successful run
        std::function<void()> open_settings{};        // the button while the cloud is not ready
    };

    // manager: null when the build has no cloud component; otherwise the
    // wiring takes it over. Nothing happens until set_up().
    SyncWiring(CloudSyncManager* manager, QPushButton* sync_button, QLabel* status_label, WindowHooks hooks,
               QObject* parent = nullptr);
    ~SyncWiring() override;

    // Once, while the window is built: connects the button and the
    // manager's signals, then reloads the configuration (a ready cloud
    // synchronises at once). Without a manager: "Chmura: brak modułu".
    void set_up();

    CloudSyncManager* manager() const { return m_manager; }
    // Null until the cloud is first found ready.
    QTimer* periodic_timer() const { return m_periodic_timer; }
    QTimer* local_change_timer() const { return m_local_change_timer; }

    // The settings view: its cloud_configuration_changed() and
    // sync_requested() are connected, and its public slots
    // refresh_cloud_status(), refresh_runtime_status(QString) and
    // set_sync_running() are called when it declares them.
    void attach_settings_view(QObject* view);
    QObject* settings_view() const { return m_settings_view; }

    // While an update is offered or prepared: the periodic timer is
    // stopped and the manager holds every request (a local change meanwhile
    // runs when the pause ends); resuming restarts the periodic timer when
    // it exists and the cloud is ready. The synchronise button's state is
    // the caller's to keep; a configuration read during the pause leaves it
    // alone and gives the state it asks for when the pause ends.
    void set_update_paused(bool paused);
    bool update_paused() const { return m_update_paused; }

    // Keeps the manager from starting runs (a restore replacing the
    // database); a request meanwhile runs after the release.
    void hold_sync(const QString& reason);
    void release_sync(const QString& reason);

public slots:
    // Reads the configuration again and shows the cloud's state; a ready
    // cloud synchronises at once and gets its periodic timer.
    void reload_cloud_configuration();
    // The synchronise button and the settings view's "Synchronizuj teraz".
    void request_sync();
    // Every view switch may start a throttled run.
    void on_view_switched();
    // A local change scope, on the interface thread.
    void on_local_change(const QString& scope);

private slots:
    void _on_started();
    void _on_finished(const QString& status);
    void _on_local_change_timeout();
    void _on_periodic_timeout();

private:
    void _show(const QString& label, const std::optional<QString>& tooltip = std::nullopt);
    void _set_button_enabled(bool enabled);
    void _show_missing_component();
    void _refresh_settings_status();
    void _call_settings(const char* method, const std::optional<QString>& argument = std::nullopt);

    CloudSyncManager* m_manager = nullptr;
    QPointer<QPushButton> m_button;
    std::optional<bool> m_button_enabled_after_pause;
    QPointer<QLabel> m_label;
    WindowHooks m_hooks;
    QTimer* m_periodic_timer = nullptr;
    QTimer* m_local_change_timer = nullptr;
    QPointer<QObject> m_settings_view;
    bool m_update_paused = false;
    bool m_ready_shown = false; // the last reload found the cloud ready
};

// Keeps the synchronisation of the main window holding the widget from
// starting a run while this object lives. Outside a main window with a
// synchronisation it does nothing.
class SyncHold {
public:
    SyncHold(QWidget* inside_window, QString reason);
    ~SyncHold();
    SyncHold(const SyncHold&) = delete;
    SyncHold& operator=(const SyncHold&) = delete;

private:
    QPointer<SyncWiring> m_wiring;
    QString m_reason;
};

} // namespace vantorelle
