#pragma once

// Polish calendar words of the start view and its long date. The long date
// is the planner's, so both screens always write a day the same way.

#include <QDate>
#include <QString>
#include <QStringList>

namespace vantorelle::dashboard {

// Weekday names by ISO weekday (Monday 1 .. Sunday 7); index 0 is empty.
extern const QStringList POLISH_DAYS;
// Short weekday names for the day badges, by ISO weekday; index 0 is empty.
extern const QStringList POLISH_DAYS_SHORT;
// Month names in the genitive (for dates), by month number; index 0 is empty.
extern const QStringList POLISH_MONTHS_GEN;
// Month names in the nominative (for month titles), by month number; index 0
// is empty.
extern const QStringList POLISH_MONTHS_NOM;

// "Poniedziałek, 4 maja 2026"; empty text for an invalid date.
QString format_date_pl(const QDate& date);

// "Maj 2026": the title of the month page that holds the date; empty text
// for an invalid date.
QString month_title(const QDate& date);

} // namespace vantorelle::dashboard
