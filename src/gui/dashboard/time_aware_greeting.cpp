/*
 * Maps an hour to one of four Polish greetings using inclusive ranges. Any hour that matches none
 * of the three day ranges falls to the night greeting.
 */
#include "gui/dashboard/time_aware_greeting.h"

namespace vantorelle::dashboard {

QString time_aware_greeting(int hour)
{
    if (hour >= 5 && hour <= 11) {
        return QStringLiteral("Dzień dobry");
    }
    if (hour >= 12 && hour <= 17) {
        return QStringLiteral("Miłego dnia");
    }
    if (hour >= 18 && hour <= 21) {
        return QStringLiteral("Dobry wieczór");
    }
    return QStringLiteral("Dobrej nocy");
}

QString time_aware_greeting(const QTime& time)
{
    // An invalid time counts as hour 0, so it gets the night greeting.
    return time_aware_greeting(time.isValid() ? time.hour() : 0);
}

QString time_aware_greeting()
{
    return time_aware_greeting(QTime::currentTime());
}

} // namespace vantorelle::dashboard
