#pragma once

// One summary tile of the census step: title, description and "{n} os.".

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;

namespace vantorelle {

class CensusSummaryCard : public QFrame {
    Q_OBJECT

public:
    CensusSummaryCard(const QString& title, const QString& description, bool accent = false,
                      QWidget* parent = nullptr);

    // A missing value shows 0.
    void set_value(std::optional<int> value);
    int value() const { return m_value; }
    bool is_accent() const { return m_accent; }

    QLabel* title_label() const { return m_title; }
    QLabel* description_label() const { return m_description; }
    QLabel* value_label() const { return m_value_label; }

private:
    bool m_accent = false;
    int m_value = 0;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_value_label = nullptr;
};

} // namespace vantorelle
