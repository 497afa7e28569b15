// The three-segment macro slider: proportions, dragging and the 5 % floors.

#include "gui/diets/macro_slider.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace vantorelle;

namespace {

using Pcts = QList<int>;

// A slider 400 px wide, so that one percent is four pixels.
struct SliderFixture {
    MacroSlider slider;
    SliderFixture()
    {
        // A width of 400 makes one percent four pixels wide. The height matches the slider's own
        // fixed height of 36, and the y of 18 used by every test is its middle.
        slider.resize(400, 36);
        // The slider is shown so that it is laid out before any mouse event or grab.
        slider.show();
    }
};

// Converts a percentage to a local x in the 400 px fixture, truncating toward zero: x_of(17) is 68
// and x_of(70) is 280.
int x_of(double pct)
{
    return static_cast<int>(pct * 4.0);
}

// Sends one mouse move with the given buttons held. sendEvent delivers it at once, so the slider's
// percentages can be read right after the call.
void move_to(QWidget* widget, int x, Qt::MouseButtons buttons)
{
    const QPoint local(x, 18);
    // The event's own button is NoButton, as for any move. The buttons argument carries what is
    // held, so a test can move with the left button down or with nothing down.
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

// Registers QList<int> so that Pcts can serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(QList<int>)

class TestMacroSlider : public QObject {
    Q_OBJECT

private slots:
    // A new slider starts at 17/53/30 without any call to set_pcts. MIN_PCT is the 5 % floor that
    // the drag tests rely on.
    void starts_at_the_default_split()
    {
        MacroSlider slider;
        QCOMPARE(slider.pcts(), (Pcts{17, 53, 30}));
        QCOMPARE(slider.height(), 36);
        QCOMPARE(slider.minimumWidth(), 240);
        QCOMPARE(slider.cursor().shape(), Qt::SizeHorCursor);
        QCOMPARE(MacroSlider::MIN_PCT, 5);
        // These are the segment colours that the paint test reads back from the screen.
        QCOMPARE(MacroSlider::COLORS()[0], QColor("#0d9488"));
        QCOMPARE(MacroSlider::COLORS()[1], QColor("#d97706"));
        QCOMPARE(MacroSlider::COLORS()[2], QColor("#6366f1"));
    }

    // Each row gives raw amounts and the percentages expected from them. Protein and carbohydrates
    // are each rounded from their share of the sum, and fat gets 100 minus both. For 400/1000/603
    // the sum is 2003: 19.97 % rounds to 20, 49.93 % rounds to 50, and fat gets 30. For 1/1/1 both
    // shares are 33.33 %, which gives 33 and 33 and leaves 34 for fat.
    void set_pcts_takes_proportions_data()
    {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("f");
        QTest::addColumn<Pcts>("expected");
        // 100 g protein, 250 g carbohydrates and 67 g fat as energy.
        QTest::newRow("kcal of 100/250/67 g") << 400.0 << 1000.0 << 603.0 << Pcts{20, 50, 30};
        QTest::newRow("already percentages") << 25.0 << 45.0 << 30.0 << Pcts{25, 45, 30};
        QTest::newRow("fat takes the rest") << 1.0 << 1.0 << 1.0 << Pcts{33, 33, 34};
        // Out of 100, 12.5 and 86.5 round half to even, to 12 and 86, which leaves 2 for fat.
        QTest::newRow("halves round to even") << 12.5 << 86.5 << 1.0 << Pcts{12, 86, 2};
        QTest::newRow("only fat") << 0.0 << 0.0 << 9.0 << Pcts{0, 0, 100};
        // With a sum of zero or less there is no proportion to take, so the default split stays.
        QTest::newRow("zero sum keeps the split") << 0.0 << 0.0 << 0.0 << Pcts{17, 53, 30};
        QTest::newRow("negative sum keeps the split") << -10.0 << 2.0 << 3.0 << Pcts{17, 53, 30};
    }
    void set_pcts_takes_proportions()
    {
        QFETCH(double, p);
        QFETCH(double, c);
        QFETCH(double, f);
        QFETCH(Pcts, expected);
        MacroSlider slider;
        QSignalSpy changed(&slider, &MacroSlider::changed);
        slider.set_pcts(p, c, f);
        QCOMPARE(slider.pcts(), expected);
        // Setting the percentages from code emits no changed signal.
        QCOMPARE(changed.count(), 0);
    }

    // The bounds sit at the running percentages times four pixels. A press takes the nearer bound
    // and moves it to the pressed percentage, and the segment on its other side takes up the
    // difference. A press at 120 px (30 %) is 52 px from the first bound and 160 px from the
    // second, so protein becomes 30 and carbohydrates 70 − 30 = 40.
    void press_takes_the_nearer_bound_data()
    {
        QTest::addColumn<Pcts>("start");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("bound");
        QTest::addColumn<Pcts>("expected");
        // Bounds of 17/53/30 at 68 px and 280 px.
        QTest::newRow("near the first") << Pcts{17, 53, 30} << x_of(30) << 0 << Pcts{30, 40, 30};
        // 300 px is 20 px from the second bound at 280 px, so that bound moves to 75 %:
        // carbohydrates become 75 − 17 = 58 and fat 25.
        QTest::newRow("near the second") << Pcts{17, 53, 30} << x_of(75) << 1 << Pcts{17, 58, 25};
        // Bounds of 20/30/50 at 80 px and 200 px: 140 px is as far from both.
        QTest::newRow("tie takes the first") << Pcts{20, 30, 50} << x_of(35) << 0 << Pcts{35, 15, 50};
        // 170 px is 42.5 %, which rounds to 42, so carbohydrates become 70 − 42 = 28.
        QTest::newRow("half rounds to even") << Pcts{17, 53, 30} << 170 << 0 << Pcts{42, 28, 30};
    }
    void press_takes_the_nearer_bound()
    {
        QFETCH(Pcts, start);
        QFETCH(int, x);
        QFETCH(int, bound);
        QFETCH(Pcts, expected);
        SliderFixture f;
        // Whole percentages that sum to 100 pass through set_pcts unchanged.
        f.slider.set_pcts(start[0], start[1], start[2]);
        QSignalSpy changed(&f.slider, &MacroSlider::changed);
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(x, 18));
        QCOMPARE(f.slider.dragging(), bound);
        QCOMPARE(f.slider.pcts(), expected);
        // The press alone emits changed once, and the signal carries the three new percentages as
        // its arguments.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), expected[0]);
        QCOMPARE(changed.at(0).at(1).toInt(), expected[1]);
        QCOMPARE(changed.at(0).at(2).toInt(), expected[2]);
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(x, 18));
        // Releasing the button lets go of the bound, and dragging() then returns -1.
        QCOMPARE(f.slider.dragging(), -1);
    }

    // The floors clamp a dragged bound. The first bound may move from 5 % up to the second bound
    // minus 5; the second may move from the first bound plus 5 up to 95. A press at 68 px takes
    // the first bound, and -50 px is -12.5 %, which is held at 5, so carbohydrates become 70 − 5 =
    // 65.
    void dragging_keeps_every_segment_at_five_percent_data()
    {
        QTest::addColumn<int>("press_x");
        QTest::addColumn<int>("drag_x");
        QTest::addColumn<Pcts>("expected");
        // From 17/53/30: the first bound at 17 %, the second at 70 %.
        QTest::newRow("first bound to the far left") << x_of(17) << -50 << Pcts{5, 65, 30};
        QTest::newRow("first bound against the second") << x_of(17) << x_of(90) << Pcts{65, 5, 30};
        // 460 px is 115 %, which is held at 95. Fat keeps 5 and carbohydrates become 95 − 17 = 78.
        QTest::newRow("second bound to the far right") << x_of(70) << 460 << Pcts{17, 78, 5};
        // 10 % is below the first bound plus 5, so the second bound stops at 22: carbohydrates get
        // 5 and fat 78.
        QTest::newRow("second bound against the first") << x_of(70) << x_of(10) << Pcts{17, 5, 78};
        QTest::newRow("inside the limits") << x_of(17) << x_of(40) << Pcts{40, 30, 30};
    }
    void dragging_keeps_every_segment_at_five_percent()
    {
        QFETCH(int, press_x);
        QFETCH(int, drag_x);
        QFETCH(Pcts, expected);
        SliderFixture f;
        QSignalSpy changed(&f.slider, &MacroSlider::changed);
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(press_x, 18));
        // A move to the midpoint comes before the final one, for example (68 − 50) / 2 = 9 px, so
        // every drag emits twice after the press.
        move_to(&f.slider, (press_x + drag_x) / 2, Qt::LeftButton);
        move_to(&f.slider, drag_x, Qt::LeftButton);
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(drag_x, 18));
        QCOMPARE(f.slider.pcts(), expected);
        // The press and the two moves give three signals; the release adds none.
        QCOMPARE(changed.count(), 3);
        const QList<QVariant> last = changed.last();
        QCOMPARE((Pcts{last.at(0).toInt(), last.at(1).toInt(), last.at(2).toInt()}), expected);
    }

    void moving_without_a_taken_bound_changes_nothing()
    {
        SliderFixture f;
        QSignalSpy changed(&f.slider, &MacroSlider::changed);
        // A move with no button held before any press takes no bound.
        move_to(&f.slider, x_of(50), Qt::NoButton);
        // 80 px is 12 px from the first bound, so the press alone sets 20/50/30 and gives the only
        // signal counted below.
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(x_of(20), 18));
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(x_of(20), 18));
        // After the release, the same kind of move is ignored.
        move_to(&f.slider, x_of(60), Qt::NoButton);
        QCOMPARE(f.slider.pcts(), (Pcts{20, 50, 30}));
        QCOMPARE(changed.count(), 1);
    }

    void dragging_from_a_split_below_the_floors_restores_them()
    {
        // Proportions taken from grams may leave a segment under 5 %.
        SliderFixture f;
        // 0/0/1 places both bounds at 0 px.
        f.slider.set_pcts(0.0, 0.0, 1.0);
        QCOMPARE(f.slider.pcts(), (Pcts{0, 0, 100}));
        // At 4 px the two equal bounds tie, and the first one is taken. The 1 % is lifted to the 5
        // % floor, and the second bound is pushed to 10 % so that carbohydrates keep 5, which
        // leaves 90 for fat.
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(x_of(1), 18));
        const Pcts pcts = f.slider.pcts();
        QCOMPARE(pcts, (Pcts{5, 5, 90}));
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(x_of(1), 18));
    }

    void paints_segments_in_their_colours()
    {
        SliderFixture f;
        f.slider.set_pcts(20, 50, 30);
        // grab() renders the widget into a pixmap whose device pixel ratio may be above 1, so
        // logical positions are scaled before a pixel is read.
        const QImage image = f.slider.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        auto colour_at = [&](int x) { return QColor(image.pixel(int(x * ratio), int(18 * ratio))).name(); };
        // Away from labels, handles and rounded ends.
        QCOMPARE(colour_at(x_of(3)), QStringLiteral("#0d9488"));
        QCOMPARE(colour_at(x_of(23)), QStringLiteral("#d97706"));
        QCOMPARE(colour_at(x_of(97)), QStringLiteral("#6366f1"));
        // The white handle at the first bound.
        QCOMPARE(colour_at(x_of(20)), QStringLiteral("#ffffff"));
    }
};

QTEST_MAIN(TestMacroSlider)
#include "test_macro_slider.moc"
