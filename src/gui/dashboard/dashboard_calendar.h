#pragma once

// The start view's month calendar (the dashboard's CustomCalendar): a plain
// month grid painted cell by cell, with a dot under every planned day. It
// never reacts to the mouse wheel: the wheel belongs to the enclosing page,
// so turning it over the calendar scrolls the page and keeps the month.

#include <QCalendarWidget>
#include <QDate>
#include <QSet>
#include <QString>

class QTableView;

namespace vantorelle::dashboard {

class CustomCalendar : public QCalendarWidget {
    Q_OBJECT

public:
    static constexpr int MIN_CIRCLE = 22;
    static constexpr int DOT_SIZE = 4;
    static constexpr qreal TODAY_RING_WIDTH = 1.5;

    explicit CustomCalendar(QWidget* parent = nullptr);

    // The planned days ("yyyy-MM-dd") that get a dot.
    void set_planned_dates(const QSet<QString>& dates);
    const QSet<QString>& planned_dates() const { return m_planned; }

    // The day painted as today; the current local date unless set (an
    // invalid date goes back to the current one).
    void set_today(const QDate& today);
    QDate today() const;

    // The table that shows the days (Qt's own child of the calendar).
    QTableView* day_table() const { return m_table; }

    // Paints one day cell; public so that a cell can be drawn into an image.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _pass_wheel_to_page(QWheelEvent* event);

    QSet<QString> m_planned;
    QDate m_today;
    QTableView* m_table = nullptr;
};

} // namespace vantorelle::dashboard
