/*
 * Checks the step bar widget: which steps can be clicked, how circles, titles, cursors and colours
 * mark done, current and upcoming steps, and at what width the date label shows. Every test builds
 * the bar from the same three steps, each given as an icon name and a title in display order.
 * Clicks are sent with QTest once the window is exposed, and step_clicked is watched with a
 * QSignalSpy.
 */
#include "gui/planner/step_indicator.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace vantorelle;

namespace {

QList<StepIndicator::Step> three_steps()
{
    // Titles are what the checks compare; icon names are only passed through.
    return {{"calendar-alt", "Kalendarz i census"}, {"utensils", QString::fromUtf8("Planowanie posiłków")},
            {"check-double", "Podsumowanie"}};
}

} // namespace

class TestStepIndicator : public QObject {
    Q_OBJECT

private slots:
    // Only steps before the current one count as done; the current step and any later one must not
    // emit.
    void only_done_steps_are_clickable_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("back from 3 to 1") << 2 << 0 << true;
        QTest::newRow("back from 3 to 2") << 2 << 1 << true;
        QTest::newRow("current step") << 2 << 2 << false;
        QTest::newRow("forward from 1") << 0 << 1 << false;
        QTest::newRow("two forward from 1") << 0 << 2 << false;
        QTest::newRow("forward from 2") << 1 << 2 << false;
    }
    void only_done_steps_are_clickable()
    {
        QFETCH(int, current);
        QFETCH(int, clicked);
        QFETCH(bool, emitted);
        StepIndicator bar(three_steps());
        bar.resize(900, 56);
        // The bar is shown and exposed first, because mouse clicks need laid-out, visible widgets.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.set_step(current);
        QSignalSpy spy(&bar, &StepIndicator::step_clicked);
        QTest::mouseClick(bar.step_widget(clicked), Qt::LeftButton);
        // A click on the title reaches the step too.
        QTest::mouseClick(bar.title_label(clicked), Qt::LeftButton);
        if (emitted) {
            QCOMPARE(spy.count(), 2);
            // The signal carries the index of the clicked step.
            QCOMPARE(spy.at(0).at(0).toInt(), clicked);
        } else {
            QCOMPARE(spy.count(), 0);
        }
    }

    void steps_show_done_current_and_to_come()
    {
        StepIndicator bar(three_steps());
        QCOMPARE(bar.objectName(), QStringLiteral("stepBar"));
        QCOMPARE(bar.height(), 56);
        // At step 1, step 0 is done: it shows a check mark instead of its number, and it alone
        // gets the pointing-hand cursor.
        bar.set_step(1);
        QCOMPARE(bar.circle_label(0)->text(), QString::fromUtf8("✓"));
        QCOMPARE(bar.circle_label(1)->text(), QStringLiteral("2"));
        QCOMPARE(bar.circle_label(2)->text(), QStringLiteral("3"));
        QCOMPARE(bar.title_label(1)->text(), QString::fromUtf8("Planowanie posiłków"));
        QCOMPARE(bar.step_widget(0)->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(bar.step_widget(1)->cursor().shape(), Qt::ArrowCursor);
        // The current circle and the upcoming title carry different colours in their style sheets.
        QVERIFY(bar.circle_label(1)->styleSheet().contains("#0d9488"));
        QVERIFY(bar.title_label(2)->styleSheet().contains("#9aa6a0"));
        // Going back to step 0 restores its number and the arrow cursor, so set_step redraws each
        // state rather than only moving forward.
        bar.set_step(0);
        QCOMPARE(bar.circle_label(0)->text(), QStringLiteral("1"));
        QCOMPARE(bar.step_widget(0)->cursor().shape(), Qt::ArrowCursor);
    }

    void date_needs_room_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        // 1100 px is the threshold: at 1099 the date is hidden, and from 1100 on it shows.
        QTest::newRow("narrow") << 1099 << false;
        QTest::newRow("exactly 1100") << 1100 << true;
        QTest::newRow("wide") << 1440 << true;
    }
    void date_needs_room()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        StepIndicator bar(three_steps());
        bar.set_date(QString::fromUtf8("Środa, 10 czerwca 2026"));
        bar.resize(width, 56);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.date_label()->isVisible(), shown);
        // Hiding keeps the text, so only the label's visibility changes.
        QCOMPARE(bar.date_label()->text(), QString::fromUtf8("Środa, 10 czerwca 2026"));
        // And back the other way.
        bar.resize(shown ? 1000 : 1200, 56);
        QCOMPARE(bar.date_label()->isVisible(), !shown);
    }
};

QTEST_MAIN(TestStepIndicator)
#include "test_step_indicator.moc"
