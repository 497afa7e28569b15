/*
 * Inserts test rows directly through Session::exec and keeps the per-day sync rows in step with
 * them. Plan items, dish texts and census rows mark the (date, diet) row of day_plan_sync, while
 * warehouse corrections mark the per-date row of day_correction_sync. add_product and add_diet
 * return the new row id, which the day-level builders take as product_id or diet_id, so those two
 * are called first. value and count each read one scalar for assertions, falling back to a null
 * QVariant or to 0 when no row comes back.
 */
#pragma once

// Small builders of local rows for the sync tests. They write the rows the
// way the services do (dirty marking included), without the services.

#include "core/cloud/cloud_mapping.h"
#include "core/database/connection.h"
#include "core/database/uid.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace sync_fixture {

using vantorelle::db::Session;

// The default uid is drawn anew on each call. dirty defaults to 1, as for an unpushed local edit;
// callers pass 0 to get a row that a pulled document may overwrite. Other columns get fixed values
// (kcal 100.0, empty minerals JSON).
inline qint64 add_product(Session& s, const QString& name, const QString& uid = vantorelle::new_uid(), int dirty = 1)
{
    QSqlQuery q = s.exec(QStringLiteral("INSERT INTO products (name, kcal, minerals_json, uid, dirty, deleted) "
                                        "VALUES (?, 100.0, '{}', ?, ?, 0)"),
                         {name, uid, dirty});
    return q.lastInsertId().toLongLong();
}

// Same pattern for diet types, with sort_order fixed at 1 and is_individual at 0; the returned id
// is what the day helpers take as diet_id.
inline qint64 add_diet(Session& s, const QString& ward, const QString& diet, const QString& uid = vantorelle::new_uid(),
                       int dirty = 1)
{
    QSqlQuery q = s.exec(QStringLiteral("INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, "
                                        "is_individual, uid, dirty, deleted) VALUES (?, ?, '{}', 1, 0, ?, ?, 0)"),
                         {ward, diet, uid, dirty});
    return q.lastInsertId().toLongLong();
}

// The day_plan_sync row of (date, diet), created when missing, marked dirty.
inline void mark_day(Session& s, const QString& date, qint64 diet_id, int deleted = 0,
                     const QVariant& selected = QVariant())
{
    const auto existing =
        s.scalar(QStringLiteral("SELECT id FROM day_plan_sync WHERE date = ? AND diet_id = ?"), {date, diet_id});
    if (existing) {
        // COALESCE keeps the stored selected flag when the argument is a null QVariant, so plain
        // item or text additions do not clear it; deleted, by contrast, is overwritten on every
        // call.
        s.exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 1, deleted = ?, selected = COALESCE(?, selected) "
                              "WHERE id = ?"),
               {deleted, selected, *existing});
    } else {
        s.exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted, selected) VALUES (?, ?, 1, ?, ?)"),
               {date, diet_id, deleted, selected});
    }
}

inline void set_census(Session& s, const QString& date, qint64 diet_id, int patients, int caregivers)
{
    // Deleting first leaves exactly one census row for the (date, diet) pair however often the
    // helper is called.
    s.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE date = ? AND diet_id = ?"), {date, diet_id});
    s.exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) VALUES (?, ?, ?, ?)"),
           {date, diet_id, patients, caregivers});
    // Setting a census also records the day as selected (1) and not deleted.
    mark_day(s, date, diet_id, 0, 1);
}

inline void add_plan_item(Session& s, const QString& date, qint64 diet_id, const QString& meal, qint64 product_id,
                          double grams, const QVariant& row_uid = QVariant(), const QVariant& position = QVariant())
{
    s.exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, row_uid, "
                          "row_position) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {date, diet_id, meal, product_id, grams, row_uid, position});
    mark_day(s, date, diet_id);
}

inline void add_text(Session& s, const QString& date, qint64 diet_id, const QString& meal, const QString& title,
                     const QString& dish)
{
    s.exec(QStringLiteral("INSERT INTO menu_dish_texts (date, diet_id, meal_type, meal_title, dish_text) VALUES (?, ?, ?, ?, ?)"),
           {date, diet_id, meal, title, dish});
    mark_day(s, date, diet_id);
}

inline void add_correction(Session& s, const QString& date, const QString& meal, qint64 product_id, const QString& text,
                           const QVariant& row_uid = QVariant())
{
    s.exec(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, row_uid) "
                          "VALUES (?, ?, ?, ?, ?)"),
           {date, meal, product_id, text, row_uid});
    // Correction sync is tracked per date only, with no diet; an existing row is also undeleted.
    const auto existing = s.scalar(QStringLiteral("SELECT id FROM day_correction_sync WHERE date = ?"), {date});
    if (existing) {
        s.exec(QStringLiteral("UPDATE day_correction_sync SET dirty = 1, deleted = 0 WHERE id = ?"), {*existing});
    } else {
        s.exec(QStringLiteral("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 1, 0)"), {date});
    }
}

inline QVariant value(Session& s, const QString& sql, const QVariantList& params = {})
{
    return s.scalar(sql, params).value_or(QVariant());
}

// A missing row counts as 0; with a one-column query such as SELECT deleted this returns that
// column's value as an int.
inline int count(Session& s, const QString& sql, const QVariantList& params = {})
{
    return s.scalar(sql, params).value_or(QVariant(0)).toInt();
}

} // namespace sync_fixture
