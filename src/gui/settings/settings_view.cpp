/*
 * Builds the settings screen: a fixed-width navigation column of category buttons beside a stack
 * of scroll pages, with a footer holding the save button. Pages are added in the same order as
 * CATEGORIES, so a single index picks both the navigation button and the page. The controls are
 * filled from app_config while m_loading is set, so their change signals do not mark the view
 * dirty. After that, any edit enables saving, and save_settings validates the meals, writes every
 * preference group and emits change signals. Document, cloud and runtime information is refreshed
 * on each show; the host drives update and sync state through the public setters.
 */
#include "gui/settings/settings_view.h"

#include "core/cloud/cloud_config.h"
#include "core/database/connection.h"
#include "core/services/pending_changes.h"
#include "core/shell/app_config.h"
#include "core/shell/app_version.h"
#include "core/shell/paths.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/planner/planner_theme.h"
#include "gui/settings/data_tools_view.h"
#include "gui/settings/flow_layout.h"
#include "gui/settings/preference_row.h"
#include "gui/settings/settings_card.h"
#include "gui/shell/appearance.h"
#include "gui/shell/icon_font.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace vantorelle::settings {

using namespace planner_theme;

namespace {

// This is the fixed width of the navigation frame; the pages take all remaining width.
constexpr int NAV_WIDTH = 252;
constexpr int NAV_ICON_SIZE = 16;
constexpr int BUTTON_ICON_SIZE = 14;
// Wide enough for "Domyślny folder systemowy" and a short path.
constexpr int FOLDER_CONTROL_WIDTH = 280;

// Installed cuts of these families may be chosen, in this order.
const QStringList& _font_candidates()
{
    // The list is built once on first use; its order is the order in which installed families
    // appear in the font combo.
    static const QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
                                      QStringLiteral("Verdana")};
    return families;
}

// The text that tells the missing-key refusal of the import apart.
const QString& _missing_key_marker()
{
    // This text is searched for in a CloudSetupError message during import to tell the missing-key
    // refusal apart from every other setup error.
    static const QString marker = QStringLiteral("Nie znaleziono klucza");
    return marker;
}

QString _error_text(const std::exception& error)
{
    // Each known cloud error type supplies its own message(); any other exception falls back to
    // what(), decoded as UTF-8.
    if (const auto* setup = dynamic_cast<const CloudSetupError*>(&error)) {
        return setup->message();
    }
    if (const auto* config = dynamic_cast<const CloudConfigError*>(&error)) {
        return config->message();
    }
    if (const auto* write = dynamic_cast<const CloudFileWriteError*>(&error)) {
        return write->message();
    }
    return QString::fromUtf8(error.what());
}

void _repolish(QWidget* widget)
{
    // Changing a dynamic property such as active does not restyle a widget by itself; unpolish
    // followed by polish makes the stylesheet's property selectors match again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QLabel* _label(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

// The glyph is rendered and displayed at the same 14px, so the icon is not rescaled.
QPushButton* _button(const QString& text, const QString& glyph, const QColor& glyph_color, QWidget* parent = nullptr)
{
    auto* button = new QPushButton(text, parent);
    button->setIcon(icon_font::icon(glyph, glyph_color, BUTTON_ICON_SIZE));
    button->setIconSize(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString _view_style()
{
    // The multi-argument arg fills %1 to %11 in order: %1 ACCENT, %2 INK, %3 MUTED, %4 SURFACE, %5
    // LINE, %6 FAINT, %7 TEXT, %8 LINE_SOFT, %9 ACCENT_SOFT, %10 ACCENT_DARK, %11 ACCENT_LINE.
    // This one sheet styles the card, row and navigation object names used throughout the view.
    return QStringLiteral(
               "QWidget#settingsView { background: #f4f7f5; }"
               "QScrollArea#settingsPage { background: transparent; border: none; }"
               "QWidget#settingsPageContent { background: transparent; }"
               "QLabel#settingsCaption { color: %1; font-size: 10px; font-weight: 800; }"
               "QLabel#settingsTitle { color: %2; font-size: 27px; font-weight: 800; }"
               "QLabel#settingsSubtitle { color: %3; font-size: 12px; }"
               "QFrame#settingsNav { background: %4; border: 1px solid %5; border-radius: 14px; }"
               "QLabel#settingsNavCaption { color: %3; font-size: 10px; font-weight: 800; }"
               "QLabel#settingsNavNote { color: %6; font-size: 11px; }"
               "QPushButton[class=\"settingsNavBtn\"] { background: transparent; color: %7; border: none;"
               " border-radius: 9px; text-align: left; padding: 9px 12px; font-size: 13px; font-weight: 500; }"
               "QPushButton[class=\"settingsNavBtn\"]:hover { background: %8; }"
               "QPushButton[class=\"settingsNavBtn\"][active=\"true\"] { background: %9; color: %10;"
               " font-weight: 700; }"
               "QLabel#settingsPageTitle { color: %2; font-size: 20px; font-weight: 800; }"
               "QLabel#settingsPageSubtitle { color: %3; font-size: 11px; }"
               "QFrame#settingsCard { background: %4; border: 1px solid %5; border-radius: 14px; }"
               "QLabel#settingsCardTile { background: %9; border-radius: 10px; }"
               "QLabel#settingsCardTitle { color: %2; font-size: 14px; font-weight: 700; }"
               "QLabel#settingsCardDescription { color: %3; font-size: 12px; }"
               "QFrame#preferenceRow { background: transparent; border: none; border-top: 1px solid %8; }"
               "QLabel#preferenceTitle { color: %2; font-size: 13px; font-weight: 600; }"
               "QLabel#preferenceDescription { color: %3; font-size: 11px; }"
               "QLabel#mealGridHead { color: %3; font-size: 11px; font-weight: 700; }"
               "QLabel#mealName { color: %7; font-size: 13px; }"
               "QLabel#settingsNote { color: %3; font-size: 11px; }"
               "QLabel#runtimeCaption { color: %3; font-size: 12px; }"
               "QLabel#runtimeValue { color: %2; font-size: 12px; font-weight: 600; }"
               "QLabel#appVersionLabel { color: %2; font-size: 17px; font-weight: 800; }"
               "QLabel#updateStatusLabel { color: %7; font-size: 12px; }"
               "QLabel#documentSummary { color: %7; font-size: 12px; }"
               "QFrame#settingsFooter { background: transparent; border: none; }"
               "QCheckBox { color: %7; font-size: 13px; spacing: 8px; }"
               "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid #cbd5e1; border-radius: 5px;"
               " background: %4; }"
               "QCheckBox::indicator:hover { border: 1px solid %1; }"
               "QCheckBox::indicator:checked { background: %1; border: 1px solid %1;"
               " image: url(:/vantorelle/assets/ui/check_white.png); }"
               "QCheckBox::indicator:disabled { background: %8; border: 1px solid %5; }"
               "QCheckBox::indicator:checked:disabled { background: %11; border: 1px solid %11; }")
        .arg(ACCENT, INK, MUTED, SURFACE, LINE, FAINT, TEXT, LINE_SOFT, ACCENT_SOFT, ACCENT_DARK, ACCENT_LINE);
}

} // namespace

const QList<SettingsView::Category>& SettingsView::CATEGORIES()
{
    // An index into this list is also the page index in m_pages, because _build adds the pages in
    // this order. show_category compares the key against "data" to hide the footer.
    static const QList<Category> categories{
        {QStringLiteral("meals"), QStringLiteral("Posiłki"), QStringLiteral("utensils")},
        {QStringLiteral("exports"), QStringLiteral("Dokumenty i eksport"), QStringLiteral("file-export")},
        {QStringLiteral("appearance"), QStringLiteral("Wygląd"), QStringLiteral("paint-brush")},
        {QStringLiteral("cloud"), QStringLiteral("Synchronizacja"), QStringLiteral("cloud")},
        {QStringLiteral("application"), QStringLiteral("Aplikacja"), QStringLiteral("sliders-h")},
        {QStringLiteral("data"), QStringLiteral("Dane i kopie"), QStringLiteral("database")},
    };
    return categories;
}

// These status texts are shared statics, created on first use and returned by reference.
const QString& SettingsView::UPDATES_UNAVAILABLE_TEXT()
{
    static const QString text = QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji.");
    return text;
}

const QString& SettingsView::UPDATE_NOT_CHECKED_TEXT()
{
    static const QString text = QStringLiteral("Stan aktualizacji nie został jeszcze sprawdzony.");
    return text;
}

const QString& SettingsView::UPDATE_CHECKING_TEXT()
{
    static const QString text = QStringLiteral("Sprawdzanie dostępności aktualizacji…");
    return text;
}

SettingsView::SettingsView(QWidget* parent)
    : QWidget(parent)
{
    // This default opens the folder in the system file browser through a local-file URL.
    m_open_folder = [](const QString& dir) { QDesktopServices::openUrl(QUrl::fromLocalFile(dir)); };
    // The single-shot timer, parented to the view, clears the "✓ Zapisano" notice SAVED_NOTICE_MS
    // after a save.
    m_saved_notice_timer = new QTimer(this);
    m_saved_notice_timer->setSingleShot(true);
    m_saved_notice_timer->setInterval(SAVED_NOTICE_MS);
    connect(m_saved_notice_timer, &QTimer::timeout, this, &SettingsView::_clear_saved_notice);

    // The order matters: _build creates every control, _load_settings needs them to fill in
    // values, and show_category(0) selects the first page and gives the navigation buttons their
    // icons.
    _build();
    _load_settings();
    show_category(0);
}

SettingsView::~SettingsView() = default;

// ---- layout -----------------------------------------------------------------

void SettingsView::_build()
{
    setObjectName(QStringLiteral("settingsView"));
    setAttribute(Qt::WA_StyledBackground, true);
    // One stylesheet on the view cascades to every child by object name, including the
    // SettingsCard and PreferenceRow frames built in other files.
    setStyleSheet(_view_style());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(32, 26, 32, 24);
    root->setSpacing(18);
    root->addWidget(_build_header());

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);
    body->addWidget(_build_navigation());

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(12);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    m_pages->setStyleSheet(QStringLiteral("QStackedWidget#settingsPages { background: transparent; }"));
    // These must stay in CATEGORIES order, or the navigation buttons would open the wrong pages.
    m_pages->addWidget(_build_meals_page());
    m_pages->addWidget(_build_exports_page());
    m_pages->addWidget(_build_appearance_page());
    m_pages->addWidget(_build_cloud_page());
    m_pages->addWidget(_build_application_page());
    m_pages->addWidget(_build_data_page());
    right->addWidget(m_pages, 1);
    right->addWidget(_build_footer());
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    // Pop-up lists stay readable under any system theme before the window
    // first applies the appearance.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        appearance::style_combo_popup(combo);
    }
}

QWidget* SettingsView::_build_header()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    QLabel* caption = _label(QStringLiteral("PREFERENCJE APLIKACJI"), QStringLiteral("settingsCaption"), header);
    QFont caption_font = caption->font();
    caption_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(caption_font);
    texts->addWidget(caption);
    texts->addWidget(_label(QStringLiteral("Ustawienia"), QStringLiteral("settingsTitle"), header));
    QLabel* subtitle = _label(QStringLiteral("Dostosuj sposób liczenia, eksportowania i wyświetlania danych."),
                              QStringLiteral("settingsSubtitle"), header);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // The save state starts empty; _set_save_state later switches it between nothing, amber
    // "Niezapisane zmiany" and green "✓ Zapisano".
    m_save_state = _label(QString(), QStringLiteral("settingsSaveState"), header);
    m_save_state->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    _set_save_state(QString(), GREEN_DARK);
    row->addWidget(m_save_state, 0, Qt::AlignRight | Qt::AlignBottom);
    return header;
}

QFrame* SettingsView::_build_navigation()
{
    auto* nav = new QFrame(this);
    nav->setObjectName(QStringLiteral("settingsNav"));
    nav->setAttribute(Qt::WA_StyledBackground, true);
    nav->setFixedWidth(NAV_WIDTH);
    auto* column = new QVBoxLayout(nav);
    column->setContentsMargins(14, 18, 14, 16);
    column->setSpacing(4);

    QLabel* caption = _label(QStringLiteral("KATEGORIE"), QStringLiteral("settingsNavCaption"), nav);
    QFont caption_font = caption->font();
    caption_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(caption_font);
    caption->setContentsMargins(8, 0, 0, 8);
    column->addWidget(caption);

    for (int index = 0; index < CATEGORIES().size(); ++index) {
        const Category& category = CATEGORIES().at(index);
        auto* button = new QPushButton(QStringLiteral("  ") + category.label, nav);
        // The class property matches the stylesheet's settingsNavBtn selectors, and
        // _restyle_navigation reads glyph back to recolour the icon.
        button->setProperty("class", QStringLiteral("settingsNavBtn"));
        button->setProperty("category", category.key);
        button->setProperty("glyph", category.glyph);
        // No icon is set here; each button gets its icon from _restyle_navigation during the first
        // show_category.
        button->setProperty("active", false);
        button->setIconSize(QSize(NAV_ICON_SIZE, NAV_ICON_SIZE));
        button->setCursor(Qt::PointingHandCursor);
        // The index is captured by value, so each button opens its own page.
        connect(button, &QPushButton::clicked, this, [this, index] { show_category(index); });
        m_nav_buttons.append(button);
        column->addWidget(button);
    }
    column->addStretch(1);

    QLabel* note = _label(QStringLiteral("Opcje są zapisywane lokalnie na tym komputerze."),
                          QStringLiteral("settingsNavNote"), nav);
    note->setWordWrap(true);
    note->setContentsMargins(8, 0, 0, 0);
    column->addWidget(note);
    return nav;
}

QFrame* SettingsView::_build_footer()
{
    // The footer is kept in a member so show_category can hide it on the data page, which saves
    // nothing through this button.
    m_footer = new QFrame(this);
    m_footer->setObjectName(QStringLiteral("settingsFooter"));
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_restart_notice = _label(QString(), QStringLiteral("settingsRestartNotice"), m_footer);
    m_restart_notice->setWordWrap(true);
    m_restart_notice->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(AMBER));
    row->addWidget(m_restart_notice, 1, Qt::AlignVCenter);

    m_save_button = _button(QStringLiteral("  Zapisz zmiany"), QStringLiteral("check"), Qt::white, m_footer);
    m_save_button->setObjectName(QStringLiteral("successBtn"));
    m_save_button->setStyleSheet(SUCCESS_BTN_QSS
                                 + QStringLiteral("QPushButton:disabled { background: #a7d7c8; color: #eef9f5; }"));
    // The button stays disabled until an edit marks the view dirty.
    m_save_button->setEnabled(false);
    connect(m_save_button, &QPushButton::clicked, this, &SettingsView::save_settings);
    row->addWidget(m_save_button, 0, Qt::AlignVCenter);
    return m_footer;
}

// Returns the page's scroll area and passes the content column back through the out-parameter.
// Callers take column->parentWidget() as the parent for their cards.
QWidget* SettingsView::_page(const QString& title, const QString& subtitle, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is created without a parent; setWidget hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsPageContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 4);
    layout->setSpacing(14);

    auto* heading = new QVBoxLayout();
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(4);
    heading->addWidget(_label(title, QStringLiteral("settingsPageTitle"), content));
    QLabel* sub = _label(subtitle, QStringLiteral("settingsPageSubtitle"), content);
    sub->setWordWrap(true);
    heading->addWidget(sub);
    layout->addLayout(heading);

    scroll->setWidget(content);
    // Both backgrounds are left unfilled so the view's own background shows through the page.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    *column = layout;
    return scroll;
}

QComboBox* SettingsView::_combo(const QList<std::pair<QString, QString>>& entries)
{
    auto* combo = new QComboBox(this);
    for (const auto& [label, value] : entries) {
        combo->addItem(label, value);
    }
    combo->setCursor(Qt::PointingHandCursor);
    // Every combo marks the view dirty on a new selection; while loading, _mark_dirty returns
    // early.
    connect(combo, &QComboBox::currentIndexChanged, this, &SettingsView::_mark_dirty);
    return combo;
}

QCheckBox* SettingsView::_check_box(const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setCursor(Qt::PointingHandCursor);
    // Every check box marks the view dirty when toggled, under the same loading guard as the
    // combos.
    connect(box, &QCheckBox::toggled, this, &SettingsView::_mark_dirty);
    return box;
}

QWidget* SettingsView::_build_meals_page()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = _page(QStringLiteral("Posiłki i sposób liczenia"),
                          QStringLiteral("Określ, które posiłki są używane i dla których liczba osób pochodzi z dnia "
                                         "poprzedniego."),
                          &column);
    // A layout's parentWidget is the widget it manages, here the page's content widget.
    QWidget* content = column->parentWidget();

    auto* card = new SettingsCard(QStringLiteral("Aktywne posiłki"),
                                  QStringLiteral("Wyłączony posiłek znika z planera, podsumowania i eksportów."),
                                  QString(), content);
    auto* grid_widget = new QWidget(card);
    grid_widget->setObjectName(QStringLiteral("mealGrid"));
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    const QStringList heads{QStringLiteral("Posiłek"), QStringLiteral("Aktywny"),
                            QStringLiteral("Licz wg dnia poprzedniego")};
    for (int c = 0; c < heads.size(); ++c) {
        grid->addWidget(_label(heads.at(c), QStringLiteral("mealGridHead"), grid_widget), 0, c);
    }
    int row = 1;
    // Row 0 holds the headings, so the meals fill rows 1 onward in ALL_MEAL_TYPES order.
    for (MealTypeEnum meal : ALL_MEAL_TYPES) {
        grid->addWidget(_label(meal_display(meal), QStringLiteral("mealName"), grid_widget), row, 0);
        QCheckBox* active = _check_box(QString());
        // The meal's name is part of each object name, so every box can be found individually.
        active->setObjectName(QStringLiteral("mealActive_%1").arg(meal_name(meal)));
        QCheckBox* previous = _check_box(QString());
        previous->setObjectName(QStringLiteral("mealPreviousDay_%1").arg(meal_name(meal)));
        // This connection comes on top of the _mark_dirty connection made in _check_box; unticking
        // a meal also clears and disables its previous-day box.
        connect(active, &QCheckBox::toggled, this, [this, meal](bool checked) { _on_active_toggled(meal, checked); });
        grid->addWidget(active, row, 1);
        grid->addWidget(previous, row, 2);
        // Both maps are keyed by meal, and _load_settings, _on_active_toggled and save_settings
        // look the boxes up through them.
        m_active_boxes.insert(meal, active);
        m_previous_day_boxes.insert(meal, previous);
        ++row;
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    card->body()->addWidget(grid_widget);
    column->addWidget(card);

    QLabel* example = _label(QStringLiteral("Przykład: śniadanie w piątek korzysta z liczby osób wpisanej dla "
                                            "czwartku. Pozostałe posiłki korzystają z liczby osób dla bieżącego "
                                            "dnia."),
                             QStringLiteral("settingsNote"), content);
    example->setWordWrap(true);
    column->addWidget(example);
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::_build_exports_page()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = _page(QStringLiteral("Dokumenty i eksport"),
                          QStringLiteral("Ustal wspólny sposób zapisywania PDF i arkuszy Excel we wszystkich "
                                         "modułach."),
                          &column);
    QWidget* content = column->parentWidget();

    auto* files = new SettingsCard(QStringLiteral("Zapisywanie plików"), QString(), QStringLiteral("folder-open"),
                                   content);
    // The folder on its own line, the two buttons under it: the path stays
    // readable on narrow windows.
    auto* folder = new QWidget;
    folder->setObjectName(QStringLiteral("exportDirectoryControl"));
    auto* folder_column = new QVBoxLayout(folder);
    folder_column->setContentsMargins(0, 0, 0, 0);
    folder_column->setSpacing(6);
    m_export_directory = new QLineEdit(folder);
    m_export_directory->setObjectName(QStringLiteral("exportDirectoryEdit"));
    m_export_directory->setPlaceholderText(QStringLiteral("Domyślny folder systemowy"));
    connect(m_export_directory, &QLineEdit::textChanged, this, &SettingsView::_mark_dirty);
    folder_column->addWidget(m_export_directory);
    auto* folder_buttons = new QHBoxLayout();
    folder_buttons->setContentsMargins(0, 0, 0, 0);
    folder_buttons->setSpacing(6);
    folder_buttons->addStretch(1);
    m_choose_directory = new QPushButton(QStringLiteral("Wybierz…"), folder);
    m_choose_directory->setCursor(Qt::PointingHandCursor);
    connect(m_choose_directory, &QPushButton::clicked, this, &SettingsView::_choose_export_directory);
    folder_buttons->addWidget(m_choose_directory);
    m_clear_directory = new QPushButton(QStringLiteral("Wyczyść"), folder);
    m_clear_directory->setCursor(Qt::PointingHandCursor);
    // Clearing goes through QLineEdit::clear, which emits textChanged, so it marks the view dirty
    // like typing does.
    connect(m_clear_directory, &QPushButton::clicked, m_export_directory, &QLineEdit::clear);
    folder_buttons->addWidget(m_clear_directory);
    folder_column->addLayout(folder_buttons);
    // 280 is above PreferenceRow's 220 minimum, so the row keeps this width.
    folder->setMinimumWidth(FOLDER_CONTROL_WIDTH);
    files->body()->addWidget(new PreferenceRow(QStringLiteral("Domyślny folder"),
                                               QStringLiteral("Pierwsze miejsce proponowane przy zapisie dokumentu."),
                                               folder, files));

    m_remember_last = _check_box(QStringLiteral("Zapamiętuj ostatnio używany folder"));
    files->body()->addWidget(
        new PreferenceRow(QStringLiteral("Pamięć folderu"),
                          QStringLiteral("Kolejny eksport rozpocznie się w ostatnio wybranej lokalizacji."),
                          m_remember_last, files));

    // The second value of each pair is the stored data; _load_settings and _write_preferences use
    // only that data and never the label.
    m_open_after = _combo({{QStringLiteral("Pytaj po każdym eksporcie"), QStringLiteral("ask")},
                           {QStringLiteral("Otwórz zapisany plik"), QStringLiteral("file")},
                           {QStringLiteral("Otwórz folder"), QStringLiteral("folder")},
                           {QStringLiteral("Tylko zapisz"), QStringLiteral("none")}});
    files->body()->addWidget(
        new PreferenceRow(QStringLiteral("Po zakończeniu eksportu"),
                          QStringLiteral("Wspólne zachowanie dla jadłospisu, magazynu, zamówień i kuchni."),
                          m_open_after, files));
    column->addWidget(files);

    auto* documents = new SettingsCard(QStringLiteral("Dane na dokumentach"),
                                       QStringLiteral("Dane placówki są treścią dokumentów, dlatego edytuje się je w "
                                                      "osobnym, prostym oknie."),
                                       QStringLiteral("file-signature"), content);
    auto* summary_row = new QHBoxLayout();
    summary_row->setContentsMargins(0, 4, 0, 0);
    summary_row->setSpacing(12);
    m_document_summary = _label(QString(), QStringLiteral("documentSummary"), documents);
    m_document_summary->setWordWrap(true);
    summary_row->addWidget(m_document_summary, 1);
    m_edit_documents = _button(QStringLiteral("  Edytuj dane dokumentów"), QStringLiteral("pen"),
                               QColor(ACCENT_DARK), documents);
    m_edit_documents->setObjectName(QStringLiteral("editDocumentsBtn"));
    connect(m_edit_documents, &QPushButton::clicked, this, &SettingsView::edit_document_data);
    summary_row->addWidget(m_edit_documents, 0, Qt::AlignVCenter);
    documents->body()->addLayout(summary_row);
    column->addWidget(documents);
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::_build_appearance_page()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = _page(QStringLiteral("Wygląd i czytelność"),
                          QStringLiteral("Dopasuj Vantorelle do wielkości ekranu oraz sposobu pracy z rozbudowanymi "
                                         "tabelami."),
                          &column);
    QWidget* content = column->parentWidget();

    auto* interface = new SettingsCard(QStringLiteral("Interfejs"), QString(), QStringLiteral("desktop"), content);
    // The scale is stored as text, such as "110", which save_settings compares with the previously
    // stored value to decide on the restart notice.
    m_scale = _combo({{QStringLiteral("90% — mniejszy"), QStringLiteral("90")},
                      {QStringLiteral("100% — standardowy"), QStringLiteral("100")},
                      {QStringLiteral("110% — większy"), QStringLiteral("110")},
                      {QStringLiteral("125% — bardzo duży"), QStringLiteral("125")}});
    interface->body()->addWidget(new PreferenceRow(
        QStringLiteral("Skala całej aplikacji"),
        QStringLiteral("Skaluje tekst, pola, ikony i odstępy. Wymaga ponownego uruchomienia."), m_scale, interface));

    QList<std::pair<QString, QString>> fonts;
    // Only installed families are offered, matched without regard to case. If none of the
    // candidates is installed, a single system-font entry is offered instead, with "Segoe UI" as
    // its stored value.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : _font_candidates()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            fonts.append({family, family});
        }
    }
    if (fonts.isEmpty()) {
        fonts.append({QStringLiteral("Czcionka systemowa"), QStringLiteral("Segoe UI")});
    }
    m_font = _combo(fonts);
    interface->body()->addWidget(new PreferenceRow(QStringLiteral("Krój pisma"),
                                                   QStringLiteral("Zmienia rodzinę czcionki w całej aplikacji."),
                                                   m_font, interface));

    m_density = _combo({{QStringLiteral("Kompaktowa"), QStringLiteral("compact")},
                        {QStringLiteral("Standardowa"), QStringLiteral("standard")},
                        {QStringLiteral("Wygodna"), QStringLiteral("comfortable")}});
    interface->body()->addWidget(
        new PreferenceRow(QStringLiteral("Gęstość interfejsu"),
                          QStringLiteral("Reguluje wysokość wierszy, pól formularzy i przycisków nawigacji."),
                          m_density, interface));

    m_sidebar = _combo({{QStringLiteral("Wąskie menu"), QStringLiteral("compact")},
                        {QStringLiteral("Standardowe menu"), QStringLiteral("standard")},
                        {QStringLiteral("Szerokie menu"), QStringLiteral("wide")}});
    interface->body()->addWidget(new PreferenceRow(QStringLiteral("Szerokość menu bocznego"),
                                                   QStringLiteral("Szerszy wariant ułatwia czytanie nazw sekcji."),
                                                   m_sidebar, interface));
    column->addWidget(interface);

    auto* tables = new SettingsCard(QStringLiteral("Tabele"), QString(), QStringLiteral("table"), content);
    m_alternating_rows = _check_box(QStringLiteral("Delikatnie rozróżniaj naprzemienne wiersze"));
    tables->body()->addWidget(new PreferenceRow(QStringLiteral("Pasy wierszy"),
                                                QStringLiteral("Pomagają śledzić dane w szerokich zestawieniach."),
                                                m_alternating_rows, tables));
    m_table_grid = _check_box(QStringLiteral("Pokazuj linie oddzielające komórki"));
    tables->body()->addWidget(
        new PreferenceRow(QStringLiteral("Linie tabel"),
                          QStringLiteral("Zwiększają czytelność magazynu, zamówień i rozpiski kuchni."), m_table_grid,
                          tables));
    column->addWidget(tables);
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::_build_cloud_page()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = _page(QStringLiteral("Synchronizacja w chmurze"),
                          QStringLiteral("Kontroluj gotowość połączenia i sprawdzaj, kiedy dane zostały ostatnio "
                                         "przesłane."),
                          &column);
    QWidget* content = column->parentWidget();

    auto* card = new SettingsCard(QStringLiteral("Stan synchronizacji"), QString(), QStringLiteral("cloud"), content);
    m_cloud_status = _label(QString(), QStringLiteral("cloudStatusLabel"), card);
    m_cloud_status->setWordWrap(true);
    card->body()->addWidget(m_cloud_status);
    card->body()->addSpacing(10);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    grid->addWidget(_label(QStringLiteral("Ostatnia udana synchronizacja"), QStringLiteral("runtimeCaption"), card), 0,
                    0);
    m_last_sync = _label(QStringLiteral("—"), QStringLiteral("runtimeValue"), card);
    grid->addWidget(m_last_sync, 0, 1);
    grid->addWidget(_label(QStringLiteral("Zmiany oczekujące na wysłanie"), QStringLiteral("runtimeCaption"), card), 1,
                    0);
    m_pending_changes = _label(QStringLiteral("—"), QStringLiteral("runtimeValue"), card);
    grid->addWidget(m_pending_changes, 1, 1);
    grid->setColumnStretch(1, 1);
    card->body()->addLayout(grid);
    card->body()->addSpacing(14);

    // The buttons wrap on a narrow window instead of being cut off.
    auto* button_row = new QWidget(card);
    button_row->setObjectName(QStringLiteral("cloudButtons"));
    auto* buttons = new FlowLayout(8, button_row);
    m_sync_now = _button(QStringLiteral("  Synchronizuj teraz"), QStringLiteral("sync"), Qt::white, card);
    m_sync_now->setObjectName(QStringLiteral("primaryBtn"));
    // A click is forwarded straight to the sync_requested signal; the view itself runs no
    // synchronisation.
    connect(m_sync_now, &QPushButton::clicked, this, &SettingsView::sync_requested);
    buttons->addWidget(m_sync_now);
    m_import_cloud = _button(QStringLiteral("  Skonfiguruj chmurę"), QStringLiteral("key"), QColor(ACCENT_DARK), card);
    m_import_cloud->setObjectName(QStringLiteral("importCloudBtn"));
    connect(m_import_cloud, &QPushButton::clicked, this, &SettingsView::import_cloud_configuration);
    buttons->addWidget(m_import_cloud);
    m_config_folder =
        _button(QStringLiteral("  Folder konfiguracji"), QStringLiteral("folder-open"), QColor(ACCENT_DARK), card);
    m_config_folder->setObjectName(QStringLiteral("configFolderBtn"));
    connect(m_config_folder, &QPushButton::clicked, this, &SettingsView::_open_config_folder);
    buttons->addWidget(m_config_folder);
    card->body()->addWidget(button_row);
    column->addWidget(card);

    QLabel* note = _label(QStringLiteral("Prywatny klucz chmury jest przechowywany wyłącznie w lokalnym katalogu "
                                         "danych i nie jest dołączany do aktualizacji aplikacji."),
                          QStringLiteral("settingsNote"), content);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    // This runs during the build so the status has text before the first show; m_import_cloud must
    // already exist, because the refresh also sets its text.
    refresh_cloud_status();
    return page;
}

QWidget* SettingsView::_build_application_page()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = _page(QStringLiteral("Aplikacja i aktualizacje"),
                          QStringLiteral("Wybierz ekran startowy oraz sprawdź stan zainstalowanej wersji Vantorelle."),
                          &column);
    QWidget* content = column->parentWidget();

    auto* startup = new SettingsCard(QStringLiteral("Uruchamianie"), QString(), QStringLiteral("play-circle"), content);
    m_startup_view = _combo({{QStringLiteral("Pulpit"), QStringLiteral("dashboard")},
                             {QStringLiteral("Planer jadłospisów"), QStringLiteral("planner")},
                             {QStringLiteral("Magazyn"), QStringLiteral("warehouse")},
                             {QStringLiteral("Zamówienia"), QStringLiteral("orders")},
                             {QStringLiteral("Kuchnia"), QStringLiteral("kitchen")}});
    startup->body()->addWidget(
        new PreferenceRow(QStringLiteral("Ekran po uruchomieniu"),
                          QStringLiteral("Vantorelle otworzy wybrany moduł przy kolejnym starcie."), m_startup_view,
                          startup));
    m_auto_updates = _check_box(QStringLiteral("Automatycznie sprawdzaj dostępność nowych wersji"));
    startup->body()->addWidget(
        new PreferenceRow(QStringLiteral("Automatyczne aktualizacje"),
                          QStringLiteral("Sprawdzenie odbywa się w tle; instalacja zawsze wymaga potwierdzenia."),
                          m_auto_updates, startup));
    column->addWidget(startup);

    auto* version = new SettingsCard(QStringLiteral("Wersja i aktualizacje"), QString(), QStringLiteral("download"),
                                     content);
    // APP_VERSION is decoded from UTF-8 and shown after the application name.
    m_version = _label(QStringLiteral("Vantorelle ") + QString::fromUtf8(APP_VERSION),
                       QStringLiteral("appVersionLabel"), version);
    version->body()->addWidget(m_version);
    version->body()->addSpacing(4);
    m_update_status = _label(UPDATE_NOT_CHECKED_TEXT(), QStringLiteral("updateStatusLabel"), version);
    m_update_status->setWordWrap(true);
    version->body()->addWidget(m_update_status);
    version->body()->addSpacing(12);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    m_check_updates =
        _button(QStringLiteral("  Sprawdź aktualizacje"), QStringLiteral("sync"), QColor(ACCENT_DARK), version);
    m_check_updates->setObjectName(QStringLiteral("checkUpdatesBtn"));
    // The button reflects m_updates_supported as it is at build time; set_update_support changes
    // it afterwards.
    m_check_updates->setEnabled(m_updates_supported);
    connect(m_check_updates, &QPushButton::clicked, this, &SettingsView::check_for_updates);
    buttons->addWidget(m_check_updates);
    buttons->addStretch(1);
    version->body()->addLayout(buttons);
    column->addWidget(version);
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::_build_data_page()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The embedded form brings its own title, so this page has no _page heading; setWidget takes
    // ownership of the view.
    m_data_tools = new DataToolsView(true);
    scroll->setWidget(m_data_tools);
    scroll->viewport()->setAutoFillBackground(false);
    m_data_tools->setAutoFillBackground(false);
    return scroll;
}

// ---- navigation ---------------------------------------------------------------

int SettingsView::current_category() const
{
    // The current category is the stack's page index, which equals the CATEGORIES index.
    return m_pages->currentIndex();
}

void SettingsView::show_category(int index)
{
    // Out-of-range indexes are ignored; for example, -1 or 6 leave the page unchanged.
    if (index < 0 || index >= CATEGORIES().size()) {
        return;
    }
    m_pages->setCurrentIndex(index);
    // The footer is hidden on the "data" page only, because the data tools carry their own
    // buttons.
    m_footer->setVisible(CATEGORIES().at(index).key != QLatin1String("data"));
    _restyle_navigation();
}

void SettingsView::_restyle_navigation()
{
    const int current = current_category();
    for (int index = 0; index < m_nav_buttons.size(); ++index) {
        QPushButton* button = m_nav_buttons.at(index);
        const bool active = index == current;
        // Setting the property and repolishing switches the stylesheet between active and
        // inactive. The icon is re-rendered in ACCENT_DARK for the active button and MUTED for the
        // others.
        button->setProperty("active", active);
        button->setIcon(icon_font::icon(button->property("glyph").toString(),
                                        QColor(active ? ACCENT_DARK : MUTED), NAV_ICON_SIZE));
        _repolish(button);
    }
}

// ---- loading and change tracking ---------------------------------------------------

void SettingsView::_load_settings()
{
    // While m_loading is true, the setChecked, setText and setCurrentIndex calls below do not mark
    // the view dirty.
    m_loading = true;

    const QStringList active = app_config::active_meal_names();
    const QStringList breakfast = app_config::breakfast_meal_names();
    for (MealTypeEnum meal : ALL_MEAL_TYPES) {
        const bool is_active = active.contains(meal_name(meal));
        // Ticking the active box can fire _on_active_toggled, so the previous-day box is set only
        // afterwards, and its stored value wins.
        m_active_boxes.value(meal)->setChecked(is_active);
        QCheckBox* previous = m_previous_day_boxes.value(meal);
        previous->setChecked(breakfast.contains(meal_name(meal)));
        // A meal that is not active gets a disabled previous-day box, the same rule
        // _on_active_toggled keeps during editing.
        previous->setEnabled(is_active);
    }

    // A stored value that is not among a combo's entries leaves its first entry.
    const auto select = [](QComboBox* combo, const QString& value) {
        // For example, a stored scale of "115" has no entry, so the combo falls back to index 0,
        // "90%".
        const int index = combo->findData(value);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    };

    const QVariantMap exports = app_config::get_export_preferences();
    m_export_directory->setText(exports.value(QStringLiteral("directory")).toString());
    m_remember_last->setChecked(exports.value(QStringLiteral("remember_last")).toBool());
    select(m_open_after, exports.value(QStringLiteral("open_after")).toString());

    const QVariantMap look = app_config::get_appearance();
    select(m_scale, look.value(QStringLiteral("scale")).toString());
    select(m_font, look.value(QStringLiteral("font_family")).toString());
    select(m_density, look.value(QStringLiteral("density")).toString());
    select(m_sidebar, look.value(QStringLiteral("sidebar")).toString());
    m_alternating_rows->setChecked(look.value(QStringLiteral("alternating_rows")).toBool());
    m_table_grid->setChecked(look.value(QStringLiteral("table_grid")).toBool());

    const QVariantMap application = app_config::get_application_preferences();
    select(m_startup_view, application.value(QStringLiteral("startup_view")).toString());
    m_auto_updates->setChecked(application.value(QStringLiteral("auto_updates")).toBool());

    // Both summaries are refreshed with the controls, so a fresh view shows current values before
    // its first show.
    refresh_document_summary();
    refresh_runtime_status();

    m_loading = false;
    // Clearing the dirty state after loading disables the save button and empties the save-state
    // label.
    _set_dirty(false);
}

void SettingsView::_on_active_toggled(MealTypeEnum meal, bool active)
{
    QCheckBox* previous = m_previous_day_boxes.value(meal);
    // This guards against a meal that has no previous-day box.
    if (previous == nullptr) {
        return;
    }
    if (!active) {
        // Unticking the previous-day box emits its own toggled signal, which marks the view dirty
        // as well.
        previous->setChecked(false);
    }
    previous->setEnabled(active);
}

void SettingsView::_mark_dirty()
{
    // Signals fired while controls are being filled are ignored here.
    if (m_loading) {
        return;
    }
    _set_dirty(true);
}

void SettingsView::_set_dirty(bool dirty)
{
    m_dirty = dirty;
    m_save_button->setEnabled(dirty);
    if (dirty) {
        // A pending saved-notice timer is stopped, and the amber text replaces the tick at once.
        m_saved_notice_timer->stop();
        _set_save_state(QStringLiteral("Niezapisane zmiany"), AMBER);
    } else {
        _set_save_state(QString(), GREEN_DARK);
    }
}

void SettingsView::_set_save_state(const QString& text, const QString& color)
{
    m_save_state->setText(text);
    // Each call replaces the label's whole stylesheet, so only the colour differs between the
    // states.
    m_save_state->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(color));
}

void SettingsView::_clear_saved_notice()
{
    // An edit made meanwhile keeps its "Niezapisane zmiany".
    if (!m_dirty) {
        _set_save_state(QString(), GREEN_DARK);
    }
}

// ---- saving ---------------------------------------------------------------------

void SettingsView::save_settings()
{
    QStringList active;
    QStringList breakfast;
    for (MealTypeEnum meal : ALL_MEAL_TYPES) {
        // Inactive meals are skipped entirely, so a previous-day tick left on an inactive meal is
        // never saved.
        if (!m_active_boxes.value(meal)->isChecked()) {
            continue;
        }
        active.append(meal_name(meal));
        // Only an active meal counts with the previous day's census.
        if (m_previous_day_boxes.value(meal)->isChecked()) {
            breakfast.append(meal_name(meal));
        }
    }
    // At least one active meal is required. Saving stops on the meals page, nothing is written and
    // the dirty state is unchanged.
    if (active.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Brak aktywnych posiłków"),
                             QStringLiteral("Pozostaw przynajmniej jeden aktywny posiłek."));
        show_category(0);
        return;
    }

    // The stored scale is read before writing so the notice can compare old and new values. For
    // example, stored "100" and chosen "110" shows the notice, while "100" and "100" clears it.
    const QString previous_scale = app_config::get_appearance().value(QStringLiteral("scale")).toString();
    // On failure the method returns with the view still dirty and every edit still in the
    // controls.
    if (!_write_preferences(active, breakfast)) {
        return;
    }

    // Both signals are emitted after every successful save, whichever settings actually changed.
    emit appearance_changed();
    emit application_preferences_changed();

    _set_dirty(false);
    _set_save_state(QStringLiteral("✓ Zapisano"), GREEN_DARK);
    const QString scale = m_scale->currentData().toString();
    m_restart_notice->setText(scale != previous_scale
                                  ? QStringLiteral("Zmiana skali zadziała po ponownym uruchomieniu.")
                                  : QString());
    // The timer clears "✓ Zapisano" later, unless a new edit has made the view dirty again.
    m_saved_notice_timer->start();
}

bool SettingsView::_write_preferences(const QStringList& active, const QStringList& breakfast)
{
    // The refusal names the store's file so the user can check its permissions.
    const auto refuse = [this](const QString& where) {
        QMessageBox::critical(
            this, QStringLiteral("Nie udało się zapisać ustawień"),
            QStringLiteral("Magazyn preferencji tego komputera nie przyjmuje zapisu, dlatego ustawienia nie zostały "
                           "zapisane. Zmiany pozostały w oknie ustawień: sprawdź uprawnienia i zapisz je ponownie.\n\n%1")
                .arg(QDir::toNativeSeparators(where)));
    };
    QString location;
    {
        // A store that cannot be written is refused before the first key,
        // so no half of the settings is kept.
        const auto store = app_config::settings();
        location = store->fileName();
        // Writability is checked before any set_* call, so a read-only store receives no values at
        // all.
        if (!store->isWritable()) {
            refuse(location);
            return false;
        }
    }

    // Every preference group is written on each save, whether or not it changed.
    app_config::set_active_meals(active);
    app_config::set_breakfast_meals(breakfast);
    app_config::set_export_preferences({
        {QStringLiteral("directory"), m_export_directory->text()},
        {QStringLiteral("remember_last"), m_remember_last->isChecked()},
        {QStringLiteral("open_after"), m_open_after->currentData().toString()},
    });
    app_config::set_appearance({
        {QStringLiteral("scale"), m_scale->currentData().toString()},
        {QStringLiteral("font_family"), m_font->currentData().toString()},
        {QStringLiteral("density"), m_density->currentData().toString()},
        {QStringLiteral("sidebar"), m_sidebar->currentData().toString()},
        {QStringLiteral("alternating_rows"), m_alternating_rows->isChecked()},
        {QStringLiteral("table_grid"), m_table_grid->isChecked()},
    });
    app_config::set_application_preferences({
        {QStringLiteral("startup_view"), m_startup_view->currentData().toString()},
        {QStringLiteral("auto_updates"), m_auto_updates->isChecked()},
    });

    // A store that failed while writing (a full disk) still holds the
    // values in memory; the user is told that they did not reach the disk.
    const auto store = app_config::settings();
    // sync flushes to disk, and status then reports a write failure; the user sees the same
    // refusal as for a read-only store.
    store->sync();
    if (store->status() != QSettings::NoError) {
        refuse(location);
        return false;
    }
    return true;
}

// ---- documents --------------------------------------------------------------------

void SettingsView::refresh_document_summary()
{
    const QVariantMap facility = app_config::get_facility();
    QStringList parts;
    // Blank fields are skipped and the rest are joined with a middle dot. For example, name "A",
    // an empty unit and dietitian "B" give "A · B".
    for (const char* key : {"name", "unit", "dietitian"}) {
        const QString value = facility.value(QString::fromLatin1(key)).toString().trimmed();
        if (!value.isEmpty()) {
            parts.append(value);
        }
    }
    m_document_summary->setText(parts.isEmpty() ? QStringLiteral("Dane dokumentów nie zostały jeszcze uzupełnione.")
                                                : parts.join(QStringLiteral(" · ")));
}

void SettingsView::edit_document_data()
{
    // The dialog saves the facility data itself; the view stays as it was.
    if (edit_document_settings(this)) {
        // The summary is re-read from app_config only when the dialog reports that it saved.
        refresh_document_summary();
    }
}

void SettingsView::_choose_export_directory()
{
    // The dialog starts at the folder currently typed in the field. Cancelling leaves the field as
    // it is; a new choice goes through setText and marks the view dirty.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Wybierz domyślny folder eksportów"),
                                                             m_export_directory->text());
    if (!chosen.isEmpty()) {
        m_export_directory->setText(chosen);
    }
}

// ---- cloud ---------------------------------------------------------------------------

void SettingsView::_set_cloud_status(const QString& text, const QString& color, const QString& tooltip)
{
    m_cloud_status->setText(text);
    m_cloud_status->setToolTip(tooltip);
    m_cloud_status->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(color));
}

void SettingsView::refresh_cloud_status()
{
    try {
        // A ready configuration shows its project id in green and turns the import button into a
        // change button; otherwise the amber text carries why_not_ready as its tooltip.
        const CloudConfig config = cloud_config::load_config(true);
        if (config.is_ready()) {
            _set_cloud_status(QStringLiteral("● Chmura gotowa · projekt %1").arg(config.project_id), GREEN_DARK,
                              QString());
            m_import_cloud->setText(QStringLiteral("  Zmień konfigurację"));
        } else {
            _set_cloud_status(QStringLiteral("● Tryb lokalny · chmura wymaga konfiguracji"), AMBER,
                              config.why_not_ready());
            m_import_cloud->setText(QStringLiteral("  Skonfiguruj chmurę"));
        }
    } catch (const std::exception& error) {
        // Any failure to read the configuration shows red status text, with the error's message in
        // the tooltip.
        _set_cloud_status(QStringLiteral("● Nie można sprawdzić konfiguracji chmury"), RED_DARK, _error_text(error));
    }
}

void SettingsView::refresh_runtime_status(const std::optional<QString>& current_status)
{
    // The stored time of the last successful sync is shown as it is; an empty value shows a
    // not-yet-synchronised text.
    const QString last_success = app_config::get_sync_runtime().value(QStringLiteral("last_success")).toString();
    m_last_sync->setText(last_success.isEmpty() ? QStringLiteral("Jeszcze nie synchronizowano") : last_success);

    QString pending = QStringLiteral("—");
    try {
        // A session is opened just for the count and closed once it is read.
        db::Session session;
        const int count = pending_changes::count_pending_changes(session);
        session.close();
        pending = QString::number(count);
    } catch (...) {
        // An unreadable database shows the dash; the view stays usable.
    }
    m_pending_changes->setText(pending);

    // A given status changes only the tooltip; the status text and colour stay as they are.
    if (current_status.has_value()) {
        m_cloud_status->setToolTip(*current_status);
    }

    const QVariantMap update = app_config::get_update_runtime();
    const QString result = update.value(QStringLiteral("last_result")).toString();
    // Without a stored result, the update label keeps its current text, such as the not-checked or
    // unavailable message.
    if (!result.isEmpty()) {
        const QString checked = update.value(QStringLiteral("last_check")).toString();
        // Only the text: a check in progress keeps its disabled button.
        m_update_status->setText(checked.isEmpty() ? result : result + QStringLiteral(" · ") + checked);
    }
}

void SettingsView::set_sync_running()
{
    // Only the text and colour change; the tooltip stays until refresh_cloud_status sets the label
    // again.
    m_cloud_status->setText(QStringLiteral("● Synchronizacja w toku…"));
    m_cloud_status->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(ACCENT_DARK));
}

void SettingsView::_open_config_folder()
{
    QString dir;
    try {
        // Any std::exception from data_dir is shown with its what() text, and the folder opener is
        // not called.
        dir = paths::data_dir();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Brak folderu danych"), QString::fromUtf8(error.what()));
        return;
    }
    m_open_folder(dir);
}

void SettingsView::_cloud_import_failed(const QString& message)
{
    // The status is refreshed after the error box, so it shows whatever state the failed install
    // left.
    QMessageBox::critical(this, QStringLiteral("Nie udało się włączyć chmury"), message);
    refresh_cloud_status();
}

void SettingsView::import_cloud_configuration()
{
    const QString config_path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Wybierz konfigurację Firebase"), QString(),
        QStringLiteral("Konfiguracja Firebase (firebase_config.json);;Pliki JSON (*.json)"));
    if (config_path.isEmpty()) {
        return;
    }

    QMessageBox trust(QMessageBox::Question, QStringLiteral("Import konfiguracji chmury"),
                      QStringLiteral("Importuj konfigurację tylko na zaufanym komputerze. Prywatne pliki zostaną "
                                     "skopiowane do katalogu danych Vantorelle.\n\nCzy kontynuować?"),
                      QMessageBox::Yes | QMessageBox::No, this);
    // The buttons are relabelled, and No is both the default and the escape button, so Enter or
    // Esc declines the import.
    trust.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    trust.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    trust.setDefaultButton(QMessageBox::No);
    trust.setEscapeButton(QMessageBox::No);
    if (trust.exec() != QMessageBox::Yes) {
        return;
    }

    InstalledCloudConfiguration installed;
    try {
        // The inner try handles only the missing-key refusal; any other setup error is rethrown.
        // The second install call and the readiness check also fall through to the outer catch.
        try {
            installed = cloud_config::install_cloud_configuration(config_path);
        } catch (const CloudSetupError& error) {
            if (!error.message().contains(_missing_key_marker())) {
                throw;
            }
            // The configuration names no key that exists: ask for it once.
            const QString key_path =
                QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz prywatny klucz Firebase"),
                                             QFileInfo(config_path).absolutePath(),
                                             QStringLiteral("Klucz Firebase (*.json)"));
            // Cancelling the key dialog ends the import quietly, with no error box and no status
            // refresh.
            if (key_path.isEmpty()) {
                return;
            }
            installed = cloud_config::install_cloud_configuration(config_path, key_path);
        }
        // The configuration is reloaded after installing. If it is not ready, the import counts as
        // failed, with a generic text when no reason is given.
        const CloudConfig config = cloud_config::load_config(true);
        if (!config.is_ready()) {
            const QString reason = config.why_not_ready();
            _cloud_import_failed(reason.isEmpty() ? QStringLiteral("Konfiguracja nie jest kompletna.") : reason);
            return;
        }
    } catch (const std::exception& error) {
        _cloud_import_failed(_error_text(error));
        return;
    }

    // Only after a ready configuration is the status refreshed, the change signal emitted and the
    // installed project id reported.
    refresh_cloud_status();
    emit cloud_configuration_changed();
    QMessageBox::information(this, QStringLiteral("Chmura włączona"),
                             QStringLiteral("Konfiguracja projektu %1 została zainstalowana.").arg(installed.project_id));
}

// ---- updates ---------------------------------------------------------------------

void SettingsView::set_update_support(bool supported)
{
    m_updates_supported = supported;
    // The button is enabled only when updates are supported and no check is running.
    m_check_updates->setEnabled(supported && !m_update_checking);
    if (!supported) {
        // Turning support off replaces the status text; turning it on leaves the current text in
        // place.
        m_update_status->setText(UPDATES_UNAVAILABLE_TEXT());
    }
}

void SettingsView::set_update_status(const QString& text, bool checking)
{
    // The flag is remembered so a later set_update_support cannot re-enable the button while a
    // check is running.
    m_update_checking = checking;
    m_update_status->setText(text);
    m_check_updates->setEnabled(m_updates_supported && !checking);
}

void SettingsView::check_for_updates()
{
    // The button is disabled before the signal goes out; the host's reply through
    // set_update_status with checking false enables it again.
    set_update_status(UPDATE_CHECKING_TEXT(), true);
    emit update_check_requested();
}

// ---- showing -----------------------------------------------------------------------

void SettingsView::showEvent(QShowEvent* event)
{
    // The base handler runs first; the three refreshes then show current document, cloud and
    // runtime data each time the view appears.
    QWidget::showEvent(event);
    refresh_document_summary();
    refresh_cloud_status();
    refresh_runtime_status();
}

} // namespace vantorelle::settings
