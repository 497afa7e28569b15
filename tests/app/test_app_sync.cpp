// Two installations meeting through the local Firestore stand-in at the
// application level: the window of installation A synchronises what its
// planner saves without any button, and `vantorelle-cli sync` on
// installation B receives it. The data tools' restore keeps the window's
// synchronisation away from the database while it replaces it.

#include "app/app_views.h"
#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_facade.h"
#include "core/cloud/cloud_sync_manager.h"
#include "core/cloud/firestore_client.h"
#include "core/database/connection.h"
#include "core/database/data_tools.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "gui/planner/census_step.h"
#include "gui/planner/diet_selection_dialog.h"
#include "gui/planner/meal_grid.h"
#include "gui/planner/meal_planning_step.h"
#include "gui/planner/planner_view.h"
#include "gui/planner/ward_census_group.h"
#include "gui/settings/data_tools_view.h"
#include "gui/shell/main_window.h"
#include "gui/shell/sync_wiring.h"
#include "support/firestore/firestore_standin.h"
#include "support/firestore/test_service_key.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// Used as the limit for every polled wait and for the command-line process.
constexpr int WAIT_MS = 60000; // generous: the machine may be busy
const QDate DAY(2026, 5, 12);
// The planned day, in the yyyy-MM-dd form that both the planner and the database tables use.
const QString DAY_TEXT = QStringLiteral("2026-05-12");

} // namespace

class TestAppSync : public QObject {
    Q_OBJECT

    FirestoreStandin m_standin;
    // Created in init and destroyed in cleanup, once per test.
    std::unique_ptr<TestEnvironment> m_env;
    // Set to "app-1", "app-2" and so on, from m_counter.
    QString m_project;
    int m_counter = 0;

    // A ready configuration of the project in dir, with its own key file.
    void write_ready_config(const QString& dir)
    {
        // The key file sits in the same folder as the configuration that points to it.
        const QString key = QDir(dir).filePath(QStringLiteral("firebase-key.json"));
        QVERIFY(write_test_file(key, QJsonDocument(service_account_json(shared_test_key_pair(), m_project,
                                                                        m_standin.token_uri()))
                                         .toJson()));
        // Enabled, with the project of this test and the absolute path of the key.
        const QJsonObject config{{QStringLiteral("enabled"), true},
                                 {QStringLiteral("project_id"), m_project},
                                 {QStringLiteral("service_account_path"), key}};
        // Written under the name that the configuration loader reads from the data directory.
        QVERIFY(write_test_file(QDir(dir).filePath(QStringLiteral("firebase_config.json")),
                                QJsonDocument(config).toJson()));
    }

    // Needs three things at once: the status label says synchronised, the manager is idle, and no
    // local-change timer is pending. A pending timer means another synchronisation is about to
    // start.
    static bool settled(const MainWindow& window)
    {
        return window.sync_status_label()->text() == QStringLiteral("Zsynchronizowano") &&
               !window.sync_manager()->active() && !window.sync_wiring()->local_change_timer()->isActive();
    }

    // The sum of the rows still flagged for upload in the three synchronised tables. It is -1 when
    // the query yields no value, so a failed query never looks like zero.
    static int dirty_rows(db::Session& s)
    {
        return s
            .scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE dirty = 1) + "
                                   "(SELECT COUNT(*) FROM diet_types WHERE dirty = 1) + "
                                   "(SELECT COUNT(*) FROM day_plan_sync WHERE dirty = 1)"))
            .value_or(-1)
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Started once for the whole test case; the error text becomes the failure message.
        QVERIFY2(m_standin.start(0, &error), qPrintable(error));
        m_standin.set_accept_owner_token(true);
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // Overridden for each test and cleared again in cleanup.
        cloud_config::testing::override_project_root(m_env->path(QStringLiteral("no-project-root")));
        m_project = QStringLiteral("app-%1").arg(++m_counter);
        // Faults set by one test would otherwise carry over into the next.
        m_standin.reset_faults();
        qputenv(firestore::EMULATOR_HOST_VARIABLE, m_standin.host_port().toUtf8());
        // Creates the schema in the fresh environment before any service writes to it.
        db::init_db();
    }

    void cleanup()
    {
        // Cleanup undoes init in reverse order, and the environment goes last.
        qunsetenv(firestore::EMULATOR_HOST_VARIABLE);
        cloud_config::testing::override_project_root(std::nullopt);
        // Called once the overrides are cleared, before the environment is removed.
        cloud_facade::get_config(true);
        m_env.reset();
    }

    void cleanupTestCase() { m_standin.stop(); }

    // A day planned in A's planner reaches B without anybody pressing a
    // synchronise button.
    void a_day_planned_in_the_window_reaches_another_installation()
    {
        // The configuration is written before the window exists, so the window starts with
        // synchronisation enabled.
        write_ready_config(m_env->dataDir());
        MenuService menu;
        // The diet and the product exist before the window; the first synchronisation pushes them.
        const DietType diet = menu.add_diet_type(QStringLiteral("Interna"), QStringLiteral("Podstawowa"), {});
        ProductService products;
        const qint64 soup = products.add_product({{QStringLiteral("name"), QStringLiteral("Zupa pomidorowa")}}).id;

        MainWindow window;
        install_views(window);
        window.resize(1440, 900);
        window.show();
        // The start-up synchronisation has to finish first, so that the later wait for a settled
        // window stands for the planned day.
        QTRY_VERIFY_WITH_TIMEOUT(settled(window), WAIT_MS);

        // Step 1: the day's diet and its census; step 2: a dish for dinner.
        window.go_to_date_in_planner(DAY_TEXT);
        auto* planner = qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER));
        QVERIFY(planner);
        QCOMPARE(planner->census_step()->current_date, DAY_TEXT);
        // The handler is registered before the click that opens the modal dialog, because that
        // dialog blocks the click until it is answered.
        answer_next_modal<DailyDietSelectionDialog>([&](DailyDietSelectionDialog* dialog) {
            dialog->diet_box(diet.id)->click();
            dialog->apply_button()->click();
        });
        planner->census_step()->btn_choose_diets->click();
        WardCensusGroup* ward = planner->census_step()->ward_group(diet.ward_name);
        QVERIFY(ward);
        ward->spin_box(diet.id)->setValue(11);
        // The planner allows the meal step only once the day has diets, so this comparison also
        // checks that the dialog applied the choice.
        planner->census_step()->btn_next->click();
        QCOMPARE(planner->current_step(), MenuPlannerView::STEP_MEALS);
        // 250 g of soup for dinner, for this diet only.
        planner->meal_step()->grid->add_product(MealTypeEnum::OBIAD, soup, QStringLiteral("Zupa pomidorowa"), 250,
                                                {diet.id});
        // Polls until the grid's edit reaches the database.
        QTRY_COMPARE_WITH_TIMEOUT(MenuService().get_daily_plan(DAY_TEXT, diet.id).size(), 1, WAIT_MS);

        // The window's own synchronisation pushes it.
        QTRY_VERIFY_WITH_TIMEOUT(settled(window) && [] {
            db::Session s;
            return dirty_rows(s) == 0;
        }(), WAIT_MS);

        // Installation B, another data directory, synchronised from the
        // command line.
        QTemporaryDir b_root;
        QVERIFY(b_root.isValid());
        const QString b_dir = b_root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(b_dir));
        write_ready_config(b_dir);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), b_dir);
        environment.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), m_standin.host_port());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        cli.setProcessEnvironment(environment);
        // VANTORELLE_CLI_PATH is a macro that gives the built command-line tool.
        cli.start(QStringLiteral(VANTORELLE_CLI_PATH), {QStringLiteral("sync")});
        QVERIFY(cli.waitForFinished(WAIT_MS));
        const QString output = QString::fromUtf8(cli.readAllStandardOutput());
        // On failure, the message carries both output streams of the process.
        QVERIFY2(cli.exitCode() == 0, qPrintable(output + QString::fromUtf8(cli.readAllStandardError())));
        QVERIFY2(output.startsWith(QStringLiteral("Zsynchronizowano: ")), qPrintable(output));

        // B's database file is opened directly, bypassing the tool.
        db::Session b(QDir(b_dir).filePath(QString::fromUtf8(db::DB_FILE_NAME)));
        // The diet is looked up by uid, because row ids are not shared between installations.
        const QVariant b_diet =
            b.scalar(QStringLiteral("SELECT id FROM diet_types WHERE uid = ?"), {*diet.uid}).value_or(QVariant());
        QVERIFY(b_diet.isValid());
        // B got the census of 11 that was entered in A's window.
        QCOMPARE(b.scalar(QStringLiteral("SELECT patient_count FROM daily_diet_census WHERE date = ? AND diet_id = ?"),
                          {DAY_TEXT, b_diet})
                     .value_or(QVariant())
                     .toInt(),
                 11);
        // The plan rows are joined to products, so the check uses the product name rather than B's
        // own id.
        QSqlQuery q = b.exec(QStringLiteral("SELECT p.name, m.meal_type, m.amount_grams FROM menu_plan_products m "
                                            "JOIN products p ON p.id = m.product_id "
                                            "WHERE m.date = ? AND m.diet_id = ?"),
                             {DAY_TEXT, b_diet});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Zupa pomidorowa"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("OBIAD"));
        QCOMPARE(q.value(2).toDouble(), 250.0);
        // Exactly one planned dish arrived.
        QVERIFY(!q.next());
    }

    // While the restore asks for confirmation and replaces the database, a
    // synchronisation request only waits; it runs on the restored database
    // afterwards.
    void restore_holds_the_synchronisation()
    {
        // The backup is taken while the database has one product; the restore later brings back
        // this state.
        write_ready_config(m_env->dataDir());
        ProductService().add_product({{QStringLiteral("name"), QStringLiteral("Mleko")}});
        const QString backup = m_env->path(QStringLiteral("kopia.db"));
        data_tools::backup_database_file(db::db_file_path(), backup);

        MainWindow window;
        install_views(window);
        // The file chooser is replaced by a function that returns the backup path, so no file
        // dialog opens.
        auto* tools = new settings::DataToolsView;
        tools->set_open_file_chooser([backup](QWidget*, const QString&, const QString&) { return backup; });
        // This view goes into the settings slot in place of the one that install_views put there.
        window.install_view(MainWindow::VIEW_SETTINGS, tools);
        window.switch_view(MainWindow::VIEW_SETTINGS);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(settled(window), WAIT_MS);
        CloudSyncManager* manager = window.sync_manager();
        // Counts every synchronisation that starts from here on.
        QSignalSpy started(manager, &CloudSyncManager::started);

        bool held_while_asking = false;
        int started_while_asking = -1;
        std::shared_ptr<SeenMessage> done;
        // Runs inside the restore's confirmation box. It records whether the manager is held,
        // presses sync, and records whether anything started. It then arms the answer for the
        // completion box and confirms the restore.
        answer_next_modal<QMessageBox>([&](QMessageBox* box) {
            held_while_asking = manager->held();
            QTest::mouseClick(window.sync_button(), Qt::LeftButton);
            started_while_asking = started.count();
            // Armed before the confirming click, because the completion box opens during that
            // click.
            done = click_in_next_message_box(QStringLiteral("OK"));
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Przywróć bazę")) {
                    button->click();
                }
            }
        });
        // Returns only after the confirmation, the restore and the completion box have all run.
        tools->restore_button()->click();
        QVERIFY(held_while_asking);
        // The sync press made while the box was open did not start anything.
        QCOMPARE(started_while_asking, 0);
        QVERIFY(done && done->shown);
        QCOMPARE(done->title, QStringLiteral("Baza przywrócona"));
        // The hold ends together with the restore.
        QVERIFY(!manager->held());

        // The request made meanwhile runs now, on the restored file.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(settled(window), WAIT_MS);
        db::Session s;
        QCOMPARE(dirty_rows(s), 0);
        // One product, the one from the backup.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).value_or(0).toInt(), 1);
    }
};

QTEST_MAIN(TestAppSync)
#include "test_app_sync.moc"
