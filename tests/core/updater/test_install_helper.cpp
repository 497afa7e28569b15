// The install helper at work, with real processes: the application prepares,
// launches the helper and quits; the helper swaps the bundles, starts the new
// version and keeps or restores the previous one.

#include "core/updater/install.h"
#include "install_fixtures.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

using namespace vantorelle;
using testing::BundleSpec;
using testing::ScopedEnvironment;

namespace {

const QString VERSION = QStringLiteral("2026.2.1");
constexpr auto HELPER_RUN_LIMIT = std::chrono::seconds(180);

// True when the fragments appear in text in this order.
bool in_order(const QString& text, const QStringList& fragments, QString* missing)
{
    // Search position: each fragment must start at or after the end of the previous match. For
    // example, with text "ab" and fragments {"b","a"}, "b" is found at 1 and from becomes 2; "a"
    // is not found after that, so missing is set to "a".
    qsizetype from = 0;
    for (const QString& fragment : fragments) {
        const qsizetype at = text.indexOf(fragment, from);
        if (at < 0) {
            *missing = fragment;
            return false;
        }
        from = at + fragment.size();
    }
    // An empty fragment list always passes.
    return true;
}

} // namespace

// Each slot runs the real helper binary inside its own TestEnvironment, which init creates and
// cleanup tears down.
class TestInstallHelper : public QObject {
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so path() and every path accessor work only while a
    // test runs.
    std::unique_ptr<testing::TestEnvironment> m_env;
    QList<QProcess*> m_parents;

    QString path(const QString& relative) const { return m_env->path(relative); }
    QString applications() const { return path(QStringLiteral("Applications")); }
    QString installed() const { return path(QStringLiteral("Applications/Vantorelle.app")); }
    QString extracted() const { return path(QStringLiteral("download/extracted/Vantorelle.app")); }
    QString record() const { return path(QStringLiteral("started.txt")); }
    // The record path in file-name encoding, spliced between single quotes into the bundle shell
    // scripts.
    QByteArray native_record() const { return QFile::encodeName(record()); }

    QStringList started_lines() const
    {
        // Every bundle script appends one line per start, so each entry here is one recorded start
        // with its arguments.
        return QString::fromUtf8(testing::read_file(record())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The installed version records every start; the new one runs body
    // after recording its own.
    void lay_out(const QByteArray& new_body)
    {
        // The installed bundle's script records "installed" plus its arguments and exits 0, so a
        // rollback start shows up as a line in the record.
        BundleSpec current;
        current.short_version = current.bundle_version = QStringLiteral("2026.1.26");
        current.resource = "installed";
        current.script = "#!/bin/sh\necho \"installed $*\" >> '" + native_record() + "'\nexit 0\n";
        // The incoming bundle records "new" plus its arguments before running new_body. Whether $2
        // gets written, and so whether the start is confirmed, depends on new_body.
        BundleSpec incoming;
        incoming.resource = "new";
        incoming.script = "#!/bin/sh\necho \"new $*\" >> '" + native_record() + "'\n" + new_body;
        // QVERIFY returns only from lay_out on failure; the failure is still recorded for the
        // calling test.
        QVERIFY(testing::write_bundle(installed(), current));
        QVERIFY(testing::write_bundle(extracted(), incoming));
    }

    // Plans a swap of the extracted bundle into the installed path. The helper waits for
    // parent_pid to end before it touches anything.
    updater::InstallPlan prepare(qint64 parent_pid)
    {
        return updater::prepare_install(extracted(), VERSION, installed(), parent_pid,
                                        QStringLiteral(VANTORELLE_UPDATE_HELPER_PATH));
    }

    // A process standing in for the running application.
    QProcess* start_parent()
    {
        // Parented to the test object and also kept in m_parents, so cleanup can kill and delete
        // it explicitly.
        auto* parent = new QProcess(this);
        m_parents.append(parent);
        // A ten-minute sleep outlives every test, so the helper sees a live parent until the test
        // kills it.
        parent->start(QStringLiteral("sleep"), {QStringLiteral("600")});
        parent->waitForStarted(30000);
        return parent;
    }

    // The id of a process that has already ended.
    qint64 ended_process()
    {
        // The process is started and reaped here, so the returned id names a process that has
        // already ended when the helper checks it.
        QProcess done;
        done.start(QStringLiteral("true"), {});
        done.waitForStarted(30000);
        const qint64 pid = done.processId();
        done.waitForFinished(30000);
        return pid;
    }

    static bool wait_for_helper(const updater::StartedHelper& helper)
    {
        // Polls until the helper's pid no longer runs. Returns false if HELPER_RUN_LIMIT passes
        // first.
        return testing::wait_until([&] { return !testing::process_running(helper.pid); }, HELPER_RUN_LIMIT);
    }

    static QString log_text(const updater::InstallPlan& plan)
    {
        // Can be called mid-run, when the log may still be growing.
        return QString::fromUtf8(testing::read_file(plan.log_file));
    }

    // The log as the run left it; VANTORELLE_SHOW_UPDATER_LOG=1 prints it.
    static QString final_log(const updater::InstallPlan& plan)
    {
        const QString text = log_text(plan);
        if (qEnvironmentVariableIsSet("VANTORELLE_SHOW_UPDATER_LOG"))
            qInfo().noquote() << "updater.log:\n" + text;
        return text;
    }

    void verify_log(const updater::InstallPlan& plan, const QStringList& fragments)
    {
        const QString text = final_log(plan);
        QString missing;
        // On failure, the message names the first fragment not found in order and prints the whole
        // log.
        QVERIFY2(in_order(text, fragments, &missing), qPrintable(QStringLiteral("missing „%1” in:\n%2").arg(missing, text)));
    }

private slots:
    void init()
    {
        // A fresh environment for each test function, so files from one test never reach the next.
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        // Called before any plan is prepared; its return value is not used.
        updater::updater_state_dir();
    }

    void cleanup()
    {
        for (QProcess* parent : std::as_const(m_parents)) {
            parent->kill();
            parent->waitForFinished(30000);
            delete parent;
        }
        m_parents.clear();
        m_env.reset();
    }

    void update_is_swapped_and_confirmed()
    {
        // The script writes "ok" to $2 only when $1 is the success-marker flag, so only a start
        // with that flag confirms.
        lay_out("[ \"$1\" = --vantorelle-update-success-marker ] && printf 'ok\\n' > \"$2\"\nexit 0\n");
        // Snapshots taken before prepare. Later comparisons show that preparation and waiting
        // leave the installed contents unchanged, and that the swap brings in exactly the
        // extracted contents.
        const QMap<QString, QString> new_tree = testing::tree_snapshot(extracted());
        const QMap<QString, QString> old_tree = testing::tree_snapshot(installed());
        QProcess* parent = start_parent();
        const updater::InstallPlan plan = prepare(parent->processId());
        const updater::StartedHelper helper = updater::launch_install_helper(plan);

        // While the application runs, the helper only waits.
        QVERIFY(testing::wait_until([&] { return log_text(plan).contains(QStringLiteral("czekam na zakończenie")); },
                                    std::chrono::seconds(60)));
        // Half a second more shows the helper keeps waiting rather than only reaching the wait.
        QTest::qWait(500);
        QVERIFY(testing::process_running(helper.pid));
        QCOMPARE(testing::tree_snapshot(installed()), old_tree);
        // No bundle has been started while the parent lives.
        QVERIFY(!QFileInfo::exists(record()));

        // The application quits.
        parent->kill();
        QVERIFY(parent->waitForFinished(30000));
        QVERIFY(wait_for_helper(helper));

        // After the swap, the installed path holds exactly the extracted contents and Applications
        // holds no leftover bundle.
        QCOMPARE(testing::tree_snapshot(installed()), new_tree);
        QCOMPARE(testing::entries(applications()), QStringList{QStringLiteral("Vantorelle.app")});
        // Exactly one start: the new version, given the flag and the marker path. The old version
        // never ran.
        QCOMPARE(started_lines(), QStringList{QStringLiteral("new --vantorelle-update-success-marker ") + plan.success_marker});
        // Both the marker file and the helper executable copy are gone after a successful run.
        QVERIFY(!QFileInfo::exists(plan.success_marker));
        QVERIFY(!QFileInfo::exists(plan.helper_executable));
        // Checked in this order: start, parent exit, lock, bundle checks, swap, new start,
        // confirmation, removal of the old bundle, end.
        verify_log(plan, {QStringLiteral("Start helpera aktualizacji"),
                          QStringLiteral("Aplikacja (pid %1) zakończyła działanie.").arg(plan.parent_pid),
                          QStringLiteral("Blokada %1 założona.").arg(plan.lock_file),
                          QStringLiteral("Oba pakiety są przygotowanymi obiektami"),
                          QStringLiteral("Zamieniono atomowo %1 z %2.").arg(plan.current_app, plan.staged_app),
                          QStringLiteral("Uruchomiono nową wersję"),
                          QStringLiteral("Nowa wersja potwierdziła start."),
                          QStringLiteral("Usunięto poprzednią wersję (%1).").arg(plan.staged_app),
                          QStringLiteral("Koniec pracy helpera: aktualizacja zakończona.")});
    }

    // Two ways to fail confirmation: the new version exits with code 3, or it keeps running. The
    // second case records its pid so the test can check that it was stopped.
    void update_without_confirmation_is_rolled_back_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("new version exits without the marker")
            << QByteArray("exit 3\n") << "Nowa wersja zakończyła działanie (kod 3) bez potwierdzenia startu.";
        // {record} is replaced with the record path in the test. exec keeps the shell's pid for
        // sleep, so the recorded pid is the process the helper must stop.
        QTest::newRow("new version hangs without the marker")
            << QByteArray("echo \"pid $$\" >> '{record}'\nexec sleep 600\n")
            << "Nowa wersja nie potwierdziła startu w ciągu 2 s.";
    }

    void update_without_confirmation_is_rolled_back()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        lay_out(body.replace("{record}", native_record()));
        // Cuts the helper's marker wait to 2 s, which the hang case's expected reason matches. The
        // guard restores the variable when the test function returns.
        const ScopedEnvironment marker_wait("VANTORELLE_UPDATE_HELPER_MARKER_TIMEOUT", "2");
        const QMap<QString, QString> old_tree = testing::tree_snapshot(installed());
        // The parent has already ended, so the helper need not wait before swapping.
        const updater::InstallPlan plan = prepare(ended_process());
        const updater::StartedHelper helper = updater::launch_install_helper(plan);
        QVERIFY(wait_for_helper(helper));

        // The previous version is back, byte for byte, and was started with
        // the rollback flag and the log's path.
        QCOMPARE(testing::tree_snapshot(installed()), old_tree);
        QCOMPARE(testing::entries(applications()), QStringList{QStringLiteral("Vantorelle.app")});
        const QString rollback_start = QStringLiteral("installed --vantorelle-update-rollback ") + plan.log_file;
        // Polled, since the restored version's start line may appear only after the helper has
        // exited.
        QVERIFY(testing::wait_until([&] { return started_lines().contains(rollback_start); }, std::chrono::seconds(60)));
        QStringList lines = started_lines();
        // The new version always starts first, with the flag and the marker path, before any
        // rollback start.
        QCOMPARE(lines.first(), QStringLiteral("new --vantorelle-update-success-marker ") + plan.success_marker);
        // A new version left running is stopped before the old one starts.
        for (const QString& line : std::as_const(lines)) {
            if (line.startsWith(QLatin1String("pid ")))
                QVERIFY2(!testing::process_running(line.mid(4).toLongLong()), "the unconfirmed version still runs");
        }
        QVERIFY(!QFileInfo::exists(plan.helper_executable));
        verify_log(plan, {QStringLiteral("Zamieniono atomowo"), QStringLiteral("Uruchomiono nową wersję"), reason,
                          QStringLiteral("Przywrócono poprzednią wersję w %1.").arg(plan.current_app),
                          QStringLiteral("Uruchomiono poprzednią wersję"),
                          QStringLiteral("Usunięto nieudaną wersję (%1).").arg(plan.staged_app),
                          QStringLiteral("Koniec pracy helpera: przywrócono poprzednią wersję.")});
        QVERIFY(!QFileInfo::exists(plan.success_marker));
    }

    // In each case one bundle is swapped for a same-content copy after prepare, so the directory
    // at that path is no longer the one the plan was made for.
    void replaced_bundle_is_not_swapped_data()
    {
        QTest::addColumn<bool>("replaceInstalled");
        QTest::newRow("installed bundle replaced after preparation") << true;
        QTest::newRow("staged bundle replaced after preparation") << false;
    }

    void replaced_bundle_is_not_swapped()
    {
        QFETCH(bool, replaceInstalled);
        // The script writes $2 unconditionally, but it must never run, which the absent record
        // file proves.
        lay_out("printf 'ok\\n' > \"$2\"\nexit 0\n");
        const updater::InstallPlan plan = prepare(ended_process());
        // Same content, another directory: a copy put back in place.
        const QString target = replaceInstalled ? plan.current_app : plan.staged_app;
        const QString moved = path(QStringLiteral("moved-away.app"));
        // Rename, then copy back: the path and the contents match the prepared bundle, but the
        // directory is a new one.
        QVERIFY(QDir().rename(target, moved));
        std::error_code error;
        // copy_symlinks keeps symbolic links as links, so snapshots of the copy compare equal to
        // the original.
        std::filesystem::copy(QFile::encodeName(moved).toStdString(), QFile::encodeName(target).toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        QVERIFY(!error);
        // Taken after the replacement: the helper must leave both bundles exactly as they are now.
        const QMap<QString, QString> installed_tree = testing::tree_snapshot(plan.current_app);
        const QMap<QString, QString> staged_tree = testing::tree_snapshot(plan.staged_app);

        const updater::StartedHelper helper = updater::launch_install_helper(plan);
        QVERIFY(wait_for_helper(helper));
        QCOMPARE(testing::tree_snapshot(plan.current_app), installed_tree);
        QCOMPARE(testing::tree_snapshot(plan.staged_app), staged_tree);
        // The installed path still carries the old bundle's resource label.
        QCOMPARE(testing::read_file(QDir(plan.current_app).filePath(QStringLiteral("Contents/Resources/label.txt"))),
                 QByteArray("installed"));
        QVERIFY(!QFileInfo::exists(record()));
        verify_log(plan, {QStringLiteral("Blokada %1 założona.").arg(plan.lock_file),
                          target + QStringLiteral(" nie jest przygotowanym pakietem"),
                          QStringLiteral("aktualizacja przerwana, nic nie zostało zamienione.")});
        // Checked over the whole log, not only in order: no swap was logged at all.
        QVERIFY(!final_log(plan).contains(QStringLiteral("Zamieniono")));
    }

    // The parent never quits. With the wait cut to 1 s the helper gives up, leaving the installed
    // bundle as it was and the staged bundle in place.
    void application_that_does_not_quit_stops_the_helper()
    {
        lay_out("printf 'ok\\n' > \"$2\"\nexit 0\n");
        const ScopedEnvironment parent_wait("VANTORELLE_UPDATE_HELPER_PARENT_TIMEOUT", "1");
        QProcess* parent = start_parent();
        const QMap<QString, QString> old_tree = testing::tree_snapshot(installed());
        const updater::InstallPlan plan = prepare(parent->processId());
        const updater::StartedHelper helper = updater::launch_install_helper(plan);
        QVERIFY(wait_for_helper(helper));
        QCOMPARE(testing::tree_snapshot(installed()), old_tree);
        // The staged bundle is kept when the update is abandoned this way.
        QVERIFY(QFileInfo(plan.staged_app).isDir());
        QVERIFY(!QFileInfo::exists(record()));
        verify_log(plan, {QStringLiteral("Aplikacja (pid %1) nadal działa po 1 s; aktualizacja przerwana, nic nie "
                                         "zostało zamienione.")
                              .arg(plan.parent_pid)});
    }

    void second_helper_waits_for_the_lock()
    {
        // Two plans prepared from the same installation. The first update's
        // new version confirms only when the test says so, holding the first
        // helper, and the lock, in its wait for the marker.
        const QString go = path(QStringLiteral("go"));
        // The first new version loops until the go file exists and only then writes the marker to
        // $2.
        lay_out("while [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.1; done\nprintf 'ok\\n' > \"$2\"\n");
        // The first plan's staged contents, taken before extracted() is overwritten. The installed
        // bundle must equal them once the first update finishes.
        const QMap<QString, QString> first_tree = testing::tree_snapshot(extracted());
        const updater::InstallPlan first = prepare(ended_process());
        BundleSpec other;
        other.resource = "second";
        other.script = "#!/bin/sh\necho \"second $*\" >> '" + native_record() + "'\nprintf 'ok\\n' > \"$2\"\n";
        // Replaces the extracted bundle so the second prepare stages different contents against
        // the same installed bundle.
        QVERIFY(QDir(extracted()).removeRecursively());
        QVERIFY(testing::write_bundle(extracted(), other));
        const updater::InstallPlan second = prepare(ended_process());
        const QMap<QString, QString> second_tree = testing::tree_snapshot(second.staged_app);

        const updater::StartedHelper first_helper = updater::launch_install_helper(first);
        // Once the first helper logs this marker-wait fragment it holds the lock, so the second
        // helper is launched only then.
        QVERIFY(testing::wait_until([&] { return log_text(first).contains(QStringLiteral("na potwierdzenie startu")); },
                                    std::chrono::seconds(60)));
        const updater::StartedHelper second_helper = updater::launch_install_helper(second);
        // Both helpers log into one file, each line tagged with its pid. The second helper's wait
        // line is read through the first plan's log path.
        const QString waiting = QStringLiteral("[macos_update_helper %1] Czekam na blokadę %2 (trwa inna aktualizacja).")
                                    .arg(second_helper.pid)
                                    .arg(second.lock_file);
        QVERIFY(testing::wait_until([&] { return log_text(first).contains(waiting); }, std::chrono::seconds(60)));
        // Nothing moves while the first helper holds the lock.
        QTest::qWait(500);
        QVERIFY(testing::process_running(second_helper.pid));
        QCOMPARE(testing::tree_snapshot(installed()), first_tree);
        QCOMPARE(testing::tree_snapshot(second.staged_app), second_tree);

        // Creating go lets the first new version confirm. The first helper then finishes and
        // releases the lock, and the second takes it.
        QVERIFY(testing::write_file(go, ""));
        QVERIFY(wait_for_helper(first_helper));
        QVERIFY(wait_for_helper(second_helper));
        // The first update stands. The second plan was made for the
        // installation the first one replaced: it swaps nothing.
        QCOMPARE(testing::tree_snapshot(installed()), first_tree);
        QCOMPARE(testing::tree_snapshot(second.staged_app), second_tree);
        // Only the first new version ever started; the "second" bundle's script never ran.
        QCOMPARE(started_lines(), QStringList{QStringLiteral("new --vantorelle-update-success-marker ") + first.success_marker});
        const QString text = final_log(first);
        QString missing;
        const QString second_tag = QStringLiteral("[macos_update_helper %1] ").arg(second_helper.pid);
        // The second helper's lock, its rejection of the replaced installation and the abort must
        // all follow the first helper's final line.
        QVERIFY2(in_order(text,
                          {waiting, QStringLiteral("Koniec pracy helpera: aktualizacja zakończona."),
                           second_tag + QStringLiteral("Blokada %1 założona.").arg(second.lock_file),
                           second_tag + installed() + QStringLiteral(" nie jest przygotowanym pakietem"),
                           QStringLiteral("nic nie zostało zamienione.")},
                          &missing),
                 qPrintable(QStringLiteral("missing „%1” in:\n%2").arg(missing, text)));
    }

    // Argument lists the helper must reject with exit code 2. logged is the fragment expected in
    // the log, or empty when the list gives no log path.
    void helper_refuses_malformed_arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("logged"); // empty: nothing to log into
        // Only two arguments, so there is no log path and the helper must create no log.
        QTest::newRow("too few") << QStringList{QStringLiteral("1"), QStringLiteral("/a")} << "";
        // Ten arguments with the log path fifth; the eighth, "x", is not a number.
        QTest::newRow("inode not a number")
            << QStringList{QStringLiteral("1"), QStringLiteral("/a/Vantorelle.app"), QStringLiteral("/a/.x.app"),
                           QStringLiteral("/u/started-x.ok"), QStringLiteral("{log}"), QStringLiteral("/u/update.lock"),
                           QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("2")}
            << "Nieprawidłowe argumenty helpera; nic nie zostało zamienione.";
        // The same ten-argument layout with numbers throughout, but the installed bundle path is
        // relative.
        QTest::newRow("relative path")
            << QStringList{QStringLiteral("1"), QStringLiteral("Vantorelle.app"), QStringLiteral("/a/.x.app"),
                           QStringLiteral("/u/started-x.ok"), QStringLiteral("{log}"), QStringLiteral("/u/update.lock"),
                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}
            << "Nieprawidłowe argumenty helpera; nic nie zostało zamienione.";
    }

    void helper_refuses_malformed_arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, logged);
        const QString log = path(QStringLiteral("updater/updater.log"));
        // The {log} placeholder becomes a path inside the test environment whose directory is not
        // created here.
        arguments.replaceInStrings(QStringLiteral("{log}"), log);
        QProcess helper;
        helper.start(QStringLiteral(VANTORELLE_UPDATE_HELPER_PATH), arguments);
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 2);
        // An empty fragment is contained in any text, so in the "too few" case this check passes
        // and the next one does the work.
        QCOMPARE(QString::fromUtf8(testing::read_file(log)).contains(logged), true);
        // The log exists exactly when a message was expected.
        QCOMPARE(QFileInfo::exists(log), !logged.isEmpty());
    }

    void real_application_confirms_its_start()
    {
        // The new version is the real application: its start-up writes the
        // success marker 1500 ms after its window appears.
        const QByteArray app = QByteArrayLiteral(VANTORELLE_APP_PATH);
        // The wrapper records its own pid and then execs the real application with the same
        // arguments, so the recorded pid is the application's.
        lay_out("echo \"app $$\" >> '" + native_record() + "'\nexec '" + app + "' \"$@\"\n");
        // Offscreen rendering and a private config directory let the application start without a
        // display and without reading or writing the usual config location.
        const ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
        const ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        const updater::InstallPlan plan = prepare(ended_process());
        const updater::StartedHelper helper = updater::launch_install_helper(plan);
        QVERIFY(wait_for_helper(helper));
        qint64 app_pid = 0;
        // Keeps the last "app" line; a single start is expected.
        for (const QString& line : started_lines()) {
            if (line.startsWith(QLatin1String("app ")))
                app_pid = line.mid(4).toLongLong();
        }
        QVERIFY(app_pid > 0);
        // Sampled before the kill: the application must still be running after the helper has
        // finished, so it confirmed instead of exiting.
        const bool confirmed_and_running = testing::process_running(app_pid);
        ::kill(static_cast<pid_t>(app_pid), SIGTERM);
        testing::wait_until([&] { return !testing::process_running(app_pid); }, std::chrono::seconds(30));
        QVERIFY2(confirmed_and_running, "the application ended before the helper finished");
        verify_log(plan, {QStringLiteral("Nowa wersja potwierdziła start."),
                          QStringLiteral("Koniec pracy helpera: aktualizacja zakończona.")});
        QCOMPARE(testing::read_file(QDir(installed()).filePath(QStringLiteral("Contents/Resources/label.txt"))),
                 QByteArray("new"));
        QCOMPARE(testing::entries(applications()), QStringList{QStringLiteral("Vantorelle.app")});
    }
};

// No GUI application object in the test process; the real application runs as a separate process.
QTEST_GUILESS_MAIN(TestInstallHelper)
#include "test_install_helper.moc"
