// MenuService: warehouse corrections of a day and menu texts of a day and diet.

#include "core/services/menu_service.h"

#include "core/database/connection.h"

#include <QSqlQuery>

namespace vantorelle {

namespace menu_service {

// Keeps one sync row per date in day_correction_sync flagged dirty = 1 and deleted = 0, so the
// date counts among pending changes. The first save of a date creates that row. If several rows
// share a date, only the one with the lowest id is updated. It runs in the caller's session, so
// inside save_corrections the flag commits or fails together with the corrections.
void mark_day_correction_dirty(db::Session& session, const QString& date)
{
    const std::optional<QVariant> id =
        session.scalar(QStringLiteral("SELECT id FROM day_correction_sync WHERE date = ? ORDER BY id LIMIT 1"), {date});
    if (!id.has_value()) {
        session.exec(QStringLiteral("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 1, 0)"), {date});
    } else {
        // Resetting deleted brings back a sync row that had been marked deleted.
        session.exec(QStringLiteral("UPDATE day_correction_sync SET dirty = 1, deleted = 0 WHERE id = ?"), {*id});
    }
}

} // namespace menu_service

// Reads the date's corrections in id order into a map keyed by meal, product and optional row uid.
// Rows whose meal_type is not a known meal name, or whose product_id is NULL, are skipped.
CorrectionsMap MenuService::get_corrections(const QString& date)
{
    CorrectionsMap corrections;
    QSqlQuery q = session().exec(QStringLiteral("SELECT meal_type, product_id, row_uid, corrected_text "
                                                "FROM warehouse_corrections WHERE date = ? ORDER BY id"),
                                 {date});
    while (q.next()) {
        const std::optional<MealTypeEnum> meal = meal_from_name(q.value(0).toString());
        if (!meal.has_value() || q.value(1).isNull()) {
            continue;
        }
        CorrectionKey key;
        key.meal = *meal;
        key.product_id = q.value(1).toLongLong();
        const QString row_uid = q.value(2).toString();
        // An empty or NULL row_uid leaves key.row_uid unset, so the key is meal and product alone.
        // save_corrections writes an unset uid back as NULL, which closes the round trip.
        if (!row_uid.isEmpty()) {
            key.row_uid = row_uid;
        }
        // A NULL corrected_text becomes a null QString.
        corrections.insert(key, q.value(3).isNull() ? QString() : q.value(3).toString());
    }
    return corrections;
}

// Replaces every correction of the date with the map's non-blank entries, trimmed, in one
// transaction; an empty map clears the day. The sync row is flagged before commit, and publish
// runs only after commit has been reached.
void MenuService::save_corrections(const QString& date, const CorrectionsMap& corrections)
{
    db::Session& s = session();
    db::Transaction tx(s);
    // Deleting first makes the save a full replace: a key left out of the map loses its stored
    // row.
    s.exec(QStringLiteral("DELETE FROM warehouse_corrections WHERE date = ?"), {date});
    for (auto it = corrections.cbegin(); it != corrections.cend(); ++it) {
        const QString text = it.value().trimmed();
        if (text.isEmpty()) {
            continue; // no correction, no row
        }
        const CorrectionKey& key = it.key();
        // An unset row_uid binds a null QVariant, so the column holds NULL.
        s.exec(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, row_uid) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {date, meal_name(key.meal), key.product_id, text,
                key.row_uid.has_value() ? QVariant(*key.row_uid) : QVariant()});
    }
    // This runs on every save, including one that only removed rows, so the removal is synced too.
    menu_service::mark_day_correction_dirty(s, date);
    tx.commit();
    publish(QStringLiteral("day_corrections"));
}

// Reads the meal title and dish text of each meal for one date and diet, in id order. Unknown meal
// names are skipped, and NULL columns become null strings.
MenuTextsMap MenuService::get_menu_texts(const QString& date, qint64 diet_id)
{
    MenuTextsMap texts;
    QSqlQuery q = session().exec(QStringLiteral("SELECT meal_type, meal_title, dish_text FROM menu_dish_texts "
                                                "WHERE date = ? AND diet_id = ? ORDER BY id"),
                                 {date, diet_id});
    while (q.next()) {
        const std::optional<MealTypeEnum> meal = meal_from_name(q.value(0).toString());
        if (!meal.has_value()) {
            continue;
        }
        texts.insert(*meal, MenuText{q.value(1).isNull() ? QString() : q.value(1).toString(),
                                     q.value(2).isNull() ? QString() : q.value(2).toString()});
    }
    return texts;
}

// Uses the same full-replace pattern as save_corrections, scoped to (date, diet): delete the
// pair's rows, then insert each entry with its texts trimmed.
void MenuService::save_menu_texts(const QString& date, qint64 diet_id, const MenuTextsMap& entries)
{
    db::Session& s = session();
    db::Transaction tx(s);
    s.exec(QStringLiteral("DELETE FROM menu_dish_texts WHERE date = ? AND diet_id = ?"), {date, diet_id});
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString title = it.value().title.trimmed();
        const QString dish = it.value().dish.trimmed();
        // An entry blank in both fields is dropped, so clearing both texts of a meal removes its
        // row. One field may stay blank while the other is set.
        if (title.isEmpty() && dish.isEmpty()) {
            continue;
        }
        // A null string is bound as "" so the stored column holds empty text, not NULL.
        s.exec(QStringLiteral("INSERT INTO menu_dish_texts (date, diet_id, meal_type, meal_title, dish_text) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {date, diet_id, meal_name(it.key()), title.isNull() ? QStringLiteral("") : title,
                dish.isNull() ? QStringLiteral("") : dish});
    }
    // Menu texts travel in the day-plan aggregate of (date, diet).
    menu_service::mark_day_dirty(s, date, diet_id);
    tx.commit();
    // Listeners hear about the change only after the commit has been reached.
    publish(QStringLiteral("day_plans"));
}

} // namespace vantorelle
