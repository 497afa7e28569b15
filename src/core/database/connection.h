#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <stdexcept>

struct sqlite3;

namespace vantorelle::db {

// Any failure of the database layer: opening, a statement, a commit.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

inline constexpr const char DB_FILE_NAME[] = "diet_planner.db";

// Absolute path of the database file. Resolved once, on first use: the data
// directory plus "diet_planner.db" (the packaged application first makes the
// one-time legacy copy from the executable's directory).
QString db_file_path();
// Points the database somewhere else (tests, tools). Takes effect for
// sessions opened afterwards.
void set_db_file_path(const QString& path);
// Forgets the resolved path; the next db_file_path() resolves it again.
void reset_db_file_path();

// One connection with its own unit of work. Not shared between threads:
// every thread, service and view opens its own. Closed with the object.
class Session {
public:
    // Opens a new connection to db_file_path(), or to the given file.
    Session();
    explicit Session(const QString& path);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString path() const { return m_path; }
    QSqlDatabase database();

    // Prepares, binds the positional parameters and runs one statement.
    // Throws DatabaseError on failure. The query is forward-only.
    QSqlQuery exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or nullopt when there is no row.
    std::optional<QVariant> scalar(const QString& sql, const QVariantList& params = {});
    // A statement prepared once and run many times (writes of many rows):
    // prepare() throws DatabaseError for a statement SQLite refuses; run()
    // binds the positional parameters and runs it, throwing DatabaseError on
    // failure. The statement belongs to this connection: it does not outlive
    // close() or dispose_all().
    QSqlQuery prepare(const QString& sql);
    void run(QSqlQuery& query, const QVariantList& params = {});

    // Opens the unit of work with the write lock taken first (BEGIN
    // IMMEDIATE): while another connection or process writes, it waits up to
    // the busy timeout instead of failing later when its first write would
    // have to upgrade a read snapshot that has gone stale. Does nothing
    // when a unit of work is already open.
    void begin();
    // Commits or rolls back the whole unit of work, savepoints included.
    void commit();
    void rollback();
    bool in_transaction() const { return m_in_transaction; }

    // Nested units of work inside an open one: a savepoint, released into
    // the enclosing unit or rolled back to. Used by Transaction.
    QString savepoint();
    void release_savepoint(const QString& name);
    void rollback_to_savepoint(const QString& name);

    // The raw SQLite handle (online backup); null when not open.
    sqlite3* raw_handle();

    // Closes the connection; the next statement reopens it.
    void close();

private:
    void ensure_open();
    void run_control(const QString& sql, const QString& context);

    QString m_path;
    QString m_connection_name;
    bool m_in_transaction = false;
    int m_savepoints = 0; // savepoints opened inside the current unit of work
};

// Begins a transaction on construction; rolls it back on destruction unless
// commit() was called. On a session that already has one open (a service
// called inside a caller's unit of work) it is a savepoint instead: its
// commit() keeps the changes in the enclosing unit of work, which alone
// commits them, and its rollback undoes only its own changes.
class Transaction {
public:
    explicit Transaction(Session& session);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

    bool nested() const { return !m_savepoint.isEmpty(); }

private:
    Session& m_session;
    QString m_savepoint; // empty: this object owns the unit of work
    bool m_done = false;
};

// Closes every pooled connection of this process (the restore tool does this
// before it replaces the file). Sessions reopen on their next statement.
void dispose_all();

// Table and column introspection used by the migrations and tests.
bool table_exists(Session& session, const QString& table);
QStringList table_columns(Session& session, const QString& table);

} // namespace vantorelle::db
