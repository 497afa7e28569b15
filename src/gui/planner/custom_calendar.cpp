/*
 * Restyles the standard calendar for the planner: Polish locale with weeks starting on Monday, a
 * flat navigation bar with text arrows, and hand-painted day cells. A cell shows a filled circle
 * for the selected day, an outlined circle for today and a green dot for planned days. Planned
 * days are kept as "yyyy-MM-dd" strings and matched against each painted date's text, so callers
 * must pass that format. Wheel events are refused both on the widget and, through an event filter,
 * on its inner day table, so scrolling never changes the month.
 */
#include "gui/planner/custom_calendar.h"

#include "gui/planner/planner_theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QWheelEvent>

namespace vantorelle {

using namespace planner_theme;

CustomCalendar::CustomCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    // The Polish locale supplies the month names and short day names shown in the navigation bar
    // and the header.
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    setFirstDayOfWeek(Qt::Monday);
    _set_up_look();

    // The wheel never turns the month: refused here and by the day table,
    // it goes on to the enclosing widgets (a scrolling page, for example).
    if (auto* table = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        table->installEventFilter(this);
        // The viewport also gets the filter because a scrolling view receives wheel events on its
        // viewport, not on the view itself.
        table->viewport()->installEventFilter(this);
    }
}

void CustomCalendar::_set_up_look()
{
    setGridVisible(false);
    setNavigationBarVisible(true);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);

    QTextCharFormat workday;
    workday.setForeground(QColor(QStringLiteral("#475569")));
    QTextCharFormat weekend;
    weekend.setForeground(QColor(RED));
    // Qt::Monday to Qt::Friday are consecutive values 1 to 5, so the int loop covers exactly the
    // five workdays.
    for (int day = Qt::Monday; day <= Qt::Friday; ++day)
        setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), workday);
    setWeekdayTextFormat(Qt::Saturday, weekend);
    setWeekdayTextFormat(Qt::Sunday, weekend);

    if (auto* prev = findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
        // Clearing the icon lets the text glyph show instead of the platform's arrow icon.
        prev->setIcon(QIcon());
        prev->setText(QStringLiteral("‹"));
        prev->setFixedSize(28, 28);
    }
    if (auto* next = findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
        next->setIcon(QIcon());
        next->setText(QStringLiteral("›"));
        next->setFixedSize(28, 28);
    }
    // The year editor loses its arrow buttons; the style sheet below also sets their width to
    // zero.
    if (auto* year_edit = findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        year_edit->setButtonSymbols(QAbstractSpinBox::NoButtons);

    // %2 (the soft line colour) is reused for the bar border and every hover background; the day
    // view's selection colours are made transparent because paintCell draws the selection itself.
    setStyleSheet(
        QStringLiteral(
            "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; border-bottom: 1px solid %2;"
            " min-height: 42px; }"
            "QCalendarWidget QToolButton#qt_calendar_prevmonth, QCalendarWidget QToolButton#qt_calendar_nextmonth {"
            " min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px;"
            " border-radius: 14px; border: none; background: transparent; color: %3; font-size: 18px; }"
            "QCalendarWidget QToolButton#qt_calendar_prevmonth:hover, QCalendarWidget QToolButton#qt_calendar_nextmonth:hover {"
            " background: %2; color: %4; }"
            "QCalendarWidget QToolButton#qt_calendar_prevmonth:pressed, QCalendarWidget QToolButton#qt_calendar_nextmonth:pressed {"
            " background: %5; }"
            "QCalendarWidget QToolButton#qt_calendar_monthbutton, QCalendarWidget QToolButton#qt_calendar_yearbutton {"
            " font-weight: bold; font-size: 14px; color: %6; background: transparent; border: none;"
            " border-radius: 6px; padding: 4px 8px; }"
            "QCalendarWidget QToolButton#qt_calendar_monthbutton:hover, QCalendarWidget QToolButton#qt_calendar_yearbutton:hover {"
            " background: %2; color: %4; }"
            "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }"
            "QCalendarWidget QMenu { background: %1; border: 1px solid %5; }"
            "QCalendarWidget QMenu::item { padding: 4px 16px; color: %6; }"
            "QCalendarWidget QMenu::item:selected { background: %7; color: %8; }"
            "QCalendarWidget QSpinBox#qt_calendar_yearedit { font-weight: bold; font-size: 14px; color: %6;"
            " background: %1; border: 1px solid %5; border-radius: 6px; }"
            "QCalendarWidget QSpinBox#qt_calendar_yearedit::up-button,"
            " QCalendarWidget QSpinBox#qt_calendar_yearedit::down-button { width: 0px; border: none; }"
            "QCalendarWidget QAbstractItemView#qt_calendar_calendarview { background: %1; font-size: 12px;"
            " selection-background-color: transparent; selection-color: %6; outline: 0; border: none; }")
            .arg(SURFACE, LINE_SOFT, FAINT, ACCENT, LINE, INK, ACCENT_SOFT, ACCENT_DARK));
}

void CustomCalendar::set_planned_dates(const QSet<QString>& dates)
{
    m_planned_dates = dates;
    // updateCells repaints every visible cell, so the dots change at once rather than on the next
    // repaint.
    updateCells();
}

void CustomCalendar::set_planned_dates(const QStringList& dates)
{
    // Duplicate dates in the list collapse into one set entry.
    set_planned_dates(QSet<QString>(dates.begin(), dates.end()));
}

void CustomCalendar::set_planned_dates(std::initializer_list<QString> dates)
{
    set_planned_dates(QSet<QString>(dates.begin(), dates.end()));
}

void CustomCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The whole cell is painted here, so the background is filled first to cover the default look.
    painter->fillRect(rect, QColor(SURFACE));

    const bool selected = date == selectedDate();
    const bool today = date == QDate::currentDate();
    const bool in_month = date.month() == monthShown() && date.year() == yearShown();
    // dayOfWeek returns 6 for Saturday and 7 for Sunday.
    const bool weekend = date.dayOfWeek() >= 6;
    const bool planned = m_planned_dates.contains(date.toString(QStringLiteral("yyyy-MM-dd")));

    // Example: a 40x30 cell gives 30 - 10 = 20; a 24x20 cell would give 10 and is raised to the
    // minimum of 18. The circle is centred in the cell.
    const int diameter = qMax(18, qMin(rect.width(), rect.height()) - 10);
    const QRectF circle(rect.x() + (rect.width() - diameter) / 2.0, rect.y() + (rect.height() - diameter) / 2.0,
                        diameter, diameter);
    // Selection wins over today; today's outline is drawn only for days of the shown month.
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(ACCENT));
        painter->drawEllipse(circle);
    } else if (today && in_month) {
        painter->setPen(QPen(QColor(ACCENT_LINE), 1));
        painter->setBrush(QColor(ACCENT_SOFT));
        painter->drawEllipse(circle);
    }

    QFont font = painter->font();
    font.setPointSize(11);
    font.setWeight(today || selected ? QFont::DemiBold : QFont::Medium);
    painter->setFont(font);
    QColor color(QStringLiteral("#1f2937"));
    // Text colour follows the same priority: selected, then outside the month, then today, then
    // weekend, else the default dark ink.
    if (selected)
        color = Qt::white;
    else if (!in_month)
        color = QColor(QStringLiteral("#d1d5db"));
    else if (today)
        color = QColor(ACCENT_DARK);
    else if (weekend)
        color = QColor(RED);
    painter->setPen(color);
    painter->setBrush(Qt::NoBrush);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));

    // The dot is centred horizontally and sits 8 px above the cell bottom; for a cell at y 0 with
    // height 30 it spans 22 to 26. It is hidden on the selected day and outside the shown month.
    if (planned && in_month && !selected) {
        constexpr qreal dot = 4.0;
        const QRectF dot_rect(rect.x() + (rect.width() - dot) / 2.0, rect.y() + rect.height() - 8.0, dot, dot);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(GREEN));
        painter->drawEllipse(dot_rect);
    }
    // Restoring undoes the pen, brush, font and render hint set above, so the next cell starts
    // from the painter's prior state.
    painter->restore();
}

void CustomCalendar::wheelEvent(QWheelEvent* event)
{
    // Ignoring without handling lets the wheel event pass to the parent widget.
    event->ignore();
}

bool CustomCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // Handled here (the table never sees it) but not accepted, so it
        // travels on to the parents.
        event->ignore();
        return true;
    }
    // Every other event goes on to the calendar's own filter unchanged.
    return QCalendarWidget::eventFilter(watched, event);
}

} // namespace vantorelle
