#pragma once

// Creates a ward with its first diet, or (given a ward name) adds a diet to
// that existing ward. The nutrition targets of a new diet are maxima only.

#include "gui/diets/diet_norms.h"
#include "gui/diets/frameless_dialog.h"

#include <QList>
#include <QMap>
#include <QPair>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorelle {

class DietCreateDialog : public FramelessDialog {
    Q_OBJECT

public:
    // The four targets of a new diet in field order, with their defaults.
    static const QList<QPair<QString, QString>>& TARGET_DEFAULTS();

    explicit DietCreateDialog(bool individual_mode, const QString& ward_name = QString(),
                              QWidget* parent = nullptr);

    bool existing_ward() const { return m_existing_ward; }
    DietFormData get_data() const;

    QLineEdit* ward_edit() const { return m_ward; }
    QLineEdit* diet_edit() const { return m_diet; }
    // The target field of a base ("kcal", "protein", "fat", "carbs").
    QLineEdit* norm_edit(const QString& base) const { return m_targets.value(base); }
    QLabel* error_label() const { return m_error; }
    QPushButton* save_button() const { return m_save; }

    // Cleans both names and accepts, or shows why not.
    void _on_save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_existing_ward = false;
    QLineEdit* m_ward = nullptr;
    QLineEdit* m_diet = nullptr;
    QMap<QString, QLineEdit*> m_targets;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace vantorelle
