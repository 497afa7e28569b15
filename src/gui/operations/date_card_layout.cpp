/*
 * Lays a day card out on one line or two, depending on its width, by moving the tail widget
 * between the card's vertical box and the controls' horizontal box. An event filter on the card
 * handles resize, show and layout requests. On each of these it resets the card's minimum width to
 * the two-line width, then rearranges for the current width. Because the minimum is the two-line
 * width, the card can shrink below what one line needs. m_one_line starts false, which matches the
 * constructor putting the tail on its own line.
 */
#include "gui/operations/date_card_layout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace vantorelle::operations {

DateCardLayout::DateCardLayout(QFrame* card, QBoxLayout* controls, QWidget* tail)
    : QObject(card)
    , m_card(card)
    , m_controls(controls)
    , m_tail(tail)
{
    // The tail starts in the two-line position, as the last item of the card's vertical box. If
    // the card's layout is not a QBoxLayout, the tail is not placed here and _arrange leaves it
    // alone later.
    auto* lines = qobject_cast<QBoxLayout*>(card->layout());
    if (lines != nullptr) {
        lines->addWidget(m_tail);
    }
    _update_minimum();
    card->installEventFilter(this);
}

int DateCardLayout::_controls_width(bool minimum) const
{
    int controls = 0;
    for (int index = 0; index < m_controls->count(); ++index) {
        const QLayoutItem* item = m_controls->itemAt(index);
        // Skipping the tail keeps this width the same wherever the tail currently sits.
        if (item->widget() == m_tail || (item->widget() != nullptr && item->widget()->isHidden())) {
            continue;
        }
        // Each counted item adds one spacing. For example, three controls of 100 px with spacing 8
        // give 3 × (100 + 8) = 324.
        controls += (minimum ? item->minimumSize() : item->sizeHint()).width() + m_controls->spacing();
    }
    return controls;
}

int DateCardLayout::one_line_width() const
{
    const QMargins margins = m_card->layout()->contentsMargins();
    return margins.left() + margins.right() + _controls_width(false) + m_tail->sizeHint().width();
}

int DateCardLayout::two_lines_width() const
{
    const QMargins margins = m_card->layout()->contentsMargins();
    // On two lines the card needs only the wider of its two rows, each measured at its minimum.
    return margins.left() + margins.right() + std::max(_controls_width(true), m_tail->minimumSizeHint().width());
}

void DateCardLayout::_update_minimum()
{
    // The two-line arrangement's width is all the card asks of the window.
    const int minimum = two_lines_width();
    if (m_card->minimumWidth() != minimum) {
        m_card->setMinimumWidth(minimum);
    }
}

bool DateCardLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::Resize:
            _update_minimum();
            // The width comes from the resize event itself: the size the card is being arranged
            // for.
            _arrange(static_cast<QResizeEvent*>(event)->size().width());
            break;
        case QEvent::Show:
        case QEvent::LayoutRequest:
            _update_minimum();
            _arrange(m_card->width());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DateCardLayout::_arrange(int width)
{
    // Nothing is moved unless the arrangement changes. The LayoutRequest that a move posts comes
    // back here with the same answer and returns at once.
    const bool one_line = width >= one_line_width();
    if (one_line == m_one_line) {
        return;
    }
    m_one_line = one_line;
    auto* lines = qobject_cast<QBoxLayout*>(m_card->layout());
    if (lines == nullptr) {
        return;
    }
    if (one_line) {
        lines->removeWidget(m_tail);
        m_controls->addWidget(m_tail);
    } else {
        m_controls->removeWidget(m_tail);
        lines->addWidget(m_tail);
    }
}

} // namespace vantorelle::operations
