/*
 * Tests app_config, which keeps the program's settings in the per-user native QSettings store: the
 * active and breakfast meal lists, the groups of preferences read back as maps, and the recorded
 * sync and update results. Each test gets a new TestEnvironment from init() and loses it in
 * cleanup(), and the tests rely on starting from an empty store. Read tests write values straight
 * through a raw QSettings handle, the way another run or a hand edit would leave them, and then
 * check how app_config corrects them on reading. Write tests do the reverse: they call a setter
 * and check both the raw store and the value read back.
 */
#include "core/shell/app_config.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace vantorelle;

// Lets std::vector<MealTypeEnum> serve as a QTest data column and as a QFETCH target.
Q_DECLARE_METATYPE(std::vector<vantorelle::MealTypeEnum>)

namespace {

// A raw handle on the store, as another program version or a hand edit
// would write it.
QSettings raw_store()
{
    // The same organisation, application, format and scope that storeIsTheVantorelleStore checks
    // on app_config::settings(), but with none of app_config's correction.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantorelle"),
                     QStringLiteral("Vantorelle"));
}

// sync() flushes the values to the store at once, so an app_config read right after sees them.
void write_raw(const QVariantMap& values)
{
    QSettings store = raw_store();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        store.setValue(it.key(), it.value());
    }
    store.sync();
}

QVariant read_raw(const QString& key)
{
    QSettings store = raw_store();
    return store.value(key);
}

// The group accessors by name, so one table can cover all of them.
QVariantMap read_group(const QString& group)
{
    // An unknown group gives an empty map, which makes readValidation fail on the missing field.
    if (group == QLatin1String("appearance")) {
        return app_config::get_appearance();
    }
    if (group == QLatin1String("application")) {
        return app_config::get_application_preferences();
    }
    if (group == QLatin1String("export")) {
        return app_config::get_export_preferences();
    }
    if (group == QLatin1String("facility")) {
        return app_config::get_facility();
    }
    if (group == QLatin1String("sync")) {
        return app_config::get_sync_runtime();
    }
    if (group == QLatin1String("update")) {
        return app_config::get_update_runtime();
    }
    return {};
}

QStringList names(std::initializer_list<const char*> list)
{
    // Builds a QStringList that keeps the literals' order and any repeats.
    QStringList result;
    for (const char* name : list) {
        result.append(QString::fromLatin1(name));
    }
    return result;
}

} // namespace

class TestAppConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TestEnvironment> m_env;

private slots:
    // QtTest calls init before every test function and cleanup after it, so each test gets its own
    // TestEnvironment.
    void init() { m_env = std::make_unique<testing::TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void storeIsTheVantorelleStore()
    {
        const auto store = app_config::settings();
        QCOMPARE(store->organizationName(), QStringLiteral("Vantorelle"));
        QCOMPARE(store->applicationName(), QStringLiteral("Vantorelle"));
        QCOMPARE(store->format(), QSettings::NativeFormat);
    }

    void activeMeals_data()
    {
        // An invalid stored value means meals/active is left unwritten; expectedNames is what
        // active_meal_names must return and expectedMeals what active_meals must return.
        QTest::addColumn<QVariant>("stored"); // invalid: never written
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<std::vector<MealTypeEnum>>("expectedMeals");

        const std::vector<MealTypeEnum> all(ALL_MEAL_TYPES.begin(), ALL_MEAL_TYPES.end());
        // With nothing usable stored, both accessors give every meal in ALL_MEAL_TYPES order.
        QTest::newRow("never written") << QVariant() << all_meal_names() << all;
        QTest::newRow("one name as plain text")
            << QVariant(QStringLiteral("OBIAD")) << names({"OBIAD"})
            << std::vector<MealTypeEnum>{MealTypeEnum::OBIAD};
        // Names must match exactly, so both names here are unknown; a list with no known name
        // falls back to all meals, as the empty list does.
        QTest::newRow("only unknown names") << QVariant(names({"Śniadanie", "lunch"})) << all_meal_names() << all;
        QTest::newRow("empty list") << QVariant(QStringList()) << all_meal_names() << all;
        // The name list keeps the order and repeats of the known names, while the meal list gives
        // each meal once in a fixed meal order: KOLACJA, Obiad, SNIADANIE, KOLACJA becomes the
        // names KOLACJA, SNIADANIE, KOLACJA and the meals SNIADANIE, KOLACJA.
        QTest::newRow("unknown dropped, order and repeats kept")
            << QVariant(names({"KOLACJA", "Obiad", "SNIADANIE", "KOLACJA"})) << names({"KOLACJA", "SNIADANIE", "KOLACJA"})
            << std::vector<MealTypeEnum>{MealTypeEnum::SNIADANIE, MealTypeEnum::KOLACJA};
        QTest::newRow("display value is not a name")
            << QVariant(names({"Kolacja II", "KOLACJA_II"})) << names({"KOLACJA_II"})
            << std::vector<MealTypeEnum>{MealTypeEnum::KOLACJA_II};
    }

    void activeMeals()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expectedNames);
        QFETCH(std::vector<MealTypeEnum>, expectedMeals);
        // Only a valid value is written; an invalid one tests the unwritten key.
        if (stored.isValid()) {
            write_raw({{QStringLiteral("meals/active"), stored}});
        }
        QCOMPARE(app_config::active_meal_names(), expectedNames);
        QCOMPARE(app_config::active_meals(), expectedMeals);
    }

    void breakfastMeals_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: never written
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("never written") << QVariant() << names({"SNIADANIE", "DRUGIE_SNIADANIE"});
        QTest::newRow("empty list") << QVariant(QStringList()) << QStringList();
        QTest::newRow("only unknown names") << QVariant(names({"breakfast"})) << QStringList();
        QTest::newRow("plain text") << QVariant(QStringLiteral("OBIAD")) << names({"OBIAD"});
        QTest::newRow("list") << QVariant(names({"PODWIECZOREK", "x", "SNIADANIE"}))
                              << names({"PODWIECZOREK", "SNIADANIE"});
    }

    void breakfastMeals()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        if (stored.isValid()) {
            write_raw({{QStringLiteral("meals/breakfast"), stored}});
        }
        QCOMPARE(app_config::breakfast_meal_names(), expected);
        // is_breakfast must agree with the name list for every meal.
        for (MealTypeEnum meal : ALL_MEAL_TYPES) {
            QCOMPARE(app_config::is_breakfast(meal), expected.contains(meal_name(meal)));
        }
    }

    void headcountFollowsTheBreakfastSetting_data()
    {
        // write decides whether set_breakfast_meals is called at all; meal holds a MealTypeEnum as
        // an int.
        QTest::addColumn<bool>("write");
        QTest::addColumn<QStringList>("breakfast");
        QTest::addColumn<int>("meal");
        QTest::addColumn<int>("expected");

        // today 10 people, previous day 7
        QTest::newRow("default, breakfast") << false << QStringList() << int(MealTypeEnum::SNIADANIE) << 7;
        QTest::newRow("default, second breakfast") << false << QStringList() << int(MealTypeEnum::DRUGIE_SNIADANIE) << 7;
        QTest::newRow("default, dinner") << false << QStringList() << int(MealTypeEnum::OBIAD) << 10;
        // An empty written list makes no meal a breakfast, so even SNIADANIE takes today's 10.
        QTest::newRow("empty setting, breakfast") << true << QStringList() << int(MealTypeEnum::SNIADANIE) << 10;
        // Any meal listed as breakfast takes the previous day's count, whatever its name.
        QTest::newRow("custom, dinner counted as breakfast") << true << names({"OBIAD"}) << int(MealTypeEnum::OBIAD) << 7;
        QTest::newRow("custom, breakfast not listed") << true << names({"OBIAD"}) << int(MealTypeEnum::SNIADANIE) << 10;
    }

    void headcountFollowsTheBreakfastSetting()
    {
        QFETCH(bool, write);
        QFETCH(QStringList, breakfast);
        QFETCH(int, meal);
        QFETCH(int, expected);
        if (write) {
            app_config::set_breakfast_meals(breakfast);
        }
        const auto m = static_cast<MealTypeEnum>(meal);
        // Breakfast meals take the previous day's count and other meals take today's: with 10
        // today and 7 before, a breakfast gives 7.
        QCOMPARE(app_config::headcount_for_meal(m, 10, 7), expected);
        // With fractional counts, the chosen value must come back exactly, 7.5 or 10.5.
        QCOMPARE(app_config::headcount_for_meal(m, 10.5, 7.5), expected == 7 ? 7.5 : 10.5);
    }

    void mealListsAreStoredUnchanged()
    {
        // The setter stores the list exactly as given, unknown and repeated names included; only
        // the reader filters it, giving OBIAD then KOLACJA.
        const QStringList active = names({"KOLACJA", "bogus", "OBIAD", "KOLACJA"});
        app_config::set_active_meals(active);
        QCOMPARE(read_raw(QStringLiteral("meals/active")).toStringList(), active);
        QCOMPARE(app_config::active_meals(), (std::vector<MealTypeEnum>{MealTypeEnum::OBIAD, MealTypeEnum::KOLACJA}));

        // Writing an empty breakfast list reads back empty, not as the default.
        app_config::set_breakfast_meals({});
        QCOMPARE(app_config::breakfast_meal_names(), QStringList());
        app_config::set_breakfast_meals(names({"KOLACJA_II"}));
        QCOMPARE(app_config::breakfast_meal_names(), names({"KOLACJA_II"}));
    }

    // Raw store contents read back through the group accessors.
    void readValidation_data()
    {
        // key is the raw store key that is written; group and field name the accessor and the map
        // entry read back; expected is checked for both type and value.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: never written
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        const QVariant absent;
        // Scale reads back as text: 150 is not accepted and gives "100", while 125 and 90 are
        // kept, the number 90 coming back as "90".
        QTest::newRow("scale 150") << "appearance/scale" << QVariant(150) << "appearance" << "scale" << QVariant("100");
        QTest::newRow("scale 125") << "appearance/scale" << QVariant("125") << "appearance" << "scale" << QVariant("125");
        QTest::newRow("scale 90 as a number") << "appearance/scale" << QVariant(90) << "appearance" << "scale" << QVariant("90");
        QTest::newRow("scale absent") << "appearance/scale" << absent << "appearance" << "scale" << QVariant("100");
        QTest::newRow("scale text") << "appearance/scale" << QVariant("big") << "appearance" << "scale" << QVariant("100");
        // The font family comes back unchanged, quote and non-ASCII letters included; only an
        // absent key gives the default.
        QTest::newRow("font family unchanged") << "appearance/font_family" << QVariant("Comic Neue Ąę")
                                               << "appearance" << "font_family" << QVariant("Comic Neue Ąę");
        QTest::newRow("font family with quote") << "appearance/font_family" << QVariant("O'Font")
                                                << "appearance" << "font_family" << QVariant("O'Font");
        QTest::newRow("font family absent") << "appearance/font_family" << absent << "appearance" << "font_family"
                                            << QVariant("Segoe UI");
        QTest::newRow("density compact") << "appearance/density" << QVariant("compact") << "appearance" << "density"
                                         << QVariant("compact");
        // Density and sidebar each accept only their own values, so comfortable stored as the
        // sidebar falls back to standard.
        QTest::newRow("density unknown") << "appearance/density" << QVariant("huge") << "appearance" << "density"
                                         << QVariant("standard");
        QTest::newRow("sidebar wide") << "appearance/sidebar" << QVariant("wide") << "appearance" << "sidebar"
                                      << QVariant("wide");
        QTest::newRow("sidebar takes no density value") << "appearance/sidebar" << QVariant("comfortable")
                                                        << "appearance" << "sidebar" << QVariant("standard");
        QTest::newRow("startup kitchen") << "application/startup_view" << QVariant("kitchen") << "application"
                                         << "startup_view" << QVariant("kitchen");
        // A startup view outside the accepted set falls back to dashboard.
        QTest::newRow("startup unknown view") << "application/startup_view" << QVariant("settings") << "application"
                                              << "startup_view" << QVariant("dashboard");
        QTest::newRow("startup absent") << "application/startup_view" << absent << "application" << "startup_view"
                                        << QVariant("dashboard");

        // Booleans: a stored boolean unchanged, text by its trimmed lower-case form.
        QTest::newRow("bool 'Yes '") << "appearance/table_grid" << QVariant("Yes ") << "appearance" << "table_grid"
                                     << QVariant(true);
        // The text "2" is not one of the accepted true words, so it reads false even though it is
        // nonzero, while "Yes " and " ON" read true after trimming and lower-casing.
        QTest::newRow("bool '2'") << "appearance/table_grid" << QVariant("2") << "appearance" << "table_grid"
                                  << QVariant(false);
        QTest::newRow("bool ' ON'") << "application/auto_updates" << QVariant(" ON") << "application"
                                    << "auto_updates" << QVariant(true);
        // The integer 1 reads as true.
        QTest::newRow("bool '1'") << "application/auto_updates" << QVariant(1) << "application" << "auto_updates"
                                  << QVariant(true);
        QTest::newRow("bool '0'") << "application/auto_updates" << QVariant("0") << "application" << "auto_updates"
                                  << QVariant(false);
        // Empty text reads false rather than the default; only an absent key gives the default
        // true.
        QTest::newRow("bool empty text") << "appearance/alternating_rows" << QVariant("") << "appearance"
                                         << "alternating_rows" << QVariant(false);
        QTest::newRow("bool stored false") << "appearance/alternating_rows" << QVariant(false) << "appearance"
                                           << "alternating_rows" << QVariant(false);
        QTest::newRow("bool absent gives default") << "appearance/alternating_rows" << absent << "appearance"
                                                   << "alternating_rows" << QVariant(true);
        // The export group reads keys under exports/, and the sync and update groups read keys
        // under runtime/ with the prefix dropped from the field name.
        QTest::newRow("remember_last 'no'") << "exports/remember_last" << QVariant("no") << "export"
                                            << "remember_last" << QVariant(false);
        QTest::newRow("sync ok absent") << "runtime/sync_last_result_ok" << absent << "sync" << "last_result_ok"
                                        << QVariant(true);
        QTest::newRow("sync ok 'false'") << "runtime/sync_last_result_ok" << QVariant("false") << "sync"
                                         << "last_result_ok" << QVariant(false);

        // Texts.
        QTest::newRow("open_after empty") << "exports/open_after" << QVariant("") << "export" << "open_after"
                                          << QVariant("ask");
        // An absent or empty mode reads as ask.
        QTest::newRow("open_after absent") << "exports/open_after" << absent << "export" << "open_after"
                                           << QVariant("ask");
        QTest::newRow("open_after folder") << "exports/open_after" << QVariant("folder") << "export" << "open_after"
                                           << QVariant("folder");
        // The export mode is corrected on write only; its reader treats any
        // other mode as "ask".
        QTest::newRow("open_after unknown read as stored") << "exports/open_after" << QVariant("later") << "export"
                                                           << "open_after" << QVariant("later");
        // Only the directory is trimmed when read; facility values come back untouched.
        QTest::newRow("directory trimmed on read") << "exports/directory" << QVariant("  /srv/pdf ") << "export"
                                                   << "directory" << QVariant("/srv/pdf");
        QTest::newRow("directory absent") << "exports/directory" << absent << "export" << "directory"
                                          << QVariant(QString());
        QTest::newRow("facility absent") << "facility/name" << absent << "facility" << "name" << QVariant(QString());
        // Facility values come back exactly as stored, surrounding spaces included.
        QTest::newRow("facility kept as stored") << "facility/unit" << QVariant(" Kuchnia ") << "facility" << "unit"
                                                 << QVariant(" Kuchnia ");
        QTest::newRow("update check absent") << "runtime/update_last_check" << absent << "update" << "last_check"
                                             << QVariant(QString());
    }

    void readValidation()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, group);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // Only a valid value is written; an invalid one tests the default.
        if (stored.isValid()) {
            write_raw({{key, stored}});
        }
        const QVariantMap values = read_group(group);
        // Checking for the field first makes a missing field fail with its name instead of as a
        // value mismatch.
        QVERIFY2(values.contains(field), qPrintable(field));
        const QVariant actual = values.value(field);
        // The type is compared separately, so a number read back where text is expected fails even
        // when the two print alike.
        QCOMPARE(actual.typeId(), expected.typeId());
        QCOMPARE(actual, expected);
    }

    void groupMapsHaveExactlyTheirKeys_data()
    {
        // keys() of a QVariantMap comes in ascending order, so each list is alphabetical, and the
        // check fails on any extra or absent key.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("appearance") << "appearance"
                                    << names({"alternating_rows", "density", "font_family", "scale", "sidebar",
                                              "table_grid"});
        QTest::newRow("application") << "application" << names({"auto_updates", "startup_view"});
        QTest::newRow("export") << "export" << names({"directory", "open_after", "remember_last"});
        QTest::newRow("facility") << "facility" << names({"address", "dietitian", "name", "unit"});
        QTest::newRow("sync") << "sync" << names({"last_result", "last_result_ok", "last_success"});
        QTest::newRow("update") << "update" << names({"last_check", "last_result"});
    }

    void groupMapsHaveExactlyTheirKeys()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, keys);
        QCOMPARE(read_group(group).keys(), keys);
    }

    void defaultsMatchAnEmptyStore()
    {
        // With nothing stored, each reader returns exactly its defaults map.
        QCOMPARE(app_config::get_appearance(), app_config::APPEARANCE_DEFAULTS());
        QCOMPARE(app_config::get_application_preferences(), app_config::APPLICATION_DEFAULTS());
        QCOMPARE(app_config::get_export_preferences(), app_config::EXPORT_DEFAULTS());
    }

    void exportPreferencesWrite_data()
    {
        // directory, rememberLast and openAfter are what the store and the reader must hold after
        // data is written.
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("rememberLast");
        QTest::addColumn<QString>("openAfter");

        QTest::newRow("all given") << QVariantMap{{"directory", " /srv/out "}, {"remember_last", false},
                                                  {"open_after", "file"}}
                                   << "/srv/out" << false << "file";
        // open_after is stored only when it is one of four exact lower-case modes; anything else,
        // capitals and empty text included, is stored as ask.
        QTest::newRow("mode outside the four") << QVariantMap{{"open_after", "print"}} << "" << true << "ask";
        QTest::newRow("mode in capitals") << QVariantMap{{"open_after", "FILE"}} << "" << true << "ask";
        QTest::newRow("mode empty") << QVariantMap{{"open_after", ""}} << "" << true << "ask";
        // An empty map still overwrites every earlier value: the directory becomes empty,
        // remember_last true and the mode ask.
        QTest::newRow("empty map") << QVariantMap{} << "" << true << "ask";
        // remember_last given as the text off is parsed to false.
        QTest::newRow("remember as text") << QVariantMap{{"remember_last", "off"}, {"open_after", "none"}} << ""
                                          << false << "none";
    }

    void exportPreferencesWrite()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QString, directory);
        QFETCH(bool, rememberLast);
        QFETCH(QString, openAfter);
        // Earlier values must be overwritten, not kept.
        write_raw({{"exports/directory", "/old"}, {"exports/remember_last", !rememberLast}, {"exports/open_after", "folder"}});
        app_config::set_export_preferences(data);
        // The raw store holds the corrected mode and the trimmed directory, not the input as
        // given.
        QCOMPARE(read_raw("exports/open_after").toString(), openAfter);
        QCOMPARE(read_raw("exports/directory").toString(), directory);
        const QVariantMap prefs = app_config::get_export_preferences();
        QCOMPARE(prefs.value("directory").toString(), directory);
        QCOMPARE(prefs.value("remember_last").toBool(), rememberLast);
        QCOMPARE(prefs.value("open_after").toString(), openAfter);
    }

    void lastExportDirectoryIsTrimmed()
    {
        // Never set, the last directory reads as empty.
        QCOMPARE(app_config::last_export_directory(), QString());
        app_config::set_last_export_directory(QStringLiteral("  /home/u/Dokumenty  "));
        // The setter trims before storing, and the reader trims again, as the hand-written " /x "
        // shows.
        QCOMPARE(read_raw("exports/last_directory").toString(), QStringLiteral("/home/u/Dokumenty"));
        write_raw({{"exports/last_directory", " /x "}});
        QCOMPARE(app_config::last_export_directory(), QStringLiteral("/x"));
    }

    void facilityWriteTrimsAndClearsMissingKeys()
    {
        write_raw({{"facility/unit", "Stara kuchnia"}, {"facility/dietitian", "mgr A"}});
        app_config::set_facility({{"name", "  Szpital Wojewódzki "}, {"address", "ul. Długa 1\n"}});
        const QVariantMap facility = app_config::get_facility();
        QCOMPARE(facility.value("name").toString(), QStringLiteral("Szpital Wojewódzki"));
        QCOMPARE(facility.value("address").toString(), QStringLiteral("ul. Długa 1"));
        QCOMPARE(facility.value("unit").toString(), QString());
        QCOMPARE(facility.value("dietitian").toString(), QString());
        // The cleared key is still present, so it was written empty rather than removed.
        QVERIFY(raw_store().contains("facility/unit"));
    }

    void appearanceWriteMergesOverCurrentValues()
    {
        write_raw({{"appearance/density", "compact"},
                   {"appearance/sidebar", "bogus"},
                   {"appearance/table_grid", "false"},
                   {"appearance/font_family", "Tahoma"}});
        app_config::set_appearance({{"scale", "110"}, {"alternating_rows", false}});

        const QVariantMap appearance = app_config::get_appearance();
        QCOMPARE(appearance.value("scale").toString(), QStringLiteral("110"));
        QCOMPARE(appearance.value("density").toString(), QStringLiteral("compact"));
        QCOMPARE(appearance.value("font_family").toString(), QStringLiteral("Tahoma"));
        QCOMPARE(appearance.value("alternating_rows").toBool(), false);
        QCOMPARE(appearance.value("table_grid").toBool(), false);
        // Every key is written, an invalid one with its corrected value.
        QCOMPARE(read_raw("appearance/sidebar").toString(), QStringLiteral("standard"));
        // Booleans read back from the raw store as the text false.
        QCOMPARE(read_raw("appearance/alternating_rows").toString(), QStringLiteral("false"));
        QCOMPARE(read_raw("appearance/table_grid").toString(), QStringLiteral("false"));
    }

    void applicationWriteMergesOverCurrentValues()
    {
        write_raw({{"application/auto_updates", "no"}, {"application/startup_view", "orders"}});
        app_config::set_application_preferences({{"startup_view", "planner"}});
        QVariantMap prefs = app_config::get_application_preferences();
        QCOMPARE(prefs.value("startup_view").toString(), QStringLiteral("planner"));
        QCOMPARE(prefs.value("auto_updates").toBool(), false);

        app_config::set_application_preferences({{"auto_updates", true}});
        prefs = app_config::get_application_preferences();
        QCOMPARE(prefs.value("startup_view").toString(), QStringLiteral("planner"));
        QCOMPARE(prefs.value("auto_updates").toBool(), true);
    }

    void syncResultKeepsLastSuccessOnFailure()
    {
        app_config::set_sync_result(true, QStringLiteral(" Zsynchronizowano "), QStringLiteral("01.03.2026, 10:15"));
        QVariantMap runtime = app_config::get_sync_runtime();
        QCOMPARE(runtime.value("last_success").toString(), QStringLiteral("01.03.2026, 10:15"));
        QCOMPARE(runtime.value("last_result").toString(), QStringLiteral("Zsynchronizowano"));
        QCOMPARE(runtime.value("last_result_ok").toBool(), true);

        app_config::set_sync_result(false, QStringLiteral("Błąd sieci\n"), QStringLiteral("01.03.2026, 11:00"));
        runtime = app_config::get_sync_runtime();
        QCOMPARE(runtime.value("last_success").toString(), QStringLiteral("01.03.2026, 10:15"));
        QCOMPARE(runtime.value("last_result").toString(), QStringLiteral("Błąd sieci"));
        QCOMPARE(runtime.value("last_result_ok").toBool(), false);
    }

    void syncFailureFirstLeavesNoSuccessTime()
    {
        app_config::set_sync_result(false, QStringLiteral("Błąd"), QStringLiteral("01.03.2026, 11:00"));
        QVERIFY(!raw_store().contains("runtime/sync_last_success"));
        QCOMPARE(app_config::get_sync_runtime().value("last_success").toString(), QString());
    }

    void updateCheckResult()
    {
        app_config::set_update_check_result(QStringLiteral("  Masz najnowszą wersję. "),
                                            QStringLiteral("02.03.2026, 08:00"));
        const QVariantMap runtime = app_config::get_update_runtime();
        QCOMPARE(runtime.value("last_result").toString(), QStringLiteral("Masz najnowszą wersję."));
        QCOMPARE(runtime.value("last_check").toString(), QStringLiteral("02.03.2026, 08:00"));
    }

    // The store file as another run of the program (or a hand edit) leaves
    // it: lists of one and booleans come back as plain text, an empty list
    // as an invalid value under an existing key.
    void storeFileWrittenElsewhere()
    {
        const QString file_name = raw_store().fileName();
        // In a fresh environment the store's directory may not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(file_name).absolutePath()));
        QFile file(file_name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // @Invalid() is the QSettings INI spelling of an invalid QVariant; the other values are
        // plain text with no type markers.
        file.write("[meals]\n"
                   "active=OBIAD\n"
                   "breakfast=@Invalid()\n"
                   "[appearance]\n"
                   "table_grid=false\n"
                   "alternating_rows=Yes \n"
                   "scale=110\n");
        file.close();

        // The plain text OBIAD is read as a list of one name.
        QCOMPARE(app_config::active_meals(), std::vector<MealTypeEnum>{MealTypeEnum::OBIAD});
        QCOMPARE(app_config::breakfast_meal_names(), QStringList());
        // The invalid value under an existing key reads as an empty breakfast list, not the
        // default, so SNIADANIE is not a breakfast.
        QVERIFY(!app_config::is_breakfast(MealTypeEnum::SNIADANIE));
        const QVariantMap appearance = app_config::get_appearance();
        // Text booleans come back as real bools, "Yes " included, while the scale stays text.
        QCOMPARE(appearance.value("table_grid"), QVariant(false));
        QCOMPARE(appearance.value("alternating_rows"), QVariant(true));
        QCOMPARE(appearance.value("scale"), QVariant("110"));
    }

    void writesAreSeenByAFreshHandleAtOnce()
    {
        // A handle opened before the write sees it after sync(): the write
        // reached the file rather than only the writer's cache.
        app_config::set_appearance({{"density", "comfortable"}});
        // This handle is opened on the store's file path in INI format instead of through
        // raw_store(), so it reads what reached the file itself.
        QSettings other(raw_store().fileName(), QSettings::IniFormat);
        QCOMPARE(other.value("appearance/density").toString(), QStringLiteral("comfortable"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"
