/*
 * Drives the export helpers in exports against a scratch environment that init creates fresh for
 * each test and cleanup discards. Preferences are seeded through app_config or written raw into
 * the settings store. The test then calls preferred_directory, initial_path, remember_path,
 * notify_saved, choose_save_file or choose_directory and reads back what was stored. Message boxes
 * and file dialogs are answered by helpers armed before the call that opens them, because those
 * calls block until the modal closes. A UrlRecorder takes over file URLs from the desktop, so
 * opening a file or folder is recorded instead of launched.
 */
#include "core/shell/app_config.h"
#include "gui/shell/export_dialogs.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include <memory>

using vantorelle::testing::TestEnvironment;
namespace app_config = vantorelle::app_config;
namespace exports = vantorelle::export_preferences;

// Stands in for the desktop: records what would have been opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Local paths in the order the desktop services handed them over; init clears the list so each
    // test starts empty.
    QStringList opened;
    // QDesktopServices reaches the handler by the method name given to setUrlHandler, so it must
    // be invokable through the meta-object system. toLocalFile turns the URL back into a path that
    // can be compared with the ones the test made.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url.toLocalFile()); }
};

class TestExportDialogs : public QObject {
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so settings and files never carry over from one test
    // row into the next.
    std::unique_ptr<TestEnvironment> m_env;
    // Receives file-scheme URLs in every test; it lives as long as the test object and outlasts
    // each environment.
    UrlRecorder m_desktop;

    QString make_dir(const QString& name) const
    {
        const QString path = m_env->path(name);
        QDir().mkpath(path);
        return path;
    }

    // Creates the parent folders first, since QFile cannot open a file in a folder that does not
    // exist. It then writes a one-line PDF header so the path names a real, non-empty file; an
    // existing file is truncated.
    QString make_file(const QString& relative) const
    {
        const QString path = m_env->path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("%PDF-1.4\n");
        }
        return path;
    }

    // Merges the given keys over the stored export preferences, so a row that sets only
    // remember_last keeps whatever directory is already stored. For example, {remember_last:
    // false} over {directory: D, remember_last: true} stores {directory: D, remember_last: false}.
    static void set_export(const QVariantMap& data)
    {
        QVariantMap merged = app_config::get_export_preferences();
        for (auto it = data.begin(); it != data.end(); ++it) {
            merged.insert(it.key(), it.value());
        }
        app_config::set_export_preferences(merged);
    }

    // Bypasses the typed app_config setters so a test can store values they would never write.
    // sync flushes the store so code reading it afterwards sees the value.
    static void write_raw(const QString& key, const QVariant& value)
    {
        auto store = app_config::settings();
        store->setValue(key, value);
        store->sync();
    }

private slots:
    // The handler is installed per test, after the recorder's list has been cleared.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_desktop.opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
    }

    void cleanup()
    {
        // Removes the handler before the environment goes, so no file URL reaches the recorder
        // between tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_env.reset();
    }

    // Encodes the fallback order. The last folder counts only while remember_last is on and the
    // folder exists on disk; next comes the configured default if it exists; otherwise there is
    // nothing. The last row keeps the last folder on disk to show that it is ignored when not
    // remembering.
    void preferred_directory_picks_the_first_existing_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("last_exists");
        QTest::addColumn<bool>("default_exists");
        QTest::addColumn<QString>("expected"); // "last", "default" or empty
        QTest::newRow("remember, both exist") << true << true << true << QStringLiteral("last");
        QTest::newRow("remember, last deleted") << true << false << true << QStringLiteral("default");
        QTest::newRow("remember, neither exists") << true << false << false << QString();
        QTest::newRow("not remembering") << false << true << true << QStringLiteral("default");
        QTest::newRow("not remembering, no default") << false << true << false << QString();
    }

    void preferred_directory_picks_the_first_existing()
    {
        QFETCH(bool, remember);
        QFETCH(bool, last_exists);
        QFETCH(bool, default_exists);
        QFETCH(QString, expected);
        // Both paths are stored in every row; only their existence on disk varies, so the choice
        // rests on existence checks.
        const QString last = m_env->path(QStringLiteral("ostatni"));
        const QString fallback = m_env->path(QStringLiteral("eksport"));
        if (last_exists) {
            QDir().mkpath(last);
        }
        if (default_exists) {
            QDir().mkpath(fallback);
        }
        set_export({{QStringLiteral("directory"), fallback}, {QStringLiteral("remember_last"), remember}});
        app_config::set_last_export_directory(last);

        // Maps the row's label to the path it names; an empty string stands for no preferred
        // folder.
        const QString wanted = expected == QLatin1String("last") ? last
                               : expected == QLatin1String("default") ? fallback
                                                                      : QString();
        QCOMPARE(exports::preferred_directory(), wanted);
        const QString name = QStringLiteral("Kuchnia_2026-03-01.pdf");
        // initial_path joins the suggested name onto the preferred folder, e.g.
        // <env>/eksport/Kuchnia_2026-03-01.pdf, and returns the bare name when there is no folder.
        QCOMPARE(exports::initial_path(name), wanted.isEmpty() ? name : QDir(wanted).filePath(name));
    }

    // A file path remembers its parent folder and a folder path remembers itself. With
    // remember_last off, or with an empty path, the stored folder stays as it was.
    void remember_path_stores_the_folder_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("given");     // relative to the data dir; "" for empty
        QTest::addColumn<QString>("remembered"); // relative; "-" for unchanged
        QTest::newRow("file") << true << QStringLiteral("wydruki/magazyn.pdf") << QStringLiteral("wydruki");
        QTest::newRow("folder") << true << QStringLiteral("wydruki") << QStringLiteral("wydruki");
        QTest::newRow("not remembering") << false << QStringLiteral("wydruki/magazyn.pdf") << QStringLiteral("-");
        QTest::newRow("empty path") << true << QString() << QStringLiteral("-");
    }

    void remember_path_stores_the_folder()
    {
        QFETCH(bool, remember);
        QFETCH(QString, given);
        QFETCH(QString, remembered);
        // The file is created in every row, so the file and folder rows both point at things that
        // exist.
        make_file(QStringLiteral("wydruki/magazyn.pdf"));
        const QString before = make_dir(QStringLiteral("poprzedni"));
        set_export({{QStringLiteral("remember_last"), remember}});
        app_config::set_last_export_directory(before);

        // An empty given is passed as a null QString rather than as a path built from the
        // environment.
        exports::remember_path(given.isEmpty() ? QString() : m_env->path(given));
        // The expected folder goes through cleanPath to match the normalised stored form; "-"
        // means the folder set before the call.
        QCOMPARE(app_config::last_export_directory(),
                 remembered == QLatin1String("-") ? before : QDir::cleanPath(m_env->path(remembered)));
    }

    // Rows cover the modes file, folder, none and ask. They also cover a stored text that is none
    // of these and an absent key, and both behave like ask. With several files the saved path is
    // the folder, so file mode opens the folder and the ask box drops its open-file button.
    void notify_saved_follows_the_mode_data()
    {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("click");       // button to press in the box; "" when no box is expected
        QTest::addColumn<QStringList>("buttons"); // the box's buttons
        QTest::addColumn<QString>("opened");      // "file", "folder" or ""

        const QStringList ask{QStringLiteral("Otwórz plik"), QStringLiteral("Otwórz folder"), QStringLiteral("OK")};
        const QStringList ask_multiple{QStringLiteral("Otwórz folder"), QStringLiteral("OK")};
        QTest::newRow("file") << QVariant(QStringLiteral("file")) << false << QString() << QStringList{}
                              << QStringLiteral("file");
        QTest::newRow("file, several files") << QVariant(QStringLiteral("file")) << true << QString() << QStringList{}
                                             << QStringLiteral("folder");
        QTest::newRow("folder") << QVariant(QStringLiteral("folder")) << false << QString() << QStringList{}
                                << QStringLiteral("folder");
        QTest::newRow("folder, several files") << QVariant(QStringLiteral("folder")) << true << QString() << QStringList{}
                                               << QStringLiteral("folder");
        QTest::newRow("none") << QVariant(QStringLiteral("none")) << false << QStringLiteral("OK")
                              << QStringList{QStringLiteral("OK")} << QString();
        QTest::newRow("ask, open file") << QVariant(QStringLiteral("ask")) << false << QStringLiteral("Otwórz plik") << ask
                                        << QStringLiteral("file");
        QTest::newRow("ask, open folder") << QVariant(QStringLiteral("ask")) << false << QStringLiteral("Otwórz folder")
                                          << ask << QStringLiteral("folder");
        QTest::newRow("ask, OK") << QVariant(QStringLiteral("ask")) << false << QStringLiteral("OK") << ask << QString();
        // The helper gets "(escape)" in place of a button label; the row expects the box to be
        // shown and nothing to be opened.
        QTest::newRow("ask, closed") << QVariant(QStringLiteral("ask")) << false << QStringLiteral("(escape)") << ask
                                     << QString();
        QTest::newRow("ask, several files") << QVariant(QStringLiteral("ask")) << true << QStringLiteral("Otwórz folder")
                                            << ask_multiple << QStringLiteral("folder");
        QTest::newRow("unknown mode asks") << QVariant(QStringLiteral("open")) << false << QStringLiteral("Otwórz plik")
                                           << ask << QStringLiteral("file");
        QTest::newRow("unset mode asks") << QVariant() << false << QStringLiteral("OK") << ask << QString();
    }

    void notify_saved_follows_the_mode()
    {
        QFETCH(QVariant, mode);
        QFETCH(bool, multiple);
        QFETCH(QString, click);
        QFETCH(QStringList, buttons);
        QFETCH(QString, opened);
        if (mode.isValid()) {
            // Written directly: the store may hold any text.
            write_raw(QStringLiteral("exports/open_after"), mode);
        }
        // The folder name contains a space and a non-ASCII letter, so the recorded paths also
        // check the round trip through a file URL.
        const QString folder = make_dir(QStringLiteral("Jadłospisy 2026"));
        const QString file = make_file(QStringLiteral("Jadłospisy 2026/Magazyn_2026-03-01.pdf"));
        const QString path = multiple ? folder : file;

        // Armed before notify_saved because the box runs modally inside that call; without the
        // helper, a row that expects a box would block.
        std::shared_ptr<vantorelle::testing::SeenMessage> seen;
        if (!click.isEmpty()) {
            seen = vantorelle::testing::click_in_next_message_box(click);
        }
        QWidget parent;
        exports::notify_saved(&parent, path, QStringLiteral("Eksport magazynu"), multiple);

        if (seen) {
            QVERIFY(seen->shown);
            QCOMPARE(seen->title, QStringLiteral("Eksport magazynu"));
            QCOMPARE(seen->text, QStringLiteral("Zapisano:\n") + path);
            QCOMPARE(seen->icon, QMessageBox::Information);
            QCOMPARE(seen->buttons, buttons);
        } else {
            // When no box is expected, none may be left open after the call.
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
        const QStringList expected = opened == QLatin1String("file")     ? QStringList{file}
                                     : opened == QLatin1String("folder") ? QStringList{folder}
                                                                         : QStringList{};
        QCOMPARE(m_desktop.opened, expected);
    }

    // With no title argument the box uses a default title. Mode none keeps the box down to a
    // single OK button, which the helper presses.
    void notify_saved_default_title()
    {
        write_raw(QStringLiteral("exports/open_after"), QStringLiteral("none"));
        const QString file = make_file(QStringLiteral("a.pdf"));
        auto seen = vantorelle::testing::click_in_next_message_box(QStringLiteral("OK"));
        exports::notify_saved(nullptr, file);
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Plik zapisany"));
    }

    void save_dialog_starts_in_preferred_folder_and_remembers_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("accept");
        QTest::newRow("remember, saved") << true << true;
        QTest::newRow("not remembering, saved") << false << true;
        QTest::newRow("cancelled") << true << false;
    }

    void save_dialog_starts_in_preferred_folder_and_remembers()
    {
        QFETCH(bool, remember);
        QFETCH(bool, accept);
        const QString start = make_dir(QStringLiteral("eksport"));
        const QString target_dir = make_dir(QStringLiteral("inne"));
        set_export({{QStringLiteral("directory"), start}, {QStringLiteral("remember_last"), remember}});
        const QString target = QDir(target_dir).filePath(QStringLiteral("Kuchnia.pdf"));

        QString seen_directory;
        QString seen_title;
        // The answer runs once the dialog is up, and it records where the dialog started before
        // changing anything.
        vantorelle::testing::answer_next_modal<QFileDialog>([&](QFileDialog* dialog) {
            seen_directory = dialog->directory().absolutePath();
            seen_title = dialog->windowTitle();
            if (accept) {
                dialog->selectFile(target);
                // QFileDialog::accept is protected, so the call goes through the public
                // QDialog::accept; because it is virtual, the file dialog's own accept still runs.
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        const QString chosen =
            exports::choose_save_file(nullptr, QStringLiteral("Zapisz arkusz kuchni"), QStringLiteral("Kuchnia.pdf"),
                                      QStringLiteral("PDF (*.pdf)"));
        QCOMPARE(seen_title, QStringLiteral("Zapisz arkusz kuchni"));
        QCOMPARE(seen_directory, QDir(start).absolutePath());
        QCOMPARE(chosen, accept ? target : QString());
        // The fresh environment holds no last folder, so a cancel, or remember_last off, leaves it
        // empty. An accepted save stores the folder of the chosen file.
        QCOMPARE(app_config::last_export_directory(), accept && remember ? QDir::cleanPath(target_dir) : QString());
    }

    void folder_dialog_starts_in_preferred_folder_and_remembers()
    {
        // With remember_last on and the last folder present, the dialog opens in the last folder
        // rather than the configured default.
        const QString last = make_dir(QStringLiteral("ostatni"));
        const QString other = make_dir(QStringLiteral("jadlospisy"));
        set_export({{QStringLiteral("remember_last"), true}});
        app_config::set_last_export_directory(last);

        QString seen_directory;
        vantorelle::testing::answer_next_modal<QFileDialog>([&](QFileDialog* dialog) {
            seen_directory = dialog->directory().absolutePath();
            // Entering the folder and confirming with nothing selected
            // chooses that folder.
            dialog->setDirectory(other);
            // Guarded so the answer still accepts when the dialog has no child of this name.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                edit->clear();
            }
            static_cast<QDialog*>(dialog)->accept();
        });
        const QString chosen = exports::choose_directory(nullptr, QStringLiteral("Wybierz folder"));
        QCOMPARE(seen_directory, QDir(last).absolutePath());
        QCOMPARE(QDir::cleanPath(chosen), QDir::cleanPath(other));
        // Choosing a folder remembers the folder itself, not its parent.
        QCOMPARE(app_config::last_export_directory(), QDir::cleanPath(other));
    }
};

QTEST_MAIN(TestExportDialogs)
#include "test_export_dialogs.moc"
