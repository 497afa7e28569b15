/*
 * Turns the stored appearance preferences into application state: a process scale factor set
 * before start-up, one application style sheet built from a base sheet plus density and pop-up
 * rules, font substitutions and an application font with full Polish letters, the sidebar width,
 * and per-widget settings for combo pop-ups and tables. apply_runtime is the entry point after a
 * change: it installs the font fallbacks first, then rebuilds the sheet, then walks the widgets.
 * Every path reads the preferences again through app_config::get_appearance instead of caching
 * them. Unknown density or sidebar keys fall back to the "standard" row.
 */
#include "gui/shell/appearance.h"

#include "core/shell/app_config.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QRawFont>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

namespace vantorelle::appearance {

namespace {

// Letters a family must have before the interface may use it.
const QString& _polish_letters()
{
    // Built once on first call; the loop in _covers_polish checks each of these characters.
    static const QString letters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    return letters;
}

// Installed fallbacks with full Polish coverage, in order of preference.
// Both DejaVu families ship with Debian (fonts-dejavu-core); the condensed
// cut is about as wide as Segoe UI, for which the sidebar was laid out.
const QStringList& _polish_fallback_families()
{
    static const QStringList families{
        QStringLiteral("DejaVu Sans Condensed"),
        QStringLiteral("DejaVu Sans"),
        QStringLiteral("Noto Sans"),
        QStringLiteral("Liberation Sans"),
        QStringLiteral("Arial"),
    };
    return families;
}

// An empty name is never treated as installed, so every check built on this one rejects an empty
// family.
bool _is_installed(const QString& family)
{
    if (family.isEmpty()) {
        return false;
    }
    // The family list is queried again on each call; the comparison ignores case.
    const QStringList installed = QFontDatabase::families();
    return installed.contains(family, Qt::CaseInsensitive);
}

bool _covers_polish(const QString& family)
{
    if (!_is_installed(family)) {
        return false;
    }
    // Without font merging, Qt cannot borrow missing glyphs from another font, so
    // supportsCharacter reflects this family alone.
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Latin);
    // If Qt resolved the request to a different family, the requested one is not really available
    // and is rejected.
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) {
        return false;
    }
    for (const QChar ch : _polish_letters()) {
        if (!raw.supportsCharacter(ch)) {
            return false;
        }
    }
    return true;
}

// Returns the first family, in list order, that passes every check; an empty string when none
// does, which callers take as "change nothing".
QString _first_polish_fallback()
{
    for (const QString& family : _polish_fallback_families()) {
        if (_covers_polish(family)) {
            return family;
        }
    }
    return {};
}

// Families the sheet names that are missing (or lack Polish letters) are
// substituted by a family that has them, so no text ever falls back to a
// font without ą, ę, ł, ż. The application font follows the same choice
// for everything painted outside the style sheet.
void _install_font_fallbacks(const QString& preferred)
{
    // Font substitutions and the application font need a running GUI application.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    const QString fallback = _first_polish_fallback();
    if (fallback.isEmpty()) {
        return;
    }
    // The preferred family goes first, then the two families that the sheet's font declaration
    // names after it.
    QStringList requested{QStringLiteral("Segoe UI"), QStringLiteral("Arial")};
    if (!preferred.isEmpty()) {
        requested.prepend(preferred);
    }
    for (const QString& family : requested) {
        // Only missing families get substitutes. The fallback itself is skipped because it would
        // otherwise list itself as its own substitute. Earlier substitutions are removed first so
        // repeated calls do not pile up entries.
        if (!_is_installed(family) && family.compare(fallback, Qt::CaseInsensitive) != 0) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, _polish_fallback_families());
        }
    }
    // The application font follows the same choice as the sheet. It is only reset when the family
    // differs, which avoids a needless application-wide font change.
    const QString used = effective_font_family(preferred);
    if (!used.isEmpty()) {
        QFont font = QGuiApplication::font();
        if (font.family() != used) {
            font.setFamilies({used});
            QGuiApplication::setFont(font);
        }
    }
}

} // namespace

const QMap<QString, DensityRow>& _DENSITY()
{
    // Keyed by the density preference; density_row returns the "standard" row for any other key.
    static const QMap<QString, DensityRow> table{
        {QStringLiteral("compact"), {26, 36, QStringLiteral("8px 12px"), 28}},
        {QStringLiteral("standard"), {34, 44, QStringLiteral("12px 16px"), 34}},
        {QStringLiteral("comfortable"), {42, 50, QStringLiteral("14px 16px"), 40}},
    };
    return table;
}

const QMap<QString, int>& _SIDEBAR_WIDTH()
{
    // Sidebar widths in pixels; for example "compact" gives 210. Any other key gives the
    // "standard" width, 240.
    static const QMap<QString, int> table{
        {QStringLiteral("compact"), 210},
        {QStringLiteral("standard"), 240},
        {QStringLiteral("wide"), 282},
    };
    return table;
}

DensityRow density_row(const QString& density)
{
    // For example density_row("huge") or density_row("") returns the "standard" row.
    return _DENSITY().value(density, _DENSITY().value(QStringLiteral("standard")));
}

int sidebar_width(const QString& sidebar)
{
    return _SIDEBAR_WIDTH().value(sidebar, _SIDEBAR_WIDTH().value(QStringLiteral("standard")));
}

QString base_stylesheet()
{
    // Built once and returned by value on each call. stylesheet_for_preferences takes it as its
    // base text.
    static const QString sheet = QString::fromUtf8(R"QSS(
/* Base text and window */
QWidget {
    color: #1e293b;
    font-size: 13px;
    font-family: 'Segoe UI', -apple-system, BlinkMacSystemFont, Roboto, sans-serif;
}
QMainWindow, QStackedWidget {
    background-color: #f4f7f5;
}
QLabel, QCheckBox, QRadioButton {
    background: transparent;
}
QCheckBox, QRadioButton {
    spacing: 8px;
}
QToolTip {
    background-color: #1e293b;
    color: #f1f5f9;
    border: none;
    border-radius: 6px;
    padding: 6px 8px;
}

/* Default buttons */
QPushButton {
    background-color: #ffffff;
    color: #1e293b;
    border: 1px solid #e2e8f0;
    border-radius: 8px;
    padding: 7px 14px;
}
QPushButton:hover {
    background-color: #f8fafc;
    border-color: #cbd5e1;
}
QPushButton:pressed {
    background-color: #f1f5f9;
}
QPushButton:disabled {
    background-color: #f8fafc;
    color: #94a3b8;
}
QPushButton#primaryBtn, QPushButton[class="primaryBtn"] {
    background-color: #0d9488;
    color: #ffffff;
    border: none;
    font-weight: 600;
}
QPushButton#primaryBtn:hover, QPushButton[class="primaryBtn"]:hover {
    background-color: #0f766e;
}
QPushButton#successBtn, QPushButton[class="successBtn"] {
    background-color: #059669;
    color: #ffffff;
    border: none;
    font-weight: 600;
}
QPushButton#successBtn:hover, QPushButton[class="successBtn"]:hover {
    background-color: #047857;
}
QPushButton#dangerBtn, QPushButton[class="dangerBtn"] {
    background-color: #ef4444;
    color: #ffffff;
    border: none;
    font-weight: 600;
}
QPushButton#dangerBtn:hover, QPushButton[class="dangerBtn"]:hover {
    background-color: #dc2626;
}
QPushButton#primaryBtn:disabled, QPushButton[class="primaryBtn"]:disabled,
QPushButton#successBtn:disabled, QPushButton[class="successBtn"]:disabled,
QPushButton#dangerBtn:disabled, QPushButton[class="dangerBtn"]:disabled {
    background-color: #cbd5e1;
    color: #f8fafc;
}

/* Sidebar */
QWidget#sidebar {
    background-color: #122019;
}
QLabel#sidebarLogo {
    color: #f1f5f9;
    font-size: 20px;
    font-weight: bold;
}
QWidget#sidebarSeparator {
    background-color: #1f3329;
    min-height: 1px;
    max-height: 1px;
}
QLabel#sidebarVersion {
    color: #475569;
    font-size: 11px;
}
QScrollArea#sidebarNavScroll, QWidget#sidebarNavContainer, QWidget#operationsSubmenu {
    background: transparent;
    border: none;
}
QScrollArea#sidebarNavScroll > QWidget > QWidget#sidebarNavContainer {
    background: transparent;
}
QPushButton[class="sidebarBtn"] {
    background-color: transparent;
    color: #94a3b8;
    text-align: left;
    border: none;
    border-radius: 8px;
    font-size: 14px;
    padding: 12px 16px;
}
QPushButton[class="sidebarBtn"]:hover {
    background-color: #1f3329;
    color: #e2e8f0;
}
QPushButton[class="sidebarBtn"]:disabled {
    background-color: transparent;
    color: #475569;
}
QPushButton[class="sidebarBtn"][active="true"] {
    background-color: #0d9488;
    color: #ffffff;
    font-weight: 600;
}
QPushButton[class="sidebarSubBtn"] {
    background-color: transparent;
    color: #94a3b8;
    text-align: left;
    border: none;
    border-left: 2px solid #294238;
    border-radius: 0px;
    font-size: 12px;
    padding: 8px 12px;
}
QPushButton[class="sidebarSubBtn"]:hover {
    background-color: #1b3027;
    border-left: 2px solid #5eead4;
}
QPushButton[class="sidebarSubBtn"][active="true"] {
    background-color: #164e45;
    color: #ffffff;
    border-left: 2px solid #2dd4bf;
    font-weight: bold;
}
QPushButton[class="updateBtn"] {
    background-color: #d97706;
    color: #ffffff;
    font-weight: bold;
    text-align: left;
    border: none;
    border-radius: 8px;
    padding: 10px 14px;
}
QPushButton[class="updateBtn"]:hover {
    background-color: #b45309;
}
QPushButton[class="updateBtn"]:disabled {
    background-color: #92400e;
    color: #fed7aa;
}

/* Tables */
QTableView, QTableWidget {
    background-color: #ffffff;
    alternate-background-color: #f8fafc;
    border: 1px solid #e2e8f0;
    border-radius: 10px;
    font-size: 14px;
    gridline-color: #eef2f7;
    selection-background-color: #effaf6;
    selection-color: #0f766e;
}
QTableView::item:selected {
    background-color: #effaf6;
    color: #0f766e;
}
QHeaderView {
    background-color: #f4f7f5;
    border: none;
}
QHeaderView::section {
    background-color: #f4f7f5;
    color: #64748b;
    font-size: 11px;
    font-weight: 600;
    border: none;
    border-bottom: 1px solid #e2e8f0;
    border-right: 1px solid #eef2f7;
    padding: 6px 8px;
}
QTableCornerButton::section {
    background-color: #f4f7f5;
    border: none;
}
QTableView QLineEdit, QTableView QSpinBox, QTableView QDoubleSpinBox, QTableView QComboBox {
    background-color: #ffffff;
    border: 2px solid #0d9488;
    border-radius: 0px;
    padding: 0px 4px;
    min-height: 0px;
}

/* Inputs */
QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit, QTimeEdit, QTextEdit, QPlainTextEdit {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    border-radius: 8px;
    padding: 4px 8px;
    selection-background-color: #0d9488;
    selection-color: #ffffff;
}
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QDateEdit:focus,
QTimeEdit:focus, QTextEdit:focus, QPlainTextEdit:focus {
    border: 2px solid #0d9488;
    padding: 3px 7px;
}
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled, QDateEdit:disabled,
QTimeEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled {
    background-color: #f8fafc;
    color: #94a3b8;
}
QComboBox::drop-down {
    border: none;
    width: 24px;
}
QComboBox::down-arrow {
    image: url(:/vantorelle/assets/ui/chevron_down.png);
    width: 12px;
    height: 8px;
}

/* Lists, group boxes, tabs */
QListView, QListWidget, QTreeView, QTreeWidget, QTextBrowser {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    border-radius: 8px;
    outline: 0;
}
QListView::item:hover, QTreeView::item:hover {
    background-color: #f0fdfa;
}
QListView::item:selected, QTreeView::item:selected {
    background-color: #0d9488;
    color: #ffffff;
}
QGroupBox {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    border-radius: 10px;
    margin-top: 14px;
    padding: 12px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 12px;
    padding: 0px 4px;
    color: #0f766e;
    font-weight: 600;
}
QTabWidget::pane {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    border-radius: 8px;
    top: -1px;
}
QTabBar::tab {
    background-color: #f4f7f5;
    color: #64748b;
    border: 1px solid #e2e8f0;
    border-bottom: none;
    border-top-left-radius: 8px;
    border-top-right-radius: 8px;
    padding: 8px 16px;
    margin-right: 2px;
}
QTabBar::tab:hover {
    color: #1e293b;
}
QTabBar::tab:selected {
    background-color: #ffffff;
    color: #0f766e;
    border-bottom: 2px solid #0d9488;
    font-weight: 600;
}
QMenu {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    padding: 4px;
}
QMenu::item {
    padding: 6px 16px;
    border-radius: 4px;
}
QMenu::item:selected {
    background-color: #f0fdfa;
    color: #0f766e;
}

/* Calendar */
QCalendarWidget QWidget {
    alternate-background-color: #f8fafc;
}
QCalendarWidget QWidget#qt_calendar_navigationbar {
    background-color: #ffffff;
    border-bottom: 1px solid #e2e8f0;
}
QCalendarWidget QToolButton {
    background-color: transparent;
    color: #1e293b;
    border: none;
    border-radius: 6px;
    padding: 4px 8px;
    font-weight: 600;
}
QCalendarWidget QToolButton:hover {
    background-color: #f0fdfa;
    color: #0f766e;
}
QCalendarWidget QAbstractItemView {
    background-color: #ffffff;
    border: 1px solid #e2e8f0;
    selection-background-color: #0d9488;
    selection-color: #ffffff;
}

/* Progress bars */
QProgressBar {
    background-color: #e2e8f0;
    border: none;
    border-radius: 6px;
    min-height: 22px;
    max-height: 22px;
    text-align: center;
    color: #1e293b;
}
QProgressBar::chunk {
    background-color: #0d9488;
    border-radius: 6px;
}

/* Scroll bars */
QScrollBar:vertical {
    background: transparent;
    width: 8px;
    margin: 0px;
}
QScrollBar:horizontal {
    background: transparent;
    height: 8px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: #cbd5e1;
    border-radius: 4px;
    min-height: 30px;
}
QScrollBar::handle:horizontal {
    background: #cbd5e1;
    border-radius: 4px;
    min-width: 30px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: #94a3b8;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
}
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
    width: 0px;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical,
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {
    background: none;
}
QScrollArea#sidebarNavScroll QScrollBar:vertical {
    background: transparent;
    width: 5px;
    margin: 0px;
}
QScrollArea#sidebarNavScroll QScrollBar::handle:vertical {
    background: #315448;
    border-radius: 2px;
    min-height: 24px;
}
QScrollArea#sidebarNavScroll QScrollBar::handle:vertical:hover {
    background: #4b7164;
}

/* Dialogs and splitters */
QDialog, QMessageBox {
    background-color: #ffffff;
}
QSplitter::handle {
    background-color: transparent;
}
QSplitter::handle:hover {
    background-color: #0d9488;
}
)QSS");
    return sheet;
}

QString _combo_popup_rules(const QString& selector)
{
    // QString::arg replaces every %1, so the one selector prefixes all five rules. The same text
    // serves the global sheet and the per-view sheet in style_combo_popup.
    return QStringLiteral(
               "%1 {\n"
               "    background-color: #ffffff;\n"
               "    color: #1e293b;\n"
               "    border: 1px solid #cbd5e1;\n"
               "    padding: 4px;\n"
               "    outline: 0;\n"
               "}\n"
               "%1::item {\n"
               "    min-height: 30px;\n"
               "    padding: 5px 10px;\n"
               "}\n"
               "%1::item:hover {\n"
               "    background-color: #f0fdfa;\n"
               "    color: #0f766e;\n"
               "}\n"
               "%1::item:selected {\n"
               "    background-color: #ccfbf1;\n"
               "    color: #0f766e;\n"
               "}\n"
               "%1::item:disabled {\n"
               "    background-color: #f8fafc;\n"
               "    color: #94a3b8;\n"
               "}\n")
        .arg(selector);
}

void prepare_process_scale()
{
    // Does nothing at 100 %, or when the stored value is not one of the offered choices.
    const QString scale = app_config::get_appearance().value(QStringLiteral("scale")).toString();
    if (scale == QLatin1String("100") || !app_config::SCALE_CHOICES().contains(scale)) {
        return;
    }
    // A factor set in the environment always wins over the preference.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        return;
    }
    // Guards against a choice that is not a positive number.
    bool ok = false;
    const int percent = scale.toInt(&ok);
    if (!ok || percent <= 0) {
        return;
    }
    // For example "125" becomes QT_SCALE_FACTOR=1.25. Qt reads this variable when the application
    // starts, so it must be set before the QApplication exists.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100.0, 'g', 4));
}

QString sanitized_font_family(const QString& family)
{
    // Single quotes would end the quoted name; the other characters could
    // end the declaration or the rule of a family name written by hand.
    QString clean;
    // For example "  My'Font;  " becomes "MyFont": the quote and semicolon are dropped, and
    // simplified() trims the spaces and collapses any inner runs of white space.
    clean.reserve(family.size());
    for (const QChar ch : family) {
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('\\') || ch == QLatin1Char(';')
            || ch == QLatin1Char('{') || ch == QLatin1Char('}') || ch.category() == QChar::Other_Control) {
            continue;
        }
        clean.append(ch);
    }
    return clean.simplified();
}

QString effective_font_family(const QString& family)
{
    // Tries the cleaned preference first, then "Segoe UI", then the fallback list. It can return
    // an empty string when none of them has the letters.
    const QString preferred = sanitized_font_family(family);
    if (_covers_polish(preferred)) {
        return preferred;
    }
    if (_covers_polish(QStringLiteral("Segoe UI"))) {
        return QStringLiteral("Segoe UI");
    }
    return _first_polish_fallback();
}

QString stylesheet_for_preferences(const QString& base)
{
    const QVariantMap prefs = app_config::get_appearance();
    // An unknown or missing density gives the "standard" row.
    const DensityRow density = density_row(prefs.value(QStringLiteral("density")).toString());
    QString family = sanitized_font_family(prefs.value(QStringLiteral("font_family")).toString());
    // An installed family without the Polish letters (a symbol font, say)
    // is left out; the families after it take over. A missing family stays:
    // it is substituted by one with the letters.
    if (!family.isEmpty() && QGuiApplication::instance() != nullptr && _is_installed(family) && !_covers_polish(family)) {
        family.clear();
    }

    // For example "Foo" becomes "font-family: 'Foo', 'Segoe UI', Arial, sans-serif;". An empty
    // family leaves just "'Segoe UI', Arial, sans-serif".
    const QString chosen = family.isEmpty() ? QString() : QStringLiteral("'%1', ").arg(family);
    QString sheet = base;
    // QString::replace changes nothing if the base lacks the exact BASE_FONT_DECLARATION text, and
    // then the chosen family is not applied.
    sheet.replace(QString::fromLatin1(BASE_FONT_DECLARATION),
                  QStringLiteral("font-family: %1'Segoe UI', Arial, sans-serif;").arg(chosen));

    // Appended after the base sheet, so these rules win over base rules with the same selector.
    sheet += QStringLiteral(
                 "\n/* Density */\n"
                 "QPushButton[class=\"sidebarBtn\"] {\n"
                 "    min-height: %1px;\n"
                 "    padding: %2;\n"
                 "}\n"
                 "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {\n"
                 "    min-height: %3px;\n"
                 "}\n")
                 .arg(density.nav_min_height)
                 .arg(density.nav_padding)
                 .arg(density.input_min_height);
    sheet += QStringLiteral("\n/* Combo box pop-ups */\n");
    sheet += _combo_popup_rules(QStringLiteral("QComboBox QAbstractItemView"));
    return sheet;
}

void style_combo_popup(QComboBox* combo)
{
    if (combo == nullptr) {
        return;
    }
    QAbstractItemView* view = combo->view();
    if (view == nullptr) {
        return;
    }
    // The combo box's own menu delegate ignores ::item rules; a styled
    // delegate makes the pop-up rules (row height, hover colours) apply.
    if (qobject_cast<QStyledItemDelegate*>(view->itemDelegate()) == nullptr) {
        // The check keeps a styled delegate that is already there, so repeated calls do not
        // replace it. The new delegate is owned by the combo box.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    }
    // Set on the view itself, with a bare selector, so the rules hold even where the global
    // "QComboBox QAbstractItemView" rule does not reach the pop-up.
    view->setStyleSheet(_combo_popup_rules(QStringLiteral("QAbstractItemView")));
}

void apply_runtime(QApplication* app, QWidget* main_window)
{
    const QVariantMap prefs = app_config::get_appearance();

    if (app != nullptr) {
        // Substitutions and the application font are set before the sheet, so the new sheet
        // resolves its families against them.
        _install_font_fallbacks(sanitized_font_family(prefs.value(QStringLiteral("font_family")).toString()));
        // The base sheet is read from a property on the application; without it the current sheet
        // stays as it is.
        const QString base = app->property(BASE_STYLESHEET_PROPERTY).toString();
        if (!base.isEmpty()) {
            app->setStyleSheet(stylesheet_for_preferences(base));
        }
    }

    if (main_window != nullptr) {
        // The sidebar is found by object name, so its width only changes if such a child exists.
        if (auto* sidebar = main_window->findChild<QWidget*>(QStringLiteral("sidebar"))) {
            sidebar->setFixedWidth(sidebar_width(prefs.value(QStringLiteral("sidebar")).toString()));
        }
    }

    // A null main window makes apply_to_widgets walk every widget of the application.
    apply_to_widgets(main_window);
}

void keep_row_heights(QWidget* view)
{
    if (view != nullptr) {
        // The mark also covers descendants, because _keeps_row_heights walks up through the
        // parents.
        view->setProperty(KEEP_ROW_HEIGHTS_PROPERTY, true);
    }
}

namespace {

// Whether the table or a widget around it keeps its own row heights.
bool _keeps_row_heights(const QWidget* table)
{
    // Checks the table and then each ancestor, so marking a container exempts every table inside
    // it.
    for (const QWidget* widget = table; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->property(KEEP_ROW_HEIGHTS_PROPERTY).toBool()) {
            return true;
        }
    }
    return false;
}

} // namespace

void apply_to_widgets(QWidget* root)
{
    const QVariantMap prefs = app_config::get_appearance();
    const DensityRow density = density_row(prefs.value(QStringLiteral("density")).toString());
    // Both table options default to on when the preference has never been stored.
    const bool alternating = prefs.value(QStringLiteral("alternating_rows"), true).toBool();
    const bool grid = prefs.value(QStringLiteral("table_grid"), true).toBool();

    QList<QComboBox*> combos;
    QList<QTableView*> tables;
    if (root != nullptr) {
        combos = root->findChildren<QComboBox*>();
        tables = root->findChildren<QTableView*>();
        // findChildren leaves out the root itself, so a root that is itself a combo box or a table
        // is added here.
        if (auto* combo = qobject_cast<QComboBox*>(root)) {
            combos.append(combo);
        } else if (auto* table = qobject_cast<QTableView*>(root)) {
            tables.append(table);
        }
    } else {
        // Without a root, every widget of the application is visited, including those in other
        // windows.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                combos.append(combo);
            } else if (auto* table = qobject_cast<QTableView*>(widget)) {
                tables.append(table);
            }
        }
    }
    for (QComboBox* combo : combos) {
        style_combo_popup(combo);
    }
    for (QTableView* table : tables) {
        if (!_keeps_row_heights(table)) {
            // The density row height becomes the default row height, except for tables marked by
            // keep_row_heights.
            table->verticalHeader()->setDefaultSectionSize(density.row_height);
        }
        table->setAlternatingRowColors(alternating);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        if (auto* widget = qobject_cast<QTableWidget*>(table)) {
            // setShowGrid is applied only to QTableWidget instances; other table views keep their
            // grid setting.
            widget->setShowGrid(grid);
        }
    }
}

} // namespace vantorelle::appearance
