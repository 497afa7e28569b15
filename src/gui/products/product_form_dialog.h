#pragma once

// The product form: basic data (with the product's allergens: the fourteen
// of the food-information rules as check boxes and a free text for any
// other) plus eight tabs of detailed nutrients, each tab stored in the
// product as one JSON object of its non-zero values.

#include "core/database/records.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QTabWidget;

namespace vantorelle {

// One nutrient object: its product column, group title, tab title and the
// keys with their labels, in the order they are stored.
struct NutrientGroup {
    QString column;
    QString title;
    QString tab;
    QList<QPair<QString, QString>> fields; // key, label
};

class ProductFormDialog : public QDialog {
    Q_OBJECT

public:
    // With a product the form edits it; without one it adds a new product.
    explicit ProductFormDialog(QWidget* parent = nullptr, const std::optional<Product>& product = std::nullopt);

    // The form data; nullopt when the name is empty. "allergens" is in it
    // only when the allergens chosen differ from what the product had (its
    // stored text read by allergens::parse): then it holds the names joined
    // with ", " (null for none), so an untouched product keeps its text.
    std::optional<QVariantMap> get_data() const;

    // The allergens chosen: the ticked boxes and the free text together.
    QString allergens_text() const;

    static const QList<NutrientGroup>& NUTRIENT_GROUPS();
    // The basic number fields with their labels, in form order.
    static const QList<QPair<QString, QString>>& BASIC_NUMBER_FIELDS();

    // A field read as a number: a comma is the decimal point, blanks around
    // are ignored, empty or unreadable text is 0.
    static double read_number(const QString& text);
    // A number in its default text form ("0.0", "3.5", "12.0").
    static QString number_text(double value);
    // The non-zero values of a nutrient object as JSON text, keys in order.
    static QString nutrient_json(const QList<QPair<QString, double>>& values);

    // The widgets, for the wiring of tests.
    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* text_field(const QString& key) const { return m_text_fields.value(key); }
    QLineEdit* number_field(const QString& key) const { return m_number_fields.value(key); }
    QLineEdit* nutrient_field(const QString& column, const QString& key) const
    {
        return m_nutrient_fields.value(column + QLatin1Char('.') + key);
    }
    QComboBox* category_combo() const { return m_category; }
    // The box of one of the fourteen (index into allergens::EU_ALLERGENS).
    QCheckBox* allergen_check(int index) const { return m_allergen_checks.value(index, nullptr); }
    QLineEdit* other_allergens_field() const { return m_other_allergens; }

private:
    void _build(const std::optional<Product>& product);
    void _fill(const Product& product);
    void _build_allergens(QFormLayout* form);

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_category = nullptr;
    QHash<QString, QLineEdit*> m_text_fields;
    QHash<QString, QLineEdit*> m_number_fields;
    QHash<QString, QLineEdit*> m_nutrient_fields;
    QList<QCheckBox*> m_allergen_checks;
    QLineEdit* m_other_allergens = nullptr;
    QString m_loaded_allergens; // the product's allergens as the form read them
};

} // namespace vantorelle
