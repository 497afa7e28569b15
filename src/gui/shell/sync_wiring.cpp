/*
 * Connects a CloudSyncManager to the sidebar's button and label, the settings view and two timers.
 * set_up connects the signals and calls reload_cloud_configuration, which re-reads the
 * configuration and switches between three states: ready, needs configuration, and local mode
 * after a failed read. m_ready_shown records whether the last reload found the ready state. Runs
 * are started by the button, view switches, a debounced local-change timer and a periodic timer.
 * set_update_paused and SyncHold pass holds and releases to the manager, keyed by a reason.
 */
#include "gui/shell/sync_wiring.h"

#include "core/cloud/cloud_facade.h"
#include "core/cloud/cloud_sync_manager.h"
#include "core/shell/app_config.h"

#include <QDateTime>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <utility>

namespace vantorelle {

namespace {

const QString SYNC_BUTTON_TEXT = QStringLiteral("  Synchronizuj");
const QString CONFIGURE_BUTTON_TEXT = QStringLiteral("  Skonfiguruj chmurę");
const QString SUCCESS_PREFIX = QStringLiteral("Zsynchronizowano");

bool has_signal(const QObject* object, const char* signature)
{
    // The signature is normalised first so that spacing differences still match the form the
    // meta-object stores.
    return object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

} // namespace

QString SyncWiring::timestamp_text()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

SyncWiring::SyncWiring(CloudSyncManager* manager, QPushButton* sync_button, QLabel* status_label, WindowHooks hooks,
                       QObject* parent)
    : QObject(parent), m_manager(manager), m_button(sync_button), m_label(status_label), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("syncWiring"));
    if (m_manager != nullptr) {
        // Reparenting puts the manager in this object's tree, so it is deleted with the wiring and
        // the raw pointer stays valid as long as the wiring does.
        m_manager->setParent(this);
    }
    // A burst of commits restarts the timer each time and leads to one run.
    m_local_change_timer = new QTimer(this);
    // Single-shot with start() restarting it: three changes 200 ms apart give one timeout, 750 ms
    // after the last.
    m_local_change_timer->setSingleShot(true);
    m_local_change_timer->setInterval(LOCAL_CHANGE_DELAY_MS);
    connect(m_local_change_timer, &QTimer::timeout, this, &SyncWiring::_on_local_change_timeout);
}

SyncWiring::~SyncWiring() = default;

void SyncWiring::set_up()
{
    if (m_manager == nullptr) {
        _show_missing_component();
        return;
    }
    if (m_button) {
        connect(m_button, &QPushButton::clicked, this, &SyncWiring::request_sync);
    }
    connect(m_manager, &CloudSyncManager::started, this, &SyncWiring::_on_started);
    connect(m_manager, &CloudSyncManager::finished, this, &SyncWiring::_on_finished);
    connect(m_manager, &CloudSyncManager::synced, this, [this] {
        if (m_hooks.refresh_current_view) {
            m_hooks.refresh_current_view();
        }
    });
    reload_cloud_configuration();
}

void SyncWiring::_show(const QString& label, const std::optional<QString>& tooltip)
{
    if (!m_label) {
        return;
    }
    m_label->setText(label);
    // A nullopt tooltip keeps the previous one, while an empty QString clears it, as
    // _show_missing_component does.
    if (tooltip) {
        m_label->setToolTip(*tooltip);
    }
}

void SyncWiring::_set_button_enabled(bool enabled)
{
    // During an update pause the button stays disabled; the state the
    // configuration asks for meanwhile is given when the pause ends.
    if (m_update_paused) {
        // Example: if a reload during the pause finds the cloud ready, true is stored here and the
        // button keeps the caller's state until set_update_paused(false) applies it.
        m_button_enabled_after_pause = enabled;
    } else if (m_button) {
        m_button->setEnabled(enabled);
    }
}

void SyncWiring::_show_missing_component()
{
    _set_button_enabled(false);
    _show(QStringLiteral("Chmura: brak modułu"), QString());
}

void SyncWiring::reload_cloud_configuration()
{
    if (m_manager == nullptr) {
        _show_missing_component();
        return;
    }
    // Cleared first so the failure path leaves it false; request_sync and set_update_paused rely
    // on it.
    m_ready_shown = false;
    try {
        // Only whether this call throws matters here; its result is not used.
        cloud_facade::get_config(true);
    } catch (const std::exception& error) {
        _set_button_enabled(false);
        _show(QStringLiteral("Tryb lokalny (bez chmury)"),
              QStringLiteral("Nie można wczytać konfiguracji: %1").arg(QString::fromUtf8(error.what())));
        return;
    }

    if (m_manager->available()) {
        m_ready_shown = true;
        _set_button_enabled(true);
        if (m_button) {
            m_button->setText(SYNC_BUTTON_TEXT);
        }
        _show(QStringLiteral("Chmura: łączenie…"), m_manager->status_text());
        m_manager->sync();
        // Created once on the first ready reload and reused; later reloads only start it again.
        if (m_periodic_timer == nullptr) {
            m_periodic_timer = new QTimer(this);
            m_periodic_timer->setInterval(PERIODIC_SYNC_MS);
            connect(m_periodic_timer, &QTimer::timeout, this, &SyncWiring::_on_periodic_timeout);
        }
        // While paused it is not started here; ending the pause starts it because m_ready_shown is
        // now true.
        if (!m_periodic_timer->isActive() && !m_update_paused) {
            m_periodic_timer->start();
        }
    } else {
        // The button stays enabled without a configuration, so a click reaches request_sync, which
        // then opens the settings.
        _set_button_enabled(true);
        if (m_button) {
            m_button->setText(CONFIGURE_BUTTON_TEXT);
        }
        _show(QStringLiteral("Chmura: wymaga konfiguracji"), m_manager->status_text());
        if (m_periodic_timer != nullptr) {
            m_periodic_timer->stop();
        }
    }
    _refresh_settings_status();
}

void SyncWiring::request_sync()
{
    if (m_manager == nullptr) {
        return;
    }
    bool reloaded = true;
    try {
        cloud_facade::get_config(true);
    } catch (...) {
        reloaded = false; // the settings view shows what is wrong
    }
    if (m_manager->available()) {
        // A configuration that became ready since it was last read also gets
        // its labels and periodic timer (reloading starts the run itself).
        if (reloaded && !m_ready_shown) {
            // Example: the settings were completed after the last reload, so m_ready_shown is
            // false and the labels still say configuration is needed; the full reload fixes them
            // and starts the run.
            reload_cloud_configuration();
        } else {
            m_manager->sync();
        }
        return;
    }
    _call_settings("refresh_cloud_status");
    if (m_hooks.open_settings) {
        m_hooks.open_settings();
    }
}

void SyncWiring::on_view_switched()
{
    if (m_manager != nullptr) {
        m_manager->maybe_sync();
    }
}

void SyncWiring::on_local_change(const QString& scope)
{
    // Without a ready cloud the label is left alone and no run is scheduled.
    if (m_manager == nullptr || !m_manager->available()) {
        return;
    }
    _show(QStringLiteral("Zmiany oczekują na synchronizację…"),
          QStringLiteral("Automatyczna synchronizacja lokalnej zmiany: %1").arg(scope));
    m_local_change_timer->start();
}

void SyncWiring::_on_local_change_timeout()
{
    // Checked again because the cloud may have become unavailable during the delay.
    if (m_manager == nullptr || !m_manager->available()) {
        return;
    }
    // During an update pause the manager holds the request: the change is
    // synchronised as soon as the pause ends, not forgotten.
    m_manager->sync();
}

void SyncWiring::_on_periodic_timeout()
{
    // The timer is already stopped during a pause, and this check also skips any timeout that
    // still arrives.
    if (m_update_paused || m_manager == nullptr) {
        return;
    }
    m_manager->maybe_sync();
}

void SyncWiring::_on_started()
{
    _show(QStringLiteral("Synchronizacja…"));
    _call_settings("set_sync_running");
}

void SyncWiring::_on_finished(const QString& status)
{
    // Success is judged only by the status text's prefix; any other text, including an empty one,
    // is shown as an error.
    const bool success = status.startsWith(SUCCESS_PREFIX);
    _show(success ? QStringLiteral("Zsynchronizowano") : QStringLiteral("Błąd synchronizacji"), status);
    try {
        app_config::set_sync_result(success, status, timestamp_text());
    } catch (...) {
        // An unwritable preferences store never stops the synchronisation.
    }
    _refresh_settings_status();
}

void SyncWiring::_refresh_settings_status()
{
    _call_settings("refresh_cloud_status");
    if (m_manager != nullptr) {
        _call_settings("refresh_runtime_status", m_manager->status_text());
    }
}

void SyncWiring::attach_settings_view(QObject* view)
{
    // Attaching the same view again neither reconnects it nor refreshes it.
    if (view == nullptr || view == m_settings_view) {
        return;
    }
    if (m_settings_view) {
        // Drops every connection from the old view's signals to this wiring, so the old view can
        // no longer trigger reloads or runs.
        m_settings_view->disconnect(this);
    }
    m_settings_view = view;
    // String-based connections are used because the view is only a QObject here; checking first
    // avoids Qt's warning for a signal the view lacks.
    if (has_signal(view, "cloud_configuration_changed()")) {
        connect(view, SIGNAL(cloud_configuration_changed()), this, SLOT(reload_cloud_configuration()));
    }
    if (has_signal(view, "sync_requested()")) {
        connect(view, SIGNAL(sync_requested()), this, SLOT(request_sync()));
    }
    _refresh_settings_status();
}

void SyncWiring::_call_settings(const char* method, const std::optional<QString>& argument)
{
    if (!m_settings_view) {
        return;
    }
    // Example: "refresh_runtime_status" with an argument is looked up as
    // "refresh_runtime_status(QString)", so a declaration with other parameters is skipped.
    const QByteArray signature = QByteArray(method) + (argument ? "(QString)" : "()");
    if (m_settings_view->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData())) < 0) {
        return;
    }
    try {
        if (argument) {
            // A direct connection runs the slot at once on the calling thread, before this
            // returns.
            QMetaObject::invokeMethod(m_settings_view, method, Qt::DirectConnection, Q_ARG(QString, *argument));
        } else {
            QMetaObject::invokeMethod(m_settings_view, method, Qt::DirectConnection);
        }
    } catch (...) {
        // The settings view shows less; the synchronisation goes on.
    }
}

void SyncWiring::set_update_paused(bool paused)
{
    // A repeated value is ignored so that every hold under "update" gets exactly one release.
    if (paused == m_update_paused) {
        return;
    }
    m_update_paused = paused;
    if (paused) {
        // Cleared so that only a state asked for during this pause is applied when it ends.
        m_button_enabled_after_pause.reset();
        if (m_periodic_timer != nullptr) {
            m_periodic_timer->stop();
        }
        hold_sync(QStringLiteral("update"));
    } else {
        if (m_button_enabled_after_pause) {
            _set_button_enabled(*m_button_enabled_after_pause);
            m_button_enabled_after_pause.reset();
        }
        // A configuration read during the pause may have found the cloud
        // gone: its timer stays stopped then.
        if (m_periodic_timer != nullptr && m_ready_shown) {
            m_periodic_timer->start();
        }
        release_sync(QStringLiteral("update"));
    }
}

void SyncWiring::hold_sync(const QString& reason)
{
    if (m_manager != nullptr) {
        m_manager->hold(reason);
    }
}

void SyncWiring::release_sync(const QString& reason)
{
    if (m_manager != nullptr) {
        m_manager->release(reason);
    }
}

SyncHold::SyncHold(QWidget* inside_window, QString reason) : m_reason(std::move(reason))
{
    if (inside_window == nullptr) {
        return;
    }
    // findChild searches the whole top-level window's tree and takes the first SyncWiring it
    // finds; without one, the hold does nothing.
    m_wiring = inside_window->window()->findChild<SyncWiring*>();
    if (m_wiring) {
        m_wiring->hold_sync(m_reason);
    }
}

SyncHold::~SyncHold()
{
    // The QPointer is null if the wiring was destroyed in the meantime, and then there is nothing
    // to release.
    if (m_wiring) {
        m_wiring->release_sync(m_reason);
    }
}

} // namespace vantorelle
