/*
 * GridPane hands its painting to an installed callback and hosts one child layer of widgets kept
 * the size of the pane; new_layer swaps layers, and a resize refits the layer before the resize
 * handler runs.
 */
#include "gui/planner/grid_pane.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantorelle {

GridPane::GridPane(const QString& object_name, QWidget* parent) : QWidget(parent)
{
    setObjectName(object_name);
}

QWidget* GridPane::new_layer()
{
    if (m_layer != nullptr) {
        m_layer->hide();
        m_layer->deleteLater();
    }
    m_layer = new QWidget(this);
    m_layer->setObjectName(objectName() + QStringLiteral("Layer"));
    m_layer->hide();
    m_layer->setGeometry(rect());
    return m_layer;
}

void GridPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_layer != nullptr)
        m_layer->setGeometry(rect());
    if (m_on_resize)
        m_on_resize();
}

void GridPane::paintEvent(QPaintEvent* event)
{
    // Without a painter nothing is drawn.
    if (!m_painter)
        return;
    QPainter painter(this);
    m_painter(painter, event->rect());
}

} // namespace vantorelle
