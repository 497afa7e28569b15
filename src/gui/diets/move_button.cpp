/*
 * Builds a small borderless chevron button whose icon holds two pixmaps, muted for the Normal mode
 * and border-coloured for the Disabled mode, so Qt shows the faint arrow by itself whenever the
 * button is disabled.
 */
#include "gui/diets/move_button.h"

#include "gui/diets/diet_palette.h"
#include "gui/shell/icon_font.h"

#include <QIcon>
#include <QPushButton>

namespace vantorelle {

QPushButton* make_move_button(bool up, const QString& tooltip, bool enabled, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("dietMoveButton"));
    button->setFixedSize(28, 28);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    // Clicking the arrow never takes keyboard focus away from other widgets.
    button->setFocusPolicy(Qt::NoFocus);
    const QString name = up ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down");
    QIcon icon;
    // Without a parent the pixmaps are rendered at ratio 1.
    const qreal ratio = parent != nullptr ? parent->devicePixelRatioF() : 1.0;
    icon.addPixmap(icon_font::pixmap(name, QColor(diet_palette::MUTED), 12, ratio), QIcon::Normal);
    icon.addPixmap(icon_font::pixmap(name, QColor(diet_palette::BORDER), 12, ratio), QIcon::Disabled);
    button->setIcon(icon);
    // The hover background applies only while the button is enabled.
    button->setStyleSheet(QStringLiteral("QPushButton#dietMoveButton { background: transparent; border: none;"
                                         " border-radius: 6px; }"
                                         "QPushButton#dietMoveButton:hover:enabled { background: %1; }")
                              .arg(diet_palette::BORDER));
    button->setEnabled(enabled);
    return button;
}

} // namespace vantorelle
