/*
 * MealBand paints one meal's band in two pieces side by side: the frozen piece with icon, name
 * and, when breakfast is set, a chip, and the cells piece with a right-aligned "+ dodaj". A
 * partner link lights both pieces together on hover, and a press on either emits pressed with the
 * meal. frozen_content_width measures with the same constants and fonts the paint code uses, so
 * the frozen column can be sized to fit.
 */
#include "gui/planner/meal_band.h"

#include "gui/planner/planner_theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantorelle {

using namespace planner_theme;

namespace {

constexpr int MARGIN = 10;
constexpr int SPACING = 8;
constexpr int ICON = 13;
constexpr int CHIP_PAD = 10;
constexpr int CHIP_H = 20;
constexpr int RADIUS = 6;

const QString& breakfast_text()
{
    static const QString text = QStringLiteral("wg dnia poprzedniego");
    return text;
}

const QFont& name_font()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

const QFont& chip_font()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

const QFont& add_font()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(10);
        return f;
    }();
    return font;
}

int chip_width()
{
    // The same width paintEvent gives the chip, so measuring and drawing agree.
    return QFontMetrics(chip_font()).horizontalAdvance(breakfast_text()) + 2 * CHIP_PAD + 2;
}

} // namespace

MealBand::MealBand(MealTypeEnum meal, Piece piece, bool breakfast, const QPixmap& icon, QWidget* parent)
    : QWidget(parent), m_meal(meal), m_piece(piece), m_breakfast(breakfast), m_icon(icon)
{
    setObjectName(QStringLiteral("mealBand"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

int MealBand::frozen_content_width(MealTypeEnum meal, bool breakfast)
{
    // Follows the paint steps: margin, icon, spacing, name, margin; the chip adds its spacing and
    // width only for breakfast bands.
    int width = MARGIN + ICON + SPACING + QFontMetrics(name_font()).horizontalAdvance(meal_display(meal)) + MARGIN;
    if (breakfast)
        width += SPACING + chip_width();
    return width;
}

void MealBand::set_hovered(bool on)
{
    // Skips the repaint when nothing changed; the partner is reached through set_hovered, not
    // enterEvent, so hover never bounces back.
    if (m_hovered == on)
        return;
    m_hovered = on;
    update();
}

void MealBand::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    set_hovered(true);
    if (m_partner)
        m_partner->set_hovered(true);
}

void MealBand::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    set_hovered(false);
    if (m_partner)
        m_partner->set_hovered(false);
}

void MealBand::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from reaching the parent.
    event->accept();
    emit pressed(m_meal);
}

void MealBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(m_hovered ? QStringLiteral("#d0eae0") : BAND));
    // The frozen piece rounds its left corners, the other its right ones:
    // side by side they read as one band.
    const QRectF whole = m_piece == Piece::Frozen ? QRectF(rect()).adjusted(0, 0, RADIUS * 2, 0)
                                                  : QRectF(rect()).adjusted(-RADIUS * 2, 0, 0, 0);
    painter.drawRoundedRect(whole, RADIUS, RADIUS);

    if (m_piece == Piece::Cells) {
        painter.setFont(add_font());
        painter.setPen(QColor(ACCENT));
        painter.drawText(rect().adjusted(0, 0, -MARGIN, 0), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("+ dodaj"));
        return;
    }
    int x = MARGIN;
    // Centring uses the icon's logical size: a 26 px pixmap at ratio 2 is 13 px high.
    const qreal dpr = m_icon.devicePixelRatio() > 0 ? m_icon.devicePixelRatio() : 1.0;
    const QSizeF icon_size = QSizeF(m_icon.size()) / dpr;
    painter.drawPixmap(QPointF(x, (height() - icon_size.height()) / 2.0), m_icon);
    // x moves by ICON, not the pixmap width, to match frozen_content_width.
    x += ICON + SPACING;
    painter.setFont(name_font());
    painter.setPen(QColor(ACCENT_DARK));
    const QString name = meal_display(m_meal);
    const int name_w = painter.fontMetrics().horizontalAdvance(name);
    painter.drawText(QRect(x, 0, name_w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += name_w + SPACING;
    if (m_breakfast) {
        // The half-pixel offset puts the 1 px border on pixel centres; in a 32 px band the chip's
        // top is at 6.5.
        const QRectF chip(x + 0.5, (height() - CHIP_H) / 2.0 + 0.5, chip_width() - 1, CHIP_H - 1);
        painter.setPen(QPen(QColor(AMBER_LINE), 1));
        painter.setBrush(QColor(AMBER_SOFT));
        painter.drawRoundedRect(chip, 9, 9);
        painter.setFont(chip_font());
        painter.setPen(QColor(AMBER));
        painter.drawText(chip, Qt::AlignCenter, breakfast_text());
    }
}

} // namespace vantorelle
