/*
 * Implements the read-only helpers of OrderService, all running through the session held by
 * m_session and none writing or committing. _prev_day is static and only does date arithmetic on
 * "yyyy-MM-dd" text. _census_for turns a date's rows of daily_diet_census into a diet-keyed map of
 * nullable head counts. get_all_planned_dates lists the distinct dates found in
 * menu_plan_products.
 */
#include "core/services/order_service.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"

#include <QDate>
#include <QSqlQuery>

namespace vantorelle {

OrderService::OrderService(db::Session* session) : m_session(session) {}

OrderService::~OrderService() = default;

QString OrderService::_prev_day(const QString& date)
{
    // Text that is not exactly ten characters never reaches the parser and is refused below. Valid
    // text is parsed with a fixed format.
    const QDate parsed = date.size() == 10 ? QDate::fromString(date, QStringLiteral("yyyy-MM-dd")) : QDate();
    if (!parsed.isValid()) {
        throw ServiceError(QStringLiteral("Nieprawidłowa data: „%1”.").arg(date));
    }
    // addDays crosses month and year boundaries, so the first day of a month gives the last day of
    // the month before.
    return parsed.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

OrderCensusMap OrderService::_census_for(const QString& date)
{
    OrderCensusMap census;
    QSqlQuery q = session().exec(QStringLiteral("SELECT diet_id, patient_count, caregiver_count FROM daily_diet_census "
                                                "WHERE date = ? AND diet_id IS NOT NULL ORDER BY id"),
                                 {date});
    while (q.next()) {
        OrderCensus entry;
        // A NULL count leaves the optional empty instead of storing 0, so callers can tell "no
        // figure" from a real zero.
        if (!q.value(1).isNull()) {
            entry.patients = q.value(1).toInt();
        }
        if (!q.value(2).isNull()) {
            entry.caregivers = q.value(2).toInt();
        }
        census.insert(q.value(0).toLongLong(), entry);
    }
    return census;
}

QStringList OrderService::get_all_planned_dates()
{
    QStringList dates;
    QSqlQuery q = session().exec(QStringLiteral("SELECT DISTINCT date FROM menu_plan_products ORDER BY date"));
    while (q.next()) {
        dates << q.value(0).toString();
    }
    return dates;
}

} // namespace vantorelle
