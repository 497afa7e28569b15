/*
 * Lets the user prepare the menus of one date: per ward, a checkbox for each diet with a title
 * line and a dish box for every active meal, beside a live HTML preview. The constructor loads the
 * wards and prefilled texts through a MenuService and builds the layout. It then clears m_loading
 * so refresh_preview may run; from then on every edit, tick or option toggle re-renders the
 * preview. Editors are kept in m_editors by diet and meal, and collect_texts reads them back for
 * the preview, for saving and for the PDFs. generate_pdfs asks for a folder, saves all texts, then
 * renders one PDF per ward that has a ticked diet.
 */
#include "gui/operations/menu_pdf_dialog.h"

#include "core/database/connection.h"
#include "core/documents/document_export.h"
#include "core/documents/polish_dates.h"
#include "core/services/allergens.h"
#include "core/services/service_error.h"
#include "core/shell/app_config.h"
#include "core/shell/polish_plural.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/export_dialogs.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/screen_fit.h"
#include "render/pdf_render_error.h"
#include "render/pdf_renderer.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vantorelle {

namespace theme = planner_theme;

// Shown in place of the ward cards when the day has no wards to list.
const QString MenuPdfDialog::EMPTY_DAY_TEXT =
    QStringLiteral("Brak diet z census lub planem dla tego dnia.\nNajpierw wprowadź census lub zaplanuj posiłki.");
const QString MenuPdfDialog::EMPTY_PREVIEW_TEXT =
    QStringLiteral("Zaznacz przynajmniej jedną dietę, aby zobaczyć podgląd.");

namespace {

constexpr int ICON_SIZE = 14;
const QString PDF_RED = QStringLiteral("#dc2626");
const QString PDF_RED_HOVER = QStringLiteral("#b91c1c");
const QString WARD_TEAL = QStringLiteral("#0f766e");

// The one Polish sentence an error carries.
QString error_text(const std::exception& error)
{
    // PDF errors carry their own message; every other exception goes through error_message.
    if (const auto* pdf = dynamic_cast<const PdfRenderError*>(&error)) {
        return pdf->message();
    }
    return error_message(error);
}

QPushButton* icon_button(const QString& text, const QString& glyph, const QString& color, const QString& qss)
{
    auto* button = new QPushButton(text);
    button->setIcon(icon_font::icon(glyph, QColor(color), ICON_SIZE));
    button->setStyleSheet(qss);
    button->setCursor(Qt::PointingHandCursor);
    // With auto-default off, focusing one of these buttons does not let it take over Enter.
    button->setAutoDefault(false);
    return button;
}

// The shared field style: the card's title and dish editors append their own font rules to it.
const QString FIELD_QSS = QStringLiteral(
    "QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 6px; color: %3;"
    " padding: 3px 6px; selection-background-color: %4; }"
    "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %5; }")
    .arg(theme::SURFACE, theme::LINE, theme::INK, theme::ACCENT_LINE, theme::ACCENT);

} // namespace

MenuPdfDialog::MenuPdfDialog(const QString& date_str, QWidget* parent) : QDialog(parent), m_date(date_str)
{
    const QString header = documents::format_date_header(m_date);
    setWindowTitle(QStringLiteral("Jadłospis — %1").arg(header));

    // The active meals must be known before load(), because prefilled_texts iterates m_meals.
    m_meals = app_config::active_meals();
    QString load_error;
    try {
        // The service is created inside the try. Whether creating the service or loading fails,
        // the dialog still ends up with an empty ward list and an error text. If creation fails,
        // m_service stays empty, and refresh_preview and save_texts check for that.
        m_service = std::make_unique<MenuService>();
        load();
    } catch (const std::exception& error) {
        // The dialog still opens (empty), so the user sees what went wrong.
        m_wards.clear();
        load_error = error_text(error);
    }

    // The layout is built after loading, because build_layout chooses between the ward cards and
    // the empty label from m_wards.
    build_layout();
    // As large as designed where the screen allows; the ward cards scroll.
    screen_fit::fit_window(this, QSize(1180, 760));
    // Until here refresh_preview returns at once. This one call renders the initial state from the
    // prefilled editors and the default options.
    m_loading = false;
    refresh_preview();

    // The error box is raised only after the dialog has its layout and preview.
    if (!load_error.isEmpty()) {
        show_error(QStringLiteral("Błąd bazy danych"),
                   QStringLiteral("Nie udało się wczytać diet i nazw dań tego dnia:\n%1").arg(load_error));
    }
}

MenuPdfDialog::~MenuPdfDialog() = default;

void MenuPdfDialog::load()
{
    // Each ward pairs its name with a list of (diet id, diet name) pairs. Prefill is kept by diet
    // id, so a diet listed under two wards is loaded twice into the same entry.
    m_wards = documents::day_wards(*m_service, m_date);
    for (const auto& ward : std::as_const(m_wards)) {
        for (const auto& diet : ward.second) {
            m_prefill.insert(diet.first, prefilled_texts(diet.first));
        }
    }
}

void MenuPdfDialog::build_layout()
{
    setObjectName(QStringLiteral("menu_pdf_dialog"));
    setStyleSheet(QStringLiteral("QDialog#menu_pdf_dialog { background: %1; }").arg(theme::BG));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(10);
    root->addWidget(build_header());

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);

    // Left: the ward cards, or the hint of an empty day.
    m_cards_scroll = new QScrollArea;
    m_cards_scroll->setWidgetResizable(true);
    m_cards_scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("menu_pdf_cards"));
    cards->setStyleSheet(QStringLiteral("QWidget#menu_pdf_cards { background: %1; }").arg(theme::BG));
    auto* cards_layout = new QVBoxLayout(cards);
    cards_layout->setContentsMargins(0, 0, 8, 0);
    cards_layout->setSpacing(12);
    // m_empty_label is only created for a day without wards.
    if (m_wards.isEmpty()) {
        m_empty_label = new QLabel(EMPTY_DAY_TEXT);
        m_empty_label->setTextFormat(Qt::PlainText);
        m_empty_label->setAlignment(Qt::AlignCenter);
        m_empty_label->setWordWrap(true);
        m_empty_label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 40px 12px;").arg(theme::MUTED));
        cards_layout->addWidget(m_empty_label);
    } else {
        for (const auto& [ward_name, diets] : m_wards) {
            cards_layout->addWidget(build_ward_card(ward_name, diets));
        }
    }
    // The trailing stretch keeps the cards at the top when they do not fill the scroll area.
    cards_layout->addStretch(1);
    m_cards_scroll->setWidget(cards);
    m_splitter->addWidget(m_cards_scroll);

    // Right: the live preview.
    auto* preview_panel = new QWidget;
    auto* preview_layout = new QVBoxLayout(preview_panel);
    preview_layout->setContentsMargins(8, 0, 0, 0);
    preview_layout->setSpacing(6);
    auto* preview_bar = new QHBoxLayout;
    auto* preview_title = new QLabel(QStringLiteral("Podgląd"));
    preview_title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %1;").arg(theme::INK));
    preview_bar->addWidget(preview_title);
    preview_bar->addStretch(1);
    m_refresh_button = icon_button(QStringLiteral("  Odśwież podgląd"), QStringLiteral("sync"), theme::TEXT,
                                   theme::GHOST_BTN_QSS);
    connect(m_refresh_button, &QPushButton::clicked, this, [this] { refresh_preview(); });
    preview_bar->addWidget(m_refresh_button);
    preview_layout->addLayout(preview_bar);
    m_preview = new QTextBrowser;
    m_preview->setObjectName(QStringLiteral("menu_pdf_preview"));
    m_preview->setReadOnly(true);
    // Nothing in the preview is followed or fetched: it shows the document only.
    m_preview->setOpenLinks(false);
    m_preview->setOpenExternalLinks(false);
    m_preview->setStyleSheet(QStringLiteral("QTextBrowser { background: white; border: 1px solid %1; border-radius: 6px; }")
                                 .arg(theme::LINE));
    preview_layout->addWidget(m_preview, 1);
    m_splitter->addWidget(preview_panel);

    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // Starting sizes for the two panes; the equal stretch factors share any extra width evenly.
    m_splitter->setSizes({560, 620});
    root->addWidget(m_splitter, 1);

    root->addWidget(build_bottom_bar());
}

QWidget* MenuPdfDialog::build_header()
{
    // The title and the document button on the first line, the options
    // under them: the dialog then fits a 1100 px wide screen.
    auto* bar = new QWidget;
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    rows->addLayout(layout);
    auto* options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(16);
    rows->addLayout(options);

    auto* title = new QLabel(QStringLiteral("Generator jadłospisu — %1").arg(documents::format_date_header(m_date)));
    title->setObjectName(QStringLiteral("menu_pdf_title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(theme::INK));
    layout->addWidget(title);
    layout->addStretch(1);

    m_settings_button = icon_button(QStringLiteral("  Dane dokumentów"), QStringLiteral("file-signature"),
                                    theme::ACCENT, theme::GHOST_BTN_QSS);
    connect(m_settings_button, &QPushButton::clicked, this, [this] { edit_document_data(); });
    layout->addWidget(m_settings_button);

    const QString check_qss = QStringLiteral("QCheckBox { color: %1; font-size: 12px; }").arg(theme::TEXT);
    m_show_products = new QCheckBox(QStringLiteral("Pokaż produkty z planera pod daniami (mała czcionka)"));
    // The products and nutrition options always start ticked. Only the allergens option is
    // remembered between dialogs.
    m_show_products->setChecked(true);
    m_show_products->setStyleSheet(check_qss);
    connect(m_show_products, &QCheckBox::toggled, this, [this] { refresh_preview(); });
    options->addWidget(m_show_products);

    m_show_nutrition = new QCheckBox(QStringLiteral("Pokaż wartości odżywcze"));
    m_show_nutrition->setChecked(true);
    m_show_nutrition->setStyleSheet(check_qss);
    connect(m_show_nutrition, &QCheckBox::toggled, this, [this] { refresh_preview(); });
    options->addWidget(m_show_nutrition);

    m_show_allergens = new QCheckBox(QStringLiteral("Pokaż alergeny"));
    // The stored allergens flag defaults to false when it is absent.
    m_show_allergens->setChecked(
        app_config::read_bool(app_config::settings()->value(QLatin1String(SHOW_ALLERGENS_KEY)), false));
    m_show_allergens->setStyleSheet(check_qss);
    connect(m_show_allergens, &QCheckBox::toggled, this, [this](bool on) {
        auto store = app_config::settings();
        // Each toggle is written and synced at once, so the choice persists even if the dialog is
        // then cancelled.
        store->setValue(QLatin1String(SHOW_ALLERGENS_KEY), on);
        store->sync();
        refresh_preview();
    });
    options->addWidget(m_show_allergens);
    options->addStretch(1);
    return bar;
}

QWidget* MenuPdfDialog::build_ward_card(const QString& ward_name, const documents::WardDiets& diets)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("menu_pdf_ward_card"));
    card->setStyleSheet(QStringLiteral("QFrame#menu_pdf_ward_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(theme::SURFACE, theme::LINE));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(8);

    auto* heading = new QLabel(QStringLiteral("Oddział: %1").arg(ward_name));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 800; color: %1;").arg(WARD_TEAL));
    layout->addWidget(heading);

    const QString meal_qss = QStringLiteral("color: %1; font-size: 12px; font-weight: 600; padding-top: 5px;").arg(theme::MUTED);
    const QString title_qss = FIELD_QSS + QStringLiteral("QLineEdit { font-size: 14px; font-weight: bold; }");
    const QString dish_qss = FIELD_QSS + QStringLiteral("QPlainTextEdit { font-size: 12px; }");

    for (const auto& [diet_id, diet_name] : diets) {
        auto* check = new QCheckBox(diet_name);
        // Every diet starts ticked, so the first preview includes all wards.
        check->setChecked(true);
        check->setStyleSheet(QStringLiteral("QCheckBox { font-size: 13px; font-weight: 700; color: %1; padding-top: 4px; }")
                                 .arg(theme::INK));
        connect(check, &QCheckBox::toggled, this, [this] { refresh_preview(); });
        m_diet_checks.insert(diet_id, check);
        layout->addWidget(check);

        auto* grid = new QGridLayout;
        grid->setContentsMargins(22, 0, 0, 6);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        int row = 0;
        // One grid row per active meal, in the order of m_meals.
        for (MealTypeEnum meal : m_meals) {
            auto* meal_label = new QLabel(meal_display(meal));
            meal_label->setFixedWidth(96);
            meal_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            meal_label->setWordWrap(true);
            meal_label->setStyleSheet(meal_qss);
            grid->addWidget(meal_label, row, 0, Qt::AlignTop);

            auto* fields = new QVBoxLayout;
            fields->setSpacing(4);
            MealEditor editor;
            editor.title = new QLineEdit;
            editor.title->setPlaceholderText(QStringLiteral("Tytuł posiłku (np. Owsianka z owocami)"));
            editor.title->setStyleSheet(title_qss);
            editor.dish = new QPlainTextEdit;
            editor.dish->setPlaceholderText(QStringLiteral("Szczegółowe dania / skład"));
            editor.dish->setFixedHeight(46);
            // Tab moves on to the next field instead of inserting a tab into the dish text.
            editor.dish->setTabChangesFocus(true);
            editor.dish->setStyleSheet(dish_qss);
            // Missing entries give a default MenuText, for example when loading failed, so the
            // editor then starts empty.
            const MenuText start = m_prefill.value(diet_id).value(meal);
            editor.title->setText(start.title);
            editor.dish->setPlainText(start.dish);
            fields->addWidget(editor.title);
            fields->addWidget(editor.dish);
            grid->addLayout(fields, row, 1);
            m_editors[diet_id].insert(meal, editor);
            ++row;
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);

        // Connecting only after the texts are set keeps the prefill from firing a preview refresh
        // for each editor.
        for (const MealEditor& editor : std::as_const(m_editors[diet_id])) {
            connect(editor.title, &QLineEdit::textChanged, this, [this] { refresh_preview(); });
            connect(editor.dish, &QPlainTextEdit::textChanged, this, [this] { refresh_preview(); });
        }
    }
    return card;
}

QWidget* MenuPdfDialog::build_bottom_bar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);

    m_save_button = icon_button(QStringLiteral("  Zapisz nazwy dań"), QStringLiteral("save"), theme::ACCENT_DARK,
                                theme::GHOST_BTN_QSS);
    // The save button asks for a confirmation box; generate_pdfs saves silently instead.
    connect(m_save_button, &QPushButton::clicked, this, [this] { save_texts(true); });
    layout->addWidget(m_save_button);
    layout->addStretch(1);

    m_close_button = new QPushButton(QStringLiteral("Zamknij"));
    m_close_button->setStyleSheet(theme::GHOST_BTN_QSS);
    m_close_button->setCursor(Qt::PointingHandCursor);
    m_close_button->setAutoDefault(false);
    // Closing only rejects: edited texts that were not saved are not written.
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(m_close_button);

    m_generate_button = icon_button(
        QStringLiteral("  Generuj PDF…"), QStringLiteral("file-pdf"), QStringLiteral("#ffffff"),
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                       " padding: 9px 18px; font-weight: 700; font-size: 13px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(PDF_RED, PDF_RED_HOVER));
    connect(m_generate_button, &QPushButton::clicked, this, [this] { generate_pdfs(); });
    layout->addWidget(m_generate_button);
    return bar;
}

MenuTextsMap MenuPdfDialog::prefilled_texts(qint64 diet_id)
{
    const MenuTextsMap saved = m_service->get_menu_texts(m_date, diet_id);
    const GroupedPlan products = m_service->get_day_plan_grouped(m_date, diet_id);
    MenuTextsMap texts;
    for (MealTypeEnum meal : m_meals) {
        const auto text = saved.constFind(meal);
        // Saved titles are used trimmed. A title is never drafted automatically; only the dish is.
        const QString title = text != saved.constEnd() ? text->title.trimmed() : QString();
        QString dish = text != saved.constEnd() ? text->dish.trimmed() : QString();
        // For example, a saved dish of only spaces trims to empty, so the planner's products are
        // drafted in its place.
        if (dish.isEmpty()) {
            // A meal without a written dish starts from the planner's products.
            dish = documents::auto_draft(products.value(meal));
        }
        texts.insert(meal, MenuText{title, dish});
    }
    return texts;
}

MenuPdfDialog::MealEditor MenuPdfDialog::editor(qint64 diet_id, MealTypeEnum meal) const
{
    return m_editors.value(diet_id).value(meal);
}

MenuTextsMap MenuPdfDialog::collect_texts(qint64 diet_id) const
{
    MenuTextsMap texts;
    // An unknown diet has no editors, so its texts come back as an empty map. Texts are taken
    // exactly as typed, without trimming.
    const QMap<MealTypeEnum, MealEditor> editors = m_editors.value(diet_id);
    for (auto it = editors.constBegin(); it != editors.constEnd(); ++it) {
        texts.insert(it.key(), MenuText{it->title->text(), it->dish->toPlainText()});
    }
    return texts;
}

MenuPdfDialog::WardList MenuPdfDialog::selected_wards() const
{
    WardList selected;
    // Ward order and diet order are kept. A diet whose checkbox is missing counts as unticked, and
    // a ward with nothing ticked is dropped.
    for (const auto& [ward_name, diets] : m_wards) {
        documents::WardDiets ticked;
        for (const auto& diet : diets) {
            const QCheckBox* check = m_diet_checks.value(diet.first, nullptr);
            if (check != nullptr && check->isChecked()) {
                ticked.append(diet);
            }
        }
        if (!ticked.isEmpty()) {
            selected.append({ward_name, ticked});
        }
    }
    return selected;
}

QString MenuPdfDialog::ward_html(const QString& ward_name, const documents::WardDiets& diets)
{
    // The options are read on each call, so the preview and the PDFs follow the current ticks.
    const bool show_products = m_show_products->isChecked();
    const bool show_nutrition = m_show_nutrition->isChecked();
    const bool show_allergens = m_show_allergens->isChecked();
    QMap<qint64, MenuTextsMap> texts;
    QMap<qint64, GroupedPlan> products;
    QMap<qint64, DayNutrition> nutrition;
    QMap<qint64, documents::MealAllergens> allergens_by_diet;
    for (const auto& diet : diets) {
        texts.insert(diet.first, collect_texts(diet.first));
        // Products are queried on every call; nutrition and allergens only when their option is
        // on. Each preview refresh therefore queries the service once or more per ticked diet.
        products.insert(diet.first, m_service->get_day_plan_grouped(m_date, diet.first));
        if (show_nutrition) {
            nutrition.insert(diet.first, m_service->get_day_nutrition(m_date, diet.first));
        }
        if (show_allergens) {
            allergens_by_diet.insert(diet.first,
                                     allergens::day_plan_allergens(m_service->session(), m_date, diet.first));
        }
    }
    // When an option is off, its map stays empty and its flag is passed as false.
    return documents::build_ward_html(ward_name, m_date, diets, texts, products, show_products, nutrition,
                                      show_nutrition, MenuService::NUTRITION_ROWS(), allergens_by_diet,
                                      show_allergens);
}

void MenuPdfDialog::refresh_preview()
{
    if (m_loading || m_preview == nullptr) {
        return;
    }
    const WardList selected = selected_wards();
    QString html;
    // A missing service means loading failed, and the preview shows the same hint as an empty
    // selection.
    if (selected.isEmpty() || !m_service) {
        html = QStringLiteral("<p style=\"color:#6b7280;\">%1</p>").arg(EMPTY_PREVIEW_TEXT);
    } else {
        QStringList documents_html;
        try {
            for (const auto& [ward_name, diets] : selected) {
                documents_html << ward_html(ward_name, diets);
            }
            // The ward documents are joined with a horizontal rule between them.
            html = documents_html.join(QStringLiteral("<hr/>"));
        } catch (const std::exception& error) {
            // Shown in place of the preview: a box on every keystroke would be worse.
            html = QStringLiteral("<p style=\"color:#b91c1c;\">Nie udało się przygotować podglądu:<br/>%1</p>")
                       .arg(error_text(error).toHtmlEscaped());
        }
    }
    // Typing must not throw the preview back to its top.
    QScrollBar* scroll = m_preview->verticalScrollBar();
    const int position = scroll->value();
    m_preview->setHtml(html);
    // The old position is clamped to the new document's range. For example, 900 with a new maximum
    // of 600 lands at 600.
    scroll->setValue(std::min(position, scroll->maximum()));
}

void MenuPdfDialog::store_all_texts()
{
    // Every ward and diet is stored, ticked or not, so unticking a diet does not discard its
    // edits.
    for (const auto& ward : std::as_const(m_wards)) {
        for (const auto& diet : ward.second) {
            MenuTextsMap entries = collect_texts(diet.first);
            // Meals switched off in the preferences are not in the editor;
            // their saved texts stay as they are.
            const MenuTextsMap saved = m_service->get_menu_texts(m_date, diet.first);
            for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
                // Only absent meals are copied from the saved texts, so the editor's values win
                // for every active meal.
                if (!entries.contains(it.key())) {
                    entries.insert(it.key(), it.value());
                }
            }
            m_service->save_menu_texts(m_date, diet.first, entries);
        }
    }
}

bool MenuPdfDialog::save_texts(bool confirm)
{
    if (!m_service) {
        show_error(QStringLiteral("Błąd zapisu"), QStringLiteral("Brak połączenia z bazą danych."));
        return false;
    }
    try {
        store_all_texts();
    } catch (const std::exception& error) {
        try {
            // The rollback runs before the error box, so the session is not left holding the
            // failed write.
            m_service->session().rollback();
        } catch (const std::exception&) {
            // The report below is what matters.
        }
        show_error(QStringLiteral("Błąd zapisu"),
                   QStringLiteral("Nie udało się zapisać nazw dań:\n%1").arg(error_text(error)));
        return false;
    }
    if (confirm) {
        QMessageBox::information(this, QStringLiteral("Zapisano"), QStringLiteral("Nazwy dań zostały zapisane."));
    }
    return true;
}

QStringList MenuPdfDialog::generate_pdfs()
{
    const WardList selected = selected_wards();
    if (selected.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Brak wyboru"),
                                 QStringLiteral("Zaznacz przynajmniej jedną dietę do wygenerowania jadłospisu."));
        return {};
    }
    const QString title = QStringLiteral("Wybierz folder na pliki PDF");
    // A chooser set through set_directory_chooser takes precedence over the export dialog.
    const QString folder = m_choose_directory ? m_choose_directory(this, title)
                                              : export_preferences::choose_directory(this, title);
    // An empty folder means the choice was cancelled: nothing is saved or written.
    if (folder.isEmpty()) {
        return {};
    }
    // All texts are saved before the first PDF. If saving fails, no file is written and the error
    // has already been shown.
    if (!save_texts(false)) {
        return {};
    }

    QStringList written;
    for (const auto& [ward_name, diets] : selected) {
        // Each ward gets its own file in the chosen folder, named from the ward and the date.
        const QString path = QDir(folder).filePath(documents::ward_menu_file_name(ward_name, m_date));
        try {
            const QString html = ward_html(ward_name, diets);
            render::render_html_to_pdf(html, path, diets.size() >= 3, false);
        } catch (const std::exception& error) {
            // Documents written before stay; the remaining wards are not attempted.
            show_error(QStringLiteral("Błąd PDF"), QStringLiteral("Nie udało się zapisać pliku dla oddziału %1:\n%2")
                                                       .arg(ward_name, error_text(error)));
            return written;
        }
        written << path;
    }
    // The three word forms are handed to count_text to pick by the number of files written. The
    // list of paths is returned on success as well.
    export_preferences::notify_saved(this, folder, QStringLiteral("Utworzono ") + polish_plural::count_text(written.size(), QStringLiteral("plik PDF"), QStringLiteral("pliki PDF"), QStringLiteral("plików PDF")), true);
    return written;
}

void MenuPdfDialog::edit_document_data()
{
    // The preview is re-rendered only when the document data was actually saved.
    if (edit_document_settings(this)) {
        refresh_preview();
    }
}

void MenuPdfDialog::set_directory_chooser(DirectoryChooser chooser)
{
    // An empty chooser makes generate_pdfs fall back to export_preferences::choose_directory.
    m_choose_directory = std::move(chooser);
}

void MenuPdfDialog::show_error(const QString& title, const QString& text)
{
    // Every error box is parented to the dialog.
    QMessageBox::critical(this, title, text);
}

} // namespace vantorelle
