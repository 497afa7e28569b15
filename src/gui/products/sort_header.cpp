/*
 * Draws a horizontal table header that marks the sort column with a filled teal triangle near the
 * section's right edge. set_sort stores the column and the direction, then repaints the viewport.
 * paintSection lets QHeaderView draw every section normally and adds the triangle only to the
 * stored section. While m_section is -1, no section matches and no triangle is drawn.
 */
#include "gui/products/sort_header.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorelle {

SortHeader::SortHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // Qt's own indicator is off, so the triangle painted below is the only mark of the sort
    // column.
    setSortIndicatorShown(false);
    setSectionsClickable(true);
    setHighlightSections(false);
    // The 22px right padding keeps the section text clear of the triangle, which is centred 12px
    // in from the right edge.
    setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: #f4f7f5; color: #64748b; font-size: 11px;"
        " font-weight: 600; padding: 10px 22px 10px 10px; border: none;"
        " border-bottom: 2px solid #e2e8f0; }"));
}

void SortHeader::set_sort(int section, bool ascending)
{
    m_section = section;
    m_ascending = ascending;
    viewport()->update();
}

void SortHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const
{
    painter->save();
    // The base painting sits between save and restore so any pen, brush or clip it leaves behind
    // cannot affect the triangle.
    QHeaderView::paintSection(painter, rect, logical_index);
    painter->restore();
    if (logical_index != m_section || !rect.isValid()) {
        return;
    }
    // 9 px wide, 5 px high, centred 12 px left of the right edge and 1 px
    // below the middle.
    const qreal cx = rect.right() + 1 - 12.0;
    const qreal cy = rect.center().y() + 1.0;
    const qreal half_w = 4.5;
    const qreal half_h = 2.5;
    QPainterPath path;
    // Ascending points up, with the apex above the base because y grows downward. For example, a
    // rect at x 0 with width 100 has right() 99, so cx is 88 and the triangle spans x 83.5 to
    // 92.5.
    if (m_ascending) {
        path.moveTo(cx - half_w, cy + half_h);
        path.lineTo(cx + half_w, cy + half_h);
        path.lineTo(cx, cy - half_h);
    } else {
        path.moveTo(cx - half_w, cy - half_h);
        path.lineTo(cx + half_w, cy - half_h);
        path.lineTo(cx, cy + half_h);
    }
    path.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QStringLiteral("#0d9488")));
    painter->drawPath(path);
    painter->restore();
}

} // namespace vantorelle
