/*
 * Declares a framed row widget that keeps its own copy of one DietType and exposes its child
 * labels and buttons through accessors, while edit, delete and move requests leave it only as
 * signals keyed by a qint64 diet id.
 */
#pragma once

// One diet of a ward folder: accent bar, name, norms line, arrows, edit and
// delete.

#include "core/database/records.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace vantorelle {

class DietRow : public QFrame {
    Q_OBJECT

public:
    DietRow(const DietType& diet, bool individual, bool can_move_up, bool can_move_down, QWidget* parent = nullptr);

    const DietType& diet() const { return m_diet; }
    QLabel* name_label() const { return m_name; }
    QLabel* norms_label() const { return m_norms; }
    QPushButton* up_button() const { return m_up; }
    QPushButton* down_button() const { return m_down; }
    QPushButton* edit_button() const { return m_edit; }
    QPushButton* delete_button() const { return m_delete; }

signals:
    void edit_requested(qint64 diet_id);
    void delete_requested(qint64 diet_id);
    // delta is a signed step; the row only reports it and reorders nothing itself.
    void move_requested(qint64 diet_id, int delta);

private:
    // Held by value, so diet() stays valid for the row's whole lifetime whatever happens to the
    // caller's object.
    DietType m_diet;
    // The child pointers start null; the accessors hand them out so callers can inspect or restyle
    // them.
    QLabel* m_name = nullptr;
    QLabel* m_norms = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace vantorelle
