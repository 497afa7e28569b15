#pragma once

// The worksheet of step 2: one column per diet of the day, one row per
// planned product line grouped in meal bands, the grams to issue and the
// warehouse correction of every row, and per diet one person's day
// nutrition against the diet's norms.
//
// The header row and the product column are frozen, the way a spreadsheet
// freezes panes: the cells scroll under them. Backgrounds, separators and
// fixed texts are painted by the panes; only what takes input or changes
// (cells, handles, headers, totals, nutrition values) is a widget. Adding,
// moving or removing a row creates or destroys only that row's widgets and
// moves the others; typing never rebuilds anything.

#include "core/database/meal_types.h"
#include "core/services/menu_service.h"
#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_types.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPainter;
class QScrollArea;

namespace vantorelle {

class CorrectionCell;
class DraggableDietHeader;
class DraggableProductLabel;
class GramCell;
class GridIconButton;
class GridPane;
class GridScrollArea;
class MealBand;

// One stored amount handed to MealGrid::load.
struct GridEntry {
    qint64 diet_id = 0;
    MealTypeEnum meal = MealTypeEnum::SNIADANIE;
    qint64 product_id = 0;
    QString product_name; // empty when the product is unknown
    double grams = 0.0;
    std::optional<QString> row_uid;
    std::optional<int> row_position;
};

// Meal and product of one grid row.
struct RowMeta {
    MealTypeEnum meal = MealTypeEnum::SNIADANIE;
    qint64 product_id = 0;
};

class MealGrid : public QWidget {
    Q_OBJECT

public:
    // Minimum widths of the columns, in px.
    static constexpr int COL0_W = 240;
    static constexpr int DIET_W = 132;
    static constexpr int TOTAL_W = 104;
    static constexpr int CORR_W = 128;
    // Margins around the sheet and spacing between its columns and lines.
    static constexpr int MARGIN_LEFT = 16;
    static constexpr int MARGIN_TOP = 12;
    static constexpr int MARGIN_RIGHT = 16;
    static constexpr int MARGIN_BOTTOM = 16;
    static constexpr int H_SPACING = 4;
    static constexpr int V_SPACING = 2;

    // The preference holding the user's order of diet columns.
    static constexpr const char DIET_ORDER_KEY[] = "planner/diet_column_order_v1";

    // prod_by_id is shared with the owner (not owned); null gives the grid a
    // map of its own.
    explicit MealGrid(ProductsById* prod_by_id = nullptr, QWidget* parent = nullptr);
    ~MealGrid() override;

    // Fills the grid. When the day's columns (diets, their people, the meal
    // settings) are those already shown, the widgets are kept: rows that
    // stayed keep theirs and take the loaded values, only rows that came or
    // went are built or destroyed.
    void load(const QList<qint64>& diet_order, const DietColumnInfos& diet_info, const QList<GridEntry>& existing,
              const CorrectionsMap& corrections);
    void add_product(MealTypeEnum meal, qint64 product_id, const QString& product_name, double grams,
                     const QList<qint64>& target_diet_ids);

    QList<qint64> checked_diets() const;
    void set_all_checked(bool flag);
    // (ticked count, column count)
    QPair<int, int> selection_summary() const;

    PlanMap get_all_data() const;
    CorrectionsMap get_corrections() const;

    // Reordering.
    QList<qint64> _restore_diet_order(const QList<qint64>& diet_ids) const;
    void _save_diet_order() const;
    void _move_diet_column(qint64 source_id, qint64 target_id, bool place_after);
    bool _can_move_product_row(const QString& source_uid, const QString& target_uid) const;
    void _move_product_row(const QString& source_uid, const QString& target_uid, bool place_after);
    void _move_row(const QString& row_uid, int offset);
    void _remove_row(const QString& row_uid);
    // The remove button of a row: a row holding amounts in any diet (shown
    // or scrolled out of sight) is removed only when the user confirms;
    // an empty row goes without asking.
    void _confirm_remove_row(const QString& row_uid);
    // The question asked before removing the row; empty when no diet holds
    // an amount for it.
    QString _remove_question(const QString& row_uid) const;

    // The column order key of a diet: its uid, else "local:{id}".
    static QString _diet_order_key(const DietType& diet);

    // Grams to issue for a row: grams per person times the people of the
    // meal, summed over the diets.
    double _row_total_grams(const QString& row_uid) const;
    // Recomputes the nutrition labels of every diet column.
    void _recalc_nutrition();
    // Builds every widget of the grid anew (the columns changed); the scroll
    // position is kept or, without preserve_scroll, back at the top left.
    void _rebuild(bool preserve_scroll = true);

    // The nutrition of one person's day for a diet, by key of NUTRI_ROWS.
    QHash<QString, double> _diet_nutrition(qint64 diet_id) const;

    // State (see the class comment).
    ProductsById& prod_by_id;
    QList<qint64> diet_order;
    DietColumnInfos diet_info;
    QHash<qint64, QString> product_names;
    QStringList row_order;
    QHash<QString, RowMeta> row_meta;
    QHash<QString, QMap<qint64, double>> data;
    QHash<QString, QString> corrections;
    QHash<qint64, bool> checked;
    // Counts the structural updates of the widgets: a whole rebuild, or the
    // rows an add, a move or a removal touched.
    int _rebuild_revision = 0;

    // Widgets of the grid. A row's widgets live until the row is removed or
    // the grid is rebuilt; header, band and nutrition widgets until the next
    // rebuild.
    QHash<QPair<QString, qint64>, GramCell*> gram_cells;
    QHash<qint64, QCheckBox*> check_boxes;
    QHash<qint64, DraggableDietHeader*> diet_headers;
    QHash<QString, DraggableProductLabel*> row_handles;
    QHash<QPair<QString, qint64>, QLabel*> nutri_labels;
    QHash<QString, QLabel*> total_labels;
    QHash<QString, CorrectionCell*> correction_cells;
    // The frozen piece of each shown meal's band.
    QMap<MealTypeEnum, QWidget*> meal_bands;

    // The scrolling cell area (its scroll bars are the grid's only ones).
    QScrollArea* scroll_area() const;
    // The scrolled widget holding the cells.
    QWidget* inner_widget() const;
    // The frozen header row and product column.
    QWidget* header_pane() const;
    QWidget* column_pane() const;

signals:
    void changed();
    void corrections_changed();
    void selection_changed();
    void add_requested(vantorelle::MealTypeEnum meal);

private:
    // One horizontal line of the sheet below the header row.
    enum class LineKind { Band, EmptyMeal, Product, Separator, NutriHeading, Nutri };
    struct Line {
        LineKind kind = LineKind::Separator;
        int y = 0;
        int height = 0;
        MealTypeEnum meal = MealTypeEnum::SNIADANIE;
        QString uid;   // product lines
        int index = 0; // product lines: counter over all meals; nutrition lines: NUTRI_ROWS index
    };
    // The widgets of one product row.
    struct RowWidgets {
        MealTypeEnum meal = MealTypeEnum::SNIADANIE;
        DraggableProductLabel* handle = nullptr;
        QWidget* strip = nullptr; // holds the gram cells, the total and the correction
        QLabel* name = nullptr;
        GridIconButton* up = nullptr;
        GridIconButton* down = nullptr;
        QLabel* total = nullptr;
        CorrectionCell* correction = nullptr;
        int height = 0;
        int placed_height = -1; // the height the cells were placed for; -1 before the first placing
        int y = -1;
    };

    void read_meal_settings();
    QString columns_signature() const;
    int headcount_for(const QString& row_uid, qint64 diet_id) const;
    bool is_shown(const QString& row_uid) const;
    void on_gram_edited(const QString& row_uid, qint64 diet_id, GramCell* cell);
    void on_correction_edited(const QString& row_uid, CorrectionCell* cell);
    void refresh_row_total(const QString& row_uid);
    void set_nutri_label(QLabel* label, const QString& text, const QString& state);

    // Building.
    void clear_widgets();
    void build_header(qint64 diet_id);
    void build_bands();
    void build_nutrition();
    RowWidgets& build_row(const QString& row_uid);
    void destroy_row(const QString& row_uid);
    int product_row_height(const QString& row_uid) const;
    void refresh_name(const QString& row_uid);
    void fill_row(const QString& row_uid);

    // Placing: the frozen sizes, the lines below the header and every
    // widget on them.
    void place_all();
    void place_header_row();
    void place_columns();
    void place_lines();
    void place_row(RowWidgets& row, const QString& uid, int y);
    void place_row_cells(RowWidgets& row, const QString& uid);
    void place_nutrition_cells();
    void refresh_move_buttons();
    void fix_tab_order();
    void fix_tab_order_for(const QString& row_uid);
    // Rows shown, created or destroyed to match row_order and the data.
    void sync_rows(bool* rows_changed);
    // After an add, move or removal: place, relabel, count; the touched row
    // (none for a removal) takes its place in the tab order.
    void after_row_change(const QString& touched);

    // Painting of the panes.
    void paint_corner(QPainter& painter, const QRect& exposed);
    void paint_header(QPainter& painter, const QRect& exposed);
    void paint_column(QPainter& painter, const QRect& exposed);
    void paint_cells(QPainter& painter, const QRect& exposed);

    int diet_x(int column) const;
    int total_x() const;
    int correction_x() const;
    int content_width() const;
    int frozen_width() const;

    ProductsById m_own_products;
    GridScrollArea* m_scroll = nullptr;
    // The widgets of the current build, one layer per pane: a rebuild hands
    // the whole old layer to deletion at once.
    QPointer<QWidget> m_header_layer;
    QPointer<QWidget> m_column_layer;
    QPointer<QWidget> m_cell_layer;
    QHash<QString, RowWidgets> m_rows;
    QMap<MealTypeEnum, MealBand*> m_band_cells;
    std::vector<QWidget*> m_nutri_strips;
    std::vector<Line> m_lines;
    QHash<qint64, int> m_column_of;
    QString m_built_columns; // columns_signature() of the current build; empty before the first
    int m_col0_w = COL0_W;
    int m_header_h = 0;
    int m_body_h = 0;
    // Preferences read once per load or rebuild (the store is opened per read).
    std::array<bool, 6> m_breakfast{};
    std::vector<MealTypeEnum> m_active_meals;
    // Icons drawn once and reused by every row.
    QIcon m_icon_up;
    QIcon m_icon_up_off;
    QIcon m_icon_down;
    QIcon m_icon_down_off;
    QIcon m_icon_remove;
    QPixmap m_grip;
    QPixmap m_utensils;
    // Fonts and colours of the widgets and painted texts.
    QFont m_cell_font;
    QFont m_name_font;
    QFont m_total_font;
    QFont m_nutri_font;
    QPalette m_name_palette;
    QPalette m_nutri_palette;
};

} // namespace vantorelle
