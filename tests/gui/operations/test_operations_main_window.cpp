#include "support/ops/day_fixture.h"
#include "support/test_environment.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/shell/app_config.h"
#include "gui/operations/operations_view.h"
#include "gui/operations/table_page.h"

#include <QLabel>
#include "gui/shell/main_window.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

// The window as the application builds it, with the operations view in its
// place.
struct Window {
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    OperationsView* view = new OperationsView;

    Window()
    {
        OperationsView* operations = view;
        window->install_view(MainWindow::VIEW_OPERATIONS, operations,
                             {.reload = [operations] { operations->reload(); },
                              .show_section = [operations](const QString& s) { operations->show_section(s, false); }});
    }

    QStringList active_sections() const
    {
        QStringList out;
        for (const QString& key : MainWindow::OPERATIONS_SECTIONS()) {
            if (window->section_button(key)->property("active").toBool()) {
                out << key;
            }
        }
        return out;
    }
};

} // namespace

class TestOperationsMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        db::init_db();
    }
    void cleanup()
    {
        db::dispose_all();
        m_env.reset();
    }

    // Picking a sub-item of "Logistyka" shows that section without the view
    // echoing it back; the sub-item becomes the active one.
    void section_buttons_open_their_section_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("title");
        QTest::newRow("warehouse") << "warehouse" << "Magazyn";
        QTest::newRow("orders") << "orders" << "Zamówienia";
        QTest::newRow("kitchen") << "kitchen" << "Kuchnia";
    }
    void section_buttons_open_their_section()
    {
        QFETCH(QString, section);
        QFETCH(QString, title);
        Window w;
        QSignalSpy echoed(w.view, &OperationsView::section_changed);
        w.window->section_button(section)->click();
        QCOMPARE(w.window->current_view_index(), MainWindow::VIEW_OPERATIONS);
        QCOMPARE(w.view->current_section(), section);
        QCOMPARE(w.view->title_label()->text(), title);
        QCOMPARE(w.active_sections(), QStringList{section});
        QVERIFY(w.window->operations_expanded());
        QCOMPARE(echoed.count(), 0);
    }

    // Clicking "Logistyka" on another view opens the section last active
    // (initially orders); clicking it again there only collapses the group.
    void logistics_button_opens_last_section()
    {
        Window w;
        w.window->switch_view(MainWindow::VIEW_DASHBOARD);
        QPushButton* logistics = w.window->navigation_buttons().at(MainWindow::VIEW_OPERATIONS);
        logistics->click();
        QCOMPARE(w.window->current_view_index(), MainWindow::VIEW_OPERATIONS);
        QCOMPARE(w.view->current_section(), QStringLiteral("orders"));
        QVERIFY(w.window->operations_expanded());
        QCOMPARE(w.active_sections(), QStringList{"orders"});

        logistics->click();
        QVERIFY(!w.window->operations_expanded());
        QCOMPARE(w.window->current_view_index(), MainWindow::VIEW_OPERATIONS);

        // The view changes its section itself; the window follows.
        w.view->show_section(QStringLiteral("kitchen"));
        QCOMPARE(w.window->active_operations_section(), QStringLiteral("kitchen"));
        QCOMPARE(w.active_sections(), QStringList{"kitchen"});

        // Elsewhere no sub-item is active; coming back restores kitchen.
        w.window->switch_view(MainWindow::VIEW_PRODUCTS);
        QVERIFY(w.active_sections().isEmpty());
        logistics->click();
        QCOMPARE(w.view->current_section(), QStringLiteral("kitchen"));
        QCOMPARE(w.active_sections(), QStringList{"kitchen"});
    }

    // A stored start-up view "kitchen" opens the kitchen section.
    void startup_view_kitchen()
    {
        app_config::set_application_preferences({{QStringLiteral("startup_view"), QStringLiteral("kitchen")}});
        Window w;
        QCOMPARE(w.window->current_view_index(), MainWindow::VIEW_OPERATIONS);
        QVERIFY(w.window->operations_expanded());
        QCOMPARE(w.active_sections(), QStringList{"kitchen"});
        // The window opens its start-up view before the views are
        // installed; installing the operations view hands it the section.
        QCOMPARE(w.view->current_section(), QStringLiteral("kitchen"));
    }

    // After a synchronisation the window reloads the visible view: the
    // operations view computes its day again and sees the new data.
    void refresh_current_view_recomputes()
    {
        DayFixture f;
        build_rich_day(f);
        Window w;
        w.window->show_operations_section(QStringLiteral("warehouse"));
        QSignalSpy computed(w.view, &OperationsView::day_computed);
        f.corrections(RICH_DAY, {});
        w.window->refresh_current_view();
        QCOMPARE(computed.count(), 1);
        QVERIFY(w.view->warehouse_page()->is_empty_state());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_MAIN(TestOperationsMainWindow)
#include "test_operations_main_window.moc"
