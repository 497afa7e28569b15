#pragma once

// A three-segment bar that splits 100 % into protein, carbohydrate and fat.
// The two bounds between the segments are dragged with the mouse; every
// segment keeps at least MIN_PCT percent.

#include <QColor>
#include <QList>
#include <QWidget>

#include <array>

namespace vantorelle {

class MacroSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int MIN_PCT = 5;
    // Protein, carbohydrate, fat.
    static const std::array<QColor, 3>& COLORS();

    explicit MacroSlider(QWidget* parent = nullptr);

    // Protein, carbohydrate and fat percentages (whole numbers, sum 100).
    QList<int> pcts() const { return {m_pcts[0], m_pcts[1], m_pcts[2]}; }
    // The bound being dragged: -1 none, 0 after protein, 1 after carbohydrate.
    int dragging() const { return m_dragging; }

    // Takes the proportions of three amounts in any unit (grams times energy,
    // kcal...); a sum not above 0 changes nothing. Does not emit changed.
    void set_pcts(double p, double c, double f);

    // The x position of a bound (0 or 1) in widget pixels.
    double bound_x(int bound) const;

signals:
    void changed(int p, int c, int f);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _move_bound(int bound, double x);

    std::array<int, 3> m_pcts{17, 53, 30};
    int m_dragging = -1;
};

} // namespace vantorelle
