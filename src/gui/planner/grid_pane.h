#pragma once

// One area of the meal grid (the corner, the header row, the product column
// or the cells) whose backgrounds, lines and fixed texts are painted by the
// grid rather than made of widgets that do nothing but show a colour.

#include <QWidget>

#include <functional>

namespace vantorelle {

class GridPane : public QWidget {
    Q_OBJECT

public:
    // Paints the part of the pane inside the rectangle (pane coordinates).
    using Painter = std::function<void(QPainter& painter, const QRect& exposed)>;

    explicit GridPane(const QString& object_name, QWidget* parent = nullptr);

    void set_painter(Painter painter) { m_painter = std::move(painter); }
    // Called after the pane changed its size.
    void set_resize_handler(std::function<void()> handler) { m_on_resize = std::move(handler); }

    // The widgets of the pane live on a layer covering it. A new layer
    // starts hidden (its widgets are shown together when it is shown); the
    // previous layer is hidden and deleted with all its widgets on the next
    // turn of the event loop (a handler of one of them may be running).
    QWidget* new_layer();
    QWidget* layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Painter m_painter;
    std::function<void()> m_on_resize;
    QWidget* m_layer = nullptr;
};

} // namespace vantorelle
