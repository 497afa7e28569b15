#pragma once

// The dialog that adds one product to the ticked diets of the meal grid:
// meal, product (searchable list) and grams per person.

#include "core/database/meal_types.h"
#include "core/database/records.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vantorelle {

// What the dialog gives back.
struct AddProductResult {
    MealTypeEnum meal = MealTypeEnum::SNIADANIE;
    qint64 product_id = 0;
    QString product_name;
    double grams = 0.0;
};

class AddProductDialog : public QDialog {
    Q_OBJECT

public:
    AddProductDialog(const QList<Product>& products, std::optional<MealTypeEnum> default_meal, int target_count,
                     QWidget* parent = nullptr);

    // The highlighted product with the chosen meal and grams; nullopt when
    // the list has no current item.
    std::optional<AddProductResult> result_values() const;

    QComboBox* meal_combo() const { return m_meal; }
    QLineEdit* search_field() const { return m_search; }
    QListWidget* product_list() const { return m_list; }
    QDoubleSpinBox* grams_spin() const { return m_grams; }
    QLabel* target_label() const { return m_target; }
    QPushButton* add_button() const { return m_add; }
    QPushButton* cancel_button() const { return m_cancel; }

    // Refills the list with the products matching the search text.
    void _filter(const QString& text);

private:
    QList<Product> m_products;
    QComboBox* m_meal = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QDoubleSpinBox* m_grams = nullptr;
    QLabel* m_target = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace vantorelle
