// vantorelle-cli demo-data run as a process on a private data directory; the
// seeded database is then read back through the services.

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"
#include "core/operations/daily_operations_service.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "core/shell/app_config.h"
#include "gui/planner/census_summaries.h"
#include "support/test_environment.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <map>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Seeds demonstration data by running vantorelle-cli demo-data in a child process, then reads the
// seeded database back in this process through the day computation and the menu and product
// services. Each slot gets a fresh TestEnvironment; seed runs the child, checks its success
// message and points this process's connections at the same file, which the later reads need.
// row_counts snapshots table sizes for checks that a refused or failed run changed nothing.
// LockHolder is a second writer thread that competes for the write lock while the child seeds.
// Tests call db::dispose_all around child runs so this process keeps no connection open across
// them.
struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

// Runs demo-data plus args against data_dir with a settings folder beside it; the exit code stays
// -1 and the output empty after a crash or a two-minute timeout.
CliRun run_cli(const QString& data_dir, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), data_dir);
    // The process keeps its preferences next to the test's own settings
    // store, never in the user's.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::cleanPath(data_dir + QStringLiteral("/../settings")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTORELLE_CLI_PATH), QStringList{QStringLiteral("demo-data")} + args);
    CliRun result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit_code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString db_path(const QString& data_dir)
{
    // The file the tests seed, count and check for existence inside a data directory.
    return QDir(data_dir).filePath(QStringLiteral("diet_planner.db"));
}

QString date_text(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Rows of every table the demo writes, for "nothing changed" checks.
std::map<QString, qint64> row_counts()
{
    // Both sync tables are counted here, but the reseed comparison below checks only the other
    // six.
    static const QStringList tables{
        QStringLiteral("products"),          QStringLiteral("diet_types"),
        QStringLiteral("menu_plan_products"), QStringLiteral("daily_diet_census"),
        QStringLiteral("warehouse_corrections"), QStringLiteral("menu_dish_texts"),
        QStringLiteral("day_plan_sync"),     QStringLiteral("day_correction_sync"),
    };
    db::Session session;
    std::map<QString, qint64> counts;
    for (const QString& table : tables) {
        // Table names come from the fixed list above.
        counts[table] = session.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value_or(QVariant(-1)).toLongLong();
    }
    return counts;
}

// Another writer on the same database: takes the write lock again and again
// (4 ms of every 6 ms), committing a write each time, until it is stopped.
class LockHolder {
public:
    // Starts the thread at once. It opens its own session on path and, in an explicit transaction,
    // upserts a counter row in sync_meta, holding the transaction 4 ms before committing and
    // pausing 2 ms after. An exception ends the loop and its text is kept for failure().
    explicit LockHolder(const QString& path)
    {
        m_thread.reset(QThread::create([this, path] {
            try {
                db::Session session(path);
                for (qint64 k = 1; !m_stop; ++k) {
                    session.begin();
                    session.exec(QStringLiteral("INSERT INTO sync_meta (collection, cursor) VALUES ('lock-holder', ?) "
                                                "ON CONFLICT(collection) DO UPDATE SET cursor = excluded.cursor"),
                                 {QString::number(k)});
                    QThread::msleep(4);
                    session.commit();
                    // Set only after each commit, so commits() counts finished transactions.
                    m_commits = k;
                    QThread::msleep(2);
                }
            } catch (const std::exception& error) {
                m_failure = QString::fromUtf8(error.what());
                m_failed = true;
            }
        }));
        m_thread->start();
    }
    // Stops and joins the thread, so a test that fails early does not leave it running.
    ~LockHolder() { stop(); }
    void stop()
    {
        m_stop = true;
        // After wait returns the thread has ended, so m_failure can be read without a race.
        m_thread->wait();
    }
    qint64 commits() const { return m_commits; }
    bool failed() const { return m_failed; }
    // Read once stopped.
    QString failure() const { return m_failure; }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_commits{0};
    std::atomic<bool> m_failed{false};
    // Plain QString written only by the thread; read it only after stop.
    QString m_failure;
};

// Finds "label: N" in the output and returns N; a missing label gives an empty capture and so 0.
int printed_count(const QString& output, const QString& label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral(": (\\d+)"));
    return pattern.match(output).captured(1).toInt();
}

} // namespace

class TestCliDemo : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;

    CliRun run(const QStringList& args = {}) { return run_cli(m_env->dataDir(), args); }

    // Seeds the environment's database and points this process at it.
    void seed()
    {
        const CliRun result = run();
        QCOMPARE(result.exit_code, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("Utworzono dane demonstracyjne")));
        // Closes connections, then points this process at the seeded file for the services each
        // test uses.
        db::dispose_all();
        db::set_db_file_path(db_path(m_env->dataDir()));
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup()
    {
        db::dispose_all();
        m_env.reset();
    }

    void seeded_today_has_plan_orders_and_kitchen()
    {
        seed();
        const QString today = date_text(QDate::currentDate());
        DailyOperationsService operations;
        // Today's day computed from the seeded data must have a plan, kitchen, warehouse and order
        // lines, positive grams and no missing census dates.
        const DayResult day = operations.compute_day(today);
        QVERIFY(day.has_plan);
        QVERIFY(!day.kitchen.empty());
        QVERIFY(!day.warehouse.empty());
        QVERIFY(!day.orders.empty());
        QVERIFY(day.computed_total_grams > 0.0);
        QVERIFY(day.missing_census_dates.isEmpty());

        // Every meal of the day is planned.
        QSet<QString> meals;
        for (const KitchenLine& line : day.kitchen) {
            meals.insert(line.meal_type);
        }
        const QStringList all_meals = all_meal_names();
        // The meals on the kitchen lines equal the full meal list, so none is left unplanned.
        QCOMPARE(meals, QSet<QString>(all_meals.begin(), all_meals.end()));

        // Grid rows are shared across diets: one kitchen line per (meal,
        // product), each with a row id, most of them serving several diets.
        QSet<QPair<QString, qint64>> seen;
        int shared = 0;
        for (const KitchenLine& line : day.kitchen) {
            QVERIFY(line.row_uid.has_value());
            QVERIFY(line.product_id.has_value());
            // A repeated (meal, product) pair would mean rows were not merged across diets.
            QVERIFY2(!seen.contains({line.meal_type, *line.product_id}), qPrintable(line.meal_type + QLatin1Char(' ') + line.name));
            seen.insert({line.meal_type, *line.product_id});
            if (line.diet_count > 1) {
                ++shared;
            }
        }
        // More than half the lines serve several diets; with integer division 11 lines need at
        // least 6 shared.
        QVERIFY(shared > static_cast<int>(day.kitchen.size()) / 2);

        // Warehouse corrections in packages reach the day's result.
        QVERIFY(day.corrected_rows > 0);
        bool litres = false;
        for (const KitchenLine& line : day.kitchen) {
            // At least one milk line shows its correction in litres.
            if (line.correction.endsWith(QLatin1String(" l")) && line.name.startsWith(QLatin1String("Mleko"))) {
                litres = true;
            }
        }
        QVERIFY(litres);

        // Menu texts are written for the day's diets.
        MenuService menus;
        QVERIFY(!day.selected_diets.isEmpty());
        // Texts for the first selected diet must include an OBIAD entry with a title and a dish.
        const MenuTextsMap texts = menus.get_menu_texts(today, day.selected_diets.first().diet_id);
        QVERIFY(texts.contains(MealTypeEnum::OBIAD));
        QVERIFY(!texts.value(MealTypeEnum::OBIAD).title.isEmpty());
        QVERIFY(!texts.value(MealTypeEnum::OBIAD).dish.isEmpty());
    }

    // A new user's demo works out of the box: the census sums count the
    // KPZ age groups, the catalogue carries carbohydrates, fibre, saturated
    // fat and sodium, and the documents have a facility to print.
    void demo_fills_sums_nutrients_and_facility()
    {
        seed();
        const QString today = date_text(QDate::currentDate());
        MenuService menus;
        const CensusMap census = menus.get_daily_census(today);
        QMap<QString, int> by_label;
        int kpz_age_groups = 0;
        for (const DietType& diet : menus.get_all_diets(false)) {
            // No diet name contains an en dash (U+2013).
            QVERIFY2(!diet.diet_name.contains(QChar(0x2013)), qPrintable(diet.diet_name));
            const int patients = census.value(diet.id).patients;
            // The label is ward and diet name joined and trimmed, the form
            // calculate_census_summaries receives.
            by_label.insert(QStringLiteral("%1 %2").arg(diet.ward_name, diet.diet_name).trimmed(), patients);
            // KPZ diets whose names start with P01 are the age groups whose patients the summary's
            // kpz total must equal.
            if (diet.ward_name == QLatin1String("KPZ") && diet.diet_name.startsWith(QLatin1String("P01 "))) {
                kpz_age_groups += patients;
            }
        }
        QVERIFY(kpz_age_groups > 0);
        QCOMPARE(calculate_census_summaries(by_label, 0).kpz, kpz_age_groups);

        ProductService products(&menus.session());
        const QList<Product> catalogue = products.get_all_products();
        QVERIFY(catalogue.size() > 80);
        for (const Product& product : catalogue) {
            // Digestible carbohydrates and fibre make up the total.
            QVERIFY2(qAbs(product.carbs_digestible + product.fiber - product.carbs_total) < 0.011,
                     qPrintable(product.name));
            QVERIFY2(product.fat_saturated <= product.fat_total, qPrintable(product.name));
            QVERIFY2(product.get_minerals().contains(QStringLiteral("sodium")), qPrintable(product.name));
        }
        // Returns a default Product when the name is absent, so the checks below fail on its zero
        // values instead of crashing.
        const auto named = [&](const QString& name) {
            for (const Product& product : catalogue) {
                if (product.name == name)
                    return product;
            }
            return Product{};
        };
        QVERIFY(named(QStringLiteral("Chleb żytni razowy")).fiber > 5.0);
        QVERIFY(named(QStringLiteral("Masło extra 82%")).fat_saturated > 40.0);
        QVERIFY(named(QStringLiteral("Ser żółty gouda")).get_minerals().value(QStringLiteral("sodium")).toDouble() > 500.0);

        // A served diet's day has every nutrient the menus print.
        const qint64 basic = [&] {
            for (const DietType& diet : menus.get_all_diets(false)) {
                if (diet.diet_name == QLatin1String("D01 Podstawowa"))
                    return diet.id;
            }
            return qint64(0);
        }();
        QVERIFY(basic != 0);
        const DayNutrition nutrition = menus.get_day_nutrition(today, basic);
        for (const char* key : {"carbs", "fat_sat", "fiber", "sodium"}) {
            QVERIFY2(nutrition.value(QString::fromLatin1(key)) > 0.0, key);
        }

        // The seed must fill name, unit and dietitian in the facility record.
        const QVariantMap facility = app_config::get_facility();
        for (const char* key : {"name", "unit", "dietitian"}) {
            QVERIFY2(!facility.value(QString::fromLatin1(key)).toString().isEmpty(), key);
        }
    }

    // The demo never writes over a hospital's own facility data.
    void demo_keeps_existing_facility()
    {
        // Written before seeding; run_cli points the child's XDG_CONFIG_HOME at the settings
        // folder beside the data directory, so the child reads this value.
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Miejski")}});
        seed();
        const QVariantMap facility = app_config::get_facility();
        QCOMPARE(facility.value(QStringLiteral("name")).toString(), QStringLiteral("Szpital Miejski"));
        // unit stays empty: the seed neither fills in fields nor merges into an existing facility.
        QCOMPARE(facility.value(QStringLiteral("unit")).toString(), QString());
    }

    void breakfasts_count_with_previous_days_census()
    {
        seed();
        const QDate today = QDate::currentDate();
        MenuService menus;
        const CensusMap own = menus.get_daily_census(date_text(today));
        const CensusMap previous = menus.get_daily_census(date_text(today.addDays(-1)));
        QVERIFY(!own.isEmpty());
        QVERIFY(!previous.isEmpty());
        // The two days must differ, or this check would prove nothing.
        QVERIFY(own != previous);

        DailyOperationsService operations;
        const DayResult day = operations.compute_day(date_text(today));
        int breakfast_components = 0;
        int later_components = 0;
        for (const KitchenLine& line : day.kitchen) {
            const std::optional<MealTypeEnum> meal = meal_from_name(line.meal_type);
            QVERIFY(meal.has_value());
            // Breakfast lines count the previous day's census, every other meal the day's own.
            const CensusMap& expected = is_breakfast_meal_type(*meal) ? previous : own;
            for (const DietComponent& component : line.diet_breakdown) {
                const CensusCounts counts = expected.value(component.diet_id);
                QCOMPARE(component.patients, counts.patients);
                QCOMPARE(component.caregivers, counts.caregivers);
                // grams equal norm times patients plus caregivers; for example 150 g for 8
                // patients and 2 caregivers gives 1500 g.
                QCOMPARE(component.computed_grams, component.norm_grams * (counts.patients + counts.caregivers));
                (is_breakfast_meal_type(*meal) ? breakfast_components : later_components) += 1;
            }
        }
        QVERIFY(breakfast_components > 0);
        QVERIFY(later_components > 0);

        int previous_patients = 0;
        for (const CensusCounts& counts : previous) {
            previous_patients += counts.patients;
        }
        // The breakfast total counts the previous day's patients only, caregivers left out.
        QCOMPARE(day.kitchen_census.breakfast.patient_total, previous_patients);
    }

    void plans_two_weeks_around_today()
    {
        seed();
        const QDate today = QDate::currentDate();
        MenuService menus;
        const QList<DietType> diets = menus.get_all_diets();
        QVERIFY(!diets.isEmpty());
        const qint64 diet = diets.first().id;
        // Plans and census exist on all 15 days from seven before today to seven after, and on
        // neither day one step further out.
        for (int offset = -7; offset <= 7; ++offset) {
            const QString date = date_text(today.addDays(offset));
            QVERIFY2(!menus.get_daily_plan(date, diet).isEmpty(), qPrintable(date));
            QVERIFY2(!menus.get_daily_census(date).isEmpty(), qPrintable(date));
        }
        for (int offset : {-8, 8}) {
            const QString date = date_text(today.addDays(offset));
            QVERIFY2(menus.get_daily_plan(date, diet).isEmpty(), qPrintable(date));
            QVERIFY2(menus.get_daily_census(date).isEmpty(), qPrintable(date));
        }

        // Both catalogues hold diets, and every diet has norms.
        QVERIFY(!menus.get_all_diets(true).isEmpty());
        QVERIFY(!menus.get_all_diets(false).isEmpty());
        for (const DietType& known : diets) {
            const QJsonObject norms = known.get_norms();
            QVERIFY2(norms.value(QStringLiteral("kcal_min")).toDouble() > 0.0, qPrintable(known.diet_name));
            // kcal_max must lie strictly above kcal_min, with kcal_min positive.
            QVERIFY2(norms.value(QStringLiteral("kcal_max")).toDouble() > norms.value(QStringLiteral("kcal_min")).toDouble(),
                     qPrintable(known.diet_name));
        }
    }

    // Each row gives the database one user record: a product or a diet, never both.
    void refuses_a_database_in_use_data()
    {
        QTest::addColumn<bool>("with_product");
        QTest::addColumn<bool>("with_diet");
        QTest::newRow("products only") << true << false;
        QTest::newRow("diets only") << false << true;
    }

    void refuses_a_database_in_use()
    {
        QFETCH(bool, with_product);
        QFETCH(bool, with_diet);
        // A user database with a single record of its own.
        {
            // This process creates the database the child opens later.
            db::set_db_file_path(db_path(m_env->dataDir()));
            db::init_db(db_path(m_env->dataDir()));
            MenuService menus;
            ProductService products(&menus.session());
            if (with_product) {
                products.add_product({{QStringLiteral("name"), QStringLiteral("Kasza własna")}});
            }
            if (with_diet) {
                menus.add_diet_type(QStringLiteral("Chirurgia"), QStringLiteral("D01"), QJsonObject{});
            }
        }
        db::dispose_all();
        // Counted through a fresh connection, which is closed again before the child runs.
        const auto before = row_counts();
        db::dispose_all();

        const CliRun refused = run();
        // The refusal exits non-zero, prints nothing on stdout, names --force and changes no row.
        QVERIFY(refused.exit_code != 0);
        QVERIFY(refused.out.isEmpty());
        QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
        QCOMPARE(row_counts(), before);
        db::dispose_all();

        // With --force the demo is seeded anyway and the user's own record survives beside it.
        const CliRun forced = run({QStringLiteral("--force")});
        QCOMPARE(forced.exit_code, 0);
        QVERIFY(forced.out.contains(QStringLiteral("Utworzono dane demonstracyjne")));
        db::dispose_all();
        DailyOperationsService operations;
        QVERIFY(operations.compute_day(date_text(QDate::currentDate())).has_plan);
        // The user's own record is still there.
        MenuService menus;
        ProductService products(&menus.session());
        if (with_product) {
            QCOMPARE(products.search_products(QStringLiteral("Kasza własna")).size(), 1);
        }
        if (with_diet) {
            bool found = false;
            for (const DietType& known : menus.get_all_diets()) {
                found = found || (known.ward_name == QLatin1String("Chirurgia") && known.diet_name == QLatin1String("D01"));
            }
            QVERIFY(found);
        }
    }

    void unknown_argument_writes_nothing()
    {
        // A misspelt --force exits 2 before any database file is created.
        const CliRun result = run({QStringLiteral("--forse")});
        QCOMPARE(result.exit_code, 2);
        QVERIFY(result.err.contains(QStringLiteral("--forse")));
        QVERIFY(!QFileInfo::exists(db_path(m_env->dataDir())));
    }

    void second_run_refuses_and_force_reseeds_in_place()
    {
        seed();
        const auto seeded = row_counts();
        // The seed planned days, so the equal counts below compare real data.
        QVERIFY(seeded.at(QStringLiteral("menu_plan_products")) > 0);
        db::dispose_all();

        const CliRun refused = run();
        // A second plain run exits 1 and leaves every count as it was.
        QCOMPARE(refused.exit_code, 1);
        QVERIFY(refused.out.isEmpty());
        QVERIFY(refused.err.contains(QStringLiteral("nic nie zmieniono")));
        QCOMPARE(row_counts(), seeded);
        db::dispose_all();

        // With --force the same diets and products are reused and the days
        // replaced, so nothing is doubled.
        const CliRun forced = run({QStringLiteral("--force")});
        QCOMPARE(forced.exit_code, 0);
        QVERIFY2(forced.out.contains(QStringLiteral("zaktualizowano")), qPrintable(forced.out));
        const auto reseeded = row_counts();
        for (const QString& table : {QStringLiteral("products"), QStringLiteral("diet_types"),
                                     QStringLiteral("menu_plan_products"), QStringLiteral("daily_diet_census"),
                                     QStringLiteral("warehouse_corrections"), QStringLiteral("menu_dish_texts")}) {
            // The six tables keep their counts; the sync tables are not compared.
            QCOMPARE(reseeded.at(table), seeded.at(table));
        }
    }

    // vantorelle-cli meets another process writing the same database (the
    // application's synchronisation): seeding waits for the lock each time
    // and writes the whole demonstration.
    void seeds_while_another_process_writes()
    {
        const QString path = db_path(m_env->dataDir());
        db::init_db(path);
        LockHolder holder(path);
        // Waits up to 30 s for the writer's first commit, or its failure, so the child starts
        // under contention.
        QTRY_VERIFY_WITH_TIMEOUT(holder.commits() > 0 || holder.failed(), 30000);
        const CliRun result = run();
        // Read before stop; more than one commit means the writer kept committing and was not
        // stalled by its first transaction.
        const qint64 commits = holder.commits();
        holder.stop();
        QCOMPARE(holder.failure(), QString());
        QVERIFY2(result.exit_code == 0, qPrintable(result.err));
        QVERIFY2(commits > 1, "the other writer did not write while the demo was seeded");

        db::set_db_file_path(path);
        const auto counts = row_counts();
        // Rows in each table equal the counts the CLI printed, so no write was dropped while
        // waiting for the lock.
        QCOMPARE(counts.at(QStringLiteral("daily_diet_census")), printed_count(result.out, QStringLiteral("Wpisy obsady")));
        QCOMPARE(counts.at(QStringLiteral("menu_plan_products")), printed_count(result.out, QStringLiteral("pozycje planu")));
        QCOMPARE(counts.at(QStringLiteral("warehouse_corrections")),
                 printed_count(result.out, QStringLiteral("korekty magazynowe")));
    }

    // A failure in the middle of seeding leaves the database as it was:
    // no diets, products or half-planned days.
    void failed_seeding_writes_nothing()
    {
        const QString path = db_path(m_env->dataDir());
        db::init_db(path);
        db::set_db_file_path(path);
        {
            db::Session session(path);
            // Every insert into menu_dish_texts aborts with this message, so seeding fails partway
            // through.
            session.exec(QStringLiteral("CREATE TRIGGER refuse_texts BEFORE INSERT ON menu_dish_texts "
                                        "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"));
        }
        const auto before = row_counts();
        db::dispose_all();
        const CliRun failed = run();
        QCOMPARE(failed.exit_code, 1);
        QVERIFY2(failed.err.contains(QStringLiteral("zablokowane")), qPrintable(failed.err));
        // Counts are unchanged and there are still no products, so every write of the seed was
        // rolled back.
        QCOMPARE(row_counts(), before);
        QCOMPARE(before.at(QStringLiteral("products")), 0);
    }

    void same_day_gives_the_same_demo()
    {
        seed();
        DayResult first;
        {
            DailyOperationsService operations;
            first = operations.compute_day(date_text(QDate::currentDate()));
        }
        db::dispose_all();

        // A second, separate data directory, seeded by a new child.
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const CliRun second = run_cli(other.path(), {});
        QCOMPARE(second.exit_code, 0);
        db::set_db_file_path(db_path(other.path()));
        DailyOperationsService operations;
        const DayResult again = operations.compute_day(date_text(QDate::currentDate()));
        QVERIFY(again.has_plan);
        QCOMPARE(again.kitchen.size(), first.kitchen.size());
        // Line by line the same row ids, names, grams and corrections: two seeds on the same day
        // give the same kitchen.
        for (size_t i = 0; i < first.kitchen.size(); ++i) {
            QCOMPARE(again.kitchen[i].row_uid, first.kitchen[i].row_uid);
            QCOMPARE(again.kitchen[i].name, first.kitchen[i].name);
            QCOMPARE(again.kitchen[i].computed_grams, first.kitchen[i].computed_grams);
            QCOMPARE(again.kitchen[i].correction, first.kitchen[i].correction);
        }
        db::dispose_all();
    }
};

QTEST_GUILESS_MAIN(TestCliDemo)
#include "test_cli_demo.moc"
