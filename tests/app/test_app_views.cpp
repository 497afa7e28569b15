// The window the application shows: every view in place, and the paths
// that cross views (dashboard to planner, sidebar to a logistics section).

#include "support/services/services_fixture.h"

#include "app/app_views.h"
#include "core/shell/app_config.h"
#include "gui/dashboard/dashboard_view.h"
#include "gui/dashboard/today_plan_card.h"
#include "gui/diets/diet_manager_view.h"
#include "gui/operations/kitchen_table_page.h"
#include "gui/operations/operations_view.h"
#include "gui/diets/diet_create_dialog.h"
#include "gui/diets/diet_edit_dialog.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/operations/menu_pdf_dialog.h"
#include "gui/planner/add_product_dialog.h"
#include "gui/planner/census_step.h"
#include "gui/planner/diet_selection_dialog.h"
#include "gui/planner/meal_grid.h"
#include "gui/planner/meal_planning_step.h"
#include "gui/planner/planner_view.h"
#include "gui/products/product_form_dialog.h"
#include "gui/products/products_view.h"
#include "gui/settings/settings_view.h"
#include "gui/shell/appearance.h"
#include "gui/shell/main_window.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/screen_fit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTranslator>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;


namespace {

// Qt drops a style sheet it cannot parse and only says so on the message
// stream; the collector turns those warnings into a list a test can check.
QMutex g_sheet_mutex;
// Filled by the message handler and read by the test. The mutex guards the list, because Qt may
// call the handler from any thread.
QStringList g_sheet_warnings;
// The handler that was installed before ours; each message is passed on to it, so normal output
// still appears.
QtMessageHandler g_previous_handler = nullptr;

void collect_sheet_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings containing "Could not parse" are collected.
    if (type == QtWarningMsg && message.contains(QLatin1String("Could not parse"))) {
        QMutexLocker lock(&g_sheet_mutex);
        g_sheet_warnings.append(message);
    }
    // Forwards every message, collected or not.
    if (g_previous_handler)
        g_previous_handler(type, context, message);
}

// Polishes a window and every widget in it, which is when Qt reads the
// sheets set on them.
void polish_everything(QWidget* window)
{
    // Shown first, so that every child widget exists and is visible when it is polished.
    window->show();
    window->ensurePolished();
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->ensurePolished();
    // Lets queued layout and style events run before anything is measured or checked.
    QCoreApplication::processEvents();
}

// Every dialog of the application that a test can open on its own.
QList<std::function<QDialog*()>> our_dialogs(qint64 product_id, qint64 diet_id)
{
    // Only the id and the name are filled; the ids come from the caller's fixture.
    Product product;
    product.id = product_id;
    product.name = QStringLiteral("Mleko 2%");
    DietType diet;
    diet.id = diet_id;
    diet.diet_name = QStringLiteral("Podstawowa");
    diet.ward_name = QStringLiteral("Interna");
    // Today's date in the yyyy-MM-dd form that the dialogs take.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Nine factories, each returning a new dialog without a parent, which the caller owns and
    // deletes.
    return {
        [=] { return new AddProductDialog({product}, std::nullopt, 2, nullptr); },
        [] { return new ProductFormDialog(nullptr); },
        [=] { return new ProductFormDialog(nullptr, product); },
        [] { return new DietCreateDialog(false, QStringLiteral("Interna"), nullptr); },
        [] { return new DietCreateDialog(true, QString(), nullptr); },
        [=] { return new DietEditDialog(diet, nullptr); },
        [=] { return new DailyDietSelectionDialog({diet}, {diet_id}, day, nullptr); },
        [=] { return new MenuPdfDialog(day, nullptr); },
        [] { return new DocumentSettingsDialog(nullptr); },
    };
}


// The dialogs this window's own views open (the planner's are its own).
QList<QPair<QString, std::function<QDialog*()>>> view_dialogs(qint64 product_id, qint64 diet_id)
{
    Product product;
    product.id = product_id;
    product.name = QStringLiteral("Mleko 2%");
    DietType diet;
    diet.id = diet_id;
    diet.diet_name = QStringLiteral("Podstawowa");
    diet.ward_name = QStringLiteral("Interna");
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Seven named factories, in an order that the data rows refer to by index. The product-adding
    // and diet-selection dialogs are left out.
    return {
        {QStringLiteral("product form, new"), [] { return new ProductFormDialog(nullptr); }},
        {QStringLiteral("product form, edit"), [=] { return new ProductFormDialog(nullptr, product); }},
        {QStringLiteral("ward diet"), [] { return new DietCreateDialog(false, QStringLiteral("Interna"), nullptr); }},
        {QStringLiteral("individual diet"), [] { return new DietCreateDialog(true, QString(), nullptr); }},
        {QStringLiteral("diet editor"), [=] { return new DietEditDialog(diet, nullptr); }},
        {QStringLiteral("menu editor"), [=] { return new MenuPdfDialog(day, nullptr); }},
        {QStringLiteral("document settings"), [] { return new DocumentSettingsDialog(nullptr); }},
    };
}

// The application's sheet with the appearance preferences, as at start-up.
[[nodiscard]] auto use_application_sheet()
{
    // The base sheet is stored on the application, and the sheet built from it with the
    // preferences applied is installed.
    const QString base = appearance::base_stylesheet();
    qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, base);
    qApp->setStyleSheet(appearance::stylesheet_for_preferences(base));
    // The guard clears both when it is destroyed. [[nodiscard]] keeps callers from dropping it,
    // which would undo the sheet at once.
    return qScopeGuard([] {
        qApp->setStyleSheet(QString());
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
    });
}

[[nodiscard]] auto pretend_screen(const QSize& size)
{
    // Until the guard runs, screen_fit sees a screen of this size at the origin.
    screen_fit::override_available_geometry(QRect(QPoint(0, 0), size));
    return qScopeGuard([] { screen_fit::override_available_geometry(std::nullopt); });
}

bool fits(const QSize& size, const QSize& room)
{
    // Both dimensions must fit; fitting in one is not enough.
    return size.width() <= room.width() && size.height() <= room.height();
}

// The window with every view, shown filling the room of a (pretended)
// screen of `screen`; false when it never appears.
bool show_filling(MainWindow& window, const QSize& screen)
{
    install_views(window);
    // The window is sized to what screen_fit leaves usable on the pretended screen, as the
    // application does.
    window.resize(screen_fit::room_in(QRect(QPoint(0, 0), screen)));
    window.show();
    // False when the window does not get exposed within the default timeout.
    return QTest::qWaitForWindowExposed(&window);
}

QString size_text(const QSize& size)
{
    // For example, "1100×700" for the data-row names and failure messages.
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

// Where a label's text leaves ink, as the label draws it (vertically
// centred in its contents), against the label's own rectangle: accents of
// capitals rise above the font's ascent and are cut where the label is
// only as tall as the line.
QStringList clipped_captions(const QWidget* root)
{
    // The object names of the caption labels to check; any other label is ignored.
    static const QStringList captions{
        QStringLiteral("operationEyebrow"),   QStringLiteral("operationTitle"),
        QStringLiteral("operationStatValue"), QStringLiteral("operationStatLabel"),
        QStringLiteral("kitchenCensusTitle"), QStringLiteral("kitchenCensusValue"),
        QStringLiteral("statCardValue"),      QStringLiteral("statCardTitle"),
        QStringLiteral("operationDateLabel"), QStringLiteral("operationTableHeading"),
    };
    QStringList clipped;
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        // Hidden or empty labels draw nothing, so they cannot be cut.
        if (!captions.contains(label->objectName()) || !label->isVisible() || label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        // A font with AllUppercase capitalization draws the upper-case text, so that text is what
        // gets measured.
        const QString shown = label->font().capitalization() == QFont::AllUppercase ? label->text().toUpper()
                                                                                    : label->text();
        // The ink of the text and of the tallest Polish capitals it may hold.
        const QRect ink = metrics.tightBoundingRect(shown).united(metrics.tightBoundingRect(QStringLiteral("ŻÓŁĆŚ")));
        const QRect contents = label->contentsRect();
        // For example, with a contents rectangle at top 0 and height 30, and a font of height 20
        // with ascent 16, the baseline is 0 + 5 + 16 = 21. An ink top of -22 then gives -1, which
        // counts as cut.
        const int baseline = contents.top() + (contents.height() - metrics.height()) / 2 + metrics.ascent();
        const int top = baseline + ink.top();
        const int bottom = baseline + ink.bottom();
        // A label pushed past the card it sits on is cut by the card.
        const QRect in_parent = label->geometry();
        // A label that sticks out of its parent's rectangle is also reported.
        const bool outside = label->parentWidget() != nullptr && !label->parentWidget()->rect().contains(in_parent);
        if (top < 0 || bottom >= label->height() || outside)
            clipped << QStringLiteral("%1 „%2” (ink %3..%4, height %5, at %6,%7 in %8)")
                           .arg(label->objectName(), label->text())
                           .arg(top)
                           .arg(bottom)
                           .arg(label->height())
                           .arg(in_parent.x())
                           .arg(in_parent.y())
                           .arg(size_text(label->parentWidget() ? label->parentWidget()->size() : QSize()));
    }
    // Each entry gives the label, its text, the ink rows, its height and its position, so a
    // failure can be read without a debugger.
    return clipped;
}

} // namespace

class TestAppViews : public QObject {
    Q_OBJECT

private:
    // A new fixture for each test, created in init and destroyed in cleanup.
    std::unique_ptr<ServicesFixture> fx;

    // The same format that the planner's current_date uses.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

    // A day with a plan, census and corrections on two wards.
    void seed_a_day()
    {
        // Two diets with a sort position each, five products planned for both, and a census for
        // each today.
        const qint64 a = fx->add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
        const qint64 b = fx->add_diet("Chirurgia", "Płynna", false, std::nullopt, 2);
        const QStringList names{QStringLiteral("Mleko 2%"), QStringLiteral("Chleb pszenny"), QStringLiteral("Masło"),
                                QStringLiteral("Ziemniaki"), QStringLiteral("Marchew")};
        for (const QString& name : names) {
            const qint64 product = fx->add_product(name);
            fx->add_plan(today(), a, "OBIAD", product, 120);
            fx->add_plan(today(), b, "SNIADANIE", product, 80);
        }
        fx->add_census(today(), a, 12, 2);
        fx->add_census(today(), b, 5, 0);
        // A census for yesterday as well, so that views showing earlier days have something to
        // show.
        fx->add_census(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")), b, 6, 0);
    }

private slots:
    void init() { fx = std::make_unique<ServicesFixture>(); }
    void cleanup() { fx.reset(); }

    void every_view_is_in_place()
    {
        MainWindow window;
        install_views(window);
        QVERIFY(qobject_cast<DashboardView*>(window.view_widget(MainWindow::VIEW_DASHBOARD)));
        QVERIFY(qobject_cast<ProductsView*>(window.view_widget(MainWindow::VIEW_PRODUCTS)));
        auto* diets = qobject_cast<DietManagerView*>(window.view_widget(MainWindow::VIEW_DIETS));
        // The individual-diet view also passes as a DietManagerView, so the diet slot is checked
        // not to be one.
        QVERIFY(diets && !qobject_cast<IndividualDietManagerView*>(diets));
        QVERIFY(qobject_cast<IndividualDietManagerView*>(window.view_widget(MainWindow::VIEW_INDIVIDUAL_DIETS)));
        QVERIFY(qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER)));
        QVERIFY(qobject_cast<OperationsView*>(window.view_widget(MainWindow::VIEW_OPERATIONS)));
        QVERIFY(qobject_cast<settings::SettingsView*>(window.view_widget(MainWindow::VIEW_SETTINGS)));
    }

    // The settings view is fed by the window through its hooks and reaches
    // it through its signals.
    void settings_view_is_wired_to_the_window()
    {
        MainWindow window;
        install_views(window);
        auto* view = qobject_cast<settings::SettingsView*>(window.view_widget(MainWindow::VIEW_SETTINGS));
        QVERIFY(view != nullptr);
        // No update controller in this build: the view knows at once.
        QVERIFY(!view->check_updates_button()->isEnabled());
        QCOMPARE(view->update_status_label()->text(),
                 QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        // Turning support on enables the button; it is turned off again afterwards.
        window.set_updates_supported(true);
        QVERIFY(view->check_updates_button()->isEnabled());
        window.set_updates_supported(false);

        window.switch_view(MainWindow::VIEW_DASHBOARD);
        // Pressed while the dashboard is current; the window shows the settings view afterwards.
        view->sync_now_button()->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_SETTINGS);

        // The compact sidebar, once saved, takes a width of 210.
        view->sidebar_combo()->setCurrentIndex(view->sidebar_combo()->findData(QStringLiteral("compact")));
        view->save_button()->click();
        QCOMPARE(window.sidebar()->width(), 210);
    }

    // Pictures of the application's window with the appearance applied to
    // the installed views, for a look by eye when VANTORELLE_SCREENSHOT_DIR
    // is set; otherwise skipped.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTORELLE_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            // The test only makes pictures; without a target folder it has nothing to do.
            QSKIP("VANTORELLE_SCREENSHOT_DIR not set");
        }
        seed_a_day();
        // Only the base sheet is used here, without the appearance preferences that
        // use_application_sheet adds.
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());
        qApp->setStyleSheet(appearance::base_stylesheet());
        const auto reset = qScopeGuard([] {
            qApp->setStyleSheet(QString());
            qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
        });

        MainWindow window;
        install_views(window);
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each shot waits 100 ms so that the switched view has been painted.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(100);
            QVERIFY(window.grab().save(QStringLiteral("%1/app_%2.png").arg(dir, name)));
        };
        window.switch_view(MainWindow::VIEW_PRODUCTS);
        shoot(QStringLiteral("products"));
        // One picture per logistics section, named after the section.
        for (const QString& section : MainWindow::OPERATIONS_SECTIONS()) {
            window.show_operations_section(section);
            shoot(section);
        }
    }

    // "Otwórz plan dnia" on the dashboard opens today's grid in the planner
    // with the columns of the day's diets.
    void today_card_opens_the_meal_grid_of_today()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
        const qint64 b = fx->add_diet("Chirurgia", "Płynna", false, std::nullopt, 2);
        // This diet has no census today, so it is not a column of the grid.
        fx->add_diet("Pediatria", "Bezglutenowa", false, std::nullopt, 3); // not served today
        const qint64 milk = fx->add_product("Mleko 2%");
        fx->add_census(today(), a, 12, 2);
        fx->add_census(today(), b, 5, 0);
        fx->add_plan(today(), a, "SNIADANIE", milk, 250);

        MainWindow window;
        install_views(window);
        window.resize(1440, 900);
        window.show();
        window.switch_view(MainWindow::VIEW_DASHBOARD);
        auto* dashboard = qobject_cast<DashboardView*>(window.view_widget(MainWindow::VIEW_DASHBOARD));
        QVERIFY(dashboard);
        // Loaded explicitly, so the card shows the seeded day before the click.
        dashboard->load_data();
        QTest::mouseClick(dashboard->today_card()->open_button(), Qt::LeftButton);

        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PLANNER);
        auto* planner = qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER));
        QCOMPARE(planner->census_step()->current_date, today());
        QCOMPARE(planner->current_step(), MenuPlannerView::STEP_MEALS);
        const PlanMap plan = planner->meal_step()->get_all_data();
        QList<qint64> columns;
        for (const auto& [diet_id, meals] : plan)
            columns.append(diet_id);
        // Only the two diets with a census today are columns, and they come in this order.
        QCOMPARE(columns, (QList<qint64>{a, b}));
        // The first column has one meal, and its one dish has the planned 250 g.
        QCOMPARE(plan.front().second.size(), std::size_t(1));
        QCOMPARE(plan.front().second.front().second.front().amount_grams.value_or(0), 250.0);
    }

    // A day without chosen diets cannot be entered: the planner stays on
    // the census of that day.
    void a_day_without_diets_stays_on_the_census()
    {
        // The diet exists, but no census chooses it for today.
        fx->add_diet("Interna", "Podstawowa");
        MainWindow window;
        install_views(window);
        window.show();
        window.go_to_date_in_planner(today());
        auto* planner = qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER));
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_PLANNER);
        // The planner stays on the census step of the requested day.
        QCOMPARE(planner->current_step(), MenuPlannerView::STEP_CENSUS);
        QCOMPARE(planner->census_step()->current_date, today());
    }

    void startup_view_kitchen_opens_the_kitchen_section()
    {
        // Set before the window is built, because the start-up view is chosen while the window is
        // constructed.
        app_config::set_application_preferences({{QStringLiteral("startup_view"), QStringLiteral("kitchen")}});
        MainWindow window;
        install_views(window);
        auto* operations = qobject_cast<OperationsView*>(window.view_widget(MainWindow::VIEW_OPERATIONS));
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_OPERATIONS);
        QCOMPARE(operations->current_section(), QStringLiteral("kitchen"));
    }

    // Captions in capitals keep the accents of Ó, Ż, Ś… on every section and
    // on the dashboard, on a small screen too (where the cards get least).
    void captions_keep_their_accents_data()
    {
        // One row per screen for the dashboard, plus one row per logistics section.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("section");
        for (const QSize screen : {QSize(1100, 700), QSize(1366, 768)}) {
            const QString name = size_text(screen);
            QTest::addRow("%s dashboard", qPrintable(name)) << screen << int(MainWindow::VIEW_DASHBOARD) << QString();
            for (const QString& section : MainWindow::OPERATIONS_SECTIONS())
                QTest::addRow("%s %s", qPrintable(name), qPrintable(section))
                    << screen << int(MainWindow::VIEW_OPERATIONS) << section;
        }
    }
    void captions_keep_their_accents()
    {
        QFETCH(QSize, screen);
        QFETCH(int, view);
        QFETCH(QString, section);
        seed_a_day();
        // Both guards live until the test ends; the window is destroyed before them, because it is
        // declared later.
        const auto sheet = use_application_sheet();
        const auto fake = pretend_screen(screen);
        MainWindow window;
        QVERIFY(show_filling(window, screen));
        if (section.isEmpty())
            window.switch_view(view);
        else
            window.show_operations_section(section);
        QCoreApplication::processEvents();
        // Only the labels of the view under test are checked.
        const QStringList clipped = clipped_captions(window.view_widget(view));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    // Every dialog of these views opens whole on a small screen and can be
    // made no larger than it.
    void dialogs_fit_small_screens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("dialog");
        for (const QSize screen : {QSize(1100, 700), QSize(1366, 768)}) {
            int index = 0;
            // In the data function the rows keep only an index, because the dialogs need ids that
            // exist only once the fixture has seeded the data.
            for (const auto& [name, make] : view_dialogs(0, 0)) {
                Q_UNUSED(make);
                QTest::addRow("%s %s", qPrintable(size_text(screen)), qPrintable(name)) << screen << index++;
            }
        }
    }
    void dialogs_fit_small_screens()
    {
        QFETCH(QSize, screen);
        QFETCH(int, dialog);
        const qint64 diet = fx->add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
        const qint64 product = fx->add_product("Mleko 2%");
        fx->add_census(today(), diet, 12, 2);
        fx->add_plan(today(), diet, "SNIADANIE", product, 250);
        const auto sheet = use_application_sheet();
        const auto fake = pretend_screen(screen);
        const QSize room = screen_fit::room_in(QRect(QPoint(0, 0), screen));

        // The same factory, built again with the real product and diet ids.
        std::unique_ptr<QDialog> opened(view_dialogs(product, diet).at(dialog).second());
        opened->show();
        QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
        QCoreApplication::processEvents();
        // The size a dialog opens at must fit in the room.
        QVERIFY2(fits(opened->size(), room),
                 qPrintable(QStringLiteral("opens at %1 on %2").arg(size_text(opened->size()), size_text(room))));
        // The larger of the set minimum and the layout's minimum hint is the smallest size the
        // dialog can be shrunk to.
        const QSize minimum = opened->minimumSize().expandedTo(opened->minimumSizeHint());
        QVERIFY2(fits(minimum, room),
                 qPrintable(QStringLiteral("needs at least %1 on %2").arg(size_text(minimum), size_text(room))));
        // Closed before the unique_ptr deletes it.
        opened->reject();
    }

    // The window fits a 1100×700 screen on every view, in each logistics
    // section and on each of the planner's three steps too.
    void main_window_fits_1100_by_700_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("section");
        QTest::newRow("dashboard") << int(MainWindow::VIEW_DASHBOARD) << QString();
        QTest::newRow("products") << int(MainWindow::VIEW_PRODUCTS) << QString();
        QTest::newRow("diets") << int(MainWindow::VIEW_DIETS) << QString();
        QTest::newRow("individual diets") << int(MainWindow::VIEW_INDIVIDUAL_DIETS) << QString();
        QTest::newRow("settings") << int(MainWindow::VIEW_SETTINGS) << QString();
        for (const QString& section : MainWindow::OPERATIONS_SECTIONS())
            QTest::addRow("logistics %s", qPrintable(section)) << int(MainWindow::VIEW_OPERATIONS) << section;
        // For the planner, the section column names a step instead of a logistics section.
        QTest::newRow("planner census") << int(MainWindow::VIEW_PLANNER) << QStringLiteral("census");
        QTest::newRow("planner meals") << int(MainWindow::VIEW_PLANNER) << QStringLiteral("meals");
        QTest::newRow("planner summary") << int(MainWindow::VIEW_PLANNER) << QStringLiteral("summary");
    }
    void main_window_fits_1100_by_700()
    {
        QFETCH(int, view);
        QFETCH(QString, section);
        seed_a_day();
        const auto sheet = use_application_sheet();
        const QSize screen(1100, 700);
        const auto fake = pretend_screen(screen);
        const QSize room = screen_fit::room_in(QRect(QPoint(0, 0), screen));
        MainWindow window;
        install_views(window);
        window.resize(room);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (view == MainWindow::VIEW_PLANNER) {
            window.go_to_date_in_planner(today());
            auto* planner = qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER));
            QVERIFY(planner);
            // "census" and "meals" pick their steps; any other text picks the summary.
            const int step = section == QLatin1String("census") ? MenuPlannerView::STEP_CENSUS
                             : section == QLatin1String("meals") ? MenuPlannerView::STEP_MEALS
                                                                 : MenuPlannerView::STEP_SUMMARY;
            planner->show_step(step);
            // Polled, because the change of step may not be finished when show_step returns.
            QTRY_COMPARE_WITH_TIMEOUT(planner->current_step(), step, 10000);
        } else if (section.isEmpty()) {
            window.switch_view(view);
        } else {
            window.show_operations_section(section);
        }
        QCoreApplication::processEvents();
        // The window can shrink no further than this minimum, so the minimum must fit as well as
        // the current size.
        const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
        QVERIFY2(fits(minimum, room),
                 qPrintable(QStringLiteral("needs at least %1 on %2").arg(size_text(minimum), size_text(room))));
        QVERIFY2(fits(window.size(), room), qPrintable(size_text(window.size())));
    }

    // At 1366×768 the sidebar shows every entry, "Logistyka" expanded with
    // its three sections, without scrolling; at 1100×700 it may scroll.
    void sidebar_shows_every_entry_at_1366_by_768()
    {
        const auto sheet = use_application_sheet();
        const QSize screen(1366, 768);
        const auto fake = pretend_screen(screen);
        MainWindow window;
        QVERIFY(show_filling(window, screen));
        window.show_operations_section(QStringLiteral("kitchen"));
        // The logistics group opens only after the section is shown; the wait lets it expand.
        QTRY_VERIFY_WITH_TIMEOUT(window.operations_expanded(), 10000);
        QCoreApplication::processEvents();
        auto* scroll = window.sidebar()->findChild<QScrollArea*>(QStringLiteral("sidebarNavScroll"));
        QVERIFY(scroll);
        // A scroll bar maximum of 0 means the whole list fits without scrolling.
        QTRY_COMPARE_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum(), 0, 5000);
        const QRect visible = scroll->viewport()->rect();
        QStringList outside;
        int entries = 0;
        for (QPushButton* button : scroll->widget()->findChildren<QPushButton*>()) {
            // Only navigation buttons, marked by their class property, are counted.
            const QString kind = button->property("class").toString();
            if (kind != QLatin1String("sidebarBtn") && kind != QLatin1String("sidebarSubBtn"))
                continue;
            ++entries;
            // The button's rectangle in viewport coordinates, for comparison with the visible
            // part.
            const QRect where(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            if (!button->isVisible() || !visible.contains(where))
                outside << button->text().trimmed();
        }
        // One entry per view plus the three logistics sections.
        QCOMPARE(entries, MainWindow::VIEW_COUNT + 3);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
        // Buttons of the standard density are 44 px tall, padding included.
        QPushButton* pulpit = scroll->widget()->findChildren<QPushButton*>().first();
        QCOMPARE(pulpit->height(), appearance::density_row(QStringLiteral("standard")).nav_min_height);
    }

    // The kitchen sheet shows eight rows at once on a laptop screen: the
    // page scrolls to them instead of squeezing the sheet to three lines.
    void kitchen_sheet_shows_eight_rows_at_1366_by_768()
    {
        seed_a_day();
        const auto sheet = use_application_sheet();
        const QSize screen(1366, 768);
        const auto fake = pretend_screen(screen);
        MainWindow window;
        QVERIFY(show_filling(window, screen));
        window.show_operations_section(QStringLiteral("kitchen"));
        auto* operations = qobject_cast<OperationsView*>(window.view_widget(MainWindow::VIEW_OPERATIONS));
        QTableWidget* grid = operations->kitchen_page()->table();
        // The day must have more rows than the minimum, otherwise a short table would pass
        // trivially.
        QVERIFY(grid->rowCount() > operations::KitchenTablePage::MIN_VISIBLE_ROWS);
        QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible(), 5000);
        QCoreApplication::processEvents();
        const int rows_height = grid->viewport()->height();
        // The visible rows area must hold at least MIN_VISIBLE_ROWS lines of LINE_ROW_HEIGHT each.
        QVERIFY2(rows_height >= operations::KitchenTablePage::MIN_VISIBLE_ROWS
                                    * operations::KitchenTablePage::LINE_ROW_HEIGHT,
                 qPrintable(QString::number(rows_height)));
        QVERIFY(fits(window.size(), screen_fit::room_in(QRect(QPoint(0, 0), screen))));
    }

    // The day card keeps the exports on the day's line where the window is
    // wide and moves them under it where it is narrow; the window fits.
    void day_card_wraps_on_a_narrow_window_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("one_line");
        QTest::newRow("1920×1080") << QSize(1920, 1080) << true;
        QTest::newRow("1100×700") << QSize(1100, 700) << false;
    }
    void day_card_wraps_on_a_narrow_window()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, one_line);
        seed_a_day();
        const auto sheet = use_application_sheet();
        const auto fake = pretend_screen(screen);
        MainWindow window;
        QVERIFY(show_filling(window, screen));
        window.show_operations_section(QStringLiteral("orders"));
        auto* operations = qobject_cast<OperationsView*>(window.view_widget(MainWindow::VIEW_OPERATIONS));
        auto* date = operations->findChild<QWidget*>(QStringLiteral("operationDateEdit"));
        auto* csv = operations->findChild<QWidget*>(QStringLiteral("ordersCsvButton"));
        auto* card = operations->findChild<QWidget*>(QStringLiteral("operationDateCard"));
        QVERIFY(date && csv && card);
        // Vertical offsets inside the card, so the two widgets are compared on the same axis.
        const auto top_in_card = [card](QWidget* widget) { return widget->mapTo(card, QPoint(0, 0)).y(); };
        // On one line, the CSV button starts above the bottom of the date field; when wrapped, it
        // starts at or below it.
        if (one_line)
            QTRY_VERIFY_WITH_TIMEOUT(top_in_card(csv) < top_in_card(date) + date->height(), 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(top_in_card(csv) >= top_in_card(date) + date->height(), 5000);
        const QRect csv_rect(csv->mapTo(card, QPoint(0, 0)), csv->size());
        // Wrapped or not, the button stays inside the card.
        QVERIFY(card->rect().contains(csv_rect));
    }

    // Every view and dialog opens under the application's sheet without Qt
    // rejecting a style sheet: a sheet Qt cannot parse is dropped whole.
    void every_style_sheet_parses()
    {
        const qint64 a = fx->add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
        const qint64 b = fx->add_diet("Chirurgia", "Płynna", false, std::nullopt, 2);
        const qint64 milk = fx->add_product("Mleko 2%");
        fx->add_census(today(), a, 12, 2);
        fx->add_census(today(), b, 5, 0);
        fx->add_plan(today(), a, "SNIADANIE", milk, 250);

        {
            // Warnings left over from earlier tests are cleared first.
            QMutexLocker lock(&g_sheet_mutex);
            g_sheet_warnings.clear();
        }
        // Installed after the list is cleared, and the previous handler is kept, so only this
        // test's warnings count.
        g_previous_handler = qInstallMessageHandler(collect_sheet_warnings);
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());
        qApp->setStyleSheet(appearance::base_stylesheet());
        // The handler is put back first, then the sheet and its property are cleared, on every way
        // out of the test.
        const auto reset = qScopeGuard([] {
            qInstallMessageHandler(g_previous_handler);
            g_previous_handler = nullptr;
            qApp->setStyleSheet(QString());
            qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
        });

        {
            MainWindow window;
            install_views(window);
            window.resize(1440, 900);
            polish_everything(&window);
            // Every view is made current and polished in turn, because Qt reads a widget's sheet
            // only when that widget is polished.
            for (int view = 0; view < MainWindow::VIEW_COUNT; ++view) {
                window.switch_view(view);
                polish_everything(&window);
            }
            for (const QString& section : MainWindow::OPERATIONS_SECTIONS()) {
                window.show_operations_section(section);
                polish_everything(&window);
            }
            auto* planner = qobject_cast<MenuPlannerView*>(window.view_widget(MainWindow::VIEW_PLANNER));
            QVERIFY(planner);
            // The planner is taken to today's meal step and then to the summary, so those steps
            // are polished as well.
            window.go_to_date_in_planner(today());
            planner->jump_to_meals();
            polish_everything(&window);
            planner->show_step(MenuPlannerView::STEP_SUMMARY);
            polish_everything(&window);
        }

        // Each dialog is polished on its own, outside the window.
        for (const auto& make : our_dialogs(milk, a)) {
            std::unique_ptr<QDialog> dialog(make());
            polish_everything(dialog.get());
            const QString dir = qEnvironmentVariable("VANTORELLE_SCREENSHOT_DIR");
            // With a screenshot folder set, each dialog is also saved as a picture named after its
            // class, without namespaces.
            if (!dir.isEmpty())
                dialog->grab().save(QStringLiteral("%1/dialog_%2.png")
                                        .arg(dir, QString::fromLatin1(dialog->metaObject()->className())
                                                      .section(QLatin1String("::"), -1)));
            dialog->reject();
        }

        QMutexLocker lock(&g_sheet_mutex);
        // Any parse warning collected above fails the test and is shown in full.
        QVERIFY2(g_sheet_warnings.isEmpty(), qPrintable(g_sheet_warnings.join(QLatin1Char('\n'))));
    }

    // Qt's own texts are Polish once the application installs its catalogue:
    // standard buttons of button boxes and message boxes, and no dialog of
    // ours is left with an English standard-button text.
    void qt_texts_are_polish()
    {
        QTranslator* translator = qt_translations::install(*qApp);
        QVERIFY(translator != nullptr);
        // Removed and deleted on every way out, so later tests run without the catalogue.
        const auto remove = qScopeGuard([translator] {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        });

        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                             QDialogButtonBox::Close);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
        // '&' is stripped, because the translated texts may carry a keyboard accelerator.
        QCOMPARE(box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Zachowaj"));
        QCOMPARE(box.button(QDialogButtonBox::Close)->text().remove(QLatin1Char('&')), QStringLiteral("Zamknij"));
        QMessageBox question(QMessageBox::Question, QStringLiteral("Pytanie"), QStringLiteral("Usunąć?"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Tak"));
        QCOMPARE(question.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nie"));

        // English texts of Qt's standard buttons; any of these on a dialog of ours means that text
        // was not translated.
        static const QStringList english{
            QStringLiteral("Cancel"),     QStringLiteral("Yes"),        QStringLiteral("No"),
            QStringLiteral("Save"),       QStringLiteral("Close"),      QStringLiteral("Apply"),
            QStringLiteral("Open"),       QStringLiteral("Discard"),    QStringLiteral("Reset"),
            QStringLiteral("Help"),       QStringLiteral("Abort"),      QStringLiteral("Retry"),
            QStringLiteral("Ignore"),     QStringLiteral("Yes to All"), QStringLiteral("No to All"),
            QStringLiteral("Save All"),   QStringLiteral("Restore Defaults"), QStringLiteral("Don't Save"),
        };
        const qint64 diet = fx->add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
        const qint64 product = fx->add_product("Mleko 2%");
        QStringList found;
        for (const auto& make : our_dialogs(product, diet)) {
            std::unique_ptr<QDialog> dialog(make());
            const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
            for (QAbstractButton* button : buttons) {
                const QString text = button->text().remove(QLatin1Char('&')).trimmed();
                // Each hit names the dialog class and the text found.
                if (english.contains(text))
                    found << QStringLiteral("%1: %2").arg(QString::fromLatin1(dialog->metaObject()->className()), text);
            }
        }
        // The failure lists every untranslated button at once.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestAppViews)
#include "test_app_views.moc"
