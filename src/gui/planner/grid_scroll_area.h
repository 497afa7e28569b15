#pragma once

// The scrolling frame of the meal grid, with frozen panes the way a
// spreadsheet freezes them: the header row stays at the top and follows the
// cells sideways, the product column stays at the left and follows them up
// and down, the corner never moves. Only the cell area has scroll bars; the
// frozen panes sit in the margins of its viewport.

#include <QScrollArea>

namespace vantorelle {

class GridPane;

class GridScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit GridScrollArea(QWidget* parent = nullptr);

    GridPane* corner_pane() const { return m_corner; }
    // The header row: as wide as the cells, moved with the horizontal bar.
    GridPane* header_pane() const { return m_header; }
    // The product column: as high as the cells, moved with the vertical bar.
    GridPane* column_pane() const { return m_column; }
    // The cells: the scrolled widget.
    GridPane* cell_pane() const { return m_cells; }

    // Width of the frozen column and height of the frozen header row.
    void set_frozen(int column_width, int header_height);
    int frozen_width() const { return m_frozen_width; }
    int frozen_height() const { return m_frozen_height; }
    // Size of what the cells hold; the cell pane grows to the viewport when
    // that is larger.
    void set_content_size(const QSize& size);
    QSize content_size() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_panes();

    GridPane* m_corner = nullptr;
    GridPane* m_header = nullptr;
    GridPane* m_column = nullptr;
    GridPane* m_cells = nullptr;
    QWidget* m_header_clip = nullptr;
    QWidget* m_column_clip = nullptr;
    int m_frozen_width = 0;
    int m_frozen_height = 0;
    QSize m_content;
};

} // namespace vantorelle
