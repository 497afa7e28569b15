#pragma once

// The records of one computed day of operations: kitchen lines with their
// diet components, warehouse entries, order entries and the census overviews.
// The kitchen, warehouse and orders pages, the kitchen matrix and the printed
// sheets all read one such result, so a product never shows two quantities.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>
#include <vector>

namespace vantorelle {

// Joins plan rows and corrections: the meal (stored member name, "OBIAD")
// and the row identity (the grid row's uid, or "legacy-product-{id}" for rows
// written before grid rows had ids).
struct RowKey {
    QString meal;
    QString identity;

    bool operator==(const RowKey& other) const = default;
    bool operator<(const RowKey& other) const
    {
        if (meal != other.meal) {
            return meal < other.meal;
        }
        return identity < other.identity;
    }
};

inline size_t qHash(const RowKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.meal, key.identity);
}

// One diet within a kitchen line.
struct DietComponent {
    qint64 diet_id = 0;
    int diet_sort_order = 999999;
    QString ward_name;
    QString diet_name;
    bool is_individual = false;
    int patients = 0;
    int caregivers = 0;
    int headcount = 0;
    double norm_grams = 0.0;      // grams per person
    double patient_grams = 0.0;   // grams per person times patients
    double caregiver_grams = 0.0; // grams per person times caregivers
    double computed_grams = 0.0;  // grams per person times headcount

    bool operator==(const DietComponent& other) const = default;
};

// One planner row of the day (all diets together).
struct KitchenLine {
    RowKey key;
    std::optional<QString> row_uid;
    int row_position = 999999;
    QString meal_type; // member name
    QString meal_name; // display value
    std::optional<qint64> product_id;
    QString name;
    QString code;
    QString category;
    int headcount = 0;
    int diet_count = 0;
    double computed_grams = 0.0;
    QString correction;
    std::vector<DietComponent> diet_breakdown; // in order of first appearance
    // The product's allergens: the fourteen of the food-information rules
    // in their order, then the others (allergens.h).
    QStringList allergens;

    bool operator==(const KitchenLine& other) const = default;
};

// What the warehouse issues of one product after manual corrections.
struct WarehouseEntry {
    RowKey key;
    std::optional<QString> row_uid;
    int row_position = 999999;
    QString meal_type;
    QString meal_name;
    std::optional<qint64> product_id;
    QString name;
    QString code;
    QString category;
    double computed_grams = 0.0;
    QString corrected_text;
    int corrected_rows = 0;
    QStringList row_uids;
    QStringList meal_names;

    bool operator==(const WarehouseEntry& other) const = default;
};

// One product of the supplier order.
struct OrderEntry {
    std::optional<qint64> product_id;
    QString name;
    QString code;
    QString category;
    double computed_grams = 0.0;
    QStringList meal_names;
    int corrected_rows = 0;
    QString issued_text;
    QString to_order_text;

    bool operator==(const OrderEntry& other) const = default;
};

// A ward with patients in a census overview, or the caregivers entry.
struct CensusWardEntry {
    QString name;
    int count = 0;
    QStringList diets;

    bool operator==(const CensusWardEntry& other) const = default;
};

struct CensusOverview {
    QList<CensusWardEntry> entries;
    int patient_total = 0;
    int caregivers_total = 0;
    int total_people = 0;

    bool operator==(const CensusOverview& other) const = default;
};

// Census overviews of the operating day and of the breakfast day (the day
// before).
struct KitchenCensus {
    CensusOverview today;
    CensusOverview breakfast;

    bool operator==(const KitchenCensus& other) const = default;
};

// A diet chosen for the day.
struct SelectedDiet {
    qint64 diet_id = 0;
    int diet_sort_order = 999999;
    QString ward_name;
    QString diet_name;
    bool is_individual = false;

    bool operator==(const SelectedDiet& other) const = default;
};

// Everything the operations screens show for one date.
struct DayResult {
    QString date;
    QString previous_date;
    QList<SelectedDiet> selected_diets;
    std::vector<KitchenLine> kitchen;
    std::vector<WarehouseEntry> warehouse;
    std::vector<OrderEntry> orders;
    double computed_total_grams = 0.0;
    KitchenCensus kitchen_census;
    int corrected_rows = 0;
    QStringList missing_census_dates;
    bool has_plan = false;

    bool operator==(const DayResult& other) const = default;
};

// Line order of kitchen lines and warehouse rows: meal of the day (others
// last), grid position, lower-cased name.
struct LineSortKey {
    int meal_order = 999;
    int row_position = 999999;
    QString name;

    bool operator<(const LineSortKey& other) const
    {
        if (meal_order != other.meal_order) {
            return meal_order < other.meal_order;
        }
        if (row_position != other.row_position) {
            return row_position < other.row_position;
        }
        return name < other.name;
    }
    bool operator==(const LineSortKey& other) const = default;
};

} // namespace vantorelle
