/*
 * OperationsView shows one operational day in three sections (warehouse corrections, supplier
 * orders and the kitchen sheet), all taken from a single DayResult that the service computes for
 * the picked date. The constructor builds the widgets, picks a starting day, wires the date edit
 * to refresh() and runs the first refresh. refresh() stores the result in m_result and fills every
 * page, the stat cards, the info bar and the export buttons from it. show_section() only switches
 * the visible page, its heading and its export buttons, and relabels the cards from the stored
 * result without computing again. The export methods write a copy of that stored result to PDF or
 * CSV, so what is written is always the day on the screen.
 */
#include "gui/operations/operations_view.h"

#include "core/database/connection.h"
#include "core/documents/correction_total.h"
#include "core/documents/orders_document.h"
#include "core/services/service_error.h"
#include "gui/operations/date_card_layout.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/operations/kitchen_table_page.h"
#include "gui/operations/operations_format.h"
#include "gui/operations/stat_card.h"
#include "gui/operations/table_page.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/export_dialogs.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/fitting_scroll_area.h"
#include "gui/shell/icon_font.h"
#include "render/pdf_render_error.h"
#include "render/pdf_renderer.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vantorelle {

using operations::DateCardLayout;
using operations::KitchenTablePage;
using operations::StatCard;
using operations::TablePage;

namespace {

// Section keys. SECTIONS() lists them in the order the pages are added to the stacked widget, and
// show_section() turns a key into a page index by that order, so the two must stay in step.
const QString WAREHOUSE = QStringLiteral("warehouse");
const QString ORDERS = QStringLiteral("orders");
const QString KITCHEN = QStringLiteral("kitchen");
// Shown for a blank product code and on every stat card when a day could not be computed.
const QString DASH = QStringLiteral("—");
// Format of the date keys sent to the service and compared with the planned dates; current_date()
// returns the picked day in this form.
const QString DATE_KEY_FORMAT = QStringLiteral("yyyy-MM-dd");

// Cell colours of the tables: teal marks corrected quantities, the ORDER pair marks the to-order
// column and the CATEGORY pair the category column.
const QColor TEAL_TEXT(QStringLiteral("#0f766e"));
const QColor TEAL_BACKGROUND(QStringLiteral("#e8f7f2"));
const QColor CATEGORY_TEXT(QStringLiteral("#475569"));
const QColor CATEGORY_BACKGROUND(QStringLiteral("#f1f5f4"));
const QColor MUTED_TEXT(QStringLiteral("#64748b"));
const QColor PLAIN_TEXT(QStringLiteral("#334155"));
const QColor ORDER_TEXT(QStringLiteral("#9a3412"));
const QColor ORDER_BACKGROUND(QStringLiteral("#fff7ed"));
const QColor NAME_TEXT(QStringLiteral("#0f172a"));

// One style sheet for the whole screen; the cards are told apart by their
// object names.
QString _view_stylesheet()
{
    using namespace planner_theme;
    // The placeholders %1 to %6 take, in this order, BG, INK, LINE, ACCENT, TEXT and LINE_SOFT of
    // the planner theme, filled in one multi-argument arg() call. The [class="…"] selectors match
    // the dynamic "class" property that _nav_button and the export buttons set.
    return QStringLiteral(
               "QWidget#operationsView, QWidget#operationsContent { background: %1; }"
               "QScrollArea#operationsScroll { background: %1; border: none; }"
               "QFrame#operationDateCard, QFrame#operationStatCard, QFrame#operationTableCard {"
               " background: #ffffff; border: 1px solid #e1e9e6; border-radius: 12px; }"
               "QFrame#kitchenCensusBlock { border: 1px solid #d7e7e2; border-radius: 10px; }"
               "QFrame#kitchenCensusBlock[tone=\"today\"] { background: #f4faf8; }"
               "QFrame#kitchenCensusBlock[tone=\"breakfast\"] { background: #f8fafc; }"
               "QLabel#operationEyebrow { font-size: 10px; font-weight: 800; color: #0d9488;"
               " letter-spacing: 1px; padding-top: 3px; }"
               "QLabel#operationTitle { font-size: 28px; font-weight: 800; color: %2; }"
               "QLabel#operationSubtitle { font-size: 12px; color: #64748b; }"
               "QLabel#operationDateLabel { font-size: 13px; font-weight: 700; color: %2; }"
               "QLabel#operationDateSummary { font-size: 12px; color: #64748b; }"
               "QLabel#operationStatValue { font-size: 20px; font-weight: 800; color: %2; }"
               "QLabel#operationStatLabel { font-size: 10px; font-weight: 700; color: #64748b;"
               " letter-spacing: 1px; padding-top: 3px; }"
               "QLabel#operationInfoBar { color: #92400e; background: #fffbeb; border: 1px solid #fde68a;"
               " border-radius: 10px; padding: 10px 14px; font-size: 12px; }"
               "QLabel#operationTableHeading { font-size: 16px; font-weight: 800; color: %2; }"
               "QLabel#operationTableDescription { font-size: 11px; color: #64748b; }"
               "QLabel#operationEmptyState { color: #64748b; font-size: 13px; background: #fbfdfc;"
               " border: 1px dashed #cbd5e1; border-radius: 10px; padding: 20px; }"
               "QTableWidget#operationTable { background: #ffffff; alternate-background-color: #f8fbfa;"
               " border: 1px solid #e8eeec; border-radius: 8px; font-size: 13px; color: #334155; }"
               "QLabel#kitchenCensusTitle { font-size: 10px; font-weight: 800; color: #173d35;"
               " letter-spacing: 1px; padding-top: 3px; }"
               "QLabel#kitchenCensusValue { font-size: 16px; font-weight: 800; color: #0f6b5c; }"
               "QLabel#kitchenCensusDetails { font-size: 11px; color: #334155; }"
               "QDateEdit#operationDateEdit { border: 1px solid %3; border-radius: 8px; background: #ffffff;"
               " padding: 5px 8px; font-size: 13px; font-weight: 600; color: %2; }"
               "QDateEdit#operationDateEdit:focus { border: 1px solid %4; }"
               // The pop-up button drawn flat inside the rounded field, with
               // the application's chevron, not the platform's sunken frame.
               "QDateEdit#operationDateEdit::drop-down { subcontrol-origin: padding;"
               " subcontrol-position: center right; width: 22px; border: none; background: transparent; }"
               "QDateEdit#operationDateEdit::down-arrow { image: url(:/vantorelle/assets/ui/chevron_down.png);"
               " width: 12px; height: 8px; }"
               "QPushButton[class=\"operationNavBtn\"] { background: #ffffff; color: %5; border: 1px solid %3;"
               " border-radius: 8px; padding: 6px 10px; font-size: 12px; font-weight: 600; }"
               "QPushButton[class=\"operationNavBtn\"]:hover { background: %6; border: 1px solid #cbd5e1; }"
               "QPushButton[class=\"operationExportBtn\"] { background: #0d9488; color: #ffffff; border: none;"
               " border-radius: 8px; padding: 8px 14px; font-size: 12px; font-weight: 700; }"
               "QPushButton[class=\"operationExportBtn\"]:hover { background: #0f766e; }"
               "QPushButton[class=\"operationExportBtn\"]:disabled { background: #94a3b8; color: #f1f5f9; }")
        .arg(BG, INK, LINE, ACCENT, TEXT, LINE_SOFT);
}

// Builds the flat buttons of the date card. An empty glyph or tooltip is left unset, so "Dzisiaj"
// gets text only and the arrow buttons get only an icon and a tooltip.
QPushButton* _nav_button(const QString& text, const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("class", QStringLiteral("operationNavBtn"));
    button->setCursor(Qt::PointingHandCursor);
    if (!glyph.isEmpty()) {
        button->setIcon(icon_font::icon(glyph, QColor(planner_theme::TEXT), 14));
    }
    if (!tooltip.isEmpty()) {
        button->setToolTip(tooltip);
    }
    return button;
}

// Tooltip of a product name cell. The code is trimmed first, so an empty or blank code shows the
// dash: "  " gives "Kod produktu: —".
QString _product_tooltip(const QString& code)
{
    const QString trimmed = code.trimmed();
    return QStringLiteral("Kod produktu: %1").arg(trimmed.isEmpty() ? DASH : trimmed);
}

// New table item with the given alignment, left and vertically centred by default. The item has no
// owner until the caller passes it to setItem().
QTableWidgetItem* _item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

// Column 0 stretches and takes the space that is left. Column i+1 is fixed at fixed_widths[i]: for
// the orders table, {170, 155, 125, 145, 165} fixes columns 1 to 5. Last-section stretching is
// turned off so the last fixed column keeps its width. Columns past the list keep their default
// mode.
void _set_columns(QTableWidget* table, const QList<int>& fixed_widths)
{
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 0; i < fixed_widths.size(); ++i) {
        header->setSectionResizeMode(i + 1, QHeaderView::Fixed);
        header->resizeSection(i + 1, fixed_widths.at(i));
    }
}

} // namespace

// Heading and subtitle of each section, keyed by section key. The map is a function-local static
// built on the first call. A key not in it makes show_section() fall back to ORDERS.
const QMap<QString, OperationsView::SectionMeta>& OperationsView::SECTION_META()
{
    static const QMap<QString, SectionMeta> meta{
        {WAREHOUSE,
         {QStringLiteral("Magazyn"),
          QStringLiteral("Dzienne wydanie produktów, dla których wpisano korektę ilości.")}},
        {ORDERS,
         {QStringLiteral("Zamówienia"),
          QStringLiteral("Dzienne sumy wydania i lista uzupełnienia produktów po ich wydaniu.")}},
        {KITCHEN,
         {QStringLiteral("Kuchnia"),
          QStringLiteral("Kompletna rozpiska produkcyjna na wybrany dzień z dokładnymi ilościami.")}},
    };
    return meta;
}

// Section keys in page order; see the key constants above.
const QStringList& OperationsView::SECTIONS()
{
    static const QStringList sections{WAREHOUSE, ORDERS, KITCHEN};
    return sections;
}

// The static format helpers hand off to operations_format, so the view formats numbers and days
// exactly as the shared functions do.
QString OperationsView::_fmt_grams(std::optional<double> value)
{
    return operations_format::_fmt_grams(value);
}

QString OperationsView::_fmt_day(const QString& date)
{
    return operations_format::_fmt_day(date);
}

QString OperationsView::_fmt_quantity_text(const QString& text)
{
    return operations_format::_fmt_quantity_text(text);
}

// Today wins when nothing is planned or when today is one of the planned days. Otherwise the
// latest valid planned day is taken, whether it is before or after today: with today unplanned and
// planned days on the 3rd and the 10th, the 10th is chosen. Texts that do not parse are skipped,
// and if none parses the result is today again.
QDate OperationsView::default_date(const QStringList& planned_dates, const QDate& today)
{
    if (planned_dates.isEmpty() || planned_dates.contains(today.toString(DATE_KEY_FORMAT))) {
        return today;
    }
    // The latest planned day, past or future.
    QDate latest;
    for (const QString& text : planned_dates) {
        const QDate date = QDate::fromString(text, DATE_KEY_FORMAT);
        if (date.isValid() && (!latest.isValid() || date > latest)) {
            latest = date;
        }
    }
    return latest.isValid() ? latest : today;
}

// The widgets have to exist before the date is set and the section is shown. The date is set
// before dateChanged is connected, so that step starts no refresh of its own; the single first
// computation is the explicit refresh() at the end. If reading the planned dates fails, the list
// stays empty and the view starts on today.
OperationsView::OperationsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("operationsView"));
    setAttribute(Qt::WA_StyledBackground, true);
    _build();

    QStringList planned;
    try {
        planned = m_service.get_all_planned_dates();
    } catch (const db::DatabaseError&) {
        // The first refresh reports the database problem on the screen.
    }
    m_date_edit->setDate(default_date(planned, QDate::currentDate()));
    connect(m_date_edit, &QDateEdit::dateChanged, this, [this] { refresh(); });
    // False: construction does not emit section_changed.
    show_section(ORDERS, false);
    refresh();
}

OperationsView::~OperationsView() = default;

void OperationsView::_build()
{
    setStyleSheet(_view_stylesheet());

    // On a low screen the whole page scrolls; on a large one it never does.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FittingScrollArea(this);
    scroll->setObjectName(QStringLiteral("operationsScroll"));
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget() makes the scroll area its owner.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("operationsContent"));
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(14);

    // Heading.
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(2);
    auto* eyebrow = new QLabel(QStringLiteral("GOSPODARKA ŻYWNOŚCIOWA"), this);
    eyebrow->setObjectName(QStringLiteral("operationEyebrow"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("operationTitle"));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("operationSubtitle"));
    m_subtitle->setWordWrap(true);
    caption_fit::keep_accents(eyebrow);
    caption_fit::keep_accents(m_title);
    heading->addWidget(eyebrow);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    layout->addLayout(heading);

    layout->addWidget(_build_date_card());

    // Statistics.
    auto* stats = new QHBoxLayout;
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(14);
    // The order of the three cards matters: _update_statistics() fills them by index, so card 0
    // always takes the first statistic of the current section.
    m_stats << new StatCard(QStringLiteral("clipboard-list"), QStringLiteral("#0d9488"), QStringLiteral("Pozycje"), this)
            << new StatCard(QStringLiteral("weight-hanging"), QStringLiteral("#0891b2"), QStringLiteral("Ilość"), this)
            << new StatCard(QStringLiteral("check-double"), QStringLiteral("#7c3aed"), QStringLiteral("Korekty"), this);
    for (StatCard* card : std::as_const(m_stats)) {
        stats->addWidget(card, 1);
    }
    layout->addLayout(stats);

    // Hidden until a computation fails or census numbers are missing.
    m_info_bar = new QLabel(this);
    m_info_bar->setObjectName(QStringLiteral("operationInfoBar"));
    m_info_bar->setWordWrap(true);
    m_info_bar->setVisible(false);
    layout->addWidget(m_info_bar);

    // Pages, in the order of SECTIONS().
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("operationPages"));
    // A page takes its heading, description, empty-state text and column headers. Its column
    // widths are set right after by _set_columns.
    m_warehouse_page = new TablePage(
        QStringLiteral("Wydania po korekcie"),
        QStringLiteral("Powtórzone produkty są zsumowane dla całego dnia. Korekty z tą samą jednostką są dodawane "
                       "do jednej pozycji magazynowej."),
        QStringLiteral("Brak korekt magazynowych na ten dzień.\nWartości pojawią się tutaj po wpisaniu „ilości na "
                       "magazyn” w planerze."),
        {QStringLiteral("PRODUKT"), QStringLiteral("PO KOREKCIE")}, m_pages);
    // Warehouse table: the product column stretches and "PO KOREKCIE" is fixed at 220 pixels.
    _set_columns(m_warehouse_page->table(), {220});
    m_orders_page = new TablePage(
        QStringLiteral("Do zamówienia po wydaniu"),
        QStringLiteral("Produkty są zsumowane dla całego dnia. Do zamówienia uzupełnia faktyczne wydanie 1:1."),
        QStringLiteral("Brak produktów do zamówienia na ten dzień.\nWybierz inną datę albo uzupełnij Planer "
                       "Jadłospisów."),
        {QStringLiteral("PRODUKT"), QStringLiteral("KATEGORIA"), QStringLiteral("POSIŁKI"),
         QStringLiteral("WYLICZONE"), QStringLiteral("WYDANO"), QStringLiteral("DO ZAMÓWIENIA")},
        m_pages);
    _set_columns(m_orders_page->table(), {170, 155, 125, 145, 165});
    // Added last, so it is page 2, the index of KITCHEN in SECTIONS().
    m_kitchen_page = new KitchenTablePage(m_pages);
    m_pages->addWidget(m_warehouse_page);
    m_pages->addWidget(m_orders_page);
    m_pages->addWidget(m_kitchen_page);
    layout->addWidget(m_pages, 1);
}

QWidget* OperationsView::_build_date_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("operationDateCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // One line where the window is wide enough; on a narrow one what the
    // day holds, the document data and the exports go to a second line.
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(16, 12, 16, 12);
    lines->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    lines->addLayout(row);
    // Holds the second row. DateCardLayout gets both the first row and this tail and decides, by
    // the card width, whether the tail joins the first line or sits below it.
    auto* tail = new QWidget(card);
    tail->setObjectName(QStringLiteral("operationDateTail"));
    auto* second = new QHBoxLayout(tail);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(10);

    auto* icon = new QLabel(card);
    // The device pixel ratio keeps the calendar icon sharp on high-density screens.
    icon->setPixmap(icon_font::pixmap(QStringLiteral("calendar-day"), QColor(planner_theme::ACCENT), 18,
                                      devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);

    auto* label = new QLabel(QStringLiteral("Dzień operacyjny"), card);
    label->setObjectName(QStringLiteral("operationDateLabel"));
    caption_fit::keep_accents(label);
    row->addWidget(label);

    m_date_edit = new QDateEdit(card);
    m_date_edit->setObjectName(QStringLiteral("operationDateEdit"));
    m_date_edit->setCalendarPopup(true);
    m_date_edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date_edit->setFixedWidth(130);
    row->addWidget(m_date_edit);

    m_previous_button = _nav_button(QString(), QStringLiteral("chevron-left"), QStringLiteral("Poprzedni dzień"), card);
    m_previous_button->setObjectName(QStringLiteral("operationPreviousDay"));
    m_today_button = _nav_button(QStringLiteral("Dzisiaj"), QString(), QString(), card);
    m_today_button->setObjectName(QStringLiteral("operationToday"));
    m_next_button = _nav_button(QString(), QStringLiteral("chevron-right"), QStringLiteral("Następny dzień"), card);
    m_next_button->setObjectName(QStringLiteral("operationNextDay"));
    // These buttons only change the date edit. The dateChanged connection made in the constructor
    // runs the refresh, so every change of day takes the same path.
    connect(m_previous_button, &QPushButton::clicked, this,
            [this] { m_date_edit->setDate(m_date_edit->date().addDays(-1)); });
    connect(m_today_button, &QPushButton::clicked, this, [this] { m_date_edit->setDate(QDate::currentDate()); });
    connect(m_next_button, &QPushButton::clicked, this,
            [this] { m_date_edit->setDate(m_date_edit->date().addDays(1)); });
    row->addWidget(m_previous_button);
    row->addWidget(m_today_button);
    row->addWidget(m_next_button);
    row->addStretch(1);

    m_date_summary = new QLabel(card);
    m_date_summary->setObjectName(QStringLiteral("operationDateSummary"));
    m_date_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_date_summary->setMinimumWidth(1); // gives way to the buttons on a narrow card
    second->addWidget(m_date_summary, 1);

    m_facility_button = _nav_button(QString(), QStringLiteral("file-signature"),
                                    QStringLiteral("Dane placówki i podpis na dokumentach"), card);
    m_facility_button->setObjectName(QStringLiteral("operationFacilityButton"));
    connect(m_facility_button, &QPushButton::clicked, this, [this] { edit_document_settings(this); });
    second->addWidget(m_facility_button);

    // Every export button is parented to the card and gets a white icon. The default text and
    // glyph are the PDF ones; only the CSV button passes its own.
    auto export_button = [card](const QString& name, const QString& tooltip,
                                const QString& text = QStringLiteral("  Eksport PDF"),
                                const QString& glyph = QStringLiteral("file-pdf")) {
        auto* button = new QPushButton(text, card);
        button->setObjectName(name);
        button->setProperty("class", QStringLiteral("operationExportBtn"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(icon_font::icon(glyph, QColor(Qt::white), 14));
        button->setToolTip(tooltip);
        return button;
    };
    m_warehouse_export = export_button(QStringLiteral("warehouseExportButton"),
                                       QStringLiteral("Zapisz listę korekt magazynowych wybranego dnia"));
    m_kitchen_export = export_button(QStringLiteral("kitchenExportButton"),
                                     QStringLiteral("Zapisz pełną rozpiskę wybranego dnia dla kuchni"));
    m_orders_export = export_button(QStringLiteral("ordersExportButton"),
                                    QStringLiteral("Zapisz zamówienie wybranego dnia dla dostawców"));
    m_orders_csv = export_button(QStringLiteral("ordersCsvButton"),
                                 QStringLiteral("Zapisz zamówienie wybranego dnia jako arkusz CSV (Excel)"),
                                 QStringLiteral("  Eksport CSV"), QStringLiteral("file-csv"));
    connect(m_warehouse_export, &QPushButton::clicked, this, &OperationsView::export_warehouse_pdf);
    connect(m_kitchen_export, &QPushButton::clicked, this, &OperationsView::export_kitchen_pdf);
    connect(m_orders_export, &QPushButton::clicked, this, &OperationsView::export_orders_pdf);
    connect(m_orders_csv, &QPushButton::clicked, this, &OperationsView::export_orders_csv);
    // No result exists yet, so every export button starts disabled; a successful refresh enables
    // those whose lists are not empty.
    _set_export_buttons_enabled(false);
    second->addWidget(m_warehouse_export);
    second->addWidget(m_kitchen_export);
    second->addWidget(m_orders_export);
    second->addWidget(m_orders_csv);
    new DateCardLayout(card, row, tail);
    return card;
}

// Bounds-checked: any index outside 0 to 2 gives null.
StatCard* OperationsView::stat_card(int index) const
{
    return index >= 0 && index < m_stats.size() ? m_stats.at(index) : nullptr;
}

QString OperationsView::current_date() const
{
    return m_date_edit->date().toString(DATE_KEY_FORMAT);
}

// An unknown key falls back to ORDERS, and the fallback key is the one stored and emitted. Only
// the export buttons of the shown section are visible; the orders section shows both PDF and CSV.
// The cards are relabelled only when a result exists, so after a failure they keep their dashes.
// The signal is sent only when emit_signal is true.
void OperationsView::show_section(const QString& section, bool emit_signal)
{
    const QString key = SECTION_META().contains(section) ? section : ORDERS;
    m_section = key;
    const SectionMeta& meta = SECTION_META()[key];
    m_title->setText(meta.title);
    m_subtitle->setText(meta.subtitle);
    // indexOf returns a size type, hence the cast to the int index that QStackedWidget expects.
    m_pages->setCurrentIndex(static_cast<int>(SECTIONS().indexOf(key)));
    m_warehouse_export->setVisible(key == WAREHOUSE);
    m_kitchen_export->setVisible(key == KITCHEN);
    m_orders_export->setVisible(key == ORDERS);
    m_orders_csv->setVisible(key == ORDERS);
    if (m_result.has_value()) {
        _update_statistics();
    }
    if (emit_signal) {
        emit section_changed(key);
    }
}

// A public name for the same full recomputation as refresh().
void OperationsView::reload()
{
    refresh();
}

// A refresh started while another is running is ignored, for example one set off by a date or show
// event during the computation. ClearFlag resets the guard on every way out, returns and
// exceptions alike, so a failure never blocks later refreshes.
void OperationsView::refresh()
{
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear_flag{m_refreshing};

    // The date is read once, so the summary, the computation and the day_computed signal all refer
    // to the same day.
    const QString date = current_date();
    std::optional<DayResult> computed;
    QString failure;
    try {
        // Reads only: a transaction left open would hide changes made
        // elsewhere since it began.
        if (m_service.session().in_transaction()) {
            m_service.session().rollback();
        }
        computed = m_service.compute_day(date);
    } catch (const ServiceError& error) {
        failure = error.message();
    } catch (const db::DatabaseError& error) {
        failure = error.message();
        try {
            m_service.session().rollback();
        } catch (const db::DatabaseError&) {
        }
    }

    // Updated on failure as well, so the summary always names the day that was tried.
    m_date_summary->setText(QStringLiteral("Dane dla %1 · jedna wspólna baza wyliczeń").arg(_fmt_day(date)));
    // Set after every attempt, failed or not, so from now on each show event recomputes the day.
    m_has_computed = true;
    if (!computed.has_value()) {
        _show_failure(failure);
        return;
    }
    // The result is stored before day_computed is emitted and before the pages are filled, which
    // all read m_result.
    m_result = std::move(computed);
    emit day_computed(date);

    m_kitchen_page->set_result(*m_result);
    _fill_warehouse();
    _fill_orders();
    _update_statistics();
    _update_info_bar();
    // Each button is enabled only if its own list in the new result is not empty.
    _set_export_buttons_enabled(true);
}

// The parameter gates the whole set: with false, or without a result, every button is disabled.
// Otherwise each one follows its list, and both order buttons follow the orders list.
void OperationsView::_set_export_buttons_enabled(bool computed)
{
    const bool result = computed && m_result.has_value();
    m_warehouse_export->setEnabled(result && !m_result->warehouse.empty());
    m_kitchen_export->setEnabled(result && !m_result->kitchen.empty());
    m_orders_export->setEnabled(result && !m_result->orders.empty());
    m_orders_csv->setEnabled(result && !m_result->orders.empty());
}

// The summary line has already been updated by refresh(); everything else here is cleared to the
// failed state.
void OperationsView::_show_failure(const QString& message)
{
    // The day could not be computed: nothing of an earlier day stays on the
    // screen, and nothing can be exported.
    m_result.reset();
    // An empty DayResult clears the kitchen page in the same way a day with no lines would.
    m_kitchen_page->set_result(DayResult{});
    m_warehouse_page->table()->setRowCount(0);
    m_orders_page->table()->setRowCount(0);
    m_warehouse_page->set_empty(true);
    m_orders_page->set_empty(true);
    for (StatCard* card : std::as_const(m_stats)) {
        card->set_value(DASH);
    }
    _set_export_buttons_enabled(false);
    m_info_bar->setText(QStringLiteral("Nie udało się wyliczyć danych dnia: %1").arg(message));
    m_info_bar->setVisible(true);
}

// The row count is set to 0 first, so no item of the previous day stays behind, and then to the
// new size. Painting is off while the rows are filled and turned back on at the end. When more
// than one correction was summed into a row, the tooltip also gives their count: corrected_rows 3
// adds "Liczba zsumowanych korekt: 3".
void OperationsView::_fill_warehouse()
{
    QTableWidget* table = m_warehouse_page->table();
    const std::vector<WarehouseEntry>& entries = m_result->warehouse;
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(entries.size()));
    QFont bold = table->font();
    bold.setBold(true);
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const WarehouseEntry& entry = entries[static_cast<std::size_t>(row)];
        QTableWidgetItem* name = _item(entry.name);
        name->setFont(bold);
        name->setForeground(NAME_TEXT);
        QString tooltip = _product_tooltip(entry.code);
        if (entry.corrected_rows > 1) {
            tooltip += QStringLiteral("\nLiczba zsumowanych korekt: %1").arg(entry.corrected_rows);
        }
        name->setToolTip(tooltip);
        table->setItem(row, 0, name);

        // The corrected text goes through _fmt_quantity_text, so the unit typed by the user stays
        // and only thousands are grouped.
        QTableWidgetItem* quantity =
            _item(_fmt_quantity_text(entry.corrected_text), Qt::AlignRight | Qt::AlignVCenter);
        quantity->setFont(bold);
        quantity->setForeground(TEAL_TEXT);
        quantity->setBackground(TEAL_BACKGROUND);
        table->setItem(row, 1, quantity);
    }
    table->setUpdatesEnabled(true);
    m_warehouse_page->set_empty(entries.empty());
}

// Fills the six columns in header order: product, category, meals, computed grams, issued and to
// order. Rows are rebuilt from zero, the same way as the warehouse table.
void OperationsView::_fill_orders()
{
    QTableWidget* table = m_orders_page->table();
    const std::vector<OrderEntry>& entries = m_result->orders;
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(entries.size()));
    QFont bold = table->font();
    bold.setBold(true);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const OrderEntry& entry = entries[static_cast<std::size_t>(row)];

        QTableWidgetItem* name = _item(entry.name);
        name->setFont(bold);
        name->setForeground(NAME_TEXT);
        name->setToolTip(_product_tooltip(entry.code));
        table->setItem(row, 0, name);

        QTableWidgetItem* category = _item(entry.category);
        category->setForeground(CATEGORY_TEXT);
        category->setBackground(CATEGORY_BACKGROUND);
        table->setItem(row, 1, category);

        // The tooltip repeats the joined meal names, so a value cut off by the fixed column width
        // can still be read in full.
        QTableWidgetItem* meals = _item(entry.meal_names.join(QStringLiteral(", ")));
        meals->setForeground(MUTED_TEXT);
        meals->setToolTip(meals->text());
        table->setItem(row, 2, meals);

        // Computed grams use the grams format of the kitchen sheet; a missing value prints as "0
        // g".
        QTableWidgetItem* computed = _item(_fmt_grams(entry.computed_grams), right);
        computed->setForeground(MUTED_TEXT);
        table->setItem(row, 3, computed);

        QTableWidgetItem* issued = _item(_fmt_quantity_text(entry.issued_text), right);
        // The issued quantity is highlighted in teal only when at least one correction went into
        // the row; otherwise it is plain text.
        if (entry.corrected_rows > 0) {
            issued->setFont(bold);
            issued->setForeground(TEAL_TEXT);
            issued->setBackground(TEAL_BACKGROUND);
        } else {
            issued->setForeground(PLAIN_TEXT);
        }
        table->setItem(row, 4, issued);

        QTableWidgetItem* to_order = _item(_fmt_quantity_text(entry.to_order_text), right);
        to_order->setFont(bold);
        to_order->setForeground(ORDER_TEXT);
        to_order->setBackground(ORDER_BACKGROUND);
        table->setItem(row, 5, to_order);
    }
    table->setUpdatesEnabled(true);
    m_orders_page->set_empty(entries.empty());
}

// Without a result the cards are left alone, so the dashes of a failure stay. Each section fills
// three value and label pairs. m_section is always one of the three keys, because show_section()
// falls back to ORDERS, and the final else covers that section.
void OperationsView::_update_statistics()
{
    if (!m_result.has_value()) {
        return;
    }
    const DayResult& result = *m_result;
    struct Stat {
        QString value;
        QString label;
    };
    QList<Stat> stats;
    if (m_section == WAREHOUSE) {
        // The first card sums the corrections of every entry, so entries with 2, 1 and 1
        // corrections give 4. The second card counts the summed products, and the third shows
        // their formatted numeric total.
        int corrected = 0;
        for (const WarehouseEntry& entry : result.warehouse) {
            corrected += entry.corrected_rows;
        }
        stats << Stat{QString::number(corrected), QStringLiteral("Wpisane korekty")}
              << Stat{QString::number(result.warehouse.size()), QStringLiteral("Zsumowane produkty")}
              << Stat{documents::format_correction_total(documents::correction_numeric_total(result.warehouse)),
                      QStringLiteral("Suma po korekcie")};
    } else if (m_section == KITCHEN) {
        // Each product id is counted once, and every line without a product counts as one extra
        // product together. Ids 5, 5 and 7 plus two lines without a product give 3.
        QSet<qint64> products;
        bool without_product = false;
        for (const KitchenLine& line : result.kitchen) {
            if (line.product_id.has_value()) {
                products.insert(*line.product_id);
            } else {
                without_product = true;
            }
        }
        const qsizetype distinct = products.size() + (without_product ? 1 : 0);
        stats << Stat{QString::number(result.kitchen.size()), QStringLiteral("Wiersze produkcyjne")}
              << Stat{QString::number(distinct), QStringLiteral("Różne produkty")}
              << Stat{_fmt_grams(result.computed_total_grams), QStringLiteral("Łącznie do wydania")};
    } else {
        stats << Stat{QString::number(result.orders.size()), QStringLiteral("Produkty do zamówienia")}
              << Stat{_fmt_grams(result.computed_total_grams), QStringLiteral("Wyliczone wydanie")}
              << Stat{QString::number(result.corrected_rows), QStringLiteral("Wiersze po korekcie")};
    }
    // Bounded by both lists, so a shorter statistics list leaves the remaining cards as they were.
    for (int i = 0; i < m_stats.size() && i < stats.size(); ++i) {
        m_stats.at(i)->set_value(stats.at(i).value);
        m_stats.at(i)->set_label(stats.at(i).label);
    }
}

// With no result, or no day missing census numbers, the bar is emptied and hidden. Otherwise each
// day is shown as dd.MM.yyyy and the days are joined with commas.
void OperationsView::_update_info_bar()
{
    if (!m_result.has_value() || m_result->missing_census_dates.isEmpty()) {
        m_info_bar->clear();
        m_info_bar->setVisible(false);
        return;
    }
    QStringList dates;
    for (const QString& date : m_result->missing_census_dates) {
        dates << _fmt_day(date);
    }
    m_info_bar->setText(QStringLiteral("Brakuje liczby osób dla części diet w dniach: %1. Ich ilości zostały "
                                       "policzone jako 0. Dla śniadań używany jest dzień poprzedni.")
                            .arg(dates.join(QStringLiteral(", "))));
    m_info_bar->setVisible(true);
}

// The base handler runs first. After the constructor's first attempt, every later showing
// recomputes, so a return to this screen reflects data changed elsewhere meanwhile.
void OperationsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_has_computed) {
        refresh();
    }
}

void OperationsView::export_warehouse_pdf()
{
    _export(false);
}

void OperationsView::export_kitchen_pdf()
{
    _export(true);
}

// The kitchen flag picks the data, file name, dialog title, renderer and messages; false means the
// warehouse corrections. Nothing is asked or written when the needed list is empty or there is no
// result.
void OperationsView::_export(bool kitchen)
{
    const bool has_data = m_result.has_value() && (kitchen ? !m_result->kitchen.empty() : !m_result->warehouse.empty());
    if (!has_data) {
        QMessageBox::information(this, QStringLiteral("Brak danych"),
                                 kitchen ? QStringLiteral("Na wybrany dzień nie ma produktów do przekazania kuchni.")
                                         : QStringLiteral("Na wybrany dzień nie ma korekt magazynowych do "
                                                          "wyeksportowania."));
        return;
    }
    // The exported day is the one on the screen.
    const DayResult result = *m_result;
    const QString date = result.date;
    const QString file_name = kitchen ? QStringLiteral("Rozpiska_Kuchnia_%1.pdf").arg(date)
                                      : QStringLiteral("Magazyn_%1.pdf").arg(date);
    const QString title =
        kitchen ? QStringLiteral("Zapisz rozpiskę dla kuchni") : QStringLiteral("Zapisz wydanie magazynowe");
    const QString filter = QStringLiteral("Pliki PDF (*.pdf)");
    // A chooser set on the view replaces the ordinary save dialog. An empty path means the user
    // cancelled, and the method stops quietly.
    QString path = m_choose_save_file ? m_choose_save_file(this, title, file_name, filter)
                                      : export_preferences::choose_save_file(this, title, file_name, filter);
    if (path.isEmpty()) {
        return;
    }
    // The extension is added only when it is missing, compared case-insensitively: "x.PDF" stays
    // as it is and "x" becomes "x.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }

    // error stays a null string unless a failure is caught, which is why the check below uses
    // isNull().
    QString error;
    try {
        if (kitchen) {
            render::render_kitchen_pdf(result, date, path);
        } else {
            render::render_warehouse_pdf(result, date, path);
        }
    } catch (const PdfRenderError& failure) {
        error = failure.message();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!error.isNull()) {
        QMessageBox::critical(this, QStringLiteral("Błąd zapisu"),
                              QStringLiteral("Nie udało się utworzyć pliku PDF:\n%1").arg(error));
        return;
    }
    // Success is reported only when neither catch block set an error.
    export_preferences::notify_saved(
        this, path, kitchen ? QStringLiteral("Rozpiska dla kuchni zapisana") : QStringLiteral("Wydanie magazynowe zapisane"));
}


void OperationsView::export_orders_pdf()
{
    _export_orders(false);
}

void OperationsView::export_orders_csv()
{
    _export_orders(true);
}

// Same steps as _export, with csv choosing the extension, the suggested file name, the title, the
// filter, the writer and the failure text. The OrdersExportError catch covers the CSV writer, and
// PdfRenderError the PDF renderer.
void OperationsView::_export_orders(bool csv)
{
    if (!m_result.has_value() || m_result->orders.empty()) {
        QMessageBox::information(this, QStringLiteral("Brak danych"),
                                 QStringLiteral("Na wybrany dzień nie ma produktów do zamówienia."));
        return;
    }
    // The exported day is the one on the screen.
    const DayResult result = *m_result;
    const QString date = result.date;
    const QString extension = csv ? QStringLiteral(".csv") : QStringLiteral(".pdf");
    const QString file_name = csv ? documents::orders_csv_file_name(date) : documents::orders_pdf_file_name(date);
    const QString title = csv ? QStringLiteral("Zapisz zamówienie jako CSV") : QStringLiteral("Zapisz zamówienie");
    const QString filter = csv ? QStringLiteral("Pliki CSV (*.csv)") : QStringLiteral("Pliki PDF (*.pdf)");
    QString path = m_choose_save_file ? m_choose_save_file(this, title, file_name, filter)
                                      : export_preferences::choose_save_file(this, title, file_name, filter);
    if (path.isEmpty()) {
        return;
    }
    // The required extension depends on the format, so a CSV path gets ".csv" and a PDF path
    // ".pdf" when the user left it out.
    if (!path.endsWith(extension, Qt::CaseInsensitive)) {
        path += extension;
    }

    QString error;
    try {
        if (csv) {
            documents::write_orders_csv(result, date, path);
        } else {
            render::render_orders_pdf(result, date, path);
        }
    } catch (const documents::OrdersExportError& failure) {
        error = failure.message();
    } catch (const PdfRenderError& failure) {
        error = failure.message();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!error.isNull()) {
        QMessageBox::critical(this, QStringLiteral("Błąd zapisu"),
                              (csv ? QStringLiteral("Nie udało się zapisać pliku CSV:\n%1")
                                   : QStringLiteral("Nie udało się utworzyć pliku PDF:\n%1"))
                                  .arg(error));
        return;
    }
    export_preferences::notify_saved(this, path, QStringLiteral("Zamówienie zapisane"));
}

} // namespace vantorelle
