#include "core/database/data_tools.h"

#include "core/database/connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantorelle::data_tools {

namespace {

// ---- platform: forcing files to disk and replacing a file atomically ----

// Writes the file's data (and its size and times) to the disk.
bool sync_file(QFile& file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#elif defined(Q_OS_MACOS)
    // fsync leaves the data in the drive's cache on macOS.
    return ::fcntl(file.handle(), F_FULLFSYNC) == 0 || ::fsync(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Makes a rename inside the folder durable. Windows writes the rename
// through with the move itself.
void sync_directory(const QString& dir)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(dir);
#else
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// Moves from over to in one rename, replacing what is there.
bool replace_file(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    return ::MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// ---- SQLite connections of the data tools ----

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// SQLite's text of the last error, without a final full stop.
QString sqlite_text(sqlite3* handle, int code)
{
    QString text = handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(code));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

struct HandleCloser {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using Connection = std::unique_ptr<sqlite3, HandleCloser>;

// Opens a connection of the data tools' own (the application's pooled
// connections are never used here) with the application's busy timeout.
// Failures give the SQLite code and text through the out parameters.
Connection open_connection(const QString& name, int flags, int* code, QString* error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &raw, flags, nullptr);
    Connection connection(raw);
    *code = rc;
    if (rc != SQLITE_OK) {
        *error = sqlite_text(raw, rc);
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 5000);
    return connection;
}

// Runs one statement to its end; the last row's first column is returned
// through `answer` (when given). SQLITE_OK or the failing code.
int run(sqlite3* handle, const char* sql, QStringList* answer = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (answer != nullptr) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            answer->append(QString::fromUtf8(text != nullptr ? text : ""));
        }
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool is_busy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// ---- the online backup ----

// Copies the whole database of `source` into the (empty) file `target_file`
// in one pass, then turns the copy into a single self-contained file.
void online_backup(sqlite3* source, const QString& target_file)
{
    int code = SQLITE_OK;
    QString error;
    Connection target = open_connection(target_file, SQLITE_OPEN_READWRITE, &code, &error);
    if (!target)
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(native(target_file), error));

    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source, "main");
    if (backup == nullptr) {
        throw DataToolsError(QStringLiteral("Nie można rozpocząć kopiowania bazy: %1.")
                                 .arg(sqlite_text(target.get(), sqlite3_errcode(target.get()))));
    }
    // The whole database in one step, so the copy is one consistent
    // snapshot. A busy source (a writer checkpointing, a recovery) is waited
    // for a while, like any statement of the application.
    const QDeadlineTimer deadline(10000);
    int rc = sqlite3_backup_step(backup, -1);
    while (is_busy(rc) && !deadline.hasExpired()) {
        sqlite3_sleep(50);
        rc = sqlite3_backup_step(backup, -1);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (is_busy(rc))
            throw DataToolsError(QStringLiteral("Baza danych jest zajęta przez inny proces, spróbuj ponownie za chwilę."));
        QString reason = sqlite_text(source, rc);
        if (sqlite3_errcode(target.get()) != SQLITE_OK)
            reason = sqlite_text(target.get(), sqlite3_errcode(target.get()));
        throw DataToolsError(QStringLiteral("Kopiowanie bazy nie powiodło się: %1.").arg(reason));
    }
    // The header copied from a database in WAL mode says WAL; the copy needs
    // no log of its own and then opens anywhere, even on read-only media.
    QStringList mode;
    rc = run(target.get(), "PRAGMA journal_mode=DELETE", &mode);
    if (rc != SQLITE_OK || mode.value(0) != QLatin1String("delete")) {
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1: %2.")
                                 .arg(native(target_file), sqlite_text(target.get(), rc)));
    }
    target.reset();
}

// Forces a finished file to disk.
void sync_path(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !sync_file(file))
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1 na dysku.").arg(native(path)));
}

// The SQLite files that belong to a database file besides itself.
QStringList companion_files(const QString& database)
{
    return {database + QStringLiteral("-wal"), database + QStringLiteral("-shm"), database + QStringLiteral("-journal")};
}

// Removes the companions of a database file that is about to be replaced: a
// log left beside the new file would be applied to it.
void remove_companions(const QString& database)
{
    for (const QString& companion : companion_files(database)) {
        const QFileInfo info(companion);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(companion))
            throw DataToolsError(QStringLiteral("Nie można usunąć pliku %1.").arg(native(companion)));
    }
}

// The same when cleaning up after a failure (which is what gets reported).
void remove_companions_quietly(const QString& database)
{
    for (const QString& companion : companion_files(database))
        QFile::remove(companion);
}

// A temporary file in `dir` whose name starts with `stem`; closed, kept
// until the object goes (unless setAutoRemove(false)).
std::unique_ptr<QTemporaryFile> temporary_file_in(const QString& dir, const QString& stem)
{
    auto file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(stem + QStringLiteral(".XXXXXX.tmp")));
    if (!QFileInfo(dir).isDir())
        throw DataToolsError(QStringLiteral("Folder %1 nie istnieje.").arg(native(dir)));
    if (!file->open())
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku w folderze %1.").arg(native(dir)));
    file->close();
    return file;
}

// Writes the online backup of `source` to `target` through a temporary file
// in target's folder, renamed over target once complete.
void backup_to(sqlite3* source, const QString& target)
{
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    std::unique_ptr<QTemporaryFile> temporary = temporary_file_in(dir, QStringLiteral(".") + info.fileName());
    const QString temporary_path = temporary->fileName();
    try {
        online_backup(source, temporary_path);
        sync_path(temporary_path);
        remove_companions(info.absoluteFilePath());
        if (!replace_file(temporary_path, info.absoluteFilePath()))
            throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1.").arg(native(target)));
    } catch (...) {
        remove_companions_quietly(temporary_path);
        throw;
    }
    temporary->setAutoRemove(false);
    sync_directory(dir);
}

// The first free name for the safety copy: the timed name, or the same with
// "_2", "_3", ... when a restore in the same second made one already.
QString free_safety_copy_path(const QString& dir)
{
    const QString name = safety_copy_file_name();
    QString path = QDir(dir).filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        QString numbered = name;
        numbered.insert(numbered.size() - 3, QStringLiteral("_%1").arg(n));
        path = QDir(dir).filePath(numbered);
    }
    return path;
}

// ---- restore steps ----

const QString IN_USE_MESSAGE = QStringLiteral(
    "Baza danych jest otwarta w innym programie lub procesie (np. w drugim oknie Vantorelle, synchronizacji albo "
    "vantorelle-cli). Zamknij go i spróbuj ponownie.");

// A copy of source's bytes in the database's folder, with source's
// permission bits (the owner always keeps read and write, or the
// application could not use its database) and times, forced to disk and
// checked like the source.
std::unique_ptr<QTemporaryFile> stage_copy(const QString& source, const QString& database)
{
    const QFileInfo target(database);
    std::unique_ptr<QTemporaryFile> staged =
        temporary_file_in(target.absolutePath(), QStringLiteral(".") + target.fileName() + QStringLiteral(".restore"));
    const QString path = staged->fileName();

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DataToolsError(QStringLiteral("Nie można odczytać pliku %1.").arg(native(source)));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku w folderze %1.").arg(native(target.absolutePath())));
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(native(path), out.errorString()));
    }
    if (in.error() != QFileDevice::NoError)
        throw DataToolsError(QStringLiteral("Nie można odczytać pliku %1: %2.").arg(native(source), in.errorString()));
    if (!sync_file(out))
        throw DataToolsError(QStringLiteral("Nie można zapisać pliku %1 na dysku.").arg(native(path)));
    out.close();
    in.close();

    // What replaces the database is exactly what was checked.
    validate_backup(path);

    // The times as they are after the copy read the file (like any copy
    // that keeps them).
    const QFileInfo source_info(source);
    if (!QFile::setPermissions(path, source_info.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw DataToolsError(QStringLiteral("Nie można ustawić uprawnień pliku %1.").arg(native(path)));
    QFile stamped(path);
    if (!stamped.open(QIODevice::ReadWrite)
        || !stamped.setFileTime(source_info.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime)
        || !stamped.setFileTime(source_info.fileTime(QFileDevice::FileModificationTime),
                                QFileDevice::FileModificationTime)
        || !sync_file(stamped)) {
        throw DataToolsError(QStringLiteral("Nie można ustawić czasu modyfikacji pliku %1.").arg(native(path)));
    }
    return staged;
}

// Takes the database alone: a connection in exclusive locking mode that
// switches it out of WAL mode, which SQLite allows only while no other
// connection (of any process or thread) has it open, and which checkpoints
// every committed frame of the log into the file and removes the log. The
// exclusive lock stays until the connection closes.
Connection take_database_alone(const QString& database)
{
    int code = SQLITE_OK;
    QString error;
    Connection hold = open_connection(database, SQLITE_OPEN_READWRITE, &code, &error);
    if (!hold) {
        throw DataToolsError(QStringLiteral("Nie można otworzyć bieżącej bazy danych %1: %2.").arg(native(database), error));
    }
    QStringList mode;
    int rc = run(hold.get(), "PRAGMA locking_mode=EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = run(hold.get(), "PRAGMA journal_mode=DELETE", &mode);
    // A database already in rollback mode changes nothing above; an empty
    // exclusive transaction takes the lock, which the locking mode keeps.
    if (rc == SQLITE_OK)
        rc = run(hold.get(), "BEGIN EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = run(hold.get(), "COMMIT");
    if (is_busy(rc) || (rc == SQLITE_OK && mode.value(0) != QLatin1String("delete")))
        throw DatabaseInUseError(IN_USE_MESSAGE);
    if (rc != SQLITE_OK) {
        throw DataToolsError(QStringLiteral("Nie można przygotować bieżącej bazy danych %1: %2.")
                                 .arg(native(database), sqlite_text(hold.get(), rc)));
    }
    return hold;
}

} // namespace

DataToolsError::DataToolsError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString backup_file_name(const QDateTime& now)
{
    return QStringLiteral("backup_vantorelle_%1.db").arg(now.toString(QStringLiteral("yyyyMMdd_HHmm")));
}

QString safety_copy_file_name(const QDateTime& now)
{
    return QStringLiteral("backup_przed_przywroceniem_%1.db").arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString with_db_extension(const QString& path)
{
    if (path.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".db");
}

void backup_database(const QString& target)
{
    QString database;
    try {
        database = db::db_file_path();
    } catch (const db::DatabaseError&) {
        throw MissingDatabaseError(QString::fromUtf8(NO_DATABASE_MESSAGE));
    }
    backup_database_file(database, target);
}

void backup_database_file(const QString& source, const QString& target)
{
    const QFileInfo source_info(source);
    if (source.isEmpty() || !source_info.isFile())
        throw MissingDatabaseError(QString::fromUtf8(NO_DATABASE_MESSAGE));
    const QFileInfo target_info(target);
    if (target.isEmpty())
        throw DataToolsError(QStringLiteral("Nie wskazano pliku kopii."));
    if (target_info.isDir())
        throw DataToolsError(QStringLiteral("%1 jest folderem, wskaż plik kopii.").arg(native(target)));
    // The copy replaces its target by a rename: on the database itself that
    // would swap the live file under the running application.
    if (target_info.exists() && target_info == source_info) {
        throw DataToolsError(
            QStringLiteral("Kopii nie można zapisać w pliku bieżącej bazy danych. Wybierz inny plik."));
    }

    int code = SQLITE_OK;
    QString error;
    Connection live = open_connection(source_info.absoluteFilePath(), SQLITE_OPEN_READWRITE, &code, &error);
    if (!live)
        throw DataToolsError(QStringLiteral("Nie można otworzyć bazy danych %1: %2.").arg(native(source), error));
    backup_to(live.get(), target_info.absoluteFilePath());
}

void validate_backup(const QString& path)
{
    if (path.isEmpty())
        throw InvalidBackupError(QString::fromUtf8(NOT_SQLITE_MESSAGE).arg(QStringLiteral("nie wskazano pliku")));
    const QFileInfo info(path);
    // Only the file's own bytes count (what a file copy takes along), and
    // checking them creates nothing beside it. A log already lying beside
    // the file is read like any reader would.
    const bool has_log = QFileInfo::exists(info.absoluteFilePath() + QStringLiteral("-wal"));
    QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    uri += has_log ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=ro&immutable=1");

    int code = SQLITE_OK;
    QString error;
    Connection connection = open_connection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &code, &error);
    if (!connection)
        throw InvalidBackupError(QString::fromUtf8(NOT_SQLITE_MESSAGE).arg(error));

    QStringList integrity;
    int rc = run(connection.get(), "PRAGMA integrity_check", &integrity);
    if (rc != SQLITE_OK)
        throw InvalidBackupError(QString::fromUtf8(NOT_SQLITE_MESSAGE).arg(sqlite_text(connection.get(), rc)));
    if (integrity != QStringList{QStringLiteral("ok")})
        throw InvalidBackupError(QString::fromUtf8(INTEGRITY_FAILED_MESSAGE));

    QStringList tables;
    rc = run(connection.get(), "SELECT name FROM sqlite_master WHERE type = 'table'", &tables);
    if (rc != SQLITE_OK)
        throw InvalidBackupError(QString::fromUtf8(NOT_SQLITE_MESSAGE).arg(sqlite_text(connection.get(), rc)));
    if (!tables.contains(QStringLiteral("products")) || !tables.contains(QStringLiteral("diet_types")))
        throw InvalidBackupError(QString::fromUtf8(NOT_VANTORELLE_MESSAGE));
}

void check_restore_source(const QString& source, const QString& database)
{
    const QFileInfo info(source);
    if (info.exists() && info == QFileInfo(database))
        throw InvalidBackupError(QStringLiteral("Wybrany plik jest bieżącą bazą danych. Wskaż plik kopii zapasowej."));
    const QFileInfo log(info.absoluteFilePath() + QStringLiteral("-wal"));
    if (log.isFile() && log.size() > 0) {
        throw InvalidBackupError(
            QStringLiteral("Obok wybranego pliku leży dziennik zapisu %1 z danymi, których sam plik nie zawiera. "
                           "Zamknij program, który używa tej bazy, i spróbuj ponownie.")
                .arg(log.fileName()));
    }
    validate_backup(source);
}

QString restore_database(const QString& source)
{
    QString database;
    try {
        database = db::db_file_path();
    } catch (const db::DatabaseError& error) {
        throw DataToolsError(error.message());
    }
    return restore_database_file(source, database);
}

QString restore_database_file(const QString& source, const QString& database)
{
    if (database.isEmpty())
        throw DataToolsError(QStringLiteral("Nie udało się ustalić położenia bazy danych."));
    const QString target = QFileInfo(database).absoluteFilePath();
    const QString dir = QFileInfo(target).absolutePath();

    check_restore_source(source, target);
    std::unique_ptr<QTemporaryFile> staged = stage_copy(source, target);

    // No connection of this thread may keep the old file (or its log) open.
    db::dispose_all();

    QString safety_copy;
    if (QFileInfo(target).isFile()) {
        Connection hold = take_database_alone(target);
        safety_copy = free_safety_copy_path(dir);
        try {
            backup_to(hold.get(), safety_copy);
        } catch (...) {
            // The database stays as it was, in WAL mode again.
            run(hold.get(), "PRAGMA journal_mode=WAL");
            throw;
        }
        // Released just before the rename: Windows cannot replace a file
        // that is open.
        hold.reset();
    }
    remove_companions(target);
    if (!replace_file(staged->fileName(), target)) {
        throw DataToolsError(QStringLiteral("Nie można zastąpić pliku bazy danych %1.").arg(native(target)));
    }
    staged->setAutoRemove(false);
    sync_directory(dir);
    return safety_copy;
}

} // namespace vantorelle::data_tools
