/*
 * Shows a day's census in two CensusBlock widgets above a QTableWidget filled from
 * kitchen_matrix::build_kitchen_matrix. set_result keeps the matrix and rebuilds the table. The
 * rebuild creates header items from the columns, a full-width separator row before each run of
 * lines with the same meal, and one row per matrix line whose text, font and colours follow its
 * column's kind. Once all column widths are set, the header is fixed to
 * KitchenHeaderView::required_height, and the table's minimum height is derived from that header
 * height.
 */
#include "gui/operations/kitchen_table_page.h"

#include "gui/operations/census_block.h"
#include "gui/operations/kitchen_header_view.h"
#include "gui/operations/operations_format.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantorelle::operations {

namespace {

// The text shown for a zero count, a zero gram sum or an empty text.
const QString DASH = QStringLiteral("—");
const QColor MEAL_TEXT(QStringLiteral("#0f766e"));
const QColor MEAL_BACKGROUND(QStringLiteral("#d9eee7"));
const QColor CORRECTED_BACKGROUND(QStringLiteral("#e8f7f2"));
const QColor CORRECTED_TEXT(QStringLiteral("#0f766e"));
const QColor SUM_TEXT(QStringLiteral("#0f172a"));
const QColor PLAIN_TEXT(QStringLiteral("#334155"));

bool _is_sum(const QString& kind)
{
    // "sum" and "total" columns are formatted and coloured as gram sums alike. Only "total" also
    // gets the corrected background in _fill_table.
    return kind == QLatin1String("sum") || kind == QLatin1String("total");
}

} // namespace

KitchenTablePage::KitchenTablePage(QWidget* parent)
    : TablePage(QStringLiteral("Rozpiska dla kuchni"),
                QStringLiteral("Gramatury i liczby osób są rozdzielone na oddziały dokładnie tak, jak w arkuszu "
                               "produkcyjnym. Suma uwzględnia wszystkie widoczne grupy."),
                QStringLiteral("Brak zaplanowanych produktów na ten dzień.\nWybierz inną datę albo uzupełnij "
                               "Planer Jadłospisów."),
                {}, parent)
{
    auto* blocks = new QHBoxLayout;
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    m_today = new CensusBlock(QStringLiteral("Dzień operacyjny"), QStringLiteral("today"), this);
    m_breakfast =
        new CensusBlock(QStringLiteral("Śniadania · obsada z dnia poprzedniego"), QStringLiteral("breakfast"), this);
    blocks->addWidget(m_today, 1);
    blocks->addWidget(m_breakfast, 1);
    // Inserting at index 0 puts the census row above everything TablePage already placed in the
    // body.
    body_layout()->insertLayout(0, blocks);

    QTableWidget* grid = table();
    m_header = new KitchenHeaderView(grid);
    // The custom header is installed before any columns exist, so every section _fill_table
    // creates is painted and measured by it.
    grid->setHorizontalHeader(m_header);
    // Fixed sections keep the widths taken from the matrix columns; the user cannot drag them.
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setStretchLastSection(false);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setWordWrap(true);
    grid->verticalHeader()->setDefaultSectionSize(LINE_ROW_HEIGHT);
    // The page shows its empty text until the first set_result.
    set_empty(true);
}

KitchenTablePage::~KitchenTablePage() = default;

QString KitchenTablePage::_cell_text(const MatrixColumn& column, const QVariant& value)
{
    const QString& kind = column.kind;
    if (kind == QLatin1String("count")) {
        const int count = value.toInt();
        // For example, 0 shows "—" and 12 shows "12".
        return count == 0 ? DASH : QString::number(count);
    }
    if (kind == QLatin1String("norm")) {
        const QString text = value.toString();
        return text.isEmpty() ? DASH : text;
    }
    if (_is_sum(kind)) {
        const double grams = value.toDouble();
        // Only an exact 0.0 becomes a dash; any other amount goes through _fmt_grams.
        return grams == 0.0 ? DASH : operations_format::_fmt_grams(grams);
    }
    if (kind == QLatin1String("correction")) {
        // The raw correction text is formatted first, and an empty result shows a dash.
        const QString text = operations_format::_fmt_quantity_text(value.toString());
        return text.isEmpty() ? DASH : text;
    }
    // Other kinds, such as the product name, show the value's plain text. A missing value shows as
    // an empty cell.
    return value.toString();
}

void KitchenTablePage::set_result(const DayResult& result)
{
    m_today->set_overview(result.kitchen_census.today);
    // The census blocks are filled even when the matrix has no rows.
    m_breakfast->set_overview(result.kitchen_census.breakfast);
    m_matrix = kitchen_matrix::build_kitchen_matrix(result);
    _fill_table();
    // Called after the fill, so the empty state follows the rows just built.
    set_empty(m_matrix.rows.empty());
}

void KitchenTablePage::_fill_table()
{
    QTableWidget* grid = table();
    // Repaints are held off during the rebuild and turned back on at the end of this method.
    grid->setUpdatesEnabled(false);
    // Spans left by the previous fill's separators are dropped before the rows are.
    grid->clearSpans();
    grid->setRowCount(0);
    m_meal_rows.clear();

    const int column_count = static_cast<int>(m_matrix.columns.size());
    grid->setColumnCount(column_count);
    for (int c = 0; c < column_count; ++c) {
        const MatrixColumn& column = m_matrix.columns[static_cast<std::size_t>(c)];
        auto* item = new QTableWidgetItem(column.header);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QColor(column.color));
        item->setToolTip(column.tooltip);
        grid->setHorizontalHeaderItem(c, item);
        // Each section takes the matrix column's width, which required_height later measures
        // against.
        m_header->resizeSection(c, column.width);
    }

    // Meal separators: one before the first line of every meal.
    QStringList meals;
    QString previous;
    bool first = true;
    // The first pass only counts separators, so the row count can be set before any item is
    // placed. A separator starts at every change of meal name. Meals A, A, B, A therefore give
    // separators A, B, A and 4 + 3 = 7 table rows.
    for (const MatrixRow& row : m_matrix.rows) {
        // Lines with no meal name fall under the "Posiłek" label, and consecutive ones share a
        // single separator.
        const QString meal = row.source.meal_name.isEmpty() ? QStringLiteral("Posiłek") : row.source.meal_name;
        if (first || meal != previous) {
            meals << meal;
        }
        previous = meal;
        first = false;
    }
    grid->setRowCount(static_cast<int>(m_matrix.rows.size() + meals.size()));

    QFont bold = grid->font();
    bold.setBold(true);
    const QBrush meal_background(MEAL_BACKGROUND);
    const QBrush corrected_background(CORRECTED_BACKGROUND);

    // Per column, what does not depend on the row.
    struct ColumnLook {
        bool bold = false;
        bool sum = false;
        bool correction = false;
        std::optional<QBrush> background;
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    std::vector<ColumnLook> looks;
    looks.reserve(m_matrix.columns.size());
    for (const MatrixColumn& column : m_matrix.columns) {
        ColumnLook look;
        look.sum = _is_sum(column.kind);
        look.correction = column.kind == QLatin1String("correction");
        look.bold = look.sum || look.correction || column.kind == QLatin1String("product");
        // Norm and highlighted columns take the column's own colour. Otherwise a total column
        // takes the corrected background, so highlight takes precedence for a total column.
        if (column.kind == QLatin1String("norm") || column.highlight) {
            look.background = QBrush(QColor(column.color));
        } else if (column.kind == QLatin1String("total")) {
            look.background = corrected_background;
        }
        if (column.kind == QLatin1String("product")) {
            look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        }
        looks.push_back(look);
    }

    int table_row = 0;
    // The second pass repeats the first pass's grouping exactly, so the rows it fills match the
    // count set above.
    previous.clear();
    first = true;
    for (const MatrixRow& row : m_matrix.rows) {
        const QString meal = row.source.meal_name.isEmpty() ? QStringLiteral("Posiłek") : row.source.meal_name;
        if (first || meal != previous) {
            auto* separator = new QTableWidgetItem(meal.toUpper());
            separator->setFont(bold);
            separator->setForeground(MEAL_TEXT);
            separator->setBackground(meal_background);
            separator->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grid->setItem(table_row, 0, separator);
            // A one-column table needs no span for its separator.
            if (column_count > 1) {
                grid->setSpan(table_row, 0, 1, column_count);
            }
            grid->setRowHeight(table_row, MEAL_ROW_HEIGHT);
            // These are table row indices, separators included, as meal_rows() reports them.
            m_meal_rows << table_row;
            ++table_row;
        }
        previous = meal;
        first = false;

        for (int c = 0; c < column_count; ++c) {
            const MatrixColumn& column = m_matrix.columns[static_cast<std::size_t>(c)];
            const ColumnLook& look = looks[static_cast<std::size_t>(c)];
            // A key missing from the row gives an invalid QVariant. That reads as 0 or empty, so a
            // count or sum cell shows a dash.
            const QVariant value = row.values.value(column.key);
            auto* item = new QTableWidgetItem(_cell_text(column, value));
            item->setTextAlignment(look.alignment);
            if (look.bold) {
                item->setFont(bold);
            }
            // A correction cell counts as corrected only when its raw value is not blank. It then
            // replaces the column's background and text colour.
            const bool corrected = look.correction && !value.toString().trimmed().isEmpty();
            if (corrected) {
                item->setBackground(corrected_background);
                item->setForeground(CORRECTED_TEXT);
            } else {
                if (look.background.has_value()) {
                    item->setBackground(*look.background);
                }
                item->setForeground(look.sum ? SUM_TEXT : PLAIN_TEXT);
            }
            if (column.kind == QLatin1String("product")) {
                const QString code = row.source.code.trimmed();
                // Every product cell carries its code as a tooltip, or a dash when the code is
                // blank.
                item->setToolTip(QStringLiteral("Kod produktu: %1").arg(code.isEmpty() ? DASH : code));
            }
            grid->setItem(table_row, c, item);
        }
        grid->setRowHeight(table_row, LINE_ROW_HEIGHT);
        ++table_row;
    }

    // This runs after all sections are resized, because required_height measures against the
    // current section widths.
    m_header->setFixedHeight(m_header->required_height());
    // The minimum is the header, plus up to MIN_VISIBLE_ROWS rows at LINE_ROW_HEIGHT, plus the
    // scroll bar and both frame edges. Separator rows are counted in table_row too. For example,
    // with an 80 px header and 20 rows: 80 + 8 × 48 = 464, plus the scroll bar and frames.
    grid->setMinimumHeight(m_header->height() + std::min(table_row, MIN_VISIBLE_ROWS) * LINE_ROW_HEIGHT
                           + grid->horizontalScrollBar()->sizeHint().height() + 2 * grid->frameWidth());
    grid->setUpdatesEnabled(true);
}

} // namespace vantorelle::operations
