/*
 * Builds the panel that backs up and restores the database file reported by db::db_file_path. All
 * dialogs and folder opening go through the three function members set in the constructor, and the
 * actions always call those members rather than Qt directly. Each action resolves the database
 * path, asks for a file, runs the data_tools call under a wait cursor and collects any error as
 * text. It then shows the outcome in a message box. Restore validates the chosen file before
 * asking for confirmation and emits database_restored only after the file has been replaced.
 */
#include "gui/settings/data_tools_view.h"

#include "core/database/connection.h"
#include "core/database/data_tools.h"
#include "core/shell/paths.h"
#include "gui/planner/planner_theme.h"
#include "gui/settings/tool_card.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/sync_wiring.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace vantorelle::settings {

using namespace planner_theme;

namespace {

// The same filter is offered by the save dialog in backup and the open dialog in restore.
const QString DB_FILTER = QStringLiteral("Baza SQLite (*.db)");

// The database file's path, or null text when it cannot be determined.
QString current_database_path()
{
    // A db::DatabaseError becomes an empty string, so callers test isEmpty instead of catching;
    // any other exception type still propagates.
    try {
        return db::db_file_path();
    } catch (const db::DatabaseError&) {
        return QString();
    }
}

// A wait cursor for as long as the object lives (the message boxes come
// after it is gone).
class BusyCursor {
public:
    // QGuiApplication keeps a stack of override cursors, and each set needs exactly one restore;
    // the deleted copy operations keep that pairing one to one.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The square label is six pixels larger than the glyph. The pixmap is rendered at the parent's
// device pixel ratio, so parent must not be null.
QLabel* glyph_label(const QString& glyph, const QString& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size + 6, size + 6);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icon_font::pixmap(glyph, QColor(color), size, parent->devicePixelRatioF()));
    return label;
}

} // namespace

DataToolsView::DataToolsView(bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_embedded(embedded)
{
    // These defaults open Qt's native dialogs; the setters in the header replace them. The open
    // dialog starts in Qt's default directory because it is given an empty path.
    m_choose_save_file = [](QWidget* owner, const QString& title, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(owner, title, proposed, filter);
    };
    m_choose_open_file = [](QWidget* owner, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    };
    m_open_folder = [](const QString& dir) { QDesktopServices::openUrl(QUrl::fromLocalFile(dir)); };
    // build must run first, because refresh_location writes into m_location, which build creates.
    build();
    refresh_location();
}

void DataToolsView::build()
{
    setObjectName(QStringLiteral("dataToolsView"));
    auto* root = new QVBoxLayout(this);
    // The embedded margins and spacing (0, 0, 8, 4 and 14) equal those of the columns that
    // SettingsView::_page builds, so this page lines up with the other settings pages.
    if (m_embedded) {
        root->setContentsMargins(0, 0, 8, 4);
        root->setSpacing(14);
    } else {
        root->setContentsMargins(32, 28, 32, 28);
        root->setSpacing(18);
        // A plain QWidget paints a stylesheet background only with WA_StyledBackground set; the
        // rule targets this widget alone by its object name.
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("QWidget#dataToolsView { background: %1; }").arg(BG));
    }

    // Header.
    auto* header = new QVBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    // The caption exists only in the stand-alone form, so m_caption stays null when embedded, as
    // caption_label documents.
    if (!m_embedded) {
        m_caption = new QLabel(QStringLiteral("ADMINISTRACJA"), this);
        m_caption->setObjectName(QStringLiteral("dataToolsCaption"));
        QFont caption_font = m_caption->font();
        caption_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        m_caption->setFont(caption_font);
        m_caption->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: 800;").arg(ACCENT));
        header->addWidget(m_caption);
    }
    m_title = new QLabel(m_embedded ? QStringLiteral("Dane i bezpieczeństwo")
                                    : QStringLiteral("Narzędzia i bezpieczeństwo danych"),
                         this);
    m_title->setObjectName(QStringLiteral("dataToolsTitle"));
    // The title is 20px when embedded and 26px stand-alone; the subtitle below follows the same
    // pattern with 11px and 12px.
    m_title->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: 800;").arg(INK).arg(m_embedded ? 20 : 26));
    header->addWidget(m_title);
    m_subtitle = new QLabel(
        m_embedded ? QStringLiteral("Zarządzaj lokalną bazą i kopiami zapasowymi. Operacje przywracania są dodatkowo "
                                    "zabezpieczone.")
                   : QStringLiteral("Operacje serwisowe związane z lokalną bazą danych aplikacji."),
        this);
    m_subtitle->setObjectName(QStringLiteral("dataToolsSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(MUTED).arg(m_embedded ? 11 : 12));
    header->addWidget(m_subtitle);
    root->addLayout(header);

    // 1. Where the database lives.
    auto* location_box = new QFrame(this);
    location_box->setObjectName(QStringLiteral("dataLocationBox"));
    location_box->setAttribute(Qt::WA_StyledBackground, true);
    // The second rule gives the labels inside the box a transparent background, so the box's green
    // shows through behind the path and the glyph.
    location_box->setStyleSheet(QStringLiteral("QFrame#dataLocationBox { background: #ecfdf5; border: 1px solid "
                                               "#a7f3d0; border-radius: 12px; }"
                                               "QLabel { background: transparent; }"));
    auto* location_row = new QHBoxLayout(location_box);
    location_row->setContentsMargins(16, 12, 12, 12);
    location_row->setSpacing(12);
    location_row->addWidget(glyph_label(QStringLiteral("database"), GREEN_DARK, 18, location_box), 0,
                            Qt::AlignVCenter);
    m_location = new QLabel(location_box);
    m_location->setObjectName(QStringLiteral("dataLocationLabel"));
    m_location->setWordWrap(true);
    // The path text can be selected with the mouse so the user can copy it.
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(GREEN_DARK));
    location_row->addWidget(m_location, 1);
    m_open_folder_button = new QPushButton(QStringLiteral("Otwórz folder danych"), location_box);
    m_open_folder_button->setObjectName(QStringLiteral("openDataFolderBtn"));
    m_open_folder_button->setCursor(Qt::PointingHandCursor);
    m_open_folder_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #a7f3d0; border-radius: 8px;"
                       " padding: 7px 14px; font-weight: 600; font-size: 12px; }"
                       "QPushButton:hover { background: #d1fae5; }")
            .arg(SURFACE, GREEN_DARK));
    connect(m_open_folder_button, &QPushButton::clicked, this, &DataToolsView::open_data_folder);
    location_row->addWidget(m_open_folder_button, 0, Qt::AlignVCenter);
    root->addWidget(location_box);

    // 2. Backup.
    m_backup_card = new ToolCard(QStringLiteral("download"), QColor(ACCENT_DARK), QColor(ACCENT_SOFT),
                                 QStringLiteral("Utwórz kopię zapasową"),
                                 QStringLiteral("Zapisuje kompletną kopię lokalnej bazy do wskazanego pliku .db."), this);
    m_backup_button = new QPushButton(QStringLiteral("  Utwórz kopię"));
    m_backup_button->setObjectName(QStringLiteral("primaryBtn"));
    m_backup_button->setIcon(icon_font::icon(QStringLiteral("shield-alt"), Qt::white, 14));
    m_backup_button->setCursor(Qt::PointingHandCursor);
    m_backup_button->setStyleSheet(PRIMARY_BTN_QSS);
    connect(m_backup_button, &QPushButton::clicked, this, &DataToolsView::backup_database);
    m_backup_card->add_button(m_backup_button);
    root->addWidget(m_backup_card);

    // 3. Restore.
    m_restore_card = new ToolCard(
        QStringLiteral("history"), QColor(RED_DARK), QColor(RED_SOFT), QStringLiteral("Przywróć dane z kopii"),
        QStringLiteral("Zastępuje bieżącą bazę. Przed przywróceniem Vantorelle automatycznie zachowa dodatkową kopię "
                       "bezpieczeństwa."),
        this);
    m_restore_button = new QPushButton(QStringLiteral("  Przywróć kopię"));
    m_restore_button->setObjectName(QStringLiteral("restoreBtn"));
    m_restore_button->setIcon(icon_font::icon(QStringLiteral("upload"), QColor(RED_DARK), 14));
    m_restore_button->setCursor(Qt::PointingHandCursor);
    m_restore_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 10px 20px; font-weight: 600; font-size: 13px; }"
                       "QPushButton:hover { background: %4; border: 1px solid #fca5a5; }")
            .arg(SURFACE, RED_DARK, RED_LINE, RED_SOFT));
    connect(m_restore_button, &QPushButton::clicked, this, &DataToolsView::restore_database);
    m_restore_card->add_button(m_restore_button);
    root->addWidget(m_restore_card);

    // 4. The note.
    auto* note_box = new QFrame(this);
    note_box->setObjectName(QStringLiteral("dataToolsNote"));
    note_box->setAttribute(Qt::WA_StyledBackground, true);
    note_box->setStyleSheet(QStringLiteral("QFrame#dataToolsNote { background: %1; border: 1px solid %2;"
                                           " border-radius: 10px; }"
                                           "QLabel { background: transparent; }")
                                .arg(AMBER_SOFT, AMBER_LINE));
    auto* note_row = new QHBoxLayout(note_box);
    note_row->setContentsMargins(14, 10, 14, 10);
    note_row->setSpacing(10);
    note_row->addWidget(glyph_label(QStringLiteral("exclamation-triangle"), AMBER, 14, note_box), 0, Qt::AlignTop);
    m_note = new QLabel(QStringLiteral("Po przywróceniu bazy należy ponownie uruchomić aplikację. Kopie bazy mogą "
                                       "zawierać dane placówki — przechowuj je w bezpiecznym miejscu."),
                        note_box);
    m_note->setObjectName(QStringLiteral("dataToolsNoteLabel"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AMBER));
    note_row->addWidget(m_note, 1);
    root->addWidget(note_box);

    // The trailing stretch takes the spare height, so the cards stay at the top of a tall window.
    root->addStretch(1);
}

void DataToolsView::refresh_location()
{
    // If no path can be determined, a dash is shown; otherwise the path is shown with the
    // platform's native separators.
    const QString path = current_database_path();
    m_location->setText(QStringLiteral("Lokalna baza danych: %1")
                            .arg(path.isEmpty() ? QStringLiteral("—") : QDir::toNativeSeparators(path)));
}

void DataToolsView::showEvent(QShowEvent* event)
{
    // The location is read again on every show, so the box reflects the path when the view
    // appears, not only at construction.
    refresh_location();
    QWidget::showEvent(event);
}

void DataToolsView::open_data_folder()
{
    QString dir;
    try {
        // If paths::data_dir throws DataDirectoryError, its message is shown and the folder opener
        // is never called.
        dir = paths::data_dir();
    } catch (const paths::DataDirectoryError& error) {
        QMessageBox::warning(this, QStringLiteral("Brak folderu danych"), error.message());
        return;
    }
    m_open_folder(dir);
}

void DataToolsView::backup_database()
{
    const QString database = current_database_path();
    // A backup needs an existing regular file: an undetermined path, a missing file and a
    // directory all stop here with the shared NO_DATABASE_MESSAGE.
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        QMessageBox::warning(this, QStringLiteral("Brak bazy"),
                             QString::fromUtf8(data_tools::NO_DATABASE_MESSAGE));
        return;
    }
    // The proposed name from backup_file_name is placed in the Documents folder, or in the home
    // directory when Qt reports no Documents location.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = QDir(documents.isEmpty() ? QDir::homePath() : documents)
                                 .filePath(data_tools::backup_file_name());
    const QString chosen = m_choose_save_file(this, QStringLiteral("Zapisz kopię zapasową"), proposed, DB_FILTER);
    // An empty result from the chooser means the user cancelled, so nothing is written.
    if (chosen.isEmpty())
        return;
    // Both the backup call and the success message use the name returned by with_db_extension, not
    // the raw choice.
    const QString target = data_tools::with_db_extension(chosen);

    // Only DataToolsError is turned into text here; any other exception propagates, and unwinding
    // still destroys BusyCursor, which restores the cursor.
    QString failure;
    {
        BusyCursor busy;
        try {
            data_tools::backup_database_file(database, target);
        } catch (const data_tools::DataToolsError& error) {
            failure = error.message();
        }
    }
    if (!failure.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Błąd kopii"),
                              QStringLiteral("Nie udało się utworzyć kopii:\n%1").arg(failure));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Kopia gotowa"),
                             QStringLiteral("Kopia bazy została zapisana:\n%1").arg(QDir::toNativeSeparators(target)));
}

void DataToolsView::restore_database()
{
    const QString database = current_database_path();
    // Unlike backup, restore only needs a known path, not an existing file; whether the source is
    // usable is decided by check_restore_source and restore_database_file.
    if (database.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Brak bazy"),
                             QStringLiteral("Nie udało się ustalić położenia bazy danych."));
        return;
    }
    const QString source = m_choose_open_file(this, QStringLiteral("Wybierz kopię zapasową"), DB_FILTER);
    if (source.isEmpty())
        return;

    // The pre-check failure and a later InvalidBackupError both go through this lambda, so both
    // appear under the same invalid-backup title.
    const auto invalid = [this](const QString& reason) {
        QMessageBox::critical(this, QStringLiteral("Nieprawidłowa kopia"), reason);
    };
    QString failure;
    {
        BusyCursor busy;
        try {
            // The file is checked before the confirmation, so the user is never asked to confirm
            // replacing the database with a file that was already refused.
            data_tools::check_restore_source(source, database);
        } catch (const data_tools::DataToolsError& error) {
            failure = error.message();
        }
    }
    if (!failure.isEmpty()) {
        invalid(failure);
        return;
    }

    // The window's synchronisation starts no run from here until the restore
    // is over: its worker's connection would make the restore refuse.
    const SyncHold sync_hold(this, QStringLiteral("restore"));
    QMessageBox confirm(QMessageBox::Warning, QStringLiteral("Przywrócić bazę danych?"),
                        QStringLiteral("Bieżące dane zostaną zastąpione zawartością wybranej kopii."),
                        QMessageBox::NoButton, this);
    confirm.setInformativeText(QStringLiteral("Najpierw utworzymy automatyczną kopię bezpieczeństwa obecnej bazy."));
    // The buttons are added explicitly, and Cancel is both the default and the escape button, so
    // Enter or Esc alone cannot replace the database.
    QPushButton* restore = confirm.addButton(QStringLiteral("Przywróć bazę"), QMessageBox::DestructiveRole);
    QPushButton* cancel = confirm.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
    confirm.setDefaultButton(cancel);
    confirm.setEscapeButton(cancel);
    confirm.exec();
    // Closing the box in any way other than clicking the restore button counts as a cancel.
    if (confirm.clickedButton() != restore)
        return;

    QString safety_copy;
    bool refused_file = false;
    {
        BusyCursor busy;
        try {
            // The returned path of the safety copy may be empty, and the header documents that
            // case; it is passed on in the signal and the final message.
            safety_copy = data_tools::restore_database_file(source, database);
        } catch (const data_tools::InvalidBackupError& error) {
            // The file changed since it was checked.
            failure = error.message();
            refused_file = true;
        } catch (const data_tools::DataToolsError& error) {
            failure = error.message();
        }
    }
    // refused_file is tested apart from failure, so a refused file takes the invalid-backup path
    // even when its message is empty.
    if (refused_file) {
        invalid(failure);
        return;
    }
    if (!failure.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Błąd przywracania"),
                              QStringLiteral("Nie udało się przywrócić bazy:\n%1").arg(failure));
        return;
    }
    // The location is refreshed and the signal emitted before the modal message, so listeners
    // react before the user closes it.
    refresh_location();
    emit database_restored(safety_copy);
    QString text = QStringLiteral("Dane zostały przywrócone. Zamknij i uruchom ponownie Vantorelle.");
    // The line about the previous database is added only when a safety copy was made.
    if (!safety_copy.isEmpty())
        text += QStringLiteral("\n\nKopia poprzedniej bazy:\n%1").arg(QDir::toNativeSeparators(safety_copy));
    QMessageBox::information(this, QStringLiteral("Baza przywrócona"), text);
}

} // namespace vantorelle::settings
