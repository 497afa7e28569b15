#pragma once

// The header of the kitchen table: every section on its own colour (the
// model's BackgroundRole), multi-line header texts centred and wrapped, and
// a height that fits the tallest header (at least 80 px).

#include <QHeaderView>

namespace vantorelle::operations {

class KitchenHeaderView : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int MIN_HEIGHT = 80;

    explicit KitchenHeaderView(QWidget* parent = nullptr);
    ~KitchenHeaderView() override;

    // The height the current sections need with their current widths.
    int required_height() const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

private:
    QRect _text_rect(const QRect& section) const;
};

} // namespace vantorelle::operations
