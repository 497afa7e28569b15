/*
 * Builds one clickable row for an upcoming plan from its own copy of the UpcomingPlan: a coloured
 * badge with the day number and short weekday, the month title above the ward and diet, and a
 * chevron. The stored ISO date is parsed once in the constructor to pick the colours and texts,
 * and a left press emits that stored date text.
 */
#include "gui/dashboard/plan_entry_row.h"

#include "gui/dashboard/dashboard_dates.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantorelle::dashboard {

PlanEntry::PlanEntry(const UpcomingPlan& plan, QWidget* parent)
    : QFrame(parent)
    , m_plan(plan)
{
    // The object name scopes both style rules to this frame, so the hover background does not
    // reach the child labels; WA_StyledBackground lets the stylesheet paint the frame's own
    // background.
    setObjectName(QStringLiteral("planEntry"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QFrame#planEntry { background: transparent; border-radius: 10px; }"
                                 "QFrame#planEntry:hover { background: #f8fafc; }"));

    const QDate date = QDate::fromString(plan.date, Qt::ISODate);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so 6 and 7 mark Saturday and Sunday. An
    // invalid date is never a weekend and gets the teal colours.
    m_weekend = date.isValid() && date.dayOfWeek() >= 6;
    const QString fg = m_weekend ? QStringLiteral("#dc2626") : QStringLiteral("#0f766e");
    const QString bg = m_weekend ? QStringLiteral("#fef2f2") : QStringLiteral("#effaf6");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);

    m_badge = new QWidget(this);
    m_badge->setObjectName(QStringLiteral("planEntryBadge"));
    m_badge->setFixedSize(BADGE_SIZE, BADGE_SIZE);
    m_badge->setAttribute(Qt::WA_StyledBackground, true);
    m_badge->setStyleSheet(
        QStringLiteral("QWidget#planEntryBadge { background: %1; border-radius: 10px; }").arg(bg));
    auto* badge_layout = new QVBoxLayout(m_badge);
    badge_layout->setContentsMargins(0, 3, 0, 4);
    badge_layout->setSpacing(0);
    // An unreadable date keeps its text rather than losing the row.
    m_day = new QLabel(date.isValid() ? QString::number(date.day()) : QStringLiteral("?"), m_badge);
    m_day->setAlignment(Qt::AlignCenter);
    m_day->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-size: 16px; font-weight: 800;").arg(fg));
    // POLISH_DAYS_SHORT is indexed directly by dayOfWeek, 1 to 7. An invalid date leaves the
    // weekday line empty.
    m_weekday = new QLabel(date.isValid() ? POLISH_DAYS_SHORT.at(date.dayOfWeek()) : QString(), m_badge);
    m_weekday->setAlignment(Qt::AlignCenter);
    m_weekday->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-size: 9px; font-weight: 700;").arg(fg));
    badge_layout->addWidget(m_day);
    badge_layout->addWidget(m_weekday);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    // When the date does not parse, the label shows the raw stored text, so the row still says
    // what it holds.
    m_month = new QLabel(date.isValid() ? month_title(date) : plan.date, this);
    m_month->setStyleSheet(
        QStringLiteral("color: #1e293b; background: transparent; font-size: 13px; font-weight: 700;"));
    m_diet = new QLabel(QStringLiteral("%1 — %2").arg(plan.ward_name, plan.diet_name), this);
    m_diet->setStyleSheet(QStringLiteral("color: #64748b; background: transparent; font-size: 12px;"));
    // A minimum width of 0 lets the diet label shrink with the row instead of forcing the layout
    // wider.
    m_diet->setMinimumWidth(0);
    texts->addWidget(m_month);
    texts->addWidget(m_diet);
    // Stretch 1 gives the text column all the spare width, which pushes the chevron to the right
    // edge.
    row->addLayout(texts, 1);

    auto* chevron = new QLabel(this);
    // The pixmap is rendered at the device pixel ratio that applies when the row is constructed.
    chevron->setPixmap(icon_font::pixmap(QStringLiteral("chevron-right"), QColor(QStringLiteral("#cbd5e1")), 12,
                                         devicePixelRatioF()));
    chevron->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void PlanEntry::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // Emits the date as stored, not the parsed QDate, so an unparsable date still reaches the
        // receiver unchanged.
        emit clicked(m_plan.date);
        return;
    }
    // Presses with any other button go to QFrame's default handling.
    QFrame::mousePressEvent(event);
}

} // namespace vantorelle::dashboard
