// MenuService: day plans, census and the day-plan aggregate's dirty marking.

#include "core/services/menu_service.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "core/shell/change_notifications.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace vantorelle {

namespace {

const QString SCOPE_DAY_PLANS = QStringLiteral("day_plans");

// An empty optional becomes an invalid QVariant, which is bound as SQL NULL.
QVariant nullable(const std::optional<QString>& value)
{
    return value.has_value() ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<int>& value)
{
    return value.has_value() ? QVariant(*value) : QVariant();
}

// A head count from the text-keyed census map: absent or null is 0; whole
// numbers (also as text) are accepted, anything else is refused.
int census_count(const QVariantMap& entry, const QString& key, const QString& diet_key)
{
    // An absent key gives an invalid QVariant, so a missing count is 0, the same as an explicit
    // null.
    const QVariant value = entry.value(key);
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    bool ok = false;
    // The value goes through text, so 12, 12.0 and " 12 " are all accepted. "12.5", non-numbers,
    // infinities and magnitudes above 2147483647 throw. Negative whole numbers pass.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 2147483647.0) {
        throw ServiceError(QStringLiteral("Liczba osób dla diety %1 nie jest liczbą całkowitą.").arg(diet_key));
    }
    return static_cast<int>(number);
}

} // namespace

bool CorrectionKey::operator==(const CorrectionKey& other) const
{
    // Two empty row_uid values count as equal, and so do two that hold the same text.
    return meal == other.meal && product_id == other.product_id && row_uid == other.row_uid;
}

// Orders by meal, then product_id, then row_uid, with an empty row_uid before any value: for the
// same meal and product, a key with no uid comes before one with uid "a".
bool CorrectionKey::operator<(const CorrectionKey& other) const
{
    if (meal != other.meal) {
        return meal < other.meal;
    }
    if (product_id != other.product_id) {
        return product_id < other.product_id;
    }
    if (row_uid.has_value() != other.row_uid.has_value()) {
        return !row_uid.has_value();
    }
    return row_uid.has_value() && *row_uid < *other.row_uid;
}

// Stores the session pointer this service works through.
MenuService::MenuService(db::Session* session) : m_session(session) {}

MenuService::~MenuService() = default;

void MenuService::publish(const QString& scope)
{
    // Every caller in this code calls publish only after its transaction has committed.
    change_notifications::notify_local_change(scope);
}

namespace menu_service {

// Upsert on (date, diet) against the lowest-id aggregate. A new one is inserted dirty, and an
// existing one is marked dirty and revived if soft-deleted. It does not commit, so it runs inside
// the caller's transaction.
void mark_day_dirty(db::Session& session, const QString& date, qint64 diet_id)
{
    const std::optional<QVariant> id = session.scalar(
        QStringLiteral("SELECT id FROM day_plan_sync WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
        {date, diet_id});
    if (!id.has_value()) {
        session.exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted) VALUES (?, ?, 1, 0)"),
                     {date, diet_id});
    } else {
        session.exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 1, deleted = 0 WHERE id = ?"), {*id});
    }
}

} // namespace menu_service

void MenuService::save_daily_plan(const QString& date, qint64 diet_id, const MealsMap& meals)
{
    db::Session& s = session();
    db::Transaction tx(s);
    // The day's rows for this diet are fully replaced. An empty meals map clears that diet's day
    // but still marks its aggregate dirty.
    s.exec(QStringLiteral("DELETE FROM menu_plan_products WHERE date = ? AND diet_id = ?"), {date, diet_id});
    for (const auto& [meal, entries] : meals) {
        const QString meal_text = meal_name(meal);
        for (const PlanEntry& entry : entries) {
            // A missing amount becomes 0 and is skipped; NaN and infinities fail isfinite.
            const double amount = entry.amount_grams.value_or(0.0);
            // Nothing to issue: zero, negative, missing or not a number.
            if (!std::isfinite(amount) || amount <= 0.0) {
                continue;
            }
            s.exec(QStringLiteral("INSERT INTO menu_plan_products "
                                  "(date, diet_id, meal_type, product_id, amount_grams, row_uid, row_position) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {date, diet_id, meal_text, entry.product_id, amount, nullable(entry.row_uid),
                    nullable(entry.row_position)});
        }
    }
    menu_service::mark_day_dirty(s, date, diet_id);
    tx.commit();
    publish(SCOPE_DAY_PLANS);
}

QList<MenuPlanProduct> MenuService::get_daily_plan(const QString& date, qint64 diet_id)
{
    QList<MenuPlanProduct> rows;
    // Rows without row_position come first, because the false (0) of IS NOT NULL sorts before
    // true, then rows by position, then by id. Positions null, 2 and 1 read back as null, 1, 2.
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM menu_plan_products WHERE date = ? AND diet_id = ? "
                                                "ORDER BY row_position IS NOT NULL, row_position, id"),
                                 {date, diet_id});
    while (q.next()) {
        rows << MenuPlanProduct::from_record(q.record());
    }
    return rows;
}

void MenuService::delete_daily_plan(const QString& date)
{
    db::Session& s = session();
    db::Transaction tx(s);
    // Unlike deleting a diet, clearing a day also removes its warehouse corrections, and it covers
    // every diet.
    for (const char* table : {"menu_plan_products", "daily_diet_census", "menu_dish_texts", "warehouse_corrections"}) {
        s.exec(QStringLiteral("DELETE FROM %1 WHERE date = ?").arg(QLatin1String(table)), {date});
    }
    s.exec(QStringLiteral("UPDATE day_plan_sync SET deleted = 1, dirty = 1 WHERE date = ?"), {date});
    s.exec(QStringLiteral("UPDATE day_correction_sync SET deleted = 1, dirty = 1 WHERE date = ?"), {date});
    tx.commit();
    publish(SCOPE_DAY_PLANS);
}

void MenuService::save_text_keyed_census(const QString& date, const QVariantMap& census)
{
    // Every key and count is checked before anything is written.
    CensusMap typed;
    for (auto it = census.cbegin(); it != census.cend(); ++it) {
        bool ok = false;
        // Keys are diet ids as text and are trimmed first; a key that is not an integer throws.
        const qint64 diet_id = it.key().trimmed().toLongLong(&ok);
        if (!ok) {
            throw ServiceError(
                QStringLiteral("Nieprawidłowy identyfikator diety w spisie: „%1”.").arg(it.key()));
        }
        const QVariant value = it.value();
        QVariantMap entry;
        // A null or absent value means both counts are 0; a value that cannot be read as a map
        // throws.
        if (value.isValid() && !value.isNull()) {
            if (!value.canConvert<QVariantMap>()) {
                throw ServiceError(QStringLiteral("Nieprawidłowe dane spisu dla diety %1.").arg(it.key()));
            }
            entry = value.toMap();
        }
        typed.insert(diet_id, CensusCounts{census_count(entry, QStringLiteral("patients"), it.key()),
                                           census_count(entry, QStringLiteral("caregivers"), it.key())});
    }
    save_daily_census(date, typed);
}

void MenuService::save_daily_census(const QString& date, const CensusMap& census)
{
    db::Session& s = session();
    db::Transaction tx(s);

    // A diet is chosen when it is a key in the map, even if both of its counts are 0.
    const QSet<qint64> chosen(census.keyBegin(), census.keyEnd());

    // Every active diet, every chosen one and every diet that already has an
    // aggregate on the date gets an explicit chosen / not chosen mark.
    QList<qint64> affected;
    QSet<qint64> seen;
    // Deduplicates while keeping first-seen order, so each diet's aggregate is marked once.
    auto add_affected = [&](qint64 id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            affected << id;
        }
    };
    // get_all_diets skips the caregivers diet and deleted diets. Such diets get a mark only when
    // chosen or when they already have an aggregate on the date.
    for (const DietType& diet : get_all_diets()) {
        add_affected(diet.id);
    }
    for (qint64 id : census.keys()) {
        add_affected(id);
    }
    {
        QSqlQuery q = s.exec(
            QStringLiteral("SELECT DISTINCT diet_id FROM day_plan_sync WHERE date = ? AND diet_id IS NOT NULL ORDER BY diet_id"),
            {date});
        while (q.next()) {
            add_affected(q.value(0).toLongLong());
        }
    }

    // Census rows of diets no longer chosen go.
    {
        QList<qint64> stale;
        QSqlQuery q = s.exec(QStringLiteral("SELECT id, diet_id FROM daily_diet_census WHERE date = ?"), {date});
        while (q.next()) {
            // Census rows with a null diet_id are removed as well.
            if (q.value(1).isNull() || !chosen.contains(q.value(1).toLongLong())) {
                stale << q.value(0).toLongLong();
            }
        }
        for (qint64 id : stale) {
            s.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE id = ?"), {id});
        }
    }

    for (auto it = census.cbegin(); it != census.cend(); ++it) {
        // The lowest-id row is updated in place; a (date, diet) with no row gets a new one.
        const std::optional<QVariant> existing = s.scalar(
            QStringLiteral("SELECT id FROM daily_diet_census WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1"),
            {date, it.key()});
        if (existing.has_value()) {
            s.exec(QStringLiteral("UPDATE daily_diet_census SET patient_count = ?, caregiver_count = ? WHERE id = ?"),
                   {it.value().patients, it.value().caregivers, *existing});
            // Older duplicates of the same (date, diet) would otherwise shadow
            // the saved counts when the census is read back.
            s.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE date = ? AND diet_id = ? AND id <> ?"),
                   {date, it.key(), *existing});
        } else {
            s.exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                                  "VALUES (?, ?, ?, ?)"),
                   {date, it.key(), it.value().patients, it.value().caregivers});
        }
    }

    // Each affected diet gets its aggregate ensured, revived and marked dirty, even if not chosen.
    // selected is then set on the same lowest-id row, so a dropped diet ends up with selected = 0
    // rather than with no record.
    for (qint64 diet_id : affected) {
        menu_service::mark_day_dirty(s, date, diet_id);
        s.exec(QStringLiteral("UPDATE day_plan_sync SET selected = ? WHERE id = "
                              "(SELECT id FROM day_plan_sync WHERE date = ? AND diet_id = ? ORDER BY id LIMIT 1)"),
               {chosen.contains(diet_id) ? 1 : 0, date, diet_id});
    }

    tx.commit();
    publish(SCOPE_DAY_PLANS);
}

CensusMap MenuService::get_daily_census(const QString& date)
{
    CensusMap census;
    // Rows with a null diet_id are skipped, and rows are read in id order.
    QSqlQuery q = session().exec(QStringLiteral("SELECT diet_id, patient_count, caregiver_count FROM daily_diet_census "
                                                "WHERE date = ? AND diet_id IS NOT NULL ORDER BY id"),
                                 {date});
    while (q.next()) {
        census.insert(q.value(0).toLongLong(), CensusCounts{q.value(1).toInt(), q.value(2).toInt()});
    }
    return census;
}

QSet<qint64> MenuService::get_selected_diet_ids(const QString& date)
{
    db::Session& s = session();
    QSet<qint64> selected;
    bool recorded = false;
    {
        // Only live aggregates with a recorded choice count. If any exist, the ids with selected =
        // 1 are returned, which can be an empty set; the fallback below is not used then.
        QSqlQuery q = s.exec(QStringLiteral("SELECT diet_id, selected FROM day_plan_sync "
                                            "WHERE date = ? AND deleted = 0 AND selected IS NOT NULL"),
                             {date});
        while (q.next()) {
            recorded = true;
            if (q.value(1).toInt() == 1) {
                selected.insert(q.value(0).toLongLong());
            }
        }
    }
    if (recorded) {
        return selected;
    }
    // Days saved before the choice was recorded: the presence of data decides.
    QSqlQuery q = s.exec(QStringLiteral("SELECT diet_id FROM daily_diet_census WHERE date = ? AND diet_id IS NOT NULL "
                                        "UNION SELECT diet_id FROM menu_plan_products WHERE date = ? AND diet_id IS NOT NULL "
                                        "UNION SELECT diet_id FROM menu_dish_texts WHERE date = ? AND diet_id IS NOT NULL"),
                         {date, date, date});
    while (q.next()) {
        selected.insert(q.value(0).toLongLong());
    }
    return selected;
}

QSet<qint64> MenuService::get_diets_with_data(const QString& date)
{
    // Returns the same set as get_selected_diet_ids.
    return get_selected_diet_ids(date);
}

GroupedPlan MenuService::get_day_plan_grouped(const QString& date, qint64 diet_id)
{
    GroupedPlan grouped;
    // A LEFT JOIN keeps rows whose product no longer exists, so they still show, under a
    // placeholder name.
    QSqlQuery q = session().exec(
        QStringLiteral("SELECT m.meal_type, m.amount_grams, p.id, p.name FROM menu_plan_products m "
                       "LEFT JOIN products p ON p.id = m.product_id "
                       "WHERE m.date = ? AND m.diet_id = ? "
                       "ORDER BY m.row_position IS NOT NULL, m.row_position, m.id"),
        {date, diet_id});
    while (q.next()) {
        const std::optional<MealTypeEnum> meal = meal_from_name(q.value(0).toString());
        // Rows with an unknown meal name or a null amount are left out.
        if (!meal.has_value() || q.value(1).isNull()) {
            continue;
        }
        const double grams = q.value(1).toDouble();
        // Written as !(grams > 0) so that NaN is dropped along with zero and negative amounts.
        if (!(grams > 0.0)) {
            continue;
        }
        // A null p.id means the product row is missing.
        const QString name = q.value(2).isNull() ? QStringLiteral("(nieznany produkt)") : q.value(3).toString();
        grouped[*meal].append(qMakePair(name, grams));
    }
    return grouped;
}

QList<UpcomingPlan> MenuService::get_upcoming_plans(int limit)
{
    QList<UpcomingPlan> plans;
    if (limit <= 0) {
        return plans;
    }
    // The date is built as yyyy-MM-dd text, so the >= comparison with stored dates works as plain
    // text order.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // DISTINCT applies to (date, ward, diet) triples, so the limit counts triples, not days. Plan
    // rows whose diet row is missing are dropped; soft-deleted diets still appear.
    QSqlQuery q = session().exec(QStringLiteral("SELECT DISTINCT m.date, d.ward_name, d.diet_name "
                                                "FROM menu_plan_products m JOIN diet_types d ON d.id = m.diet_id "
                                                "WHERE m.date >= ? ORDER BY m.date LIMIT ?"),
                                 {today, limit});
    while (q.next()) {
        plans << UpcomingPlan{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    }
    return plans;
}

QStringList MenuService::get_planned_dates()
{
    QStringList dates;
    // UNION removes duplicate dates and sorts them. A date that has only dish texts is not listed.
    QSqlQuery q = session().exec(QStringLiteral("SELECT date FROM menu_plan_products WHERE date IS NOT NULL "
                                                "UNION SELECT date FROM daily_diet_census WHERE date IS NOT NULL "
                                                "ORDER BY 1"),
                                 {});
    while (q.next()) {
        dates << q.value(0).toString();
    }
    return dates;
}

} // namespace vantorelle
