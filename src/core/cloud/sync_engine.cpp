/*
 * Runs one two-way sync of the local database with Firestore. SyncEngine::run first pushes every
 * dirty row of the diet, product and dish catalogues, the day plans and the day corrections. It
 * then pulls each collection's documents changed since a per-collection cursor kept in sync_meta,
 * and finally merges duplicate caregivers diets. Every push goes through push_items, which commits
 * remotely and then clears the dirty flag only for rows that still rebuild to the document sent.
 * Every pull goes through _pull_catalog, which applies documents and advances the cursor but holds
 * it below any document that cannot be resolved yet.
 */
#include "core/cloud/sync_engine.h"

#include "core/cloud/firestore_client.h"
#include "core/database/connection.h"
#include "core/database/records.h"
#include "core/database/uid.h"
#include "core/services/menu_service.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace vantorelle {

namespace {

// Field holding the server write time on every pushed document; pulls compare its RFC 3339 text
// and store it as the cursor.
const QString UPDATED_AT_FIELD = QStringLiteral("updated_at");

// Table names are spliced into SQL, so they come only from this switch; a value outside the enum
// gives empty text.
QString table_of(CatalogModel model)
{
    switch (model) {
    case CatalogModel::Diets:
        return QStringLiteral("diet_types");
    case CatalogModel::Products:
        return QStringLiteral("products");
    case CatalogModel::Dishes:
        return QStringLiteral("dishes");
    }
    return QString();
}

// Sort key of an RFC 3339 text: the fraction of a second padded to nine
// digits, so that "12.5Z" and "12.500001Z" compare by time. Other texts
// compare as they are.
QString timestamp_key(const QString& text)
{
    // The date and time up to the seconds is 19 characters, so a text shorter than 20 or without
    // the trailing Z is not in the expected form.
    if (!text.endsWith(QLatin1Char('Z')) || text.size() < 20) {
        return text;
    }
    // The dot is searched for only after the seconds.
    const qsizetype dot = text.indexOf(QLatin1Char('.'), 19);
    // The fraction excludes both the dot and the trailing Z.
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1, text.size() - dot - 2);
    const QString seconds = dot < 0 ? text.left(text.size() - 1) : text.left(dot);
    if (fraction.size() > 9) {
        return text;
    }
    // For example, …:12.5Z gives …:12.500000000Z and …:12Z gives …:12.000000000Z, and both then
    // sort correctly against …:12.500001Z.
    return seconds + QLatin1Char('.') + fraction.leftJustified(9, QLatin1Char('0')) + QLatin1Char('Z');
}

// One record or aggregate about to be pushed.
struct PushItem {
    QString table;  // where its dirty flag lives
    // Id of the row in table whose dirty flag is cleared.
    qint64 row_id = 0;
    // Firestore document id: the row's uid, the day-plan id, or the correction's date.
    QString doc_id;
    FieldMap doc;   // the content pushed, without "updated_at"
    std::function<std::optional<FieldMap>()> rebuild; // the same document from the rows as they are now
};

} // namespace

QString SyncResult::text() const
{
    return QStringLiteral("wysłano %1, pobrano %2 (odczyty: %3, zapisy: %4)").arg(pushed).arg(pulled).arg(reads).arg(writes);
}

namespace sync_engine {

std::optional<QString> _get_cursor(db::Session& session, const QString& collection)
{
    // No row and a NULL cursor both mean no cursor, and the pull then passes empty text to
    // query_since.
    const auto value = session.scalar(QStringLiteral("SELECT cursor FROM sync_meta WHERE collection = ?"), {collection});
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    return value->toString();
}

void _set_cursor(db::Session& session, const QString& collection, const QString& value)
{
    // Upsert, which keeps one cursor row per collection.
    session.exec(QStringLiteral("INSERT INTO sync_meta (collection, cursor) VALUES (?, ?) "
                                "ON CONFLICT(collection) DO UPDATE SET cursor = excluded.cursor"),
                 {collection, value});
}

std::optional<FieldMap> catalog_doc(db::Session& session, CatalogModel model, qint64 id)
{
    QSqlQuery q = session.exec(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table_of(model)), {id});
    if (!q.next()) {
        return std::nullopt;
    }
    switch (model) {
    case CatalogModel::Diets:
        // Diet and product rows map straight to a document. Dishes pass the session so their
        // document can read further rows.
        return cloud_mapping::_diet_to_doc(DietType::from_record(q.record()));
    case CatalogModel::Products:
        return cloud_mapping::_product_to_doc(Product::from_record(q.record()));
    case CatalogModel::Dishes: {
        const Dish dish = Dish::from_record(q.record());
        // Releases the open result before _dish_to_doc runs further queries on the same session.
        q.finish();
        return cloud_mapping::_dish_to_doc(session, dish);
    }
    }
    return std::nullopt;
}

SyncResult run_sync(db::Session& session, FirestoreClient& client)
{
    SyncEngine engine(session, client);
    return engine.run();
}

} // namespace sync_engine

namespace {

// Sends the items in commits of up to 500 and marks clean what was pushed.
// A row is marked clean only when its content is still what was sent: an
// edit made while the request was under way keeps the row dirty, and the
// pull of the same run then leaves it alone.
int push_items(db::Session& session, FirestoreClient& client, const QString& collection, std::vector<PushItem>& items,
               const std::function<void(const QString&)>& after_remote_commit)
{
    // With nothing to send there is no remote commit and no local transaction.
    if (items.empty()) {
        return 0;
    }
    QList<QJsonObject> writes;
    writes.reserve(static_cast<qsizetype>(items.size()));
    for (const PushItem& item : items) {
        FieldMap data = item.doc;
        // The marker goes only on the copy that is sent. item.doc stays without updated_at, so the
        // later comparison with rebuild is not thrown off by the stamp.
        data.insert(UPDATED_AT_FIELD, SERVER_TIMESTAMP);
        writes << client.set_write(collection, item.doc_id, data);
    }
    // All items go in a single commit call, and results holds one entry per write, in the same
    // order.
    const QList<QJsonObject> results = client.commit(writes);
    // Rows are marked clean only against an acknowledgement of their own.
    if (results.size() != writes.size()) {
        throw FirestoreError(QStringLiteral("Firestore POST (default)/documents:commit -> serwer potwierdził %1 z %2 zapisów.")
                                 .arg(results.size())
                                 .arg(writes.size()),
                             0);
    }
    // Runs after the remote commit and before any row is marked clean.
    if (after_remote_commit) {
        after_remote_commit(collection);
    }

    // The transaction takes the write lock first: what the step reads next
    // cannot change under it before it commits.
    db::Transaction tx(session);
    // results[i] belongs to items[i], because writes were built in the same order.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PushItem& item = items[i];
        const std::optional<FieldMap> now = item.rebuild();
        // A row deleted since the push (nullopt) or changed since gives a different rebuild. It
        // keeps its dirty flag and is pushed again on the next run.
        if (!now || !(*now == item.doc)) {
            continue; // changed since it was sent: stays dirty
        }
        const QString update_time =
            results.at(static_cast<qsizetype>(i)).value(QStringLiteral("updateTime")).toString();
        // Without an updateTime the flag is cleared and updated_at is left as it was; otherwise
        // the server time becomes the row's updated_at.
        if (update_time.isEmpty()) {
            session.exec(QStringLiteral("UPDATE %1 SET dirty = 0 WHERE id = ?").arg(item.table), {item.row_id});
        } else {
            session.exec(QStringLiteral("UPDATE %1 SET dirty = 0, updated_at = ? WHERE id = ?").arg(item.table),
                         {update_time, item.row_id});
        }
    }
    tx.commit();
    // Counts every item sent, including those left dirty because they changed meanwhile.
    return static_cast<int>(items.size());
}

} // namespace

SyncEngine::SyncEngine(db::Session& session, FirestoreClient& client) : m_session(session), m_client(client) {}

int SyncEngine::_push_catalog(CatalogModel model, const QString& collection, const ToDoc& to_doc)
{
    const QString table = table_of(model);
    struct DirtyRow {
        qint64 id;
        QString uid;
    };
    std::vector<DirtyRow> rows;
    {
        // Only id and uid are read here; the documents are built later, once the uids are settled.
        QSqlQuery q = m_session.exec(QStringLiteral("SELECT id, uid FROM %1 WHERE dirty = 1 ORDER BY id").arg(table));
        while (q.next()) {
            // A NULL uid becomes empty text, which marks the row as needing one.
            rows.push_back({q.value(0).toLongLong(), q.value(1).isNull() ? QString() : q.value(1).toString()});
        }
    }
    if (rows.empty()) {
        return 0;
    }
    bool needs_uids = false;
    for (const DirtyRow& row : rows) {
        needs_uids = needs_uids || row.uid.isEmpty();
    }
    if (needs_uids) {
        // Stored before the request, so that a document written remotely
        // always has its local record under the same uid.
        db::Transaction tx(m_session);
        for (DirtyRow& row : rows) {
            if (row.uid.isEmpty()) {
                row.uid = new_uid();
                m_session.exec(QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ?").arg(table), {row.uid, row.id});
            }
        }
        tx.commit();
    }

    std::vector<PushItem> items;
    for (const DirtyRow& row : rows) {
        PushItem item;
        item.table = table;
        item.row_id = row.id;
        item.doc_id = row.uid;
        // If the row vanished since the select, to_doc gives an empty map and the item is still
        // sent. Its rebuild then returns nullopt, so no row is updated.
        item.doc = to_doc(m_session, row.id);
        const qint64 id = row.id;
        // rebuild reads the row again through catalog_doc, the same path as to_doc in run, so an
        // unchanged row compares equal. It captures this, so items must not outlive the engine.
        item.rebuild = [this, model, id]() { return sync_engine::catalog_doc(m_session, model, id); };
        items.push_back(std::move(item));
    }
    return push_items(m_session, m_client, collection, items, after_remote_commit);
}

int SyncEngine::_pull_catalog(const QString& collection, const ApplyFn& apply_fn, const PendingFn& pending_fn)
{
    // Hook that runs before the collection is queried.
    if (before_pull) {
        before_pull(collection);
    }
    const std::optional<QString> cursor = sync_engine::_get_cursor(m_session, collection);
    // A missing cursor is passed as empty text.
    const auto documents = m_client.query_since(collection, UPDATED_AT_FIELD, cursor.value_or(QString()));

    // Applying documents and moving the cursor share one transaction, so a failure keeps neither.
    db::Transaction tx(m_session);
    // A document that names a record this installation does not know yet
    // waits: it is not applied, and the cursor stays below its time, so the
    // next run reads it again once the catalogue has caught up. The
    // documents after it are applied now and read again then.
    std::optional<QString> first_pending;
    for (const auto& [doc_id, fields] : documents) {
        if (pending_fn && pending_fn(doc_id, fields)) {
            const PlainValue stamp = fields.value(UPDATED_AT_FIELD);
            // Keeps the earliest updated_at among pending documents, compared by timestamp_key; a
            // pending document without a text stamp does not hold the cursor back.
            if (stamp.isString() && (!first_pending || timestamp_key(stamp.toString()) < timestamp_key(*first_pending))) {
                first_pending = stamp.toString();
            }
            continue;
        }
        apply_fn(doc_id, fields);
    }
    // greatest starts at the stored cursor, so the cursor never moves backwards.
    QString greatest = cursor.value_or(QString());
    for (const auto& [doc_id, fields] : documents) {
        const PlainValue stamp = fields.value(UPDATED_AT_FIELD);
        if (!stamp.isString()) {
            continue;
        }
        const QString key = timestamp_key(stamp.toString());
        // Example: cursor c, with documents stamped t1 < t2 < t3 after c and t2 pending. t1
        // qualifies but t2 and t3 do not, so the cursor becomes t1 and t2 and t3 are read again
        // next run. With nothing pending, the cursor becomes t3.
        if (key > timestamp_key(greatest) && (!first_pending || key < timestamp_key(*first_pending))) {
            greatest = stamp.toString();
        }
    }
    // Written only when it moved, and never as empty text.
    if (!greatest.isEmpty() && greatest != cursor.value_or(QString())) {
        sync_engine::_set_cursor(m_session, collection, greatest);
    }
    tx.commit();
    // Counts every document read, whether applied or pending.
    return static_cast<int>(documents.size());
}

int SyncEngine::_push_day_plans()
{
    // Maps each diet id to its uid; day-plan document ids are built from that uid.
    QHash<qint64, QString> diet_uid_by_id;
    {
        QSqlQuery q = m_session.exec(QStringLiteral("SELECT id, uid FROM diet_types WHERE uid IS NOT NULL AND uid <> ''"));
        while (q.next()) {
            diet_uid_by_id.insert(q.value(0).toLongLong(), q.value(1).toString());
        }
    }
    struct Row {
        qint64 id;
        QString date;
        qint64 diet_id;
        QString uid;
        QString doc_id;
    };
    std::vector<Row> rows;
    {
        QSqlQuery q = m_session.exec(
            QStringLiteral("SELECT id, date, diet_id, uid FROM day_plan_sync WHERE dirty = 1 ORDER BY id"));
        while (q.next()) {
            const qint64 diet_id = q.value(2).toLongLong();
            if (!diet_uid_by_id.contains(diet_id)) {
                continue; // a diet without uid: stays dirty
            }
            const QString date = q.value(1).toString();
            rows.push_back({q.value(0).toLongLong(), date, diet_id, q.value(3).toString(),
                            cloud_mapping::day_doc_id(date, diet_uid_by_id.value(diet_id))});
        }
    }
    if (rows.empty()) {
        return 0;
    }
    {
        db::Transaction tx(m_session);
        for (const Row& row : rows) {
            // The stored uid follows the document id derived from the date and the diet uid.
            if (row.uid != row.doc_id) {
                // A duplicate row of the same (date, diet) must not break the run
                // on the unique identifier; it is pushed all the same.
                m_session.exec(QStringLiteral("UPDATE day_plan_sync SET uid = ? WHERE id = ? AND NOT EXISTS "
                                              "(SELECT 1 FROM day_plan_sync WHERE uid = ? AND id <> ?)"),
                               {row.doc_id, row.id, row.doc_id, row.id});
            }
        }
        tx.commit();
    }

    std::vector<PushItem> items;
    for (const Row& row : rows) {
        const qint64 id = row.id;
        const qint64 diet_id = row.diet_id;
        const QString date = row.date;
        const QString diet_uid = diet_uid_by_id.value(diet_id);
        // Gives nullopt when the row no longer exists, a tombstone with date, diet_uid and
        // deleted=true when it is marked deleted, and otherwise the full plan. The same lambda
        // serves as rebuild, so both sides of push_items' comparison are built alike.
        auto build = [this, id, date, diet_id, diet_uid]() -> std::optional<FieldMap> {
            const auto deleted = m_session.scalar(QStringLiteral("SELECT deleted FROM day_plan_sync WHERE id = ?"), {id});
            if (!deleted) {
                return std::nullopt;
            }
            if (deleted->toInt() == 1) {
                return FieldMap{{QStringLiteral("date"), date},
                                {QStringLiteral("diet_uid"), diet_uid},
                                {QStringLiteral("deleted"), true}};
            }
            return cloud_mapping::_build_day_doc(m_session, date, diet_id, diet_uid);
        };
        const auto doc = build();
        // A row that vanished before its document was built is left out of the push.
        if (!doc) {
            continue;
        }
        PushItem item;
        item.table = QStringLiteral("day_plan_sync");
        item.row_id = id;
        // Two dirty rows for the same date and diet share this id, so both writes go to one
        // document.
        item.doc_id = row.doc_id;
        item.doc = *doc;
        item.rebuild = build;
        items.push_back(std::move(item));
    }
    return push_items(m_session, m_client, QStringLiteral("day_plans"), items, after_remote_commit);
}

int SyncEngine::_pull_day_plans()
{
    // Both catalogues are pulled and committed by now, so their uids resolve.
    m_diet_map = cloud_mapping::diet_id_by_uid(m_session);
    m_product_map = cloud_mapping::product_id_by_uid(m_session);
    return _pull_catalog(
        QStringLiteral("day_plans"),
        [this](const QString&, const FieldMap& fields) {
            // The maps are members, so these lambdas see the versions built just above.
            return cloud_mapping::_apply_day_doc(m_session, fields, m_diet_map, m_product_map);
        },
        [this](const QString&, const FieldMap& fields) {
            // A non-empty unresolved result makes the document pending, so it is not applied and
            // it holds the cursor.
            return !cloud_mapping::_unresolved_day_doc(m_session, fields, m_diet_map, m_product_map).isEmpty();
        });
}

int SyncEngine::_push_corrections()
{
    std::vector<PushItem> items;
    {
        std::vector<std::pair<qint64, QString>> rows;
        // Rows are read and the query is finished before any build runs, because build issues its
        // own queries on the session.
        QSqlQuery q = m_session.exec(QStringLiteral("SELECT id, date FROM day_correction_sync WHERE dirty = 1 ORDER BY id"));
        while (q.next()) {
            rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
        }
        q.finish();
        for (const auto& [id, date] : rows) {
            const qint64 row_id = id;
            const QString day = date;
            auto build = [this, row_id, day]() -> std::optional<FieldMap> {
                const auto deleted =
                    m_session.scalar(QStringLiteral("SELECT deleted FROM day_correction_sync WHERE id = ?"), {row_id});
                if (!deleted) {
                    return std::nullopt;
                }
                if (deleted->toInt() == 1) {
                    // Tombstone with only the date and the deleted flag.
                    return FieldMap{{QStringLiteral("date"), day}, {QStringLiteral("deleted"), true}};
                }
                return cloud_mapping::_build_correction_doc(m_session, day);
            };
            const auto doc = build();
            if (!doc) {
                continue;
            }
            PushItem item;
            item.table = QStringLiteral("day_correction_sync");
            item.row_id = row_id;
            // A correction's document id is its date, so there is one document per day.
            item.doc_id = day;
            item.doc = *doc;
            item.rebuild = build;
            items.push_back(std::move(item));
        }
    }
    return push_items(m_session, m_client, QStringLiteral("day_corrections"), items, after_remote_commit);
}

int SyncEngine::_pull_corrections()
{
    // Rebuilt here so that corrections see every product known after the earlier pulls.
    m_product_map = cloud_mapping::product_id_by_uid(m_session);
    return _pull_catalog(
        QStringLiteral("day_corrections"),
        [this](const QString& doc_id, const FieldMap& fields) {
            return cloud_mapping::_apply_correction_doc(m_session, doc_id, fields, m_product_map);
        },
        [this](const QString& doc_id, const FieldMap& fields) {
            return !cloud_mapping::_unresolved_correction_doc(m_session, doc_id, fields, m_product_map).isEmpty();
        });
}

SyncResult SyncEngine::run()
{
    SyncResult result;
    auto to_doc = [](CatalogModel model) {
        return [model](db::Session& session, qint64 id) {
            return sync_engine::catalog_doc(session, model, id).value_or(FieldMap());
        };
    };
    // Diets are pushed before day plans because _push_day_plans skips any plan whose diet still
    // lacks a uid, and diet pushes assign missing uids.
    result.pushed += _push_catalog(CatalogModel::Diets, QStringLiteral("diets"), to_doc(CatalogModel::Diets));
    result.pushed += _push_catalog(CatalogModel::Products, QStringLiteral("products"), to_doc(CatalogModel::Products));
    result.pushed += _push_catalog(CatalogModel::Dishes, QStringLiteral("dishes"), to_doc(CatalogModel::Dishes));
    result.pushed += _push_day_plans();
    result.pushed += _push_corrections();

    // Pulls start only after every push has been committed and its rows marked.
    result.pulled += _pull_catalog(QStringLiteral("diets"), [this](const QString& id, const FieldMap& fields) {
        return cloud_mapping::_apply_diet(m_session, id, fields);
    });
    result.pulled += _pull_catalog(QStringLiteral("products"), [this](const QString& id, const FieldMap& fields) {
        return cloud_mapping::_apply_product(m_session, id, fields);
    });
    // Built after products are pulled, so dishes can resolve products that arrived in this run.
    m_product_map = cloud_mapping::product_id_by_uid(m_session);
    result.pulled += _pull_catalog(
        QStringLiteral("dishes"),
        [this](const QString& id, const FieldMap& fields) {
            return cloud_mapping::_apply_dish(m_session, id, fields, m_product_map);
        },
        [this](const QString& id, const FieldMap& fields) {
            return !cloud_mapping::_unresolved_dish(m_session, id, fields, m_product_map).isEmpty();
        });
    result.pulled += _pull_day_plans();
    result.pulled += _pull_corrections();

    // Two computers may each have created the caregivers diet before their
    // first common sync; the merge is deterministic, so all reach one diet.
    menu_service::dedupe_caregivers_diets(m_session);

    // These are the client's counters as they stand after the run.
    result.reads = m_client.reads;
    result.writes = m_client.writes;
    return result;
}

} // namespace vantorelle
