#pragma once

// The preferences store: behaviour settings of this computer, kept in the
// platform's settings store (never in the database, never synchronised).
// Every accessor opens the store afresh and returns a valid value whatever
// the store holds; every write ends by flushing the store.

#include "core/database/meal_types.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace vantorelle::app_config {

inline constexpr const char ORGANIZATION_NAME[] = "Vantorelle";
inline constexpr const char APPLICATION_NAME[] = "Vantorelle";

// Defaults of the appearance, export and application groups.
const QVariantMap& APPEARANCE_DEFAULTS();
const QVariantMap& EXPORT_DEFAULTS();
const QVariantMap& APPLICATION_DEFAULTS();

// Accepted values, corrected on read.
const QStringList& SCALE_CHOICES();        // "90", "100", "110", "125"
const QStringList& DENSITY_CHOICES();      // "compact", "standard", "comfortable"
const QStringList& SIDEBAR_CHOICES();      // "compact", "standard", "wide"
const QStringList& STARTUP_VIEW_CHOICES(); // "dashboard", "planner", "warehouse", "orders", "kitchen"
const QStringList& OPEN_AFTER_CHOICES();   // "ask", "file", "folder", "none"

// A handle on the store ("Vantorelle"/"Vantorelle", native format).
std::unique_ptr<QSettings> settings();

// Facility data printed on documents: "name", "address", "unit", "dietitian".
QVariantMap get_facility();
void set_facility(const QVariantMap& data);

// Meals in use.
QStringList active_meal_names();
std::vector<MealTypeEnum> active_meals();
void set_active_meals(const QStringList& names);

// Meals counted with the previous day's census (the user's setting).
QStringList breakfast_meal_names();
bool is_breakfast(MealTypeEnum meal);
void set_breakfast_meals(const QStringList& names);
int headcount_for_meal(MealTypeEnum meal, int today_people, int breakfast_people);
double headcount_for_meal(MealTypeEnum meal, double today_people, double breakfast_people);

// Export behaviour: "directory", "remember_last", "open_after".
QVariantMap get_export_preferences();
void set_export_preferences(const QVariantMap& data);
QString last_export_directory();
void set_last_export_directory(const QString& path);

// Appearance: "scale", "font_family", "density", "sidebar",
// "alternating_rows", "table_grid".
QVariantMap get_appearance();
void set_appearance(const QVariantMap& data);

// Application: "startup_view", "auto_updates".
QVariantMap get_application_preferences();
void set_application_preferences(const QVariantMap& data);

// Runtime records of the last synchronisation and update check.
void set_sync_result(bool success, const QString& text, const QString& timestamp);
QVariantMap get_sync_runtime(); // "last_success", "last_result", "last_result_ok"
void set_update_check_result(const QString& text, const QString& timestamp);
QVariantMap get_update_runtime(); // "last_check", "last_result"

// The value conventions, exposed for the views that own their own keys.
bool read_bool(const QVariant& stored, bool fallback);

} // namespace vantorelle::app_config
