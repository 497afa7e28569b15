/*
 * Gives service tests a migrated database, a session, and SQL helpers that insert or read rows
 * directly instead of going through the services. The constructor subscribes a listener to local
 * change notifications. Each published scope is recorded along with whether the fixture's session
 * was inside a transaction and, when a probe is set, what the probe read through a second session.
 * scopes() reduces those records to their names. The destructor unsubscribes before releasing the
 * session, because the listener reads m_session.
 */
#include "support/services/services_fixture.h"

#include "core/database/migrations.h"
#include "core/shell/change_notifications.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vantorelle::testing {

ServicesFixture::ServicesFixture()
{
    db::init_db();
    m_session = std::make_unique<db::Session>();
    // The listener is held in a shared_ptr and passed to subscribe_local_changes, which returns
    // the callable that the destructor uses to end the subscription.
    m_listener = std::make_shared<std::function<void(const QString&)>>([this](const QString& scope) {
        PublishedScope entry;
        entry.scope = scope;
        // Read at publish time, so a test can tell whether a scope was announced while the
        // publishing session still had a transaction open.
        entry.publisher_in_transaction = m_session->in_transaction();
        if (m_probe) {
            // The probe runs against a fresh session, separate from m_session, created only for
            // this notification.
            db::Session other;
            entry.probe = m_probe(other);
        }
        m_published << entry;
    });
    m_unsubscribe = change_notifications::subscribe_local_changes(m_listener);
}

ServicesFixture::~ServicesFixture()
{
    // Unsubscribing first stops notifications from reaching the lambda, which dereferences
    // m_session.
    m_unsubscribe();
    m_session.reset();
}

QStringList ServicesFixture::scopes() const
{
    QStringList out;
    for (const PublishedScope& p : m_published) {
        out << p.scope;
    }
    return out;
}

qint64 ServicesFixture::add_product(const QString& name, const QVariantMap& columns)
{
    // dirty and deleted default to 0. A key in columns with the same name overwrites that default
    // in place instead of adding a duplicate column.
    QStringList names{QStringLiteral("name"), QStringLiteral("dirty"), QStringLiteral("deleted")};
    QVariantList values{name, 0, 0};
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // For example, columns {code: X, deleted: 1} gives the names name, dirty, deleted, code
        // and the values name, 0, 1, X.
        const qsizetype at = names.indexOf(it.key());
        if (at >= 0) {
            values[at] = it.value();
        } else {
            names << it.key();
            values << it.value();
        }
    }
    // One placeholder per column, so the values bind by position in the same order as names.
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) {
        marks << QStringLiteral("?");
    }
    // Column names come from the test's own code.
    QSqlQuery q = m_session->exec(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                      .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                  values);
    // lastInsertId is the id of the row just inserted.
    return q.lastInsertId().toLongLong();
}

qint64 ServicesFixture::add_diet(const QString& ward, const QString& diet, bool individual, std::optional<QString> uid,
                                 int sort_order, int deleted)
{
    // A uid of nullopt binds a null QVariant, which stores SQL NULL. norms_json is always an empty
    // JSON object.
    QSqlQuery q = m_session->exec(
        QStringLiteral("INSERT INTO diet_types (ward_name, diet_name, norms_json, sort_order, is_individual, uid, "
                       "dirty, deleted) VALUES (?, ?, '{}', ?, ?, ?, 0, ?)"),
        {ward, diet, sort_order, individual ? 1 : 0, uid.has_value() ? QVariant(*uid) : QVariant(), deleted});
    return q.lastInsertId().toLongLong();
}

void ServicesFixture::add_census(const QString& date, qint64 diet_id, int patients, int caregivers)
{
    m_session->exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) "
                                   "VALUES (?, ?, ?, ?)"),
                    {date, diet_id, patients, caregivers});
}

void ServicesFixture::add_plan(const QString& date, qint64 diet_id, const QString& meal, qint64 product_id,
                               double grams, std::optional<int> row_position)
{
    // A row_position of nullopt is stored as NULL.
    m_session->exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                   "row_position) VALUES (?, ?, ?, ?, ?, ?)"),
                    {date, diet_id, meal, product_id, grams,
                     row_position.has_value() ? QVariant(*row_position) : QVariant()});
}

void ServicesFixture::add_text(const QString& date, qint64 diet_id, const QString& meal, const QString& title,
                               const QString& dish)
{
    m_session->exec(QStringLiteral("INSERT INTO menu_dish_texts (date, diet_id, meal_type, meal_title, dish_text) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {date, diet_id, meal, title, dish});
}

void ServicesFixture::add_correction(const QString& date, const QString& meal, qint64 product_id, const QString& text,
                                     const QVariant& row_uid)
{
    // row_uid is taken as a QVariant so that a null value stores NULL.
    m_session->exec(QStringLiteral("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text, "
                                   "row_uid) VALUES (?, ?, ?, ?, ?)"),
                    {date, meal, product_id, text, row_uid});
}

void ServicesFixture::add_sync(const QString& date, qint64 diet_id, int dirty, int deleted, const QVariant& selected)
{
    // A null selected QVariant is stored as NULL.
    m_session->exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted, selected) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {date, diet_id, dirty, deleted, selected});
}

std::optional<DayPlanSync> ServicesFixture::sync_row(const QString& date, qint64 diet_id)
{
    // ORDER BY id returns the oldest row when several share the same date and diet.
    QSqlQuery q = m_session->exec(
        QStringLiteral("SELECT * FROM day_plan_sync WHERE date = ? AND diet_id = ? ORDER BY id"), {date, diet_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return DayPlanSync::from_record(q.record());
}

std::optional<DayCorrectionSync> ServicesFixture::correction_sync_row(const QString& date)
{
    // When several rows share the date, whichever the query returns first is used, since there is
    // no ORDER BY.
    QSqlQuery q = m_session->exec(QStringLiteral("SELECT * FROM day_correction_sync WHERE date = ?"), {date});
    if (!q.next()) {
        return std::nullopt;
    }
    return DayCorrectionSync::from_record(q.record());
}

std::optional<DietType> ServicesFixture::diet(qint64 diet_id)
{
    // No deleted filter is applied, so soft-deleted diets are returned as well.
    QSqlQuery q = m_session->exec(QStringLiteral("SELECT * FROM diet_types WHERE id = ?"), {diet_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return DietType::from_record(q.record());
}

std::optional<Product> ServicesFixture::product(qint64 product_id)
{
    // Like diet(), this reads the row whatever its deleted flag.
    QSqlQuery q = m_session->exec(QStringLiteral("SELECT * FROM products WHERE id = ?"), {product_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return Product::from_record(q.record());
}

int ServicesFixture::count(const QString& table, const QVariantMap& where)
{
    QStringList conditions;
    QVariantList values;
    for (auto it = where.cbegin(); it != where.cend(); ++it) {
        // A null value becomes IS NULL because "= NULL" never matches in SQL. For example, {uid:
        // null, deleted: 0} gives "uid IS NULL AND deleted = ?" with the single value 0.
        if (it.value().isNull()) {
            conditions << it.key() + QStringLiteral(" IS NULL");
        } else {
            conditions << it.key() + QStringLiteral(" = ?");
            values << it.value();
        }
    }
    // The table name and keys are spliced into the SQL text; only the values are bound.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    if (!conditions.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    // A failed or empty scalar counts as 0.
    return m_session->scalar(sql, values).value_or(0).toInt();
}

void ServicesFixture::mark_all_clean()
{
    // Only these four tables are reset; dirty flags in other tables keep their values.
    for (const char* table : {"products", "diet_types", "day_plan_sync", "day_correction_sync"}) {
        m_session->exec(QStringLiteral("UPDATE %1 SET dirty = 0").arg(QLatin1String(table)));
    }
}

} // namespace vantorelle::testing
