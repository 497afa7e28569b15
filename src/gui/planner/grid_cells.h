#pragma once

// The small widgets of the meal grid: the editable cells (grams per person of
// one diet, the warehouse correction of one row), the row's icon buttons, and
// the tick box and chips of a diet header. A grid holds thousands of them, so
// each draws its own look with a painter instead of going through a style
// sheet (a style sheet over the cells doubles the time of a build).

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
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
    void on_text_changed();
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void on_text_changed();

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

// A pill label: text in its colour on a rounded background with a border
// (11 px, weight 600, 2 px by 10 px of padding).
class GridChip : public QLabel {
    Q_OBJECT

public:
    GridChip(const QString& text, const QString& fg, const QString& bg, const QString& border,
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_bg;
    QColor m_border;
};

// The tick box of a diet header: a 16 px box with a 2 px border, filled in
// the accent colour (violet for individual diets) when ticked. The whole
// widget takes the click.
class GridCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit GridCheckBox(bool individual, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_individual = false;
};

} // namespace vantorelle
