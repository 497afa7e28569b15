/*
 * Checks how CustomCalendar paints a single day cell and how it handles wheel events. Each paint
 * test renders one cell into a 40×40 image through paint_cell and samples fixed pixels: the dot
 * spot near the bottom, a point near the top inside the selection circle, and the corner. Colour
 * checks go through near, which allows a difference below 16 per channel so antialiased edges do
 * not fail them. The wheel test sends spontaneous wheel events to the calendar's layers. It checks
 * that the month stays put and that every event reaches the enclosing WheelCatcher. It then sends
 * the same event to a plain QCalendarWidget to show that it would turn the month there.
 */
#include "gui/planner/custom_calendar.h"

#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

using namespace vantorelle;

namespace {

// Side of the square test cell in pixels; every sampled pixel position below is derived from it.
constexpr int CELL = 40;

// One day cell drawn into an image.
QImage paint_cell(const CustomCalendar& calendar, const QDate& date)
{
    QImage image(CELL, CELL, QImage::Format_ARGB32);
    // The image starts black, so any pixel the calendar leaves unpainted stays black and fails the
    // white corner check.
    image.fill(Qt::black);
    QPainter painter(&image);
    // paintCell is called directly on an unshown widget, so the result depends only on the
    // calendar's state and the given date.
    calendar.paintCell(&painter, QRect(0, 0, CELL, CELL), date);
    return image;
}

// The centre of the planned-day dot: 4 px wide, its top 8 px above the bottom.
QColor dot_pixel(const QImage& image)
{
    // With CELL 40 this samples (20, 34), two pixels below the dot's top edge at 40 − 8 = 32.
    return image.pixelColor(CELL / 2, CELL - 6);
}

bool near(const QColor& a, const QColor& b)
{
    // Tolerance is 15 per colour channel; alpha is not compared.
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

// Receives what the calendar lets through.
class WheelCatcher : public QWidget {
public:
    // Number of wheel events that reached this widget.
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        // Accepting stops the event here, so it travels no further up.
        event->accept();
    }
};

} // namespace

class TestCustomCalendar : public QObject {
    Q_OBJECT

private slots:
    // The dot should appear only on planned dates of the shown month that are not selected; the
    // selected day and days of neighbouring months stay without it.
    void planned_dot_rules_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("dot");
        QTest::newRow("planned day of the month") << QDate(2026, 6, 12) << true;
        QTest::newRow("planned weekend day") << QDate(2026, 6, 13) << true;
        QTest::newRow("day without plan") << QDate(2026, 6, 15) << false;
        QTest::newRow("planned but selected") << QDate(2026, 6, 10) << false;
        QTest::newRow("planned, previous month") << QDate(2026, 5, 31) << false;
        QTest::newRow("planned, next month") << QDate(2026, 7, 2) << false;
    }
    void planned_dot_rules()
    {
        QFETCH(QDate, date);
        QFETCH(bool, dot);
        CustomCalendar calendar;
        calendar.setSelectedDate(QDate(2026, 6, 10));
        calendar.setCurrentPage(2026, 6);
        // June 10 is both planned and selected, which the "planned but selected" row uses to check
        // that the selection hides the dot.
        calendar.set_planned_dates(QStringList{"2026-06-12", "2026-06-13", "2026-06-10", "2026-05-31", "2026-07-02"});
        const QImage image = paint_cell(calendar, date);
        QCOMPARE(near(dot_pixel(image), QColor("#059669")), dot);
        // The cell is always filled: no corner left unpainted.
        QCOMPARE(image.pixelColor(1, 1), QColor("#ffffff"));
    }

    void selected_day_is_a_filled_circle_and_today_a_ring()
    {
        CustomCalendar calendar;
        const QDate today = QDate::currentDate();
        // Picks a day three days away in the direction that stays within the month: day 16 or
        // later goes back to day 13 or later, and day 15 or earlier goes forward to day 18 or
        // earlier.
        const QDate other = today.day() > 15 ? today.addDays(-3) : today.addDays(3);
        calendar.setSelectedDate(other);
        calendar.setCurrentPage(today.year(), today.month());
        // Inside the circle, above the day number.
        const QPoint inside(CELL / 2, 8);
        // The selected day's sampled pixel carries the filled circle colour.
        QVERIFY(near(paint_cell(calendar, other).pixelColor(inside), QColor("#0d9488")));
        // Today, when not selected, shows the ring's light tint there, and the next check makes
        // sure it is not plain background white.
        QVERIFY(near(paint_cell(calendar, today).pixelColor(inside), QColor("#effaf6")));
        QCOMPARE(paint_cell(calendar, today).pixelColor(inside) == QColor("#ffffff"), false);
        // Today outside the shown month gets no ring.
        calendar.setCurrentPage(today.addMonths(2).year(), today.addMonths(2).month());
        // Two months ahead, today belongs to another month, so the same pixel is plain white.
        QCOMPARE(paint_cell(calendar, today).pixelColor(inside), QColor("#ffffff"));
    }

    void replacing_planned_dates_forgets_old_ones()
    {
        CustomCalendar calendar;
        calendar.setCurrentPage(2026, 6);
        calendar.setSelectedDate(QDate(2026, 6, 1));
        calendar.set_planned_dates(QStringList{"2026-06-12"});
        QVERIFY(near(dot_pixel(paint_cell(calendar, QDate(2026, 6, 12))), QColor("#059669")));
        // The second call replaces the whole set and does not add to it.
        calendar.set_planned_dates({"2026-06-20"});
        QCOMPARE(calendar.planned_dates(), QSet<QString>{"2026-06-20"});
        QVERIFY(!near(dot_pixel(paint_cell(calendar, QDate(2026, 6, 12))), QColor("#059669")));
    }

    void wheel_never_turns_the_month()
    {
        // The catcher is the calendar's parent, so an event the calendar leaves ignored propagates
        // to it.
        WheelCatcher page;
        auto* layout = new QVBoxLayout(&page);
        auto* calendar = new CustomCalendar(&page);
        layout->addWidget(calendar);
        calendar->setSelectedDate(QDate(2026, 6, 10));
        calendar->setCurrentPage(2026, 6);
        page.resize(400, 360);
        page.show();
        // The window must be exposed so that the inner view has its final size and mapToGlobal
        // gives real coordinates.
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The day table is found by the object name QCalendarWidget gives its internal view.
        auto* table = calendar->findChild<QTableView*>("qt_calendar_calendarview");
        QVERIFY(table != nullptr);
        QWidget* viewport = table->viewport();
        const QPointF local(viewport->width() / 2.0, viewport->height() / 2.0);
        // One event goes to each of the three layers that could turn the month: the viewport, the
        // table and the calendar itself.
        for (QWidget* target : {viewport, static_cast<QWidget*>(table), static_cast<QWidget*>(calendar)}) {
            // Each event is placed at the centre of its own target; local is the viewport centre.
            const QPointF pos = target == viewport ? local : QPointF(target->width() / 2.0, target->height() / 2.0);
            // An angle delta of −240, two standard notches downwards, with no pixel delta.
            QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -240), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // As if it came from the window system, so that it may travel on.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify runs the event through the application, so event filters and propagation to
            // parents apply, which a direct wheelEvent call would skip.
            qApp->notify(target, &wheel);
        }
        QCOMPARE(calendar->monthShown(), 6);
        QCOMPARE(calendar->yearShown(), 2026);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 6, 10));
        // Every one of them went on to the enclosing widget.
        QCOMPARE(page.wheels, 3);

        // The same wheel turns the month of a plain calendar: the event is a
        // real one.
        QCalendarWidget plain;
        plain.setSelectedDate(QDate(2026, 6, 10));
        plain.resize(400, 360);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QWidget* plain_viewport = plain.findChild<QTableView*>("qt_calendar_calendarview")->viewport();
        QWheelEvent wheel(local, plain_viewport->mapToGlobal(local), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(plain_viewport, &wheel);
        // A changed month proves that this very wheel event can turn the page.
        QVERIFY(plain.monthShown() != 6);
    }
};

// Generates main, which creates the QApplication that the widget tests need.
QTEST_MAIN(TestCustomCalendar)
#include "test_custom_calendar.moc"
