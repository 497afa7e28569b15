/*
 * Locates the application's SQLite file and wraps Qt SQL connections to it in sessions and units
 * of work. Each Session gets a uniquely named connection, which it registers in a process-wide
 * pool together with the thread that opened it. ensure_open() reopens the connection lazily
 * whenever it finds it closed, and every query path goes through it. Transactions use BEGIN
 * IMMEDIATE, and Transaction nests through numbered savepoints. Every SQLite failure becomes a
 * DatabaseError carrying one Polish sentence.
 */
#include "core/database/connection.h"

#include "core/shell/paths.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <utime.h>
#endif

namespace vantorelle::db {

namespace {

// The cached database path, nullopt until first resolved or set. The mutex serialises all readers
// and writers.
struct Location {
    QMutex lock;
    std::optional<QString> path;
};

Location& location()
{
    // A function-local static is initialised once and thread-safely on first use.
    static Location instance;
    return instance;
}

struct Pool {
    QMutex lock;
    // Filled when a connection opens and emptied when its Session is destroyed; dispose_all reads
    // it.
    QHash<QString, QThread*> names; // connection name -> owning thread
    // Atomic, so connection names stay unique across threads without taking the lock.
    QAtomicInteger<quint64> counter{0};
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// Packaged builds only: a database left next to the executable by releases
// that kept it there is copied once into the data directory.
void copy_legacy_database(const QString& data_dir)
{
    if (!paths::is_frozen()) {
        return;
    }
    const QString target = QDir(data_dir).filePath(QString::fromUtf8(DB_FILE_NAME));
    // An existing target is never overwritten, so the copy happens at most once.
    if (QFileInfo::exists(target)) {
        return;
    }
    const QString legacy = QDir(paths::executable_dir()).filePath(QString::fromUtf8(DB_FILE_NAME));
    const QFileInfo legacy_info(legacy);
    // Symbolic links are not followed.
    if (!legacy_info.isFile() || legacy_info.isSymLink()) {
        return;
    }
    // The legacy file and the target may resolve to the same file, in which case there is nothing
    // to copy.
    if (QFileInfo(legacy).canonicalFilePath() == QFileInfo(target).absoluteFilePath()) {
        return;
    }
    // A failed copy returns without reporting anything.
    if (!QFile::copy(legacy, target)) {
        return;
    }
#ifndef _WIN32
    // On POSIX systems the copy receives the legacy file's permission bits and access and
    // modification times. Failures of chmod and utime are ignored.
    struct stat st {};
    if (::stat(QFile::encodeName(legacy).constData(), &st) == 0) {
        ::chmod(QFile::encodeName(target).constData(), st.st_mode & 07777);
        struct utimbuf times {};
        times.actime = st.st_atime;
        times.modtime = st.st_mtime;
        ::utime(QFile::encodeName(target).constData(), &times);
    }
#endif
}

QString describe(const QSqlError& error)
{
    // SQLite's own message is preferred over the driver's.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.driverText().trimmed();
    }
    return text;
}

// One Polish sentence for a failed SQLite call. The frequent file-level
// failures get their own wording; anything else carries SQLite's own text.
QString error_sentence(const QSqlError& error, const QString& path, const QString& context)
{
    bool ok = false;
    // The mask keeps SQLite's primary result code from an extended one. For example,
    // SQLITE_IOERR_READ (266) becomes 10, SQLITE_IOERR. A non-numeric code leaves ok false and
    // falls through to the generic sentence.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    const QString file = QDir::toNativeSeparators(path);
    if (ok) {
        switch (code) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return QStringLiteral("Plik %1 jest uszkodzony albo nie jest bazą danych programu.").arg(file);
        case SQLITE_READONLY:
            return QStringLiteral("Baza danych %1 jest tylko do odczytu, nie można zapisać zmian.").arg(file);
        case SQLITE_CANTOPEN:
            return QStringLiteral("Nie można otworzyć pliku bazy danych %1.").arg(file);
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("Brak uprawnień do pliku bazy danych %1.").arg(file);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("Baza danych jest zajęta przez inny proces, spróbuj ponownie za chwilę.");
        case SQLITE_FULL:
            return QStringLiteral("Brak miejsca na dysku, nie można zapisać bazy danych %1.").arg(file);
        case SQLITE_IOERR:
            return QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych %1.").arg(file);
        default:
            break;
        }
    }
    // Newlines become spaces and trailing periods are stripped before exactly one is appended. For
    // example, the context "Błąd bazy danych" with "no such table: x." gives "Błąd bazy danych: no
    // such table: x.".
    QString reason = describe(error);
    if (reason.isEmpty()) {
        reason = QStringLiteral("nieznana przyczyna");
    }
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return QStringLiteral("%1: %2.").arg(context, reason);
}

} // namespace

DatabaseError::DatabaseError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// The first call resolves and caches the path, copying a legacy database if one applies, and later
// calls return the cache. A missing data directory surfaces as DatabaseError.
QString db_file_path()
{
    Location& loc = location();
    QMutexLocker locker(&loc.lock);
    if (!loc.path.has_value()) {
        QString dir;
        try {
            dir = paths::data_dir();
        } catch (const paths::DataDirectoryError& error) {
            // Without a data directory there is no database to open.
            throw DatabaseError(error.message());
        }
        copy_legacy_database(dir);
        loc.path = QDir(dir).absoluteFilePath(QString::fromUtf8(DB_FILE_NAME));
    }
    return *loc.path;
}

void set_db_file_path(const QString& path)
{
    Location& loc = location();
    QMutexLocker locker(&loc.lock);
    // A relative path is made absolute against the current working directory at the time of this
    // call.
    loc.path = QFileInfo(path).absoluteFilePath();
}

void reset_db_file_path()
{
    Location& loc = location();
    QMutexLocker locker(&loc.lock);
    // The next db_file_path() resolves the data directory again, including the legacy copy check.
    loc.path.reset();
}

Session::Session() : Session(db_file_path()) {}

// Names run vantorelle-1, vantorelle-2, and so on. Opening happens here, so a constructor throws
// when the database cannot be opened.
Session::Session(const QString& path) : m_path(path)
{
    Pool& p = pool();
    m_connection_name = QStringLiteral("vantorelle-%1").arg(++p.counter);
    ensure_open();
}

Session::~Session()
{
    // An unfinished transaction is rolled back with every error swallowed, since a destructor must
    // not throw.
    if (m_in_transaction) {
        try {
            rollback();
        } catch (...) {
        }
    }
    close();
    QSqlDatabase::removeDatabase(m_connection_name);
    Pool& p = pool();
    QMutexLocker locker(&p.lock);
    p.names.remove(m_connection_name);
}

void Session::ensure_open()
{
    // An open connection is reused as it is; a closed one, for example after dispose_all, is
    // reopened below.
    if (QSqlDatabase::contains(m_connection_name)) {
        QSqlDatabase existing = QSqlDatabase::database(m_connection_name, false);
        if (existing.isOpen()) {
            return;
        }
    }
    // The flag is cleared before throwing, so the session's next call reopens normally instead of
    // failing again.
    if (m_in_transaction) {
        // The pool was disposed under an open unit of work: its changes are gone.
        m_in_transaction = false;
        throw DatabaseError(QStringLiteral("Połączenie z bazą danych zostało zamknięte w trakcie zapisu."));
    }
    const QFileInfo info(m_path);
    // The directory is checked first so that a missing folder gets its own sentence.
    if (!info.absoluteDir().exists()) {
        throw DatabaseError(QStringLiteral("Nie można otworzyć bazy danych: katalog %1 nie istnieje.")
                                .arg(QDir::toNativeSeparators(info.absolutePath())));
    }
    // A registered but closed connection is reused under the same name rather than added again.
    QSqlDatabase db = QSqlDatabase::contains(m_connection_name)
                          ? QSqlDatabase::database(m_connection_name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection_name);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        throw DatabaseError(error_sentence(db.lastError(), m_path, QStringLiteral("Nie można otworzyć bazy danych")));
    }
    {
        Pool& p = pool();
        QMutexLocker locker(&p.lock);
        // The connection is registered under the thread that opened it, including when a reopen
        // happens on another thread.
        p.names.insert(m_connection_name, QThread::currentThread());
    }
    // Connection settings, in this order. Foreign keys stay off.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=5000", "PRAGMA synchronous=NORMAL"}) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(pragma))) {
            const QString reason =
                error_sentence(q.lastError(), m_path, QStringLiteral("Nie można otworzyć bazy danych"));
            // The statement is finished and released before close, so no active query remains on
            // the connection being closed.
            q.finish();
            q = QSqlQuery();
            db.close();
            throw DatabaseError(reason);
        }
    }
}

QSqlDatabase Session::database()
{
    ensure_open();
    return QSqlDatabase::database(m_connection_name, false);
}

// Parameters are bound positionally to the "?" placeholders in list order. The returned query is
// already executed and positioned before its first row.
QSqlQuery Session::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw DatabaseError(error_sentence(query.lastError(), m_path, QStringLiteral("Błąd bazy danych")));
    }
    for (qsizetype i = 0; i < params.size(); ++i) {
        query.bindValue(static_cast<int>(i), params.at(i));
    }
    if (!query.exec()) {
        throw DatabaseError(error_sentence(query.lastError(), m_path, QStringLiteral("Błąd bazy danych")));
    }
    return query;
}

// Yields the first column of the first row. No rows gives nullopt, while a SQL NULL gives a
// present but null QVariant.
std::optional<QVariant> Session::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery query = exec(sql, params);
    if (query.next()) {
        return query.value(0);
    }
    return std::nullopt;
}

void Session::run_control(const QString& sql, const QString& context)
{
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        const QString reason = error_sentence(query.lastError(), m_path, context);
        query.finish();
        throw DatabaseError(reason);
    }
    query.finish();
}

void Session::begin()
{
    ensure_open();
    if (m_in_transaction) {
        return;
    }
    // IMMEDIATE takes the write lock at the start, so contention shows up here rather than at the
    // first write. A begin inside an open transaction does nothing.
    run_control(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("Nie można rozpocząć zapisu do bazy danych"));
    m_in_transaction = true;
    m_savepoints = 0;
}

void Session::commit()
{
    if (!m_in_transaction) {
        return;
    }
    try {
        run_control(QStringLiteral("COMMIT"), QStringLiteral("Nie można zapisać zmian w bazie danych"));
    } catch (const DatabaseError&) {
        // A failed COMMIT is rolled back, so the session never stays in a transaction it believes
        // is committed.
        rollback();
        throw;
    }
    m_in_transaction = false;
    m_savepoints = 0;
}

void Session::rollback()
{
    if (!m_in_transaction) {
        return;
    }
    // State is reset before touching the connection, so the session is out of its transaction even
    // when the connection is gone. Errors from ROLLBACK are ignored.
    m_in_transaction = false;
    m_savepoints = 0;
    if (!QSqlDatabase::contains(m_connection_name)) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection_name, false);
    if (db.isOpen()) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

QString Session::savepoint()
{
    if (!m_in_transaction) {
        throw DatabaseError(QStringLiteral("Nie można rozpocząć zapisu do bazy danych: brak otwartej transakcji."));
    }
    // Names follow nesting depth: the first nested unit gets vantorelle_sp_1 and one inside it
    // vantorelle_sp_2. After a release the counter drops, so the next savepoint reuses the freed
    // name.
    const QString name = QStringLiteral("vantorelle_sp_%1").arg(m_savepoints + 1);
    run_control(QStringLiteral("SAVEPOINT ") + name, QStringLiteral("Nie można rozpocząć zapisu do bazy danych"));
    ++m_savepoints;
    return name;
}

void Session::release_savepoint(const QString& name)
{
    if (!m_in_transaction) {
        return;
    }
    run_control(QStringLiteral("RELEASE SAVEPOINT ") + name, QStringLiteral("Nie można zapisać zmian w bazie danych"));
    if (m_savepoints > 0) {
        --m_savepoints;
    }
}

void Session::rollback_to_savepoint(const QString& name)
{
    if (!m_in_transaction) {
        return;
    }
    // ROLLBACK TO keeps the savepoint open; RELEASE then closes it.
    run_control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name,
                QStringLiteral("Nie można wycofać zmian w bazie danych"));
    run_control(QStringLiteral("RELEASE SAVEPOINT ") + name, QStringLiteral("Nie można wycofać zmian w bazie danych"));
    if (m_savepoints > 0) {
        --m_savepoints;
    }
}

sqlite3* Session::raw_handle()
{
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        // The driver hands out its handle as a QVariant holding sqlite3*. Any other type name
        // gives nullptr.
        return *static_cast<sqlite3* const*>(handle.data());
    }
    return nullptr;
}

void Session::close()
{
    if (QSqlDatabase::contains(m_connection_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_connection_name, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    // Uncommitted work on a closed connection is discarded. The connection stays registered, and
    // the next ensure_open reopens it.
    m_in_transaction = false;
    m_savepoints = 0;
}

Transaction::Transaction(Session& session) : m_session(session)
{
    // An outer unit of work begins the transaction; one opened inside it takes a savepoint
    // instead.
    if (m_session.in_transaction()) {
        m_savepoint = m_session.savepoint();
    } else {
        m_session.begin();
    }
}

Transaction::~Transaction()
{
    if (m_done) {
        return;
    }
    // An uncommitted outer unit discards everything, while a nested one undoes only its own
    // savepoint.
    if (!nested()) {
        m_session.rollback();
        return;
    }
    try {
        m_session.rollback_to_savepoint(m_savepoint);
    } catch (const DatabaseError&) {
        // Nothing of the enclosing unit of work may be committed now.
        m_session.rollback();
    }
}

void Transaction::commit()
{
    // Releasing a savepoint only folds its changes into the enclosing transaction; they are saved
    // when the outer unit commits.
    if (nested()) {
        m_session.release_savepoint(m_savepoint);
    } else if (!m_session.in_transaction()) {
        // Rolled back underneath (a nested unit of work that could not undo
        // only its own part): nothing of it may be reported as saved.
        m_done = true;
        throw DatabaseError(QStringLiteral("Nie można zapisać zmian w bazie danych: zapis został wycofany."));
    } else {
        m_session.commit();
    }
    m_done = true;
}

void dispose_all()
{
    QStringList names;
    {
        Pool& p = pool();
        QMutexLocker locker(&p.lock);
        // Only this thread's connections are collected under the lock, and they are closed after
        // the lock is released. Their sessions reopen on next use, unless they were in a
        // transaction, in which case ensure_open throws.
        for (auto it = p.names.cbegin(); it != p.names.cend(); ++it) {
            // A connection can only be closed from the thread that owns it.
            if (it.value() == QThread::currentThread()) {
                names << it.key();
            }
        }
    }
    for (const QString& name : names) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen()) {
                db.close();
            }
        }
    }
}

bool table_exists(Session& session, const QString& table)
{
    return session.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
        .has_value();
}

QStringList table_columns(Session& session, const QString& table)
{
    QStringList columns;
    // Column names come back in table order; an unknown table yields an empty list.
    QSqlQuery q = session.exec(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        columns << q.value(0).toString();
    }
    return columns;
}

} // namespace vantorelle::db
