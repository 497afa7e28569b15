/*
 * Exercises MainWindow with fake views that only declare the signals the window connects to. The
 * fakes are installed through install_view, and tests emit their signals or check the hooks passed
 * in the install options. Each test gets a fresh TestEnvironment from init, so preferences written
 * with write_raw or app_config apply only to windows built afterwards. init also installs the base
 * style sheet. Rendering checks grab the sidebar and read pixel colours. The change-notification
 * and update-restart tests wait on the event loop, because those paths take effect only later.
 */
#include "core/shell/app_config.h"
#include "core/shell/change_notifications.h"
#include "gui/shell/appearance.h"
#include "gui/shell/main_window.h"
#include "core/updater/install.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <thread>

using vantorelle::MainWindow;
using vantorelle::testing::TestEnvironment;
namespace app_config = vantorelle::app_config;
namespace appearance = vantorelle::appearance;

// Stand-ins for the views: they declare the signals the window listens to.
class FakeDashboard : public QWidget {
    Q_OBJECT
signals:
    void request_date_selection(const QString& date);
    void request_navigation(int index);
};

class FakeOperations : public QWidget {
    Q_OBJECT
signals:
    void section_changed(const QString& section);
};

class FakeSettings : public QWidget {
    Q_OBJECT
public:
    // Gives the appearance code a three-row table and a combo box with items to restyle; both are
    // children of this widget.
    FakeSettings()
    {
        auto* layout = new QVBoxLayout(this);
        table = new QTableWidget(3, 2, this);
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("Śniadanie"), QStringLiteral("Obiad")});
        layout->addWidget(table);
        layout->addWidget(combo);
    }
    // Exposed so tests can read back row heights, grid and popup style after the appearance is
    // applied.
    QTableWidget* table = nullptr;
    QComboBox* combo = nullptr;
signals:
    void appearance_changed();
};

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so no preference written by one test reaches the
    // next.
    std::unique_ptr<TestEnvironment> m_env;

    // Bypasses the typed setters so hand-written or malformed values can be stored; sync makes
    // them visible to the next window built.
    static void write_raw(const QString& key, const QVariant& value)
    {
        auto store = app_config::settings();
        store->setValue(key, value);
        store->sync();
    }

    // Labels of the buttons whose dynamic property active is true, trimmed of leading spaces. The
    // Logistyka label keeps its padding and arrow, e.g. "Logistyka              ▴".
    static QStringList active_nav(const MainWindow& window)
    {
        QStringList active;
        for (QPushButton* button : window.navigation_buttons()) {
            if (button->property("active").toBool()) {
                active.append(button->text().trimmed());
            }
        }
        return active;
    }

    // Keys of the section buttons marked active, in the order of OPERATIONS_SECTIONS.
    static QStringList active_sections(const MainWindow& window)
    {
        QStringList active;
        for (const QString& key : MainWindow::OPERATIONS_SECTIONS()) {
            if (window.section_button(key)->property("active").toBool()) {
                active.append(key);
            }
        }
        return active;
    }

    // The colour on screen at a point of a sidebar widget (the sidebar paints
    // the background that transparent buttons show).
    static QColor pixel(QWidget* widget, int x, int y)
    {
        // Each point is read in sidebar coordinates from a grab of the whole sidebar, which paints
        // its children too, so a transparent button shows the sidebar background behind it.
        QWidget* sidebar = widget->window()->findChild<QWidget*>(QStringLiteral("sidebar"));
        const QPoint at = widget == sidebar ? QPoint(x, y) : widget->mapTo(sidebar, QPoint(x, y));
        return sidebar->grab().toImage().pixelColor(at);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        // Installs the base sheet both under BASE_STYLESHEET_PROPERTY and as the application
        // sheet, so later checks on qApp->styleSheet start from it.
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());
        qApp->setStyleSheet(appearance::base_stylesheet());
    }

    void cleanup()
    {
        // Clears both places so the next test starts without a sheet.
        qApp->setStyleSheet(QString());
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
        m_env.reset();
    }

    void sidebar_holds_the_fixed_entries()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Vantorelle 2026"));
        QVERIFY(!window.windowIcon().isNull());

        QStringList labels;
        for (QPushButton* button : window.navigation_buttons()) {
            labels.append(button->text());
            QCOMPARE(button->property("class").toString(), QStringLiteral("sidebarBtn"));
            QCOMPARE(button->iconSize(), QSize(20, 20));
            QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
        // Seven entries in view order. The two leading spaces separate the text from the icon, and
        // the folded Logistyka entry ends with ▾.
        QCOMPARE(labels, (QStringList{
                             QStringLiteral("  Pulpit"),
                             QStringLiteral("  Baza Produktów"),
                             QStringLiteral("  Oddziały i Diety"),
                             QStringLiteral("  Diety indywidualne"),
                             QStringLiteral("  Planer Jadłospisów"),
                             QStringLiteral("  Logistyka              ▾"),
                             QStringLiteral("  Ustawienia"),
                         }));

        const QStringList section_labels{QStringLiteral("  Magazyn"), QStringLiteral("  Zamówienia"),
                                         QStringLiteral("  Kuchnia")};
        // The three section buttons sit in the operations submenu and are labelled in the order of
        // OPERATIONS_SECTIONS.
        for (int i = 0; i < 3; ++i) {
            QPushButton* button = window.section_button(MainWindow::OPERATIONS_SECTIONS().at(i));
            QVERIFY(button);
            QCOMPARE(button->text(), section_labels.at(i));
            QCOMPARE(button->property("class").toString(), QStringLiteral("sidebarSubBtn"));
            QCOMPARE(button->iconSize(), QSize(16, 16));
            QVERIFY(window.operations_submenu()->isAncestorOf(button));
        }

        QWidget* sidebar = window.findChild<QWidget*>(QStringLiteral("sidebar"));
        QCOMPARE(sidebar, window.sidebar());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("sidebarLogo")));
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("sidebarSeparator"))->height(), 1);
        QCOMPARE(window.findChild<QScrollArea*>(QStringLiteral("sidebarNavScroll")), window.navigation_scroll());
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("sidebarNavContainer")));

        // The update button starts hidden.
        QVERIFY(window.update_button()->isHidden());
        QCOMPARE(window.update_button()->property("class").toString(), QStringLiteral("updateBtn"));
        // No cloud is configured here: the button leads to the configuration.
        QCOMPARE(window.sync_button()->text(), QStringLiteral("  Skonfiguruj chmurę"));
        QCOMPARE(window.sync_button()->property("class").toString(), QStringLiteral("sidebarBtn"));
        // The sync status and the version label share the object name sidebarVersion.
        QCOMPARE(window.sync_status_label()->objectName(), QStringLiteral("sidebarVersion"));
        QCOMPARE(window.sync_status_label()->text(), QStringLiteral("Chmura: wymaga konfiguracji"));
        QCOMPARE(window.version_label()->text(), QStringLiteral("v2026.1.26"));
        QCOMPARE(window.version_label()->objectName(), QStringLiteral("sidebarVersion"));
    }

    // Indices follow navigation_buttons: 0 is the dashboard, 4 the planner and 5 Logistyka. A
    // section key opens the operations view with the submenu unfolded and that section active.
    // Anything else falls back to the dashboard, including the name of a real view such as
    // settings and a number.
    void startup_view_follows_the_preference_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QStringList>("active_sections");

        QTest::newRow("unset") << QVariant() << 0 << false << QStringList{};
        QTest::newRow("dashboard") << QVariant(QStringLiteral("dashboard")) << 0 << false << QStringList{};
        QTest::newRow("planner") << QVariant(QStringLiteral("planner")) << 4 << false << QStringList{};
        QTest::newRow("kitchen") << QVariant(QStringLiteral("kitchen")) << 5 << true
                                 << QStringList{QStringLiteral("kitchen")};
        QTest::newRow("warehouse") << QVariant(QStringLiteral("warehouse")) << 5 << true
                                   << QStringList{QStringLiteral("warehouse")};
        QTest::newRow("orders") << QVariant(QStringLiteral("orders")) << 5 << true
                                << QStringList{QStringLiteral("orders")};
        QTest::newRow("unknown") << QVariant(QStringLiteral("settings")) << 0 << false << QStringList{};
        QTest::newRow("number") << QVariant(5) << 0 << false << QStringList{};
    }

    void startup_view_follows_the_preference()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, view);
        QFETCH(bool, expanded);
        QFETCH(QStringList, active_sections);
        // An unset row writes nothing, so the window sees the key as absent.
        if (stored.isValid()) {
            write_raw(QStringLiteral("application/startup_view"), stored);
        }

        MainWindow window;
        QCOMPARE(window.current_view_index(), view);
        QCOMPARE(window.operations_expanded(), expanded);
        QCOMPARE(window.operations_submenu()->isHidden(), !expanded);
        // Exactly one navigation button is active, the one for the view shown.
        QCOMPARE(active_nav(window).size(), 1);
        QCOMPARE(window.navigation_buttons().at(view)->property("active").toBool(), true);
        QCOMPARE(TestMainWindow::active_sections(window), active_sections);
    }

    void logistyka_opens_last_section_then_only_folds()
    {
        MainWindow window;
        QPushButton* logistyka = window.navigation_buttons().at(MainWindow::VIEW_OPERATIONS);
        // A fresh window starts on the dashboard with no section highlighted, while orders is
        // already the section the first click will open.
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_DASHBOARD);
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{});

        // From another view: open the operations view on the remembered section.
        logistyka->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);
        QVERIFY(window.operations_expanded());
        QVERIFY(logistyka->text().endsWith(QStringLiteral("▴")));
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{QStringLiteral("orders")});

        // On the operations view: only fold and unfold.
        logistyka->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);
        QVERIFY(!window.operations_expanded());
        QVERIFY(window.operations_submenu()->isHidden());
        QVERIFY(logistyka->text().endsWith(QStringLiteral("▾")));
        logistyka->click();
        QVERIFY(window.operations_expanded());
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);

        // A chosen section is remembered across other views.
        window.section_button(QStringLiteral("warehouse"))->click();
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{QStringLiteral("warehouse")});
        // Leaving the operations view clears every section highlight but keeps the chosen section
        // for the next return.
        window.navigation_buttons().at(MainWindow::VIEW_PRODUCTS)->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{});
        QCOMPARE(active_nav(window), QStringList{QStringLiteral("Baza Produktów")});
        logistyka->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{QStringLiteral("warehouse")});
        QCOMPARE(active_nav(window), QStringList{QStringLiteral("Logistyka              ▴")});
    }

    void navigation_scrolls_to_the_operations_group()
    {
        MainWindow window;
        // The low height makes the navigation taller than its viewport, so it must scroll.
        window.resize(1100, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollArea* scroll = window.navigation_scroll();
        QWidget* viewport = scroll->viewport();
        // True when the widget's whole rectangle, mapped into the viewport, lies inside the
        // viewport.
        const auto fully_visible = [viewport](QWidget* widget) {
            const QRect area(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            return viewport->rect().contains(area);
        };

        window.show_operations_section(QStringLiteral("kitchen"));
        // QTRY polls so the check still passes if the scrolling is deferred to the event loop; a
        // non-zero scroll value shows the area actually moved.
        QTRY_VERIFY(fully_visible(window.operations_submenu()));
        QVERIFY(scroll->verticalScrollBar()->value() > 0);

        window.switch_view(MainWindow::VIEW_DASHBOARD);
        // Scrolled to the bottom first, so bringing the Logistyka button back into view needs the
        // area to move up.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        window.navigation_buttons().at(MainWindow::VIEW_OPERATIONS)->click(); // opens again
        window.navigation_buttons().at(MainWindow::VIEW_OPERATIONS)->click(); // folds
        QVERIFY(!window.operations_expanded());
        QTRY_VERIFY(fully_visible(window.navigation_buttons().at(MainWindow::VIEW_OPERATIONS)));
    }

    void operations_section_requests_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kitchen") << QStringLiteral("kitchen") << QStringLiteral("kitchen");
        QTest::newRow("warehouse") << QStringLiteral("warehouse") << QStringLiteral("warehouse");
        QTest::newRow("unknown") << QStringLiteral("magazyn") << QStringLiteral("orders");
        QTest::newRow("empty") << QString() << QStringLiteral("orders");
    }

    void operations_section_requests()
    {
        QFETCH(QString, requested);
        QFETCH(QString, shown);
        MainWindow window;
        auto* operations = new FakeOperations;
        QStringList told;
        // The hooks are passed as a struct with designated fields; only show_section is set here.
        window.install_view(MainWindow::VIEW_OPERATIONS, operations,
                            {.show_section = [&told](const QString& section) { told.append(section); }});
        // Installed, the view is told the remembered section at once.
        QCOMPARE(told, QStringList{QStringLiteral("orders")});
        told.clear();

        // Unknown and empty keys leave orders, the section in effect in a fresh window, shown and
        // active.
        window.show_operations_section(requested);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);
        QCOMPARE(window.view_widget(MainWindow::VIEW_OPERATIONS), operations);
        QCOMPARE(told, QStringList{shown});
        QCOMPARE(window.active_operations_section(), shown);
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{shown});
        QVERIFY(window.operations_expanded());
    }

    void section_changed_inside_the_view_is_followed_without_echo()
    {
        MainWindow window;
        auto* operations = new FakeOperations;
        int told = 0;
        window.install_view(MainWindow::VIEW_OPERATIONS, operations,
                            {.show_section = [&told](const QString&) { ++told; }});
        QCOMPARE(told, 1); // the remembered section, at installation
        window.show_operations_section(QStringLiteral("orders"));
        QCOMPARE(told, 2);

        // Emitted by the view itself; the sidebar follows, but show_section is not called, so told
        // stays at 2.
        emit operations->section_changed(QStringLiteral("kitchen"));
        QCOMPARE(window.active_operations_section(), QStringLiteral("kitchen"));
        QCOMPARE(TestMainWindow::active_sections(window), QStringList{QStringLiteral("kitchen")});
        QCOMPARE(told, 2);

        // An unknown section from the view changes nothing.
        emit operations->section_changed(QStringLiteral("bogus"));
        QCOMPARE(window.active_operations_section(), QStringLiteral("kitchen"));
    }

    void dashboard_requests_data()
    {
        QTest::addColumn<QString>("date_text");
        QTest::addColumn<QDate>("opened");
        QTest::newRow("first of March") << QStringLiteral("2026-03-01") << QDate(2026, 3, 1);
        QTest::newRow("leap day") << QStringLiteral("2028-02-29") << QDate(2028, 2, 29);
        QTest::newRow("no such day") << QStringLiteral("2026-02-30") << QDate();
        QTest::newRow("other format") << QStringLiteral("01.03.2026") << QDate();
    }

    void dashboard_requests()
    {
        QFETCH(QString, date_text);
        QFETCH(QDate, opened);
        // Dates arrive as yyyy-MM-dd text. The switch to the planner happens even when parsing
        // fails, but open_date is called only with a valid date.
        MainWindow window;
        auto* dashboard = new FakeDashboard;
        window.install_view(MainWindow::VIEW_DASHBOARD, dashboard);
        QList<QDate> planner_dates;
        // A plain QWidget with only an open_date hook stands in for the planner.
        window.install_view(MainWindow::VIEW_PLANNER, new QWidget,
                            {.open_date = [&planner_dates](const QDate& date) { planner_dates.append(date); }});
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_DASHBOARD);

        emit dashboard->request_date_selection(date_text);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PLANNER);
        QCOMPARE(planner_dates, opened.isValid() ? QList<QDate>{opened} : QList<QDate>{});
        QCOMPARE(active_nav(window), QStringList{QStringLiteral("Planer Jadłospisów")});

        emit dashboard->request_navigation(MainWindow::VIEW_PRODUCTS);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);
        // Indices outside 0 to VIEW_COUNT - 1 are ignored and leave the current view in place.
        emit dashboard->request_navigation(42);
        emit dashboard->request_navigation(-1);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);
    }

    void refresh_reloads_only_the_current_view_and_survives_errors()
    {
        MainWindow window;
        int products_reloads = 0;
        int planner_reloads = 0;
        auto* products = new QLabel(QStringLiteral("produkty"));
        // A reload that throws every time. The window must contain the exception, keep the view
        // installed and unchanged, and run the reload again on the next refresh.
        window.install_view(MainWindow::VIEW_PRODUCTS, products,
                            {.reload = [&products_reloads] {
                                 ++products_reloads;
                                 throw std::runtime_error("Nie można odczytać produktów.");
                             }});
        window.install_view(MainWindow::VIEW_PLANNER, new QWidget, {.reload = [&planner_reloads] { ++planner_reloads; }});

        window.switch_view(MainWindow::VIEW_PRODUCTS);
        window.refresh_current_view();
        window.refresh_current_view();
        // Two refreshes on the products view give two calls, and the planner's hook is not touched
        // while it is not current.
        QCOMPARE(products_reloads, 2);
        QCOMPARE(planner_reloads, 0);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PRODUCTS);
        QCOMPARE(window.view_widget(MainWindow::VIEW_PRODUCTS), products);
        QCOMPARE(products->text(), QStringLiteral("produkty"));

        // The settings view has no reload: nothing happens.
        window.switch_view(MainWindow::VIEW_SETTINGS);
        window.refresh_current_view();
        QCOMPARE(products_reloads + planner_reloads, 2);

        window.switch_view(MainWindow::VIEW_PLANNER);
        window.refresh_current_view();
        QCOMPARE(planner_reloads, 1);
    }

    void install_view_keeps_the_current_page()
    {
        MainWindow window;
        window.switch_view(MainWindow::VIEW_DIETS);
        auto* diets = new QWidget;
        // Installing into the page that is currently shown keeps it shown.
        window.install_view(MainWindow::VIEW_DIETS, diets);
        auto* products = new QWidget;
        window.install_view(MainWindow::VIEW_PRODUCTS, products);
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_DIETS);
        QCOMPARE(window.view_widget(MainWindow::VIEW_DIETS), diets);
        QCOMPARE(window.view_widget(MainWindow::VIEW_PRODUCTS), products);
        // Every index below VIEW_COUNT already holds a widget, even for views never installed
        // here; VIEW_COUNT itself is out of range and gives nullptr.
        for (int i = 0; i < MainWindow::VIEW_COUNT; ++i) {
            QVERIFY(window.view_widget(i) != nullptr);
        }
        QCOMPARE(window.view_widget(MainWindow::VIEW_COUNT), nullptr);
    }

    void local_changes_reach_the_interface_thread()
    {
        // Held in a unique_ptr so it can be destroyed in the middle of the test while publishing
        // carries on.
        auto window = std::make_unique<MainWindow>();
        QSignalSpy spy(window.get(), &MainWindow::local_data_changed);
        QList<QThread*> emitted_on;
        // Records the thread each emission runs on; this, as the context object, ties the
        // connection's lifetime to the test object.
        connect(window.get(), &MainWindow::local_data_changed, this,
                [&emitted_on](const QString&) { emitted_on.append(QThread::currentThread()); });

        vantorelle::change_notifications::notify_local_change(QStringLiteral("products"));
        // Even on the main thread, the signal is delivered later through the event loop.
        QCOMPARE(spy.count(), 0); // queued, never inside the publishing call

        // Publishes from a plain thread with no event loop, joined before the wait.
        std::thread worker([] { vantorelle::change_notifications::notify_local_change(QStringLiteral("day_plans")); });
        worker.join();

        // QTRY spins the event loop until both notifications arrive; they must come in publishing
        // order and both on the application's thread.
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("products"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("day_plans"));
        QCOMPARE(emitted_on, (QList<QThread*>{qApp->thread(), qApp->thread()}));

        // Once the window is gone, publishing reaches nobody and breaks nothing.
        window.reset();
        vantorelle::change_notifications::notify_local_change(QStringLiteral("diets"));
        // Runs any pending delivery so that a notification reaching the destroyed window would
        // happen inside this test.
        QCoreApplication::processEvents();
    }

    // Row height is 26, 42 and 34 and the navigation minimum height is 36, 50 and 44 for the
    // densities compact, comfortable and standard. Sidebar width is 282, 210 and 240 for the
    // sidebar settings wide, compact and standard.
    void appearance_changes_apply_without_restart_data()
    {
        QTest::addColumn<QString>("density");
        QTest::addColumn<QString>("sidebar");
        QTest::addColumn<int>("row_height");
        QTest::addColumn<int>("nav_min_height");
        QTest::addColumn<int>("sidebar_width");
        QTest::newRow("compact, wide") << QStringLiteral("compact") << QStringLiteral("wide") << 26 << 36 << 282;
        QTest::newRow("comfortable, compact")
            << QStringLiteral("comfortable") << QStringLiteral("compact") << 42 << 50 << 210;
        QTest::newRow("standard, standard")
            << QStringLiteral("standard") << QStringLiteral("standard") << 34 << 44 << 240;
    }

    void appearance_changes_apply_without_restart()
    {
        QFETCH(QString, density);
        QFETCH(QString, sidebar);
        QFETCH(int, row_height);
        QFETCH(int, nav_min_height);
        QFETCH(int, sidebar_width);

        MainWindow window;
        auto* settings = new FakeSettings;
        window.install_view(MainWindow::VIEW_SETTINGS, settings);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 240 is the width before any change.
        QCOMPARE(window.sidebar()->width(), 240);

        app_config::set_appearance({{QStringLiteral("density"), density},
                                    {QStringLiteral("sidebar"), sidebar},
                                    {QStringLiteral("alternating_rows"), false},
                                    {QStringLiteral("table_grid"), false}});
        // The window reapplies the appearance when the settings view emits the signal;
        // processEvents lets layouts settle before sizes are read.
        emit settings->appearance_changed();
        QCoreApplication::processEvents();

        QCOMPARE(window.sidebar()->width(), sidebar_width);
        QCOMPARE(settings->table->verticalHeader()->defaultSectionSize(), row_height);
        QCOMPARE(settings->table->rowHeight(0), row_height);
        QVERIFY(!settings->table->alternatingRowColors());
        QVERIFY(!settings->table->showGrid());
        for (QPushButton* button : window.navigation_buttons()) {
            QVERIFY2(button->height() >= nav_min_height, qPrintable(QString::number(button->height())));
        }
        // The navigation minimum height is written into the application sheet as text, along with
        // a rule for combo box popups.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("min-height: %1px;").arg(nav_min_height)));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QComboBox QAbstractItemView")));
        // The combo's popup view carries its own sheet with a 30 px minimum height.
        QVERIFY(settings->combo->view()->styleSheet().contains(QStringLiteral("min-height: 30px")));
    }

    // The window applies the appearance while it is built, before the views
    // are installed: each view takes it when it is installed, and again on
    // every appearance_changed().
    void views_installed_later_take_the_appearance()
    {
        // Stored before the window is built, so construction already sees compact density with
        // alternating rows and grid turned off.
        app_config::set_appearance({{QStringLiteral("density"), QStringLiteral("compact")},
                                    {QStringLiteral("alternating_rows"), false},
                                    {QStringLiteral("table_grid"), false}});
        MainWindow window;
        auto* planner = new FakeSettings;
        window.install_view(MainWindow::VIEW_PLANNER, planner);
        auto* products = new FakeSettings;
        // keep_row_heights marks the products view so its own height of 40 survives both
        // densities, while the grid flag still follows the appearance.
        products->table->verticalHeader()->setDefaultSectionSize(40);
        appearance::keep_row_heights(products);
        window.install_view(MainWindow::VIEW_PRODUCTS, products);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(planner->table->verticalHeader()->defaultSectionSize(), 26);
        QCOMPARE(planner->table->rowHeight(0), 26);
        QVERIFY(!planner->table->alternatingRowColors());
        QVERIFY(!planner->table->showGrid());
        QCOMPARE(planner->table->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QVERIFY(planner->combo->view()->styleSheet().contains(QStringLiteral("min-height: 30px")));
        QCOMPARE(products->table->rowHeight(0), 40);
        QVERIFY(!products->table->showGrid());

        app_config::set_appearance({{QStringLiteral("density"), QStringLiteral("comfortable")},
                                    {QStringLiteral("alternating_rows"), true},
                                    {QStringLiteral("table_grid"), true}});
        // Only the planner emits, yet the products grid turns on as well, so one view's signal
        // restyles every installed view.
        emit planner->appearance_changed();
        QCOMPARE(planner->table->rowHeight(0), 42);
        QVERIFY(planner->table->alternatingRowColors());
        QVERIFY(planner->table->showGrid());
        QCOMPARE(products->table->rowHeight(0), 40);
        QVERIFY(products->table->showGrid());
    }

    void active_buttons_are_painted_in_the_accent_colour()
    {
        // Starting on kitchen makes Logistyka and the kitchen section the active buttons.
        write_raw(QStringLiteral("application/startup_view"), QStringLiteral("kitchen"));
        MainWindow window;
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        QPushButton* active = window.navigation_buttons().at(MainWindow::VIEW_OPERATIONS);
        QPushButton* inactive = window.navigation_buttons().at(MainWindow::VIEW_PRODUCTS);
        // Left of the icon: the button's own background.
        const int y = active->height() / 2;
        // #0d9488 is expected behind an active navigation button and #164e45 behind the active
        // section. #122019, the sidebar background, is expected behind inactive buttons and near
        // the sidebar's top right corner.
        QCOMPARE(pixel(active, 10, y).name(), QStringLiteral("#0d9488"));
        QCOMPARE(pixel(inactive, 10, y).name(), QStringLiteral("#122019"));
        QPushButton* kitchen = window.section_button(QStringLiteral("kitchen"));
        QCOMPARE(pixel(kitchen, 6, kitchen->height() / 2).name(), QStringLiteral("#164e45"));
        QPushButton* orders = window.section_button(QStringLiteral("orders"));
        QCOMPARE(pixel(orders, 6, orders->height() / 2).name(), QStringLiteral("#122019"));
        QCOMPARE(pixel(window.sidebar(), window.sidebar()->width() - 2, 4).name(), QStringLiteral("#122019"));
    }

    // Each row stores one raw value the typed setters would not write: unknown names, a number as
    // text, an empty font, a font name with quotes and braces, a flag that is not a boolean, and a
    // list where text is expected.
    void hand_written_preferences_never_break_the_window_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("density") << QStringLiteral("appearance/density") << QVariant(QStringLiteral("huge"));
        QTest::newRow("sidebar") << QStringLiteral("appearance/sidebar") << QVariant(QStringLiteral("gigantic"));
        QTest::newRow("scale") << QStringLiteral("appearance/scale") << QVariant(QStringLiteral("150"));
        QTest::newRow("empty font") << QStringLiteral("appearance/font_family") << QVariant(QString());
        QTest::newRow("font breaking the sheet")
            << QStringLiteral("appearance/font_family") << QVariant(QStringLiteral("X'; } QWidget { color: red; "));
        QTest::newRow("flag") << QStringLiteral("appearance/table_grid") << QVariant(QStringLiteral("może"));
        QTest::newRow("list for a text") << QStringLiteral("appearance/density")
                                         << QVariant(QStringList{QStringLiteral("compact"), QStringLiteral("x")});
    }

    void hand_written_preferences_never_break_the_window()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        write_raw(key, value);
        // Any Qt warning that mentions a style sheet makes the test fail.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]tyle ?[Ss]heet")));

        MainWindow window;
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window falls back to its defaults: the dashboard, a sidebar width of 240 and the
        // sidebar palette colours.
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_DASHBOARD);
        QCOMPARE(window.sidebar()->width(), 240);
        QCOMPARE(window.version_label()->palette().color(QPalette::WindowText).name(), QStringLiteral("#475569"));
        QCOMPARE(window.navigation_buttons().at(1)->palette().color(QPalette::ButtonText).name(),
                 QStringLiteral("#94a3b8"));
        // The sheet still styles the sidebar.
        QCOMPARE(pixel(window.sidebar(), window.sidebar()->width() - 2, 4).name(), QStringLiteral("#122019"));
    }

    // Saves pictures of the window for a look by eye when
    // VANTORELLE_SCREENSHOT_DIR is set; otherwise skipped.
    void update_restart_confirms_and_reports_data()
    {
        QTest::addColumn<bool>("withMarker");
        QTest::addColumn<bool>("withRollback");
        QTest::newRow("new version confirms its start") << true << false;
        QTest::newRow("restored version reports the rollback") << false << true;
        QTest::newRow("both") << true << true;
    }

    void update_restart_confirms_and_reports()
    {
        QFETCH(bool, withMarker);
        QFETCH(bool, withRollback);
        vantorelle::updater::updater_state_dir();
        const QString marker = m_env->path(QStringLiteral("updater/started-4f2a9c.ok"));
        const QString log = m_env->path(QStringLiteral("updater/updater.log"));
        MainWindow window;
        window.show();
        // Starts as an empty record that is never shown, so the checks on seen hold in rows
        // without a rollback; a rollback row replaces it with the armed helper, which waits up to
        // 60 s.
        auto seen = std::make_shared<vantorelle::testing::SeenMessage>();
        if (withRollback)
            seen = vantorelle::testing::click_in_next_message_box(QStringLiteral("OK"), 60000);
        QElapsedTimer since;
        since.start();
        window.handle_update_restart(withMarker ? std::optional<QString>(marker) : std::nullopt,
                                     withRollback ? std::optional<QString>(log) : std::nullopt);
        // Nothing happens before the event loop runs.
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(!seen->shown);
        if (withRollback) {
            QTRY_VERIFY_WITH_TIMEOUT(seen->shown, 60000);
            QCOMPARE(seen->title, QStringLiteral("Przywrócono poprzednią wersję"));
            QCOMPARE(seen->text, QStringLiteral("Nowa wersja nie uruchomiła się poprawnie, dlatego Vantorelle "
                                                "automatycznie przywrócił poprzednią aplikację.\n\n"
                                                "Log aktualizacji: %1")
                                     .arg(log));
            QCOMPARE(seen->icon, QMessageBox::Warning);
        }
        if (withMarker) {
            // QTRY polls for up to 60 s. The elapsed check allows 5 ms below the delay for timer
            // granularity.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 60000);
            // The marker waits for the window's first 1500 ms.
            QVERIFY2(since.elapsed() >= MainWindow::UPDATE_CONFIRMATION_DELAY_MS - 5, qPrintable(QString::number(since.elapsed())));
        } else {
            // Without a marker, waiting past the delay must leave the updater folder without any
            // file, hidden ones included.
            QTest::qWait(MainWindow::UPDATE_CONFIRMATION_DELAY_MS + 200);
            QCOMPARE(QDir(m_env->path(QStringLiteral("updater"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // Without a rollback, no message box may be left open.
        if (!withRollback)
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("startup");
        QTest::addColumn<QString>("density");
        QTest::addColumn<QString>("sidebar");
        QTest::newRow("1440x900") << QSize(1440, 900) << QStringLiteral("kitchen") << QStringLiteral("standard")
                                  << QStringLiteral("standard");
        QTest::newRow("1100x700") << QSize(1100, 700) << QStringLiteral("dashboard") << QStringLiteral("standard")
                                  << QStringLiteral("standard");
        QTest::newRow("1100x700 compact") << QSize(1100, 700) << QStringLiteral("orders") << QStringLiteral("compact")
                                          << QStringLiteral("compact");
    }

    void screenshots()
    {
        QFETCH(QSize, size);
        QFETCH(QString, startup);
        QFETCH(QString, density);
        QFETCH(QString, sidebar);
        // Runs only when VANTORELLE_SCREENSHOT_DIR names a folder to write into.
        const QString dir = qEnvironmentVariable("VANTORELLE_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            QSKIP("VANTORELLE_SCREENSHOT_DIR not set");
        }
        write_raw(QStringLiteral("application/startup_view"), startup);
        app_config::set_appearance({{QStringLiteral("density"), density}, {QStringLiteral("sidebar"), sidebar}});
        MainWindow window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A short wait lets the first paint finish before the grab.
        QTest::qWait(50);
        // The file name carries size and density but not the sidebar setting, e.g.
        // main_window_1100x700_compact.png for the last row.
        const QString file = QStringLiteral("%1/main_window_%2x%3_%4.png")
                                 .arg(dir)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(density);
        QVERIFY(window.grab().save(file));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
