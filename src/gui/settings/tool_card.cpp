/*
 * Builds one tool card: a framed row holding a fixed-size tile with the glyph, a column with the
 * title over a wrapping description, and a button row that add_button fills from left to right.
 * The frame and its labels are styled from the planner theme colours.
 */
#include "gui/settings/tool_card.h"

#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorelle::settings {

using namespace planner_theme;

ToolCard::ToolCard(const QString& glyph, const QColor& ink, const QColor& tile, const QString& title,
                   const QString& description, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("toolCard"));
    // Lets this QFrame subclass paint the background and rounded border that its style sheet sets.
    setAttribute(Qt::WA_StyledBackground, true);
    // The labels stay transparent whatever background the host sets.
    setStyleSheet(QStringLiteral("QFrame#toolCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                                 "QLabel { background: transparent; }")
                      .arg(SURFACE, LINE));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);

    m_tile = new QLabel(this);
    m_tile->setObjectName(QStringLiteral("toolCardTile"));
    m_tile->setFixedSize(TILE_SIZE, TILE_SIZE);
    m_tile->setAlignment(Qt::AlignCenter);
    m_tile->setStyleSheet(
        QStringLiteral("QLabel#toolCardTile { background: %1; border-radius: 11px; }").arg(tile.name()));
    // Draws the glyph at 18 px, scaled by the widget's device pixel ratio, centred in the square
    // tile.
    m_tile->setPixmap(icon_font::pixmap(glyph, ink, 18, devicePixelRatioF()));
    row->addWidget(m_tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("toolCardTitle"));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(INK));
    texts->addWidget(m_title);
    m_description = new QLabel(description, this);
    m_description->setObjectName(QStringLiteral("toolCardDescription"));
    m_description->setWordWrap(true);
    m_description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    texts->addWidget(m_description);
    // Stretch 1 lets the texts take all free width, so the buttons stay at the right end.
    row->addLayout(texts, 1);

    m_buttons = new QHBoxLayout();
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    row->addLayout(m_buttons, 0);
}

void ToolCard::add_button(QPushButton* button)
{
    // The card takes ownership, so the button is deleted with the card.
    button->setParent(this);
    m_buttons->addWidget(button, 0, Qt::AlignVCenter);
}

} // namespace vantorelle::settings
