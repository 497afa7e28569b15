// The settings view: its pages and navigation, loading without an edit, the
// dirty state and saving, the document summary, the cloud status and the
// import of a cloud configuration, the update state, and the view inside a
// real main window (its signals and the appearance reaching installed views).
// Dialogs and message boxes are answered by a script.

#include "support/db/db_fixtures.h"
#include "support/firestore/test_service_key.h"
#include "support/test_environment.h"

#include "core/cloud/cloud_config.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/shell/app_config.h"
#include "core/shell/app_version.h"
#include "gui/operations/document_settings_dialog.h"
#include "gui/settings/data_tools_view.h"
#include "gui/settings/preference_row.h"
#include "gui/settings/settings_card.h"
#include "gui/settings/settings_view.h"
#include "gui/shell/appearance.h"
#include "gui/shell/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;
using vantorelle::settings::DataToolsView;
using vantorelle::settings::PreferenceRow;
using vantorelle::settings::SettingsCard;
using vantorelle::settings::SettingsView;

namespace {

constexpr int WAIT_MS = 15000;

// What a scripted step saw of a message box.
struct SeenBox {
    QString title;
    QString text;
    QString default_button;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the modal dialogs of one action in order. Each step waits for a
// new modal widget of its kind; a modal that no step expects is recorded and
// closed, so a test can tell that nothing else was shown.
class ModalScript {
public:
    ModalScript()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    // Clicks the button with this text ("&OK" of a plain box) and records the box.
    void message_box(const QString& button)
    {
        m_steps.append({[](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                        [this, button](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            SeenBox seen;
                            seen.title = box->windowTitle();
                            seen.text = box->text();
                            seen.icon = box->icon();
                            if (box->defaultButton() != nullptr) {
                                seen.default_button = box->defaultButton()->text();
                            }
                            QAbstractButton* target = nullptr;
                            for (QAbstractButton* b : box->buttons()) {
                                seen.buttons.append(b->text());
                                if (b->text() == button) {
                                    target = b;
                                }
                            }
                            boxes.append(seen);
                            if (target != nullptr) {
                                target->click();
                            } else {
                                box->reject();
                            }
                        }});
    }

    // Lets the test look at a file dialog and answer it.
    void file_dialog(std::function<void(QFileDialog*)> answer)
    {
        m_steps.append({[](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                        [this, answer](QWidget* w) {
                            auto* dialog = qobject_cast<QFileDialog*>(w);
                            file_dialogs.append({dialog->windowTitle(), dialog->directory().absolutePath(),
                                                 dialog->nameFilters()});
                            answer(dialog);
                        }});
    }

    void document_dialog(std::function<void(DocumentSettingsDialog*)> answer)
    {
        m_steps.append({[](QWidget* w) { return qobject_cast<DocumentSettingsDialog*>(w) != nullptr; },
                        [answer](QWidget* w) { answer(qobject_cast<DocumentSettingsDialog*>(w)); }});
    }

    bool finished() const { return m_next >= m_steps.size(); }
    int answered() const { return m_next; }

    struct SeenFileDialog {
        QString title;
        QString directory;
        QStringList filters;
    };
    QList<SeenBox> boxes;
    QList<SeenFileDialog> file_dialogs;
    QStringList unexpected;

private:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> answer;
    };

    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == m_last) {
            return;
        }
        if (m_next < m_steps.size() && m_steps.at(m_next).matches(modal)) {
            m_last = modal;
            const Step step = m_steps.at(m_next++);
            step.answer(modal);
            return;
        }
        m_last = modal;
        unexpected.append(QStringLiteral("%1: %2").arg(modal->metaObject()->className(), modal->windowTitle()));
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    QTimer m_timer;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QPointer<QWidget> m_last;
};

// Chooses a file in an open-file dialog.
std::function<void(QFileDialog*)> choose_file(const QString& path)
{
    return [path](QFileDialog* dialog) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
}

std::function<void(QFileDialog*)> cancel_dialog()
{
    return [](QFileDialog* dialog) { dialog->reject(); };
}

QString label_color(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText).name();
}

QJsonObject config_json(const QString& project, const QString& key_path = QStringLiteral("firebase-key.json"))
{
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("project_id"), project},
                       {QStringLiteral("service_account_path"), key_path}};
}

QByteArray key_bytes(const QString& project)
{
    return QJsonDocument(service_account_json(shared_test_key_pair(), project,
                                              QStringLiteral("https://oauth2.googleapis.com/token")))
        .toJson();
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_outside; // files the user picks, outside the data directory

    static void write_raw(const QString& key, const QVariant& value)
    {
        auto store = app_config::settings();
        store->setValue(key, value);
        store->sync();
    }

    QString outside(const QString& relative) const { return QDir(m_outside->path()).filePath(relative); }

    // A configuration (and, unless key is empty, its key beside it) in a
    // folder outside the data directory; returns the configuration's path.
    QString make_import_source(const QString& folder, const QJsonObject& config, const QByteArray& key)
    {
        QDir().mkpath(outside(folder));
        const QString config_path = outside(folder + QStringLiteral("/firebase_config.json"));
        [&] { QVERIFY(write_test_file(config_path, QJsonDocument(config).toJson(), 0644)); }();
        if (!key.isEmpty()) {
            [&] { QVERIFY(write_test_file(outside(folder + QStringLiteral("/firebase-key.json")), key, 0600)); }();
        }
        return config_path;
    }

    // Installs a ready configuration of `project` into the data directory.
    void install_ready_configuration(const QString& project)
    {
        const QString source =
            make_import_source(QStringLiteral("installed-") + project, config_json(project), key_bytes(project));
        cloud_config::install_cloud_configuration(source);
        QVERIFY(cloud_config::load_config(true).is_ready());
    }

    QStringList data_dir_files() const
    {
        return QDir(m_env->dataDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    static QStringList combo_values(const QComboBox* combo)
    {
        QStringList values;
        for (int i = 0; i < combo->count(); ++i) {
            values.append(combo->itemText(i) + QStringLiteral(" = ") + combo->itemData(i).toString());
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        // One key pair for the whole run; making it is slow.
        QVERIFY(!shared_test_key_pair().private_pem.isEmpty());
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_outside->isValid());
        QDir().mkpath(outside(QStringLiteral("no-project-root")));
        cloud_config::testing::override_project_root(outside(QStringLiteral("no-project-root")));
        db::init_db();
        cloud_config::load_config(true);
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, appearance::base_stylesheet());
        qApp->setStyleSheet(appearance::base_stylesheet());
    }

    void cleanup()
    {
        qApp->setStyleSheet(QString());
        qApp->setProperty(appearance::BASE_STYLESHEET_PROPERTY, QVariant());
        cloud_config::testing::override_project_root(std::nullopt);
        m_env.reset();
        cloud_config::load_config(true);
        m_outside.reset();
    }

    // ---- layout and navigation ---------------------------------------------

    void categories_pages_and_footer()
    {
        SettingsView view;
        const QStringList labels{QStringLiteral("  Posiłki"),        QStringLiteral("  Dokumenty i eksport"),
                                 QStringLiteral("  Wygląd"),         QStringLiteral("  Synchronizacja"),
                                 QStringLiteral("  Aplikacja"),      QStringLiteral("  Dane i kopie")};
        const QStringList glyphs{QStringLiteral("utensils"), QStringLiteral("file-export"),
                                 QStringLiteral("paint-brush"), QStringLiteral("cloud"),
                                 QStringLiteral("sliders-h"), QStringLiteral("database")};
        QCOMPARE(view.navigation_buttons().size(), 6);
        QCOMPARE(view.pages()->count(), 6);
        QCOMPARE(view.current_category(), 0);
        for (int i = 0; i < 6; ++i) {
            QPushButton* button = view.navigation_buttons().at(i);
            QCOMPARE(button->text(), labels.at(i));
            QCOMPARE(button->property("class").toString(), QStringLiteral("settingsNavBtn"));
            QCOMPARE(SettingsView::CATEGORIES().at(i).glyph, glyphs.at(i));
            QCOMPARE(button->iconSize(), QSize(16, 16));
        }
        auto* nav = view.findChild<QFrame*>(QStringLiteral("settingsNav"));
        QVERIFY(nav != nullptr);
        QCOMPARE(nav->minimumWidth(), 252);
        QCOMPARE(nav->maximumWidth(), 252);
        QVERIFY(view.findChild<QFrame*>(QStringLiteral("settingsFooter")) == view.footer());
        QCOMPARE(view.save_button()->objectName(), QStringLiteral("successBtn"));
        QCOMPARE(view.save_button()->text(), QStringLiteral("  Zapisz zmiany"));
        QVERIFY(!view.save_button()->isEnabled());

        view.resize(1100, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 6; ++i) {
            view.navigation_buttons().at(i)->click();
            QCOMPARE(view.current_category(), i);
            QCOMPARE(view.pages()->currentIndex(), i);
            // The footer belongs to the five preference pages only.
            QCOMPARE(view.footer()->isVisible(), i != 5);
            for (int j = 0; j < 6; ++j) {
                QPushButton* button = view.navigation_buttons().at(j);
                QCOMPARE(button->property("active").toBool(), i == j);
                // Active: ACCENT_DARK text on ACCENT_SOFT.
                QCOMPARE(button->palette().color(QPalette::ButtonText).name(),
                         i == j ? QStringLiteral("#0f766e") : QStringLiteral("#3b4742"));
            }
        }
        // The save button's two faces.
        view.show_category(0);
        const auto face = [&view] {
            QPushButton* button = view.save_button();
            return button->grab().toImage().pixelColor(12, button->height() / 2).name();
        };
        QCOMPARE(face(), QStringLiteral("#a7d7c8"));
        view.table_grid_box()->click();
        QCOMPARE(face(), QStringLiteral("#059669"));

        // The data page hosts the embedded data tools inside a scroll area.
        auto* scroll = qobject_cast<QScrollArea*>(view.pages()->widget(5));
        QVERIFY(scroll != nullptr);
        QCOMPARE(scroll->widget(), static_cast<QWidget*>(view.data_tools_view()));
        QVERIFY(view.data_tools_view()->embedded());
    }

    void pages_hold_their_cards_and_rows_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("meals") << 0 << QStringLiteral("Posiłki i sposób liczenia")
                               << QStringList{QStringLiteral("Aktywne posiłki")} << QStringList{};
        QTest::newRow("exports") << 1 << QStringLiteral("Dokumenty i eksport")
                                 << QStringList{QStringLiteral("Zapisywanie plików|folder-open"),
                                                QStringLiteral("Dane na dokumentach|file-signature")}
                                 << QStringList{QStringLiteral("Domyślny folder"), QStringLiteral("Pamięć folderu"),
                                                QStringLiteral("Po zakończeniu eksportu")};
        QTest::newRow("appearance") << 2 << QStringLiteral("Wygląd i czytelność")
                                    << QStringList{QStringLiteral("Interfejs|desktop"),
                                                   QStringLiteral("Tabele|table")}
                                    << QStringList{QStringLiteral("Skala całej aplikacji"),
                                                   QStringLiteral("Krój pisma"),
                                                   QStringLiteral("Gęstość interfejsu"),
                                                   QStringLiteral("Szerokość menu bocznego"),
                                                   QStringLiteral("Pasy wierszy"), QStringLiteral("Linie tabel")};
        QTest::newRow("cloud") << 3 << QStringLiteral("Synchronizacja w chmurze")
                               << QStringList{QStringLiteral("Stan synchronizacji|cloud")} << QStringList{};
        QTest::newRow("application") << 4 << QStringLiteral("Aplikacja i aktualizacje")
                                     << QStringList{QStringLiteral("Uruchamianie|play-circle"),
                                                    QStringLiteral("Wersja i aktualizacje|download")}
                                     << QStringList{QStringLiteral("Ekran po uruchomieniu"),
                                                    QStringLiteral("Automatyczne aktualizacje")};
    }

    void pages_hold_their_cards_and_rows()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, rows);
        SettingsView view;
        QWidget* widget = view.pages()->widget(page);
        QCOMPARE(widget->findChild<QLabel*>(QStringLiteral("settingsPageTitle"))->text(), title);
        QStringList seen_cards;
        for (SettingsCard* card : widget->findChildren<SettingsCard*>()) {
            QCOMPARE(card->objectName(), QStringLiteral("settingsCard"));
            seen_cards.append(card->glyph().isEmpty() ? card->title_label()->text()
                                                      : card->title_label()->text() + QLatin1Char('|') + card->glyph());
        }
        QCOMPARE(seen_cards, cards);
        QStringList seen_rows;
        for (PreferenceRow* row : widget->findChildren<PreferenceRow*>()) {
            QCOMPARE(row->objectName(), QStringLiteral("preferenceRow"));
            QVERIFY(row->control()->minimumWidth() >= 220);
            seen_rows.append(row->title_label()->text());
        }
        QCOMPARE(seen_rows, rows);
    }

    void combo_entries_are_the_stored_values()
    {
        SettingsView view;
        QCOMPARE(combo_values(view.open_after_combo()),
                 (QStringList{QStringLiteral("Pytaj po każdym eksporcie = ask"),
                              QStringLiteral("Otwórz zapisany plik = file"), QStringLiteral("Otwórz folder = folder"),
                              QStringLiteral("Tylko zapisz = none")}));
        QCOMPARE(combo_values(view.scale_combo()),
                 (QStringList{QStringLiteral("90% — mniejszy = 90"), QStringLiteral("100% — standardowy = 100"),
                              QStringLiteral("110% — większy = 110"), QStringLiteral("125% — bardzo duży = 125")}));
        QCOMPARE(combo_values(view.density_combo()),
                 (QStringList{QStringLiteral("Kompaktowa = compact"), QStringLiteral("Standardowa = standard"),
                              QStringLiteral("Wygodna = comfortable")}));
        QCOMPARE(combo_values(view.sidebar_combo()),
                 (QStringList{QStringLiteral("Wąskie menu = compact"), QStringLiteral("Standardowe menu = standard"),
                              QStringLiteral("Szerokie menu = wide")}));
        QCOMPARE(combo_values(view.startup_view_combo()),
                 (QStringList{QStringLiteral("Pulpit = dashboard"), QStringLiteral("Planer jadłospisów = planner"),
                              QStringLiteral("Magazyn = warehouse"), QStringLiteral("Zamówienia = orders"),
                              QStringLiteral("Kuchnia = kitchen")}));
        // The installed ones of four families, in their order, else the system font.
        QStringList expected;
        for (const QString& family : {QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
                                      QStringLiteral("Verdana")}) {
            if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
                expected.append(family + QStringLiteral(" = ") + family);
            }
        }
        if (expected.isEmpty()) {
            expected.append(QStringLiteral("Czcionka systemowa = Segoe UI"));
        }
        QCOMPARE(combo_values(view.font_combo()), expected);
        QCOMPARE(view.version_label()->text(), QStringLiteral("Vantorelle ") + QString::fromUtf8(APP_VERSION));
        QCOMPARE(view.update_status_label()->text(), QStringLiteral("Stan aktualizacji nie został jeszcze sprawdzony."));
        QCOMPARE(view.sync_now_button()->objectName(), QStringLiteral("primaryBtn"));
        QCOMPARE(view.export_directory_edit()->placeholderText(), QStringLiteral("Domyślny folder systemowy"));
    }

    // ---- loading ---------------------------------------------------------------

    void loading_is_not_an_edit()
    {
        write_raw(QStringLiteral("exports/directory"), QStringLiteral("/srv/dokumenty"));
        write_raw(QStringLiteral("exports/remember_last"), false);
        write_raw(QStringLiteral("exports/open_after"), QStringLiteral("folder"));
        write_raw(QStringLiteral("appearance/scale"), QStringLiteral("125"));
        write_raw(QStringLiteral("appearance/density"), QStringLiteral("comfortable"));
        write_raw(QStringLiteral("appearance/sidebar"), QStringLiteral("wide"));
        write_raw(QStringLiteral("appearance/alternating_rows"), false);
        write_raw(QStringLiteral("appearance/table_grid"), false);
        write_raw(QStringLiteral("application/startup_view"), QStringLiteral("kitchen"));
        write_raw(QStringLiteral("application/auto_updates"), false);

        SettingsView view;
        QVERIFY(!view.is_loading());
        QVERIFY(!view.is_dirty());
        QVERIFY(!view.save_button()->isEnabled());
        QCOMPARE(view.save_state_label()->text(), QString());
        QCOMPARE(view.export_directory_edit()->text(), QStringLiteral("/srv/dokumenty"));
        QVERIFY(!view.remember_last_box()->isChecked());
        QCOMPARE(view.open_after_combo()->currentData().toString(), QStringLiteral("folder"));
        QCOMPARE(view.scale_combo()->currentData().toString(), QStringLiteral("125"));
        QCOMPARE(view.density_combo()->currentData().toString(), QStringLiteral("comfortable"));
        QCOMPARE(view.sidebar_combo()->currentData().toString(), QStringLiteral("wide"));
        QVERIFY(!view.alternating_rows_box()->isChecked());
        QVERIFY(!view.table_grid_box()->isChecked());
        QCOMPARE(view.startup_view_combo()->currentData().toString(), QStringLiteral("kitchen"));
        QVERIFY(!view.auto_updates_box()->isChecked());
    }

    void stored_values_outside_the_choices_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("shown");
        // Values the preferences correct on read show their default; the
        // rest leave the combo on its first entry.
        QTest::newRow("after export") << QStringLiteral("exports/open_after") << QVariant(QStringLiteral("print"))
                                      << QStringLiteral("open_after") << QStringLiteral("ask");
        QTest::newRow("font") << QStringLiteral("appearance/font_family") << QVariant(QStringLiteral("Comic Sans MS"))
                              << QStringLiteral("font") << QStringLiteral("<first>");
        QTest::newRow("scale") << QStringLiteral("appearance/scale") << QVariant(QStringLiteral("150"))
                               << QStringLiteral("scale") << QStringLiteral("100");
        QTest::newRow("density") << QStringLiteral("appearance/density") << QVariant(QStringLiteral("huge"))
                                 << QStringLiteral("density") << QStringLiteral("standard");
        QTest::newRow("sidebar") << QStringLiteral("appearance/sidebar") << QVariant(42) << QStringLiteral("sidebar")
                                 << QStringLiteral("standard");
        QTest::newRow("start-up view") << QStringLiteral("application/startup_view")
                                       << QVariant(QStringLiteral("settings")) << QStringLiteral("startup")
                                       << QStringLiteral("dashboard");
    }

    void stored_values_outside_the_choices()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, combo);
        QFETCH(QString, shown);
        write_raw(key, stored);
        SettingsView view;
        const QMap<QString, QComboBox*> combos{{QStringLiteral("open_after"), view.open_after_combo()},
                                               {QStringLiteral("font"), view.font_combo()},
                                               {QStringLiteral("scale"), view.scale_combo()},
                                               {QStringLiteral("density"), view.density_combo()},
                                               {QStringLiteral("sidebar"), view.sidebar_combo()},
                                               {QStringLiteral("startup"), view.startup_view_combo()}};
        QComboBox* box = combos.value(combo);
        if (shown == QLatin1String("<first>")) {
            QCOMPARE(box->currentIndex(), 0);
        } else {
            QCOMPARE(box->currentData().toString(), shown);
        }
        QVERIFY(!view.is_dirty());
    }

    void meals_load_from_the_preferences()
    {
        app_config::set_active_meals({QStringLiteral("OBIAD"), QStringLiteral("SNIADANIE")});
        // Supper is counted with the previous day but is not in use.
        app_config::set_breakfast_meals({QStringLiteral("SNIADANIE"), QStringLiteral("KOLACJA")});
        SettingsView view;
        for (MealTypeEnum meal : ALL_MEAL_TYPES) {
            const QString name = meal_name(meal);
            const bool active = name == QLatin1String("OBIAD") || name == QLatin1String("SNIADANIE");
            const bool previous = name == QLatin1String("SNIADANIE") || name == QLatin1String("KOLACJA");
            QCOMPARE(view.active_box(meal)->isChecked(), active);
            QCOMPARE(view.previous_day_box(meal)->isChecked(), previous);
            QCOMPARE(view.previous_day_box(meal)->isEnabled(), active);
        }
        QVERIFY(!view.is_dirty());
        // The rows show the meals' display values, in the day's order.
        QStringList names;
        for (QLabel* label : view.findChildren<QLabel*>(QStringLiteral("mealName"))) {
            names.append(label->text());
        }
        QStringList expected;
        for (MealTypeEnum meal : ALL_MEAL_TYPES) {
            expected.append(meal_display(meal));
        }
        QCOMPARE(names, expected);
    }

    void activity_box_drives_the_previous_day_box()
    {
        SettingsView view;
        QCheckBox* active = view.active_box(MealTypeEnum::SNIADANIE);
        QCheckBox* previous = view.previous_day_box(MealTypeEnum::SNIADANIE);
        QVERIFY(active->isChecked() && previous->isChecked() && previous->isEnabled());
        active->click();
        QVERIFY(!previous->isChecked());
        QVERIFY(!previous->isEnabled());
        active->click();
        QVERIFY(previous->isEnabled());
        QVERIFY(!previous->isChecked());
    }

    // ---- change tracking -----------------------------------------------------------

    void every_edit_makes_the_view_dirty_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("and_back");
        const QStringList edits{QStringLiteral("open_after"),   QStringLiteral("scale"),
                                QStringLiteral("font"),         QStringLiteral("density"),
                                QStringLiteral("sidebar"),      QStringLiteral("startup"),
                                QStringLiteral("remember"),     QStringLiteral("alternating"),
                                QStringLiteral("grid"),         QStringLiteral("auto_updates"),
                                QStringLiteral("folder text"),  QStringLiteral("meal active"),
                                QStringLiteral("meal previous"), QStringLiteral("choose folder"),
                                QStringLiteral("clear folder")};
        for (const QString& edit : edits) {
            QTest::newRow(qPrintable(edit)) << edit << false;
        }
        // An edit undone by hand is still an edit until saved.
        for (const QString& edit : {QStringLiteral("remember"), QStringLiteral("meal previous"),
                                    QStringLiteral("density"), QStringLiteral("folder text")}) {
            QTest::newRow(qPrintable(edit + QStringLiteral(" and back"))) << edit << true;
        }
    }

    void every_edit_makes_the_view_dirty()
    {
        QFETCH(QString, edit);
        QFETCH(bool, and_back);
        app_config::set_export_preferences({{QStringLiteral("directory"), outside(QString())}});
        const QString chosen = outside(QStringLiteral("eksporty"));
        QDir().mkpath(chosen);

        SettingsView view;
        QVERIFY(!view.is_dirty());
        ModalScript script;
        const auto next_combo = [](QComboBox* combo) {
            if (combo->count() < 2) {
                // One installed font only: an entry the user cannot pick
                // is added so that the change can be made.
                combo->addItem(QStringLiteral("Tahoma"), QStringLiteral("Tahoma"));
            }
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        };
        const auto apply = [&](bool back) {
            if (edit == QLatin1String("open_after")) {
                back ? view.open_after_combo()->setCurrentIndex(0) : next_combo(view.open_after_combo());
            } else if (edit == QLatin1String("scale")) {
                next_combo(view.scale_combo());
            } else if (edit == QLatin1String("font")) {
                next_combo(view.font_combo());
            } else if (edit == QLatin1String("density")) {
                view.density_combo()->setCurrentIndex(back ? 1 : 0);
            } else if (edit == QLatin1String("sidebar")) {
                next_combo(view.sidebar_combo());
            } else if (edit == QLatin1String("startup")) {
                next_combo(view.startup_view_combo());
            } else if (edit == QLatin1String("remember")) {
                view.remember_last_box()->click();
            } else if (edit == QLatin1String("alternating")) {
                view.alternating_rows_box()->click();
            } else if (edit == QLatin1String("grid")) {
                view.table_grid_box()->click();
            } else if (edit == QLatin1String("auto_updates")) {
                view.auto_updates_box()->click();
            } else if (edit == QLatin1String("folder text")) {
                if (back) {
                    view.export_directory_edit()->setText(outside(QString()));
                } else {
                    QTest::keyClicks(view.export_directory_edit(), QStringLiteral("/x"));
                }
            } else if (edit == QLatin1String("meal active")) {
                view.active_box(MealTypeEnum::KOLACJA)->click();
            } else if (edit == QLatin1String("meal previous")) {
                view.previous_day_box(MealTypeEnum::OBIAD)->click();
            } else if (edit == QLatin1String("choose folder")) {
                script.file_dialog([chosen](QFileDialog* dialog) {
                    dialog->setDirectory(chosen);
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        name->clear();
                    }
                    static_cast<QDialog*>(dialog)->accept();
                });
                view.choose_directory_button()->click();
                QVERIFY(script.finished());
                QCOMPARE(script.file_dialogs.at(0).title, QStringLiteral("Wybierz domyślny folder eksportów"));
                QCOMPARE(script.file_dialogs.at(0).directory, QDir(outside(QString())).absolutePath());
                QCOMPARE(QDir::cleanPath(view.export_directory_edit()->text()), QDir::cleanPath(chosen));
            } else if (edit == QLatin1String("clear folder")) {
                view.clear_directory_button()->click();
                QCOMPARE(view.export_directory_edit()->text(), QString());
            }
        };
        apply(false);
        if (and_back) {
            apply(true);
        }
        QVERIFY(view.is_dirty());
        QVERIFY(view.save_button()->isEnabled());
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("Niezapisane zmiany"));
        QCOMPARE(label_color(view.save_state_label()), QStringLiteral("#b45309"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void cancelled_folder_dialog_changes_nothing()
    {
        app_config::set_export_preferences({{QStringLiteral("directory"), outside(QString())}});
        SettingsView view;
        ModalScript script;
        script.file_dialog(cancel_dialog());
        view.choose_directory_button()->click();
        QVERIFY(script.finished());
        QCOMPARE(view.export_directory_edit()->text(), outside(QString()));
        QVERIFY(!view.is_dirty());
    }

    // ---- saving -------------------------------------------------------------------------

    void save_writes_every_preference()
    {
        SettingsView view;
        QStringList order;
        connect(&view, &SettingsView::appearance_changed, this, [&order] { order.append(QStringLiteral("appearance")); });
        connect(&view, &SettingsView::application_preferences_changed, this,
                [&order] { order.append(QStringLiteral("application")); });

        view.active_box(MealTypeEnum::PODWIECZOREK)->click();
        view.previous_day_box(MealTypeEnum::DRUGIE_SNIADANIE)->click();
        view.previous_day_box(MealTypeEnum::OBIAD)->click();
        view.export_directory_edit()->setText(QStringLiteral("  /srv/jadlospisy  "));
        view.remember_last_box()->click();
        view.open_after_combo()->setCurrentIndex(view.open_after_combo()->findData(QStringLiteral("none")));
        view.scale_combo()->setCurrentIndex(view.scale_combo()->findData(QStringLiteral("90")));
        view.density_combo()->setCurrentIndex(view.density_combo()->findData(QStringLiteral("compact")));
        view.sidebar_combo()->setCurrentIndex(view.sidebar_combo()->findData(QStringLiteral("wide")));
        view.alternating_rows_box()->click();
        view.table_grid_box()->click();
        view.startup_view_combo()->setCurrentIndex(view.startup_view_combo()->findData(QStringLiteral("orders")));
        view.auto_updates_box()->click();

        view.save_button()->click();

        QCOMPARE(order, (QStringList{QStringLiteral("appearance"), QStringLiteral("application")}));
        QCOMPARE(app_config::active_meal_names(),
                 (QStringList{QStringLiteral("SNIADANIE"), QStringLiteral("DRUGIE_SNIADANIE"), QStringLiteral("OBIAD"),
                              QStringLiteral("KOLACJA"), QStringLiteral("KOLACJA_II")}));
        QCOMPARE(app_config::breakfast_meal_names(), (QStringList{QStringLiteral("SNIADANIE"), QStringLiteral("OBIAD")}));
        const QVariantMap exports = app_config::get_export_preferences();
        QCOMPARE(exports.value(QStringLiteral("directory")).toString(), QStringLiteral("/srv/jadlospisy"));
        QCOMPARE(exports.value(QStringLiteral("remember_last")).toBool(), false);
        QCOMPARE(exports.value(QStringLiteral("open_after")).toString(), QStringLiteral("none"));
        const QVariantMap look = app_config::get_appearance();
        QCOMPARE(look.value(QStringLiteral("scale")).toString(), QStringLiteral("90"));
        QCOMPARE(look.value(QStringLiteral("font_family")).toString(), view.font_combo()->currentData().toString());
        QCOMPARE(look.value(QStringLiteral("density")).toString(), QStringLiteral("compact"));
        QCOMPARE(look.value(QStringLiteral("sidebar")).toString(), QStringLiteral("wide"));
        QCOMPARE(look.value(QStringLiteral("alternating_rows")).toBool(), false);
        QCOMPARE(look.value(QStringLiteral("table_grid")).toBool(), false);
        const QVariantMap application = app_config::get_application_preferences();
        QCOMPARE(application.value(QStringLiteral("startup_view")).toString(), QStringLiteral("orders"));
        QCOMPARE(application.value(QStringLiteral("auto_updates")).toBool(), false);

        QVERIFY(!view.is_dirty());
        QVERIFY(!view.save_button()->isEnabled());
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("✓ Zapisano"));
        QCOMPARE(label_color(view.save_state_label()), QStringLiteral("#047857"));
        QCOMPARE(view.restart_notice_label()->text(), QStringLiteral("Zmiana skali zadziała po ponownym uruchomieniu."));
        QTRY_COMPARE_WITH_TIMEOUT(view.save_state_label()->text(), QString(), WAIT_MS);

        // The next start reads what was saved.
        SettingsView again;
        QCOMPARE(again.density_combo()->currentData().toString(), QStringLiteral("compact"));
        QVERIFY(!again.active_box(MealTypeEnum::PODWIECZOREK)->isChecked());
        QVERIFY(again.previous_day_box(MealTypeEnum::OBIAD)->isChecked());
        QVERIFY(!again.previous_day_box(MealTypeEnum::DRUGIE_SNIADANIE)->isChecked());
    }

    void an_edit_after_saving_keeps_its_notice()
    {
        SettingsView view;
        view.table_grid_box()->click();
        view.save_settings();
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("✓ Zapisano"));
        view.table_grid_box()->click();
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("Niezapisane zmiany"));
        QTest::qWait(SettingsView::SAVED_NOTICE_MS + 500);
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("Niezapisane zmiany"));
        QVERIFY(view.is_dirty());
    }

    void saving_without_an_active_meal_is_refused()
    {
        app_config::set_breakfast_meals({QStringLiteral("SNIADANIE")});
        SettingsView view;
        QSignalSpy appearance(&view, &SettingsView::appearance_changed);
        QSignalSpy application(&view, &SettingsView::application_preferences_changed);
        for (MealTypeEnum meal : ALL_MEAL_TYPES) {
            view.active_box(meal)->click();
        }
        view.density_combo()->setCurrentIndex(view.density_combo()->findData(QStringLiteral("compact")));
        view.show_category(2);

        ModalScript script;
        script.message_box(QStringLiteral("&OK"));
        view.save_button()->click();

        QCOMPARE(script.boxes.size(), 1);
        QCOMPARE(script.boxes.at(0).title, QStringLiteral("Brak aktywnych posiłków"));
        QCOMPARE(script.boxes.at(0).text, QStringLiteral("Pozostaw przynajmniej jeden aktywny posiłek."));
        QCOMPARE(script.boxes.at(0).icon, QMessageBox::Warning);
        QCOMPARE(view.current_category(), 0);
        QVERIFY(view.is_dirty());
        QVERIFY(view.save_button()->isEnabled());
        // Nothing written, not even the pages that were fine.
        QVERIFY(!app_config::settings()->contains(QStringLiteral("meals/active")));
        QCOMPARE(app_config::breakfast_meal_names(), QStringList{QStringLiteral("SNIADANIE")});
        QCOMPARE(app_config::get_appearance().value(QStringLiteral("density")).toString(), QStringLiteral("standard"));
        QCOMPARE(appearance.count(), 0);
        QCOMPARE(application.count(), 0);
    }

    void inactive_meal_is_never_a_breakfast_meal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stored inactive and previous-day") << QStringLiteral("stored");
        QTest::newRow("checked, then deactivated") << QStringLiteral("deactivated");
        QTest::newRow("deactivated and activated again") << QStringLiteral("reactivated");
    }

    void inactive_meal_is_never_a_breakfast_meal()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("stored")) {
            app_config::set_active_meals({QStringLiteral("SNIADANIE"), QStringLiteral("OBIAD")});
            app_config::set_breakfast_meals({QStringLiteral("SNIADANIE"), QStringLiteral("KOLACJA")});
        }
        SettingsView view;
        if (how == QLatin1String("stored")) {
            view.table_grid_box()->click();
        } else {
            view.previous_day_box(MealTypeEnum::KOLACJA)->click();
            QVERIFY(view.previous_day_box(MealTypeEnum::KOLACJA)->isChecked());
            view.active_box(MealTypeEnum::KOLACJA)->click();
            if (how == QLatin1String("reactivated")) {
                view.active_box(MealTypeEnum::KOLACJA)->click();
            }
        }
        view.save_settings();
        QVERIFY(!app_config::breakfast_meal_names().contains(QStringLiteral("KOLACJA")));
        QVERIFY(app_config::breakfast_meal_names().contains(QStringLiteral("SNIADANIE")));
        QCOMPARE(app_config::active_meal_names().contains(QStringLiteral("KOLACJA")), how == QLatin1String("reactivated"));
    }

    void restart_notice_follows_the_scale()
    {
        SettingsView view;
        QCOMPARE(view.restart_notice_label()->text(), QString());
        view.scale_combo()->setCurrentIndex(view.scale_combo()->findData(QStringLiteral("110")));
        view.save_settings();
        QCOMPARE(view.restart_notice_label()->text(), QStringLiteral("Zmiana skali zadziała po ponownym uruchomieniu."));
        QCOMPARE(label_color(view.restart_notice_label()), QStringLiteral("#b45309"));
        QCOMPARE(app_config::get_appearance().value(QStringLiteral("scale")).toString(), QStringLiteral("110"));

        // Saving again with 110 (another edit) clears it.
        view.table_grid_box()->click();
        view.save_settings();
        QCOMPARE(view.restart_notice_label()->text(), QString());
    }

    void unwritable_store_writes_nothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder in the file's place") << QStringLiteral("folder");
        QTest::newRow("read-only file") << QStringLiteral("read-only");
    }

    void unwritable_store_writes_nothing()
    {
        QFETCH(QString, how);
        write_raw(QStringLiteral("appearance/density"), QStringLiteral("standard"));
        const QString file = app_config::settings()->fileName();
        SettingsView view;
        QSignalSpy appearance(&view, &SettingsView::appearance_changed);
        view.density_combo()->setCurrentIndex(view.density_combo()->findData(QStringLiteral("compact")));
        view.active_box(MealTypeEnum::OBIAD)->click();

        const QByteArray before = file_bytes(file);
        if (how == QLatin1String("folder")) {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file));
        } else if (!make_read_only(file)) {
            QSKIP("A file cannot be made unwritable here.");
        }
        ModalScript script;
        script.message_box(QStringLiteral("&OK"));
        view.save_settings();
        if (how == QLatin1String("read-only")) {
            QCOMPARE(file_bytes(file), before);
            release_read_only(file);
        } else {
            QVERIFY(QFileInfo(file).isDir());
        }

        QCOMPARE(script.boxes.size(), 1);
        QCOMPARE(script.boxes.at(0).title, QStringLiteral("Nie udało się zapisać ustawień"));
        QVERIFY2(script.boxes.at(0).text.contains(QStringLiteral("nie zostały zapisane")),
                 qPrintable(script.boxes.at(0).text));
        QCOMPARE(script.boxes.at(0).icon, QMessageBox::Critical);
        QVERIFY(view.is_dirty());
        QCOMPARE(view.save_state_label()->text(), QStringLiteral("Niezapisane zmiany"));
        QCOMPARE(appearance.count(), 0);
        // Not a single key of the save reached the store.
        QCOMPARE(app_config::get_appearance().value(QStringLiteral("density")).toString(), QStringLiteral("standard"));
        QVERIFY(!app_config::settings()->contains(QStringLiteral("meals/active")));
    }

    // ---- documents --------------------------------------------------------------------

    void document_summary_data()
    {
        QTest::addColumn<QVariantMap>("facility");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing") << QVariantMap{} << QStringLiteral("Dane dokumentów nie zostały jeszcze uzupełnione.");
        QTest::newRow("address only") << QVariantMap{{QStringLiteral("address"), QStringLiteral("ul. Szpitalna 1")}}
                                      << QStringLiteral("Dane dokumentów nie zostały jeszcze uzupełnione.");
        QTest::newRow("all") << QVariantMap{{QStringLiteral("name"), QStringLiteral("Szpital Miejski")},
                                            {QStringLiteral("address"), QStringLiteral("ul. Szpitalna 1")},
                                            {QStringLiteral("unit"), QStringLiteral("Kuchnia centralna")},
                                            {QStringLiteral("dietitian"), QStringLiteral("mgr Anna Żak")}}
                             << QStringLiteral("Szpital Miejski · Kuchnia centralna · mgr Anna Żak");
        QTest::newRow("no unit") << QVariantMap{{QStringLiteral("name"), QStringLiteral("Szpital Miejski")},
                                                {QStringLiteral("dietitian"), QStringLiteral("mgr Anna Żak")}}
                                 << QStringLiteral("Szpital Miejski · mgr Anna Żak");
        QTest::newRow("person only") << QVariantMap{{QStringLiteral("dietitian"), QStringLiteral("mgr Anna Żak")}}
                                     << QStringLiteral("mgr Anna Żak");
    }

    void document_summary()
    {
        QFETCH(QVariantMap, facility);
        QFETCH(QString, summary);
        app_config::set_facility(facility);
        SettingsView view;
        QCOMPARE(view.document_summary_label()->text(), summary);
    }

    void facility_dialog_updates_the_summary_without_an_edit_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }

    void facility_dialog_updates_the_summary_without_an_edit()
    {
        QFETCH(bool, save);
        SettingsView view;
        ModalScript script;
        script.document_dialog([save](DocumentSettingsDialog* dialog) {
            dialog->field(QStringLiteral("name"))->setText(QStringLiteral("Szpital Wojewódzki"));
            dialog->field(QStringLiteral("unit"))->setText(QStringLiteral("Dietetyka"));
            if (save) {
                dialog->save_button()->click();
            } else {
                dialog->cancel_button()->click();
            }
        });
        view.edit_documents_button()->click();
        QVERIFY(script.finished());
        QCOMPARE(view.document_summary_label()->text(),
                 save ? QStringLiteral("Szpital Wojewódzki · Dietetyka")
                      : QStringLiteral("Dane dokumentów nie zostały jeszcze uzupełnione."));
        QVERIFY(!view.is_dirty());
        QVERIFY(!view.save_button()->isEnabled());
        QCOMPARE(app_config::get_facility().value(QStringLiteral("name")).toString(),
                 save ? QStringLiteral("Szpital Wojewódzki") : QString());
    }

    void showing_the_view_refreshes_it()
    {
        SettingsView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Powiatowy")}});
        app_config::set_sync_result(true, QStringLiteral("Zsynchronizowano"), QStringLiteral("02.03.2026, 10:15"));
        install_ready_configuration(QStringLiteral("kuchnia-pokaz"));
        view.hide();
        view.show();
        QCOMPARE(view.document_summary_label()->text(), QStringLiteral("Szpital Powiatowy"));
        QCOMPARE(view.last_sync_label()->text(), QStringLiteral("02.03.2026, 10:15"));
        QCOMPARE(view.cloud_status_label()->text(), QStringLiteral("● Chmura gotowa · projekt kuchnia-pokaz"));
    }

    // ---- cloud status ------------------------------------------------------------------

    void cloud_status_follows_the_configuration_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("tooltip_start");
        QTest::addColumn<QString>("button");
        QTest::newRow("none") << QString() << QStringLiteral("● Tryb lokalny · chmura wymaga konfiguracji")
                              << QStringLiteral("#b45309") << QStringLiteral("Nie znaleziono pliku firebase_config.json")
                              << QStringLiteral("  Skonfiguruj chmurę");
        QTest::newRow("ready") << QStringLiteral("ready") << QStringLiteral("● Chmura gotowa · projekt kuchnia-test")
                               << QStringLiteral("#047857") << QString() << QStringLiteral("  Zmień konfigurację");
        QTest::newRow("switched off")
            << QStringLiteral("{\"enabled\": false, \"project_id\": \"x\", \"service_account_path\": \"k.json\"}")
            << QStringLiteral("● Tryb lokalny · chmura wymaga konfiguracji") << QStringLiteral("#b45309")
            << QStringLiteral("Synchronizacja wyłączona (enabled=false w ") << QStringLiteral("  Skonfiguruj chmurę");
        QTest::newRow("wrong shape") << QStringLiteral("{\"enabled\": true, \"project_id\": 12}")
                                     << QStringLiteral("● Nie można sprawdzić konfiguracji chmury")
                                     << QStringLiteral("#b91c1c") << QString() << QStringLiteral("  Skonfiguruj chmurę");
    }

    void cloud_status_follows_the_configuration()
    {
        QFETCH(QString, config);
        QFETCH(QString, text);
        QFETCH(QString, color);
        QFETCH(QString, tooltip_start);
        QFETCH(QString, button);
        if (config == QLatin1String("ready")) {
            install_ready_configuration(QStringLiteral("kuchnia-test"));
        } else if (!config.isEmpty()) {
            QVERIFY(write_test_file(m_env->path(QStringLiteral("firebase_config.json")), config.toUtf8(), 0600));
        }
        SettingsView view;
        QCOMPARE(view.cloud_status_label()->text(), text);
        QCOMPARE(label_color(view.cloud_status_label()), color);
        QCOMPARE(view.cloud_status_label()->font().bold(), true);
        QCOMPARE(view.import_cloud_button()->text(), button);
        if (tooltip_start.isEmpty() && config == QLatin1String("ready")) {
            QCOMPARE(view.cloud_status_label()->toolTip(), QString());
        } else if (tooltip_start.isEmpty()) {
            QVERIFY(!view.cloud_status_label()->toolTip().isEmpty());
        } else {
            QVERIFY2(view.cloud_status_label()->toolTip().startsWith(tooltip_start),
                     qPrintable(view.cloud_status_label()->toolTip()));
        }
    }

    void sync_running_and_buttons()
    {
        SettingsView view;
        QSignalSpy sync(&view, &SettingsView::sync_requested);
        view.set_sync_running();
        QCOMPARE(view.cloud_status_label()->text(), QStringLiteral("● Synchronizacja w toku…"));
        QCOMPARE(label_color(view.cloud_status_label()), QStringLiteral("#0f766e"));
        view.sync_now_button()->click();
        QCOMPARE(sync.count(), 1);

        QStringList opened;
        view.set_folder_opener([&opened](const QString& dir) { opened.append(dir); });
        view.config_folder_button()->click();
        QCOMPARE(opened, QStringList{m_env->dataDir()});
    }

    void runtime_status_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("last_success");
        QTest::addColumn<QString>("pending");
        QTest::newRow("fresh") << true << QString() << QStringLiteral("0");
        QTest::newRow("waiting changes") << true << QStringLiteral("01.03.2026, 08:05") << QStringLiteral("6");
        QTest::newRow("unreadable database") << false << QString() << QStringLiteral("—");
    }

    void runtime_status()
    {
        QFETCH(bool, database);
        QFETCH(QString, last_success);
        QFETCH(QString, pending);
        const QString db_path = m_env->databasePath();
        QString error = run_sql_script(db_path, QStringLiteral("UPDATE products SET dirty = 0;"
                                                               "UPDATE diet_types SET dirty = 0;"
                                                               "UPDATE dishes SET dirty = 0;"
                                                               "UPDATE day_plan_sync SET dirty = 0;"
                                                               "UPDATE day_correction_sync SET dirty = 0;"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (pending == QLatin1String("6")) {
            // Two waiting rows in one table, one in each other; a clean row and
            // a waiting row of a table that is not synchronised do not count.
            error = run_sql_script(
                db_path,
                QStringLiteral("INSERT INTO products (name, dirty) VALUES ('Mleko', 1), ('Masło', 1), ('Chleb', 0);"
                               "INSERT INTO diet_types (ward_name, diet_name, dirty) VALUES ('A', 'Lekka', 1);"
                               "INSERT INTO dishes (name, dirty) VALUES ('Zupa', 1);"
                               "INSERT INTO day_plan_sync (date, diet_id, dirty) VALUES ('2026-03-01', 1, 1);"
                               "INSERT INTO day_correction_sync (date, dirty) VALUES ('2026-03-01', 1);"
                               "INSERT INTO sync_meta (collection, cursor) VALUES ('products', 'x');"));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        if (!database) {
            db::dispose_all();
            QVERIFY(QFile::remove(db_path));
            QVERIFY(QDir().mkpath(db_path)); // a folder where the file should be
        }
        if (!last_success.isEmpty()) {
            app_config::set_sync_result(true, QStringLiteral("Zsynchronizowano"), last_success);
        }
        const QStringList connections = QSqlDatabase::connectionNames();
        SettingsView view;
        QCOMPARE(view.last_sync_label()->text(),
                 last_success.isEmpty() ? QStringLiteral("Jeszcze nie synchronizowano") : last_success);
        QCOMPARE(view.pending_changes_label()->text(), pending);
        // Counted in a session of its own, closed afterwards. (A session
        // that fails to open leaves its name registered: not the view's.)
        if (database) {
            QCOMPARE(QSqlDatabase::connectionNames(), connections);
        }

        view.refresh_runtime_status(QStringLiteral("Zsynchronizowano 3 dokumenty"));
        QCOMPARE(view.cloud_status_label()->toolTip(), QStringLiteral("Zsynchronizowano 3 dokumenty"));
        const QString before = view.cloud_status_label()->toolTip();
        view.refresh_runtime_status();
        QCOMPARE(view.cloud_status_label()->toolTip(), before);
    }

    void runtime_status_shows_the_last_update_check_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("never") << QString() << QString()
                               << QStringLiteral("Stan aktualizacji nie został jeszcze sprawdzony.");
        QTest::newRow("with time") << QStringLiteral("Masz najnowszą wersję") << QStringLiteral("03.03.2026, 12:00")
                                   << QStringLiteral("Masz najnowszą wersję · 03.03.2026, 12:00");
        QTest::newRow("without time") << QStringLiteral("Dostępna wersja 2026.2.0") << QString()
                                      << QStringLiteral("Dostępna wersja 2026.2.0");
    }

    void runtime_status_shows_the_last_update_check()
    {
        QFETCH(QString, result);
        QFETCH(QString, checked);
        QFETCH(QString, shown);
        app_config::set_update_check_result(result, checked);
        SettingsView view;
        QCOMPARE(view.update_status_label()->text(), shown);
    }

    // ---- updates ------------------------------------------------------------------------

    void update_button_follows_support_and_checking_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unsupported") << false << false << false;
        QTest::newRow("unsupported, checking") << false << true << false;
        QTest::newRow("supported") << true << false << true;
        QTest::newRow("supported, checking") << true << true << false;
    }

    void update_button_follows_support_and_checking()
    {
        QFETCH(bool, supported);
        QFETCH(bool, checking);
        QFETCH(bool, enabled);
        SettingsView view;
        view.set_update_support(supported);
        QCOMPARE(view.updates_supported(), supported);
        QCOMPARE(view.check_updates_button()->isEnabled(), supported);
        if (!supported) {
            QCOMPARE(view.update_status_label()->text(),
                     QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        }
        view.set_update_status(QStringLiteral("Masz najnowszą wersję · 03.03.2026, 12:00"), checking);
        QCOMPARE(view.update_status_label()->text(), QStringLiteral("Masz najnowszą wersję · 03.03.2026, 12:00"));
        QCOMPARE(view.check_updates_button()->isEnabled(), enabled);
        // A refresh of the runtime status never re-enables a running check.
        app_config::set_update_check_result(QStringLiteral("Masz najnowszą wersję"), QStringLiteral("03.03.2026"));
        view.refresh_runtime_status();
        QCOMPARE(view.check_updates_button()->isEnabled(), enabled);
    }

    void check_button_asks_for_a_check()
    {
        SettingsView view;
        view.set_update_support(true);
        QSignalSpy check(&view, &SettingsView::update_check_requested);
        QString status_at_signal;
        bool enabled_at_signal = true;
        connect(&view, &SettingsView::update_check_requested, this, [&] {
            status_at_signal = view.update_status_label()->text();
            enabled_at_signal = view.check_updates_button()->isEnabled();
        });
        view.check_updates_button()->click();
        QCOMPARE(check.count(), 1);
        QCOMPARE(status_at_signal, QStringLiteral("Sprawdzanie dostępności aktualizacji…"));
        QVERIFY(!enabled_at_signal);
        view.set_update_status(QStringLiteral("Masz najnowszą wersję"));
        QVERIFY(view.check_updates_button()->isEnabled());
    }

    // ---- cloud configuration import ------------------------------------------------------

    void import_installs_the_configuration_and_its_key()
    {
        const QString source = make_import_source(QStringLiteral("pendrive"), config_json(QStringLiteral("kuchnia-szpital")),
                                                  key_bytes(QStringLiteral("kuchnia-szpital")));
        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        QString status_at_signal;
        connect(&view, &SettingsView::cloud_configuration_changed, this,
                [&] { status_at_signal = view.cloud_status_label()->text(); });
        ModalScript script;
        script.file_dialog(choose_file(source));
        script.message_box(QStringLiteral("Tak"));
        script.message_box(QStringLiteral("&OK"));
        view.import_cloud_button()->click();

        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(script.file_dialogs.at(0).title, QStringLiteral("Wybierz konfigurację Firebase"));
        QCOMPARE(script.file_dialogs.at(0).filters,
                 (QStringList{QStringLiteral("Konfiguracja Firebase (firebase_config.json)"),
                              QStringLiteral("Pliki JSON (*.json)")}));
        const SeenBox& trust = script.boxes.at(0);
        QCOMPARE(trust.title, QStringLiteral("Import konfiguracji chmury"));
        QCOMPARE(trust.text, QStringLiteral("Importuj konfigurację tylko na zaufanym komputerze. Prywatne pliki zostaną "
                                            "skopiowane do katalogu danych Vantorelle.\n\nCzy kontynuować?"));
        QCOMPARE(trust.default_button, QStringLiteral("Nie"));
        const SeenBox& done = script.boxes.at(1);
        QCOMPARE(done.title, QStringLiteral("Chmura włączona"));
        QCOMPARE(done.text, QStringLiteral("Konfiguracja projektu kuchnia-szpital została zainstalowana."));
        QCOMPARE(done.icon, QMessageBox::Information);

        QCOMPARE(changed.count(), 1);
        // The status was refreshed before the window heard of the change.
        QCOMPARE(status_at_signal, QStringLiteral("● Chmura gotowa · projekt kuchnia-szpital"));
        QCOMPARE(view.import_cloud_button()->text(), QStringLiteral("  Zmień konfigurację"));
        QCOMPARE(file_bytes(m_env->path(QStringLiteral("firebase-key.json"))), key_bytes(QStringLiteral("kuchnia-szpital")));
        QVERIFY(cloud_config::load_config(true).is_ready());
    }

    void import_stops_when_not_confirmed_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("file dialog cancelled") << QStringLiteral("file");
        QTest::newRow("answered no") << QStringLiteral("Nie");
        QTest::newRow("trust box closed") << QStringLiteral("close");
    }

    void import_stops_when_not_confirmed()
    {
        QFETCH(QString, step);
        const QString source = make_import_source(QStringLiteral("pendrive"), config_json(QStringLiteral("inny")),
                                                  key_bytes(QStringLiteral("inny")));
        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        ModalScript script;
        if (step == QLatin1String("file")) {
            script.file_dialog(cancel_dialog());
        } else {
            script.file_dialog(choose_file(source));
            script.message_box(step == QLatin1String("Nie") ? QStringLiteral("Nie") : QStringLiteral("<close>"));
        }
        view.import_cloud_configuration();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(data_dir_files().filter(QStringLiteral("firebase")), QStringList{});
    }

    void missing_key_is_asked_for_once()
    {
        // The configuration names a key that is not there, and none lies beside it.
        const QString source = make_import_source(QStringLiteral("tylko-konfiguracja"),
                                                  config_json(QStringLiteral("kuchnia-b"), QStringLiteral("brak.json")),
                                                  QByteArray());
        const QString key = outside(QStringLiteral("klucze/kuchnia-b.json"));
        QDir().mkpath(outside(QStringLiteral("klucze")));
        QVERIFY(write_test_file(key, key_bytes(QStringLiteral("kuchnia-b")), 0600));

        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        ModalScript script;
        script.file_dialog(choose_file(source));
        script.message_box(QStringLiteral("Tak"));
        script.file_dialog(choose_file(key));
        script.message_box(QStringLiteral("&OK"));
        view.import_cloud_configuration();

        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(script.file_dialogs.size(), 2);
        QCOMPARE(script.file_dialogs.at(1).title, QStringLiteral("Wybierz prywatny klucz Firebase"));
        QCOMPARE(script.file_dialogs.at(1).directory, QFileInfo(source).absolutePath());
        QCOMPARE(script.file_dialogs.at(1).filters, QStringList{QStringLiteral("Klucz Firebase (*.json)")});
        QCOMPARE(script.boxes.at(1).title, QStringLiteral("Chmura włączona"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(file_bytes(m_env->path(QStringLiteral("firebase-key.json"))), key_bytes(QStringLiteral("kuchnia-b")));
        QCOMPARE(view.cloud_status_label()->text(), QStringLiteral("● Chmura gotowa · projekt kuchnia-b"));
    }

    void a_wrong_key_chosen_for_a_missing_one_is_reported()
    {
        const QString source = make_import_source(QStringLiteral("tylko-konfiguracja"),
                                                  config_json(QStringLiteral("kuchnia-c")), QByteArray());
        const QString key = outside(QStringLiteral("obcy.json"));
        QVERIFY(write_test_file(key, key_bytes(QStringLiteral("obcy-projekt")), 0600));

        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        ModalScript script;
        script.file_dialog(choose_file(source));
        script.message_box(QStringLiteral("Tak"));
        script.file_dialog(choose_file(key));
        script.message_box(QStringLiteral("&OK"));
        view.import_cloud_configuration();

        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(script.boxes.at(1).title, QStringLiteral("Nie udało się włączyć chmury"));
        QCOMPARE(script.boxes.at(1).text, QStringLiteral("Konfiguracja i klucz Firebase dotyczą różnych projektów."));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(data_dir_files().filter(QStringLiteral("firebase")), QStringList{});
    }

    void cancelling_the_key_dialog_leaves_everything_as_it_was()
    {
        install_ready_configuration(QStringLiteral("kuchnia-a"));
        const QByteArray config_before = file_bytes(m_env->path(QStringLiteral("firebase_config.json")));
        const QByteArray key_before = file_bytes(m_env->path(QStringLiteral("firebase-key.json")));
        const QStringList files_before = data_dir_files();
        const QString source = make_import_source(QStringLiteral("tylko-konfiguracja"),
                                                  config_json(QStringLiteral("kuchnia-b")), QByteArray());

        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        ModalScript script;
        script.file_dialog(choose_file(source));
        script.message_box(QStringLiteral("Tak"));
        script.file_dialog(cancel_dialog());
        view.import_cloud_configuration();
        QTest::qWait(300); // an error box would have come by now

        QVERIFY(script.finished());
        QCOMPARE(script.file_dialogs.size(), 2);
        QCOMPARE(script.boxes.size(), 1); // the trust question only
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(file_bytes(m_env->path(QStringLiteral("firebase_config.json"))), config_before);
        QCOMPARE(file_bytes(m_env->path(QStringLiteral("firebase-key.json"))), key_before);
        QCOMPARE(data_dir_files(), files_before);
        QCOMPARE(view.cloud_status_label()->text(), QStringLiteral("● Chmura gotowa · projekt kuchnia-a"));
    }

    void import_failures_are_reported_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QStringLiteral("to nie jest JSON {") << key_bytes(QStringLiteral("p"))
                                  << QStringLiteral("Konfiguracja Firebase nie jest prawidłowym plikiem JSON.");
        QTest::newRow("no project") << QStringLiteral("{\"enabled\": true}") << key_bytes(QStringLiteral("p"))
                                    << QStringLiteral("Konfiguracja Firebase nie zawiera project_id.");
        QTest::newRow("key not a service account")
            << QStringLiteral("{\"enabled\": true, \"project_id\": \"p\"}")
            << QByteArray(R"({"type": "authorized_user", "client_id": "x", "refresh_token": "y"})")
            << QStringLiteral("Wybrany plik nie jest kluczem konta serwisowego Firebase.");
        QTest::newRow("key not JSON") << QStringLiteral("{\"enabled\": true, \"project_id\": \"p\"}")
                                      << QByteArray("-----BEGIN PRIVATE KEY-----\n")
                                      << QStringLiteral("Klucz Firebase nie jest prawidłowym plikiem JSON.");
        QTest::newRow("other project") << QStringLiteral("{\"enabled\": true, \"project_id\": \"p\"}")
                                       << key_bytes(QStringLiteral("q"))
                                       << QStringLiteral("Konfiguracja i klucz Firebase dotyczą różnych projektów.");
    }

    void import_failures_are_reported()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, key);
        QFETCH(QString, message);
        QDir().mkpath(outside(QStringLiteral("zle")));
        const QString source = outside(QStringLiteral("zle/firebase_config.json"));
        QVERIFY(write_test_file(source, config.toUtf8(), 0644));
        QVERIFY(write_test_file(outside(QStringLiteral("zle/firebase-key.json")), key, 0600));

        SettingsView view;
        QSignalSpy changed(&view, &SettingsView::cloud_configuration_changed);
        ModalScript script;
        script.file_dialog(choose_file(source));
        script.message_box(QStringLiteral("Tak"));
        script.message_box(QStringLiteral("&OK"));
        view.import_cloud_configuration();

        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(script.boxes.at(1).title, QStringLiteral("Nie udało się włączyć chmury"));
        QCOMPARE(script.boxes.at(1).text, message);
        QCOMPARE(script.boxes.at(1).icon, QMessageBox::Critical);
        QCOMPARE(changed.count(), 0);
        // Nothing half-written.
        QCOMPARE(data_dir_files().filter(QStringLiteral("firebase")), QStringList{});
        QCOMPARE(data_dir_files().filter(QStringLiteral(".vantorelle-")), QStringList{});
        QCOMPARE(view.cloud_status_label()->text(), QStringLiteral("● Tryb lokalny · chmura wymaga konfiguracji"));
    }

    // ---- inside the main window -------------------------------------------------------------

    void window_connects_the_five_signals()
    {
        MainWindow window;
        auto* view = new SettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, view,
                            {.set_update_support = [view](bool s) { view->set_update_support(s); },
                             .set_update_status =
                                 [view](const QString& text, bool checking) { view->set_update_status(text, checking); }});
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Without an update controller the view learns at once that updates
        // are not available, and a check request says so again.
        QVERIFY(!view->updates_supported());
        QVERIFY(!view->check_updates_button()->isEnabled());
        QCOMPARE(view->update_status_label()->text(),
                 QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        view->set_update_status(QStringLiteral("coś innego"));
        emit view->update_check_requested();
        QCOMPARE(view->update_status_label()->text(),
                 QStringLiteral("Aktualizacje są niedostępne w tym wariancie aplikacji."));
        QVERIFY(!view->check_updates_button()->isEnabled());

        // "Synchronizuj teraz" with no cloud configured opens the settings,
        // which show why.
        window.switch_view(MainWindow::VIEW_PLANNER);
        view->sync_now_button()->click();
        QCOMPARE(window.current_view_index(), MainWindow::VIEW_SETTINGS);
        QCOMPARE(view->cloud_status_label()->text(), QStringLiteral("● Tryb lokalny · chmura wymaga konfiguracji"));

        // A changed configuration reaches the window's synchronisation: an
        // unreadable one leaves the window working locally.
        {
            QFile broken(QDir(m_env->dataDir()).filePath(QStringLiteral("firebase_config.json")));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("[]");
        }
        emit view->cloud_configuration_changed();
        QCOMPARE(window.sync_status_label()->text(), QStringLiteral("Tryb lokalny (bez chmury)"));
        QVERIFY(!window.sync_button()->isEnabled());
        QVERIFY(QFile::remove(QDir(m_env->dataDir()).filePath(QStringLiteral("firebase_config.json"))));

        // Saving reaches the window (no update timer to start without a controller).
        view->sidebar_combo()->setCurrentIndex(view->sidebar_combo()->findData(QStringLiteral("wide")));
        view->save_button()->click();
        QCOMPARE(window.sidebar()->width(), 282);

        // An update controller arriving later tells the view.
        window.set_updates_supported(true);
        QVERIFY(view->check_updates_button()->isEnabled());
    }

    // Saving density, sidebar width and scale in the real settings view of
    // a real window reaches a view installed before, at once (the scale at
    // the next start).
    void saved_appearance_reaches_installed_views()
    {
        QByteArray scale_factor = qgetenv("QT_SCALE_FACTOR");
        MainWindow window;
        auto* products_like = new QWidget;
        auto* kept = new QTableWidget(4, 2, products_like);
        kept->verticalHeader()->setDefaultSectionSize(40);
        auto* products_layout = new QVBoxLayout(products_like);
        products_layout->addWidget(kept);
        appearance::keep_row_heights(products_like);
        window.install_view(MainWindow::VIEW_PRODUCTS, products_like);

        auto* planner_like = new QWidget;
        auto* table = new QTableWidget(4, 2, planner_like);
        auto* combo = new QComboBox(planner_like);
        combo->addItems({QStringLiteral("Śniadanie"), QStringLiteral("Obiad")});
        auto* planner_layout = new QVBoxLayout(planner_like);
        planner_layout->addWidget(table);
        planner_layout->addWidget(combo);
        window.install_view(MainWindow::VIEW_PLANNER, planner_like);

        auto* view = new SettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, view);
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.sidebar()->width(), 240);
        QCOMPARE(table->rowHeight(0), 34);

        window.switch_view(MainWindow::VIEW_SETTINGS);
        view->show_category(2);
        view->scale_combo()->setCurrentIndex(view->scale_combo()->findData(QStringLiteral("110")));
        view->density_combo()->setCurrentIndex(view->density_combo()->findData(QStringLiteral("compact")));
        view->sidebar_combo()->setCurrentIndex(view->sidebar_combo()->findData(QStringLiteral("wide")));
        view->alternating_rows_box()->setChecked(false);
        view->table_grid_box()->setChecked(false);
        view->save_button()->click();
        QCoreApplication::processEvents();

        QCOMPARE(window.sidebar()->width(), 282);
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 26);
        QCOMPARE(table->rowHeight(0), 26);
        QVERIFY(!table->alternatingRowColors());
        QVERIFY(!table->showGrid());
        QVERIFY(combo->view()->styleSheet().contains(QStringLiteral("min-height: 30px")));
        for (QPushButton* button : window.navigation_buttons()) {
            QVERIFY2(button->height() >= 36, qPrintable(QString::number(button->height())));
        }
        // The products view keeps its own rows but takes the rest.
        QCOMPARE(kept->rowHeight(0), 40);
        QVERIFY(!kept->showGrid());
        // The scale waits for the next start: stored, announced, not applied now.
        QCOMPARE(app_config::get_appearance().value(QStringLiteral("scale")).toString(), QStringLiteral("110"));
        QCOMPARE(view->restart_notice_label()->text(), QStringLiteral("Zmiana skali zadziała po ponownym uruchomieniu."));
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), scale_factor);
    }

    // Pictures of every page for a look by eye when VANTORELLE_SCREENSHOT_DIR
    // is set; otherwise skipped.
    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1440x900") << QSize(1440, 900);
        QTest::newRow("1100x700") << QSize(1100, 700);
    }

    void screenshots()
    {
        QFETCH(QSize, size);
        const QString dir = qEnvironmentVariable("VANTORELLE_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            QSKIP("VANTORELLE_SCREENSHOT_DIR not set");
        }
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Specjalistyczny im. św. Łukasza")},
                                  {QStringLiteral("unit"), QStringLiteral("Kuchnia centralna")},
                                  {QStringLiteral("dietitian"), QStringLiteral("mgr Żaneta Wiśniewska")}});
        app_config::set_sync_result(true, QStringLiteral("Zsynchronizowano"), QStringLiteral("02.03.2026, 10:15"));
        MainWindow window;
        auto* view = new SettingsView;
        window.install_view(MainWindow::VIEW_SETTINGS, view,
                            {.set_update_support = [view](bool s) { view->set_update_support(s); }});
        window.switch_view(MainWindow::VIEW_SETTINGS);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int page = 0; page < SettingsView::CATEGORIES().size(); ++page) {
            view->show_category(page);
            if (page == 1) {
                view->table_grid_box()->click(); // show the dirty state once
            }
            QTest::qWait(50);
            const QString file = QStringLiteral("%1/settings_%2x%3_%4_%5.png")
                                     .arg(dir)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(page)
                                     .arg(SettingsView::CATEGORIES().at(page).key);
            QVERIFY(window.grab().save(file));
        }
    }
};

QTEST_MAIN(TestSettingsView)
#include "test_settings_view.moc"
