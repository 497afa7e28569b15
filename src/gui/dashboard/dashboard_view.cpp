/*
 * The start view: a scroll page holding a header, four statistic cards, today's plan card, a month
 * calendar and a list of upcoming plans. The constructor builds every part through the _build_*
 * helpers, which store the widgets in members, then points the calendar at today. load_data, run
 * on every show and by reload, asks MenuService and ProductService for diets, products, today's
 * census and upcoming plans, keeps the results in m_summary, m_upcoming and m_planned_dates, and
 * pushes them into the cards, the calendar dots and the upcoming rows. Clicks change no data; they
 * only emit request_date_selection or request_navigation. The clock behind today() can be replaced
 * through set_clock.
 */
#include "gui/dashboard/dashboard_view.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "core/shell/polish_plural.h"
#include "gui/dashboard/dashboard_calendar.h"
#include "gui/dashboard/dashboard_dates.h"
#include "gui/dashboard/plan_entry_row.h"
#include "gui/dashboard/stat_card.h"
#include "gui/dashboard/time_aware_greeting.h"
#include "gui/dashboard/today_plan_card.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/main_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace vantorelle::dashboard {

// Compile-time check that the indices this view emits match the main window's view indices, so a
// renumbering on either side fails the build.
static_assert(DashboardView::VIEW_PRODUCTS == MainWindow::VIEW_PRODUCTS);
static_assert(DashboardView::VIEW_DIET_MANAGER == MainWindow::VIEW_DIETS);
static_assert(DashboardView::VIEW_PLANNER == MainWindow::VIEW_PLANNER);

namespace {

// Page background, given to both the scroll area and its content widget.
const QString PAGE_BG = QStringLiteral("#f1f5f9");
const QString PLANNED_DOT = QStringLiteral("#10b981");
const QString SELECTED_DOT = QStringLiteral("#0d9488");

// The #dashboardCard id selector limits this style to the card frame itself, so child QFrames such
// as the upcoming card's divider line do not take the border and radius.
const QString CARD_QSS = QStringLiteral(
    "QFrame#dashboardCard { background: #ffffff; border: 1px solid #e2e8f0; border-radius: 16px; }");

const QString ROUND_BTN_QSS = QStringLiteral(
    "QPushButton { background: #ffffff; border: 1px solid #e2e8f0; border-radius: 16px; }"
    "QPushButton:hover { background: #f0fdfa; border-color: #99f6e4; }"
    "QPushButton:pressed { background: #ccfbf1; }");

const QString TODAY_BTN_QSS = QStringLiteral(
    "QPushButton { background: #ffffff; color: #0f766e; border: 1px solid #e2e8f0; border-radius: 8px;"
    " padding: 5px 14px; font-size: 12px; font-weight: 600; }"
    "QPushButton:hover { background: #f0fdfa; border-color: #99f6e4; }"
    "QPushButton:pressed { background: #ccfbf1; }");

QLabel* styled_label(const QString& text, const QString& qss, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The transparent background comes first, so the label shows the card or page behind it, while
    // the caller's qss follows and can still override it.
    label->setStyleSheet(QStringLiteral("background: transparent; ") + qss);
    return label;
}

QFrame* make_card(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dashboardCard"));
    // Lets the frame paint the background its style sheet gives it.
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(CARD_QSS);
    return card;
}

// A small coloured dot with its caption, for the calendar's legend.
QWidget* legend_item(const QString& color, const QString& text, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* dot = new QLabel(item);
    // An 8x8 label with a 4 px radius renders as a filled circle of the given colour.
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(color));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(styled_label(text, QStringLiteral("color: #64748b; font-size: 12px;"), item));
    return item;
}

QPushButton* round_button(const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // A 32x32 button with the 16 px radius from ROUND_BTN_QSS is drawn as a circle.
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icon_font::icon(glyph, QColor(QStringLiteral("#475569")), 12));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tooltip);
    button->setStyleSheet(ROUND_BTN_QSS);
    return button;
}

} // namespace

DashboardView::DashboardView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardView"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_page = new QScrollArea(this);
    m_page->setObjectName(QStringLiteral("dashboardPage"));
    // Resizable, so the content takes the viewport's width and only the vertical bar can appear.
    m_page->setWidgetResizable(true);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_page->setStyleSheet(QStringLiteral("QScrollArea#dashboardPage { background: %1; border: none; }").arg(PAGE_BG));
    outer->addWidget(m_page);

    auto* content = new QWidget(m_page);
    content->setObjectName(QStringLiteral("dashboardContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("QWidget#dashboardContent { background: %1; }").arg(PAGE_BG));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 32, 36, 32);
    column->setSpacing(22);

    column->addWidget(_build_header());
    column->addWidget(_build_stats());

    // Both the today card and the people statistic open the planner on today through
    // _request_today.
    m_today_card = new TodayPlanCard(content);
    connect(m_today_card, &TodayPlanCard::open_requested, this, &DashboardView::_request_today);
    column->addWidget(m_today_card);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(22);
    // Stretch 3 to 2 splits the bottom row between calendar and upcoming list; AlignTop keeps the
    // shorter card from being stretched to the other's height.
    bottom->addWidget(_build_calendar_card(), 3, Qt::AlignTop);
    bottom->addWidget(_build_upcoming_card(), 2, Qt::AlignTop);
    column->addLayout(bottom);
    // The trailing stretch keeps the cards packed at the top when the page is taller than the
    // content.
    column->addStretch(1);

    m_page->setWidget(content);

    // m_calendar exists only after _build_calendar_card above. No clock can have been set during
    // construction, so this today() is the system date.
    m_calendar->setSelectedDate(today());
    m_calendar->setCurrentPage(today().year(), today().month());
    // Called directly because setCurrentPage emits currentPageChanged only when the page changes,
    // and the calendar already shows the current month by default.
    _update_month_title();
}

DashboardView::~DashboardView() = default;

QWidget* DashboardView::_build_header()
{
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_greeting = styled_label(QString(), QStringLiteral("color: #64748b; font-size: 13px; font-weight: 500;"), header);
    m_title = styled_label(QStringLiteral("Witaj w Vantorelle"),
                           QStringLiteral("color: #0f172a; font-size: 28px; font-weight: 800;"), header);
    m_date = styled_label(QString(), QStringLiteral("color: #94a3b8; font-size: 13px;"), header);
    layout->addWidget(m_greeting);
    layout->addWidget(m_title);
    layout->addWidget(m_date);
    return header;
}

QWidget* DashboardView::_build_stats()
{
    auto* stats = new QWidget(this);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    m_diets_card = new StatCard(QStringLiteral("Oddziały"), QStringLiteral("hospital"), QColor(QStringLiteral("#0d9488")),
                                stats);
    m_products_card = new StatCard(QStringLiteral("Produkty"), QStringLiteral("box"), QColor(QStringLiteral("#10b981")),
                                   stats);
    m_plans_card = new StatCard(QStringLiteral("Plany"), QStringLiteral("calendar-alt"),
                                QColor(QStringLiteral("#f59e0b")), stats);
    m_people_card = new StatCard(QStringLiteral("Osób dziś"), QStringLiteral("users"),
                                 QColor(QStringLiteral("#8b5cf6")), stats);
    // Each card gets stretch 1, so the four share the row's width equally.
    for (StatCard* card : {m_diets_card, m_products_card, m_plans_card, m_people_card}) {
        row->addWidget(card, 1);
    }

    // A click on one of these statistics only asks the window to switch to the matching view.
    connect(m_diets_card, &StatCard::clicked, this, [this] { emit request_navigation(VIEW_DIET_MANAGER); });
    connect(m_products_card, &StatCard::clicked, this, [this] { emit request_navigation(VIEW_PRODUCTS); });
    connect(m_plans_card, &StatCard::clicked, this, [this] { emit request_navigation(VIEW_PLANNER); });
    connect(m_people_card, &StatCard::clicked, this, &DashboardView::_request_today);
    return stats;
}

QWidget* DashboardView::_build_calendar_card()
{
    QFrame* card = make_card(this);
    card->setObjectName(QStringLiteral("dashboardCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    m_month_title = styled_label(QString(), QStringLiteral("color: #0f172a; font-size: 16px; font-weight: 700;"), card);
    head->addWidget(m_month_title);
    head->addStretch(1);
    m_today_button = new QPushButton(QStringLiteral("Dziś"), card);
    m_today_button->setCursor(Qt::PointingHandCursor);
    m_today_button->setStyleSheet(TODAY_BTN_QSS);
    head->addWidget(m_today_button);
    m_prev_button = round_button(QStringLiteral("chevron-left"), QStringLiteral("Poprzedni miesiąc"), card);
    m_next_button = round_button(QStringLiteral("chevron-right"), QStringLiteral("Następny miesiąc"), card);
    head->addWidget(m_prev_button);
    head->addWidget(m_next_button);
    layout->addLayout(head);

    auto* weekdays = new QHBoxLayout();
    weekdays->setContentsMargins(0, 4, 0, 0);
    weekdays->setSpacing(0);
    // Captions in ISO weekday order, Monday 1 to Sunday 7, matching the calendar's Monday-first
    // columns; Saturday and Sunday get the red ink.
    for (int day = 1; day <= 7; ++day) {
        const QString color = day >= 6 ? QStringLiteral("#f87171") : QStringLiteral("#94a3b8");
        QLabel* caption = styled_label(POLISH_DAYS_SHORT.at(day),
                                       QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(color), card);
        caption->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(caption, 1);
    }
    layout->addLayout(weekdays);

    m_calendar = new CustomCalendar(card);
    m_calendar->setMinimumHeight(300);
    layout->addWidget(m_calendar);

    auto* legend = new QHBoxLayout();
    legend->setContentsMargins(0, 4, 0, 0);
    legend->setSpacing(18);
    legend->addWidget(legend_item(PLANNED_DOT, QStringLiteral("Dzień z planem"), card));
    legend->addWidget(legend_item(SELECTED_DOT, QStringLiteral("Wybrany"), card));
    legend->addStretch(1);
    layout->addLayout(legend);

    // The previous, next and today buttons all change the page through the calendar, so this one
    // connection keeps the title in step with each of them.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int, int) { _update_month_title(); });
    // Only a mouse click on a day emits clicked; setSelectedDate in _show_today_in_calendar does
    // not, so that button never navigates.
    connect(m_calendar, &QCalendarWidget::clicked, this,
            [this](QDate date) { emit request_date_selection(date.toString(Qt::ISODate)); });
    connect(m_today_button, &QPushButton::clicked, this, &DashboardView::_show_today_in_calendar);
    connect(m_prev_button, &QPushButton::clicked, m_calendar, &QCalendarWidget::showPreviousMonth);
    connect(m_next_button, &QPushButton::clicked, m_calendar, &QCalendarWidget::showNextMonth);
    return card;
}

QWidget* DashboardView::_build_upcoming_card()
{
    QFrame* card = make_card(this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(styled_label(QStringLiteral("Najbliższe jadłospisy"),
                                 QStringLiteral("color: #0f172a; font-size: 16px; font-weight: 700;"), card));
    head->addStretch(1);
    m_upcoming_count = styled_label(QString(), QStringLiteral("color: #94a3b8; font-size: 12px; font-weight: 600;"), card);
    head->addWidget(m_upcoming_count);
    layout->addLayout(head);

    auto* line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #f1f5f9; border: none;"));
    layout->addWidget(line);

    // _fill_upcoming adds the rows to this box; the box and m_empty_upcoming are shown
    // alternately.
    m_rows_box = new QWidget(card);
    m_rows_layout = new QVBoxLayout(m_rows_box);
    m_rows_layout->setContentsMargins(0, 0, 0, 0);
    m_rows_layout->setSpacing(2);
    layout->addWidget(m_rows_box);

    m_empty_upcoming = styled_label(QStringLiteral("Brak zaplanowanych jadłospisów.\n"
                                                   "Kliknij na dzień w kalendarzu, aby zacząć."),
                                    QStringLiteral("color: #94a3b8; font-size: 13px; padding: 28px 8px;"), card);
    m_empty_upcoming->setAlignment(Qt::AlignCenter);
    m_empty_upcoming->setWordWrap(true);
    layout->addWidget(m_empty_upcoming);
    return card;
}

void DashboardView::set_clock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QDateTime DashboardView::now() const
{
    // An empty clock function, the default or one passed to set_clock, means the system clock.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString DashboardView::time_aware_greeting() const
{
    return dashboard::time_aware_greeting(now().time());
}

TodaySummary DashboardView::summarize_census(const CensusMap& census)
{
    TodaySummary summary;
    // A diet counts when it has at least one patient or caregiver; people sums both over all
    // diets. Example: counts (3, 1), (0, 0) and (0, 2) give diet_count 2 and people 6.
    for (const CensusCounts& counts : census) {
        if (counts.patients > 0 || counts.caregivers > 0) {
            ++summary.diet_count;
        }
        summary.people += counts.patients + counts.caregivers;
    }
    return summary;
}

void DashboardView::load_data()
{
    // The header follows the clock, so a view left open over midnight or
    // into another part of the day shows the new values.
    const QDate day = today();
    // The header is set before the reads, so it stays current even when a read below fails.
    m_greeting->setText(time_aware_greeting());
    m_date->setText(format_date_pl(day));
    // The calendar's today mark follows the same clock as the header.
    m_calendar->set_today(day);

    try {
        // All four reads come first; members and cards change only after every read has succeeded,
        // so a failing read leaves the previous load's data in place.
        const int diet_count = static_cast<int>(m_menu_service.get_all_diets().size());
        const int product_count = m_product_service.count_products();
        const CensusMap census = m_menu_service.get_daily_census(day.toString(Qt::ISODate));
        QList<UpcomingPlan> upcoming = m_menu_service.get_upcoming_plans(UPCOMING_LIMIT);

        m_summary = summarize_census(census);
        m_upcoming = std::move(upcoming);
        // Distinct dates among at most UPCOMING_LIMIT entries: three entries on 2026-05-04 and one
        // on 2026-05-05 give two dates, so the plans card shows 2 and the calendar dots only these
        // days.
        m_planned_dates.clear();
        for (const UpcomingPlan& plan : m_upcoming) {
            m_planned_dates.insert(plan.date);
        }

        m_diets_card->set_value(diet_count);
        m_products_card->set_value(product_count);
    } catch (const ServiceError& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać danych pulpitu.\n%1").arg(error.message()));
        return;
    } catch (const db::DatabaseError& error) {
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się wczytać danych pulpitu.\n%1")
                                 .arg(QString::fromUtf8(error.what())));
        return;
    }

    m_plans_card->set_value(static_cast<int>(m_planned_dates.size()));
    m_people_card->set_value(m_summary.people);
    m_today_card->set_summary(day, m_summary.diet_count, m_summary.people);
    m_calendar->set_planned_dates(m_planned_dates);
    _fill_upcoming();
}

void DashboardView::reload()
{
    // The services' sessions keep no cached records: reading again is all
    // it takes to see what another session committed.
    load_data();
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reading on every show means switching back to the start view always shows fresh data; the
    // base showEvent runs first.
    load_data();
}

void DashboardView::_fill_upcoming()
{
    // Old rows are taken out of the layout and hidden at once, then deleted by the event loop, so
    // a row whose clicked signal is still being handled is not destroyed under it.
    for (PlanEntry* row : std::as_const(m_entry_rows)) {
        m_rows_layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_entry_rows.clear();

    for (const UpcomingPlan& plan : std::as_const(m_upcoming)) {
        auto* row = new PlanEntry(plan, m_rows_box);
        connect(row, &PlanEntry::clicked, this, &DashboardView::request_date_selection);
        m_rows_layout->addWidget(row);
        m_entry_rows.append(row);
    }
    const bool empty = m_upcoming.isEmpty();
    // The count uses the three Polish forms of the noun, chosen by polish_plural for the number;
    // an empty list shows no count text.
    m_upcoming_count->setText(empty ? QString() : polish_plural::count_text(m_upcoming.size(), QStringLiteral("pozycja"), QStringLiteral("pozycje"), QStringLiteral("pozycji")));
    m_empty_upcoming->setVisible(empty);
    m_rows_box->setVisible(!empty);
}

void DashboardView::_update_month_title()
{
    // Day 1 of the shown page is always a valid date, so month_title never returns empty text
    // here.
    m_month_title->setText(month_title(QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1)));
}

void DashboardView::_show_today_in_calendar()
{
    const QDate day = today();
    // set_today brings the painted today mark to the view's clock before the page moves;
    // setCurrentPage then updates the title through currentPageChanged when the month differs.
    m_calendar->set_today(day);
    m_calendar->setSelectedDate(day);
    m_calendar->setCurrentPage(day.year(), day.month());
}

void DashboardView::_request_today()
{
    // Today as yyyy-MM-dd, the same format the calendar's clicked handler emits.
    emit request_date_selection(today().toString(Qt::ISODate));
}

} // namespace vantorelle::dashboard
