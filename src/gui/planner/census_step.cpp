/*
 * The census step of the planner: a calendar on the left picks a day, and the right pane shows
 * per-ward cards of patient counts for the diets selected that day, a caregivers count and the
 * totals. Selecting a date first flushes any pending save. _load_day then reads the day's census
 * and diet selection from the service, and _apply_census rebuilds the cards and fills them while
 * _loading is set, so that loading never triggers a save. Every edit goes through _update_totals,
 * which recomputes the totals and restarts a single-shot autosave for the date the edit belongs
 * to. Choosing diets, copying the previous day and deleting the day all end by applying a census
 * through that same path.
 */
#include "gui/planner/census_step.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "core/shell/polish_plural.h"
#include "gui/operations/menu_pdf_dialog.h"
#include "gui/planner/census_people_spin_box.h"
#include "gui/planner/census_summary_card.h"
#include "gui/planner/diet_selection_dialog.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <tuple>

namespace vantorelle {

using namespace planner_theme;

namespace {

// The text form of days kept in current_date and passed to the service; _copy_from_previous_day
// parses with it and formats with it again, so both uses must agree.
constexpr char DATE_FORMAT[] = "yyyy-MM-dd";

QLabel* icon_label(const QString& name, const QString& colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon_font::pixmap(name, QColor(colour), size));
    // The label is 4 px larger than the glyph; for example, a 16 px icon sits in a 20 px square.
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* legend_dot(const QString& colour, QWidget* parent)
{
    auto* dot = new QLabel(parent);
    dot->setFixedSize(8, 8);
    // A radius of half the 8 px side turns the square into a round dot.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colour));
    return dot;
}

// Resets the loading flag however the filling ends.
class LoadingGuard {
public:
    explicit LoadingGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~LoadingGuard() { m_flag = false; }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Picks one of three Polish noun forms for the count through polish_plural::noun.
QString census_diet_noun(int count)
{
    return polish_plural::noun(count, QStringLiteral("dieta"), QStringLiteral("diety"), QStringLiteral("diet"));
}

CensusStep::CensusStep(QWidget* parent) : QWidget(parent)
{
    // Single shot, and each _schedule_autosave restarts it, so a burst of edits leads to one save
    // AUTOSAVE_DELAY_MS after the last edit.
    autosave_timer = new QTimer(this);
    autosave_timer->setSingleShot(true);
    autosave_timer->setInterval(AUTOSAVE_DELAY_MS);
    connect(autosave_timer, &QTimer::timeout, this, &CensusStep::_on_autosave_timeout);

    // The diet cache must be filled before _rebuild_ward_cards and the first date load below read
    // from it.
    _load_diets();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("censusSplitter"));
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    splitter->setStyleSheet(QStringLiteral("QSplitter#censusSplitter::handle { background: %1; }").arg(LINE));
    splitter->addWidget(_build_left_pane());
    splitter->addWidget(_build_right_pane());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The panes start at 360 and 1080 px; the stretch factors give any later extra width to the
    // right pane only.
    splitter->setSizes({360, 1080});
    layout->addWidget(splitter);

    // Clicks follow the calendar; the code's own date changes call _on_date_selected directly.
    connect(calendar, &QCalendarWidget::clicked, this, &CensusStep::_on_date_selected);

    // Gives the scroll area its first grid (the empty state) before any day is loaded.
    _rebuild_ward_cards();
    refresh_calendar_markers();
    // Loads the calendar's initial selection as the current day, which also emits date_changed.
    _on_date_selected(calendar->selectedDate());
}

CensusStep::~CensusStep() = default;

QWidget* CensusStep::_build_left_pane()
{
    auto* pane = new QFrame(this);
    pane->setObjectName(QStringLiteral("calPanel"));
    pane->setMinimumWidth(300);
    pane->setStyleSheet(
        QStringLiteral("QFrame#calPanel { background: %1; border: none; border-right: 1px solid %2; }"
                       "QFrame#calCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QFrame#calPanel QLabel#legendText { font-size: 11px; color: %3; background: transparent; }")
            .arg(SURFACE, LINE, MUTED));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(section_label(QStringLiteral("Kalendarz"), pane));
    head->addStretch(1);
    btn_today = new QPushButton(QStringLiteral("Dziś"), pane);
    btn_today->setStyleSheet(LINK_BTN_QSS);
    btn_today->setCursor(Qt::PointingHandCursor);
    head->addWidget(btn_today);
    layout->addLayout(head);

    auto* card = new QFrame(pane);
    card->setObjectName(QStringLiteral("calCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(6, 6, 6, 6);
    calendar = new CustomCalendar(card);
    calendar->setMinimumHeight(300);
    card_layout->addWidget(calendar);
    layout->addWidget(card);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(6);
    legend->addWidget(legend_dot(GREEN, pane));
    auto* planned = new QLabel(QStringLiteral("Dzień z planem"), pane);
    planned->setObjectName(QStringLiteral("legendText"));
    legend->addWidget(planned);
    legend->addSpacing(14);
    legend->addWidget(legend_dot(ACCENT, pane));
    auto* chosen = new QLabel(QStringLiteral("Wybrany dzień"), pane);
    chosen->setObjectName(QStringLiteral("legendText"));
    legend->addWidget(chosen);
    legend->addStretch(1);
    layout->addLayout(legend);

    layout->addSpacing(8);
    layout->addWidget(section_label(QStringLiteral("Akcje dnia"), pane));
    btn_copy = new QPushButton(icon_font::icon(QStringLiteral("copy"), QColor(TEXT), 14),
                               QStringLiteral("  Skopiuj census z wczoraj"), pane);
    btn_copy->setStyleSheet(GHOST_BTN_QSS);
    btn_pdf = new QPushButton(icon_font::icon(QStringLiteral("file-pdf"), QColor(RED), 14),
                              QStringLiteral("  Generuj jadłospis PDF"), pane);
    btn_pdf->setStyleSheet(GHOST_BTN_QSS);
    btn_delete = new QPushButton(icon_font::icon(QStringLiteral("trash-alt"), QColor(RED_DARK), 14),
                                 QStringLiteral("  Usuń plan dnia"), pane);
    btn_delete->setStyleSheet(GHOST_DANGER_BTN_QSS);
    // The three day actions are added in this order below the legend, all with the same hand
    // cursor.
    for (QPushButton* button : {btn_copy, btn_pdf, btn_delete}) {
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
    }
    layout->addStretch(1);

    connect(btn_today, &QPushButton::clicked, this, &CensusStep::_go_today);
    connect(btn_copy, &QPushButton::clicked, this, &CensusStep::_copy_from_previous_day);
    connect(btn_pdf, &QPushButton::clicked, this, &CensusStep::_open_menu_documents);
    connect(btn_delete, &QPushButton::clicked, this, &CensusStep::_delete_day);
    return pane;
}

QWidget* CensusStep::_build_right_pane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("censusPane"));
    pane->setAttribute(Qt::WA_StyledBackground, true);
    // One sheet for the whole pane: the ward cards and their many spin boxes
    // take their look from here instead of a sheet each.
    pane->setStyleSheet(
        WardCensusGroup::style_sheet()
        + QStringLiteral(
              "QWidget#censusPane { background: %1; }"
              "QWidget#censusPane QLabel { background: transparent; }"
              "QFrame#dietSelectionCard, QFrame#careCard { background: %2; border: 1px solid %3;"
              " border-radius: 12px; }"
              "QFrame#totalPill { background: %4; border: 1px solid %5; border-radius: 10px; }"
              "QScrollArea#wardScroll, QWidget#wardGrid { background: transparent; border: none; }"
              "QFrame#emptyState { background: transparent; border: 1px dashed %3; border-radius: 12px; }"
              "QLabel#cardTitle { font-size: 13px; font-weight: 700; color: %6; }"
              "QLabel#cardText { font-size: 12px; color: %7; }")
              .arg(BG, SURFACE, LINE, ACCENT_SOFT, ACCENT_LINE, INK, MUTED));

    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(12);

    // Header: the day and the total pill.
    auto* header = new QHBoxLayout;
    auto* title_box = new QVBoxLayout;
    title_box->setSpacing(2);
    title_box->addWidget(section_label(QStringLiteral("Plan na dzień"), pane));
    date_label = new QLabel(QStringLiteral("—"), pane);
    date_label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(INK));
    title_box->addWidget(date_label);
    header->addLayout(title_box, 1);
    auto* pill = new QFrame(pane);
    pill->setObjectName(QStringLiteral("totalPill"));
    auto* pill_row = new QHBoxLayout(pill);
    pill_row->setContentsMargins(14, 6, 14, 6);
    pill_row->setSpacing(8);
    pill_row->addWidget(icon_label(QStringLiteral("users"), ACCENT_DARK, 16, pill));
    total_label = new QLabel(QStringLiteral("0"), pill);
    total_label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(ACCENT_DARK));
    pill_row->addWidget(total_label);
    auto* people = new QLabel(QStringLiteral("os."), pill);
    people->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(ACCENT_DARK));
    pill_row->addWidget(people);
    header->addWidget(pill, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // The day's diets.
    auto* selection_card = new QFrame(pane);
    selection_card->setObjectName(QStringLiteral("dietSelectionCard"));
    auto* selection_row = new QHBoxLayout(selection_card);
    selection_row->setContentsMargins(14, 10, 14, 10);
    selection_row->setSpacing(12);
    selection_row->addWidget(icon_label(QStringLiteral("folder-open"), ACCENT, 18, selection_card));
    auto* selection_texts = new QVBoxLayout;
    selection_texts->setSpacing(2);
    auto* selection_title = new QLabel(QStringLiteral("Diety aktywne w tym dniu"), selection_card);
    selection_title->setObjectName(QStringLiteral("cardTitle"));
    selection_summary_label = new QLabel(selection_card);
    selection_summary_label->setObjectName(QStringLiteral("cardText"));
    selection_summary_label->setWordWrap(true);
    selection_texts->addWidget(selection_title);
    selection_texts->addWidget(selection_summary_label);
    selection_row->addLayout(selection_texts, 1);
    btn_choose_diets = new QPushButton(icon_font::icon(QStringLiteral("check-square"), QColor(TEXT), 14),
                                       QStringLiteral("  Wybierz diety"), selection_card);
    btn_choose_diets->setStyleSheet(GHOST_BTN_QSS);
    btn_choose_diets->setCursor(Qt::PointingHandCursor);
    selection_row->addWidget(btn_choose_diets, 0, Qt::AlignVCenter);
    layout->addWidget(selection_card);

    // The caregivers of the whole day.
    auto* care_card = new QFrame(pane);
    care_card->setObjectName(QStringLiteral("careCard"));
    auto* care_row = new QHBoxLayout(care_card);
    care_row->setContentsMargins(14, 8, 14, 8);
    care_row->setSpacing(12);
    care_row->addWidget(icon_label(QStringLiteral("user-friends"), ACCENT, 18, care_card));
    auto* care_text = new QLabel(QStringLiteral("Wykupione pracownicy"), care_card);
    care_text->setObjectName(QStringLiteral("cardTitle"));
    care_row->addWidget(care_text, 1);
    auto* care_spin = new CensusPeopleSpinBox(care_card);
    // Caregivers are limited to 500, lower than the spin box's own limit of 1000.
    care_spin->setRange(0, 500);
    care_spin->setFixedWidth(76);
    caregivers_spin = care_spin;
    care_row->addWidget(caregivers_spin, 0, Qt::AlignVCenter);
    layout->addWidget(care_card);

    // The purchased-lunches ward, across the width above the grid.
    d03_host = new QWidget(pane);
    d03_host->setObjectName(QStringLiteral("d03Host"));
    m_d03_layout = new QVBoxLayout(d03_host);
    m_d03_layout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until _rebuild_ward_cards places a purchased-lunches card in it.
    d03_host->hide();
    layout->addWidget(d03_host);

    m_scroll = new QScrollArea(pane);
    m_scroll->setObjectName(QStringLiteral("wardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off, the grid of cards is fitted to the pane's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto* summary_row = new QHBoxLayout;
    summary_row->setSpacing(10);
    card_total = new CensusSummaryCard(QStringLiteral("SUMA"), QStringLiteral("ŻOLiM + KPZ + Opiekunowie + indywidualne"),
                                       true, pane);
    card_kpz = new CensusSummaryCard(QStringLiteral("SUMA KPZ"), QStringLiteral("grupy 2-3, 4-9 i 10-18"), false, pane);
    card_zolim = new CensusSummaryCard(QStringLiteral("SUMA ŻOLiM"), QStringLiteral("wszystkie oddziały ŻOLiM"), false,
                                       pane);
    for (CensusSummaryCard* card : {card_total, card_kpz, card_zolim})
        summary_row->addWidget(card, 1);
    layout->addLayout(summary_row);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    hint_label = new QLabel(pane);
    hint_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(FAINT));
    saved_label = new QLabel(pane);
    saved_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(GREEN_DARK));
    bottom->addWidget(hint_label);
    bottom->addWidget(saved_label);
    bottom->addStretch(1);
    btn_next = new QPushButton(icon_font::icon(QStringLiteral("arrow-right"), Qt::white, 14),
                               QStringLiteral("  Dalej — planuj posiłki"), pane);
    btn_next->setStyleSheet(PRIMARY_BTN_QSS);
    btn_next->setCursor(Qt::PointingHandCursor);
    // Stays disabled until _update_totals sees at least one selected diet.
    btn_next->setEnabled(false);
    bottom->addWidget(btn_next);
    layout->addLayout(bottom);

    connect(btn_choose_diets, &QPushButton::clicked, this, &CensusStep::_choose_diets);
    // Caregiver edits take the same path as card edits: the totals are recomputed and an autosave
    // is scheduled.
    connect(caregivers_spin, &QSpinBox::valueChanged, this, &CensusStep::_update_totals);
    return pane;
}

void CensusStep::_report_error(const QString& title, const QString& message)
{
    QMessageBox::warning(this, title, message);
}

void CensusStep::_load_diets()
{
    // Cleared first, so if the service fails the cache holds only the diets appended before the
    // failure, and _apply_census then drops every selected id it no longer knows.
    diets_cache.clear();
    try {
        // Makes sure the caregivers diet exists before the list is read, so that it appears in the
        // cache; the returned value is not used.
        m_service.get_or_create_caregivers_diet();
        for (const DietType& diet : m_service.get_all_diets())
            diets_cache.append(diet);
    } catch (const ServiceError& error) {
        _report_error(QStringLiteral("Błąd"), error.message());
    } catch (const db::DatabaseError& error) {
        _report_error(QStringLiteral("Błąd bazy danych"), error.message());
    }
}

void CensusStep::refresh_calendar_markers()
{
    try {
        // On error the markers already on the calendar are left as they were.
        calendar->set_planned_dates(m_service.get_planned_dates());
    } catch (const ServiceError& error) {
        _report_error(QStringLiteral("Błąd"), error.message());
    } catch (const db::DatabaseError& error) {
        _report_error(QStringLiteral("Błąd bazy danych"), error.message());
    }
}

void CensusStep::_on_date_selected(const QDate& date)
{
    // Invalid dates are ignored, so the current day and its widgets stay as they are.
    if (!date.isValid())
        return;
    // The edits waiting for a save belong to the day they were made for.
    _flush_autosave();
    // The blocker keeps the calendar's signals from this programmatic selection from reaching
    // other slots; the selection is set only when it differs.
    if (calendar->selectedDate() != date) {
        const QSignalBlocker block(calendar);
        calendar->setSelectedDate(date);
    }
    // current_date changes only after the flush, so the pending save still goes to the day it was
    // scheduled for.
    current_date = date.toString(QLatin1String(DATE_FORMAT));
    date_label->setText(format_date_pl(date));
    _load_day();
    // Emitted after loading, so listeners find the new day's widgets already filled.
    emit date_changed(date);
}

void CensusStep::_go_today()
{
    const QDate today = QDate::currentDate();
    // Setting the selection first means _on_date_selected finds it already matching and does not
    // set it again; setCurrentPage brings today's month into view.
    calendar->setSelectedDate(today);
    calendar->setCurrentPage(today.year(), today.month());
    _on_date_selected(today);
}

void CensusStep::_load_day()
{
    // If the service fails, both stay empty, so the day shows the empty state instead of the
    // previous day's values.
    CensusMap census;
    QSet<qint64> selected;
    try {
        census = m_service.get_daily_census(current_date);
        selected = m_service.get_selected_diet_ids(current_date);
    } catch (const ServiceError& error) {
        _report_error(QStringLiteral("Błąd"), error.message());
    } catch (const db::DatabaseError& error) {
        _report_error(QStringLiteral("Błąd bazy danych"), error.message());
    }
    _apply_census(census, selected);
}

void CensusStep::_apply_census(const CensusMap& census, std::optional<QSet<qint64>> selection)
{
    // While the guard lives, the value changes below cannot schedule an autosave.
    const LoadingGuard loading(_loading);
    QSet<qint64> wanted;
    // Without an explicit selection, every diet that has a census entry counts as selected.
    if (selection)
        wanted = *selection;
    else
        wanted = QSet<qint64>(census.keyBegin(), census.keyEnd());
    _selected_diet_ids.clear();
    // Ids that the diet cache does not know are dropped, so no card can be built for a missing
    // diet.
    for (qint64 id : std::as_const(wanted)) {
        if (diets_cache.contains(id))
            _selected_diet_ids.insert(id);
    }

    _rebuild_ward_cards();

    // Caregivers are summed over the selected diets' entries. get_census_data stores the count on
    // one diet only, so this sum gives the same number back.
    int caregivers = 0;
    for (auto it = census.constBegin(); it != census.constEnd(); ++it) {
        if (_selected_diet_ids.contains(it.key()))
            caregivers += it.value().caregivers;
    }
    // census.value gives a default-constructed entry for any diet the map lacks, and that entry's
    // patients value is shown for it.
    for (const auto& [key, group] : ward_groups) {
        QMap<qint64, int> values;
        for (const DietType& diet : group->diets())
            values.insert(diet.id, census.value(diet.id).patients);
        group->set_values(values);
    }
    {
        // Blocked so that setting the value does not call _update_totals on its own; the totals
        // are updated once, below.
        const QSignalBlocker block(caregivers_spin);
        caregivers_spin->setValue(caregivers);
    }
    _update_selection_summary();
    // _update_totals calls _schedule_autosave, which returns at once because the guard still holds
    // _loading.
    _update_totals();
}

void CensusStep::_rebuild_ward_cards()
{
    // Cards of the grid go with their container; the purchased-lunches card
    // lives in its own host.
    for (const auto& [key, group] : ward_groups) {
        if (group->parentWidget() == d03_host)
            delete group;
    }
    ward_groups.clear();
    d03_host->hide();
    // takeWidget hands the old container back to this code; deleting it removes its cards and the
    // empty-state frame.
    delete m_scroll->takeWidget();
    grid_container = nullptr;
    grid_layout = nullptr;
    empty_state = nullptr;

    // Created without a parent; setWidget later gives it to the scroll area.
    grid_container = new QWidget;
    grid_container->setObjectName(QStringLiteral("wardGrid"));
    grid_layout = new QGridLayout(grid_container);
    grid_layout->setContentsMargins(0, 0, 4, 0);
    grid_layout->setSpacing(10);

    // Groups by (individual, ward) in order of first appearance.
    std::vector<std::pair<GroupKey, QList<DietType>>> groups;
    for (const DietType& diet : diets_cache.diets()) {
        if (!_selected_diet_ids.contains(diet.id))
            continue;
        // The same ward yields separate groups for individual and regular diets; groups appear in
        // diets_cache order.
        const GroupKey key{diet.is_individual != 0, diet.ward_name};
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const auto& group) { return group.first == key; });
        if (it == groups.end()) {
            groups.emplace_back(key, QList<DietType>{diet});
        } else {
            it->second.append(diet);
        }
    }

    // No selected diets: the empty-state frame spans both columns, and the spacer row below it
    // takes the leftover height.
    if (groups.empty()) {
        empty_state = new QFrame(grid_container);
        empty_state->setObjectName(QStringLiteral("emptyState"));
        auto* empty_layout = new QVBoxLayout(empty_state);
        empty_layout->setContentsMargins(24, 36, 24, 36);
        empty_layout->setSpacing(10);
        auto* icon = icon_label(QStringLiteral("folder-plus"), FAINT, 32, empty_state);
        empty_layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Nie wybrano diet dla tego dnia.\n"
                                               "Kliknij „Wybierz diety”, aby utworzyć dzienny zestaw."),
                                empty_state);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(MUTED));
        empty_layout->addWidget(text);
        grid_layout->addWidget(empty_state, 0, 0, 1, 2);
        grid_layout->setColumnStretch(0, 1);
        grid_layout->setColumnStretch(1, 1);
        grid_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
        grid_layout->setRowStretch(1, 1);
        m_scroll->setWidget(grid_container);
        return;
    }

    // Only a non-individual group can be the purchased-lunches ward; an individual group with that
    // name stays in the grid.
    const auto is_d03 = [](const GroupKey& key) { return !key.individual && is_purchased_d03_ward(key.ward_name); };
    const int regular = static_cast<int>(
        std::count_if(groups.begin(), groups.end(), [&is_d03](const auto& group) { return !is_d03(group.first); }));
    // Cards fill columns top to bottom. With 5 regular groups there are 2 columns and 3 rows:
    // indexes 0–2 go in column 0 and indexes 3–4 in column 1 (index 4 gives row 1, column 1). With
    // 0 or 1 group there is one column, and rows is at least 1.
    const int columns = regular > 1 ? 2 : 1;
    const int rows = std::max(1, (regular + columns - 1) / columns);

    int index = 0;
    int last_column = -1;
    for (const auto& [key, diets] : groups) {
        if (is_d03(key)) {
            // The purchased-lunches card goes into the host above the grid and does not advance
            // index, so it takes no grid cell.
            auto* card = new WardCensusGroup(key.ward_name, diets, key.individual, d03_host);
            m_d03_layout->addWidget(card);
            d03_host->show();
            connect(card, &WardCensusGroup::changed, this, &CensusStep::_update_totals);
            ward_groups.emplace_back(key, card);
            continue;
        }
        auto* card = new WardCensusGroup(key.ward_name, diets, key.individual, grid_container);
        const int row = index % rows;
        const int column = index / rows;
        grid_layout->addWidget(card, row, column, Qt::AlignTop);
        last_column = std::max(last_column, column);
        connect(card, &WardCensusGroup::changed, this, &CensusStep::_update_totals);
        ward_groups.emplace_back(key, card);
        ++index;
    }
    // Empty columns get no stretch. With a single card, last_column is 0 and the card takes the
    // full width; with only a purchased-lunches card, last_column is -1 and both columns get no
    // stretch.
    for (int column = 0; column < 2; ++column)
        grid_layout->setColumnStretch(column, column <= last_column ? 1 : 0);
    // The spacer row after the last card row takes the extra height, so the cards stay at the top.
    grid_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), rows, 0);
    grid_layout->setRowStretch(rows, 1);
    m_scroll->setWidget(grid_container);
}

// A linear search of the current cards; it returns nullptr when the day's selection has no such
// group.
WardCensusGroup* CensusStep::ward_group(const QString& ward_name, bool individual) const
{
    for (const auto& [key, group] : ward_groups) {
        if (key.individual == individual && key.ward_name == ward_name)
            return group;
    }
    return nullptr;
}

// Built from the cards as they are now, so it reflects unsaved edits; with no cards the map is
// empty.
CensusMap CensusStep::get_census_data() const
{
    CensusMap census;
    bool first = true;
    for (const auto& [key, group] : ward_groups) {
        const QMap<qint64, int> values = group->get_values();
        for (const DietType& diet : group->diets()) {
            CensusCounts counts;
            counts.patients = values.value(diet.id, 0);
            // The caregivers count is attached to the first diet of the first group only; every
            // other entry keeps the default, so summing caregivers over the map gives the count
            // back.
            if (first) {
                counts.caregivers = caregivers_spin->value();
                first = false;
            }
            census.insert(diet.id, counts);
        }
    }
    return census;
}

void CensusStep::_update_selection_summary()
{
    // With nothing selected, the summary says so and lists no wards.
    if (_selected_diet_ids.isEmpty()) {
        selection_summary_label->setText(QStringLiteral("Nie wybrano żadnej diety"));
        return;
    }
    QStringList wards;
    int individual = 0;
    for (const DietType& diet : diets_cache.diets()) {
        if (!_selected_diet_ids.contains(diet.id))
            continue;
        // Ward names appear once each, in diet-cache order; for example, three selected diets in
        // wards A and B, one of them individual, give "3 <noun> · oddziały: A, B · indywidualne:
        // 1".
        if (!wards.contains(diet.ward_name))
            wards.append(diet.ward_name);
        if (diet.is_individual)
            ++individual;
    }
    // Counted from the selected set, which holds only ids present in the cache.
    const int count = static_cast<int>(_selected_diet_ids.size());
    QString text = QStringLiteral("%1 %2 · oddziały: %3").arg(count).arg(census_diet_noun(count), wards.join(", "));
    if (individual > 0)
        text += QStringLiteral(" · indywidualne: %1").arg(individual);
    selection_summary_label->setText(text);
}

void CensusStep::_update_totals()
{
    // The overall total starts from caregivers and then adds each card's total.
    int total = caregivers_spin->value();
    int individual_total = 0;
    QMap<QString, int> by_label;
    for (const auto& [key, group] : ward_groups) {
        const int group_total = group->get_total();
        total += group_total;
        if (group->is_individual())
            individual_total += group_total;
        const QMap<qint64, int> values = group->get_values();
        for (const DietType& diet : group->diets()) {
            // The key is the ward name and the diet name, trimmed, so an empty ward name leaves
            // only the diet name. QMap::insert replaces, so of two diets with the same label only
            // the later value is kept.
            const QString label = QStringLiteral("%1 %2").arg(group->ward_name(), diet.diet_name).trimmed();
            by_label.insert(label, values.value(diet.id, 0));
        }
    }
    total_label->setText(QString::number(total));

    const CensusSummaries sums = calculate_census_summaries(by_label, individual_total);
    card_total->set_value(sums.total);
    card_kpz->set_value(sums.kpz);
    card_zolim->set_value(sums.zolim);
    card_total->setToolTip(QStringLiteral("KPZ: %1 · ŻOLiM: %2 · Opiekunowie: %3 · Indywidualne: %4")
                               .arg(sums.kpz)
                               .arg(sums.zolim)
                               .arg(sums.caregivers)
                               .arg(individual_total));

    const bool has_selection = !_selected_diet_ids.isEmpty();
    btn_next->setEnabled(has_selection);
    hint_label->setText(has_selection ? QStringLiteral("Możesz przejść dalej również przy zerowej liczbie osób")
                                      : QStringLiteral("Najpierw wybierz diety aktywne w tym dniu"));
    // The hint shows when nothing is selected, or when diets are selected but the total is 0.
    hint_label->setVisible(!has_selection || total == 0);

    // Every update asks for a save; the request is dropped while loading.
    _schedule_autosave();
}

void CensusStep::_schedule_autosave()
{
    // Nothing is saved while a census is being applied or before a day has been chosen.
    if (_loading || current_date.isNull())
        return;
    // The date is taken when the save is scheduled, so a save that fires later writes to the day
    // the edits were made for.
    _autosave_date = current_date;
    saved_label->setText(QStringLiteral("zapisywanie…"));
    autosave_timer->start();
}

void CensusStep::_on_autosave_timeout()
{
    // Cleared before saving, so a timeout followed by a flush cannot save twice.
    const QString date = _autosave_date;
    _autosave_date = QString();
    if (date.isNull())
        return;
    try {
        // Reads the widgets at save time; because date changes flush first, the widgets still show
        // the day being saved.
        m_service.save_daily_census(date, get_census_data());
    } catch (const ServiceError& error) {
        saved_label->setText(QString());
        _report_error(QStringLiteral("Błąd zapisu"), error.message());
        return;
    } catch (const db::DatabaseError& error) {
        saved_label->setText(QString());
        _report_error(QStringLiteral("Błąd zapisu"),
                      QStringLiteral("Nie udało się zapisać census: %1").arg(error.message()));
        return;
    }
    // Refreshed so that a day just saved is marked as planned.
    refresh_calendar_markers();
    saved_label->setText(QStringLiteral("✓ Zapisano %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void CensusStep::_flush_autosave()
{
    // Acts only when a save is pending: stops the timer and saves at once.
    if (!autosave_timer->isActive())
        return;
    autosave_timer->stop();
    _on_autosave_timeout();
}

void CensusStep::_cancel_autosave()
{
    // Drops the pending save without writing it and clears the status text.
    autosave_timer->stop();
    _autosave_date = QString();
    saved_label->setText(QString());
}

QString CensusStep::_long_date() const
{
    return format_date_str_pl(current_date);
}

void CensusStep::_choose_diets()
{
    if (current_date.isNull())
        return;
    // Captured before the dialog runs, so diets that stay ticked keep their patient counts.
    const CensusMap before = get_census_data();
    const int caregivers = caregivers_spin->value();
    DailyDietSelectionDialog dialog(diets_cache.diets(), _selected_diet_ids, date_label->text(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QSet<qint64> ticked = dialog.selected_ids();
    CensusMap census;
    bool first = true;
    for (const DietType& diet : diets_cache.diets()) {
        if (!ticked.contains(diet.id))
            continue;
        CensusCounts counts;
        counts.patients = before.value(diet.id).patients;
        // The caregivers count goes to the first ticked diet, in the same layout get_census_data
        // uses. For example, with 4 caregivers and diets A and B ticked, A gets 4 and B gets 0,
        // and _apply_census adds them back to 4.
        counts.caregivers = first ? caregivers : 0;
        first = false;
        census.insert(diet.id, counts);
    }
    _apply_census(census, ticked);
    // Needed because the _update_totals call inside _apply_census ran under the loading guard and
    // scheduled nothing.
    _schedule_autosave();
}

void CensusStep::_copy_from_previous_day()
{
    if (current_date.isNull())
        return;
    // Parsed and formatted with the same format; addDays(-1) takes the first day of a month back
    // to the last day of the month before.
    const QString previous =
        QDate::fromString(current_date, QLatin1String(DATE_FORMAT)).addDays(-1).toString(QLatin1String(DATE_FORMAT));
    CensusMap census;
    QSet<qint64> selected;
    try {
        census = m_service.get_daily_census(previous);
        selected = m_service.get_selected_diet_ids(previous);
    } catch (const ServiceError& error) {
        _report_error(QStringLiteral("Błąd"), error.message());
        return;
    } catch (const db::DatabaseError& error) {
        _report_error(QStringLiteral("Błąd bazy danych"), error.message());
        return;
    }
    // A previous day with no selected diets counts as having no saved data, even if census rows
    // exist for it.
    if (selected.isEmpty()) {
        QMessageBox::information(
            this, QStringLiteral("Brak danych"),
            QStringLiteral("Brak zapisanego census dla %1. Nie ma czego skopiować.").arg(previous));
        return;
    }
    _apply_census(census, selected);
    // The copied values are saved under the current day, not the previous one.
    _schedule_autosave();
}

void CensusStep::_delete_day()
{
    if (current_date.isNull())
        return;
    const QString long_date = _long_date();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Usuń plan dnia"),
                    QStringLiteral("Czy na pewno chcesz usunąć cały plan z dnia\n%1?").arg(long_date),
                    QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral("Operacja jest nieodwracalna — usunięty zostanie census oraz wszystkie "
                                          "zaplanowane posiłki dla tego dnia."));
    QPushButton* remove = box.addButton(QStringLiteral("Usuń"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
    // Cancel is the default, so pressing Enter does not delete.
    box.setDefaultButton(cancel);
    box.exec();
    // Closing the box with Escape or the window button also leaves the plan untouched.
    if (box.clickedButton() != remove)
        return;

    const QString date = current_date;
    try {
        m_service.delete_daily_plan(date);
    } catch (const ServiceError& error) {
        _report_error(QStringLiteral("Błąd"), error.message());
        return;
    } catch (const db::DatabaseError& error) {
        _report_error(QStringLiteral("Błąd bazy danych"), error.message());
        return;
    }
    // Clears the cards and the selection; the loading guard keeps this from scheduling a save.
    _apply_census({}, QSet<qint64>{});
    // Whatever was waiting to be saved belonged to the day just removed.
    _cancel_autosave();
    // The removed day is no longer marked as planned.
    refresh_calendar_markers();
    QMessageBox::information(this, QStringLiteral("Usunięto"),
                             QStringLiteral("Plan z dnia %1 został usunięty.").arg(long_date));
}

void CensusStep::_open_menu_documents()
{
    if (current_date.isNull()) {
        QMessageBox::information(this, QStringLiteral("Brak daty"),
                                 QStringLiteral("Najpierw wybierz dzień w kalendarzu."));
        return;
    }
    // The dialog gets the day as its stored text form.
    MenuPdfDialog dialog(current_date, this);
    dialog.exec();
}

// Flushes pending edits first, against the cards they were made in. The cards are rebuilt only
// when the list of cached diets (id, ward, name and individual flag, in order) has changed.
// Afterwards the current day is read again from the service.
void CensusStep::reload()
{
    _flush_autosave();
    using Signature = QList<std::tuple<qint64, QString, QString, int>>;
    const auto signature = [this] {
        Signature out;
        for (const DietType& diet : diets_cache.diets())
            out.append({diet.id, diet.ward_name, diet.diet_name, diet.is_individual});
        return out;
    };
    const Signature before = signature();
    _load_diets();
    // A change in order alone also counts as a change.
    if (signature() != before) {
        // Holds _loading while the selection is pruned and the cards are rebuilt, so nothing is
        // scheduled for saving.
        const LoadingGuard loading(_loading);
        QSet<qint64> kept;
        for (qint64 id : std::as_const(_selected_diet_ids)) {
            if (diets_cache.contains(id))
                kept.insert(id);
        }
        _selected_diet_ids = kept;
        _rebuild_ward_cards();
    }
    refresh_calendar_markers();
    // With a day chosen, its stored census replaces the widgets; otherwise only the totals are
    // recomputed, and the save request is dropped because there is no date.
    if (!current_date.isNull())
        _load_day();
    else
        _update_totals();
}

} // namespace vantorelle
