#pragma once

// The data tools: a backup of the local database to a file of the user's
// choice, and a restore from such a file after it was checked, with a safety
// copy of the current database first. Two forms: embedded (the last page of
// the settings view, which puts it in a scroll area) and stand-alone (its
// own header and wider margins). The work itself is in
// core/database/data_tools.h.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vantorelle::settings {

class ToolCard;

class DataToolsView : public QWidget {
    Q_OBJECT

public:
    explicit DataToolsView(bool embedded = false, QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }

    // The dialogs and the file browser the actions use; tests answer them
    // instead. Save: (parent, title, proposed path, filter) -> chosen path.
    // Open: (parent, title, filter) -> chosen path. Empty means cancelled.
    using SaveFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    using OpenFileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
    using FolderOpener = std::function<void(const QString&)>;
    void set_save_file_chooser(SaveFileChooser chooser) { m_choose_save_file = std::move(chooser); }
    void set_open_file_chooser(OpenFileChooser chooser) { m_choose_open_file = std::move(chooser); }
    void set_folder_opener(FolderOpener opener) { m_open_folder = std::move(opener); }

    // The widgets, for the host's and the tests' wiring. The caption exists
    // in the stand-alone form only (null when embedded).
    QLabel* caption_label() const { return m_caption; }
    QLabel* title_label() const { return m_title; }
    QLabel* subtitle_label() const { return m_subtitle; }
    QLabel* location_label() const { return m_location; }
    QPushButton* open_folder_button() const { return m_open_folder_button; }
    ToolCard* backup_card() const { return m_backup_card; }
    ToolCard* restore_card() const { return m_restore_card; }
    QPushButton* backup_button() const { return m_backup_button; }
    QPushButton* restore_button() const { return m_restore_button; }
    QLabel* note_label() const { return m_note; }

public slots:
    // Asks for a file and writes the backup there.
    void backup_database();
    // Asks for a backup, checks it, confirms, and replaces the database.
    void restore_database();
    // Opens the data directory in the system's file browser.
    void open_data_folder();
    // Shows the current database path in the location box.
    void refresh_location();

signals:
    // The database file was replaced; the running application keeps its
    // state until it is restarted. Empty when there was no database to keep
    // a safety copy of.
    void database_restored(const QString& safety_copy);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();

    bool m_embedded = false;
    SaveFileChooser m_choose_save_file;
    OpenFileChooser m_choose_open_file;
    FolderOpener m_open_folder;

    QLabel* m_caption = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_location = nullptr;
    QPushButton* m_open_folder_button = nullptr;
    ToolCard* m_backup_card = nullptr;
    ToolCard* m_restore_card = nullptr;
    QPushButton* m_backup_button = nullptr;
    QPushButton* m_restore_button = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace vantorelle::settings
