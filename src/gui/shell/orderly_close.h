#pragma once

// Closing a window that still has background work (a synchronisation, an
// update being prepared): the first close request hides the window at once,
// asks every active component to shut down, waits for each one's idle()
// signal, then closes the window again. A running worker thread is never
// killed, and further close requests meanwhile change nothing.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vantorelle {

class OrderlyClose : public QObject {
    Q_OBJECT

public:
    explicit OrderlyClose(QWidget* window);

    // A background component with a signal idle(), emitted once after
    // shutdown() when nothing of it runs any more. active() tells whether
    // it must be waited for.
    void add_component(QObject* component, std::function<bool()> active, std::function<void()> shutdown);
    // Run when the window hides to wait (e.g. closing a progress dialog).
    void add_before_hide(std::function<void()> action);
    // Run when the window is allowed to close (nothing active any more).
    void add_before_close(std::function<void()> action);

    // For the window's closeEvent: true lets the window close now; false
    // refuses this close (the window hides and closes itself later).
    bool handle_close_request();

    bool waiting() const { return m_waiting; }
    QList<QObject*> pending_components() const;

private slots:
    void _on_component_idle();

private:
    // Whether closing this (hidden) window should end the application: no
    // other window that keeps it running is visible.
    static bool ends_the_application(const QWidget* window);

    struct Component {
        QPointer<QObject> object;
        std::function<bool()> active;
        std::function<void()> shutdown;
    };

    QPointer<QWidget> m_window;
    QList<Component> m_components;
    QList<std::function<void()>> m_before_hide;
    QList<std::function<void()>> m_before_close;
    QList<QPointer<QObject>> m_pending;
    bool m_waiting = false;
};

} // namespace vantorelle
