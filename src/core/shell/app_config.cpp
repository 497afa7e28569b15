/*
 * Reads and writes this computer's preferences, opening a fresh QSettings handle from settings()
 * in each accessor. Each getter turns whatever the store holds into a usable value: texts outside
 * a choice list fall back to the group defaults, booleans go through read_bool, and meal lists are
 * filtered to known meal names. Each setter writes its keys and then calls sync(). set_appearance
 * and set_application_preferences first read the current values, so keys missing from the given
 * map keep them. The breakfast meal list decides which census is used as a meal's headcount,
 * through is_breakfast and headcount_for_meal.
 */
#include "core/shell/app_config.h"

#include <QMetaType>

#include <optional>

namespace vantorelle::app_config {

namespace {

// Keys of the store.
const QString KEY_MEALS_ACTIVE = QStringLiteral("meals/active");
const QString KEY_MEALS_BREAKFAST = QStringLiteral("meals/breakfast");
const QString KEY_FACILITY_NAME = QStringLiteral("facility/name");
const QString KEY_FACILITY_ADDRESS = QStringLiteral("facility/address");
const QString KEY_FACILITY_UNIT = QStringLiteral("facility/unit");
const QString KEY_FACILITY_DIETITIAN = QStringLiteral("facility/dietitian");
const QString KEY_EXPORT_DIRECTORY = QStringLiteral("exports/directory");
const QString KEY_EXPORT_REMEMBER_LAST = QStringLiteral("exports/remember_last");
const QString KEY_EXPORT_OPEN_AFTER = QStringLiteral("exports/open_after");
const QString KEY_EXPORT_LAST_DIRECTORY = QStringLiteral("exports/last_directory");
const QString KEY_APPEARANCE_SCALE = QStringLiteral("appearance/scale");
const QString KEY_APPEARANCE_FONT_FAMILY = QStringLiteral("appearance/font_family");
const QString KEY_APPEARANCE_DENSITY = QStringLiteral("appearance/density");
const QString KEY_APPEARANCE_SIDEBAR = QStringLiteral("appearance/sidebar");
const QString KEY_APPEARANCE_ALTERNATING_ROWS = QStringLiteral("appearance/alternating_rows");
const QString KEY_APPEARANCE_TABLE_GRID = QStringLiteral("appearance/table_grid");
const QString KEY_APPLICATION_STARTUP_VIEW = QStringLiteral("application/startup_view");
const QString KEY_APPLICATION_AUTO_UPDATES = QStringLiteral("application/auto_updates");
// The runtime keys hold records written by set_sync_result and set_update_check_result, not user
// choices.
const QString KEY_SYNC_LAST_RESULT = QStringLiteral("runtime/sync_last_result");
const QString KEY_SYNC_LAST_RESULT_OK = QStringLiteral("runtime/sync_last_result_ok");
const QString KEY_SYNC_LAST_SUCCESS = QStringLiteral("runtime/sync_last_success");
const QString KEY_UPDATE_LAST_RESULT = QStringLiteral("runtime/update_last_result");
const QString KEY_UPDATE_LAST_CHECK = QStringLiteral("runtime/update_last_check");

// The facility map's entries and their keys, in a fixed order.
struct FacilityField {
    // Key of the entry in the maps that get_facility returns and set_facility reads.
    const char* name;
    // Points at a key constant defined earlier in this file, so the constant is already
    // initialised when the array below is built.
    const QString* key;
};
// get_facility and set_facility both walk this table, so an entry added here is both read and
// written.
const FacilityField FACILITY_FIELDS[] = {
    {"name", &KEY_FACILITY_NAME},
    {"address", &KEY_FACILITY_ADDRESS},
    {"unit", &KEY_FACILITY_UNIT},
    {"dietitian", &KEY_FACILITY_DIETITIAN},
};

// A missing or null key gives an empty string, so callers can trim it and test isEmpty the same
// way every time. Other values go through toString, so a stored bool comes back as its text.
QString read_text(const QSettings& store, const QString& key)
{
    const QVariant value = store.value(key);
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    return value.toString();
}

// A stored text that must be one of the choices; anything else gives the
// fallback, so a value written by hand or by another version never reaches
// the interface.
QString read_choice(const QSettings& store, const QString& key, const QStringList& choices,
                    const QString& fallback)
{
    // Trimming means " 110 " is accepted as "110". The comparison is case-sensitive, so "Compact"
    // gives the fallback.
    const QString value = read_text(store, key).trimmed();
    return choices.contains(value) ? value : fallback;
}

// A stored meal list: nullopt when the key was never written; a single text
// counts as a list of one; names that are not meal members are dropped
// (order and repeats stay). An empty list written to an INI-backed store
// comes back as an invalid value under an existing key: that is an empty list.
std::optional<QStringList> read_meal_list(const QSettings& store, const QString& key)
{
    // Tells a key that was never written apart from a written empty list; without it, both would
    // look like an invalid value.
    if (!store.contains(key)) {
        return std::nullopt;
    }
    const QVariant value = store.value(key);
    QStringList raw;
    if (!value.isValid() || value.isNull()) {
        // empty list
    } else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        // toList turns both list types into QVariant items, and each item is taken as text.
        const QVariantList items = value.toList();
        for (const QVariant& item : items) {
            raw.append(item.toString());
        }
    } else {
        // Any other value, such as a plain string, is read as a single name.
        raw.append(value.toString());
    }
    QStringList kept;
    for (const QString& name : raw) {
        // meal_from_name decides membership. For example, a stored ["X", "bad", "X"], where only X
        // is a meal name, gives ["X", "X"].
        if (meal_from_name(name).has_value()) {
            kept.append(name);
        }
    }
    // The result can be empty even when the key held names, if none of them was valid.
    // active_meal_names then falls back to all meals, while breakfast_meal_names keeps the empty
    // list.
    return kept;
}

// Used only when the breakfast key has never been written.
QStringList default_breakfast_names()
{
    return {meal_name(MealTypeEnum::SNIADANIE), meal_name(MealTypeEnum::DRUGIE_SNIADANIE)};
}

// QVariantMap::value gives an invalid QVariant for an absent key; this returns the caller's
// fallback instead, so the setters can leave absent entries at their current value.
QVariant value_or(const QVariantMap& data, const char* name, const QVariant& fallback)
{
    const QString key = QString::fromLatin1(name);
    return data.contains(key) ? data.value(key) : fallback;
}

} // namespace

// Built on the first call and shared by every later call. The values are QString and bool, and the
// getters read them with toString and toBool.
const QVariantMap& APPEARANCE_DEFAULTS()
{
    static const QVariantMap defaults{
        {QStringLiteral("scale"), QStringLiteral("100")},
        {QStringLiteral("font_family"), QStringLiteral("Segoe UI")},
        {QStringLiteral("density"), QStringLiteral("standard")},
        {QStringLiteral("sidebar"), QStringLiteral("standard")},
        {QStringLiteral("alternating_rows"), true},
        {QStringLiteral("table_grid"), true},
    };
    return defaults;
}

const QVariantMap& EXPORT_DEFAULTS()
{
    static const QVariantMap defaults{
        {QStringLiteral("directory"), QString()},
        {QStringLiteral("remember_last"), true},
        {QStringLiteral("open_after"), QStringLiteral("ask")},
    };
    return defaults;
}

const QVariantMap& APPLICATION_DEFAULTS()
{
    static const QVariantMap defaults{
        {QStringLiteral("startup_view"), QStringLiteral("dashboard")},
        {QStringLiteral("auto_updates"), true},
    };
    return defaults;
}

// Scales are held as text, so they compare directly with the text that read_choice reads from the
// store.
const QStringList& SCALE_CHOICES()
{
    static const QStringList choices{QStringLiteral("90"), QStringLiteral("100"), QStringLiteral("110"),
                                     QStringLiteral("125")};
    return choices;
}

const QStringList& DENSITY_CHOICES()
{
    static const QStringList choices{QStringLiteral("compact"), QStringLiteral("standard"),
                                     QStringLiteral("comfortable")};
    return choices;
}

const QStringList& SIDEBAR_CHOICES()
{
    static const QStringList choices{QStringLiteral("compact"), QStringLiteral("standard"), QStringLiteral("wide")};
    return choices;
}

const QStringList& STARTUP_VIEW_CHOICES()
{
    static const QStringList choices{QStringLiteral("dashboard"), QStringLiteral("planner"),
                                     QStringLiteral("warehouse"), QStringLiteral("orders"),
                                     QStringLiteral("kitchen")};
    return choices;
}

const QStringList& OPEN_AFTER_CHOICES()
{
    static const QStringList choices{QStringLiteral("ask"), QStringLiteral("file"), QStringLiteral("folder"),
                                     QStringLiteral("none")};
    return choices;
}

// Each call opens a new handle that lives only for one accessor; setters call sync() before the
// handle is destroyed.
std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(ORGANIZATION_NAME),
                                       QString::fromLatin1(APPLICATION_NAME));
}

// An invalid QVariant, which is what a missing key gives, returns the fallback. A real bool is
// returned as it is. Any other value is compared as trimmed, lower-cased text, so "Yes" and " 1 "
// give true, while "maybe" or "" give false, not the fallback.
bool read_bool(const QVariant& stored, bool fallback)
{
    if (!stored.isValid()) {
        return fallback;
    }
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    const QString text = stored.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("on") || text == QLatin1String("yes")
           || text == QLatin1String("true");
}

// ---- facility ---------------------------------------------------------------

QVariantMap get_facility()
{
    const auto store = settings();
    QVariantMap result;
    for (const FacilityField& field : FACILITY_FIELDS) {
        // A field that was never written comes back as an empty string, so every field is always
        // present in the map.
        result.insert(QString::fromLatin1(field.name), read_text(*store, *field.key));
    }
    return result;
}

void set_facility(const QVariantMap& data)
{
    const auto store = settings();
    for (const FacilityField& field : FACILITY_FIELDS) {
        // An entry missing from data is written as an empty string, which clears that field.
        store->setValue(*field.key, data.value(QString::fromLatin1(field.name)).toString().trimmed());
    }
    store->sync();
}

// ---- meals ------------------------------------------------------------------

QStringList active_meal_names()
{
    const auto store = settings();
    const std::optional<QStringList> stored = read_meal_list(*store, KEY_MEALS_ACTIVE);
    // An empty filtered list, for example when every stored name is unknown, also gives all meals,
    // so no day is left without meals.
    if (!stored.has_value() || stored->isEmpty()) {
        return all_meal_names();
    }
    return *stored;
}

std::vector<MealTypeEnum> active_meals()
{
    const QStringList names = active_meal_names();
    std::vector<MealTypeEnum> meals;
    // The day's order, whatever order the names were stored in.
    for (MealTypeEnum meal : ALL_MEAL_TYPES) {
        if (names.contains(meal_name(meal))) {
            meals.push_back(meal);
        }
    }
    // Keeps the result non-empty whatever names came back.
    if (meals.empty()) {
        meals.assign(ALL_MEAL_TYPES.begin(), ALL_MEAL_TYPES.end());
    }
    return meals;
}

void set_active_meals(const QStringList& names)
{
    const auto store = settings();
    // Names are stored unfiltered; read_meal_list drops the unknown ones only when they are read.
    store->setValue(KEY_MEALS_ACTIVE, names);
    store->sync();
}

QStringList breakfast_meal_names()
{
    const auto store = settings();
    const std::optional<QStringList> stored = read_meal_list(*store, KEY_MEALS_BREAKFAST);
    // Only a key that was never written gives the default pair; a stored
    // empty list means that no meal counts with the previous day's census.
    if (!stored.has_value()) {
        return default_breakfast_names();
    }
    return *stored;
}

bool is_breakfast(MealTypeEnum meal)
{
    // Opens the store and reads the list on every call, so a loop over meals reads the store once
    // per meal.
    return breakfast_meal_names().contains(meal_name(meal));
}

void set_breakfast_meals(const QStringList& names)
{
    const auto store = settings();
    // An empty list is stored and read back as empty, meaning no breakfast meals, unlike the
    // active list, which falls back to all meals.
    store->setValue(KEY_MEALS_BREAKFAST, names);
    store->sync();
}

int headcount_for_meal(MealTypeEnum meal, int today_people, int breakfast_people)
{
    // For example, with meal in the breakfast list, headcount_for_meal(meal, 40, 38) gives 38; any
    // other meal gives 40.
    return is_breakfast(meal) ? breakfast_people : today_people;
}

// Same rule as the int overload, for fractional counts.
double headcount_for_meal(MealTypeEnum meal, double today_people, double breakfast_people)
{
    return is_breakfast(meal) ? breakfast_people : today_people;
}

// ---- exports ----------------------------------------------------------------

QVariantMap get_export_preferences()
{
    const auto store = settings();
    // Only an empty or whitespace value falls back to "ask"; non-empty text is returned as stored,
    // without checking it against OPEN_AFTER_CHOICES.
    QString open_after = read_text(*store, KEY_EXPORT_OPEN_AFTER);
    if (open_after.trimmed().isEmpty()) {
        open_after = EXPORT_DEFAULTS().value(QStringLiteral("open_after")).toString();
    }
    return {
        {QStringLiteral("directory"), read_text(*store, KEY_EXPORT_DIRECTORY).trimmed()},
        {QStringLiteral("remember_last"),
         read_bool(store->value(KEY_EXPORT_REMEMBER_LAST),
                   EXPORT_DEFAULTS().value(QStringLiteral("remember_last")).toBool())},
        {QStringLiteral("open_after"), open_after},
    };
}

void set_export_preferences(const QVariantMap& data)
{
    const QString directory = data.value(QStringLiteral("directory")).toString().trimmed();
    // A missing "remember_last" is stored as true, the same as in EXPORT_DEFAULTS.
    const bool remember_last = read_bool(data.value(QStringLiteral("remember_last")), true);
    QString open_after = data.value(QStringLiteral("open_after")).toString();
    // Any value outside the choices, including a missing one, is stored as "ask".
    if (!OPEN_AFTER_CHOICES().contains(open_after)) {
        open_after = QStringLiteral("ask");
    }
    const auto store = settings();
    store->setValue(KEY_EXPORT_DIRECTORY, directory);
    store->setValue(KEY_EXPORT_REMEMBER_LAST, remember_last);
    store->setValue(KEY_EXPORT_OPEN_AFTER, open_after);
    store->sync();
}

QString last_export_directory()
{
    const auto store = settings();
    // Kept apart from the preferred "directory" of the export preferences; only
    // set_last_export_directory writes it.
    return read_text(*store, KEY_EXPORT_LAST_DIRECTORY).trimmed();
}

void set_last_export_directory(const QString& path)
{
    const auto store = settings();
    store->setValue(KEY_EXPORT_LAST_DIRECTORY, path.trimmed());
    store->sync();
}

// ---- appearance -------------------------------------------------------------

QVariantMap get_appearance()
{
    const auto store = settings();
    const QVariantMap& defaults = APPEARANCE_DEFAULTS();
    // Only an empty value falls back to the default; the family is neither trimmed nor checked
    // against a list.
    QString family = read_text(*store, KEY_APPEARANCE_FONT_FAMILY);
    if (family.isEmpty()) {
        family = defaults.value(QStringLiteral("font_family")).toString();
    }
    return {
        {QStringLiteral("scale"), read_choice(*store, KEY_APPEARANCE_SCALE, SCALE_CHOICES(),
                                              defaults.value(QStringLiteral("scale")).toString())},
        {QStringLiteral("font_family"), family},
        {QStringLiteral("density"), read_choice(*store, KEY_APPEARANCE_DENSITY, DENSITY_CHOICES(),
                                                defaults.value(QStringLiteral("density")).toString())},
        {QStringLiteral("sidebar"), read_choice(*store, KEY_APPEARANCE_SIDEBAR, SIDEBAR_CHOICES(),
                                                defaults.value(QStringLiteral("sidebar")).toString())},
        {QStringLiteral("alternating_rows"),
         read_bool(store->value(KEY_APPEARANCE_ALTERNATING_ROWS),
                   defaults.value(QStringLiteral("alternating_rows")).toBool())},
        {QStringLiteral("table_grid"),
         read_bool(store->value(KEY_APPEARANCE_TABLE_GRID), defaults.value(QStringLiteral("table_grid")).toBool())},
    };
}

void set_appearance(const QVariantMap& data)
{
    // The current values, already corrected by get_appearance, stand in for every key absent from
    // data, so a caller can pass only the entries that changed.
    const QVariantMap current = get_appearance();
    // Entries present in data are written as given, without checking; get_appearance corrects an
    // invalid one on its next read.
    const auto text = [&](const char* name) {
        return value_or(data, name, current.value(QString::fromLatin1(name))).toString();
    };
    // The current value is both the value for a missing key and read_bool's fallback for an
    // invalid entry. For example, {"table_grid": "no"} writes false, while a missing "table_grid"
    // writes the current value again.
    const auto flag = [&](const char* name) {
        const bool fallback = current.value(QString::fromLatin1(name)).toBool();
        return read_bool(value_or(data, name, fallback), fallback);
    };
    const auto store = settings();
    store->setValue(KEY_APPEARANCE_SCALE, text("scale"));
    store->setValue(KEY_APPEARANCE_FONT_FAMILY, text("font_family"));
    store->setValue(KEY_APPEARANCE_DENSITY, text("density"));
    store->setValue(KEY_APPEARANCE_SIDEBAR, text("sidebar"));
    store->setValue(KEY_APPEARANCE_ALTERNATING_ROWS, flag("alternating_rows"));
    store->setValue(KEY_APPEARANCE_TABLE_GRID, flag("table_grid"));
    store->sync();
}

// ---- application ------------------------------------------------------------

QVariantMap get_application_preferences()
{
    const auto store = settings();
    const QVariantMap& defaults = APPLICATION_DEFAULTS();
    return {
        {QStringLiteral("startup_view"),
         read_choice(*store, KEY_APPLICATION_STARTUP_VIEW, STARTUP_VIEW_CHOICES(),
                     defaults.value(QStringLiteral("startup_view")).toString())},
        {QStringLiteral("auto_updates"),
         read_bool(store->value(KEY_APPLICATION_AUTO_UPDATES), defaults.value(QStringLiteral("auto_updates")).toBool())},
    };
}

void set_application_preferences(const QVariantMap& data)
{
    // Same merge as set_appearance: keys absent from data keep their current, corrected values.
    const QVariantMap current = get_application_preferences();
    // A present startup_view is stored unchecked; read_choice corrects it on the next read.
    const QString startup_view =
        value_or(data, "startup_view", current.value(QStringLiteral("startup_view"))).toString();
    const bool fallback = current.value(QStringLiteral("auto_updates")).toBool();
    const bool auto_updates = read_bool(value_or(data, "auto_updates", fallback), fallback);
    const auto store = settings();
    store->setValue(KEY_APPLICATION_STARTUP_VIEW, startup_view);
    store->setValue(KEY_APPLICATION_AUTO_UPDATES, auto_updates);
    store->sync();
}

// ---- runtime records --------------------------------------------------------

void set_sync_result(bool success, const QString& text, const QString& timestamp)
{
    const auto store = settings();
    store->setValue(KEY_SYNC_LAST_RESULT, text.trimmed());
    // The outcome flag is stored separately from its text, so a reader need not parse the message.
    store->setValue(KEY_SYNC_LAST_RESULT_OK, success);
    // A failed run keeps the time of the last run that worked.
    if (success) {
        store->setValue(KEY_SYNC_LAST_SUCCESS, timestamp);
    }
    store->sync();
}

QVariantMap get_sync_runtime()
{
    const auto store = settings();
    return {
        {QStringLiteral("last_success"), read_text(*store, KEY_SYNC_LAST_SUCCESS)},
        {QStringLiteral("last_result"), read_text(*store, KEY_SYNC_LAST_RESULT)},
        {QStringLiteral("last_result_ok"), read_bool(store->value(KEY_SYNC_LAST_RESULT_OK), true)},
    };
}

void set_update_check_result(const QString& text, const QString& timestamp)
{
    const auto store = settings();
    store->setValue(KEY_UPDATE_LAST_RESULT, text.trimmed());
    // Unlike the result text, the timestamp is stored exactly as given, without trimming.
    store->setValue(KEY_UPDATE_LAST_CHECK, timestamp);
    store->sync();
}

QVariantMap get_update_runtime()
{
    const auto store = settings();
    return {
        {QStringLiteral("last_check"), read_text(*store, KEY_UPDATE_LAST_CHECK)},
        {QStringLiteral("last_result"), read_text(*store, KEY_UPDATE_LAST_RESULT)},
    };
}

} // namespace vantorelle::app_config
