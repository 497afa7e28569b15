#pragma once

// The grid's drag handles: a diet column header and a product row handle.
// Dropping a header on another header moves the diet column; dropping a row
// handle on another row of the same meal moves the row.

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QMouseEvent;
class QPushButton;

namespace vantorelle {

class MealGrid;

inline constexpr const char DIET_COLUMN_MIME[] = "application/x-vantorelle-diet-column";
inline constexpr const char PRODUCT_ROW_MIME[] = "application/x-vantorelle-product-row";

// The diet id carried by a header drag; nullopt when the type is missing or
// the payload is not a decimal id.
std::optional<qint64> _diet_id_from_mime(const QMimeData* mime);
// The row uid carried by a row drag; nullopt when the type is missing or the
// payload is empty or not UTF-8.
std::optional<QString> _row_uid_from_mime(const QMimeData* mime);

class DraggableDietHeader : public QFrame {
    Q_OBJECT

public:
    DraggableDietHeader(MealGrid* grid, qint64 diet_id, bool individual, QWidget* parent = nullptr);

    MealGrid* grid() const { return m_grid; }
    qint64 diet_id() const { return m_diet_id; }
    bool individual() const { return m_individual; }
    bool highlighted() const { return m_highlighted; }
    std::optional<QPoint> press_pos() const { return m_press_pos; }

    // Event handlers are public so that drops can be driven directly.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void set_highlighted(bool on);

    MealGrid* m_grid = nullptr;
    qint64 m_diet_id = 0;
    bool m_individual = false;
    bool m_highlighted = false;
    std::optional<QPoint> m_press_pos;
};

class DraggableProductLabel : public QFrame {
    Q_OBJECT

public:
    DraggableProductLabel(MealGrid* grid, const QString& row_uid, QWidget* parent = nullptr);

    MealGrid* grid() const { return m_grid; }
    QString row_uid() const { return m_row_uid; }
    bool highlighted() const { return m_highlighted; }
    std::optional<QPoint> press_pos() const { return m_press_pos; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The handle's content: the product name (wrapped) between the grip,
    // drawn by the handle, and the move and remove buttons at the right.
    void set_parts(QLabel* name, QPushButton* up, QPushButton* down, QPushButton* remove, const QPixmap& grip);
    // Width left to the product name in a handle of the given width.
    static int name_width(int handle_width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool accepts(const QMimeData* mime) const;
    void place_parts();
    void set_highlighted(bool on);

    MealGrid* m_grid = nullptr;
    QString m_row_uid;
    bool m_highlighted = false;
    std::optional<QPoint> m_press_pos;
    QLabel* m_name = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_remove = nullptr;
    QPixmap m_grip;
};

} // namespace vantorelle
