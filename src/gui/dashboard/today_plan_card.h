#pragma once

// The teal card with today's plan: the date, how many diets and people are
// planned, and a button that opens the planner on today.

#include <QDate>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace vantorelle::dashboard {

class TodayPlanCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int MIN_HEIGHT = 120;

    explicit TodayPlanCard(QWidget* parent = nullptr);

    // Shows today's date and summary: a plan when diet_count is above 0.
    void set_summary(const QDate& today, int diet_count, int people);

    // "✓ 2 diet zaplanowanych  •  12 osób łącznie", or the invitation to
    // plan the day when diet_count is not above 0.
    static QString summary_text(int diet_count, int people);

    bool has_plan() const { return m_has_plan; }
    QLabel* kicker_label() const { return m_kicker; }
    QLabel* date_label() const { return m_date; }
    QLabel* summary_label() const { return m_summary; }
    QPushButton* open_button() const { return m_button; }

signals:
    // The button was clicked (with or without a plan).
    void open_requested();

private:
    bool m_has_plan = false;
    QLabel* m_kicker = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace vantorelle::dashboard
