#pragma once

// A section page of the operations screen: a white card with a heading, a
// short description, an empty-state text and a read-only table. Only one of
// the empty state and the table is shown at a time.

#include <QFrame>
#include <QString>

class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace vantorelle::operations {

class TablePage : public QFrame {
    Q_OBJECT

public:
    // Read-only table without selection, grid or row header, alternating
    // rows, rows 46 px high, header at least 42 px.
    TablePage(const QString& heading, const QString& description, const QString& empty_text,
              const QStringList& columns, QWidget* parent = nullptr);
    ~TablePage() override;

    // Shows the empty-state text instead of the table, or the reverse.
    void set_empty(bool empty);
    bool is_empty_state() const { return m_empty_state; }

    QLabel* heading_label() const { return m_heading; }
    QLabel* description_label() const { return m_description; }
    QLabel* empty_label() const { return m_empty; }
    QTableWidget* table() const { return m_table; }

protected:
    // Where subclasses put widgets between the description and the table.
    QVBoxLayout* body_layout() const { return m_body; }

private:
    QLabel* m_heading = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_empty = nullptr;
    QTableWidget* m_table = nullptr;
    QVBoxLayout* m_body = nullptr;
    bool m_empty_state = false;
};

} // namespace vantorelle::operations
