/*
 * The cell pane is the scrolled widget, while the corner, header and column panes are children of
 * the frame placed in the viewport margins; header and column each sit in a clip widget, so moving
 * them by negative scroll offsets shows only the visible strip. place_panes computes all geometry
 * after any change of frozen sizes, content size, frame or viewport.
 */
#include "gui/planner/grid_scroll_area.h"

#include "gui/planner/grid_pane.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vantorelle {

GridScrollArea::GridScrollArea(QWidget* parent) : QScrollArea(parent)
{
    // The cell pane's size is set by place_panes, not by the area.
    setWidgetResizable(false);
    m_cells = new GridPane(QStringLiteral("gridCells"));
    setWidget(m_cells);
    m_corner = new GridPane(QStringLiteral("gridCorner"), this);
    m_header_clip = new QWidget(this);
    m_header_clip->setObjectName(QStringLiteral("gridHeaderClip"));
    m_header = new GridPane(QStringLiteral("gridHeader"), m_header_clip);
    m_column_clip = new QWidget(this);
    m_column_clip->setObjectName(QStringLiteral("gridColumnClip"));
    m_column = new GridPane(QStringLiteral("gridColumn"), m_column_clip);
    // The wheel turned over a frozen pane scrolls the cells.
    for (QWidget* frozen : {static_cast<QWidget*>(m_corner), m_header_clip, m_column_clip})
        frozen->installEventFilter(this);
}

void GridScrollArea::set_frozen(int column_width, int header_height)
{
    if (column_width == m_frozen_width && header_height == m_frozen_height)
        return;
    m_frozen_width = column_width;
    m_frozen_height = header_height;
    // The margins free the strips left of and above the viewport where the frozen panes sit.
    setViewportMargins(column_width, header_height, 0, 0);
    place_panes();
}

void GridScrollArea::set_content_size(const QSize& size)
{
    m_content = size;
    place_panes();
}

void GridScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    place_panes();
}

void GridScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    m_header->move(-horizontalScrollBar()->value(), 0);
    m_column->move(0, -verticalScrollBar()->value());
}

bool GridScrollArea::viewportEvent(QEvent* event)
{
    // Scroll bars coming or going change the viewport, not the frame.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        place_panes();
    return handled;
}

bool GridScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the frozen pane from also handling the wheel.
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void GridScrollArea::place_panes()
{
    const QRect view = viewport()->geometry();
    // The cell pane is never smaller than the viewport, so its painted background fills it.
    const QSize cells(std::max(m_content.width(), view.width()), std::max(m_content.height(), view.height()));
    if (m_cells->size() != cells)
        m_cells->resize(cells);
    // Example: frozen 200 by 40 with the viewport at (200, 40) puts the corner at (0, 0).
    m_corner->setGeometry(view.left() - m_frozen_width, view.top() - m_frozen_height, m_frozen_width,
                          m_frozen_height);
    m_header_clip->setGeometry(view.left(), view.top() - m_frozen_height, view.width(), m_frozen_height);
    m_column_clip->setGeometry(view.left() - m_frozen_width, view.top(), m_frozen_width, view.height());
    // With the horizontal bar at 150 the header sits at x -150 inside its clip, lining up with the
    // cells.
    m_header->setGeometry(-horizontalScrollBar()->value(), 0, cells.width(), m_frozen_height);
    m_column->setGeometry(0, -verticalScrollBar()->value(), m_frozen_width, cells.height());
}

} // namespace vantorelle
