#pragma once

// The planner's way into the database: day plans and census, diets and
// wards, warehouse corrections and menu texts, and the day's nutrition.
// Every writing operation runs in one transaction, marks the affected
// day-plan aggregates or records dirty for the cloud, commits once and only
// then publishes its change scope.

#include "core/database/meal_types.h"
#include "core/database/records.h"
#include "core/services/service_session.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <concepts>
#include <optional>
#include <utility>
#include <vector>

namespace vantorelle {

namespace db {
class Session;
}

// The reserved caregivers diet: never listed, created by the census step.
inline const QString CAREGIVERS_WARD_NAME = QStringLiteral("SYSTEM");
inline const QString CAREGIVERS_DIET_NAME = QStringLiteral("Opiekunowie");

// One planned amount handed to save_daily_plan. A missing amount counts as 0
// (and is then not stored).
struct PlanEntry {
    qint64 product_id = 0;
    std::optional<double> amount_grams;
    std::optional<QString> row_uid;
    std::optional<int> row_position;
};

// Meal to its entries, processed in this order.
using MealsMap = std::vector<std::pair<MealTypeEnum, std::vector<PlanEntry>>>;

// Head counts of one diet on one date.
struct CensusCounts {
    int patients = 0;
    int caregivers = 0;
    bool operator==(const CensusCounts& other) const = default;
};

// Diet id to its head counts.
using CensusMap = QMap<qint64, CensusCounts>;

// Meal to (product name, grams) in plan order; only meals with amounts appear.
using GroupedPlan = QMap<MealTypeEnum, QList<QPair<QString, double>>>;

// One (date, ward, diet) with planned amounts, for the dashboard.
struct UpcomingPlan {
    QString date;
    QString ward_name;
    QString diet_name;
    bool operator==(const UpcomingPlan& other) const = default;
};

// A warehouse correction belongs to one row of the day's grid: (meal,
// product) for rows without a grid row id, (meal, product, row uid) otherwise.
struct CorrectionKey {
    MealTypeEnum meal = MealTypeEnum::SNIADANIE;
    qint64 product_id = 0;
    std::optional<QString> row_uid; // nullopt: the pair form

    bool operator==(const CorrectionKey& other) const;
    bool operator<(const CorrectionKey& other) const;
};

// Correction key to what the warehouse really issues ("3 l").
using CorrectionsMap = QMap<CorrectionKey, QString>;

// Hand-written menu text of one meal.
struct MenuText {
    QString title;
    QString dish;
    bool operator==(const MenuText& other) const = default;
};

using MenuTextsMap = QMap<MealTypeEnum, MenuText>;

// One printed row of the day's nutrition.
struct NutritionRow {
    QString key;
    QString label;
};

// Nutrition key (see MenuService::NUTRITION_ROWS) to the day's total for one person.
using DayNutrition = QMap<QString, double>;

class MenuService {
public:
    // Works through the given session (not owned), or through a new one of
    // its own when none is given.
    explicit MenuService(db::Session* session = nullptr);
    ~MenuService();
    MenuService(const MenuService&) = delete;
    MenuService& operator=(const MenuService&) = delete;

    // The session this service works through.
    db::Session& session() const { return m_session.get(); }

    // ---- Day plans and census ----

    // Replaces the planned amounts of (date, diet) by the meals map; amounts
    // of 0, negative or missing are not stored. Publishes "day_plans".
    void save_daily_plan(const QString& date, qint64 diet_id, const MealsMap& meals);
    // The planned amounts of (date, diet), by row position (rows without one
    // first) and then by id.
    QList<MenuPlanProduct> get_daily_plan(const QString& date, qint64 diet_id);
    // Deletes the whole day for every diet (plans, census, menu texts,
    // corrections) and tombstones its aggregates. Publishes "day_plans".
    void delete_daily_plan(const QString& date);
    // Replaces the census of the date and records which diets are chosen (the
    // map's keys). Publishes "day_plans".
    void save_daily_census(const QString& date, const CensusMap& census);
    // The same for a map keyed by text ("7") with values {"patients": n,
    // "caregivers": n} (a QVariantMap or a QJsonObject); a missing count is 0.
    // Throws ServiceError, before anything is written, when a key is not an
    // integer or a count is not a whole number. (A template, so that a braced
    // list such as {} always means the CensusMap form.)
    template <typename Map>
        requires std::same_as<Map, QVariantMap> || std::same_as<Map, QJsonObject>
    void save_daily_census(const QString& date, const Map& census)
    {
        if constexpr (std::same_as<Map, QJsonObject>) {
            save_text_keyed_census(date, census.toVariantMap());
        } else {
            save_text_keyed_census(date, census);
        }
    }
    // The census of the date: one entry per diet that has a census row.
    CensusMap get_daily_census(const QString& date);
    // The diets chosen for the date; for days saved before the choice was
    // recorded, the diets that have a census row, a planned amount or a menu
    // text on the date.
    QSet<qint64> get_selected_diet_ids(const QString& date);
    // The same set as get_selected_diet_ids.
    QSet<qint64> get_diets_with_data(const QString& date);
    // Meal to (product name, grams) of (date, diet) in plan order; a missing
    // product shows as "(nieznany produkt)".
    GroupedPlan get_day_plan_grouped(const QString& date, qint64 diet_id);
    // Distinct (date, ward, diet) of planned amounts from today on, by date,
    // at most `limit` entries.
    QList<UpcomingPlan> get_upcoming_plans(int limit = 10);
    // Every date ("YYYY-MM-DD") with a planned amount or a census row of any
    // diet, ascending: the days the planner's calendar marks.
    QStringList get_planned_dates();

    // ---- Diets and wards ----

    // Creates a diet at the end of its group and returns it. Ward diets'
    // names are normalised; individual diets keep them as given.
    // Publishes "diets".
    DietType add_diet_type(const QString& ward_name, const QString& diet_name, const QJsonObject& norms,
                           bool is_individual = false);
    // Non-deleted diets except the caregivers diet: only individual ones
    // (true), only ward ones (false) or both (nullopt); ward diets first, then
    // by sort order and id.
    QList<DietType> get_all_diets(std::optional<bool> individual = std::nullopt);
    // Renumbers the listed diets 1, 2, 3 … in list order. Publishes "diets"
    // only when an order changed.
    void set_diet_order(const QList<qint64>& ordered_ids);
    // The diet with that id, deleted or not; nullopt when there is none.
    std::optional<DietType> get_diet_by_id(qint64 diet_id);
    // Edits a diet and returns it; nullopt (and nothing written) when the id
    // does not exist. is_individual nullopt keeps the diet's group.
    // Publishes "diets".
    std::optional<DietType> update_diet_type(qint64 diet_id, const QString& ward_name, const QString& diet_name,
                                             const QJsonObject& norms,
                                             std::optional<bool> is_individual = std::nullopt);
    // Moves every non-deleted diet of the ward `old_name` (exact match) to
    // the cleaned new name; returns how many diets changed (0 for a blank new
    // name). Publishes "diets" when that is at least one.
    int rename_ward(const QString& old_name, const QString& new_name,
                    std::optional<bool> individual = std::nullopt);
    // Soft-deletes the diet, deletes its day data and tombstones its day-plan
    // aggregates. Publishes "diets".
    void delete_diet_type(qint64 diet_id);
    // The caregivers diet, created when missing (publishing "diets" only then).
    DietType get_or_create_caregivers_diet();

    // ---- Warehouse corrections and menu texts ----

    // The corrections of the date.
    CorrectionsMap get_corrections(const QString& date);
    // Replaces the corrections of the date; blank texts are not stored.
    // Publishes "day_corrections".
    void save_corrections(const QString& date, const CorrectionsMap& corrections);
    // Meal to its menu text for (date, diet); only meals with a row appear.
    MenuTextsMap get_menu_texts(const QString& date, qint64 diet_id);
    // Replaces the menu texts of (date, diet); entries with a blank title and
    // dish are not stored. Publishes "day_plans".
    void save_menu_texts(const QString& date, qint64 diet_id, const MenuTextsMap& entries);

    // ---- Day nutrition ----

    // The day nutrition keys with their printed labels, in print order.
    static const QList<NutritionRow>& NUTRITION_ROWS();
    // The whole day's nutrition of one person of the diet (all meals, edible
    // part only), one unrounded number per key of NUTRITION_ROWS. Throws
    // ServiceError when a product's nutrition data is not valid JSON.
    DayNutrition get_day_nutrition(const QString& date, qint64 diet_id);

private:
    void publish(const QString& scope);
    void save_text_keyed_census(const QString& date, const QVariantMap& census);

    ServiceSession m_session;
};

namespace menu_service {

// Marks the day-plan aggregate (date, diet) dirty and not deleted, creating
// its sync row when missing. Does not commit.
void mark_day_dirty(db::Session& session, const QString& date, qint64 diet_id);

// Marks the corrections aggregate of the date dirty and not deleted,
// creating its sync row when missing. Does not commit.
void mark_day_correction_dirty(db::Session& session, const QString& date);

// Merges duplicate caregivers diets in the given session (the one whose uid
// sorts first wins) and returns how many were merged; commits only when it
// merged something. Publishes nothing.
int dedupe_caregivers_diets(db::Session& session);

} // namespace menu_service

} // namespace vantorelle
