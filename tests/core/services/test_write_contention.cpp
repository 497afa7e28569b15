// Every writing operation of the services meets another process that takes
// the database's write lock again and again, as the synchronisation worker
// and vantorelle-cli do. Each write must wait for the lock and succeed,
// also the ones that read before they write.
//
// The other process is this executable started again with
// "--hold-write-lock DB" (see main() at the end).

#include "core/services/menu_service.h"
#include "core/services/product_import.h"
#include "core/services/product_service.h"
#include "core/services/service_error.h"
#include "support/services/services_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

// One day shared by the seeded rows and every operation.
const QString DAY = QStringLiteral("2026-04-01");
// The sync_meta row the holder rewrites; its cursor is the number of the holder's latest write.
const QString HOLDER_KEY = QStringLiteral("lock-holder");
// With the lock held 100 ms and released 20 ms, a waiting writer finds the lock free only one
// sixth of each 120 ms cycle.
constexpr int HOLD_MS = 100;
constexpr int PAUSE_MS = 20;
// Each operation is run this many times.
constexpr int ROUNDS = 6;

// The child: holds the write lock HOLD_MS out of every HOLD_MS + PAUSE_MS,
// committing a write each time, until it is killed.
int run_lock_holder(const QString& path)
{
    // Opens its own Session on the same database file, so the lock is taken by a separate process.
    db::Session session(path);
    for (qint64 k = 1;; ++k) {
        // The upsert takes the write lock, and it stays held through the sleep until commit.
        session.begin();
        session.exec(QStringLiteral("INSERT INTO sync_meta (collection, cursor) VALUES (?, ?) "
                                    "ON CONFLICT(collection) DO UPDATE SET cursor = excluded.cursor"),
                     {HOLDER_KEY, QString::number(k)});
        // ready is printed only once the first write holds the lock, so the parent's rounds start
        // while the lock is already taken.
        if (k == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        QThread::msleep(HOLD_MS);
        session.commit();
        QThread::msleep(PAUSE_MS);
    }
}

// How many times the holder has committed so far.
qint64 holder_commits(db::Session& session)
{
    // ready is printed before the first commit, so the row may not exist yet; value_or then gives
    // 0.
    return session.scalar(QStringLiteral("SELECT cursor FROM sync_meta WHERE collection = ?"), {HOLDER_KEY})
        .value_or(QVariant(0))
        .toLongLong();
}

} // namespace

class TestWriteContention : public QObject {
    Q_OBJECT

private slots:
    void every_write_waits_for_another_process_data()
    {
        QTest::addColumn<QString>("operation");
        // One row for each writing operation; census saving appears twice, once with diet ids and
        // once with text keys.
        for (const char* name :
             {"save_daily_plan", "delete_daily_plan", "save_daily_census", "save_daily_census (text keys)",
              "save_corrections", "save_menu_texts", "add_diet_type", "update_diet_type", "set_diet_order",
              "rename_ward", "delete_diet_type", "get_or_create_caregivers_diet", "dedupe_caregivers_diets",
              "add_product", "update_product", "delete_product", "set_order_category", "import_product_rows"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void every_write_waits_for_another_process()
    {
        QFETCH(QString, operation);
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01", false, QString("a"), 1);
        const qint64 b = f.add_diet("KPZ", "P02", false, QString("b"), 2);
        const qint64 p = f.add_product("Mleko", {{"order_category", "NABIAŁ"}});
        f.add_plan(DAY, a, "OBIAD", p, 100);
        f.add_census(DAY, a, 4, 1);
        f.add_correction(DAY, "OBIAD", p, "3 l");

        MenuService menu(&f.session());
        ProductService products(&f.session());
        // The lambdas capture round by reference, so each round writes a value different from the
        // one before and every call is a real change.
        int round = 0;
        const std::map<QString, std::function<void()>> operations{
            {"save_daily_plan",
             [&] { menu.save_daily_plan(DAY, a, {{MealTypeEnum::OBIAD, {{p, 5.0 + round, {}, {}}}}}); }},
            {"delete_daily_plan", [&] { menu.delete_daily_plan(DAY); }},
            {"save_daily_census", [&] { menu.save_daily_census(DAY, CensusMap{{a, {round, 1}}, {b, {2, 2}}}); }},
            {"save_daily_census (text keys)",
             [&] {
                 // The diet id is given as text, and the entry carries only patients.
                 menu.save_daily_census(DAY, QVariantMap{{QString::number(b), QVariantMap{{"patients", round}}}});
             }},
            {"save_corrections",
             [&] {
                 menu.save_corrections(DAY, {{CorrectionKey{MealTypeEnum::OBIAD, p, std::nullopt},
                                              QStringLiteral("%1 l").arg(round)}});
             }},
            {"save_menu_texts",
             [&] { menu.save_menu_texts(DAY, a, {{MealTypeEnum::OBIAD, MenuText{"Obiad", QString::number(round)}}}); }},
            {"add_diet_type", [&] { menu.add_diet_type("KPZ", QStringLiteral("P1%1").arg(round), {}); }},
            {"update_diet_type", [&] { menu.update_diet_type(a, "KPZ", QStringLiteral("P0%1").arg(round), {}); }},
            {"set_diet_order", [&] { menu.set_diet_order(round % 2 == 0 ? QList<qint64>{b, a} : QList<qint64>{a, b}); }},
            {"rename_ward",
             [&] { menu.rename_ward(round % 2 == 0 ? "KPZ" : "Nowy", round % 2 == 0 ? "Nowy" : "KPZ"); }},
            {"delete_diet_type", [&] { menu.delete_diet_type(f.add_diet("KPZ", QStringLiteral("X%1").arg(round))); }},
            {"get_or_create_caregivers_diet",
             [&] {
                 // Marking every SYSTEM diet deleted means each round starts with no live
                 // caregivers diet.
                 f.session().exec("UPDATE diet_types SET deleted = 1 WHERE ward_name = 'SYSTEM'");
                 menu.get_or_create_caregivers_diet();
             }},
            {"dedupe_caregivers_diets",
             [&] {
                 // Each round hides the earlier SYSTEM diets and then adds two live caregivers
                 // diets, one of them with a census row, so the call must report 1 every round.
                 f.session().exec("UPDATE diet_types SET deleted = 1 WHERE ward_name = 'SYSTEM'");
                 f.add_diet("SYSTEM", "Opiekunowie", false, QStringLiteral("c%1a").arg(round));
                 const qint64 loser = f.add_diet("SYSTEM", "Opiekunowie", false, QStringLiteral("c%1b").arg(round));
                 f.add_census(DAY, loser, 3, 3);
                 QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 1);
             }},
            {"add_product", [&] { products.add_product({{"name", QStringLiteral("Ser %1").arg(round)}}); }},
            {"update_product", [&] { products.update_product(p, {{"name", QStringLiteral("Ser %1").arg(round)}}); }},
            {"delete_product", [&] { products.delete_product(f.add_product(QStringLiteral("Do usunięcia %1").arg(round))); }},
            {"set_order_category",
             [&] { products.set_order_category({p}, round % 2 == 0 ? "DRÓB" : "NABIAŁ"); }},
            {"import_product_rows",
             [&] {
                 const QList<product_import::RawRow> rows{
                     {{"Nazwa", "Mleko"}, {"Kcal", 60.0 + round}},
                     {{"Nazwa", QStringLiteral("Nowy %1").arg(round)}, {"Kcal", 10.0}}};
                 product_import::import_product_rows(rows, &products);
             }},
        };

        QProcess holder;
        // Starts this same executable in holder mode on the fixture's database file; see main.
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-write-lock"), f.session().path()});
        QVERIFY2(holder.waitForStarted(30000), qPrintable(holder.errorString()));
        QElapsedTimer ready;
        ready.start();
        // Waits up to 30 seconds for the ready line, and stops early if the holder exits first.
        while (!holder.canReadLine() && holder.state() == QProcess::Running && ready.elapsed() < 30000) {
            holder.waitForReadyRead(100);
        }
        // Anything other than ready, such as an empty line from a holder that exited, fails here.
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));

        const qint64 commits_before = holder_commits(f.session());
        QStringList failures;
        // A failure is recorded rather than raised, and its transaction is rolled back, so the
        // later rounds still run and the report lists every failing round.
        for (round = 0; round < ROUNDS; ++round) {
            try {
                operations.at(operation)();
            } catch (const std::exception& error) {
                failures << QStringLiteral("round %1: %2").arg(round).arg(error_message(error));
                f.session().rollback();
            }
            // A different moment of the holder's cycle every round.
            QThread::msleep(static_cast<unsigned long>(7 + 31 * round % (HOLD_MS + PAUSE_MS)));
        }
        const qint64 commits_after = holder_commits(f.session());
        // Read before kill(), since after it the holder is no longer running.
        const bool holder_alive = holder.state() == QProcess::Running;
        holder.kill();
        holder.waitForFinished(30000);

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // No round may leave a transaction open, not even one that failed.
        QVERIFY(!f.session().in_transaction());
        // The writers really met: the holder kept committing meanwhile.
        QVERIFY2(holder_alive, qPrintable(QString::fromUtf8(holder.readAllStandardError())));
        // A rising commit count shows the holder kept writing during the rounds, so the writes
        // really waited for its lock.
        QVERIFY2(commits_after > commits_before,
                 qPrintable(QStringLiteral("holder commits %1 -> %2").arg(commits_before).arg(commits_after)));
    }
};

int main(int argc, char** argv)
{
    // Holder mode: the parent passes the database path as the second argument.
    if (argc >= 3 && std::strcmp(argv[1], "--hold-write-lock") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return run_lock_holder(QString::fromLocal8Bit(argv[2]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            // A nonzero exit with the error on stderr; the parent shows that stderr if the holder
            // is no longer running.
            return 3;
        }
    }
    QCoreApplication app(argc, argv);
    TestWriteContention test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_write_contention.moc"
