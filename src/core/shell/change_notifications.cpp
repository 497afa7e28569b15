/*
 * Keeps one process-wide list of change listeners and calls them whenever code reports a change to
 * a scope. Both subscribe overloads add an entry under the registry's recursive mutex, give it the
 * next id and return a closure that erases that id. notify_local_change copies the list under the
 * lock, calls each live listener outside it, then prunes the entries it found dead. A free
 * listener is reached through a weak pointer; an object-bound one keeps a shared callable that is
 * used only while its QObject exists.
 */
#include "core/shell/change_notifications.h"

#include <QRecursiveMutex>

#include <algorithm>
#include <vector>

namespace vantorelle::change_notifications {

namespace {

// One registration. object_bound chooses how liveness is judged: through the weak listener, or
// through owner plus the owned callable in bound.
struct Entry {
    quint64 id = 0;
    std::weak_ptr<Listener> listener;   // free listeners, held weakly
    QPointer<QObject> owner;            // object-bound listeners lapse with the object
    bool object_bound = false;
    std::shared_ptr<Listener> bound;    // the callable of an object-bound listener
};

struct Registry {
    QRecursiveMutex lock;
    std::vector<Entry> entries;
    // Ids start at 1 and only grow, so an unsubscribe closure can never erase a later registration
    // that reused its number.
    quint64 next_id = 1;
};

Registry& registry()
{
    // A function-local static is built on first use, and the language makes that initialization
    // thread-safe.
    static Registry instance;
    return instance;
}

Unsubscribe make_unsubscribe(quint64 id)
{
    // Captures only the id, so calling it twice, or after a notify already pruned the entry, finds
    // nothing to erase.
    return [id]() {
        Registry& reg = registry();
        QMutexLocker locker(&reg.lock);
        reg.entries.erase(std::remove_if(reg.entries.begin(), reg.entries.end(),
                                         [id](const Entry& e) { return e.id == id; }),
                          reg.entries.end());
    };
}

} // namespace

Unsubscribe subscribe_local_changes(const std::shared_ptr<Listener>& listener)
{
    Registry& reg = registry();
    QMutexLocker locker(&reg.lock);
    Entry entry;
    entry.id = reg.next_id++;
    entry.listener = listener;
    reg.entries.push_back(entry);
    return make_unsubscribe(entry.id);
}

Unsubscribe subscribe_local_changes(QObject* owner, Listener listener)
{
    Registry& reg = registry();
    QMutexLocker locker(&reg.lock);
    Entry entry;
    entry.id = reg.next_id++;
    entry.owner = owner;
    entry.object_bound = true;
    entry.bound = std::make_shared<Listener>(std::move(listener));
    reg.entries.push_back(entry);
    return make_unsubscribe(entry.id);
}

void notify_local_change(const QString& scope)
{
    Registry& reg = registry();
    std::vector<Entry> snapshot;
    {
        QMutexLocker locker(&reg.lock);
        // Listeners run on this copy without the lock. A listener that subscribes or unsubscribes
        // during the call changes the registry, not this loop.
        snapshot = reg.entries;
    }

    std::vector<quint64> stale;
    for (const Entry& entry : snapshot) {
        std::shared_ptr<Listener> callable;
        if (entry.object_bound) {
            if (!entry.owner.isNull()) {
                callable = entry.bound;
            }
        } else {
            callable = entry.listener.lock();
        }
        // An empty std::function counts as dead too, so a default-constructed Listener is pruned
        // on the first notify.
        if (!callable || !*callable) {
            stale.push_back(entry.id);
            continue;
        }
        try {
            (*callable)(scope);
        } catch (...) {
            // A failing listener never disturbs the publisher or the others.
        }
    }

    // Pruning goes by id after all calls, so an entry that an unsubscribe removed meanwhile is
    // simply not found.
    if (!stale.empty()) {
        QMutexLocker locker(&reg.lock);
        reg.entries.erase(std::remove_if(reg.entries.begin(), reg.entries.end(),
                                         [&stale](const Entry& e) {
                                             return std::find(stale.begin(), stale.end(), e.id) != stale.end();
                                         }),
                          reg.entries.end());
    }
}

int registered_count()
{
    Registry& reg = registry();
    QMutexLocker locker(&reg.lock);
    // Dead entries are still counted until the next notify prunes them.
    return static_cast<int>(reg.entries.size());
}

} // namespace vantorelle::change_notifications
