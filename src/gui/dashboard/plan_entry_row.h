#pragma once

// One row of the upcoming menus list: a day badge, the month, the ward and
// diet, and a chevron. A left click asks to open the planner on its date.

#include "core/services/menu_service.h"

#include <QDate>
#include <QFrame>
#include <QString>

class QLabel;

namespace vantorelle::dashboard {

class PlanEntry : public QFrame {
    Q_OBJECT

public:
    static constexpr int BADGE_SIZE = 44;

    explicit PlanEntry(const UpcomingPlan& plan, QWidget* parent = nullptr);

    const UpcomingPlan& plan() const { return m_plan; }
    // The entry's date as stored ("yyyy-MM-dd").
    QString date_text() const { return m_plan.date; }
    bool is_weekend() const { return m_weekend; }

    QWidget* badge() const { return m_badge; }
    QLabel* day_label() const { return m_day; }
    QLabel* weekday_label() const { return m_weekday; }
    QLabel* month_label() const { return m_month; }
    QLabel* diet_label() const { return m_diet; }

signals:
    void clicked(const QString& date);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    UpcomingPlan m_plan;
    bool m_weekend = false;
    QWidget* m_badge = nullptr;
    QLabel* m_day = nullptr;
    QLabel* m_weekday = nullptr;
    QLabel* m_month = nullptr;
    QLabel* m_diet = nullptr;
};

} // namespace vantorelle::dashboard
