/*
 * Implements a slider that keeps three whole-number percentages summing to 100 in m_pcts and
 * paints them as coloured segments of a rounded bar, with white handles at the two bounds.
 * set_pcts loads proportions without emitting. A left press picks the nearer bound, stores it in
 * m_dragging and moves it at once; moves keep dragging it through _move_bound, which clamps,
 * rounds, repaints and emits changed; a release ends the drag.
 */
#include "gui/diets/macro_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantorelle {

namespace {

// Rounds half to even (the default floating-point rounding mode).
int round_even(double value)
{
    // For example, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

const std::array<QColor, 3>& MacroSlider::COLORS()
{
    static const std::array<QColor, 3> colors{QColor(QStringLiteral("#0d9488")), QColor(QStringLiteral("#d97706")),
                                              QColor(QStringLiteral("#6366f1"))};
    return colors;
}

MacroSlider::MacroSlider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(36);
    setMinimumWidth(240);
    setCursor(Qt::SizeHorCursor);
}

void MacroSlider::set_pcts(double p, double c, double f)
{
    const double sum = p + c + f;
    // The negated test also rejects a NaN sum, since every comparison with NaN is false.
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        return;
    }
    const int protein = round_even(p * 100.0 / sum);
    const int carbs = round_even(c * 100.0 / sum);
    // Fat is the remainder, so the three always sum to exactly 100. For example, 1, 1, 1 gives 33
    // and 33 after rounding, and fat gets 34.
    m_pcts = {protein, carbs, 100 - protein - carbs};
    update();
}

double MacroSlider::bound_x(int bound) const
{
    const int pct = bound == 0 ? m_pcts[0] : m_pcts[0] + m_pcts[1];
    // For example, a width of 300 with {17,53,30} puts bound 1 at 70 % of 300, which is 210 px.
    return width() * pct / 100.0;
}

void MacroSlider::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 4 px inset at the top and bottom turns the 36 px widget into a 28 px bar.
    const QRectF bar = QRectF(rect()).adjusted(0, 4, 0, -4);
    QPainterPath clip;
    clip.addRoundedRect(bar, 8, 8);
    painter.setClipPath(clip);

    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(9);
    painter.setFont(font);

    double x = bar.left();
    for (int i = 0; i < 3; ++i) {
        const double w = bar.width() * m_pcts[static_cast<size_t>(i)] / 100.0;
        const QRectF segment(x, bar.top(), w, bar.height());
        painter.fillRect(segment, COLORS()[static_cast<size_t>(i)]);
        // The percentage is drawn only on segments wider than 40 px, where the text fits.
        if (w > 40) {
            painter.setPen(Qt::white);
            painter.drawText(segment, Qt::AlignCenter,
                             QStringLiteral("%1%").arg(m_pcts[static_cast<size_t>(i)]));
        }
        x += w;
    }

    // Clipping is switched off so handles at the rounded ends are not cut away.
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int bound = 0; bound < 2; ++bound) {
        const QRectF handle(bound_x(bound) - 2.0, bar.top() + 4.0, 4.0, bar.height() - 8.0);
        painter.drawRoundedRect(handle, 2, 2);
    }
}

void MacroSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const double to_first = std::abs(x - bound_x(0));
    const double to_second = std::abs(x - bound_x(1));
    // On a tie bound 0 wins; the press moves the chosen bound to the cursor straight away.
    m_dragging = to_second < to_first ? 1 : 0;
    _move_bound(m_dragging, x);
}

void MacroSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    _move_bound(m_dragging, event->position().x());
}

void MacroSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends any drag whatever button was released.
    m_dragging = -1;
    QWidget::mouseReleaseEvent(event);
}

void MacroSlider::_move_bound(int bound, double x)
{
    if (width() <= 0) {
        return;
    }
    const double pct = std::clamp(x / width() * 100.0, 0.0, 100.0);
    int first = m_pcts[0];
    int second = m_pcts[0] + m_pcts[1];
    // The drag limits assume both neighbours already keep their
    // floors; after set_pcts with a tiny share they may not, so the other
    // bound is pushed along instead of letting a segment go below MIN_PCT.
    if (bound == 0) {
        // Trace with {17,53,30}, so first 17 and second 70: dragging bound 0 to 80 % gives high
        // 65, so first becomes 65, second stays 70 and the result is {65,5,30}.
        const int high = std::max(MIN_PCT, second - MIN_PCT);
        first = round_even(std::clamp(pct, static_cast<double>(MIN_PCT), static_cast<double>(high)));
        second = std::max(second, first + MIN_PCT);
    } else {
        // Trace with first 17: low is 22, so dragging bound 1 to 10 % gives second 22 and the
        // result is {17,5,78}.
        const int low = std::min(first + MIN_PCT, 100 - MIN_PCT);
        second = round_even(std::clamp(pct, static_cast<double>(low), static_cast<double>(100 - MIN_PCT)));
        first = std::min(first, second - MIN_PCT);
        first = std::max(first, MIN_PCT);
    }
    m_pcts = {first, second - first, 100 - second};
    update();
    // Emits on every move, even when the clamped values did not change.
    emit changed(m_pcts[0], m_pcts[1], m_pcts[2]);
}

} // namespace vantorelle
