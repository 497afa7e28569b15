/*
 * A QCalendarWidget that paints each day cell itself and keeps the mouse wheel away from its month
 * paging. The constructor hides Qt's navigation bar, headers and grid, finds Qt's day table by
 * object name and installs this object as wheel filter on the calendar, the table and the table's
 * viewport. paintCell reads the planned-day set and the today date; both are set from outside, and
 * each setter calls updateCells so the grid repaints. Every wheel event goes through
 * _pass_wheel_to_page, which leaves it unaccepted and, for events sent by code, sends a copy to
 * the nearest enclosing scroll area's viewport.
 */
#include "gui/dashboard/dashboard_calendar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

namespace vantorelle::dashboard {

namespace {

// Colours of the cell painting: the TODAY_* colours mark today when it is not selected, and
// OUTSIDE_INK is used for days of the neighbouring months.
const QColor CELL_BG(QStringLiteral("#ffffff"));
const QColor SELECTED_FILL(QStringLiteral("#0d9488"));
const QColor TODAY_FILL(QStringLiteral("#effaf6"));
const QColor TODAY_RING(QStringLiteral("#b7e4d6"));
const QColor TODAY_INK(QStringLiteral("#0f766e"));
const QColor OUTSIDE_INK(QStringLiteral("#d1d5db"));
const QColor WEEKEND_INK(QStringLiteral("#dc2626"));
const QColor DAY_INK(QStringLiteral("#1f2937"));
const QColor PLANNED_DOT(QStringLiteral("#10b981"));

} // namespace

CustomCalendar::CustomCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("dashboardCalendar"));
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The weekday captions are drawn by the calendar card above the grid.
    setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
    setGridVisible(false);
    // Monday first, so the columns match the Monday-to-Sunday captions the card draws above the
    // grid.
    setFirstDayOfWeek(Qt::Monday);
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { background: #ffffff; border: none;"
                                 " outline: 0; selection-background-color: transparent; }"));

    // Qt's child of the calendar, found by its object name; if the lookup fails m_table stays null
    // and only the calendar itself filters wheel events.
    m_table = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    installEventFilter(this);
    if (m_table != nullptr) {
        m_table->installEventFilter(this);
        m_table->viewport()->installEventFilter(this);
    }
}

void CustomCalendar::set_planned_dates(const QSet<QString>& dates)
{
    m_planned = dates;
    // Repaints the cells so dots appear or vanish at once.
    updateCells();
}

void CustomCalendar::set_today(const QDate& today)
{
    m_today = today;
    updateCells();
}

QDate CustomCalendar::today() const
{
    // An invalid m_today, which is the default or what set_today was given, falls back to the
    // system date at each call, so the mark follows midnight.
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void CustomCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillRect(rect, CELL_BG);

    // Precedence: the selected fill wins over the today ring, and the ring is drawn only for today
    // inside the shown month.
    const bool selected = date == selectedDate();
    const bool is_today = date == today();
    const bool in_month = date.month() == monthShown() && date.year() == yearShown();
    const bool weekend = date.dayOfWeek() >= 6;
    // The key is the ISO text, e.g. 2026-05-04, so planned dates must be stored in exactly that
    // form to match.
    const bool planned = m_planned.contains(date.toString(Qt::ISODate));

    // The circle is 10 px smaller than the cell's shorter side but never below MIN_CIRCLE: a 40x36
    // cell gives max(26, 22) = 26, placed 7 px from the left and 5 px from the top.
    const int diameter = std::max(std::min(rect.width(), rect.height()) - 10, MIN_CIRCLE);
    const QRectF circle(rect.x() + (rect.width() - diameter) / 2.0, rect.y() + (rect.height() - diameter) / 2.0,
                        diameter, diameter);

    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(SELECTED_FILL);
        painter->drawEllipse(circle);
    } else if (is_today && in_month) {
        painter->setPen(QPen(TODAY_RING, TODAY_RING_WIDTH));
        painter->setBrush(TODAY_FILL);
        // The ring is drawn inside the circle's box.
        const qreal inset = TODAY_RING_WIDTH / 2.0;
        painter->drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }

    // Ink precedence: white when selected, then grey for other months (even today or a weekend),
    // then today's ink, then red for Saturday and Sunday (ISO days 6 and 7).
    QColor ink = DAY_INK;
    if (selected) {
        ink = Qt::white;
    } else if (!in_month) {
        ink = OUTSIDE_INK;
    } else if (is_today) {
        ink = TODAY_INK;
    } else if (weekend) {
        ink = WEEKEND_INK;
    }
    QFont font = painter->font();
    font.setPointSize(11);
    font.setWeight((is_today || selected) ? QFont::DemiBold : QFont::Medium);
    painter->setFont(font);
    painter->setPen(ink);
    painter->setBrush(Qt::NoBrush);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));

    // No dot on the selected day or on days of the neighbouring months.
    if (planned && in_month && !selected) {
        // Centred under the number, its bottom 4 px above the cell's bottom edge.
        const qreal left = rect.x() + (rect.width() - DOT_SIZE) / 2.0;
        // For a 36 px high cell the 4 px dot spans y+28 to y+32.
        const qreal top = rect.y() + rect.height() - 4 - DOT_SIZE;
        painter->setPen(Qt::NoPen);
        painter->setBrush(PLANNED_DOT);
        painter->drawEllipse(QRectF(left, top, DOT_SIZE, DOT_SIZE));
    }
    painter->restore();
}

bool CustomCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // Every wheel event to the calendar, the day table or its viewport is rerouted, whichever
        // of them is watched.
        _pass_wheel_to_page(static_cast<QWheelEvent*>(event));
        // Refused here: Qt's day table would otherwise turn the month.
        return true;
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void CustomCalendar::wheelEvent(QWheelEvent* event)
{
    _pass_wheel_to_page(event);
}

void CustomCalendar::_pass_wheel_to_page(QWheelEvent* event)
{
    // Ignored before either branch, so neither the calendar nor its table ever accepts a wheel
    // turn.
    event->ignore();
    if (event->spontaneous()) {
        // A wheel turn of the user travels on to the parents by itself once
        // it is left unaccepted.
        return;
    }
    // Wheel events sent by code are delivered to one widget only: hand this
    // one to the nearest scroll area around the calendar.
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        // The search starts at the calendar's parent, so Qt's day table inside the calendar is
        // never the target; with no scroll area among the ancestors the event is simply dropped.
        auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        if (area == nullptr) {
            continue;
        }
        QWidget* target = area->viewport();
        // The position is mapped into the viewport's coordinates, since the original is relative
        // to the widget that received it; the global position, deltas, buttons, modifiers, phase,
        // inversion and source are kept.
        const QPointF local = target->mapFromGlobal(event->globalPosition());
        QWheelEvent copy(local, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                         event->modifiers(), event->phase(), event->inverted(), event->source());
        QApplication::sendEvent(target, &copy);
        return;
    }
}

} // namespace vantorelle::dashboard
