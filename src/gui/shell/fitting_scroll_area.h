#pragma once

// A scroll area that asks for the whole of its content where there is room
// and scrolls only where the screen is smaller: a dialog keeps its designed
// height on a large screen and still fits a 1366×768 or 1100×700 one.

#include <QScrollArea>

namespace vantorelle {

class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget* parent = nullptr);

    // The content's full size (its height for the area's width).
    QSize sizeHint() const override;
    // The content's minimum width, a few lines of height.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace vantorelle
