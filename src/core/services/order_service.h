#pragma once

// Read-only base of the day's logistics: the session, the calendar day
// before a date, the census of a date and the dates that have a plan.
// Breakfasts count with the previous day's census, all later meals with the
// day's own census; the computations built on this class follow that rule.

#include "core/services/service_session.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantorelle {

namespace db {
class Session;
}

// Stored head counts of one diet on one date; a null count stays null (the
// computations count it as 0).
struct OrderCensus {
    std::optional<int> patients;
    std::optional<int> caregivers;
    bool operator==(const OrderCensus& other) const = default;
};

// Diet id to its stored head counts; empty for a date without census.
using OrderCensusMap = QMap<qint64, OrderCensus>;

class OrderService {
public:
    // Works through the given session (not owned), or a new one of its own.
    // Never commits.
    explicit OrderService(db::Session* session = nullptr);
    virtual ~OrderService();
    OrderService(const OrderService&) = delete;
    OrderService& operator=(const OrderService&) = delete;

    db::Session& session() const { return m_session.get(); }

    // The calendar day before a "YYYY-MM-DD" date, in the same form. Throws
    // ServiceError when the text is not such a date.
    static QString _prev_day(const QString& date);
    // The census of one date; when a diet has several rows, the last read wins.
    OrderCensusMap _census_for(const QString& date);
    // Every date that has planned amounts (any diet, deleted ones too), once
    // each, ascending.
    QStringList get_all_planned_dates();

private:
    ServiceSession m_session;
};

} // namespace vantorelle
