/*
 * Builds a settings card: an optional glyph tile and a title with an optional description, above
 * an empty vertical body. Callers fill body() with their own rows and widgets. The title always
 * exists; the tile and description labels are created only when their text is non-empty and
 * otherwise stay null. Colours and borders come from the view's stylesheet through the object
 * names.
 */
#include "gui/settings/settings_card.h"

#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorelle::settings {

using namespace planner_theme;

SettingsCard::SettingsCard(const QString& title, const QString& description, const QString& glyph, QWidget* parent)
    : QFrame(parent)
    , m_glyph(glyph)
{
    setObjectName(QStringLiteral("settingsCard"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 14);
    root->setSpacing(12);

    auto* heading = new QHBoxLayout();
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(12);
    // With an empty glyph, no tile is created, tile_label returns null, and the heading starts
    // with the texts.
    if (!glyph.isEmpty()) {
        m_tile = new QLabel(this);
        m_tile->setObjectName(QStringLiteral("settingsCardTile"));
        m_tile->setFixedSize(TILE_SIZE, TILE_SIZE);
        m_tile->setAlignment(Qt::AlignCenter);
        // The glyph is rendered once, here, at the card's device pixel ratio at construction time.
        m_tile->setPixmap(icon_font::pixmap(glyph, QColor(ACCENT_DARK), 16, devicePixelRatioF()));
        heading->addWidget(m_tile, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    // Equal stretches above and below keep the title and description vertically centred against
    // the 36px tile.
    texts->addStretch(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("settingsCardTitle"));
    texts->addWidget(m_title);
    if (!description.isEmpty()) {
        m_description = new QLabel(description, this);
        m_description->setObjectName(QStringLiteral("settingsCardDescription"));
        m_description->setWordWrap(true);
        texts->addWidget(m_description);
    }
    texts->addStretch(1);
    heading->addLayout(texts, 1);
    root->addLayout(heading);

    // The body has zero spacing, so rows added to it control their own gaps, for example through
    // PreferenceRow's 12px top and bottom margins.
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    root->addLayout(m_body);
}

} // namespace vantorelle::settings
