/*
 * Builds one framed summary tile: a title and a wrapped description stacked on the left, and a
 * right-aligned count on the right. The accent flag picks the accent colours for background,
 * border and value text. set_value is the only path that writes the count, updating the stored
 * number and its label together.
 */
#include "gui/planner/census_summary_card.h"

#include "gui/planner/planner_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorelle {

using namespace planner_theme;

CensusSummaryCard::CensusSummaryCard(const QString& title, const QString& description, bool accent, QWidget* parent)
    : QFrame(parent), m_accent(accent)
{
    setObjectName(QStringLiteral("censusSummaryCard"));
    // The flag is also kept as a dynamic "accent" property, so it can be read back from the
    // widget's properties.
    setProperty("accent", accent);
    // The object-name selector limits the frame rule to this card, so the child labels get no
    // border; the QLabel rule also clears their background.
    setStyleSheet(QStringLiteral("QFrame#censusSummaryCard { background: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(accent ? ACCENT_SOFT : SURFACE, accent ? ACCENT_LINE : LINE));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 800; color: %1;").arg(INK));
    m_description = new QLabel(description, this);
    m_description->setWordWrap(true);
    m_description->setStyleSheet(QStringLiteral("font-size: 9px; color: %1;").arg(MUTED));
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    // The stretch of 1 gives the text column all spare width, keeping the value pushed to the
    // right edge.
    row->addLayout(texts, 1);

    m_value_label = new QLabel(this);
    m_value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value_label->setStyleSheet(
        QStringLiteral("font-size: 17px; font-weight: 800; color: %1;").arg(accent ? ACCENT_DARK : INK));
    row->addWidget(m_value_label, 0, Qt::AlignRight | Qt::AlignVCenter);

    // A new tile shows "0 os." before any count arrives.
    set_value(0);
}

void CensusSummaryCard::set_value(std::optional<int> value)
{
    // An empty optional stores 0, so set_value(std::nullopt) and set_value(0) both show "0 os.".
    m_value = value.value_or(0);
    m_value_label->setText(QStringLiteral("%1 os.").arg(m_value));
}

} // namespace vantorelle
