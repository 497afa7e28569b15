/*
 * Seeds a database with a reproducible demonstration hospital and reports counts of what it wrote.
 * seed_demo_data reads the sample catalogue and checks that every product name the menus can
 * produce is available before it writes. Then, inside one transaction on the MenuService session,
 * it imports the catalogue, patches extra nutrient columns, finds or adds each template diet, and
 * saves census, plans, menu texts and dairy corrections for every day of the span. Diet templates,
 * a seven-day menu and per-profile substitution maps shape the plans, and one seeded generator
 * supplies head counts and grid row ids.
 */
#include "cli/demo_data.h"

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"
#include "core/services/product_import.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "core/shell/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>

namespace vantorelle {

// The message is kept twice: as UTF-8 for what(), and as the QString that the command prints
// through message().
DemoDataError::DemoDataError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_message(message)
{
}

namespace demo_data {

namespace {

// The demo is reproducible: the same date always gives the same census,
// grid rows and corrections.
constexpr std::uint32_t DEMO_SEED = 20261215u;
// With today as the 15th, the span runs from the 8th to the 22nd, which is fifteen days including
// both ends. A first_day_offset of -DAYS_BACK therefore means from the first seeded day.
constexpr int DAYS_BACK = 7;
constexpr int DAYS_AHEAD = 7;

using M = MealTypeEnum;

struct Item {
    const char* product;
    double grams; // per adult on a standard diet
};

// The title and dish become the day's menu text for the meal, and the items become its plan
// entries.
struct MealTemplate {
    MealTypeEnum meal;
    const char* title;
    const char* dish;
    std::vector<Item> items;
};

using DayTemplate = std::vector<MealTemplate>;

// How a diet departs from the standard menu.
enum class Profile { Standard, Light, Diabetic, DairyFree, LunchOnly };

// The scale multiplies every item's grams. The patient count is drawn each day between min and max
// inclusive, and the norms are stored only when the diet has to be added.
struct DietTemplate {
    const char* ward;
    const char* diet;
    bool individual;
    double scale;
    Profile profile;
    int min_patients;
    int max_patients;
    int first_day_offset; // the first day (relative to today) the diet is chosen
    QJsonObject norms;
};

// Packs the limits into JSON under eight keys. The arguments come as min/max pairs for kcal,
// protein, fat and carbohydrates, in that order.
QJsonObject norms(int kcal_min, int kcal_max, int protein_min, int protein_max, int fat_min, int fat_max,
                  int carbs_min, int carbs_max)
{
    return QJsonObject{
        {QStringLiteral("kcal_min"), kcal_min},       {QStringLiteral("kcal_max"), kcal_max},
        {QStringLiteral("protein_min"), protein_min}, {QStringLiteral("protein_max"), protein_max},
        {QStringLiteral("fat_min"), fat_min},         {QStringLiteral("fat_max"), fat_max},
        {QStringLiteral("carbs_min"), carbs_min},     {QStringLiteral("carbs_max"), carbs_max},
    };
}

// Position in this list matters: index i pairs with diet_ids[i] and with the census entry of that
// day. The first template starts at -DAYS_BACK, so it is chosen every day and receives the
// caregivers. All but one template start on the first day, and the diabetic individual diet joins
// three days before today.
const std::vector<DietTemplate>& diet_templates()
{
    static const std::vector<DietTemplate> templates{
        {"KPZ", "P01 2-3 lata", false, 0.5, Profile::Standard, 3, 7, -DAYS_BACK, norms(1000, 1300, 25, 40, 35, 50, 130, 180)},
        {"KPZ", "P01 4-9 lat", false, 0.7, Profile::Standard, 4, 9, -DAYS_BACK, norms(1400, 1800, 35, 55, 45, 65, 180, 250)},
        {"KPZ", "P01 10-18 lat", false, 0.9, Profile::Standard, 5, 11, -DAYS_BACK, norms(2000, 2600, 55, 85, 65, 90, 270, 360)},
        {"KPZ", "P02", false, 0.8, Profile::Light, 2, 5, -DAYS_BACK, norms(1600, 2000, 45, 70, 50, 70, 210, 280)},
        {"KPZ", "Opiekun", false, 1.0, Profile::Standard, 6, 14, -DAYS_BACK, norms(2000, 2400, 70, 100, 60, 85, 250, 330)},
        {"ŻOLiM", "D01 Podstawowa", false, 1.0, Profile::Standard, 14, 24, -DAYS_BACK, norms(2000, 2400, 70, 100, 60, 80, 275, 330)},
        {"ŻOLiM", "D03", false, 1.0, Profile::Standard, 8, 16, -DAYS_BACK, norms(1900, 2300, 70, 95, 55, 75, 260, 320)},
        {"ŻOLiM", "D07 Łatwostrawna", false, 1.0, Profile::Light, 5, 12, -DAYS_BACK, norms(1900, 2200, 65, 90, 50, 70, 260, 310)},
        {"Wykupione obiady D03", "D03", false, 1.0, Profile::LunchOnly, 10, 25, -DAYS_BACK, norms(700, 900, 25, 40, 20, 35, 90, 120)},
        {"Kardiologia", "P01", false, 1.0, Profile::Standard, 10, 18, -DAYS_BACK, norms(2000, 2400, 70, 100, 60, 80, 275, 330)},
        {"Kardiologia", "P07", false, 1.0, Profile::Light, 6, 12, -DAYS_BACK, norms(1800, 2100, 65, 90, 45, 65, 250, 300)},
        {"Kardiologia", "Sala 4, łóżko 2 — bez laktozy", true, 1.0, Profile::DairyFree, 1, 1, -DAYS_BACK, norms(1900, 2300, 70, 95, 55, 75, 260, 320)},
        {"ŻOLiM", "Sala 7, łóżko 1 — cukrzycowa", true, 1.0, Profile::Diabetic, 1, 1, -3, norms(1700, 2000, 70, 90, 55, 70, 200, 250)},
    };
    return templates;
}

// A week of menus, repeated.
const std::vector<DayTemplate>& week_menus()
{
    // Seven days, each with the same six meal types in the same order. seed_demo_data picks a day
    // by its distance from the first seeded date modulo seven, so the first seeded day always gets
    // the first menu.
    static const std::vector<DayTemplate> week{
        {
            {M::SNIADANIE, "Zupa mleczna z płatkami owsianymi", "Chleb pszenny z masłem, szynka gotowana, pomidor",
             {{"Mleko 2%", 250}, {"Płatki owsiane", 30}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Szynka gotowana", 40}, {"Pomidory", 50}}},
            {M::DRUGIE_SNIADANIE, "Jogurt z jabłkiem", "Jogurt naturalny, jabłko", {{"Jogurt naturalny 2%", 150}, {"Jabłka", 150}}},
            {M::OBIAD, "Rosół z makaronem, pierś z kurczaka pieczona",
             "Rosół z makaronem; pierś z kurczaka pieczona, ziemniaki z koperkiem, marchewka gotowana",
             {{"Porcja rosołowa z kurczaka", 60}, {"Marchew", 120}, {"Pietruszka korzeń", 20}, {"Seler korzeniowy", 15}, {"Por", 15},
              {"Makaron jajeczny", 20}, {"Filet z piersi kurczaka", 120}, {"Ziemniaki", 250}, {"Koperek", 5}, {"Olej rzepakowy", 10}}},
            {M::PODWIECZOREK, "Owoc", "Banan", {{"Banany", 120}}},
            {M::KOLACJA, "Twarożek z ogórkiem", "Chleb żytni razowy z masłem, twarożek, ogórek świeży",
             {{"Chleb żytni razowy", 60}, {"Masło extra 82%", 10}, {"Twaróg półtłusty", 60}, {"Ogórek świeży", 60}}},
            {M::KOLACJA_II, "Kefir z bułką", "Kefir, bułka pszenna", {{"Kefir 2%", 200}, {"Bułka pszenna zwykła", 50}}},
        },
        {
            {M::SNIADANIE, "Jajecznica na maśle", "Jajecznica z dwóch jaj, chleb pszenny z masłem, ogórek świeży, kawa zbożowa z mlekiem",
             {{"Jaja kurze całe", 100}, {"Masło extra 82%", 15}, {"Chleb pszenny", 60}, {"Ogórek świeży", 50}, {"Mleko 2%", 150}}},
            {M::DRUGIE_SNIADANIE, "Serek wiejski", "Serek wiejski, bułka pszenna", {{"Serek wiejski", 150}, {"Bułka pszenna zwykła", 50}}},
            {M::OBIAD, "Krupnik, gulasz wołowy", "Krupnik z kaszą jęczmienną; gulasz wołowy, kasza gryczana, buraczki",
             {{"Kasza jęczmienna perłowa", 20}, {"Marchew", 30}, {"Pietruszka korzeń", 20}, {"Seler korzeniowy", 15}, {"Ziemniaki", 80},
              {"Wołowina gulaszowa", 120}, {"Cebula", 20}, {"Mąka pszenna typ 450", 10}, {"Kasza gryczana", 60}, {"Buraki ćwikłowe", 150},
              {"Olej rzepakowy", 10}}},
            {M::PODWIECZOREK, "Owoc", "Jabłko", {{"Jabłka", 150}}},
            {M::KOLACJA, "Ser żółty z pomidorem", "Chleb pszenny z masłem, ser żółty, pomidor",
             {{"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Ser żółty gouda", 30}, {"Pomidory", 80}}},
            {M::KOLACJA_II, "Jogurt", "Jogurt naturalny", {{"Jogurt naturalny 2%", 150}}},
        },
        {
            {M::SNIADANIE, "Kasza manna na mleku", "Kasza manna na mleku, chleb pszenny z masłem i dżemem",
             {{"Mleko 2%", 250}, {"Kasza manna", 30}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Dżem truskawkowy niskosłodzony", 20}}},
            {M::DRUGIE_SNIADANIE, "Kefir z bananem", "Kefir, banan", {{"Kefir 2%", 200}, {"Banany", 120}}},
            {M::OBIAD, "Zupa pomidorowa, schab duszony",
             "Zupa pomidorowa z ryżem; schab duszony w sosie własnym, ziemniaki, surówka z kapusty pekińskiej",
             {{"Koncentrat pomidorowy 30%", 15}, {"Ryż biały", 20}, {"Marchew", 30}, {"Pietruszka korzeń", 15}, {"Śmietana 18%", 15},
              {"Schab wieprzowy bez kości", 120}, {"Ziemniaki", 250}, {"Kapusta pekińska", 100}, {"Olej rzepakowy", 10}}},
            {M::PODWIECZOREK, "Owoc", "Mandarynki", {{"Mandarynki", 150}}},
            {M::KOLACJA, "Pasta jajeczna", "Chleb żytni razowy z masłem, pasta jajeczna, sałata",
             {{"Chleb żytni razowy", 60}, {"Masło extra 82%", 10}, {"Jaja kurze całe", 60}, {"Majonez", 10}, {"Sałata masłowa", 20}}},
            {M::KOLACJA_II, "Maślanka", "Maślanka naturalna", {{"Maślanka", 200}}},
        },
        {
            {M::SNIADANIE, "Parówki drobiowe", "Parówki drobiowe, chleb pszenny z masłem, pomidor, kawa zbożowa z mlekiem",
             {{"Parówki drobiowe", 100}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Pomidory", 60}, {"Mleko 2%", 150}}},
            {M::DRUGIE_SNIADANIE, "Jogurt z truskawkami", "Jogurt naturalny z musem truskawkowym",
             {{"Jogurt naturalny 2%", 150}, {"Truskawki mrożone", 80}}},
            {M::OBIAD, "Zupa jarzynowa, dorsz w koperku", "Zupa jarzynowa; dorsz gotowany w koperku, ziemniaki, marchewka z groszkiem",
             {{"Mieszanka warzywna mrożona", 80}, {"Ziemniaki", 300}, {"Śmietana 18%", 15}, {"Dorsz filet mrożony", 130}, {"Koperek", 5},
              {"Marchew z groszkiem mrożona", 150}, {"Masło extra 82%", 5}}},
            {M::PODWIECZOREK, "Owoc", "Gruszka", {{"Gruszki", 150}}},
            {M::KOLACJA, "Pasztet drobiowy", "Chleb pszenny z masłem, pasztet drobiowy, ogórek kiszony",
             {{"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Pasztet drobiowy", 40}, {"Ogórek kiszony", 50}}},
            {M::KOLACJA_II, "Kefir", "Kefir naturalny", {{"Kefir 2%", 200}}},
        },
        {
            {M::SNIADANIE, "Płatki owsiane na mleku", "Płatki owsiane na mleku, chleb pszenny z masłem i miodem",
             {{"Mleko 2%", 250}, {"Płatki owsiane", 40}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Miód wielokwiatowy", 15}}},
            {M::DRUGIE_SNIADANIE, "Twarożek", "Twarożek, bułka pszenna", {{"Twaróg półtłusty", 80}, {"Bułka pszenna zwykła", 50}}},
            {M::OBIAD, "Kapuśniak, udko pieczone", "Kapuśniak z kapusty kiszonej; udko z kurczaka pieczone, ziemniaki, surówka z marchewki i jabłka",
             {{"Kapusta kiszona", 80}, {"Ziemniaki", 300}, {"Marchew", 120}, {"Pietruszka korzeń", 15}, {"Udko z kurczaka", 180},
              {"Jabłka", 30}, {"Olej rzepakowy", 10}}},
            {M::PODWIECZOREK, "Owoc", "Banan", {{"Banany", 120}}},
            {M::KOLACJA, "Kiełbasa z papryką", "Chleb żytni razowy z masłem, kiełbasa zwyczajna, papryka",
             {{"Chleb żytni razowy", 60}, {"Masło extra 82%", 10}, {"Kiełbasa zwyczajna", 50}, {"Papryka czerwona", 60}}},
            {M::KOLACJA_II, "Jogurt", "Jogurt naturalny", {{"Jogurt naturalny 2%", 150}}},
        },
        {
            {M::SNIADANIE, "Kasza jaglana na mleku", "Kasza jaglana na mleku, chleb pszenny z masłem, ser żółty",
             {{"Mleko 2%", 250}, {"Kasza jaglana", 30}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Ser żółty gouda", 30}}},
            {M::DRUGIE_SNIADANIE, "Owoc", "Jabłko", {{"Jabłka", 150}}},
            {M::OBIAD, "Zupa ogórkowa, pierogi ruskie", "Zupa ogórkowa; pierogi ruskie z cebulką",
             {{"Ogórek kiszony", 60}, {"Ziemniaki", 80}, {"Marchew", 30}, {"Śmietana 18%", 15}, {"Pierogi ruskie mrożone", 300},
              {"Cebula", 20}, {"Olej rzepakowy", 10}}},
            {M::PODWIECZOREK, "Kefir", "Kefir naturalny", {{"Kefir 2%", 200}}},
            {M::KOLACJA, "Szynka z warzywami", "Chleb pszenny z masłem, szynka gotowana, sałata, pomidor",
             {{"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Szynka gotowana", 40}, {"Sałata masłowa", 20}, {"Pomidory", 60}}},
            {M::KOLACJA_II, "Owoc", "Pomarańcza", {{"Pomarańcze", 150}}},
        },
        {
            {M::SNIADANIE, "Zupa mleczna z płatkami owsianymi", "Chleb pszenny z masłem, twarożek z miodem",
             {{"Mleko 2%", 250}, {"Płatki owsiane", 30}, {"Chleb pszenny", 60}, {"Masło extra 82%", 10}, {"Twaróg półtłusty", 60},
              {"Miód wielokwiatowy", 10}}},
            {M::DRUGIE_SNIADANIE, "Jogurt z bananem", "Jogurt naturalny, banan", {{"Jogurt naturalny 2%", 150}, {"Banany", 100}}},
            {M::OBIAD, "Rosół, pulpety z indyka", "Rosół z makaronem; pulpety z indyka w sosie koperkowym, ryż, brokuły",
             {{"Porcja rosołowa z kurczaka", 60}, {"Marchew", 100}, {"Pietruszka korzeń", 20}, {"Seler korzeniowy", 15}, {"Por", 15},
              {"Makaron jajeczny", 20}, {"Filet z indyka", 120}, {"Bułka tarta", 10}, {"Ryż biały", 60}, {"Brokuły", 150},
              {"Natka pietruszki", 5}}},
            {M::PODWIECZOREK, "Owoc", "Mandarynki", {{"Mandarynki", 150}}},
            {M::KOLACJA, "Jajko z pomidorem", "Chleb żytni razowy z masłem, jajko gotowane, pomidor",
             {{"Chleb żytni razowy", 60}, {"Masło extra 82%", 10}, {"Jaja kurze całe", 60}, {"Pomidory", 60}}},
            {M::KOLACJA_II, "Maślanka", "Maślanka naturalna", {{"Maślanka", 200}}},
        },
    };
    return week;
}

// Replacements for the light diets; an empty target drops the product.
const QHash<QString, QString>& light_substitutes()
{
    // A product missing from a map is kept unchanged, a non-empty value renames it, and an empty
    // value removes it from the diet's meal.
    static const QHash<QString, QString> map{
        {QStringLiteral("Karkówka wieprzowa"), QStringLiteral("Filet z indyka")},
        {QStringLiteral("Kiełbasa zwyczajna"), QStringLiteral("Szynka gotowana")},
        {QStringLiteral("Chleb żytni razowy"), QStringLiteral("Chleb pszenny")},
        {QStringLiteral("Kapusta kiszona"), QStringLiteral("Marchew")},
        {QStringLiteral("Kapusta pekińska"), QStringLiteral("Marchew")},
        {QStringLiteral("Ogórek kiszony"), QString()},
        {QStringLiteral("Cebula"), QString()},
        {QStringLiteral("Majonez"), QString()},
        {QStringLiteral("Papryka czerwona"), QStringLiteral("Pomidory")},
        {QStringLiteral("Pierogi ruskie mrożone"), QStringLiteral("Makaron pszenny świderki")},
    };
    return map;
}

const QHash<QString, QString>& diabetic_substitutes()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("Dżem truskawkowy niskosłodzony"), QString()},
        {QStringLiteral("Miód wielokwiatowy"), QString()},
        {QStringLiteral("Banany"), QStringLiteral("Jabłka")},
        {QStringLiteral("Chleb pszenny"), QStringLiteral("Chleb żytni razowy")},
        {QStringLiteral("Bułka pszenna zwykła"), QStringLiteral("Chleb żytni razowy")},
        {QStringLiteral("Kasza manna"), QStringLiteral("Płatki owsiane")},
        {QStringLiteral("Pierogi ruskie mrożone"), QStringLiteral("Kasza gryczana")},
    };
    return map;
}

const QHash<QString, QString>& dairy_free_substitutes()
{
    // Dairy products become fruit or ham. For example, the first day's second breakfast of yoghurt
    // 150 g and apples 150 g becomes apples 300 g for the dairy-free diet.
    static const QHash<QString, QString> map{
        {QStringLiteral("Mleko 2%"), QString()},
        {QStringLiteral("Jogurt naturalny 2%"), QStringLiteral("Jabłka")},
        {QStringLiteral("Kefir 2%"), QStringLiteral("Gruszki")},
        {QStringLiteral("Maślanka"), QStringLiteral("Gruszki")},
        {QStringLiteral("Śmietana 18%"), QString()},
        {QStringLiteral("Twaróg półtłusty"), QStringLiteral("Szynka gotowana")},
        {QStringLiteral("Serek wiejski"), QStringLiteral("Szynka gotowana")},
        {QStringLiteral("Ser żółty gouda"), QStringLiteral("Szynka gotowana")},
    };
    return map;
}

// The (product, grams) list of one meal for one diet, in menu order;
// replacements join the row of a product already in the meal.
std::vector<std::pair<QString, double>> diet_items(const MealTemplate& meal, const DietTemplate& diet_template)
{
    std::vector<std::pair<QString, double>> result;
    // Lunch-only diets get nothing outside lunch. Callers treat an empty list as a meal that this
    // diet does not have.
    if (diet_template.profile == Profile::LunchOnly && meal.meal != M::OBIAD) {
        return result;
    }
    // Standard and lunch-only diets keep their products unchanged, because no map applies to them.
    const QHash<QString, QString>* substitutes = nullptr;
    if (diet_template.profile == Profile::Light) {
        substitutes = &light_substitutes();
    } else if (diet_template.profile == Profile::Diabetic) {
        substitutes = &diabetic_substitutes();
    } else if (diet_template.profile == Profile::DairyFree) {
        substitutes = &dairy_free_substitutes();
    }
    for (const Item& item : meal.items) {
        QString product = QString::fromUtf8(item.product);
        if (substitutes != nullptr && substitutes->contains(product)) {
            product = substitutes->value(product);
            if (product.isEmpty()) {
                continue;
            }
        }
        // Portions rounded to 5 g, never below 5 g.
        const double grams = std::max(5.0, std::round(item.grams * diet_template.scale / 5.0) * 5.0);
        // A renamed product adds its grams to an earlier entry of the same name, so each product
        // appears once per meal. For example, the light diet at scale 1.0 turns 80 g of sauerkraut
        // into carrot and then adds the 120 g of carrot already listed, giving 200 g.
        auto found = std::find_if(result.begin(), result.end(), [&](const auto& entry) { return entry.first == product; });
        if (found != result.end()) {
            found->second += grams;
        } else {
            result.emplace_back(product, grams);
        }
    }
    return result;
}

// Every product name the demo menus can use.
QSet<QString> needed_products()
{
    // Every meal of every day goes through every diet, so replacement names are included and
    // dropped names are left out. The catalogue check therefore asks exactly for what the plans
    // will use.
    QSet<QString> names;
    for (const DayTemplate& day : week_menus()) {
        for (const MealTemplate& meal : day) {
            for (const DietTemplate& diet_template : diet_templates()) {
                for (const auto& [product, grams] : diet_items(meal, diet_template)) {
                    names.insert(product);
                }
            }
        }
    }
    return names;
}

// 32 lower-case hexadecimal digits from the demo's generator, so that grid
// rows keep their ids from one run to the next.
QString seeded_uid(std::mt19937& rng)
{
    // Each call takes four draws from the generator, so the ids depend on how many draws came
    // before it in the run.
    QString uid;
    for (int i = 0; i < 4; ++i) {
        uid += QStringLiteral("%1").arg(static_cast<quint32>(rng()), 8, 16, QLatin1Char('0'));
    }
    return uid;
}

int random_between(std::mt19937& rng, int low, int high)
{
    // The bounds are inclusive: 4 to 12 gives low plus a remainder of 0 to 8, nine possible
    // values. This expects high to be at least low.
    return low + static_cast<int>(rng() % static_cast<std::uint32_t>(high - low + 1));
}

QString cleaned(const QString& text)
{
    // Collapses runs of whitespace and trims the ends, so names from the catalogue, the database
    // and the menus compare equal.
    return text.simplified();
}

QString date_text(const QDate& date)
{
    // This ISO form is the date text used for every daily save and for the summary.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Columns of the sample catalogue the product import does not read: the
// demo fills them in so menus and the grid show real carbohydrates, fibre,
// saturated fat and sodium. Sodium goes into the minerals map.
struct CatalogueExtra {
    const char* header; // lower case, as normalize_header gives it
    const char* field;
};
// Three fields are written straight into the product data. Sodium is set apart, because it goes
// into the minerals JSON.
constexpr CatalogueExtra CATALOGUE_EXTRAS[] = {
    {"węglowodany przyswajalne (g)", "carbs_digestible"},
    {"błonnik pokarmowy (g)", "fiber"},
    {"kwasy tłuszczowe nasycone (g)", "fat_saturated"},
    {"sód (mg)", "sodium"},
};

void apply_catalogue_extras(const QList<product_import::RawRow>& rows, const QHash<QString, qint64>& product_ids,
                            ProductService& products)
{
    // Headers are matched after normalisation, one row at a time. The name comes from whatever
    // header the import maps to "name", and it is cleaned the same way as the keys of product_ids.
    for (const product_import::RawRow& row : rows) {
        QString name;
        QVariantMap data;
        std::optional<double> sodium;
        for (const auto& [header, value] : row) {
            if (product_import::field_for_header(header) == QLatin1String("name")) {
                name = cleaned(product_import::_cell_text(value));
                continue;
            }
            const QString normalized = product_import::normalize_header(header);
            for (const CatalogueExtra& extra : CATALOGUE_EXTRAS) {
                if (normalized != QString::fromUtf8(extra.header)) {
                    continue;
                }
                const double number = product_import::_to_float(value);
                if (QLatin1String(extra.field) == QLatin1String("sodium")) {
                    sodium = number;
                } else {
                    data.insert(QString::fromLatin1(extra.field), number);
                }
            }
        }
        const qint64 id = product_ids.value(name, 0);
        // An id of 0 means the row's name has no product. A row without any of the extra values is
        // also skipped, so it causes no empty update.
        if (id == 0 || (data.isEmpty() && !sodium)) {
            continue;
        }
        // The current minerals are read first, so other keys are kept and only sodium is replaced.
        if (sodium) {
            const std::optional<Product> product = products.get_product_by_id(id);
            QJsonObject minerals = product ? product->get_minerals() : QJsonObject();
            minerals.insert(QStringLiteral("sodium"), *sodium);
            data.insert(QStringLiteral("minerals_json"),
                        QString::fromUtf8(QJsonDocument(minerals).toJson(QJsonDocument::Compact)));
        }
        products.update_product(id, data);
    }
}

// The hospital the demo documents are printed for; written only where the
// facility data is still blank, never over a hospital's own.
void fill_demo_facility()
{
    const QVariantMap current = app_config::get_facility();
    // Any non-blank value, in any field, leaves the facility untouched. An empty map or a map with
    // only blank fields gets the demo values.
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!it.value().toString().trimmed().isEmpty()) {
            return;
        }
    }
    app_config::set_facility({
        {QStringLiteral("name"), QStringLiteral("Szpital Demonstracyjny w Przykładowie")},
        {QStringLiteral("address"), QStringLiteral("ul. Szpitalna 1, 00-001 Przykładowo")},
        {QStringLiteral("unit"), QStringLiteral("Dział Żywienia i Dietetyki")},
        {QStringLiteral("dietitian"), QStringLiteral("mgr Anna Nowak, dietetyk")},
    });
}

} // namespace

QString sample_catalogue_path()
{
    // The resource location is tried first, then the project root, then the folder of the
    // executable. The first path that is an existing file wins and is returned cleaned, and the
    // result is empty when none exists.
    const QStringList candidates{
        paths::resource_path(QStringList{QStringLiteral("assets"), QStringLiteral("sample"), QStringLiteral("produkty.csv")}),
        QDir(paths::project_root()).filePath(QStringLiteral("assets/sample/produkty.csv")),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/sample/produkty.csv")),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return QDir::cleanPath(candidate);
        }
    }
    return {};
}

ExistingData existing_data()
{
    MenuService menus;
    // ProductService is built on the MenuService session, so both counts come from one connection.
    ProductService products(&menus.session());
    return ExistingData{static_cast<int>(menus.get_all_diets().size()), products.count_products()};
}

DemoSummary seed_demo_data(const QString& catalogue_path, const QDate& today)
{
    MenuService menus;
    // Built on the same session, so product writes later fall inside the transaction opened on
    // that session.
    ProductService products(&menus.session());

    // Check the catalogue before anything is written.
    const QList<product_import::RawRow> rows = product_import::read_product_rows(catalogue_path);
    QSet<QString> available;
    for (const product_import::RawRow& row : rows) {
        for (const auto& [header, value] : row) {
            if (product_import::field_for_header(header) == QLatin1String("name")) {
                available.insert(cleaned(product_import::_cell_text(value)));
            }
        }
    }
    // Products already in the database also count as available. A catalogue that lacks a name
    // still passes when the database already holds it.
    for (const ProductLight& product : products.get_products_light()) {
        available.insert(cleaned(product.name));
    }
    QStringList missing;
    for (const QString& name : needed_products()) {
        if (!available.contains(name)) {
            missing.append(name);
        }
    }
    if (!missing.isEmpty()) {
        // Sorted so the message lists the missing names in a stable order, whatever the set's
        // iteration order.
        missing.sort();
        throw DemoDataError(QStringLiteral("Katalog %1 nie zawiera produktów potrzebnych w jadłospisach demonstracyjnych: %2.")
                                .arg(QDir::toNativeSeparators(catalogue_path), missing.join(QStringLiteral(", "))));
    }

    // All or nothing: one unit of work around the whole seeding (the services
    // inside it commit into it), so a failure or a busy database part-way
    // leaves the database as it was, never half a hospital.
    db::Transaction seeding(menus.session());
    DemoSummary summary;
    // The import runs inside the transaction, so it is rolled back along with everything else if a
    // later step throws.
    const product_import::ImportCounts counts = product_import::import_product_rows(rows, &products);
    summary.products_added = counts.added;
    summary.products_updated = counts.updated;

    // Cleaned names are mapped to ids, and only the first product met under each name is kept. The
    // extras, plan entries and corrections all look products up by this map.
    QHash<QString, qint64> product_ids;
    for (const ProductLight& product : products.get_products_light()) {
        const QString name = cleaned(product.name);
        if (!product_ids.contains(name)) {
            product_ids.insert(name, product.id);
        }
    }

    apply_catalogue_extras(rows, product_ids, products);

    // Diets: reuse one of the same ward and name, else add it.
    const QList<DietType> existing = menus.get_all_diets();
    std::vector<qint64> diet_ids;
    QSet<QString> wards;
    for (const DietTemplate& diet_template : diet_templates()) {
        QString ward = QString::fromUtf8(diet_template.ward);
        QString diet = QString::fromUtf8(diet_template.diet);
        if (!diet_template.individual) {
            // Ward diets go through the same name normalisation the database applies to the ward
            // and diet hierarchy. Individual diets keep their names exactly as written.
            std::tie(ward, diet) = db::normalize_diet_hierarchy_names(ward, diet);
        }
        std::optional<qint64> id;
        for (const DietType& known : existing) {
            // A match needs the same individual flag as well as the same ward and name, so a ward
            // diet never reuses an individual one.
            if ((known.is_individual != 0) == diet_template.individual && known.ward_name == ward && known.diet_name == diet) {
                id = known.id;
                break;
            }
        }
        if (!id) {
            id = menus.add_diet_type(ward, diet, diet_template.norms, diet_template.individual).id;
        }
        diet_ids.push_back(*id);
        if (diet_template.individual) {
            ++summary.individual_diets;
        } else {
            ++summary.ward_diets;
            wards.insert(ward);
        }
    }
    // Counts the distinct normalised ward names of ward diets only. The individual diets' wards
    // are not counted.
    summary.wards = static_cast<int>(wards.size());
    // The census step keeps this reserved diet in every planner database.
    menus.get_or_create_caregivers_diet();

    // The generator restarts at the fixed seed on every run, so the same date always produces the
    // same draws in the same order.
    std::mt19937 rng(DEMO_SEED);
    CensusMap previous_census;
    const QDate first = today.addDays(-DAYS_BACK);
    const QDate last = today.addDays(DAYS_AHEAD);
    summary.first_date = date_text(first);
    summary.last_date = date_text(last);

    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const QString date = date_text(day);
        // The offset is negative before today, zero today and positive after, and it is compared
        // with each template's first_day_offset.
        const int offset = static_cast<int>(today.daysTo(day));
        // The menu is picked by the day's distance from the first date modulo seven. For example,
        // the tenth day has distance 9, and 9 % 7 = 2 selects the third menu.
        const DayTemplate& menu = week_menus()[static_cast<size_t>(first.daysTo(day) % static_cast<qint64>(week_menus().size()))];

        // Census: the staff who bought meals go with the first chosen diet,
        // as the census step records them.
        CensusMap census;
        std::vector<size_t> chosen;
        for (size_t i = 0; i < diet_templates().size(); ++i) {
            const DietTemplate& diet_template = diet_templates()[i];
            // The count is drawn before the start-date check, so a template that is skipped still
            // uses one draw. Every day therefore takes the same number of draws in the same order.
            const int patients = random_between(rng, diet_template.min_patients, diet_template.max_patients);
            if (offset < diet_template.first_day_offset) {
                continue;
            }
            chosen.push_back(i);
            census.insert(diet_ids[i], CensusCounts{patients, 0});
        }
        // Index 0 starts on the first day, so chosen always begins with it and is never empty.
        // Every day's 4 to 12 caregivers are recorded on that diet.
        census[diet_ids[chosen.front()]].caregivers = random_between(rng, 4, 12);
        menus.save_daily_census(date, census);
        summary.census_entries += static_cast<int>(census.size());

        // Grid rows: one per (meal, product), shared by every diet.
        std::map<std::pair<MealTypeEnum, QString>, std::pair<QString, int>> grid_rows;
        std::map<MealTypeEnum, int> next_position;
        // Grams times eaters, summed over all diets for each grid row. The warehouse corrections
        // below are worked out from these totals.
        std::map<std::pair<MealTypeEnum, QString>, double> row_totals;
        for (size_t i : chosen) {
            const DietTemplate& diet_template = diet_templates()[i];
            const qint64 diet_id = diet_ids[i];
            // Breakfasts are eaten by the previous day's census.
            MealsMap meals;
            MenuTextsMap texts;
            for (const MealTemplate& meal : menu) {
                const auto items = diet_items(meal, diet_template);
                if (items.empty()) {
                    continue;
                }
                // Breakfasts use the previous day's census. On the first day of the span that map
                // is still empty, so no diet finds counts in it.
                const CensusMap& eaters = is_breakfast_meal_type(meal.meal) ? previous_census : census;
                const CensusCounts people = eaters.value(diet_id);
                std::vector<PlanEntry> entries;
                for (const auto& [product, grams] : items) {
                    const auto key = std::make_pair(meal.meal, product);
                    auto row = grid_rows.find(key);
                    if (row == grid_rows.end()) {
                        row = grid_rows.emplace(key, std::make_pair(seeded_uid(rng), next_position[meal.meal]++)).first;
                    }
                    entries.push_back(PlanEntry{product_ids.value(product), grams, row->second.first, row->second.second});
                    // For example, 250 g of milk for 10 patients and 4 caregivers adds 250 × 14 =
                    // 3500 g to the milk row of that meal.
                    row_totals[key] += grams * (people.patients + people.caregivers);
                }
                summary.plan_entries += static_cast<int>(entries.size());
                meals.emplace_back(meal.meal, std::move(entries));
                texts.insert(meal.meal, MenuText{QString::fromUtf8(meal.title), QString::fromUtf8(meal.dish)});
            }
            // Plans and menu texts are saved per diet and per day. Only meals that the diet
            // actually has are included.
            menus.save_daily_plan(date, diet_id, meals);
            menus.save_menu_texts(date, diet_id, texts);
            summary.menu_texts += static_cast<int>(texts.size());
        }

        // What the warehouse really issues of milk, yoghurt and kefir: whole
        // litres and whole packages.
        CorrectionsMap corrections;
        // Only milk, yoghurt and kefir rows get corrections, and each is rounded up to whole
        // units. For example, 3500 g of milk gives 4 l, 1000 g of yoghurt gives 1000 / 150 ≈ 6.7,
        // so 7 packages, and 900 g of kefir gives 3 packages of 400.
        for (const auto& [key, total] : row_totals) {
            if (total <= 0.0) {
                continue;
            }
            const auto& [meal, product] = key;
            QString text;
            if (product == QLatin1String("Mleko 2%")) {
                text = QStringLiteral("%1 l").arg(static_cast<int>(std::ceil(total / 1000.0)));
            } else if (product == QLatin1String("Jogurt naturalny 2%")) {
                text = QStringLiteral("%1 op.").arg(static_cast<int>(std::ceil(total / 150.0)));
            } else if (product == QLatin1String("Kefir 2%")) {
                text = QStringLiteral("%1 op.").arg(static_cast<int>(std::ceil(total / 400.0)));
            } else {
                continue;
            }
            // The key includes the grid row id, so the correction attaches to that day's shared
            // row for the meal and product.
            corrections.insert(CorrectionKey{meal, product_ids.value(product), grid_rows.at(key).first}, text);
        }
        menus.save_corrections(date, corrections);
        summary.corrections += static_cast<int>(corrections.size());

        // The day's census becomes the eaters of the next day's breakfasts.
        previous_census = census;
        ++summary.days;
    }
    seeding.commit();
    // This runs only after the commit, so a seeding that fails leaves the facility data as it was.
    fill_demo_facility();
    return summary;
}

} // namespace demo_data
} // namespace vantorelle
