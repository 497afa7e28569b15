#pragma once

// The folder header of one ward: its name and diet count, "Dodaj dietę",
// rename and the arrows that move the whole ward.

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace vantorelle {

class WardHeader : public QFrame {
    Q_OBJECT

public:
    // "1 dieta" for exactly one diet, "{n} diet" otherwise.
    static QString count_text(int diet_count);

    WardHeader(const QString& ward_name, int diet_count, bool individual, bool can_move_up, bool can_move_down,
               QWidget* parent = nullptr);

    const QString& ward_name() const { return m_ward_name; }
    QLabel* name_label() const { return m_name; }
    QLabel* count_label() const { return m_count; }
    QPushButton* add_button() const { return m_add; }
    QPushButton* rename_button() const { return m_rename; }
    QPushButton* up_button() const { return m_up; }
    QPushButton* down_button() const { return m_down; }

signals:
    void add_requested(const QString& ward_name);
    void rename_requested(const QString& ward_name);
    void move_requested(const QString& ward_name, int delta);

private:
    QString m_ward_name;
    QLabel* m_name = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};

} // namespace vantorelle
