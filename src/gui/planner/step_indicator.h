#pragma once

// The step bar above the planner: numbered circles with titles, done steps
// ticked and clickable (one can go back, never forward), the day at the
// right end while there is room for it.

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;

namespace vantorelle {

class StepIndicator : public QFrame {
    Q_OBJECT

public:
    struct Step {
        QString icon; // Font Awesome solid name, not drawn
        QString title;
    };

    // Below this width the date label gives its room to the step titles.
    static constexpr int DATE_MIN_WIDTH = 1100;

    explicit StepIndicator(const QList<Step>& steps, QWidget* parent = nullptr);

    void set_step(int index);
    void set_date(const QString& text);

    int current_step() const { return m_current; }
    int step_count() const { return static_cast<int>(m_steps.size()); }
    QWidget* step_widget(int index) const { return m_items.value(index); }
    QLabel* circle_label(int index) const { return m_circles.value(index); }
    QLabel* title_label(int index) const { return m_titles.value(index); }
    QLabel* date_label() const { return m_date; }

signals:
    void step_clicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _update_date_visibility();

    QList<Step> m_steps;
    int m_current = 0;
    QList<QWidget*> m_items;
    QList<QLabel*> m_circles;
    QList<QLabel*> m_titles;
    QLabel* m_date = nullptr;
};

} // namespace vantorelle
