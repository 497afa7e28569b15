// vantorelle-cli day run as a process on a fixture database in a private
// data directory.

#include "core/database/connection.h"
#include "core/operations/day_result_json.h"
#include "core/operations/kitchen_matrix.h"
#include "support/ops/day_fixture.h"
#include "support/test_environment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Runs vantorelle-cli day as a child process on a database seeded in this process through
// DayFixture, and compares its JSON, matrix and text output with a golden file or with the same
// computation done here. init gives each slot a fresh TestEnvironment and cleanup disposes every
// database connection before removing it. Tests also call db::dispose_all between seeding and
// running the CLI, so this process holds no open connection while the child reads the file.
// Argument errors must exit 2 with an empty stdout.
struct CliRun {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestCliDay : public QObject {
    Q_OBJECT

private:
    // Recreated for each test; supplies the data directory the child is pointed at.
    std::unique_ptr<TestEnvironment> m_env;

    // Prefixes every argument list with day; the exit code stays -1 and the output empty if the
    // child does not finish normally within one minute.
    CliRun run(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), m_env->dataDir());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTORELLE_CLI_PATH), QStringList{QStringLiteral("day")} + args);
        CliRun result;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exit_code = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The rich day written to the environment's database; returns what the
    // computation gives in this process.
    DayResult write_rich_day()
    {
        DayFixture fixture;
        build_rich_day(fixture);
        // The fixture writes to the environment's database; this in-process result is what the
        // matrix test later compares the CLI's output with.
        const DayResult result = fixture.compute(RICH_DAY);
        return result;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup()
    {
        // Connections are closed before the environment's directory is removed.
        db::dispose_all();
        m_env.reset();
    }

    void json_matches_golden()
    {
        write_rich_day();
        // No connection of this process stays open while the child reads the seeded file.
        db::dispose_all();
        const CliRun r = run({QStringLiteral("2026-03-02"), QStringLiteral("--json")});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QFile golden(test_data_path(QStringLiteral("operations/rich_day.json")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(golden.readAll()).object();
        QVERIFY(!expected.isEmpty());
        // keys() comes back sorted, so any added or dropped top-level field fails here with a
        // readable diff before the whole-object comparison.
        QCOMPARE(doc.object().keys(),
                 (QStringList{"computed_total_grams", "corrected_rows", "date", "has_plan", "kitchen", "kitchen_census",
                              "missing_census_dates", "orders", "previous_date", "selected_diets", "warehouse"}));
        QVERIFY(doc.object() == expected);
        // A row key is [meal member name, row identity].
        const QJsonArray key = doc.object().value("kitchen").toArray().at(0).toObject().value("key").toArray();
        QCOMPARE(key, (QJsonArray{"SNIADANIE", "r-mleko"}));
    }

    // Each kitchen line lists its product's allergens, the fourteen in
    // their order then the others; a line of a product without any has [].
    void json_lists_allergens_per_kitchen_line()
    {
        {
            // The inner scope ends the fixture, and its session, before the CLI runs.
            DayFixture fixture;
            build_rich_day(fixture);
            // Mixed case, two kinds of separator and a name outside the standard list; the
            // expected output puts the standard ones first in their fixed order under their
            // display names (laktoza appears as Mleko), then the others as written.
            fixture.session().exec(QStringLiteral("UPDATE products SET allergens = 'kiwi; laktoza, GLUTEN' "
                                                  "WHERE code = 'NB-01'"));
        }
        db::dispose_all();
        const CliRun r = run({QStringLiteral("2026-03-02"), QStringLiteral("--json")});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        const QJsonArray kitchen = QJsonDocument::fromJson(r.out).object().value("kitchen").toArray();
        QVERIFY(!kitchen.isEmpty());
        int with_allergens = 0;
        for (const QJsonValue& value : kitchen) {
            const QJsonObject line = value.toObject();
            // Every line carries an array, even a product with no allergens.
            QVERIFY(line.value("allergens").isArray());
            if (line.value("code").toString() == QLatin1String("NB-01")) {
                QCOMPARE(line.value("allergens").toArray(), (QJsonArray{"Gluten", "Mleko", "kiwi"}));
                ++with_allergens;
            } else {
                QCOMPARE(line.value("allergens").toArray(), QJsonArray{});
            }
        }
        // Ensures NB-01 reached the kitchen, so the check on its allergens actually ran.
        QVERIFY(with_allergens > 0);
    }

    void matrix_is_the_kitchen_sheet()
    {
        const DayResult computed = write_rich_day();
        db::dispose_all();
        const CliRun r = run({QStringLiteral("2026-03-02"), QStringLiteral("--matrix")});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        const QJsonObject matrix = QJsonDocument::fromJson(r.out).object();
        QVERIFY(matrix.value("columns").isArray());
        QVERIFY(matrix.value("groups").isArray());
        const QJsonArray rows = matrix.value("rows").toArray();
        // One matrix row per kitchen line of the in-process result, numbered from 1 in the lp
        // value.
        QCOMPARE(rows.size(), qsizetype(computed.kitchen.size()));
        QCOMPARE(rows.at(0).toObject().value("values").toObject().value("lp").toInt(), 1);
        const QJsonArray columns = matrix.value("columns").toArray();
        // correction is always the last column.
        QCOMPARE(columns.last().toObject().value("key").toString(), QStringLiteral("correction"));
        QStringList keys;
        for (const QJsonValue& c : columns) {
            keys << c.toObject().value("key").toString();
        }
        // Count and sum columns the rich day's diets must produce.
        for (const char* expected : {"count:kpz_10_18", "count:kpz_p02", "count:zolim_d03", "sum:core",
                                     "count:global_caregivers", "sum:individual", "sum:all"}) {
            QVERIFY2(keys.contains(QString::fromLatin1(expected)), expected);
        }
        // The CLI's matrix equals building and serialising the matrix here from the same
        // DayResult.
        QVERIFY(matrix == day_result_json::matrix_to_json(kitchen_matrix::build_kitchen_matrix(computed)));
    }

    void text_summary()
    {
        write_rich_day();
        db::dispose_all();
        const CliRun r = run({QStringLiteral("2026-03-02")});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        const QString text = QString::fromUtf8(r.out);
        // The text names the day, flags the day before it as lacking a census, and prints an order
        // with a decimal comma.
        QVERIFY2(text.contains(QStringLiteral("Dzień 2026-03-02")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Brak spisu osób w dniach: 2026-03-01")));
        QVERIFY(text.contains(QStringLiteral("Mleko 3,2%: zamówić 8,5 l")));
    }

    void empty_database_day()
    {
        // Nothing is seeded: on an empty database the day still succeeds, with no plan, an empty
        // kitchen and the previous date filled in.
        const CliRun r = run({QStringLiteral("2026-03-02"), QStringLiteral("--json")});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        const QJsonObject day = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(day.value("has_plan"), QJsonValue(false));
        QCOMPARE(day.value("previous_date").toString(), QStringLiteral("2026-03-01"));
        QVERIFY(day.value("kitchen").toArray().isEmpty());
    }

    // Every row must exit 2, print its message substring on stderr and leave stdout empty.
    void bad_arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such month") << QStringList{"2026-13-01", "--json"} << "Nieprawidłowa data";
        QTest::newRow("not a date") << QStringList{"jutro"} << "Nieprawidłowa data";
        // Month and day without leading zeros are rejected.
        QTest::newRow("short form") << QStringList{"2026-3-2"} << "Nieprawidłowa data";
        QTest::newRow("no date") << QStringList{"--json"} << "Podaj datę";
        QTest::newRow("unknown option") << QStringList{"2026-03-02", "--xml"} << "Nieznana opcja";
        QTest::newRow("two dates") << QStringList{"2026-03-02", "2026-03-03"} << "jedną datę";
    }
    void bad_arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = run(args);
        QCOMPARE(r.exit_code, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliDay)
#include "test_cli_day.moc"
