#pragma once

// How local rows become cloud documents and how pulled documents are laid
// back onto local rows. Catalogue records travel one document each; the plan
// of one day for one diet and the corrections of one day travel as one
// aggregate document. None of these functions commits: the sync engine
// commits after each of its steps.
//
// The conflict rule shared by every applier: a local row that is still
// dirty (changes not yet pushed) is never overwritten; the document is
// ignored and the local version wins at the next push.

#include "core/cloud/firestore_values.h"
#include "core/database/records.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vantorelle {

namespace db {
class Session;
}

namespace cloud_mapping {

// Product columns that travel, in document order.
const QStringList& PRODUCT_FIELDS();
// Diet columns that travel, in document order.
const QStringList& DIET_FIELDS();

// Local uid to local id (tombstones included).
using IdByUid = QHash<QString, qint64>;

// "{date}__{diet_uid}", the identifier of a day plan document.
QString day_doc_id(const QString& date, const QString& diet_uid);

FieldMap _product_to_doc(const Product& product);
FieldMap _diet_to_doc(const DietType& diet);
FieldMap _dish_to_doc(db::Session& session, const Dish& dish);
FieldMap _build_day_doc(db::Session& session, const QString& date, qint64 diet_id, const QString& diet_uid);
FieldMap _build_correction_doc(db::Session& session, const QString& date);

// Each applier returns true when the document was laid onto local rows and
// false when it was ignored (dirty local row, unusable keys).
bool _apply_product(db::Session& session, const QString& doc_id, const FieldMap& fields);
bool _apply_diet(db::Session& session, const QString& doc_id, const FieldMap& fields);
bool _apply_dish(db::Session& session, const QString& doc_id, const FieldMap& fields, const IdByUid& product_id_by_uid);
bool _apply_day_doc(db::Session& session, const FieldMap& fields, const IdByUid& diet_id_by_uid,
                    const IdByUid& product_id_by_uid);
bool _apply_correction_doc(db::Session& session, const QString& doc_id, const FieldMap& fields,
                           const IdByUid& product_id_by_uid);

// The uids of diets and products that a pulled document names and this
// installation has no record of yet (another installation pushed them after
// this run pulled its catalogue). Such a document cannot be laid onto the
// local rows whole: the sync engine keeps it for a later run. Empty when the
// document can be applied now, and also when its applier would ignore it
// anyway (dirty local row, unusable keys, a tombstone that names no record).
QStringList _unresolved_day_doc(db::Session& session, const FieldMap& fields, const IdByUid& diet_id_by_uid,
                                const IdByUid& product_id_by_uid);
QStringList _unresolved_correction_doc(db::Session& session, const QString& doc_id, const FieldMap& fields,
                                       const IdByUid& product_id_by_uid);
QStringList _unresolved_dish(db::Session& session, const QString& doc_id, const FieldMap& fields,
                             const IdByUid& product_id_by_uid);

// The uid-to-id maps the appliers need, over every row with a uid.
IdByUid product_id_by_uid(db::Session& session);
IdByUid diet_id_by_uid(db::Session& session);

} // namespace cloud_mapping

} // namespace vantorelle
