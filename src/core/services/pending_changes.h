#pragma once

// How many local changes wait to be sent to the cloud: the rows marked dirty
// in the synchronised tables (read only).

namespace vantorelle::db {
class Session;
}

namespace vantorelle::pending_changes {

// Rows with dirty = 1 in products, diet_types, dishes, day_plan_sync and
// day_correction_sync together. Throws db::DatabaseError when a table cannot
// be read.
int count_pending_changes(db::Session& session);

} // namespace vantorelle::pending_changes
