/*
 * Starts the application binary as a child process and checks how it behaves at startup: a
 * database that cannot be opened, a normal start that builds the schema and keeps running, the
 * version probe's path rules and its precedence, the cloud status command, and the update success
 * marker. Each test gets a fresh TestEnvironment from init, and cleanup drops it. start points the
 * child's data directory and config home into that environment and uses the offscreen platform, so
 * every file the program writes lands in a place the test can inspect. Processes are parented to
 * the test object, and stop kills any that are still running.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using vantorelle::testing::TestEnvironment;

class TestAppStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;

    // Builds on the system environment and overrides only three variables. The process is owned by
    // the test object, so it is deleted with it. This returns right after starting without
    // waiting, so each caller picks its own wait: waitForFinished for commands that exit,
    // waitForStarted for a normal start.
    QProcess* start(const QStringList& arguments)
    {
        auto* process = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), m_env->dataDir());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_env->path(QStringLiteral("config")));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(VANTORELLE_APP_PATH), arguments);
        return process;
    }

    // Kills rather than asking the program to quit, since the tests only need it gone. A process
    // that has already finished is left alone.
    static void stop(QProcess* process)
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

private slots:
    // A new environment per test function keeps a database or marker written by one test from
    // being seen by the next.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
    }

    void cleanup() { m_env.reset(); }

    void database_failure_stops_before_any_window()
    {
        // A folder where the database file belongs: it cannot be opened.
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("diet_planner.db"))));
        QProcess* process = start({});
        // The wait allows up to 60 s. A normal exit with a non-zero code shows that the program
        // reported the failure itself rather than crashing.
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QVERIFY(process->exitCode() != 0);
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
        // The captured standard error is passed as the failure message, so a mismatch shows what
        // the program actually printed.
        QVERIFY2(errors.contains(QStringLiteral("Nie udało się przygotować bazy danych")), qPrintable(errors));
    }

    void normal_start_prepares_the_database_and_keeps_running()
    {
        // The updater's private arguments are taken out before Qt sees them.
        QProcess* process = start({QStringLiteral("--vantorelle-update-success-marker"),
                                   m_env->path(QStringLiteral("updater/ok.marker"))});
        // Only the start is awaited, because a normal start never exits on its own.
        QVERIFY(process->waitForStarted(30000));
        const QString database = m_env->path(QStringLiteral("diet_planner.db"));
        // Opens the database read-only under its own connection name. The handle lives in an inner
        // scope so it is destroyed before removeDatabase, which Qt expects. A missing file yields
        // an empty list instead of an error.
        const auto tables = [&database] {
            QStringList found;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("startup_check"));
                db.setDatabaseName(database);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                if (QFileInfo::exists(database) && db.open()) {
                    found = db.tables();
                    db.close();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("startup_check"));
            return found;
        };
        // Polls for up to 60 s until the schema appears, then checks a second table once.
        QTRY_VERIFY_WITH_TIMEOUT(tables().contains(QStringLiteral("diet_types")), 60000);
        QVERIFY(tables().contains(QStringLiteral("products")));
        // A false return after one second means the program is still running.
        QVERIFY(!process->waitForFinished(1000));
        QCOMPARE(process->state(), QProcess::Running);
        stop(process);
    }

    void version_probe_comes_before_the_data_directory()
    {
        // A data directory that cannot be created fails the probe cleanly
        // (status 2), instead of stopping the program before it could answer.
        QFile blocker(m_env->path(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A local process with only the data directory and platform overridden. It exits quickly,
        // so no stop is needed.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), m_env->path(QStringLiteral("file/data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTORELLE_APP_PATH),
                      {QStringLiteral("--vantorelle-version-probe"), m_env->path(QStringLiteral("file/data/updater/probe-1.txt"))});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
    }

    // Each row gives an answer path relative to the environment, whether --cloud-status is also
    // passed, the expected exit code, and whether the answer file must appear. Only a "probe-"
    // name directly inside the updater folder is accepted. For example, "updater/../probe-4.txt"
    // resolves outside that folder, so it exits with 2 and writes nothing.
    void version_probe_answers_or_refuses_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("alsoCloudStatus");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("written");
        QTest::newRow("probe in the updater folder") << QStringLiteral("updater/probe-1.txt") << false << 0 << true;
        QTest::newRow("probe wins over --cloud-status") << QStringLiteral("updater/probe-2.txt") << true << 0 << true;
        QTest::newRow("outside the updater folder") << QStringLiteral("probe-3.txt") << false << 2 << false;
        QTest::newRow("name without probe- prefix") << QStringLiteral("updater/answer.txt") << false << 2 << false;
        QTest::newRow("escapes with ..") << QStringLiteral("updater/../probe-4.txt") << false << 2 << false;
    }

    void version_probe_answers_or_refuses()
    {
        QFETCH(QString, relative);
        QFETCH(bool, alsoCloudStatus);
        QFETCH(int, exitCode);
        QFETCH(bool, written);
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("updater"))));
        const QString answer = m_env->path(relative);
        QStringList arguments;
        // --cloud-status comes before the probe argument. The probe row still expects exit code 0
        // and a written answer.
        if (alsoCloudStatus) {
            arguments << QStringLiteral("--cloud-status");
        }
        arguments << QStringLiteral("--vantorelle-version-probe") << answer;
        QProcess* process = start(arguments);
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), exitCode);
        QCOMPARE(QFileInfo::exists(answer), written);
        // The probe never touches the database and never prints the diagnostic.
        QVERIFY(!QFileInfo::exists(m_env->path(QStringLiteral("diet_planner.db"))));
        QVERIFY(!QString::fromUtf8(process->readAllStandardOutput()).contains(QStringLiteral("TRYB")));
        if (written) {
            QFile file(answer);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The answer is compared byte for byte, including the trailing newline.
            QCOMPARE(file.readAll(),
                     QByteArrayLiteral("{\"version\":\"2026.1.26\",\"channel\":null,\"updatesSupported\":false}\n"));
        }
    }

    void cloud_status_runs_without_database_or_window()
    {
        QProcess* process = start({QStringLiteral("--cloud-status")});
        QVERIFY(process->waitForFinished(60000));
        // No configuration here: local mode.
        QCOMPARE(process->exitCode(), 1);
        QVERIFY(!QFileInfo::exists(m_env->path(QStringLiteral("diet_planner.db"))));
        // The status must print something, even in local mode.
        QVERIFY(!QString::fromUtf8(process->readAllStandardOutput()).isEmpty());
    }

    void success_marker_is_written_after_start()
    {
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("updater"))));
        const QString marker = m_env->path(QStringLiteral("updater/started-abc.ok"));
        QProcess* process = start({QStringLiteral("--vantorelle-update-success-marker"), marker});
        QVERIFY(process->waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 60000);
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("ok\n"));
        // Masking with the group and other read bits must give 0, so only the owner may read the
        // marker.
        QCOMPARE(int(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
        stop(process);
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "test_app_startup.moc"
