#pragma once

// A people count: 0 shows as an empty field with the hint "0 os.", other
// values as "12 os". Typed text is read as its first run of digits.

#include <QSpinBox>

namespace vantorelle {

class CensusPeopleSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit CensusPeopleSpinBox(QWidget* parent = nullptr);

    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace vantorelle
