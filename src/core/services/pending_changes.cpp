/*
 * Builds one SELECT that adds up, across five fixed synchronised tables, the rows flagged dirty =
 * 1, and returns that total.
 */
#include "core/services/pending_changes.h"

#include "core/database/connection.h"

#include <QStringList>

namespace vantorelle::pending_changes {

int count_pending_changes(db::Session& session)
{
    // Fixed table names only; nothing from outside reaches the statement.
    static const QStringList tables{QStringLiteral("products"), QStringLiteral("diet_types"), QStringLiteral("dishes"),
                                    QStringLiteral("day_plan_sync"), QStringLiteral("day_correction_sync")};
    QStringList parts;
    for (const QString& table : tables) {
        // Each table gives one scalar subquery, and joining them with " + " makes a single
        // statement of the form SELECT (…products…) + (…diet_types…) + ….
        parts.append(QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE dirty = 1)").arg(table));
    }
    const std::optional<QVariant> total = session.scalar(QStringLiteral("SELECT ") + parts.join(QStringLiteral(" + ")));
    // A query that yields no value counts as 0 pending changes.
    return total.has_value() ? total->toInt() : 0;
}

} // namespace vantorelle::pending_changes
