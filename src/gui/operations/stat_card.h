#pragma once

// One statistic of the operations screen: a coloured icon square with a
// white glyph, the value, and a caption always shown in capitals.

#include <QFrame>
#include <QString>

class QLabel;

namespace vantorelle::operations {

class StatCard : public QFrame {
    Q_OBJECT

public:
    StatCard(const QString& glyph, const QString& color, const QString& label, QWidget* parent = nullptr);
    ~StatCard() override;

    void set_value(const QString& value);
    void set_label(const QString& label);

    QString value_text() const;
    // As shown: upper case.
    QString label_text() const;

    QLabel* value_label() const { return m_value; }
    QLabel* caption_label() const { return m_label; }

private:
    QLabel* m_value = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace vantorelle::operations
