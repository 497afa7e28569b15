#include "gui/shell/orderly_close.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace vantorelle {

OrderlyClose::OrderlyClose(QWidget* window) : QObject(window), m_window(window) {}

void OrderlyClose::add_component(QObject* component, std::function<bool()> active, std::function<void()> shutdown)
{
    if (component == nullptr) {
        return;
    }
    m_components.append(Component{component, std::move(active), std::move(shutdown)});
}

void OrderlyClose::add_before_hide(std::function<void()> action)
{
    m_before_hide.append(std::move(action));
}

void OrderlyClose::add_before_close(std::function<void()> action)
{
    m_before_close.append(std::move(action));
}

QList<QObject*> OrderlyClose::pending_components() const
{
    QList<QObject*> pending;
    for (const QPointer<QObject>& component : m_pending) {
        if (component) {
            pending.append(component.data());
        }
    }
    return pending;
}

bool OrderlyClose::handle_close_request()
{
    QList<Component> active;
    for (const Component& component : std::as_const(m_components)) {
        if (component.object && component.active && component.active()) {
            active.append(component);
        }
    }
    if (!active.isEmpty()) {
        if (m_waiting) {
            return false;
        }
        m_waiting = true;
        for (const auto& action : std::as_const(m_before_hide)) {
            action();
        }
        if (m_window) {
            m_window->hide();
        }
        m_pending.clear();
        for (const Component& component : std::as_const(active)) {
            m_pending.append(component.object);
            connect(component.object, SIGNAL(idle()), this, SLOT(_on_component_idle()), Qt::UniqueConnection);
            // A component that disappears has nothing left to wait for.
            connect(component.object, SIGNAL(destroyed()), this, SLOT(_on_component_idle()), Qt::UniqueConnection);
        }
        // A component may report idle from inside its shutdown().
        for (const Component& component : std::as_const(active)) {
            if (component.object && component.shutdown) {
                component.shutdown();
            }
        }
        return false;
    }
    for (const auto& action : std::as_const(m_before_close)) {
        action();
    }
    return true;
}

void OrderlyClose::_on_component_idle()
{
    QObject* component = sender();
    m_pending.removeIf([component](const QPointer<QObject>& pending) { return !pending || pending == component; });
    if (!m_pending.isEmpty() || !m_waiting) {
        return;
    }
    m_waiting = false;
    // On the next turn of the event loop, so the component finishes its own
    // clean-up first; the window then finds nothing active and closes.
    QTimer::singleShot(0, this, [this] {
        if (!m_window) {
            return;
        }
        const bool quits_with_it = ends_the_application(m_window);
        if (m_window->close() && quits_with_it) {
            // The window was hidden while it waited, and Qt only quits when
            // a visible last window closes: quit as that close would have.
            QCoreApplication::quit();
        }
    });
}

bool OrderlyClose::ends_the_application(const QWidget* window)
{
    if (!window->isWindow() || !window->testAttribute(Qt::WA_QuitOnClose) ||
        !QGuiApplication::quitOnLastWindowClosed()) {
        return false;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* other : windows) {
        if (other != window && other->isVisible() && other->testAttribute(Qt::WA_QuitOnClose) &&
            other->windowType() != Qt::Popup && other->windowType() != Qt::ToolTip) {
            return false;
        }
    }
    return true;
}

} // namespace vantorelle
