/*
 * Shows today's plan as a gradient card: a fixed kicker, the formatted date, a wrapped summary
 * line and one button. set_summary is the single entry point: it rewrites the date, summary and
 * button together and records whether a plan exists. The constructor calls it once, so a fresh
 * card shows today with no plan. The button forwards its click as open_requested in both states.
 */
#include "gui/dashboard/today_plan_card.h"

#include "core/shell/polish_plural.h"

#include "gui/dashboard/dashboard_dates.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorelle::dashboard {

namespace {

// Ink colour for both button icons, matching the text colour in the button's stylesheet.
const QColor BUTTON_INK(QStringLiteral("#0f766e"));

} // namespace

TodayPlanCard::TodayPlanCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("todayPlanCard"));
    setMinimumHeight(MIN_HEIGHT);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "QFrame#todayPlanCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #0f766e, stop:1 #0d9488); border: none; border-radius: 16px; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 20, 28, 20);
    row->setSpacing(20);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);

    m_kicker = new QLabel(QStringLiteral("PLAN NA DZIŚ"), this);
    m_kicker->setStyleSheet(QStringLiteral("color: #99f6e4; background: transparent; font-size: 11px;"
                                           " font-weight: 700; letter-spacing: 1px;"));
    texts->addWidget(m_kicker);

    m_date = new QLabel(this);
    m_date->setStyleSheet(
        QStringLiteral("color: #ffffff; background: transparent; font-size: 20px; font-weight: 800;"));
    texts->addWidget(m_date);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet(QStringLiteral("color: #ccfbf1; background: transparent; font-size: 13px;"));
    texts->addWidget(m_summary);
    // Stretch 1 lets the texts take the spare width, so the button keeps its own size on the
    // right.
    row->addLayout(texts, 1);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("todayPlanButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIconSize(QSize(14, 14));
    m_button->setMinimumHeight(40);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton#todayPlanButton { background: #ffffff; color: #0f766e; border: none;"
        " border-radius: 10px; padding: 9px 20px; font-size: 13px; font-weight: 700; }"
        "QPushButton#todayPlanButton:hover { background: #f0fdfa; }"
        "QPushButton#todayPlanButton:pressed { background: #ccfbf1; }"));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // A signal-to-signal connection: every button click re-emits open_requested, whatever
    // m_has_plan is.
    connect(m_button, &QPushButton::clicked, this, &TodayPlanCard::open_requested);

    // Starts in the no-plan state until real counts arrive.
    set_summary(QDate::currentDate(), 0, 0);
}

QString TodayPlanCard::summary_text(int diet_count, int people)
{
    // Zero and negative counts both mean there is no plan, and people is not looked at in that
    // case.
    if (diet_count <= 0) {
        return QStringLiteral("Brak planu na dziś — utwórz go w jednym kliknięciu.");
    }
    // The participle agrees with the noun: "1 dieta zaplanowana",
    // "3 diety zaplanowane", "5 diet zaplanowanych".
    const QString diets = polish_plural::count_text(diet_count, QStringLiteral("dieta zaplanowana"),
                                                    QStringLiteral("diety zaplanowane"),
                                                    QStringLiteral("diet zaplanowanych"));
    const QString persons =
        polish_plural::count_text(people, QStringLiteral("osoba"), QStringLiteral("osoby"), QStringLiteral("osób"));
    return QStringLiteral("✓ %1  •  %2 łącznie").arg(diets, persons);
}

void TodayPlanCard::set_summary(const QDate& today, int diet_count, int people)
{
    // Uses the same threshold as summary_text, so the flag, the summary and the button always
    // agree.
    m_has_plan = diet_count > 0;
    m_date->setText(format_date_pl(today));
    m_summary->setText(summary_text(diet_count, people));
    if (m_has_plan) {
        // The leading spaces keep the text apart from the icon.
        m_button->setText(QStringLiteral("  Otwórz plan dnia"));
        m_button->setIcon(icon_font::icon(QStringLiteral("arrow-right"), BUTTON_INK, 14));
    } else {
        m_button->setText(QStringLiteral("  Zaplanuj dziś"));
        m_button->setIcon(icon_font::icon(QStringLiteral("plus"), BUTTON_INK, 14));
    }
}

} // namespace vantorelle::dashboard
