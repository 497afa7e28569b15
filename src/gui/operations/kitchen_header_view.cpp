/*
 * Paints a horizontal header section by section. Each section gets the background from the model's
 * BackgroundRole, falling back to a pale default, plus right and bottom border lines, and its
 * DisplayRole text centred and word-wrapped inside fixed padding. required_height measures every
 * section's text at that section's current width, with the same flags and padding. A caller can
 * therefore size the columns first and then fix the header to that height.
 */
#include "gui/operations/kitchen_header_view.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vantorelle::operations {

namespace {
constexpr int PADDING_X = 6;
constexpr int PADDING_Y = 8;
const QColor DEFAULT_BACKGROUND(QStringLiteral("#f1f7f5"));
const QColor BORDER(QStringLiteral("#cfdcd8"));
const QColor TEXT(QStringLiteral("#1e293b"));
// Painting and measuring share these flags, so the measured height matches the wrapped text that
// is actually drawn.
constexpr int TEXT_FLAGS = Qt::AlignCenter | Qt::TextWordWrap;
} // namespace

KitchenHeaderView::KitchenHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("kitchenHeader"));
    // Sections are display-only: clicks do nothing and the current column is not highlighted.
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setPixelSize(11);
    bold.setBold(true);
    setFont(bold);
    setMinimumHeight(MIN_HEIGHT);
}

KitchenHeaderView::~KitchenHeaderView() = default;

QRect KitchenHeaderView::_text_rect(const QRect& section) const
{
    return section.adjusted(PADDING_X, PADDING_Y, -PADDING_X, -PADDING_Y);
}

int KitchenHeaderView::required_height() const
{
    if (model() == nullptr) {
        return MIN_HEIGHT;
    }
    const QFontMetrics metrics(font());
    int needed = MIN_HEIGHT;
    for (int section = 0; section < count(); ++section) {
        const QString text = model()->headerData(section, orientation(), Qt::DisplayRole).toString();
        // The width is clamped to at least 1. A section narrower than its padding, for example 10
        // px − 12 = −2, is measured at 1 px instead of a negative width.
        const int width = std::max(1, sectionSize(section) - 2 * PADDING_X);
        // The 10000 px tall rectangle leaves the height unconstrained. For example, three wrapped
        // lines of 14 px give 42 + 16 = 58, which is below MIN_HEIGHT, so 80 is kept.
        const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 10000), TEXT_FLAGS, text);
        needed = std::max(needed, bounds.height() + 2 * PADDING_Y);
    }
    return needed;
}

void KitchenHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical_index) const
{
    if (!rect.isValid() || model() == nullptr) {
        return;
    }
    // Saving and restoring the painter keeps this section's brush, pen and font from leaking into
    // whatever is painted next.
    painter->save();
    const QVariant background = model()->headerData(logical_index, orientation(), Qt::BackgroundRole);
    QBrush brush(DEFAULT_BACKGROUND);
    if (background.canConvert<QBrush>()) {
        const QBrush given = background.value<QBrush>();
        // A missing background, or a brush with no style, keeps DEFAULT_BACKGROUND.
        if (given.style() != Qt::NoBrush) {
            brush = given;
        }
    }
    painter->fillRect(rect, brush);
    painter->setPen(BORDER);
    // Only the right and bottom edges are drawn, so neighbouring sections share a single line
    // between them.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    painter->setFont(font());
    painter->setPen(TEXT);
    const QString text = model()->headerData(logical_index, orientation(), Qt::DisplayRole).toString();
    painter->drawText(_text_rect(rect), TEXT_FLAGS, text);
    painter->restore();
}

} // namespace vantorelle::operations
