#pragma once

// The day card of the logistics screen on one line where the window is
// wide enough, and on two where it is not: the day and its buttons first,
// then what the day holds, the document data and the exports. The card
// never asks for the width of one line, so a narrow window still fits it.

#include <QObject>

class QBoxLayout;
class QFrame;
class QWidget;

namespace vantorelle::operations {

class DateCardLayout : public QObject {
    Q_OBJECT

public:
    // `controls` holds the day and its buttons, `tail` the rest; the card's
    // layout must be a vertical box holding `controls` (a horizontal box).
    DateCardLayout(QFrame* card, QBoxLayout* controls, QWidget* tail);

    bool one_line() const { return m_one_line; }
    // The width the card needs to show everything on one line.
    int one_line_width() const;
    // The width it needs on two lines: the least it asks for.
    int two_lines_width() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _arrange(int width);
    void _update_minimum();
    // The day's controls side by side: their size hints, or their minimum
    // sizes (the tail excepted, hidden ones left out).
    int _controls_width(bool minimum) const;

    QFrame* m_card;
    QBoxLayout* m_controls;
    QWidget* m_tail;
    bool m_one_line = false;
};

} // namespace vantorelle::operations
