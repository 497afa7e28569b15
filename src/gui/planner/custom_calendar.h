#pragma once

// The month calendar of the planner: its own day cells (a filled circle for
// the selected day, a soft ring for today, a green dot under planned days)
// and no month change by the mouse wheel.

#include <QCalendarWidget>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace vantorelle {

class CustomCalendar : public QCalendarWidget {
    Q_OBJECT

public:
    explicit CustomCalendar(QWidget* parent = nullptr);

    // Days with a plan, as "yyyy-MM-dd".
    void set_planned_dates(const QSet<QString>& dates);
    void set_planned_dates(const QStringList& dates);
    void set_planned_dates(std::initializer_list<QString> dates);
    const QSet<QString>& planned_dates() const { return m_planned_dates; }

    // Draws one day cell (public so that a cell can be drawn into an image).
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _set_up_look();

    QSet<QString> m_planned_dates;
};

} // namespace vantorelle
