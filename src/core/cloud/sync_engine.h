#pragma once

// One complete, incremental, two-way synchronisation between the local
// database and Firestore: every dirty record is pushed first, then every
// document changed since the last pull of its collection is pulled. Each
// step ends with its own commit, so a run that fails part-way keeps the
// steps it finished.

#include "core/cloud/cloud_mapping.h"
#include "core/cloud/firestore_values.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantorelle {

class FirestoreClient;

namespace db {
class Session;
}

struct SyncResult {
    int pushed = 0; // records written
    int pulled = 0; // documents received
    qint64 reads = 0;
    qint64 writes = 0;

    // "wysłano {pushed}, pobrano {pulled} (odczyty: {reads}, zapisy: {writes})"
    QString text() const;
};

// The catalogue tables a run pushes and pulls one document per record.
enum class CatalogModel { Diets, Products, Dishes };

class SyncEngine {
public:
    // Builds the document of one catalogue row from its current content.
    using ToDoc = std::function<FieldMap(db::Session&, qint64 id)>;
    using ApplyFn = std::function<bool(const QString& doc_id, const FieldMap& fields)>;
    // True for a document that names a record this installation does not
    // have yet: it is not applied now and the cursor does not move past it.
    using PendingFn = std::function<bool(const QString& doc_id, const FieldMap& fields)>;

    SyncEngine(db::Session& session, FirestoreClient& client);

    SyncResult run();

    int _push_catalog(CatalogModel model, const QString& collection, const ToDoc& to_doc);
    int _pull_catalog(const QString& collection, const ApplyFn& apply_fn, const PendingFn& pending_fn = {});
    int _push_day_plans();
    int _pull_day_plans();
    int _push_corrections();
    int _pull_corrections();

    // Called with the collection name after the remote commit of a push and
    // before its rows are marked clean. For tests of concurrent edits.
    std::function<void(const QString& collection)> after_remote_commit;
    // Called with the collection name at the start of each pull step. For
    // tests of installations whose runs overlap.
    std::function<void(const QString& collection)> before_pull;

private:
    db::Session& m_session;
    FirestoreClient& m_client;
    cloud_mapping::IdByUid m_diet_map;
    cloud_mapping::IdByUid m_product_map;
};

namespace sync_engine {

// One run with a new engine. Firestore, network and database errors propagate.
SyncResult run_sync(db::Session& session, FirestoreClient& client);

// The stored cursor of a collection; nullopt when none. Neither commits.
std::optional<QString> _get_cursor(db::Session& session, const QString& collection);
void _set_cursor(db::Session& session, const QString& collection, const QString& value);

// The document of one catalogue row as it is now (nullopt: no such row).
std::optional<FieldMap> catalog_doc(db::Session& session, CatalogModel model, qint64 id);

} // namespace sync_engine

} // namespace vantorelle
