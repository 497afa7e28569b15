/*
 * Builds one statistic card: a fixed square tinted with the given colour and holding a white
 * glyph, beside a column with a value line over a caption. The value shows a dash until set_value
 * replaces it. The caption always goes through set_label, so label_text returns the upper-cased
 * form, not the text that was passed in.
 */
#include "gui/operations/stat_card.h"

#include "gui/shell/caption_fit.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorelle::operations {

namespace {
// The glyph is 18 px inside a 40 px box, which leaves 11 px on each side: (40 - 18) / 2.
constexpr int ICON_BOX = 40;
constexpr int GLYPH_SIZE = 18;
} // namespace

StatCard::StatCard(const QString& glyph, const QString& color, const QString& label, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("operationStatCard"));
    // Without this attribute, the style-sheet background and border given for operationStatCard
    // are not painted on this frame subclass.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("operationStatIcon"));
    icon->setFixedSize(ICON_BOX, ICON_BOX);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(color));
    // The pixmap is rendered once, for the device pixel ratio the widget has at construction.
    icon->setPixmap(icon_font::pixmap(glyph, QColor(Qt::white), GLYPH_SIZE, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // The dash stays until the first set_value call.
    m_value = new QLabel(QStringLiteral("—"), this);
    m_value->setObjectName(QStringLiteral("operationStatValue"));
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("operationStatLabel"));
    caption_fit::keep_accents(m_value);
    caption_fit::keep_accents(m_label);
    texts->addWidget(m_value);
    texts->addWidget(m_label);
    // Stretch 1 gives all spare width to the text column, while the icon keeps its fixed 40 px.
    layout->addLayout(texts, 1);

    // Uses set_label so that the constructor's caption is upper-cased the same way as later ones.
    set_label(label);
}

StatCard::~StatCard() = default;

void StatCard::set_value(const QString& value)
{
    m_value->setText(value);
}

void StatCard::set_label(const QString& label)
{
    // Upper-cased on the way in: for example, "Orders" is stored and shown as "ORDERS".
    m_label->setText(label.toUpper());
}

QString StatCard::value_text() const
{
    return m_value->text();
}

QString StatCard::label_text() const
{
    return m_label->text();
}

} // namespace vantorelle::operations
