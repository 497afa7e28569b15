/*
 * Chooses among the three Polish noun forms from a count's last two digits, and formats a count
 * with its noun.
 */
#include "core/shell/polish_plural.h"

namespace vantorelle::polish_plural {

Form form_for(qint64 count)
{
    const qint64 n = count < 0 ? -count : count;
    // Only exactly 1 takes One; 21 or 101 has units 1 and falls to Many.
    if (n == 1)
        return Form::One;
    const qint64 units = n % 10;
    const qint64 tens = n % 100;
    // Examples: 22 has units 2 and tens 22, so Few; 12 has units 2 but tens 12, so Many; 0 and 5
    // are Many.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return Form::Few;
    return Form::Many;
}

QString noun(qint64 count, const QString& one, const QString& few, const QString& many)
{
    switch (form_for(count)) {
    case Form::One:
        return one;
    case Form::Few:
        return few;
    case Form::Many:
        break;
    }
    return many;
}

QString count_text(qint64 count, const QString& one, const QString& few, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(noun(count, one, few, many));
}

} // namespace vantorelle::polish_plural
