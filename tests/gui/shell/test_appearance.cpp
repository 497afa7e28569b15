/*
 * Tests the appearance module. It covers the stylesheet built from stored font family and density,
 * the process scale factor taken from settings or the environment, runtime application of table,
 * combo box and font options to widgets that already exist, views that keep their own row heights,
 * a font fallback that always covers Polish letters, and fitting windows to the available screen
 * area. Settings are written directly through app_config::settings(), so tests can store values
 * the module must reject or map to defaults. init saves and clears QT_SCALE_FACTOR. cleanup
 * restores that variable and clears the application stylesheet and base-sheet property, because
 * all three are process-wide and would leak into the next test.
 */
#include "core/shell/app_config.h"
#include "gui/shell/appearance.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/screen_fit.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

using vantorelle::testing::TestEnvironment;
namespace app_config = vantorelle::app_config;
namespace appearance = vantorelle::appearance;
namespace screen_fit = vantorelle::screen_fit;

namespace {

// The body of the last rule with this exact selector line.
QString rule_body(const QString& sheet, const QString& selector)
{
    // Searches backwards for "selector {" so that, when a rule is repeated, the later one (the one
    // that takes effect) is returned. The body runs to the first '}' after it. For example, in "A
    // { x; } A { y; }" the selector "A" gives " y; ". A missing selector gives an empty string.
    const QString opening = selector + QStringLiteral(" {");
    const qsizetype start = sheet.lastIndexOf(opening);
    if (start < 0) {
        return {};
    }
    const qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
    return sheet.mid(start + opening.size(), end - start - opening.size());
}

bool has_polish_letters(const QFont& font)
{
    // Turns off font merging so that glyphs from fallback fonts cannot hide letters the font
    // itself lacks.
    QFont exact = font;
    exact.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(exact, QFontDatabase::Latin);
    // A font with no usable raw form for the Latin script counts as lacking the letters.
    if (!raw.isValid()) {
        return false;
    }
    // Every listed character must be present; one missing glyph fails the whole check.
    for (const QChar ch : QStringLiteral("ąćęłńóśźżĄĘŁŻ")) {
        if (!raw.supportsCharacter(ch)) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    // Holds the saved value of QT_SCALE_FACTOR. The separate flag tells an unset variable apart
    // from one set to an empty value.
    QByteArray m_scale_factor;
    bool m_had_scale_factor = false;

    // sync writes the value to storage before the appearance code reads the settings.
    static void write_raw(const QString& key, const QVariant& value)
    {
        auto store = app_config::settings();
        store->setValue(key, value);
        store->sync();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        // Both presence and value are recorded so that cleanup can restore the variable exactly.
        m_had_scale_factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
        m_scale_factor = qgetenv("QT_SCALE_FACTOR");
        qunsetenv("QT_SCALE_FACTOR");
    }

    void cleanup()
    {
        if (m_had_scale_factor) {
            qputenv("QT_SCALE_FACTOR", m_scale_factor);
        } else {
            qunsetenv("QT_SCALE_FACTOR");
        }
        // Both the sheet and the base-sheet property are reset, because apply_runtime decides what
        // to install from that property.
        qApp->setStyleSheet(QString());
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
        m_env.reset();
    }

    // Each row pairs a stored family with the one declaration that must appear. Quotes, semicolons
    // and braces are removed and whitespace is collapsed. For example, "Evil'; } QWidget { color:
    // red" becomes "Evil QWidget color: red", so it cannot close the rule. A name that is only
    // quotes is dropped, and the default list is left.
    void font_family_leads_the_sheet_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("declaration");
        QTest::newRow("default") << QVariant()
                                 << QStringLiteral("font-family: 'Segoe UI', 'Segoe UI', Arial, sans-serif;");
        QTest::newRow("chosen") << QVariant(QStringLiteral("DejaVu Sans"))
                                << QStringLiteral("font-family: 'DejaVu Sans', 'Segoe UI', Arial, sans-serif;");
        QTest::newRow("single quote removed")
            << QVariant(QStringLiteral("O'Hara Sans")) << QStringLiteral("font-family: 'OHara Sans', 'Segoe UI', Arial, sans-serif;");
        QTest::newRow("Polish name") << QVariant(QStringLiteral("Łódź Grotesk"))
                                     << QStringLiteral("font-family: 'Łódź Grotesk', 'Segoe UI', Arial, sans-serif;");
        QTest::newRow("rule breakers removed")
            << QVariant(QStringLiteral("Evil'; } QWidget { color: red"))
            << QStringLiteral("font-family: 'Evil QWidget color: red', 'Segoe UI', Arial, sans-serif;");
        QTest::newRow("only quotes") << QVariant(QStringLiteral("''"))
                                     << QStringLiteral("font-family: 'Segoe UI', Arial, sans-serif;");
    }

    void font_family_leads_the_sheet()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, declaration);
        if (stored.isValid()) {
            write_raw(QStringLiteral("appearance/font_family"), stored);
        }
        const QString base = appearance::base_stylesheet();
        // The base sheet carries a fixed placeholder declaration. The preferences sheet must
        // replace it with exactly one family declaration.
        QVERIFY(base.contains(QString::fromLatin1(appearance::BASE_FONT_DECLARATION)));
        const QString sheet = appearance::stylesheet_for_preferences(base);
        QVERIFY(!sheet.contains(QString::fromLatin1(appearance::BASE_FONT_DECLARATION)));
        QCOMPARE(sheet.count(declaration), 1);
        // Balanced braces show that no family name opened or closed a rule.
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    }

    // Each row gives a stored density and the expected bodies of the navigation-button rule and
    // the input rule. An unknown value such as "tiny" gets the standard values.
    void density_rules_are_appended_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("nav_rule");
        QTest::addColumn<QString>("input_rule");
        QTest::newRow("compact") << QVariant(QStringLiteral("compact")) << QStringLiteral("min-height: 36px; padding: 8px 12px;")
                                 << QStringLiteral("min-height: 28px;");
        QTest::newRow("standard") << QVariant(QStringLiteral("standard"))
                                  << QStringLiteral("min-height: 44px; padding: 12px 16px;")
                                  << QStringLiteral("min-height: 34px;");
        QTest::newRow("comfortable") << QVariant(QStringLiteral("comfortable"))
                                     << QStringLiteral("min-height: 50px; padding: 14px 16px;")
                                     << QStringLiteral("min-height: 40px;");
        QTest::newRow("unknown") << QVariant(QStringLiteral("tiny")) << QStringLiteral("min-height: 44px; padding: 12px 16px;")
                                 << QStringLiteral("min-height: 34px;");
    }

    void density_rules_are_appended()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, nav_rule);
        QFETCH(QString, input_rule);
        write_raw(QStringLiteral("appearance/density"), stored);
        const QString sheet = appearance::stylesheet_for_preferences(appearance::base_stylesheet());
        // rule_body takes the last matching rule, so this checks the appended density rule, not
        // the base sheet's copy.
        QCOMPARE(rule_body(sheet, QStringLiteral("QPushButton[class=\"sidebarBtn\"]")).simplified(), nav_rule);
        QCOMPARE(rule_body(sheet, QStringLiteral("QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit")).simplified(),
                 input_rule);
        // The pop-up rules come last, for every combo box.
        QVERIFY(sheet.indexOf(QStringLiteral("QComboBox QAbstractItemView::item:selected {"))
                > sheet.lastIndexOf(QStringLiteral("QPushButton[class=\"sidebarBtn\"] {")));
        // The selected-item colours of the combo pop-up must be in that last rule.
        QCOMPARE(rule_body(sheet, QStringLiteral("QComboBox QAbstractItemView::item:selected")).simplified(),
                 QStringLiteral("background-color: #ccfbf1; color: #0f766e;"));
    }

    void sheets_parse_without_warnings()
    {
        // Any warning fails the test, including stylesheet parse warnings from Qt.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const QString base = appearance::base_stylesheet();
        // The base sheet alone is checked, and then the sheet with preferences applied.
        for (const QString& sheet : {base, appearance::stylesheet_for_preferences(base)}) {
            qApp->setStyleSheet(sheet);
            QWidget window;
            auto* button = new QPushButton(QStringLiteral("  Zapisz"), &window);
            // The class property matches the navigation-button selector, so its density rule is
            // really used.
            button->setProperty("class", QStringLiteral("sidebarBtn"));
            auto* combo = new QComboBox(&window);
            combo->addItem(QStringLiteral("Żółć"));
            auto* table = new QTableWidget(2, 2, &window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            button->ensurePolished();
            combo->ensurePolished();
            table->ensurePolished();
            // Polishing and grabbing the window makes Qt parse and paint with the sheet, where
            // warnings would surface.
            window.grab();
        }
    }

    // A stored percentage becomes a factor of percent/100; for example, "125" gives "1.25" and
    // "90" gives "0.9". "100", an unset value, and an unsupported "150" all leave the variable
    // unset. A value already in the environment is kept over the stored one.
    void process_scale_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("factor");
        QTest::newRow("125") << QVariant(QStringLiteral("125")) << QByteArray() << QByteArray("1.25");
        QTest::newRow("110") << QVariant(QStringLiteral("110")) << QByteArray() << QByteArray("1.1");
        QTest::newRow("90") << QVariant(QStringLiteral("90")) << QByteArray() << QByteArray("0.9");
        QTest::newRow("100 leaves Qt's default") << QVariant(QStringLiteral("100")) << QByteArray() << QByteArray();
        QTest::newRow("unset") << QVariant() << QByteArray() << QByteArray();
        QTest::newRow("150 reads as 100") << QVariant(QStringLiteral("150")) << QByteArray() << QByteArray();
        QTest::newRow("environment wins") << QVariant(QStringLiteral("125")) << QByteArray("2") << QByteArray("2");
    }

    void process_scale()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, factor);
        if (stored.isValid()) {
            write_raw(QStringLiteral("appearance/scale"), stored);
        }
        if (!environment.isEmpty()) {
            qputenv("QT_SCALE_FACTOR", environment);
        }
        appearance::prepare_process_scale();
        // Presence is checked on its own, because qgetenv returns an empty array both for unset
        // and for empty.
        QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), !factor.isEmpty());
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), factor);
    }

    // The density sets the row height: 26 for compact and 42 for comfortable. One flag drives both
    // alternating rows and the table grid.
    void runtime_options_reach_existing_widgets_data()
    {
        QTest::addColumn<QString>("density");
        QTest::addColumn<bool>("flags");
        QTest::addColumn<int>("row_height");
        QTest::newRow("compact, plain") << QStringLiteral("compact") << false << 26;
        QTest::newRow("comfortable, lined") << QStringLiteral("comfortable") << true << 42;
    }

    void runtime_options_reach_existing_widgets()
    {
        QFETCH(QString, density);
        QFETCH(bool, flags);
        QFETCH(int, row_height);
        app_config::set_appearance({{QStringLiteral("density"), density},
                                    {QStringLiteral("alternating_rows"), flags},
                                    {QStringLiteral("table_grid"), flags}});
        // apply_runtime installs a new sheet only when this property holds a base sheet.
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());

        // No main window: every widget of the application is reached.
        QWidget window;
        auto* widget_table = new QTableWidget(4, 2, &window);
        // The grid starts opposite to the configured value, so the later check proves
        // apply_runtime changed it.
        widget_table->setShowGrid(!flags);
        auto* view_table = new QTableView(&window);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("Kolacja"), QStringLiteral("Podwieczorek")});

        appearance::apply_runtime(qApp, nullptr);
        QCOMPARE(widget_table->verticalHeader()->defaultSectionSize(), row_height);
        // Row 3 already existed, so existing rows are resized as well, not only the default.
        QCOMPARE(widget_table->rowHeight(3), row_height);
        QCOMPARE(view_table->verticalHeader()->defaultSectionSize(), row_height);
        QCOMPARE(widget_table->alternatingRowColors(), flags);
        QCOMPARE(view_table->alternatingRowColors(), flags);
        QCOMPARE(widget_table->showGrid(), flags);
        QCOMPARE(widget_table->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QVERIFY(qobject_cast<QStyledItemDelegate*>(combo->view()->itemDelegate()));
        // The pop-up view gets exactly the sheet produced by the module's pop-up rule helper.
        QCOMPARE(combo->view()->styleSheet(), appearance::_combo_popup_rules(QStringLiteral("QAbstractItemView")));
        // No family was stored, so the default declaration is installed.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-family: 'Segoe UI', 'Segoe UI', Arial, sans-serif;")));

        // A table created afterwards gets the row height at the next application.
        auto* late = new QTableWidget(2, 2, &window);
        appearance::apply_runtime(qApp, nullptr);
        QCOMPARE(late->verticalHeader()->defaultSectionSize(), row_height);
    }

    // Marking the view around the table, or the table itself, keeps its row height of 40. Marking
    // a sibling, which is not an ancestor of the table, does not.
    void kept_row_heights_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing marked") << QString() << false;
        QTest::newRow("the view around the table") << QStringLiteral("view") << true;
        QTest::newRow("the table itself") << QStringLiteral("table") << true;
        QTest::newRow("a sibling view") << QStringLiteral("sibling") << false;
    }

    // Views laid out for row heights of their own keep them; the other table
    // options still reach them.
    void kept_row_heights()
    {
        QFETCH(QString, marked);
        QFETCH(bool, kept);
        app_config::set_appearance({{QStringLiteral("density"), QStringLiteral("compact")},
                                    {QStringLiteral("alternating_rows"), false},
                                    {QStringLiteral("table_grid"), true}});
        QWidget window;
        auto* view = new QWidget(&window);
        auto* sibling = new QWidget(&window);
        auto* table = new QTableWidget(3, 2, view);
        // The table's height, grid and alternating rows all start different from the
        // configuration, so each check shows whether apply_to_widgets acted.
        table->verticalHeader()->setDefaultSectionSize(40);
        table->setShowGrid(false);
        table->setAlternatingRowColors(true);
        if (marked == QLatin1String("view")) {
            appearance::keep_row_heights(view);
        } else if (marked == QLatin1String("table")) {
            appearance::keep_row_heights(table);
        } else if (marked == QLatin1String("sibling")) {
            appearance::keep_row_heights(sibling);
        }

        appearance::apply_to_widgets(&window);
        // 26 is the compact row height.
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), kept ? 40 : 26);
        QCOMPARE(table->rowHeight(0), kept ? 40 : 26);
        QVERIFY(table->showGrid());
        QVERIFY(!table->alternatingRowColors());

        // The root itself is reached too.
        auto* alone = new QTableWidget(2, 2);
        appearance::apply_to_widgets(alone);
        QCOMPARE(alone->verticalHeader()->defaultSectionSize(), 26);
        delete alone;
    }

    // cleanup from the previous test cleared the base-sheet property, so apply_runtime must leave
    // the installed sheet as it is.
    void apply_runtime_without_base_sheet_keeps_the_installed_one()
    {
        const QString installed = QStringLiteral("QLabel { color: #123456; }");
        qApp->setStyleSheet(installed);
        appearance::apply_runtime(qApp, nullptr);
        QCOMPARE(qApp->styleSheet(), installed);
    }

    void interface_text_always_has_polish_letters_data()
    {
        QTest::addColumn<QVariant>("family");
        QTest::newRow("default Segoe UI") << QVariant();
        QTest::newRow("missing family") << QVariant(QStringLiteral("Brak Takiej Czcionki"));
        QTest::newRow("installed family") << QVariant(QStringLiteral("DejaVu Sans"));
        QTest::newRow("empty") << QVariant(QString());
        // Installed, but a symbol font: no letters at all.
        QTest::newRow("installed family without letters") << QVariant(vantorelle::icon_font::family());
    }

    void interface_text_always_has_polish_letters()
    {
        QFETCH(QVariant, family);
        if (family.isValid()) {
            write_raw(QStringLiteral("appearance/font_family"), family);
        }
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());
        appearance::apply_runtime(qApp, nullptr);

        // The icon font's name must be non-empty for the contains check to prove anything. That
        // name must not reach the sheet.
        if (family.toString() == vantorelle::icon_font::family()) {
            QVERIFY(!family.toString().isEmpty());
            QVERIFY(!qApp->styleSheet().contains(family.toString()));
        }
        // Whatever was stored, including a missing, empty or letterless family, the family
        // actually used must cover the listed letters.
        const QString effective = appearance::effective_font_family(family.toString());
        QVERIFY(!effective.isEmpty());
        QVERIFY2(has_polish_letters(QFont(effective)), qPrintable(effective));

        QWidget window;
        auto* label = new QLabel(QStringLiteral("Zażółć gęślą jaźń"), &window);
        auto* button = new QPushButton(QStringLiteral("  Planer Jadłospisów"), &window);
        button->setProperty("class", QStringLiteral("sidebarBtn"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(button)}) {
            widget->ensurePolished();
            // After polish, QFontInfo reports the family actually resolved for the widget, not the
            // one requested.
            const QFontInfo used(widget->font());
            QVERIFY2(has_polish_letters(QFont(used.family())), qPrintable(used.family()));
        }
        // The application font must resolve to the same effective family.
        QCOMPARE(QFontInfo(QApplication::font()).family(), effective);
    }
    // A window designed for a large screen opens whole on a small one: its
    // size and its minimum size shrink to the screen, never grow.
    void windows_fit_the_screen_data()
    {
        // Each row gives the designed size, the minimum size, the available screen area, and the
        // expected size and minimum afterwards. The data caps the width at the available width
        // less 16 and the height at the available height less 48. For example, on 1100×700 a
        // 1350×820 design becomes 1084×652, and the minimum width of 1350 shrinks to 1084 while
        // its height of 600 already fits.
        QTest::addColumn<QSize>("designed");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum_after");

        const QRect laptop(0, 0, 1366, 728); // 1366×768 less a task bar
        const QRect small(0, 0, 1100, 700);
        QTest::newRow("product form on a laptop") << QSize(1350, 820) << QSize(1350, 600) << laptop
                                                  << QSize(1350, 680) << QSize(1350, 600);
        QTest::newRow("product form on a small screen") << QSize(1350, 820) << QSize(1350, 600) << small
                                                        << QSize(1084, 652) << QSize(1084, 600);
        QTest::newRow("menu editor on a small screen") << QSize(1180, 760) << QSize(0, 0) << small
                                                       << QSize(1084, 652) << QSize(0, 0);
        QTest::newRow("small dialog keeps its size") << QSize(620, 650) << QSize(420, 520) << small
                                                     << QSize(620, 650) << QSize(420, 520);
        QTest::newRow("screen offset by a dock") << QSize(1180, 760) << QSize(900, 700)
                                                 << QRect(80, 0, 1286, 768)
                                                 << QSize(1180, 720) << QSize(900, 700);
    }

    void windows_fit_the_screen()
    {
        QFETCH(QSize, designed);
        QFETCH(QSize, minimum);
        QFETCH(QRect, screen);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum_after);

        // The override is cleared right after fitting, before the comparisons, so a failed
        // comparison cannot leave a fake screen for later tests.
        screen_fit::override_available_geometry(screen);
        QDialog dialog;
        dialog.setMinimumSize(minimum);
        screen_fit::fit_window(&dialog, designed);
        screen_fit::override_available_geometry(std::nullopt);

        QCOMPARE(dialog.size(), size);
        QCOMPARE(dialog.minimumSize(), minimum_after);
    }

    // Without a display there is no screen to fit: a dialog rendered
    // offscreen keeps the size it was designed with.
    void no_real_screen_keeps_designed_sizes()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("only the offscreen platform has no real screen");
        screen_fit::override_available_geometry(std::nullopt);
        // With no override on the offscreen platform, the available geometry is empty.
        QVERIFY(screen_fit::available_geometry(nullptr).isEmpty());
        QDialog dialog;
        dialog.setMinimumSize(1350, 600);
        screen_fit::fit_window(&dialog, QSize(1350, 820));
        QCOMPARE(dialog.size(), QSize(1350, 820));
        QCOMPARE(dialog.minimumSize(), QSize(1350, 600));
    }
};

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
