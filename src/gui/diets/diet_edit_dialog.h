#pragma once

// Edits one diet's name and its six norms, each a range "od"–"do" where an
// empty field means no limit. The macro slider splits the energy target into
// the protein, carbohydrate and fat maxima; typing those maxima moves it.

#include "core/database/records.h"
#include "gui/diets/diet_norms.h"
#include "gui/diets/frameless_dialog.h"

#include <QMap>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorelle {

class MacroSlider;

class DietEditDialog : public FramelessDialog {
    Q_OBJECT

public:
    explicit DietEditDialog(const DietType& diet, QWidget* parent = nullptr);

    DietFormData get_data() const;

    QLineEdit* ward_edit() const { return m_ward; }
    QLineEdit* diet_edit() const { return m_diet; }
    // The "od" and "do" fields of a norm base.
    QLineEdit* min_edit(const QString& base) const { return m_min.value(base); }
    QLineEdit* max_edit(const QString& base) const { return m_max.value(base); }
    MacroSlider* slider() const { return m_slider; }
    QLabel* info_label() const { return m_info; }
    QPushButton* save_button() const { return m_save; }

    // The energy target: the kcal maximum, else the kcal minimum; 0 without one.
    double energy_target() const;

    // The slider moved: writes the protein, carbohydrate and fat maxima.
    void _on_slider_changed(int p, int c, int f);
    // A macro or energy field was edited by the user: moves the slider.
    void _sync_slider_from_fields();

private:
    void _set_info(int p, int c, int f, double protein_g, double carbs_g, double fat_g);

    QLineEdit* m_ward = nullptr;
    QLineEdit* m_diet = nullptr;
    QMap<QString, QLineEdit*> m_min;
    QMap<QString, QLineEdit*> m_max;
    MacroSlider* m_slider = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace vantorelle
