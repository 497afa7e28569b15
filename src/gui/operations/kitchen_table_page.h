#pragma once

// The kitchen section: the census of the day and of the breakfast day side
// by side, and the kitchen matrix as a wide table, meal by meal, with the
// same columns and numbers as the printed kitchen sheet.

#include "core/operations/kitchen_matrix.h"
#include "gui/operations/table_page.h"

namespace vantorelle::operations {

class CensusBlock;
class KitchenHeaderView;

class KitchenTablePage : public TablePage {
    Q_OBJECT

public:
    static constexpr int LINE_ROW_HEIGHT = 48;
    // Rows the sheet always shows at once; on a low screen the page scrolls
    // to them rather than squeezing the sheet to a few lines.
    static constexpr int MIN_VISIBLE_ROWS = 8;
    static constexpr int MEAL_ROW_HEIGHT = 34;

    explicit KitchenTablePage(QWidget* parent = nullptr);
    ~KitchenTablePage() override;

    // Fills the census blocks and the table from the matrix of a day; a day
    // without lines shows the empty text (the census blocks stay filled).
    void set_result(const DayResult& result);

    const KitchenMatrix& matrix() const { return m_matrix; }
    // Rows of the table that separate the meals.
    const QList<int>& meal_rows() const { return m_meal_rows; }
    CensusBlock* today_block() const { return m_today; }
    CensusBlock* breakfast_block() const { return m_breakfast; }
    KitchenHeaderView* header_view() const { return m_header; }

    // The text of one cell for a column kind, as on the printed sheet:
    // counts and gram sums of 0 and empty texts show "—".
    static QString _cell_text(const MatrixColumn& column, const QVariant& value);

private:
    void _fill_table();

    KitchenMatrix m_matrix;
    QList<int> m_meal_rows;
    CensusBlock* m_today = nullptr;
    CensusBlock* m_breakfast = nullptr;
    KitchenHeaderView* m_header = nullptr;
};

} // namespace vantorelle::operations
