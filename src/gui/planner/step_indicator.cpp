/*
 * Builds a bar of step items, each a circle and a title, joined by 1 px connectors and centred
 * between stretches, with the date label at the right end. set_step restyles every item relative
 * to the current index: earlier items get a tick and a pointing cursor, the current one a filled
 * number, and later ones an outlined number. Clicks reach the bar through an event filter on each
 * item widget, and only items before the current step emit step_clicked; the owner must then call
 * set_step for the bar to move. The date label hides below DATE_MIN_WIDTH, which is checked at
 * construction and on every resize.
 */
#include "gui/planner/step_indicator.h"

#include "gui/planner/planner_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>

namespace vantorelle {

using namespace planner_theme;

StepIndicator::StepIndicator(const QList<Step>& steps, QWidget* parent) : QFrame(parent), m_steps(steps)
{
    setObjectName(QStringLiteral("stepBar"));
    setFixedHeight(56);
    // The object-name selectors keep the bar's border rule on the bar itself; a plain QFrame rule
    // would also reach the connectors and the labels, since QLabel derives from QFrame.
    setStyleSheet(QStringLiteral("QFrame#stepBar { background: %1; border: none; border-bottom: 1px solid %2; }"
                                 "QFrame#stepBar QLabel { background: transparent; }"
                                 "QFrame#stepConnector { background: %2; border: none; }")
                      .arg(SURFACE, LINE));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(10);
    row->addStretch(1);
    // A connector goes before every item but the first, so three steps give item, connector, item,
    // connector, item.
    for (int i = 0; i < m_steps.size(); ++i) {
        if (i > 0) {
            auto* connector = new QFrame(this);
            connector->setObjectName(QStringLiteral("stepConnector"));
            connector->setFixedSize(28, 1);
            row->addWidget(connector, 0, Qt::AlignVCenter);
        }
        auto* item = new QWidget(this);
        item->setObjectName(QStringLiteral("stepItem"));
        auto* item_row = new QHBoxLayout(item);
        item_row->setContentsMargins(4, 4, 4, 4);
        item_row->setSpacing(8);
        auto* circle = new QLabel(item);
        // A 26 px square with the 13 px border radius set in set_step draws as a circle.
        circle->setFixedSize(26, 26);
        circle->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(m_steps.at(i).title, item);
        item_row->addWidget(circle);
        item_row->addWidget(title);
        // Mouse presses on the circle or title that the labels do not accept pass to the item,
        // where this filter sees them.
        item->installEventFilter(this);
        row->addWidget(item, 0, Qt::AlignVCenter);
        m_items.append(item);
        m_circles.append(circle);
        m_titles.append(title);
    }
    row->addStretch(1);
    m_date = new QLabel(this);
    m_date->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(MUTED));
    row->addWidget(m_date, 0, Qt::AlignVCenter);

    // Starts on the first step, before the owner calls set_step.
    set_step(0);
    _update_date_visibility();
}

void StepIndicator::set_step(int index)
{
    // The index is not range-checked: one past the last item marks every item done, and a negative
    // one marks every item upcoming.
    m_current = index;
    for (int i = 0; i < m_items.size(); ++i) {
        QLabel* circle = m_circles.at(i);
        QLabel* title = m_titles.at(i);
        if (i < index) {
            circle->setText(QStringLiteral("✓"));
            circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3;"
                                                 " border-radius: 13px; font-weight: 700; font-size: 12px;")
                                      .arg(ACCENT_SOFT, ACCENT, ACCENT_LINE));
            title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(MUTED));
            m_items.at(i)->setCursor(Qt::PointingHandCursor);
        } else if (i == index) {
            circle->setText(QString::number(i + 1));
            circle->setStyleSheet(QStringLiteral("background: %1; color: white; border: none;"
                                                 " border-radius: 13px; font-weight: 700; font-size: 12px;")
                                      .arg(ACCENT));
            title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: %1;").arg(INK));
            m_items.at(i)->setCursor(Qt::ArrowCursor);
        } else {
            circle->setText(QString::number(i + 1));
            circle->setStyleSheet(QStringLiteral("background: transparent; color: %1; border: 1px solid %2;"
                                                 " border-radius: 13px; font-weight: 600; font-size: 12px;")
                                      .arg(FAINT, LINE));
            title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500; color: %1;").arg(FAINT));
            m_items.at(i)->setCursor(Qt::ArrowCursor);
        }
    }
}

void StepIndicator::set_date(const QString& text)
{
    m_date->setText(text);
}

bool StepIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // indexOf gives -1 for any watched object that is not one of the items, which lets such
        // events fall through to the base filter.
        const int index = static_cast<int>(m_items.indexOf(static_cast<QWidget*>(watched)));
        if (index >= 0 && press->button() == Qt::LeftButton) {
            if (index < m_current)
                emit step_clicked(index);
            // A left press on any item is consumed, including the current and later steps, which
            // emit nothing.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void StepIndicator::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _update_date_visibility();
}

void StepIndicator::_update_date_visibility()
{
    // With the 1100 px threshold, a bar 1099 px wide hides the date and one 1100 px wide shows it.
    m_date->setVisible(width() >= DATE_MIN_WIDTH);
}

} // namespace vantorelle
