#pragma once

// The main window's side of the self-updater: the silent checks (3000 ms
// after start and every 6 hours while automatic updates are on), the update
// button, the two questions, the progress dialog, the pause of the
// synchronisation from the offer until the update ends any way but
// installation, and the quit that lets the install helper take over.
// UpdateController does the work; every handler here runs on the interface
// thread.

#include "core/updater/update_controller.h"
#include "core/updater/update_policy.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QTimer;

namespace vantorelle {

class MainWindow;

// How the window sets its updater up; the application uses the defaults,
// tests put in a policy, shorter network limits or their own quit.
struct UpdateSetup {
    updater::UpdatePolicy policy = updater::UpdatePolicy::running();
    updater::UpdateControllerOptions controller{};
    // Ends the application's event loop once the install helper runs
    // (default: QCoreApplication::quit()).
    std::function<void()> quit_application{};
};

class UpdateWiring : public QObject {
    Q_OBJECT

public:
    static constexpr int FIRST_CHECK_DELAY_MS = 3000;
    static constexpr int CHECK_INTERVAL_MS = 21600000;

    // The update set-up, once, while the window is built: the update
    // button is connected; with updates supported the controller is created,
    // its signals connected and the silent checks scheduled.
    UpdateWiring(MainWindow& window, QPushButton* update_button, UpdateSetup setup);
    ~UpdateWiring() override;

    bool supported() const { return m_controller != nullptr; }
    // Null when updates are not supported.
    updater::UpdateController* controller() const { return m_controller; }
    // The repeating silent check; null when updates are not supported.
    QTimer* check_timer() const { return m_check_timer; }
    // The one silent check after start; null when none was scheduled.
    QTimer* first_check_timer() const { return m_first_check_timer; }
    QProgressDialog* progress_dialog() const { return m_progress; }
    const std::optional<ReleaseManifest>& manifest() const { return m_manifest; }
    const std::optional<updater::PreparedInstall>& prepared_install() const { return m_prepared; }

    // The settings view's side: set_update_support(supported) is told at
    // once; set_update_status(text) shows recorded results and answers to a
    // manual check. Either may be empty.
    void connect_settings_view(std::function<void(bool)> set_update_support,
                               std::function<void(const QString&)> set_update_status);

    // Stores the text with the current time ("dd.MM.yyyy, HH:mm") as the
    // last update check result and shows "{text} · {time}" in the settings
    // view.
    void record_status(const QString& text);

public slots:
    // The update button: offer the found release.
    void offer_update();
    // The settings view's update_check_requested(): a non-silent check.
    void request_check();
    // The settings view's application_preferences_changed(): start or stop
    // the repeating check after the automatic update preference; never
    // checks at that moment.
    void apply_preferences();

public:
    // For the window's close: close the progress dialog if shown, and
    // discard a plan still remembered (errors ignored).
    void close_progress_dialog();
    void discard_remembered_plan();

private:
    void _connect_controller();
    void _show_status(const QString& text);
    static bool _automatic_updates_on();

    void _on_up_to_date();
    void _on_update_available(const ReleaseManifest& manifest);
    void _on_check_failed(const QString& message, bool silent);
    void _on_phase_changed(const QString& phase);
    void _on_progress_changed(const DownloadProgress& progress);
    void _on_preparation_cancelled();
    void _on_preparation_failed(const QString& message);
    void _on_install_prepared(const updater::PreparedInstall& plan);

    void _open_progress_dialog();
    void _set_busy();
    // Back to idle after a cancelled, failed or declined update.
    void _end_without_installing();
    void _install(const updater::PreparedInstall& plan);

    MainWindow& m_window;
    QPushButton* m_update_button = nullptr;
    UpdateSetup m_setup;
    updater::UpdateController* m_controller = nullptr;
    QTimer* m_check_timer = nullptr;
    QTimer* m_first_check_timer = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::optional<ReleaseManifest> m_manifest;
    std::optional<updater::PreparedInstall> m_prepared;
    std::function<void(bool)> m_set_update_support;
    std::function<void(const QString&)> m_set_update_status;
};

} // namespace vantorelle
