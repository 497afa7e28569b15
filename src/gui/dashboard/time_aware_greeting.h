#pragma once

// The greeting above the start view's title, by the local hour.

#include <QString>
#include <QTime>

namespace vantorelle::dashboard {

// 5 to 11 "Dzień dobry", 12 to 17 "Miłego dnia", 18 to 21 "Dobry wieczór",
// 22 to 4 "Dobrej nocy". An hour outside 0..23 counts as night.
QString time_aware_greeting(int hour);
// The same for a time of day (only its hour counts).
QString time_aware_greeting(const QTime& time);
// The same for the current local time.
QString time_aware_greeting();

} // namespace vantorelle::dashboard
