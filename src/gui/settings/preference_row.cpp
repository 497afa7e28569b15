/*
 * Builds one settings row: a word-wrapped title and description in a stretching column on the
 * left, and the given control on the right. The row reparents the control and widens it to at
 * least MIN_CONTROL_WIDTH. Its look comes from object-name rules in the enclosing view's
 * stylesheet.
 */
#include "gui/settings/preference_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vantorelle::settings {

PreferenceRow::PreferenceRow(const QString& title, const QString& description, QWidget* control, QWidget* parent)
    : QFrame(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("preferenceRow"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(20);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    // Title and description stay together, centred on the control.
    texts->addStretch(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("preferenceTitle"));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_description = new QLabel(description, this);
    m_description->setObjectName(QStringLiteral("preferenceDescription"));
    m_description->setWordWrap(true);
    texts->addWidget(m_description);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // The control is reparented to the row, so it is deleted together with the row.
    control->setParent(this);
    // A larger minimum already on the control is kept. For example, the folder control's 280 stays
    // 280, while a combo box with a smaller minimum is raised to 220.
    control->setMinimumWidth(std::max(control->minimumWidth(), MIN_CONTROL_WIDTH));
    row->addWidget(control, 0, Qt::AlignVCenter);
}

} // namespace vantorelle::settings
