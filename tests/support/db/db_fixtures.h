#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Fixture helpers that talk to SQLite directly, so that what they build and
// what they read back never depends on the code under test.
namespace vantorelle::testing {

// Runs every statement of the script file on the database file (created if
// missing). Returns an empty text on success, else SQLite's message.
QString run_sql_script_file(const QString& db_path, const QString& script_path);
// The same with the script given as text.
QString run_sql_script(const QString& db_path, const QString& script);

// The whole database as text: every schema object (sorted by name) and
// every row of every table (by rowid, all columns with their storage
// class). Two equal dumps mean nothing changed.
QString dump_database(const QString& db_path);
// One table's rows in the same form.
QString dump_table(const QString& db_path, const QString& table);
// Rows of a query, one line each, columns joined by " | " (NULL as "∅").
QStringList query_rows(const QString& db_path, const QString& sql);

// The bytes of a file (empty when it cannot be read).
QByteArray file_bytes(const QString& path);

// Makes a file unwritable even for root (chmod 0444, and the immutable
// attribute when running as root). Returns false when that is impossible
// here. release_read_only() undoes it.
bool make_read_only(const QString& path);
void release_read_only(const QString& path);

} // namespace vantorelle::testing
