#include "gui/planner/draggable_widgets.h"

#include "gui/planner/meal_grid.h"
#include "gui/planner/planner_theme.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QStyle>

namespace vantorelle {

namespace {

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Starts a drag with the payload once the pointer moved far enough.
void maybe_start_drag(QWidget* source, QMouseEvent* event, std::optional<QPoint>& press_pos, const char* mime_type,
                      const QByteArray& payload)
{
    if (!(event->buttons() & Qt::LeftButton) || !press_pos)
        return;
    const QPoint pos = event->position().toPoint();
    if ((pos - *press_pos).manhattanLength() < QApplication::startDragDistance())
        return;
    press_pos.reset();
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mime_type), payload);
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    drag->setPixmap(source->grab());
    drag->setHotSpot(pos);
    QPointer<QWidget> alive(source);
    drag->exec(Qt::MoveAction);
    // A drop may have rebuilt the grid; the source is then gone.
    if (alive)
        alive->setCursor(Qt::OpenHandCursor);
}

} // namespace

std::optional<qint64> _diet_id_from_mime(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(DIET_COLUMN_MIME)))
        return std::nullopt;
    const QByteArray raw = mime->data(QString::fromLatin1(DIET_COLUMN_MIME)).trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    for (const char c : raw) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 id = raw.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

std::optional<QString> _row_uid_from_mime(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(PRODUCT_ROW_MIME)))
        return std::nullopt;
    const QByteArray raw = mime->data(QString::fromLatin1(PRODUCT_ROW_MIME));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(raw);
    if (decoder.hasError() || text.trimmed().isEmpty())
        return std::nullopt;
    return text.trimmed();
}

// ---- DraggableDietHeader ----

DraggableDietHeader::DraggableDietHeader(MealGrid* grid, qint64 diet_id, bool individual, QWidget* parent)
    : QFrame(parent), m_grid(grid), m_diet_id(diet_id), m_individual(individual)
{
    setObjectName(QStringLiteral("dietHeader"));
    setProperty("individual", individual);
    setProperty("dropTarget", false);
    setAcceptDrops(true);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Przeciągnij, aby zmienić kolejność kolumn diet"));
}

void DraggableDietHeader::set_highlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    setProperty("dropTarget", on);
    repolish(this);
}

void DraggableDietHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_press_pos = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QFrame::mousePressEvent(event);
}

void DraggableDietHeader::mouseMoveEvent(QMouseEvent* event)
{
    maybe_start_drag(this, event, m_press_pos, DIET_COLUMN_MIME, QByteArray::number(m_diet_id));
}

void DraggableDietHeader::mouseReleaseEvent(QMouseEvent* event)
{
    m_press_pos.reset();
    setCursor(Qt::OpenHandCursor);
    QFrame::mouseReleaseEvent(event);
}

void DraggableDietHeader::dragEnterEvent(QDragEnterEvent* event)
{
    const auto source = _diet_id_from_mime(event->mimeData());
    if (source && *source != m_diet_id) {
        event->acceptProposedAction();
        set_highlighted(true);
    } else {
        event->ignore();
    }
}

void DraggableDietHeader::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() != nullptr && event->mimeData()->hasFormat(QString::fromLatin1(DIET_COLUMN_MIME)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DraggableDietHeader::dragLeaveEvent(QDragLeaveEvent* event)
{
    set_highlighted(false);
    QFrame::dragLeaveEvent(event);
}

void DraggableDietHeader::dropEvent(QDropEvent* event)
{
    set_highlighted(false);
    const auto source = _diet_id_from_mime(event->mimeData());
    if (!source || *source == m_diet_id || m_grid == nullptr) {
        event->ignore();
        return;
    }
    const bool place_after = event->position().x() > width() / 2.0;
    event->acceptProposedAction();
    // The grid rebuilds here; this header is then only deleted later.
    m_grid->_move_diet_column(*source, m_diet_id, place_after);
}

// ---- DraggableProductLabel ----

DraggableProductLabel::DraggableProductLabel(MealGrid* grid, const QString& row_uid, QWidget* parent)
    : QFrame(parent), m_grid(grid), m_row_uid(row_uid)
{
    setObjectName(QStringLiteral("productRowHandle"));
    setProperty("dropTarget", false);
    setAcceptDrops(true);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Przeciągnij, aby zmienić kolejność produktów w posiłku"));
}

bool DraggableProductLabel::accepts(const QMimeData* mime) const
{
    const auto source = _row_uid_from_mime(mime);
    return source && m_grid != nullptr && m_grid->_can_move_product_row(*source, m_row_uid);
}

void DraggableProductLabel::set_highlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    setProperty("dropTarget", on);
    update();
}

// Drawn here rather than by a style sheet: a grid has one handle per row.
void DraggableProductLabel::paintEvent(QPaintEvent*)
{
    if (!m_highlighted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(planner_theme::ACCENT_LINE), 1));
    painter.setBrush(QColor(planner_theme::ACCENT_SOFT));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void DraggableProductLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_press_pos = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QFrame::mousePressEvent(event);
}

void DraggableProductLabel::mouseMoveEvent(QMouseEvent* event)
{
    maybe_start_drag(this, event, m_press_pos, PRODUCT_ROW_MIME, m_row_uid.toUtf8());
}

void DraggableProductLabel::mouseReleaseEvent(QMouseEvent* event)
{
    m_press_pos.reset();
    setCursor(Qt::OpenHandCursor);
    QFrame::mouseReleaseEvent(event);
}

void DraggableProductLabel::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event->mimeData())) {
        event->acceptProposedAction();
        set_highlighted(true);
    } else {
        event->ignore();
    }
}

void DraggableProductLabel::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DraggableProductLabel::dragLeaveEvent(QDragLeaveEvent* event)
{
    set_highlighted(false);
    QFrame::dragLeaveEvent(event);
}

void DraggableProductLabel::dropEvent(QDropEvent* event)
{
    set_highlighted(false);
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    const QString source = *_row_uid_from_mime(event->mimeData());
    const bool place_after = event->position().y() > height() / 2.0;
    event->acceptProposedAction();
    m_grid->_move_product_row(source, m_row_uid, place_after);
}

} // namespace vantorelle
