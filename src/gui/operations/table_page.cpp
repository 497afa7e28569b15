/*
 * Builds a card frame with a heading, a wrapping description and a body layout that holds both an
 * empty-state label and a read-only table. set_empty switches which of the two is visible and
 * records the choice for is_empty_state. The table starts with no rows and one column per given
 * header label; callers fill it through table(). Subclasses reach the body through body_layout.
 */
#include "gui/operations/table_page.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantorelle::operations {

namespace {
constexpr int ROW_HEIGHT = 46;
constexpr int HEADER_MIN_HEIGHT = 42;
constexpr int EMPTY_MIN_HEIGHT = 180;
} // namespace

TablePage::TablePage(const QString& heading, const QString& description, const QString& empty_text,
                     const QStringList& columns, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("operationTableCard"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);

    m_heading = new QLabel(heading, this);
    m_heading->setObjectName(QStringLiteral("operationTableHeading"));
    m_description = new QLabel(description, this);
    m_description->setObjectName(QStringLiteral("operationTableDescription"));
    m_description->setWordWrap(true);
    layout->addWidget(m_heading);
    layout->addWidget(m_description);

    // Added with stretch 1, so the body takes the card's spare height below the heading and
    // description.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 4, 0, 0);
    m_body->setSpacing(10);
    layout->addLayout(m_body, 1);

    m_empty = new QLabel(empty_text, this);
    m_empty->setObjectName(QStringLiteral("operationEmptyState"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(EMPTY_MIN_HEIGHT);
    // Starts hidden to match m_empty_state being false, so the table is what shows at first.
    m_empty->setVisible(false);

    // Zero rows, and one column per header label; the cast is needed because QTableWidget takes an
    // int column count.
    m_table = new QTableWidget(0, static_cast<int>(columns.size()), this);
    m_table->setObjectName(QStringLiteral("operationTable"));
    m_table->setHorizontalHeaderLabels(columns);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->setVisible(false);
    // With Fixed mode and a 46 px default, every row stays 46 px tall even though word wrap is on.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    m_table->horizontalHeader()->setMinimumHeight(HEADER_MIN_HEIGHT);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Only one of the two is shown; either takes the free height.
    m_body->addWidget(m_empty, 1);
    m_body->addWidget(m_table, 1);
    m_empty_state = false;
}

TablePage::~TablePage() = default;

void TablePage::set_empty(bool empty)
{
    // The flag is set together with the two visibilities, so is_empty_state always reports what is
    // on screen.
    m_empty_state = empty;
    m_empty->setVisible(empty);
    m_table->setVisible(!empty);
}

} // namespace vantorelle::operations
