// MenuService: diets and wards, and the repair of duplicate caregivers diets.

#include "core/services/menu_service.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/database/uid.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>

#include <tuple>

namespace vantorelle {

namespace {

// Scope name passed to publish after each committed diet change here, so listeners on this scope
// learn that diets changed.
const QString SCOPE_DIETS = QStringLiteral("diets");

// Serializes the norms as compact JSON text, the form stored in norms_json; an empty object is
// stored as "{}".
QString norms_text(const QJsonObject& norms)
{
    return QString::fromUtf8(QJsonDocument(norms).toJson(QJsonDocument::Compact));
}

// Re-reads the row in the same session, so callers return what the database now holds, defaults
// included. A missing row throws, and the caller never reaches its commit or its publish.
DietType read_diet(db::Session& session, qint64 diet_id)
{
    QSqlQuery q = session.exec(QStringLiteral("SELECT * FROM diet_types WHERE id = ?"), {diet_id});
    if (!q.next()) {
        throw db::DatabaseError(QStringLiteral("Nie znaleziono zapisanej diety."));
    }
    return DietType::from_record(q.record());
}

// Names are NOT NULL columns: a null text is stored as empty text.
QString not_null(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QJsonObject caregivers_norms()
{
    // Default norms for a newly created caregivers diet: 2000 to 2500 kcal and 70 to 100 protein.
    return QJsonObject{{QStringLiteral("kcal_min"), 2000},
                       {QStringLiteral("kcal_max"), 2500},
                       {QStringLiteral("protein_min"), 70},
                       {QStringLiteral("protein_max"), 100}};
}

} // namespace

DietType MenuService::add_diet_type(const QString& ward_name, const QString& diet_name, const QJsonObject& norms,
                                    bool is_individual)
{
    db::Session& s = session();
    db::Transaction tx(s);
    // The 0/1 flag is stored on the row and also picks the group whose sort_order maximum is used.
    const int flag = is_individual ? 1 : 0;
    // New diets go to the end of their group; deleted diets and the
    // caregivers diet count too.
    const int sort_order =
        s.scalar(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) FROM diet_types WHERE is_individual = ?"), {flag})
            .value_or(QVariant(0))
            .toInt() +
        1;
    QString ward = ward_name;
    QString diet = diet_name;
    // Only shared diets have their names normalized into the ward/diet hierarchy; individual diets
    // keep the names exactly as given.
    if (!is_individual) {
        std::tie(ward, diet) = db::normalize_diet_hierarchy_names(ward_name, diet_name);
    }
    // The row starts with dirty = 1, deleted = 0 and a fresh uid, so it counts as a new local
    // change.
    QSqlQuery q = s.exec(QStringLiteral("INSERT INTO diet_types "
                                        "(ward_name, diet_name, norms_json, sort_order, is_individual, uid, dirty, deleted) "
                                        "VALUES (?, ?, ?, ?, ?, ?, 1, 0)"),
                         {not_null(ward), not_null(diet), norms_text(norms), sort_order, flag, new_uid()});
    const qint64 id = q.lastInsertId().toLongLong();
    DietType created = read_diet(s, id);
    // Commit comes before publish, so a listener that reacts to the notification reads committed
    // data.
    tx.commit();
    publish(SCOPE_DIETS);
    return created;
}

// Lists live diets except the caregivers diet, which is matched by its ward and diet name. It can
// be limited to one group. Shared diets (0) come before individual ones (1), then rows sort by
// sort_order, and id breaks ties.
QList<DietType> MenuService::get_all_diets(std::optional<bool> individual)
{
    QString sql = QStringLiteral("SELECT * FROM diet_types WHERE deleted = 0 "
                                 "AND NOT (ward_name = ? AND diet_name = ?)");
    QVariantList params{CAREGIVERS_WARD_NAME, CAREGIVERS_DIET_NAME};
    if (individual.has_value()) {
        sql += QStringLiteral(" AND is_individual = ?");
        params << (*individual ? 1 : 0);
    }
    sql += QStringLiteral(" ORDER BY is_individual, sort_order, id");
    QList<DietType> diets;
    QSqlQuery q = session().exec(sql, params);
    while (q.next()) {
        diets << DietType::from_record(q.record());
    }
    return diets;
}

void MenuService::set_diet_order(const QList<qint64>& ordered_ids)
{
    db::Session& s = session();
    db::Transaction tx(s);
    bool changed = false;
    // Positions start at 1. An id that is not found still uses up its position: for [7, 99, 3]
    // with 99 missing, 7 gets 1 and 3 gets 3.
    int position = 0;
    for (qint64 id : ordered_ids) {
        ++position;
        // There is no deleted filter here, so soft-deleted diets in the list are reordered too.
        QSqlQuery q = s.exec(QStringLiteral("SELECT sort_order FROM diet_types WHERE id = ?"), {id});
        if (!q.next()) {
            continue;
        }
        const QVariant current = q.value(0);
        // Ends the read on this query before the update runs on the same session.
        q.finish();
        // Only rows whose order really differs are written and marked dirty, and publish runs only
        // if at least one was.
        if (current.isNull() || current.toInt() != position) {
            s.exec(QStringLiteral("UPDATE diet_types SET sort_order = ?, dirty = 1 WHERE id = ?"), {position, id});
            changed = true;
        }
    }
    tx.commit();
    if (changed) {
        publish(SCOPE_DIETS);
    }
}

// Deleted diets are returned too; the result is nullopt only when no row has this id.
std::optional<DietType> MenuService::get_diet_by_id(qint64 diet_id)
{
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM diet_types WHERE id = ?"), {diet_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return DietType::from_record(q.record());
}

std::optional<DietType> MenuService::update_diet_type(qint64 diet_id, const QString& ward_name,
                                                      const QString& diet_name, const QJsonObject& norms,
                                                      std::optional<bool> is_individual)
{
    // The existence check runs before the transaction opens; an unknown id writes nothing and
    // publishes nothing.
    const std::optional<DietType> existing = get_diet_by_id(diet_id);
    if (!existing.has_value()) {
        return std::nullopt;
    }
    db::Session& s = session();
    db::Transaction tx(s);
    // Names are normalized for the group the diet will be in after the update, so moving an
    // individual diet into the shared group normalizes its names.
    const bool individual_target = is_individual.has_value() ? *is_individual : existing->is_individual == 1;
    QString ward = ward_name;
    QString diet = diet_name;
    if (!individual_target) {
        std::tie(ward, diet) = db::normalize_diet_hierarchy_names(ward_name, diet_name);
    }
    ward = not_null(ward);
    diet = not_null(diet);
    // is_individual is written only when the caller passed a value. sort_order is never touched,
    // even when the diet changes group.
    if (is_individual.has_value()) {
        s.exec(QStringLiteral("UPDATE diet_types SET ward_name = ?, diet_name = ?, norms_json = ?, is_individual = ?, "
                              "dirty = 1 WHERE id = ?"),
               {ward, diet, norms_text(norms), *is_individual ? 1 : 0, diet_id});
    } else {
        s.exec(QStringLiteral("UPDATE diet_types SET ward_name = ?, diet_name = ?, norms_json = ?, dirty = 1 WHERE id = ?"),
               {ward, diet, norms_text(norms), diet_id});
    }
    DietType updated = read_diet(s, diet_id);
    tx.commit();
    publish(SCOPE_DIETS);
    return updated;
}

int MenuService::rename_ward(const QString& old_name, const QString& new_name, std::optional<bool> individual)
{
    // The new name is whitespace-simplified; a blank result renames nothing and returns 0.
    const QString cleaned = new_name.simplified();
    if (cleaned.isEmpty()) {
        return 0;
    }
    db::Session& s = session();
    db::Transaction tx(s);
    // Only live rows whose ward name matches old_name exactly are renamed, optionally in just one
    // group. Names here are not normalized.
    QString sql = QStringLiteral("SELECT id FROM diet_types WHERE ward_name = ? AND deleted = 0");
    QVariantList params{old_name};
    if (individual.has_value()) {
        sql += QStringLiteral(" AND is_individual = ?");
        params << (*individual ? 1 : 0);
    }
    QList<qint64> ids;
    {
        QSqlQuery q = s.exec(sql, params);
        while (q.next()) {
            ids << q.value(0).toLongLong();
        }
    }
    for (qint64 id : ids) {
        s.exec(QStringLiteral("UPDATE diet_types SET ward_name = ?, dirty = 1 WHERE id = ?"), {cleaned, id});
    }
    tx.commit();
    if (!ids.isEmpty()) {
        publish(SCOPE_DIETS);
    }
    // Returns how many diet rows were renamed; publish runs only when there was at least one.
    return static_cast<int>(ids.size());
}

void MenuService::delete_diet_type(qint64 diet_id)
{
    db::Session& s = session();
    db::Transaction tx(s);
    // Warehouse corrections belong to the whole day, not to a diet: they stay.
    for (const char* table : {"menu_plan_products", "daily_diet_census", "menu_dish_texts"}) {
        // Per-diet plan, census and dish-text rows are removed for every date, while the diet's
        // day aggregates and the diet itself are only soft-deleted and marked dirty. An unknown id
        // touches no rows but still publishes.
        s.exec(QStringLiteral("DELETE FROM %1 WHERE diet_id = ?").arg(QLatin1String(table)), {diet_id});
    }
    s.exec(QStringLiteral("UPDATE day_plan_sync SET deleted = 1, dirty = 1 WHERE diet_id = ?"), {diet_id});
    s.exec(QStringLiteral("UPDATE diet_types SET deleted = 1, dirty = 1 WHERE id = ?"), {diet_id});
    tx.commit();
    publish(SCOPE_DIETS);
}

DietType MenuService::get_or_create_caregivers_diet()
{
    // The lookup runs outside any transaction. A row with a null uid sorts as empty text, ahead of
    // rows with a uid, and id breaks ties.
    db::Session& s = session();
    {
        // The same order as the duplicate repair, so both pick the same record.
        QSqlQuery q = s.exec(QStringLiteral("SELECT * FROM diet_types WHERE ward_name = ? AND diet_name = ? "
                                            "AND deleted = 0 ORDER BY COALESCE(uid, ''), id LIMIT 1"),
                             {CAREGIVERS_WARD_NAME, CAREGIVERS_DIET_NAME});
        if (q.next()) {
            return DietType::from_record(q.record());
        }
    }
    // A row is inserted only when no live caregivers diet exists: sort_order 0, shared group and
    // the default norms.
    db::Transaction tx(s);
    QSqlQuery q = s.exec(QStringLiteral("INSERT INTO diet_types "
                                        "(ward_name, diet_name, norms_json, sort_order, is_individual, uid, dirty, deleted) "
                                        "VALUES (?, ?, ?, 0, 0, ?, 1, 0)"),
                         {CAREGIVERS_WARD_NAME, CAREGIVERS_DIET_NAME, norms_text(caregivers_norms()), new_uid()});
    const qint64 id = q.lastInsertId().toLongLong();
    DietType created = read_diet(s, id);
    tx.commit();
    publish(SCOPE_DIETS);
    return created;
}

namespace menu_service {

int dedupe_caregivers_diets(db::Session& session)
{
    // Ids come in the same order get_or_create_caregivers_diet uses, so the first one is the
    // record that function returns.
    QList<qint64> diets;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT id FROM diet_types WHERE ward_name = ? AND diet_name = ? "
                                                  "AND deleted = 0 ORDER BY COALESCE(uid, ''), id"),
                                   {CAREGIVERS_WARD_NAME, CAREGIVERS_DIET_NAME});
        while (q.next()) {
            diets << q.value(0).toLongLong();
        }
    }
    // With zero or one live caregivers diet there is nothing to merge: no transaction opens and
    // the result is 0.
    if (diets.size() <= 1) {
        return 0;
    }
    const qint64 winner = diets.first();
    db::Transaction tx(session);
    // Collects the distinct dates one diet has in a table. The table name is pasted into the SQL,
    // and only the three fixed names below are passed.
    auto dates_of = [&session](const QString& table, qint64 diet_id) {
        QStringList dates;
        QSqlQuery q = session.exec(
            QStringLiteral("SELECT DISTINCT date FROM %1 WHERE diet_id = ? ORDER BY date").arg(table), {diet_id});
        while (q.next()) {
            dates << q.value(0).toString();
        }
        return dates;
    };
    for (qsizetype i = 1; i < diets.size(); ++i) {
        const qint64 loser = diets.at(i);
        QStringList touched;
        for (const QString& table : {QStringLiteral("daily_diet_census"), QStringLiteral("menu_plan_products"),
                                     QStringLiteral("menu_dish_texts")}) {
            // The winner's dates are re-read for each loser and table, so dates moved in from an
            // earlier loser count as collisions for later ones.
            const QStringList winner_dates = dates_of(table, winner);
            const QStringList loser_dates = dates_of(table, loser);
            // Example: the winner has census rows for day A, and a loser has days A and B. The
            // loser's day A rows are deleted, and its day B rows move to the winner.
            for (const QString& date : loser_dates) {
                if (winner_dates.contains(date)) {
                    // On a collision the survivor's data wins.
                    session.exec(QStringLiteral("DELETE FROM %1 WHERE diet_id = ? AND date = ?").arg(table),
                                 {loser, date});
                } else {
                    session.exec(QStringLiteral("UPDATE %1 SET diet_id = ? WHERE diet_id = ? AND date = ?").arg(table),
                                 {winner, loser, date});
                }
                // touched lists each date only once, even when several tables had it.
                if (!touched.contains(date)) {
                    touched << date;
                }
            }
        }
        // The loser's aggregates are soft-deleted. Each touched date then gets the winner's
        // aggregate created, or revived and marked dirty, so the moved data is synced under the
        // winner.
        session.exec(QStringLiteral("UPDATE day_plan_sync SET deleted = 1, dirty = 1 WHERE diet_id = ?"), {loser});
        for (const QString& date : touched) {
            mark_day_dirty(session, date, winner);
        }
        session.exec(QStringLiteral("UPDATE diet_types SET deleted = 1, dirty = 1 WHERE id = ?"), {loser});
    }
    tx.commit();
    // Returns the number of caregivers diets soft-deleted, which is every live one but the first.
    return static_cast<int>(diets.size() - 1);
}

} // namespace menu_service

} // namespace vantorelle
