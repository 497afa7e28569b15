#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace vantorelle::change_notifications {

using Listener = std::function<void(const QString& scope)>;
using Unsubscribe = std::function<void()>;

// Adds a listener and returns the function that removes it again. The
// registry holds the listener weakly: it lives as long as the returned
// shared pointer (or, for the QObject overload, as long as the object).
// Calling the unsubscribe function twice, or after the listener is gone,
// does nothing.
Unsubscribe subscribe_local_changes(const std::shared_ptr<Listener>& listener);

// A listener tied to an object: the subscription lapses when the object is
// destroyed. The registry never keeps the object alive.
Unsubscribe subscribe_local_changes(QObject* owner, Listener listener);

// Calls every live listener once with the scope, outside the registry lock.
// Never throws; a throwing listener is skipped.
void notify_local_change(const QString& scope);

// Number of registered (possibly stale) references; for tests.
int registered_count();

} // namespace vantorelle::change_notifications
