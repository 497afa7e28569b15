#pragma once

// One statistic of the start view: a coloured square with a white glyph,
// the value and its title. A left click asks for the card's target.

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

namespace vantorelle::dashboard {

class StatCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int CARD_HEIGHT = 96;
    static constexpr int ICON_BOX = 44;

    StatCard(const QString& title, const QString& glyph, const QColor& color, QWidget* parent = nullptr);

    void set_value(const QString& value);
    void set_value(int value);

    QString title() const { return m_title; }
    QString glyph() const { return m_glyph; }
    QColor color() const { return m_color; }
    QString value() const;

    QLabel* icon_label() const { return m_icon; }
    QLabel* value_label() const { return m_value; }
    QLabel* title_label() const { return m_title_label; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_glyph;
    QColor m_color;
    QLabel* m_icon = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_title_label = nullptr;
};

} // namespace vantorelle::dashboard
