/*
 * Implements the grid's two drag handles and the helpers that read their drag payloads. A left
 * press records the press point, and maybe_start_drag turns a long enough move into a QDrag. The
 * drag carries either the diet id as decimal text or the row uid as UTF-8, each under its own MIME
 * type. A handle under a drag accepts it only when the payload names another column, or a row
 * MealGrid allows there, and highlights itself while the drag is over it. On drop, it tells the
 * grid to move the source before or after itself, depending on which half of the handle the drop
 * landed in.
 */
#include "gui/planner/draggable_widgets.h"

#include "gui/planner/meal_grid.h"
#include "gui/planner/planner_theme.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>

#include <algorithm>

namespace vantorelle {

namespace {

// The handle's content, left to right.
constexpr int HANDLE_LEFT = 4;
// With the other widths here, the fixed parts of a handle take 90 px: 4 + 12 + 4 + 4 + 18 + 4 + 18
// + 4 + 20 + 2.
constexpr int HANDLE_RIGHT = 2;
constexpr int HANDLE_SPACING = 4;
constexpr int GRIP_W = 12;
constexpr int MOVE_W = 18;
constexpr int MOVE_H = 20;
constexpr int REMOVE_W = 20;

// Starts a drag with the payload once the pointer moved far enough.
void maybe_start_drag(QWidget* source, QMouseEvent* event, std::optional<QPoint>& press_pos, const char* mime_type,
                      const QByteArray& payload)
{
    // Only a move with the left button held, after a press this widget recorded, can start a drag;
    // a release clears press_pos.
    if (!(event->buttons() & Qt::LeftButton) || !press_pos)
        return;
    const QPoint pos = event->position().toPoint();
    // The distance is the Manhattan length: a move of 3 px right and 2 px down counts as 5, which
    // is compared with the platform's start-drag distance.
    if ((pos - *press_pos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared first, so later moves of the same press cannot start a second drag.
    press_pos.reset();
    // The QDrag, parented to the source, takes ownership of this mime data.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mime_type), payload);
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    // The drag image is a snapshot of the handle. The hot spot sits at the pointer's place inside
    // the handle, so the image follows the pointer from where it was grabbed.
    drag->setPixmap(source->grab());
    drag->setHotSpot(pos);
    QPointer<QWidget> alive(source);
    // Runs the whole drag before returning, offering only a move.
    drag->exec(Qt::MoveAction);
    // The source may be gone when the drop ended in a rebuild.
    if (alive)
        alive->setCursor(Qt::OpenHandCursor);
}

} // namespace

// Checked character by character, so signs, inner spaces and letters are refused: "42" and " 42 "
// give 42, while "-5" and "4 2" give nullopt.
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
    // Only digits remain at this point, so ok is false only when the number is too large for
    // qint64, such as twenty nines.
    if (!ok)
        return std::nullopt;
    return id;
}

std::optional<QString> _row_uid_from_mime(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(PRODUCT_ROW_MIME)))
        return std::nullopt;
    const QByteArray raw = mime->data(QString::fromLatin1(PRODUCT_ROW_MIME));
    // A stateful decoder reports invalid UTF-8 through hasError() instead of passing it on as
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(raw);
    // A whitespace-only uid is refused; a valid one is returned without its outer whitespace.
    if (decoder.hasError() || text.trimmed().isEmpty())
        return std::nullopt;
    return text.trimmed();
}

// ---- DraggableDietHeader ----

DraggableDietHeader::DraggableDietHeader(MealGrid* grid, qint64 diet_id, bool individual, QWidget* parent)
    : QFrame(parent), m_grid(grid), m_diet_id(diet_id), m_individual(individual)
{
    setObjectName(QStringLiteral("dietHeader"));
    // The individual flag and the highlight are also kept as dynamic properties, which style sheet
    // selectors can match.
    setProperty("individual", individual);
    setProperty("dropTarget", false);
    setAcceptDrops(true);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Przeciągnij, aby zmienić kolejność kolumn diet"));
}

void DraggableDietHeader::set_highlighted(bool on)
{
    // Skips the repaint when the state is unchanged, since drag enter, leave and drop all call
    // this.
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    setProperty("dropTarget", on);
    update();
}

// Drawn here rather than by a style sheet: ward diets are plain until a
// header is dragged over them, individual diets keep their violet box.
void DraggableDietHeader::paintEvent(QPaintEvent*)
{
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    if (m_individual) {
        fill = QColor(m_highlighted ? QStringLiteral("#ede9fe") : QStringLiteral("#f5f3ff"));
        border = QColor(m_highlighted ? QStringLiteral("#8b5cf6") : QStringLiteral("#ddd6fe"));
    } else if (m_highlighted) {
        fill = QColor(planner_theme::ACCENT_SOFT);
        border = QColor(planner_theme::ACCENT_LINE);
    }
    // A ward header that is not highlighted paints nothing, so the background shows through.
    if (fill.alpha() == 0 && border.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Shrinking the rectangle by half a pixel keeps the 1 px pen inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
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
    // A header refuses a drag of its own column, so it never highlights itself.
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
    // Clears the highlight when the drag leaves without dropping.
    set_highlighted(false);
    QFrame::dragLeaveEvent(event);
}

void DraggableDietHeader::dropEvent(QDropEvent* event)
{
    set_highlighted(false);
    const auto source = _diet_id_from_mime(event->mimeData());
    // Refused when the payload is not an id, names this same column, or there is no grid to move
    // it in.
    if (!source || *source == m_diet_id || m_grid == nullptr) {
        event->ignore();
        return;
    }
    // A drop right of the centre places the source after this column: on a 120 px header, x = 70
    // means after and x = 50 means before.
    const bool place_after = event->position().x() > width() / 2.0;
    event->acceptProposedAction();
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
    // Whether a row may land here is left to MealGrid; the handle only decodes the uid.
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

void DraggableProductLabel::set_parts(QLabel* name, QPushButton* up, QPushButton* down, QPushButton* remove,
                                      const QPixmap& grip)
{
    m_name = name;
    m_up = up;
    m_down = down;
    m_remove = remove;
    m_grip = grip;
    // Positions the parts at once, rather than waiting for the next resize.
    place_parts();
}

int DraggableProductLabel::name_width(int handle_width)
{
    // A 250 px handle leaves 250 - 90 = 160 px for the name. Below 90 px the result is negative,
    // and place_parts() clamps it to 0.
    return handle_width - (HANDLE_LEFT + GRIP_W + HANDLE_SPACING + HANDLE_SPACING + MOVE_W + HANDLE_SPACING + MOVE_W +
                           HANDLE_SPACING + REMOVE_W + HANDLE_RIGHT);
}

void DraggableProductLabel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The name width depends on the handle width, so every resize lays the parts out again.
    place_parts();
}

// Laid out by hand: a grid has one handle per row, and a layout per handle
// costs more than the handle itself.
void DraggableProductLabel::place_parts()
{
    const int h = height();
    // Starts after the margin, the grip and one spacing, at x = 20.
    int x = HANDLE_LEFT + GRIP_W + HANDLE_SPACING;
    const int name_w = std::max(0, name_width(width()));
    if (m_name != nullptr)
        m_name->setGeometry(x, 0, name_w, h);
    // Continuing the 250 px example: the up button sits at 184, down at 206 and remove at 228,
    // ending 2 px short of the right edge. Parts still null are skipped.
    x += name_w + HANDLE_SPACING;
    // Centres the 20 px move buttons vertically: in a 28 px handle they start at y = 4.
    const int button_y = (h - MOVE_H) / 2;
    if (m_up != nullptr)
        m_up->setGeometry(x, button_y, MOVE_W, MOVE_H);
    x += MOVE_W + HANDLE_SPACING;
    if (m_down != nullptr)
        m_down->setGeometry(x, button_y, MOVE_W, MOVE_H);
    x += MOVE_W + HANDLE_SPACING;
    if (m_remove != nullptr)
        m_remove->setGeometry(x, (h - REMOVE_W) / 2, REMOVE_W, REMOVE_W);
}

// Drawn here rather than by a style sheet: a grid has one handle per row.
void DraggableProductLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_highlighted) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(planner_theme::ACCENT_LINE), 1));
        painter.setBrush(QColor(planner_theme::ACCENT_SOFT));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (!m_grip.isNull()) {
        // The pixmap size is in device pixels, so dividing by its ratio gives the drawn size, with
        // a ratio of zero treated as 1. A 24 px grip at ratio 2 draws 12 px wide, filling GRIP_W
        // from x = 4.
        const qreal dpr = m_grip.devicePixelRatio() > 0 ? m_grip.devicePixelRatio() : 1.0;
        const QSizeF size = QSizeF(m_grip.size()) / dpr;
        painter.drawPixmap(QPointF(HANDLE_LEFT + (GRIP_W - size.width()) / 2.0, (height() - size.height()) / 2.0),
                           m_grip);
    }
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
    // Checked again on every move, using the same rule as on enter.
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
    // accepts() has already returned true, so the optional holds a value and m_grid is not null.
    const QString source = *_row_uid_from_mime(event->mimeData());
    // Uses the vertical halves here, since rows stack: in a 40 px row, y = 25 places the source
    // after this row.
    const bool place_after = event->position().y() > height() / 2.0;
    event->acceptProposedAction();
    m_grid->_move_product_row(source, m_row_uid, place_after);
}

} // namespace vantorelle
