#pragma once

#include <QString>

#include <utility>

namespace vantorelle::db {

class Session;

// The start-up migration, in this fixed order: create missing tables,
// _ensure_columns, _ensure_sync_schema, _migrate_diet_hierarchy. Idempotent.
// Errors propagate (DatabaseError); earlier committed steps stay.
void init_db();
// The same on an explicit database file.
void init_db(const QString& path);

// The (ward, diet) pair to store for a ward diet: white space cleaned, and
// old one-level ward names ("KPZ P01 …", "ŻOLiM D03 …") split into ward and
// diet.
std::pair<QString, QString> normalize_diet_hierarchy_names(const QString& ward_name, const QString& diet_name);

// The migration steps, for tests.
void _ensure_columns(Session& session);
void _ensure_sync_schema(Session& session);
void _migrate_diet_hierarchy(Session& session);

} // namespace vantorelle::db
