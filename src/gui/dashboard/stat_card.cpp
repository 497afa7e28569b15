/*
 * Builds a fixed-height, clickable statistic card: a coloured icon square, then a value label
 * above a title styled in capitals. Title, glyph and colour are stored as given and exposed
 * read-only. Only the value changes later, through either set_value, and value() reads it back
 * from the label. A left press emits clicked() with no arguments.
 */
#include "gui/dashboard/stat_card.h"

#include "gui/shell/caption_fit.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantorelle::dashboard {

StatCard::StatCard(const QString& title, const QString& glyph, const QColor& color, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
    , m_glyph(glyph)
    , m_color(color)
{
    setObjectName(QStringLiteral("statCard"));
    // The height is fixed at CARD_HEIGHT, so the stretches above and below the text column centre
    // the value and title vertically.
    setFixedHeight(CARD_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QFrame#statCard { background: #ffffff; border: 1px solid #e2e8f0;"
                                 " border-radius: 14px; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(14);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("statCardIcon"));
    m_icon->setFixedSize(ICON_BOX, ICON_BOX);
    m_icon->setAlignment(Qt::AlignCenter);
    // color.name() gives #rrggbb, so any alpha in the given colour is dropped from the square.
    m_icon->setStyleSheet(QStringLiteral("QLabel#statCardIcon { background: %1; border-radius: 12px; }")
                              .arg(color.name()));
    m_icon->setPixmap(icon_font::pixmap(glyph, Qt::white, 20, devicePixelRatioF()));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addStretch(1);

    // Shows "0" until set_value is called.
    m_value = new QLabel(QStringLiteral("0"), this);
    m_value->setObjectName(QStringLiteral("statCardValue"));
    m_value->setStyleSheet(
        QStringLiteral("color: #0f172a; background: transparent; font-size: 22px; font-weight: 800;"));
    caption_fit::keep_accents(m_value);
    texts->addWidget(m_value);

    // The title keeps its own spelling; the font shows it in capitals.
    m_title_label = new QLabel(title, this);
    m_title_label->setObjectName(QStringLiteral("statCardTitle"));
    QFont title_font = m_title_label->font();
    title_font.setCapitalization(QFont::AllUppercase);
    title_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title_label->setFont(title_font);
    m_title_label->setStyleSheet(
        QStringLiteral("color: #64748b; background: transparent; font-size: 11px; font-weight: 600;"));
    caption_fit::keep_accents(m_title_label);
    texts->addWidget(m_title_label);
    texts->addStretch(1);

    row->addLayout(texts, 1);
}

void StatCard::set_value(const QString& value)
{
    m_value->setText(value);
}

void StatCard::set_value(int value)
{
    // Formats the integer in plain decimal with no group separators, e.g. 1234 becomes "1234".
    set_value(QString::number(value));
}

QString StatCard::value() const
{
    // Returns the label's text, so it reflects the last set_value call of either form.
    return m_value->text();
}

void StatCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    // Presses other than the left button fall through to QFrame.
    QFrame::mousePressEvent(event);
}

} // namespace vantorelle::dashboard
