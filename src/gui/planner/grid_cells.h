#pragma once

// The editable cells of the meal grid: grams per person of one diet and the
// warehouse correction of one row, and the small icon buttons of a row.
// Gram cells are by far the most numerous widgets of the grid, so they draw
// their own look instead of going through a style sheet (a style sheet over
// thousands of cells doubles the time of a rebuild); the correction cells
// take theirs from the grid's sheet (object name "correctionCell").

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace vantorelle {

// Grams per person: up to 5 digits and one decimal (point or comma).
class GramCell : public QLineEdit {
    Q_OBJECT

public:
    explicit GramCell(int headcount = 0, bool individual = false, QWidget* parent = nullptr);

    // The trimmed text with a comma read as a point; empty or unreadable is 0.
    double value() const;
    // Shows "" for 0, else the general number form; does not emit edited().
    void set_value(double value);
    int headcount() const { return m_headcount; }
    bool individual() const { return m_individual; }

signals:
    void edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh_tooltip();

    int m_headcount = 0;
    bool m_individual = false;
    bool m_silent = false;
};

// Free text of what the warehouse really issues for a row ("3 l").
class CorrectionCell : public QLineEdit {
    Q_OBJECT

public:
    explicit CorrectionCell(double computed_grams = 0.0, QWidget* parent = nullptr);

    // The trimmed text.
    QString value() const;
    // Sets the text without emitting edited().
    void set_value(const QString& text);
    // The row's computed grams, shown in the tooltip.
    void set_computed(double grams);
    double computed() const { return m_computed; }

signals:
    void edited();

private:
    double m_computed = 0.0;
    bool m_silent = false;
};

// A small borderless icon button with a coloured hover background.
class GridIconButton : public QPushButton {
    Q_OBJECT

public:
    GridIconButton(const QIcon& icon, const QColor& hover, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_hover;
};

} // namespace vantorelle
