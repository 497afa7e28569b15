// Crash safety of the database: a writer process saving census, plans and
// corrections through the services is killed with SIGKILL at random
// moments, and so is a synchronisation run. After every kill the database
// must open, pass SQLite's integrity check, hold every saved aggregate
// whole (never half of a save), keep every save the writer saw committed,
// and let init_db() run. After the killed synchronisations, one more run
// must finish the work: nothing left dirty, and a second installation
// pulling from the cloud sees the same days.
//
// The child processes are this executable started again with
// "--crash-writer" or "--crash-sync" (see main() at the end).
// VANTORELLE_CRASH_SEED picks another sequence of kill moments.

#include "crash_workload.h"

#include "core/cloud/firestore_client.h"
#include "core/cloud/sync_engine.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "support/firestore/firestore_standin.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace vantorelle;
using namespace vantorelle::robustness;

namespace {

constexpr int WRITER_KILLS = 100;
constexpr int SYNC_KILLS = 30;
constexpr quint32 DEFAULT_SEED = 20261215;
constexpr qint64 WRITES_PER_CHILD = 1000000; // write numbers never repeat between children
const QString PROJECT = QStringLiteral("crash-test");

// Printed with one write() so that a kill never leaves half a line.
void print_line(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
    (void)written;
}

quint32 seed()
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable("VANTORELLE_CRASH_SEED").toUInt(&ok);
    return ok ? value : DEFAULT_SEED;
}

// ---- the children ----

// argv: --crash-writer DB FIRST_K
int run_writer(const QStringList& args)
{
    db::Session session(args.value(2));
    const Catalogue catalogue = read_catalogue(session);
    print_line(QStringLiteral("ready"));
    for (qint64 k = args.value(3).toLongLong();; ++k)
        print_line(perform_write(session, catalogue, k));
}

// argv: --crash-torn-writer DB FIRST_K
int run_torn_writer(const QStringList& args)
{
    db::Session session(args.value(2));
    const Catalogue catalogue = read_catalogue(session);
    print_line(QStringLiteral("ready"));
    for (qint64 k = args.value(3).toLongLong();; k += 3)
        print_line(perform_torn_plan_write(session, catalogue, k));
}

// argv: --crash-sync DB HOST:PORT FIRST_K
int run_sync_child(const QStringList& args)
{
    db::Session session(args.value(2));
    const Catalogue catalogue = read_catalogue(session);
    FirestoreClient client(PROJECT, QString(), FirestoreEndpoint::emulator(args.value(3)));
    print_line(QStringLiteral("ready"));
    for (qint64 k = args.value(4).toLongLong();; k += 3) {
        for (qint64 j = k; j < k + 3; ++j)
            print_line(perform_write(session, catalogue, j));
        sync_engine::run_sync(session, client);
        print_line(QStringLiteral("synced"));
    }
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private:
    int m_completed_syncs = 0; // sync runs the children finished before their kill

    // Starts a child, waits for its "ready" line when asked, lets it work
    // for the delay and kills it. Its acknowledgement lines go to acks.
    // Returns false when the child ended on its own (that is a failure).
    bool run_and_kill(const QStringList& arguments, bool wait_ready, int delay_ms, Acknowledgements& acks,
                      QString* output)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForStarted(10000)) {
            *output = QStringLiteral("child did not start: %1").arg(child.errorString());
            return false;
        }
        if (wait_ready) {
            QElapsedTimer ready_timer;
            ready_timer.start();
            while (!child.canReadLine() && child.state() == QProcess::Running && ready_timer.elapsed() < 30000)
                child.waitForReadyRead(100);
        }
        QThread::msleep(static_cast<unsigned long>(delay_ms));
        const bool still_running = child.state() == QProcess::Running;
        if (still_running)
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            acks.add_line(QString::fromUtf8(line));
            m_completed_syncs += line == "synced";
        }
        *output = QString::fromUtf8(child.readAllStandardError()).left(2000);
        return still_running;
    }

    // A new database with the products and diets the children write with.
    static Catalogue prepare_database(const QString& db_path)
    {
        db::init_db(db_path);
        db::Session session(db_path);
        return create_catalogue(session);
    }

    QString check_after_kill(const QString& db_path, const Catalogue& catalogue, const Acknowledgements& acks,
                             Phase phase)
    {
        const QStringList problems = check_database(db_path, catalogue, acks, phase);
        if (!problems.isEmpty())
            return problems.join(QStringLiteral("; "));
        try {
            db::init_db(db_path);
        } catch (const db::DatabaseError& error) {
            return QStringLiteral("init_db failed: %1").arg(error.message());
        }
        // The start-up migration changed nothing a save had written.
        const QStringList after = check_database(db_path, catalogue, acks, phase);
        return after.join(QStringLiteral("; "));
    }

private slots:
    void killed_writer_leaves_whole_days()
    {
        testing::TestEnvironment env;
        const QString db_path = env.path(QStringLiteral("writer.db"));
        const Catalogue catalogue = prepare_database(db_path);
        QRandomGenerator random(seed());
        Acknowledgements acks;
        int kills = 0;
        for (int round = 0; round < WRITER_KILLS; ++round) {
            // Mostly in the middle of the writes, sometimes while the child
            // is still starting or opening the database.
            const bool early = random.bounded(10) == 0;
            const int delay = early ? random.bounded(15) : random.bounded(1, 40);
            QString output;
            const bool killed = run_and_kill({QStringLiteral("--crash-writer"), db_path,
                                              QString::number((round + 1) * WRITES_PER_CHILD)},
                                             !early, delay, acks, &output);
            QVERIFY2(killed, qPrintable(QStringLiteral("round %1: the writer ended on its own: %2").arg(round).arg(output)));
            ++kills;
            const QString problem = check_after_kill(db_path, catalogue, acks, Phase::Writes);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1, round %2: %3").arg(seed()).arg(round).arg(problem)));
        }
        QCOMPARE(kills, WRITER_KILLS);
        // The children really wrote: every kind of aggregate was committed
        // many times over the rounds.
        int census = 0, plans = 0, corrections = 0;
        for (const QString& key : acks.highest().keys()) {
            census += key.startsWith(u'C');
            plans += key.startsWith(u'P');
            corrections += key.startsWith(u'R');
        }
        QVERIFY2(census > 0 && plans > 0 && corrections > 0,
                 qPrintable(QStringLiteral("census %1, plans %2, corrections %3").arg(census).arg(plans).arg(corrections)));
        qInfo("%d kills, %lld committed writes acknowledged", kills, acks.count());
    }

    // The same kills against a writer that saves a plan row by row without a
    // transaction: the checks above must see the torn plans.
    void torn_writes_are_detected()
    {
        testing::TestEnvironment env;
        const QString db_path = env.path(QStringLiteral("torn.db"));
        const Catalogue catalogue = prepare_database(db_path);
        QRandomGenerator random(seed());
        Acknowledgements acks;
        int detected = 0;
        for (int round = 0; round < 30 && detected == 0; ++round) {
            QString output;
            QVERIFY2(run_and_kill({QStringLiteral("--crash-torn-writer"), db_path,
                                   QString::number((round + 1) * WRITES_PER_CHILD)},
                                  true, random.bounded(1, 40), acks, &output),
                     qPrintable(output));
            // (No dirty marks here: the torn writer bypasses the services.)
            const QStringList problems = check_database(db_path, catalogue, acks, Phase::WritesAndSync);
            // A kill between the DELETE and the first INSERT leaves the plan
            // empty: then the lost committed write is what shows the tear.
            for (const QString& problem : problems) {
                QVERIFY2(problem.contains(QLatin1String("not whole"))
                             || problem.contains(QLatin1String("was committed but the database holds")),
                         qPrintable(problem));
                ++detected;
            }
        }
        QVERIFY2(detected > 0, "30 kills of a writer without transactions left no torn plan");
    }

    void killed_sync_is_completed_by_the_next_run()
    {
        testing::FirestoreStandin standin;
        QString error;
        QVERIFY2(standin.start(0, &error), qPrintable(error));
        standin.set_accept_owner_token(true);

        testing::TestEnvironment env;
        const QString db_path = env.path(QStringLiteral("install-a.db"));
        const Catalogue catalogue = prepare_database(db_path);

        QRandomGenerator random(seed() ^ 0x5eedu);
        Acknowledgements acks;
        for (int round = 0; round < SYNC_KILLS; ++round) {
            QString output;
            const bool killed = run_and_kill({QStringLiteral("--crash-sync"), db_path, standin.host_port(),
                                              QString::number((round + 1) * WRITES_PER_CHILD)},
                                             true, random.bounded(20, 400), acks, &output);
            QVERIFY2(killed, qPrintable(QStringLiteral("round %1: the sync child ended on its own: %2").arg(round).arg(output)));
            const QString problem = check_after_kill(db_path, catalogue, acks, Phase::WritesAndSync);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1, round %2: %3").arg(seed()).arg(round).arg(problem)));
        }

        qInfo("%d kills, %d sync runs completed before a kill, %lld committed writes acknowledged", SYNC_KILLS,
              m_completed_syncs, acks.count());

        // The next run finishes what the killed ones left.
        {
            db::Session session(db_path);
            FirestoreClient client(PROJECT, QString(), FirestoreEndpoint::emulator(standin.host_port()));
            sync_engine::run_sync(session, client);
            for (const char* table : {"products", "diet_types", "day_plan_sync", "day_correction_sync"}) {
                const auto dirty = session.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dirty = 1").arg(QLatin1String(table)));
                QVERIFY(dirty.has_value());
                QVERIFY2(dirty->toInt() == 0, qPrintable(QStringLiteral("%1 still has %2 dirty rows").arg(table).arg(dirty->toInt())));
            }
            session.close();
        }

        // A second installation pulls exactly the first one's days.
        const QString other_path = env.path(QStringLiteral("install-b.db"));
        db::init_db(other_path);
        {
            db::Session session(other_path);
            FirestoreClient client(PROJECT, QString(), FirestoreEndpoint::emulator(standin.host_port()));
            sync_engine::run_sync(session, client);
            session.close();
        }
        const QStringList mine = aggregate_fingerprint(db_path);
        const QStringList theirs = aggregate_fingerprint(other_path);
        QVERIFY(!mine.isEmpty());
        QCOMPARE(theirs, mine);
        standin.stop();
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strncmp(argv[1], "--crash-", 8) == 0) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        try {
            if (args.at(1) == QLatin1String("--crash-writer"))
                return run_writer(args);
            if (args.at(1) == QLatin1String("--crash-torn-writer"))
                return run_torn_writer(args);
            return run_sync_child(args);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 3;
        }
    }
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safety.moc"
