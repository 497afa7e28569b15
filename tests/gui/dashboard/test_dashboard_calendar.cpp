#include "gui/dashboard/dashboard_calendar.h"
#include "gui/dashboard/dashboard_view.h"
#include "support/services/services_fixture.h"

#include "core/database/connection.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::dashboard;
using vantorelle::testing::ServicesFixture;

namespace {

constexpr int CELL_W = 60;
constexpr int CELL_H = 50;

QString iso(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// One cell painted into an image of its own size.
QImage paint_cell(const CustomCalendar& calendar, const QDate& date, int width = CELL_W, int height = CELL_H)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    calendar.paintCell(&painter, QRect(0, 0, width, height), date);
    painter.end();
    return image;
}

bool near(const QColor& seen, const QString& wanted, int tolerance = 12)
{
    const QColor want(wanted);
    return qAbs(seen.red() - want.red()) <= tolerance && qAbs(seen.green() - want.green()) <= tolerance
           && qAbs(seen.blue() - want.blue()) <= tolerance;
}

// Where the planned-day dot sits in a CELL_W x CELL_H cell: its centre is
// 6 px above the bottom edge (4 px gap, 4 px dot).
QPoint dot_centre()
{
    return QPoint(CELL_W / 2, CELL_H - 6);
}

// The number's ink: the darkest (or, on a filled circle, the lightest)
// pixel of the cell's centre.
QList<QColor> centre_pixels(const QImage& image)
{
    QList<QColor> out;
    for (int y = CELL_H / 2 - 8; y <= CELL_H / 2 + 8; ++y) {
        for (int x = CELL_W / 2 - 10; x <= CELL_W / 2 + 10; ++x) {
            out << image.pixelColor(x, y);
        }
    }
    return out;
}

bool has_ink(const QImage& image, const QString& color)
{
    for (const QColor& pixel : centre_pixels(image)) {
        if (near(pixel, color, 6)) {
            return true;
        }
    }
    return false;
}

QWheelEvent wheel_at(QWidget* target, QPoint angle)
{
    const QPointF local = QPointF(target->rect().center());
    return QWheelEvent(local, target->mapToGlobal(local), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

} // namespace

class TestDashboardCalendar : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { db::dispose_all(); }

    void cells_are_painted_by_their_state_data()
    {
        // Dates relative to a fixed today, 2026-05-13 (a Wednesday), with
        // 2026-05-20 selected; May 2026 is shown.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QString>("circle");  // colour just inside the circle's top, empty: white
        QTest::addColumn<QString>("number");  // colour of the day number
        QTest::addColumn<bool>("dot");
        QTest::newRow("plain weekday") << QDate(2026, 5, 12) << false << QString() << "#1f2937" << false;
        QTest::newRow("planned weekday") << QDate(2026, 5, 14) << true << QString() << "#1f2937" << true;
        QTest::newRow("planned Saturday") << QDate(2026, 5, 16) << true << QString() << "#dc2626" << true;
        QTest::newRow("Sunday") << QDate(2026, 5, 17) << false << QString() << "#dc2626" << false;
        QTest::newRow("today") << QDate(2026, 5, 13) << false << "#effaf6" << "#0f766e" << false;
        QTest::newRow("planned today") << QDate(2026, 5, 13) << true << "#effaf6" << "#0f766e" << true;
        QTest::newRow("selected and planned") << QDate(2026, 5, 20) << true << "#0d9488" << "#ffffff" << false;
        QTest::newRow("planned, next month's day on this page")
            << QDate(2026, 6, 2) << true << QString() << "#d1d5db" << false;
        QTest::newRow("previous month's weekend") << QDate(2026, 4, 26) << false << QString() << "#d1d5db"
                                                  << false;
    }
    void cells_are_painted_by_their_state()
    {
        QFETCH(QDate, date);
        QFETCH(bool, planned);
        QFETCH(QString, circle);
        QFETCH(QString, number);
        QFETCH(bool, dot);

        CustomCalendar calendar;
        calendar.set_today(QDate(2026, 5, 13));
        calendar.setSelectedDate(QDate(2026, 5, 20));
        calendar.setCurrentPage(2026, 5);
        if (planned) {
            calendar.set_planned_dates({iso(date)});
        }
        const QImage image = paint_cell(calendar, date);

        // The cell is white outside the circle: the corners.
        QVERIFY(near(image.pixelColor(1, 1), "#ffffff", 2));
        QVERIFY(near(image.pixelColor(CELL_W - 2, CELL_H - 2), "#ffffff", 2));
        // The circle of min(60, 50) - 10 = 40 px spans y 5..45 on the centre line.
        const QColor inside = image.pixelColor(CELL_W / 2, 10);
        QVERIFY2(near(inside, circle.isEmpty() ? QStringLiteral("#ffffff") : circle, 4), qPrintable(inside.name()));
        QVERIFY2(has_ink(image, number), qPrintable(number));
        const QColor at_dot = image.pixelColor(dot_centre());
        QVERIFY2(near(at_dot, "#10b981", 30) == dot, qPrintable(at_dot.name()));
    }

    void todays_ring_is_drawn_only_in_the_shown_month()
    {
        CustomCalendar calendar;
        calendar.set_today(QDate(2026, 6, 1));
        calendar.setSelectedDate(QDate(2026, 5, 5));
        calendar.setCurrentPage(2026, 5);
        // 1 June is on May's last row, but it is not this month's day.
        const QImage image = paint_cell(calendar, QDate(2026, 6, 1));
        QVERIFY(near(image.pixelColor(CELL_W / 2, 10), "#ffffff", 2));
        QVERIFY(has_ink(image, "#d1d5db"));

        calendar.setCurrentPage(2026, 6);
        const QImage shown = paint_cell(calendar, QDate(2026, 6, 1));
        QVERIFY(near(shown.pixelColor(CELL_W / 2, 10), "#effaf6", 4));
        // The ring sits on the circle's edge (top of the circle at y = 5).
        QVERIFY2(near(shown.pixelColor(CELL_W / 2, 5), "#b7e4d6", 40), qPrintable(shown.pixelColor(CELL_W / 2, 5).name()));
    }

    void small_cells_keep_a_22_px_circle()
    {
        CustomCalendar calendar;
        calendar.set_today(QDate(2026, 5, 13));
        calendar.setSelectedDate(QDate(2026, 5, 20));
        calendar.setCurrentPage(2026, 5);
        // A 28 x 28 cell would give 18 px; the circle stays 22 px (x 3..25).
        const QImage image = paint_cell(calendar, QDate(2026, 5, 20), 28, 28);
        QVERIFY(near(image.pixelColor(5, 14), "#0d9488", 10));
        QVERIFY(near(image.pixelColor(1, 14), "#ffffff", 2));
    }

    void planned_dots_follow_the_upcoming_plans()
    {
        ServicesFixture fx;
        const QDate today = QDate::currentDate();
        const qint64 diet = fx.add_diet("Interna", "Podstawowa");
        const qint64 product = fx.add_product("Ryż");
        const QDate yesterday = today.addDays(-1);
        const QDate next_month(today.addMonths(1).year(), today.addMonths(1).month(), 10);
        fx.add_plan(iso(yesterday), diet, "OBIAD", product, 80);
        fx.add_plan(iso(next_month), diet, "OBIAD", product, 80);

        DashboardView view;
        view.load_data();
        CustomCalendar* calendar = view.calendar();
        QCOMPARE(view.planned_dates(), QSet<QString>{iso(next_month)});
        calendar->setSelectedDate(today);

        // A past plan never gets a dot.
        calendar->setCurrentPage(yesterday.year(), yesterday.month());
        QVERIFY(!near(paint_cell(*calendar, yesterday).pixelColor(dot_centre()), "#10b981", 30));

        // Next month's plan: no dot while it shows on this page as a day of
        // another month (if it does), its dot once the page turns.
        calendar->setCurrentPage(today.year(), today.month());
        QVERIFY(!near(paint_cell(*calendar, next_month).pixelColor(dot_centre()), "#10b981", 30));
        view.next_month_button()->click();
        QCOMPARE(calendar->monthShown(), next_month.month());
        QVERIFY(near(paint_cell(*calendar, next_month).pixelColor(dot_centre()), "#10b981", 30));
    }

    void the_wheel_scrolls_the_page_and_keeps_the_month_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("spontaneous");
        QTest::newRow("day table viewport, sent by code") << QStringLiteral("viewport") << false;
        QTest::newRow("day table viewport, from the user") << QStringLiteral("viewport") << true;
        QTest::newRow("day table, sent by code") << QStringLiteral("table") << false;
        QTest::newRow("calendar, from the user") << QStringLiteral("calendar") << true;
    }
    void the_wheel_scrolls_the_page_and_keeps_the_month()
    {
        QFETCH(QString, target);
        QFETCH(bool, spontaneous);
        ServicesFixture fx;
        DashboardView view;
        view.resize(1100, 520);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.page()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // How far one notch moves the page when turned over the page itself.
        QWheelEvent reference = wheel_at(view.page()->viewport(), QPoint(0, -120));
        QApplication::sendEvent(view.page()->viewport(), &reference);
        const int notch = bar->value();
        QVERIFY(notch > 0);
        bar->setValue(0);

        CustomCalendar* calendar = view.calendar();
        const int month = calendar->monthShown();
        const int year = calendar->yearShown();
        QWidget* receiver = target == "viewport" ? calendar->day_table()->viewport()
                            : target == "table"  ? static_cast<QWidget*>(calendar->day_table())
                                                 : static_cast<QWidget*>(calendar);
        for (const QPoint angle : {QPoint(0, -120), QPoint(0, 120), QPoint(0, -120)}) {
            QWheelEvent event = wheel_at(receiver, angle);
            if (spontaneous) {
                QSpontaneKeyEvent::setSpontaneous(&event);
            }
            QApplication::sendEvent(receiver, &event);
            QCOMPARE(calendar->monthShown(), month);
            QCOMPARE(calendar->yearShown(), year);
        }
        // Down, up, down: exactly one notch down, the page got each turn once.
        QCOMPARE(bar->value(), notch);
    }

private:
};

QTEST_MAIN(TestDashboardCalendar)
#include "test_dashboard_calendar.moc"
