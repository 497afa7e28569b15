/*
 * Polish calendar word tables and two date formatters for the start view: the weekday and genitive
 * month lists and the long date come from planner_theme, while the short weekday and nominative
 * month lists are defined here.
 */
#include "gui/dashboard/dashboard_dates.h"

#include "gui/planner/planner_theme.h"

namespace vantorelle::dashboard {

const QStringList POLISH_DAYS = planner_theme::POLISH_DAYS;

const QStringList POLISH_DAYS_SHORT{
    QString(),
    QStringLiteral("PN"),
    QStringLiteral("WT"),
    QStringLiteral("ŚR"),
    QStringLiteral("CZW"),
    QStringLiteral("PT"),
    QStringLiteral("SB"),
    QStringLiteral("ND"),
};

const QStringList POLISH_MONTHS_GEN = planner_theme::POLISH_MONTHS_GEN;

const QStringList POLISH_MONTHS_NOM{
    QString(),
    QStringLiteral("Styczeń"),
    QStringLiteral("Luty"),
    QStringLiteral("Marzec"),
    QStringLiteral("Kwiecień"),
    QStringLiteral("Maj"),
    QStringLiteral("Czerwiec"),
    QStringLiteral("Lipiec"),
    QStringLiteral("Sierpień"),
    QStringLiteral("Wrzesień"),
    QStringLiteral("Październik"),
    QStringLiteral("Listopad"),
    QStringLiteral("Grudzień"),
};

QString format_date_pl(const QDate& date)
{
    return planner_theme::format_date_pl(date);
}

QString month_title(const QDate& date)
{
    if (!date.isValid()) {
        return QString();
    }
    // A valid date's month is 1 to 12, so the empty index 0 is never used: 2026-05-04 gives "Maj
    // 2026".
    return QStringLiteral("%1 %2").arg(POLISH_MONTHS_NOM.at(date.month())).arg(date.year());
}

} // namespace vantorelle::dashboard
