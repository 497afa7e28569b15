/*
 * Drives the self-update flow from the window's side. The constructor connects the update button
 * and, only when the policy supports automatic updates, creates the controller, connects its
 * signals and arms the silent-check timers. A found manifest is remembered, shown on the button
 * and stops the repeating check. Clicking the button pauses sync, asks the user, opens the
 * progress dialog and calls prepare(); progress signals then drive the dialog until the
 * preparation is cancelled, fails or yields a plan. A plan is kept in m_prepared, confirmed with a
 * second question and passed to install_and_restart() before the quit, while cancellation,
 * failure, a declined plan or a failed install go back to idle through _end_without_installing().
 */
#include "gui/shell/update_wiring.h"

#include "core/shell/app_config.h"
#include "core/shell/app_version.h"
#include "gui/shell/main_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantorelle {

namespace {

// Resolution of the determinate bar: a fraction of 0.4567 is shown as 456 of 1000.
constexpr int PROGRESS_MAXIMUM = 1000;

// Built once on first use and shared by the offer question and the progress dialog.
const QString& _dialog_title()
{
    static const QString title = QStringLiteral("Aktualizacja Vantorelle");
    return title;
}

// An information box with one accepting and one rejecting button; true
// only when the accepting one was clicked.
bool _ask(QWidget* parent, const QString& title, const QString& text, const QString& informative,
          const QString& accept_text, const QString& reject_text)
{
    // NoButton, so only the two buttons added below appear; any way of closing the box other than
    // clicking the accepting button makes the result false.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.setInformativeText(informative);
    QPushButton* accept = box.addButton(accept_text, QMessageBox::AcceptRole);
    box.addButton(reject_text, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.exec();
    return box.clickedButton() == accept;
}

QString _error_text(const std::exception& error)
{
    // what() is read as UTF-8.
    return QString::fromUtf8(error.what());
}

} // namespace

// Parented to the window, so this object, its timers and its controller are deleted with the
// window. The button is connected even without update support; offer_update() then returns at once
// because m_controller stays null.
UpdateWiring::UpdateWiring(MainWindow& window, QPushButton* update_button, UpdateSetup setup)
    : QObject(&window), m_window(window), m_update_button(update_button), m_setup(std::move(setup))
{
    connect(m_update_button, &QPushButton::clicked, this, &UpdateWiring::offer_update);
    // Without support, m_controller and both timers stay null; supported(), request_check() and
    // apply_preferences() rely on that.
    if (!m_setup.policy.automatic_updates_supported()) {
        return;
    }

    m_controller = new updater::UpdateController(m_setup.policy, m_setup.controller, this);
    _connect_controller();

    // The preference is read only here for the first check; later changes reach only the repeating
    // timer, through apply_preferences().
    const bool automatic = _automatic_updates_on();
    if (automatic) {
        m_first_check_timer = new QTimer(this);
        m_first_check_timer->setSingleShot(true);
        m_first_check_timer->setInterval(FIRST_CHECK_DELAY_MS);
        // check(true) is the silent form; request_check() passes false.
        connect(m_first_check_timer, &QTimer::timeout, this, [this] { m_controller->check(true); });
        m_first_check_timer->start();
    }
    // Created even with automatic updates off, so apply_preferences() can start it later; its
    // first timeout comes one CHECK_INTERVAL_MS after start.
    m_check_timer = new QTimer(this);
    m_check_timer->setInterval(CHECK_INTERVAL_MS);
    connect(m_check_timer, &QTimer::timeout, this, [this] { m_controller->check(true); });
    if (automatic) {
        m_check_timer->start();
    }
}

UpdateWiring::~UpdateWiring()
{
    // The window closes through its close event, which waits for the
    // controller and discards a remembered plan; this covers a window
    // destroyed without closing.
    discard_remembered_plan();
}

// Each connection uses this as context, so handlers run on this object's thread and stop once it
// is destroyed.
void UpdateWiring::_connect_controller()
{
    using updater::UpdateController;
    connect(m_controller, &UpdateController::up_to_date, this, &UpdateWiring::_on_up_to_date);
    connect(m_controller, &UpdateController::update_available, this, &UpdateWiring::_on_update_available);
    connect(m_controller, &UpdateController::check_failed, this, &UpdateWiring::_on_check_failed);
    connect(m_controller, &UpdateController::phase_changed, this, &UpdateWiring::_on_phase_changed);
    connect(m_controller, &UpdateController::progress_changed, this, &UpdateWiring::_on_progress_changed);
    connect(m_controller, &UpdateController::preparation_cancelled, this,
            &UpdateWiring::_on_preparation_cancelled);
    connect(m_controller, &UpdateController::preparation_failed, this, &UpdateWiring::_on_preparation_failed);
    connect(m_controller, &UpdateController::install_prepared, this, &UpdateWiring::_on_install_prepared);
}

bool UpdateWiring::_automatic_updates_on()
{
    // A missing key gives an invalid QVariant whose toBool() is false, so automatic updates count
    // as off unless stored as true.
    return app_config::get_application_preferences().value(QStringLiteral("auto_updates")).toBool();
}

// Later calls replace both callbacks; support is reported at once because it is fixed at
// construction.
void UpdateWiring::connect_settings_view(std::function<void(bool)> set_update_support,
                                         std::function<void(const QString&)> set_update_status)
{
    m_set_update_support = std::move(set_update_support);
    m_set_update_status = std::move(set_update_status);
    if (m_set_update_support) {
        m_set_update_support(supported());
    }
}

void UpdateWiring::_show_status(const QString& text)
{
    if (m_set_update_status) {
        m_set_update_status(text);
    }
}

void UpdateWiring::record_status(const QString& text)
{
    // The same timestamp is stored and shown, so the settings view and the saved result agree.
    const QString timestamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    app_config::set_update_check_result(text, timestamp);
    _show_status(QStringLiteral("%1 · %2").arg(text, timestamp));
}

void UpdateWiring::apply_preferences()
{
    // Null only when updates are unsupported.
    if (m_check_timer == nullptr) {
        return;
    }
    if (_automatic_updates_on()) {
        // isActive() keeps a running countdown from being restarted, and a remembered manifest
        // keeps the timer stopped, matching _on_update_available().
        if (!m_check_timer->isActive() && !m_manifest) {
            m_check_timer->start();
        }
    } else {
        m_check_timer->stop();
    }
}

void UpdateWiring::request_check()
{
    // A manual check answers in the settings view rather than with a dialog.
    if (m_controller == nullptr) {
        _show_status(QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        return;
    }
    if (m_controller->active()) {
        _show_status(QStringLiteral("Inna operacja aktualizacji jest już w toku."));
        return;
    }
    // Non-silent, so a failure is also shown as a warning box by _on_check_failed().
    m_controller->check(false);
}

// ---- check results ----------------------------------------------------------

void UpdateWiring::_on_up_to_date()
{
    record_status(QStringLiteral("Masz najnowszą wersję"));
}

void UpdateWiring::_on_update_available(const ReleaseManifest& manifest)
{
    // A later check overwrites the remembered manifest, and the button follows the newest version.
    m_manifest = manifest;
    const QString version = manifest.version.to_string();
    m_update_button->setText(QStringLiteral("  Aktualizuj do v%1").arg(version));
    m_update_button->setToolTip(
        QStringLiteral("Dostępna jest wersja %1. Kliknij, aby pobrać i zainstalować.").arg(version));
    m_update_button->setVisible(true);
    record_status(QStringLiteral("Dostępna wersja %1").arg(version));
    // Periodic checks end once a release is known.
    if (m_check_timer != nullptr) {
        m_check_timer->stop();
    }
}

void UpdateWiring::_on_check_failed(const QString& message, bool silent)
{
    record_status(QStringLiteral("Nie udało się sprawdzić aktualizacji: %1").arg(message));
    if (!silent) {
        QMessageBox::warning(&m_window, QStringLiteral("Nie udało się sprawdzić aktualizacji"), message);
    }
}

// ---- the offer --------------------------------------------------------------

void UpdateWiring::offer_update()
{
    // Nothing found, no updater, or the updater still busy (a preparation,
    // or a check whose end would make prepare() ignore the request).
    if (!m_manifest || m_controller == nullptr || m_controller->active()) {
        return;
    }
    // Refused before sync is paused, so nothing needs resuming.
    if (m_window.sync_active()) {
        QMessageBox::information(&m_window, QStringLiteral("Trwa synchronizacja"),
                                 QStringLiteral("Poczekaj na zakończenie synchronizacji z chmurą i kliknij "
                                                "Aktualizuj ponownie."));
        return;
    }
    // Paused before the question; declining resumes it at once.
    m_window.pause_sync_for_update();

    // exec() inside _ask runs a nested event loop in which a timer check could replace m_manifest;
    // this copy keeps the version asked about and the one prepared the same.
    const ReleaseManifest manifest = *m_manifest;
    const bool accepted =
        _ask(&m_window, _dialog_title(), QStringLiteral("Dostępna jest nowa wersja %1.").arg(manifest.version.to_string()),
             QStringLiteral("Obecna wersja: %1\n\nAplikacja pobierze sprawdzoną paczkę, zainstaluje ją i uruchomi "
                            "ponownie. Baza jadłospisów pozostanie bez zmian.")
                 .arg(QString::fromUtf8(APP_VERSION)),
             QStringLiteral("Pobierz i zainstaluj"), QStringLiteral("Później"));
    if (!accepted) {
        m_window.resume_sync_after_update();
        return;
    }

    // Opened before prepare() so signals emitted from the start of the preparation find m_progress
    // set.
    _open_progress_dialog();
    m_update_button->setEnabled(false);
    m_controller->prepare(manifest);
    if (!m_controller->preparing()) {
        // The updater refused the work (it began to stop, or another check
        // started meanwhile): nothing will report back.
        close_progress_dialog();
        _end_without_installing();
    }
}

void UpdateWiring::_open_progress_dialog()
{
    // Only one dialog is ever tracked; an earlier one is closed first.
    close_progress_dialog();
    auto* dialog = new QProgressDialog(QStringLiteral("Pobieranie aktualizacji…"), QStringLiteral("Anuluj"), 0,
                                       PROGRESS_MAXIMUM, &m_window);
    dialog->setWindowTitle(_dialog_title());
    dialog->setWindowModality(Qt::WindowModal);
    // With auto-close and auto-reset off, reaching the maximum neither hides nor resets the
    // dialog; it stays until close_progress_dialog().
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    // Cancel only asks the controller to stop; the dialog is closed when preparation_cancelled
    // arrives.
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        if (m_controller != nullptr) {
            m_controller->cancel_preparation();
        }
    });
    // QPointer turns null if the dialog is deleted elsewhere, which the handlers' null checks rely
    // on.
    m_progress = dialog;
    dialog->show();
}

void UpdateWiring::close_progress_dialog()
{
    if (m_progress) {
        // m_progress is cleared first so handlers reached during hiding see no dialog, and
        // disconnecting drops the cancel lambda; deletion is deferred to the event loop, so the
        // dialog outlives any of its own signals still running.
        QProgressDialog* dialog = m_progress;
        m_progress = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void UpdateWiring::_set_busy()
{
    // A range of 0..0 makes the bar an indeterminate busy indicator; the maximum check avoids
    // setting it again each time.
    if (m_progress && m_progress->maximum() != 0) {
        m_progress->setRange(0, 0);
    }
}

// ---- during the preparation -------------------------------------------------

void UpdateWiring::_on_phase_changed(const QString& phase)
{
    if (!m_progress) {
        return;
    }
    m_progress->setLabelText(phase);
    // Only phases whose text begins with "Pobieranie" keep a determinate bar; any other phase
    // shows busy until a progress report with a fraction arrives.
    if (!phase.startsWith(QLatin1String("Pobieranie"))) {
        _set_busy();
    }
}

void UpdateWiring::_on_progress_changed(const DownloadProgress& progress)
{
    if (!m_progress) {
        return;
    }
    const std::optional<double> fraction = progress.fraction();
    // No fraction, as with an unknown total size, shows busy.
    if (!fraction) {
        _set_busy();
        return;
    }
    // Truncation keeps 0.9996 at 999, so the bar reaches 1000 only at a whole fraction; the clamp
    // holds 1.2 at 1000 and negatives at 0.
    const double scaled = std::trunc(*fraction * PROGRESS_MAXIMUM);
    const int value = static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(PROGRESS_MAXIMUM)));
    // Restores the determinate range after busy mode.
    if (m_progress->maximum() != PROGRESS_MAXIMUM || m_progress->minimum() != 0) {
        m_progress->setRange(0, PROGRESS_MAXIMUM);
    }
    m_progress->setValue(value);
}

void UpdateWiring::_end_without_installing()
{
    // Undoes the disabled button and paused sync that offer_update() set.
    m_update_button->setEnabled(true);
    m_window.resume_sync_after_update();
}

void UpdateWiring::_on_preparation_cancelled()
{
    close_progress_dialog();
    _end_without_installing();
}

void UpdateWiring::_on_preparation_failed(const QString& message)
{
    close_progress_dialog();
    _end_without_installing();
    QMessageBox::critical(&m_window, QStringLiteral("Nie udało się przygotować aktualizacji"), message);
}

void UpdateWiring::_on_install_prepared(const updater::PreparedInstall& plan)
{
    close_progress_dialog();
    // Remembered before the question: during its nested event loop the window's close can discard
    // it through discard_remembered_plan(), which the check below detects.
    m_prepared = plan;
    const bool accepted =
        _ask(&m_window, QStringLiteral("Aktualizacja jest gotowa"),
             QStringLiteral("Vantorelle zostanie teraz zamknięty i uruchomiony ponownie."),
             QStringLiteral("Jeśli nowa wersja nie uruchomi się poprawnie, updater automatycznie przywróci "
                            "poprzednią aplikację."),
             QStringLiteral("Zainstaluj i uruchom ponownie"), QStringLiteral("Anuluj"));
    if (!m_prepared) {
        return; // the window closed meanwhile and discarded it
    }
    if (!accepted) {
        discard_remembered_plan();
        _end_without_installing();
        return;
    }
    _install(*m_prepared);
}

void UpdateWiring::_install(const updater::PreparedInstall& plan)
{
    try {
        // Standard or other exceptions both discard the plan and return to idle; the application
        // keeps running.
        m_controller->install_and_restart(plan);
    } catch (const std::exception& error) {
        discard_remembered_plan();
        _end_without_installing();
        QMessageBox::critical(&m_window, QStringLiteral("Nie udało się uruchomić instalatora"), _error_text(error));
        return;
    } catch (...) {
        discard_remembered_plan();
        _end_without_installing();
        QMessageBox::critical(&m_window, QStringLiteral("Nie udało się uruchomić instalatora"),
                              QStringLiteral("Nieoczekiwany błąd instalatora."));
        return;
    }
    m_update_button->setText(QStringLiteral("  Instalowanie…"));
    m_update_button->setEnabled(false);
    // Cleared without discard_install(), so a later close or the destructor leaves the plan for
    // the started installer.
    m_prepared.reset();
    // An empty quit_application falls back to QCoreApplication::quit().
    if (m_setup.quit_application) {
        m_setup.quit_application();
    } else {
        QCoreApplication::quit();
    }
}

void UpdateWiring::discard_remembered_plan()
{
    if (!m_prepared) {
        return;
    }
    // Copied and reset before discard_install(), so the plan is forgotten even when removal throws
    // and a nested call finds nothing.
    const updater::PreparedInstall plan = *m_prepared;
    m_prepared.reset();
    try {
        updater::discard_install(plan);
    } catch (...) {
        // A plan that cannot be removed stays on disk; it is never started.
    }
}

} // namespace vantorelle
