#pragma once

// The worksheet of step 2: one column per diet of the day, one row per
// planned product line grouped in meal bands, the grams to issue and the
// warehouse correction of every row, and per diet one person's day
// nutrition against the diet's norms.

#include "core/database/meal_types.h"
#include "core/services/menu_service.h"
#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_types.h"

#include <QHash>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QScrollArea;

namespace vantorelle {

class CorrectionCell;
class DraggableDietHeader;
class DraggableProductLabel;
class GramCell;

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

    // The preference holding the user's order of diet columns.
    static constexpr const char DIET_ORDER_KEY[] = "planner/diet_column_order_v1";

    // prod_by_id is shared with the owner (not owned); null gives the grid a
    // map of its own.
    explicit MealGrid(ProductsById* prod_by_id = nullptr, QWidget* parent = nullptr);
    ~MealGrid() override;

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

    // The column order key of a diet: its uid, else "local:{id}".
    static QString _diet_order_key(const DietType& diet);

    // Grams to issue for a row: grams per person times the people of the
    // meal, summed over the diets.
    double _row_total_grams(const QString& row_uid) const;
    // Recomputes the nutrition labels of every diet column.
    void _recalc_nutrition();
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
    int _rebuild_revision = 0;

    // Widgets of the current build (void after the next rebuild).
    QHash<QPair<QString, qint64>, GramCell*> gram_cells;
    QHash<qint64, QCheckBox*> check_boxes;
    QHash<qint64, DraggableDietHeader*> diet_headers;
    QHash<QString, DraggableProductLabel*> row_handles;
    QHash<QPair<QString, qint64>, QLabel*> nutri_labels;
    QHash<QString, QLabel*> total_labels;
    QHash<QString, CorrectionCell*> correction_cells;
    QMap<MealTypeEnum, QWidget*> meal_bands;

    QScrollArea* scroll_area() const { return m_scroll; }
    QWidget* inner_widget() const { return m_inner; }
    QGridLayout* grid_layout() const { return m_layout; }

    // The style sheet every grid widget takes its look from.
    static QString grid_style_sheet();

signals:
    void changed();
    void corrections_changed();
    void selection_changed();
    void add_requested(vantorelle::MealTypeEnum meal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int headcount_for(const QString& row_uid, qint64 diet_id) const;
    void on_gram_edited(const QString& row_uid, qint64 diet_id, GramCell* cell);
    void refresh_row_total(const QString& row_uid);
    QWidget* build_diet_header(qint64 diet_id);
    QWidget* build_row_handle(const QString& row_uid, bool first_in_meal, bool last_in_meal);
    void set_nutri_label(QLabel* label, const QString& text, const QString& state);

    ProductsById m_own_products;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_inner = nullptr;
    QGridLayout* m_layout = nullptr;
    // Preferences read once per rebuild (the store is opened per read).
    std::array<bool, 6> m_breakfast{};
    std::vector<MealTypeEnum> m_active_meals;
    // Icons drawn once and reused by every row.
    QIcon m_icon_up;
    QIcon m_icon_up_off;
    QIcon m_icon_down;
    QIcon m_icon_down_off;
    QIcon m_icon_remove;
    QPixmap m_grip;
    // Fonts and colours of the widgets that draw without a style sheet.
    QFont m_cell_font;
    QFont m_name_font;
    QFont m_total_font;
    QFont m_nutri_font;
    QPalette m_inner_palette;
    QPixmap m_utensils;
};

} // namespace vantorelle
