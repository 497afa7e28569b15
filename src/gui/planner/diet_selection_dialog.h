#pragma once

// Which diets are served on one day: a tick box per diet, grouped by ward,
// ward diets and individual diets in two catalogues.

#include "core/database/records.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vantorelle {

class DailyDietSelectionDialog : public QDialog {
    Q_OBJECT

public:
    DailyDietSelectionDialog(const QList<DietType>& diets, const QSet<qint64>& selected_ids, const QString& date_label,
                             QWidget* parent = nullptr);

    // The ticked diet ids.
    QSet<qint64> selected_ids() const;

    // One ward card: its tick box and the boxes of its diets.
    struct WardBox {
        QString ward_name;
        bool individual = false;
        QCheckBox* box = nullptr;
        QList<qint64> diet_ids;
    };

    QCheckBox* diet_box(qint64 diet_id) const { return m_diet_boxes.value(diet_id); }
    const QList<WardBox>& ward_boxes() const { return m_wards; }
    // The ward box of a ward name in the given catalogue, null when absent.
    QCheckBox* ward_box(const QString& ward_name, bool individual = false) const;
    QLabel* count_label() const { return m_count; }
    QPushButton* select_all_button() const { return m_select_all; }
    QPushButton* clear_button() const { return m_clear; }
    QPushButton* cancel_button() const { return m_cancel; }
    QPushButton* apply_button() const { return m_apply; }

private:
    QWidget* _build_catalogue(const QString& caption, const QString& colour, bool individual,
                              const QList<DietType>& diets, const QSet<qint64>& selected);
    void _on_ward_toggled(int ward_index, bool checked);
    void _on_diet_toggled(int ward_index);
    void _set_all(bool checked);
    void _update_count();

    QList<WardBox> m_wards;
    QMap<qint64, QCheckBox*> m_diet_boxes;
    QLabel* m_count = nullptr;
    QPushButton* m_select_all = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

} // namespace vantorelle
