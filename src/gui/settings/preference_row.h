#pragma once

// One preference of a settings card (frame "preferenceRow"): a top rule,
// the title and the description on the left and the control on the right,
// at least MIN_CONTROL_WIDTH wide.

#include <QFrame>
#include <QString>

class QLabel;

namespace vantorelle::settings {

class PreferenceRow : public QFrame {
    Q_OBJECT

public:
    static constexpr int MIN_CONTROL_WIDTH = 220;

    // The row takes `control` over.
    PreferenceRow(const QString& title, const QString& description, QWidget* control, QWidget* parent = nullptr);

    QLabel* title_label() const { return m_title; }
    QLabel* description_label() const { return m_description; }
    QWidget* control() const { return m_control; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_control = nullptr;
};

} // namespace vantorelle::settings
