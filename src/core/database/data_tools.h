#pragma once

// Backup and restore of the local database, without widgets: the data tools
// view and vantorelle-cli call these.
//
// A backup is SQLite's online backup of the live database (consistent while
// other connections write) into a new single-file database. A restore checks
// the chosen file, keeps a safety copy of the current database beside it, and
// puts the chosen file's bytes in place of the database file by an atomic
// rename, after every connection of this thread is closed and the database's
// write-ahead log is checkpointed and removed, so the old log can never be
// applied to the restored file.

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace vantorelle::data_tools {

// Any failure of a backup or restore, with one Polish sentence.
class DataToolsError : public std::runtime_error {
public:
    explicit DataToolsError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// There is no database file to back up.
class MissingDatabaseError : public DataToolsError {
public:
    using DataToolsError::DataToolsError;
};

// The file offered for a restore is not a usable backup; the message is the
// reason shown to the user.
class InvalidBackupError : public DataToolsError {
public:
    using DataToolsError::DataToolsError;
};

// Another connection (another program, another thread) still has the
// database open, so it cannot be replaced now.
class DatabaseInUseError : public DataToolsError {
public:
    using DataToolsError::DataToolsError;
};

// The messages of validate_backup, the first three as templates and texts.
inline constexpr const char NOT_SQLITE_MESSAGE[] = "Plik nie jest poprawną bazą SQLite: %1";
inline constexpr const char INTEGRITY_FAILED_MESSAGE[] = "Kontrola integralności wybranej bazy nie powiodła się.";
inline constexpr const char NOT_VANTORELLE_MESSAGE[] = "Wybrany plik nie wygląda jak baza danych Vantorelle.";
inline constexpr const char NO_DATABASE_MESSAGE[] = "Nie znaleziono lokalnego pliku bazy danych.";

// "backup_vantorelle_%Y%m%d_%H%M.db" for the given local time.
QString backup_file_name(const QDateTime& now = QDateTime::currentDateTime());
// "backup_przed_przywroceniem_%Y%m%d_%H%M%S.db" for the given local time.
QString safety_copy_file_name(const QDateTime& now = QDateTime::currentDateTime());
// The path with ".db" appended unless it already ends in ".db" in any case.
QString with_db_extension(const QString& path);

// Copies the live database (db_file_path()) into target with SQLite's online
// backup, the whole database in one pass. The copy is written to a temporary
// file beside target and renamed over it when complete, so a failure never
// leaves half a backup; it is a single self-contained file (no write-ahead
// log of its own). Throws MissingDatabaseError when there is no database
// file, DataToolsError for a target that is the database itself, a folder
// that cannot be written, or an SQLite failure.
void backup_database(const QString& target);
// The same from an explicit database file.
void backup_database_file(const QString& source, const QString& target);

// Checks that path is a backup of this application: it opens read-only, its
// integrity check answers "ok", and it has the tables `products` and
// `diet_types`. Only the file itself is read: a write-ahead log beside it is
// not part of what a file copy carries. Throws InvalidBackupError with the
// first failing check's message.
void validate_backup(const QString& path);

// The checks a restore makes before it changes anything: the file is not the
// database itself, carries no write-ahead log of its own with data the file
// lacks (a file copy would leave that data behind), and passes
// validate_backup. Throws InvalidBackupError.
void check_restore_source(const QString& source, const QString& database);

// Replaces the live database (db_file_path()) by the backup at source:
//  1. check_restore_source(source, database);
//  2. copy source's bytes to a temporary file in the database's folder,
//     keeping source's timestamps and permission bits (the owner always
//     keeps read and write), force it to disk and validate the copy;
//  3. close the pooled connections of this thread; take the database alone
//     (refused with DatabaseInUseError while any other connection, of this
//     process or another, has it open), which checkpoints and removes its
//     write-ahead log;
//  4. when the database file exists, write the safety copy
//     "backup_przed_przywroceniem_…" beside it with the online backup (a
//     numbered name if one of that second exists already);
//  5. remove any leftover -wal, -shm or -journal of the database and rename
//     the temporary file over the database file.
// Returns the safety copy's path, or empty text when there was no database
// file. Every failure throws and leaves the database as it was (the
// temporary file is removed).
QString restore_database(const QString& source);
// The same onto an explicit database file.
QString restore_database_file(const QString& source, const QString& database);

} // namespace vantorelle::data_tools
