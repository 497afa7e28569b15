#pragma once

// The application-wide style sheet and the appearance preferences: the
// interface scale (fixed at process start), the font family, the density,
// the sidebar width and the table options (applied while running).

#include <QMap>
#include <QString>

class QApplication;
class QComboBox;
class QWidget;

namespace vantorelle::appearance {

// Name of the application property holding the base style sheet.
inline constexpr const char BASE_STYLESHEET_PROPERTY[] = "vantorelleBaseStylesheet";

// The font declaration of the base sheet that the chosen family replaces.
inline constexpr const char BASE_FONT_DECLARATION[] =
    "font-family: 'Segoe UI', -apple-system, BlinkMacSystemFont, Roboto, sans-serif;";

// One row of the density table.
struct DensityRow {
    int row_height;       // table rows
    int nav_min_height;   // sidebar navigation buttons
    QString nav_padding;  // sidebar navigation buttons
    int input_min_height; // line edits, combo and spin boxes, date edits
};

// "compact", "standard", "comfortable".
const QMap<QString, DensityRow>& _DENSITY();
// "compact" 210, "standard" 240, "wide" 282.
const QMap<QString, int>& _SIDEBAR_WIDTH();

// The density row and sidebar width for a preference value; unknown values
// give the standard row and width.
DensityRow density_row(const QString& density);
int sidebar_width(const QString& sidebar);

// The base style sheet: palette, object names and property classes.
QString base_stylesheet();

// Pop-up list rules of combo boxes for the given selector.
QString _combo_popup_rules(const QString& selector);

// Before the Qt application exists: sets QT_SCALE_FACTOR from the scale
// preference unless it is "100" or the environment already sets a factor.
void prepare_process_scale();

// The effective sheet for the current preferences, built from `base`.
QString stylesheet_for_preferences(const QString& base);

// The family named first in the effective sheet: the font family preference
// with the characters that cannot stand in a style sheet removed; empty when
// nothing usable remains.
QString sanitized_font_family(const QString& family);

// The family the interface really uses for the preference: the preferred one
// when it is installed and has the Polish letters, else the first installed
// family of a fixed list with full Polish coverage ("DejaVu Sans", ...).
QString effective_font_family(const QString& family);

// Applies everything that can change while running: the effective style
// sheet (when the base sheet property is set), the font fallbacks, the
// sidebar width of `main_window`, and the combo box pop-ups and table
// options of every existing widget of `main_window` (of the whole
// application when it is null).
void apply_runtime(QApplication* app, QWidget* main_window);

// Gives `root` and every widget in it (every widget of the application when
// it is null) the preferences of the widgets that exist: combo box pop-ups,
// and for tables the density's row height, alternating row colours,
// per-pixel scrolling and, for table widgets, grid lines. Tables inside a
// widget marked by keep_row_heights keep their own row heights.
void apply_to_widgets(QWidget* root);

// Name of the property that marks a view whose tables keep their row heights.
inline constexpr const char KEEP_ROW_HEIGHTS_PROPERTY[] = "vantorelleKeepRowHeights";

// Marks a view whose tables are laid out for fixed row heights of their own
// (the products catalogue, the operations tables): the density leaves them.
void keep_row_heights(QWidget* view);

// Gives one combo box's pop-up list the pop-up rules.
void style_combo_popup(QComboBox* combo);

} // namespace vantorelle::appearance
