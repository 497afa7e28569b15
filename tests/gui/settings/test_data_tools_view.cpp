// The data tools view in both forms: its layout and texts, and the backup
// and restore actions driven through their dialogs and message boxes, with
// the files they leave behind.

#include "support/db/db_fixtures.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include "core/database/connection.h"
#include "core/database/data_tools.h"
#include "core/database/migrations.h"
#include "gui/settings/data_tools_view.h"
#include "gui/settings/tool_card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace vantorelle;
using namespace vantorelle::testing;
using vantorelle::settings::DataToolsView;
using vantorelle::settings::ToolCard;

namespace {

void make_database(const QString& path, const QString& marker)
{
    db::init_db(path);
    const QString error = run_sql_script(
        path, QStringLiteral("INSERT INTO products (name, uid) VALUES ('%1', 'p-%1');"
                             "INSERT INTO diet_types (ward_name, diet_name, uid) VALUES ('KPZ', 'Dieta %1', 'd-%1');"
                             "PRAGMA journal_mode=DELETE;")
                  .arg(marker));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QStringList product_names(const QString& path)
{
    return query_rows(path, QStringLiteral("SELECT name FROM products ORDER BY id"));
}

// What the view asked the save dialog.
struct SaveRequest {
    int calls = 0;
    QString title;
    QString proposed;
    QString filter;
};

// Answers a message box, records it, and then (optionally) the next one.
void answer_boxes(const QStringList& buttons, std::shared_ptr<QList<SeenMessage>> seen)
{
    if (buttons.isEmpty())
        return;
    answer_next_modal<QMessageBox>([buttons, seen](QMessageBox* box) {
        SeenMessage message;
        message.shown = true;
        message.title = box->windowTitle();
        message.text = box->text();
        message.informative = box->informativeText();
        message.icon = box->icon();
        if (box->defaultButton() != nullptr)
            message.default_button = box->defaultButton()->text();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            message.buttons << button->text();
            if (button->text() == buttons.first())
                target = button;
        }
        seen->append(message);
        answer_boxes(buttons.mid(1), seen);
        if (target != nullptr)
            target->click();
        else
            box->reject();
    });
}

// A session of the application on another thread (the synchronisation
// worker), open until the object goes.
class ThreadHolder : public QThread {
public:
    explicit ThreadHolder(const QString& path) : m_path(path) {}
    ~ThreadHolder() override
    {
        m_stop = true;
        wait(60000);
    }
    bool ready() const { return m_ready; }

protected:
    void run() override
    {
        db::Session session(m_path);
        session.exec(QStringLiteral("INSERT INTO products (name) VALUES ('z synchronizacji')"));
        m_ready = true;
        while (!m_stop)
            msleep(20);
    }

private:
    QString m_path;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
};

} // namespace

class TestDataToolsView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void forms_data();
    void forms();
    void location_without_a_database_path();
    void open_data_folder();

    void backup_writes_the_chosen_file_data();
    void backup_writes_the_chosen_file();
    void backup_cancelled();
    void backup_without_a_database();
    void backup_failure();

    void restore_refuses_a_bad_file_data();
    void restore_refuses_a_bad_file();
    void restore_confirmation_cancelled();
    void restore_replaces_the_database();
    void restore_failure_while_the_database_is_in_use();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DataToolsView> m_view;
    SaveRequest m_save;
    QString m_chosen;       // what the file dialogs answer
    int m_open_calls = 0;   // open-file dialog
    QStringList m_opened_folders;

    void make_view(bool embedded);
};

void TestDataToolsView::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_save = {};
    m_chosen.clear();
    m_open_calls = 0;
    m_opened_folders.clear();
}

void TestDataToolsView::cleanup()
{
    // Answers a test scheduled but did not need must not answer the next
    // test's boxes (their pollers are the timers parented to the app).
    for (QTimer* poller : qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        delete poller;
    m_view.reset();
    m_env.reset();
}

void TestDataToolsView::make_view(bool embedded)
{
    m_view = std::make_unique<DataToolsView>(embedded);
    m_view->set_save_file_chooser([this](QWidget*, const QString& title, const QString& proposed, const QString& filter) {
        ++m_save.calls;
        m_save.title = title;
        m_save.proposed = proposed;
        m_save.filter = filter;
        return m_chosen;
    });
    m_view->set_open_file_chooser([this](QWidget*, const QString& title, const QString& filter) {
        ++m_open_calls;
        if (title != QStringLiteral("Wybierz kopię zapasową") || filter != QStringLiteral("Baza SQLite (*.db)"))
            return QString();
        return m_chosen;
    });
    m_view->set_folder_opener([this](const QString& dir) { m_opened_folders << dir; });
}

void TestDataToolsView::forms_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("title_px");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("embedded") << true << QMargins(0, 0, 8, 4) << 14 << QString() << "Dane i bezpieczeństwo" << 20
                              << "Zarządzaj lokalną bazą i kopiami zapasowymi. Operacje przywracania są dodatkowo "
                                 "zabezpieczone.";
    QTest::newRow("stand-alone") << false << QMargins(32, 28, 32, 28) << 18 << "ADMINISTRACJA"
                                 << "Narzędzia i bezpieczeństwo danych" << 26
                                 << "Operacje serwisowe związane z lokalną bazą danych aplikacji.";
}

void TestDataToolsView::forms()
{
    QFETCH(bool, embedded);
    QFETCH(QMargins, margins);
    QFETCH(int, spacing);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(int, title_px);
    QFETCH(QString, subtitle);
    make_view(embedded);
    DataToolsView& view = *m_view;

    QCOMPARE(view.embedded(), embedded);
    QCOMPARE(view.layout()->contentsMargins(), margins);
    QCOMPARE(view.layout()->spacing(), spacing);
    if (caption.isEmpty())
        QVERIFY(view.caption_label() == nullptr);
    else
        QCOMPARE(view.caption_label()->text(), caption);
    QCOMPARE(view.title_label()->text(), title);
    QVERIFY2(view.title_label()->styleSheet().contains(QStringLiteral("font-size: %1px").arg(title_px)),
             qPrintable(view.title_label()->styleSheet()));
    QCOMPARE(view.subtitle_label()->text(), subtitle);

    QCOMPARE(view.location_label()->text(),
             QStringLiteral("Lokalna baza danych: ") + QDir::toNativeSeparators(m_env->databasePath()));
    QCOMPARE(view.open_folder_button()->text(), QStringLiteral("Otwórz folder danych"));

    const QList<ToolCard*> cards = view.findChildren<ToolCard*>();
    QCOMPARE(cards.size(), 2);
    for (ToolCard* card : cards) {
        QCOMPARE(card->objectName(), QStringLiteral("toolCard"));
        QCOMPARE(card->tile_label()->size(), QSize(42, 42));
    }
    QCOMPARE(view.backup_card()->title_label()->text(), QStringLiteral("Utwórz kopię zapasową"));
    QCOMPARE(view.backup_card()->description_label()->text(),
             QStringLiteral("Zapisuje kompletną kopię lokalnej bazy do wskazanego pliku .db."));
    QCOMPARE(view.backup_button()->text(), QStringLiteral("  Utwórz kopię"));
    QCOMPARE(view.backup_button()->objectName(), QStringLiteral("primaryBtn"));
    QVERIFY(!view.backup_button()->icon().isNull());
    QVERIFY(view.backup_card()->isAncestorOf(view.backup_button()));
    QCOMPARE(view.restore_card()->title_label()->text(), QStringLiteral("Przywróć dane z kopii"));
    QCOMPARE(view.restore_card()->description_label()->text(),
             QStringLiteral("Zastępuje bieżącą bazę. Przed przywróceniem Vantorelle automatycznie zachowa dodatkową "
                            "kopię bezpieczeństwa."));
    QCOMPARE(view.restore_button()->text(), QStringLiteral("  Przywróć kopię"));
    QVERIFY(!view.restore_button()->icon().isNull());
    QVERIFY(view.restore_card()->isAncestorOf(view.restore_button()));
    QCOMPARE(view.note_label()->text(),
             QStringLiteral("Po przywróceniu bazy należy ponownie uruchomić aplikację. Kopie bazy mogą zawierać dane "
                            "placówki — przechowuj je w bezpiecznym miejscu."));

    // Top to bottom: header, location, backup, restore, note.
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto top = [&view](QWidget* widget) { return widget->mapTo(&view, QPoint(0, 0)).y(); };
    QVERIFY(top(view.title_label()) < top(view.location_label()));
    QVERIFY(top(view.location_label()) < top(view.backup_card()));
    QVERIFY(top(view.backup_card()) < top(view.restore_card()));
    QVERIFY(top(view.restore_card()) < top(view.note_label()));
    // The buttons sit on the right of their cards.
    QVERIFY(view.backup_button()->mapTo(view.backup_card(), QPoint(0, 0)).x()
            > view.backup_card()->description_label()->mapTo(view.backup_card(), QPoint(0, 0)).x());
}

void TestDataToolsView::location_without_a_database_path()
{
    // A data directory that cannot exist: the path cannot be determined.
    const QString blocker = m_env->path(QStringLiteral("plik"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("VANTORELLE_DATA_DIR", QFile::encodeName(blocker + QStringLiteral("/dane")));
    db::reset_db_file_path();

    make_view(true);
    QCOMPARE(m_view->location_label()->text(), QStringLiteral("Lokalna baza danych: —"));

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->backup_database();
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->at(0).title, QStringLiteral("Brak bazy"));
    QCOMPARE(seen->at(0).text, QStringLiteral("Nie znaleziono lokalnego pliku bazy danych."));
    QCOMPARE(seen->at(0).icon, QMessageBox::Warning);

    seen->clear();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->restore_database();
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->at(0).title, QStringLiteral("Brak bazy"));
    QCOMPARE(seen->at(0).text, QStringLiteral("Nie udało się ustalić położenia bazy danych."));
    QCOMPARE(m_save.calls, 0);
    QCOMPARE(m_open_calls, 0);
}

void TestDataToolsView::open_data_folder()
{
    make_view(false);
    m_view->open_folder_button()->click();
    QCOMPARE(m_opened_folders, QStringList{m_env->dataDir()});
}

void TestDataToolsView::backup_writes_the_chosen_file_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("name without extension") << "kopie/nocna" << "kopie/nocna.db";
    QTest::newRow("capital extension kept") << "kopie/NOCNA.DB" << "kopie/NOCNA.DB";
}

void TestDataToolsView::backup_writes_the_chosen_file()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    make_database(m_env->databasePath(), QStringLiteral("Marchew"));
    QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("../kopie"))));
    make_view(false);
    m_chosen = m_env->path(QStringLiteral("../") + chosen);
    const QString target = QFileInfo(m_env->path(QStringLiteral("../") + written)).absoluteFilePath();

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->backup_button()->click();

    QCOMPARE(m_save.calls, 1);
    QCOMPARE(m_save.title, QStringLiteral("Zapisz kopię zapasową"));
    QCOMPARE(m_save.filter, QStringLiteral("Baza SQLite (*.db)"));
    QVERIFY2(QRegularExpression(QStringLiteral("^backup_vantorelle_\\d{8}_\\d{4}\\.db$"))
                 .match(QFileInfo(m_save.proposed).fileName())
                 .hasMatch(),
             qPrintable(m_save.proposed));
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->at(0).title, QStringLiteral("Kopia gotowa"));
    QCOMPARE(seen->at(0).icon, QMessageBox::Information);
    QCOMPARE(QFileInfo(m_env->path(QStringLiteral("../") + written)).fileName(), QFileInfo(target).fileName());
    QVERIFY2(seen->at(0).text.startsWith(QStringLiteral("Kopia bazy została zapisana:\n")),
             qPrintable(seen->at(0).text));
    QCOMPARE(QFileInfo(seen->at(0).text.section(QLatin1Char('\n'), 1)).absoluteFilePath(), target);
    QCOMPARE(dump_database(target), dump_database(m_env->databasePath()));
    data_tools::validate_backup(target);
}

void TestDataToolsView::backup_cancelled()
{
    make_database(m_env->databasePath(), QStringLiteral("Marchew"));
    make_view(true);
    const QStringList before = QDir(m_env->dataDir()).entryList(QDir::Files);
    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->backup_database();
    QCOMPARE(m_save.calls, 1);
    QTest::qWait(200);
    QVERIFY(seen->isEmpty());
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files), before);
}

void TestDataToolsView::backup_without_a_database()
{
    make_view(true);
    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->backup_database();
    QCOMPARE(m_save.calls, 0);
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->at(0).title, QStringLiteral("Brak bazy"));
    QCOMPARE(seen->at(0).text, QStringLiteral("Nie znaleziono lokalnego pliku bazy danych."));
    QCOMPARE(seen->at(0).icon, QMessageBox::Warning);
}

void TestDataToolsView::backup_failure()
{
    make_database(m_env->databasePath(), QStringLiteral("Marchew"));
    make_view(true);
    m_chosen = m_env->path(QStringLiteral("../nie_ma_takiego_folderu/kopia"));
    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK")}, seen);
    m_view->backup_database();
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->at(0).title, QStringLiteral("Błąd kopii"));
    QCOMPARE(seen->at(0).icon, QMessageBox::Critical);
    QVERIFY2(seen->at(0).text.startsWith(QStringLiteral("Nie udało się utworzyć kopii:\n")) &&
                 seen->at(0).text.contains(QStringLiteral("nie istnieje")),
             qPrintable(seen->at(0).text));
}

void TestDataToolsView::restore_refuses_a_bad_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file named .db") << "text" << "Plik nie jest poprawną bazą SQLite: ";
    QTest::newRow("SQLite without diet_types") << "no diet_types"
                                               << "Wybrany plik nie wygląda jak baza danych Vantorelle.";
}

void TestDataToolsView::restore_refuses_a_bad_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    make_database(m_env->databasePath(), QStringLiteral("Stara"));
    m_chosen = m_env->path(QStringLiteral("../kopia.db"));
    if (kind == QLatin1String("text")) {
        QFile file(m_chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lista zakupów\n");
    } else {
        make_database(m_chosen, QStringLiteral("Nowa"));
        QCOMPARE(run_sql_script(m_chosen, QStringLiteral("DROP TABLE diet_types;")), QString());
    }
    const QByteArray before = file_bytes(m_env->databasePath());
    make_view(true);

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("OK"), QStringLiteral("Przywróć bazę")}, seen);
    m_view->restore_button()->click();
    QTest::qWait(200);

    QCOMPARE(m_open_calls, 1);
    QCOMPARE(seen->size(), 1); // no confirmation after a refusal
    QCOMPARE(seen->at(0).title, QStringLiteral("Nieprawidłowa kopia"));
    QCOMPARE(seen->at(0).icon, QMessageBox::Critical);
    QVERIFY2(seen->at(0).text.startsWith(message), qPrintable(seen->at(0).text));
    QCOMPARE(file_bytes(m_env->databasePath()), before);
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("diet_planner.db")});
}

void TestDataToolsView::restore_confirmation_cancelled()
{
    make_database(m_env->databasePath(), QStringLiteral("Stara"));
    m_chosen = m_env->path(QStringLiteral("../kopia.db"));
    make_database(m_chosen, QStringLiteral("Nowa"));
    const QByteArray before = file_bytes(m_env->databasePath());
    make_view(false);
    QSignalSpy restored(m_view.get(), &DataToolsView::database_restored);

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("Anuluj")}, seen);
    m_view->restore_database();

    QCOMPARE(seen->size(), 1);
    const SeenMessage& confirm = seen->at(0);
    QCOMPARE(confirm.title, QStringLiteral("Przywrócić bazę danych?"));
    QCOMPARE(confirm.text, QStringLiteral("Bieżące dane zostaną zastąpione zawartością wybranej kopii."));
    QCOMPARE(confirm.informative, QStringLiteral("Najpierw utworzymy automatyczną kopię bezpieczeństwa obecnej bazy."));
    QCOMPARE(confirm.icon, QMessageBox::Warning);
    QCOMPARE(QSet<QString>(confirm.buttons.cbegin(), confirm.buttons.cend()),
             (QSet<QString>{QStringLiteral("Przywróć bazę"), QStringLiteral("Anuluj")}));
    QCOMPARE(confirm.default_button, QStringLiteral("Anuluj"));
    QCOMPARE(file_bytes(m_env->databasePath()), before);
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("diet_planner.db")});
    QCOMPARE(restored.count(), 0);
}

void TestDataToolsView::restore_replaces_the_database()
{
    make_database(m_env->databasePath(), QStringLiteral("Stara"));
    m_chosen = m_env->path(QStringLiteral("../kopia.db"));
    make_database(m_chosen, QStringLiteral("Nowa"));
    const QString before = dump_database(m_env->databasePath());
    make_view(true);
    QSignalSpy restored(m_view.get(), &DataToolsView::database_restored);
    // The views' own session, open on the old file.
    db::Session views_session;
    QCOMPARE(views_session.scalar(QStringLiteral("SELECT name FROM products"))->toString(), QStringLiteral("Stara"));

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("Przywróć bazę"), QStringLiteral("OK")}, seen);
    m_view->restore_button()->click();

    QCOMPARE(seen->size(), 2);
    const SeenMessage& done = seen->at(1);
    QCOMPARE(done.title, QStringLiteral("Baza przywrócona"));
    QCOMPARE(done.icon, QMessageBox::Information);
    QCOMPARE(restored.count(), 1);
    const QString safety = restored.at(0).at(0).toString();
    QCOMPARE(done.text, QStringLiteral("Dane zostały przywrócone. Zamknij i uruchom ponownie Vantorelle.\n\n"
                                       "Kopia poprzedniej bazy:\n")
                            + QDir::toNativeSeparators(safety));
    QCOMPARE(QFileInfo(safety).absolutePath(), m_env->dataDir());
    QCOMPARE(dump_database(safety), before);
    QCOMPARE(file_bytes(m_env->databasePath()), file_bytes(m_chosen));
    QCOMPARE(views_session.scalar(QStringLiteral("SELECT name FROM products"))->toString(), QStringLiteral("Nowa"));
}

void TestDataToolsView::restore_failure_while_the_database_is_in_use()
{
    make_database(m_env->databasePath(), QStringLiteral("Stara"));
    m_chosen = m_env->path(QStringLiteral("../kopia.db"));
    make_database(m_chosen, QStringLiteral("Nowa"));
    make_view(true);
    QSignalSpy restored(m_view.get(), &DataToolsView::database_restored);
    auto holder = std::make_unique<ThreadHolder>(m_env->databasePath());
    holder->start();
    QTRY_VERIFY_WITH_TIMEOUT(holder->ready(), 60000);
    const QString before = dump_database(m_env->databasePath());

    auto seen = std::make_shared<QList<SeenMessage>>();
    answer_boxes({QStringLiteral("Przywróć bazę"), QStringLiteral("OK")}, seen);
    m_view->restore_database();

    QCOMPARE(seen->size(), 2);
    QCOMPARE(seen->at(1).title, QStringLiteral("Błąd przywracania"));
    QCOMPARE(seen->at(1).icon, QMessageBox::Critical);
    QVERIFY2(seen->at(1).text.startsWith(QStringLiteral("Nie udało się przywrócić bazy:\nBaza danych jest otwarta")),
             qPrintable(seen->at(1).text));
    QCOMPARE(dump_database(m_env->databasePath()), before);
    QCOMPARE(restored.count(), 0);
    holder.reset();
    QVERIFY(product_names(m_env->databasePath()).contains(QStringLiteral("z synchronizacji")));
    QVERIFY(!product_names(m_env->databasePath()).contains(QStringLiteral("Nowa")));
}

QTEST_MAIN(TestDataToolsView)

#include "test_data_tools_view.moc"
