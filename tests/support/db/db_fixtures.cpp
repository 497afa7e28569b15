/*
 * Lets tests seed an SQLite file from SQL text, read it back as stable text, and lock or unlock
 * the file on disk. Each public function opens its own connection through Handle, which closes it
 * when the function returns, so no connection outlives a call. Only run_sql_script opens for
 * writing and may create the file; dumps and queries open read-only and report failures as text
 * starting with "ERROR: " instead of throwing. release_read_only undoes both steps of
 * make_read_only, including the immutable attribute set when running as root.
 */
#include "support/db/db_fixtures.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantorelle::testing {

namespace {

// Owns one connection for a scope; sqlite3_open_v2 can hand back a handle even when opening fails,
// so the message is read from it and the destructor still closes it.
class Handle {
public:
    explicit Handle(const QString& path, bool read_only)
    {
        // Read-only opens fail on a missing file instead of creating it, so only writers can make
        // a new database.
        const int flags = read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            m_error = m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("open failed");
        }
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return m_db; }
    QString error() const { return m_error; }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// Prefixes each value with its storage class so dumps tell integer 42 (i:42) from text 42 (t:42);
// floats keep 17 significant digits, so 0.1 prints as r:0.10000000000000001 and round-trips
// exactly.
QString cell_text(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QStringLiteral("∅");
    case SQLITE_INTEGER:
        return QStringLiteral("i:%1").arg(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return QStringLiteral("r:%1").arg(sqlite3_column_double(stmt, column), 0, 'g', 17);
    default:
        // Both text and blob values land here and are read through the text accessor.
        return QStringLiteral("t:") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }
}

// Formats each row as column=value pairs joined by " | "; a prepare error becomes a single ERROR
// row, and stepping stops at the first result that is not a row.
QStringList rows_of(sqlite3* db, const QString& sql)
{
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            cells << QString::fromUtf8(sqlite3_column_name(stmt, c)) + QLatin1Char('=') + cell_text(stmt, c);
        }
        rows << cells.join(QStringLiteral(" | "));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Doubles any inner double quote and wraps the result in quotes, so a"b becomes "a""b" and can
// stand as a table name in SQL.
QString quoted(const QString& identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

QString run_sql_script(const QString& db_path, const QString& script)
{
    Handle db(db_path, false);
    if (!db.error().isEmpty()) {
        return db.error();
    }
    char* message = nullptr;
    // sqlite3_exec runs the script's statements in turn and stops at the first failure; the
    // message it allocates must be released with sqlite3_free.
    if (sqlite3_exec(db.get(), script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString error = QString::fromUtf8(message != nullptr ? message : "exec failed");
        sqlite3_free(message);
        return error;
    }
    // An empty string tells callers the script succeeded.
    return {};
}

QString run_sql_script_file(const QString& db_path, const QString& script_path)
{
    QFile file(script_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read ") + script_path;
    }
    return run_sql_script(db_path, QString::fromUtf8(file.readAll()));
}

QString dump_table(const QString& db_path, const QString& table)
{
    Handle db(db_path, true);
    if (!db.error().isEmpty()) {
        return QStringLiteral("ERROR: ") + db.error();
    }
    // Ordering by rowid keeps the output the same between runs.
    return rows_of(db.get(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(table))).join(QLatin1Char('\n'));
}

QString dump_database(const QString& db_path)
{
    Handle db(db_path, true);
    if (!db.error().isEmpty()) {
        return QStringLiteral("ERROR: ") + db.error();
    }
    // Schema rows come first, then each table's data under a "## name" heading.
    QStringList out = rows_of(db.get(), QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    sqlite3_stmt* stmt = nullptr;
    QStringList tables;
    if (sqlite3_prepare_v2(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &stmt,
                           nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    // Finalizing a null statement is harmless, so this also covers a failed prepare.
    sqlite3_finalize(stmt);
    for (const QString& table : tables) {
        out << QStringLiteral("## ") + table;
        out << rows_of(db.get(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(table)));
    }
    return out.join(QLatin1Char('\n'));
}

// Unlike rows_of, values carry no column names or type tags, so selecting 1 and 'x' gives the row
// "1 | x"; NULL shows as ∅.
QStringList query_rows(const QString& db_path, const QString& sql)
{
    Handle db(db_path, true);
    if (!db.error().isEmpty()) {
        return {QStringLiteral("ERROR: ") + db.error()};
    }
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        return {QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(db.get()))};
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                cells << QStringLiteral("∅");
            } else {
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            }
        }
        rows << cells.join(QStringLiteral(" | "));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// An unreadable file and an empty one both yield an empty array.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool make_read_only(const QString& path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0444) != 0) {
        return false;
    }
    // Permission bits already stop writes for non-root users.
    if (::geteuid() != 0) {
        return true;
    }
    // Root ignores permission bits; the immutable attribute still binds it.
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    if (!chattr.waitForFinished(10000) || chattr.exitStatus() != QProcess::NormalExit || chattr.exitCode() != 0) {
        return false;
    }
    // Confirms the lock holds by checking that an append open is refused.
    QFile probe(path);
    return !probe.open(QIODevice::ReadWrite | QIODevice::Append);
}

void release_read_only(const QString& path)
{
    // The immutable attribute is cleared first so the chmod below can take effect; neither result
    // is checked.
    if (::geteuid() == 0) {
        QProcess chattr;
        chattr.start(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        chattr.waitForFinished(10000);
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
}

} // namespace vantorelle::testing
