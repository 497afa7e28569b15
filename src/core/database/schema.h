#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vantorelle::db {

class Session;

// The eleven tables in creation order, each with its CREATE TABLE statement.
// New tables declare no SQL defaults: the application fills in its defaults.
const std::vector<std::pair<QString, QString>>& table_definitions();

// Table names in creation order.
QStringList table_names();

// Creates every table that does not exist yet; existing tables are left as
// they are. Runs in one transaction.
void create_missing_tables(Session& session);

} // namespace vantorelle::db
