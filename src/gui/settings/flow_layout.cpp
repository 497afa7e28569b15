/*
 * Lays out widgets left to right and starts a new line whenever the next item would pass the right
 * edge. _arrange does the work: setGeometry calls it to place the items, and heightForWidth calls
 * it in measure-only mode, so both always use the same wrapping. sizeHint reports all items on one
 * line, and minimumSize reports the widest single item. The layout owns its QLayoutItems and
 * deletes them on destruction.
 */
#include "gui/settings/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace vantorelle::settings {

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop after every owned item
    // has been deleted.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // An empty set means the layout never asks for extra space in either direction; its height
    // comes from heightForWidth.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // A zero-height rect is enough because _arrange only needs the width to decide where lines
    // break.
    return _arrange(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest single item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All items on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        // Spacing is added only between items, never before the first one, and empty items are
        // skipped as they are in _arrange.
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, false);
}

int FlowLayout::_arrange(const QRect& rect, bool test_only) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // A line breaks only when it already holds an item, so an item wider than the area sits
        // alone on its own line instead of leaving an empty line. For example, with width 200,
        // spacing 8 and items 80 wide, items land at x 0 and 88; the third would end at 256, so it
        // wraps to x 0.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += line_height + m_spacing;
            line_height = 0;
        }
        if (!test_only) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + m_spacing;
        line_height = std::max(line_height, hint.height());
    }
    // The returned height is measured from the rect's top and includes both margins; with no items
    // it equals the top margin plus the bottom margin.
    return y + line_height - rect.y() + margins.bottom();
}

} // namespace vantorelle::settings
