#pragma once

// Small days of plans for the operations tests, the day command's test and
// the compute_day benchmark, written through the planning services exactly as
// the planner writes them. Header-only so that the benchmark can use it too.

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"
#include "core/operations/daily_operations_service.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace vantorelle::testing {

// One planned amount of one diet.
struct PlanRowInput {
    MealTypeEnum meal = MealTypeEnum::OBIAD;
    qint64 product = 0;
    double grams = 0.0;
    QString row_uid; // empty: a row written before grid rows had ids
    std::optional<int> position;
};

// One warehouse correction; an empty row uid gives the (meal, product) key.
struct CorrectionInput {
    MealTypeEnum meal = MealTypeEnum::OBIAD;
    qint64 product = 0;
    QString row_uid;
    QString text;
};

// (diet, patients, caregivers)
using CensusInput = QList<std::tuple<qint64, int, int>>;

class DayFixture {
public:
    // Brings the database of db::db_file_path() up to date and opens a
    // session on it.
    DayFixture()
    {
        db::init_db(db::db_file_path());
        m_session = std::make_unique<db::Session>();
        m_menu = std::make_unique<MenuService>(m_session.get());
        m_products = std::make_unique<ProductService>(m_session.get());
    }

    db::Session& session() { return *m_session; }
    MenuService& menu() { return *m_menu; }

    qint64 product(const QString& name, const std::optional<QString>& category = std::nullopt,
                   const QString& code = QString())
    {
        QVariantMap data{{QStringLiteral("name"), name}};
        if (!code.isEmpty()) {
            data.insert(QStringLiteral("code"), code);
        }
        if (category.has_value()) {
            data.insert(QStringLiteral("order_category"), *category);
        }
        return m_products->add_product(data).id;
    }

    qint64 diet(const QString& ward, const QString& diet_name, bool individual = false)
    {
        return m_menu->add_diet_type(ward, diet_name, {}, individual).id;
    }

    // Saves the census of the date; the listed diets become the day's choice.
    void census(const QString& date, const CensusInput& counts)
    {
        CensusMap map;
        for (const auto& [diet_id, patients, caregivers] : counts) {
            map.insert(diet_id, CensusCounts{patients, caregivers});
        }
        m_menu->save_daily_census(date, map);
    }

    // Replaces the plan of (date, diet), meals in order of first appearance.
    void plan(const QString& date, qint64 diet_id, const QList<PlanRowInput>& rows)
    {
        MealsMap meals;
        for (const PlanRowInput& row : rows) {
            auto found = std::find_if(meals.begin(), meals.end(), [&row](const auto& m) { return m.first == row.meal; });
            if (found == meals.end()) {
                meals.emplace_back(row.meal, std::vector<PlanEntry>{});
                found = meals.end() - 1;
            }
            PlanEntry entry;
            entry.product_id = row.product;
            entry.amount_grams = row.grams;
            if (!row.row_uid.isEmpty()) {
                entry.row_uid = row.row_uid;
            }
            entry.row_position = row.position;
            found->second.push_back(entry);
        }
        m_menu->save_daily_plan(date, diet_id, meals);
    }

    // Replaces the corrections of the date.
    void corrections(const QString& date, const QList<CorrectionInput>& inputs)
    {
        CorrectionsMap map;
        for (const CorrectionInput& input : inputs) {
            CorrectionKey key;
            key.meal = input.meal;
            key.product_id = input.product;
            if (!input.row_uid.isEmpty()) {
                key.row_uid = input.row_uid;
            }
            map.insert(key, input.text);
        }
        m_menu->save_corrections(date, map);
    }

    // Data that the services never write (null counts, orphaned rows).
    void sql(const QString& statement, const QVariantList& params = {}) { m_session->exec(statement, params); }

    DayResult compute(const QString& date)
    {
        DailyOperationsService service(m_session.get());
        return service.compute_day(date);
    }

private:
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<MenuService> m_menu;
    std::unique_ptr<ProductService> m_products;
};

// The operating day of the rich fixture and the day before it.
inline const QString RICH_DAY = QStringLiteral("2026-03-02");
inline const QString RICH_PREVIOUS_DAY = QStringLiteral("2026-03-01");

// A day with several wards, an individual diet, caregivers, breakfasts counted
// with the previous day, a diet without census on that day, a legacy row
// without a grid id, and corrections matched, unmatched, without a number and
// of a product that no longer exists. Run on an empty database.
inline void build_rich_day(DayFixture& f)
{
    const qint64 milk = f.product(QStringLiteral("Mleko 3,2%"), QStringLiteral("NABIAŁ"), QStringLiteral("NB-01"));
    const qint64 bread = f.product(QStringLiteral("Chleb pszenny"), QStringLiteral("ARTYKUŁY SYPKIE"), QStringLiteral("AS-07"));
    const qint64 chicken = f.product(QStringLiteral("Filet z kurczaka"), QStringLiteral("DRÓB"), QStringLiteral("DR-02"));
    const qint64 potatoes = f.product(QStringLiteral("Ziemniaki"), QStringLiteral(" JARZYNY "));
    const qint64 butter = f.product(QStringLiteral("Masło"));
    const qint64 yoghurt = f.product(QStringLiteral("Jogurt naturalny"), QStringLiteral("PIEKARNIA"));

    const qint64 kpz_teen = f.diet(QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat"));
    const qint64 kpz_p02 = f.diet(QStringLiteral("KPZ"), QStringLiteral("P02"));
    const qint64 zolim = f.diet(QStringLiteral("ŻOLiM"), QStringLiteral("D03 Podstawowa"));
    const qint64 surgery = f.diet(QStringLiteral("Chirurgia"), QStringLiteral("Łatwostrawna"));
    const qint64 single = f.diet(QStringLiteral("Indywidualne"), QStringLiteral("Jan K. bezglutenowa"), true);

    // The surgery ward has no census on the previous day.
    f.census(RICH_PREVIOUS_DAY, {{kpz_teen, 12, 0}, {kpz_p02, 8, 3}, {zolim, 6, 0}, {single, 1, 0}});
    f.census(RICH_DAY, {{kpz_teen, 10, 0}, {kpz_p02, 9, 4}, {zolim, 5, 0}, {surgery, 7, 0}, {single, 1, 0}});

    using M = MealTypeEnum;
    auto rows = [&](double milk_g, double bread_g, double yoghurt_g, double chicken_g, double potato_g,
                    double bread_evening_g, double butter_g) {
        QList<PlanRowInput> out;
        auto add = [&out](M meal, qint64 product, double grams, const QString& uid, int position) {
            if (grams > 0) {
                out << PlanRowInput{meal, product, grams, uid, position};
            }
        };
        add(M::SNIADANIE, milk, milk_g, QStringLiteral("r-mleko"), 0);
        add(M::SNIADANIE, bread, bread_g, QStringLiteral("r-chleb"), 1);
        add(M::DRUGIE_SNIADANIE, yoghurt, yoghurt_g, QStringLiteral("r-jogurt"), 2);
        add(M::OBIAD, chicken, chicken_g, QStringLiteral("r-kurczak"), 3);
        add(M::OBIAD, potatoes, potato_g, QStringLiteral("r-ziemniaki"), 4);
        add(M::KOLACJA, bread, bread_evening_g, QStringLiteral("r-chleb-k"), 5);
        add(M::KOLACJA, butter, butter_g, QStringLiteral("r-maslo"), 6);
        return out;
    };
    f.plan(RICH_DAY, kpz_teen, rows(250, 80, 150, 120, 200, 70, 10));
    f.plan(RICH_DAY, kpz_p02, rows(250, 80, 0, 120, 200, 70, 10));
    f.plan(RICH_DAY, zolim, rows(200, 60, 0, 100, 180, 60, 0));
    QList<PlanRowInput> surgery_rows = rows(200, 60, 0, 100, 180, 0, 0);
    // A row saved before grid rows had ids.
    surgery_rows << PlanRowInput{M::KOLACJA, milk, 200, QString(), std::nullopt};
    f.plan(RICH_DAY, surgery, surgery_rows);
    f.plan(RICH_DAY, single, rows(150, 0, 150, 110, 0, 0, 10.5));

    f.corrections(RICH_DAY, {
                                {M::SNIADANIE, milk, QStringLiteral("r-mleko"), QStringLiteral("7 l")},
                                {M::KOLACJA, milk, QString(), QStringLiteral("1,5 l")},
                                {M::OBIAD, potatoes, QStringLiteral("r-ziemniaki"), QStringLiteral("12 kg")},
                                {M::OBIAD, potatoes, QStringLiteral("r-usuniety"), QStringLiteral("2 kg")},
                                {M::KOLACJA, butter, QStringLiteral("r-maslo"), QStringLiteral("do uzgodnienia")},
                                {M::PODWIECZOREK, 999, QStringLiteral("r-kisiel"), QStringLiteral("5 szt.")},
                            });
}

} // namespace vantorelle::testing
