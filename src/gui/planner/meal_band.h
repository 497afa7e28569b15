#pragma once

// The band of one meal across the meal grid, in two pieces: the frozen piece
// in the product column (utensils icon, the meal's name, the breakfast chip)
// and the piece across the cells ("+ dodaj" at its right end). Both pieces
// light up together under the pointer; a press on either asks the grid to
// add a product to the meal.

#include "core/database/meal_types.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vantorelle {

class MealBand : public QWidget {
    Q_OBJECT

public:
    enum class Piece { Frozen, Cells };

    MealBand(MealTypeEnum meal, Piece piece, bool breakfast, const QPixmap& icon, QWidget* parent = nullptr);

    MealTypeEnum meal() const { return m_meal; }
    Piece piece() const { return m_piece; }
    bool hovered() const { return m_hovered; }
    // The other piece of the same band.
    void set_partner(MealBand* partner) { m_partner = partner; }

    // Width the frozen piece needs for its content.
    static int frozen_content_width(MealTypeEnum meal, bool breakfast);

signals:
    void pressed(vantorelle::MealTypeEnum meal);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void set_hovered(bool on);

    MealTypeEnum m_meal;
    Piece m_piece;
    bool m_breakfast = false;
    bool m_hovered = false;
    QPixmap m_icon;
    QPointer<MealBand> m_partner;
};

} // namespace vantorelle
