/*
 * A borderless scroll area that only scrolls vertically and reports its content's whole size as
 * its hint, so a layout grows it to the content's full height where there is room and scrolls only
 * below that. Each hint adds twice the frame width to the content's own figures. Height-for-width
 * is passed through to the content, with the frame taken off the width first.
 */
#include "gui/shell/fitting_scroll_area.h"

#include <QScrollBar>

#include <algorithm>

namespace vantorelle {

namespace {

// The least height a scrolled content keeps: a few lines stay readable.
constexpr int MIN_VISIBLE_HEIGHT = 120;

} // namespace

FittingScrollArea::FittingScrollArea(QWidget* parent) : QScrollArea(parent)
{
    // Resizable content takes the area's width, which the height-for-width passthrough below
    // depends on.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize FittingScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    if (widget() == nullptr) {
        return {frame, frame};
    }
    const QSize content = widget()->sizeHint();
    const int height = widget()->hasHeightForWidth() ? widget()->heightForWidth(content.width()) : content.height();
    return {content.width() + frame, std::max(height, 0) + frame};
}

QSize FittingScrollArea::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    const int content_width = widget() != nullptr ? widget()->minimumSizeHint().width() : 0;
    // The vertical bar takes its width from the content once it shows.
    const int bar = verticalScrollBar()->sizeHint().width();
    // The width leaves room for the vertical bar, and the height is 120 or the full hint if that
    // is smaller: content 80 high with no frame gives 80.
    return {content_width + bar + frame, std::min(MIN_VISIBLE_HEIGHT, sizeHint().height())};
}

bool FittingScrollArea::hasHeightForWidth() const
{
    return widget() != nullptr && widget()->hasHeightForWidth();
}

int FittingScrollArea::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    if (widget() == nullptr) {
        return frame;
    }
    return widget()->heightForWidth(std::max(width - frame, 0)) + frame;
}

} // namespace vantorelle
