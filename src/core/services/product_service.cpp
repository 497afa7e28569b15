/*
 * Stores products in the products table. A fixed column list drives the text of both INSERT and
 * UPDATE statements and converts caller data maps column by column, refusing a value of the wrong
 * kind before anything is written. Reads skip rows with deleted = 1, except get_product_by_id, and
 * deletes only set that flag. Writes run in a db::Transaction, mark the row dirty (on insert
 * unless the data sets dirty), and call notify_local_change for "products" after commit. The
 * import_* methods do the same writes through prepared statements cached in m_import until
 * end_import_writes drops them.
 */
#include "core/services/product_service.h"

#include "core/database/connection.h"
#include "core/database/order_constants.h"
#include "core/database/uid.h"
#include "core/services/service_error.h"
#include "core/shell/change_notifications.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantorelle {

namespace {

const QString SCOPE_PRODUCTS = QStringLiteral("products");

// Text binds a string, Real a double, Json a JSON text, and Flag the integer 0 or 1.
enum class ColumnKind { Text, Real, Json, Flag };

struct Column {
    const char* name;
    ColumnKind kind;
};

// Every column a caller may set, in table order ("id" is SQLite's).
const std::vector<Column>& product_columns()
{
    // These names are spliced into SQL text, so only they ever reach a statement; keys of a
    // caller's map not listed here are ignored. column_names, insert_values and update_assignments
    // pair names and columns by index, so this order must stay fixed.
    static const std::vector<Column> columns{
        {"code", ColumnKind::Text},
        {"name", ColumnKind::Text},
        {"name_en", ColumnKind::Text},
        {"name_systematic", ColumnKind::Text},
        {"waste_percentage", ColumnKind::Real},
        {"energy_kj", ColumnKind::Real},
        {"kcal", ColumnKind::Real},
        {"energy_kj_1169", ColumnKind::Real},
        {"energy_kcal_1169", ColumnKind::Real},
        {"water", ColumnKind::Real},
        {"protein_total", ColumnKind::Real},
        {"protein_animal", ColumnKind::Real},
        {"protein_plant", ColumnKind::Real},
        {"protein_1169", ColumnKind::Real},
        {"fat_total", ColumnKind::Real},
        {"fat_saturated", ColumnKind::Real},
        {"carbs_total", ColumnKind::Real},
        {"carbs_digestible", ColumnKind::Real},
        {"fiber", ColumnKind::Real},
        {"ash", ColumnKind::Real},
        {"cholesterol", ColumnKind::Real},
        {"allergens", ColumnKind::Text},
        {"order_category", ColumnKind::Text},
        {"minerals_json", ColumnKind::Json},
        {"vitamins_json", ColumnKind::Json},
        {"fatty_acids_saturated_json", ColumnKind::Json},
        {"fatty_acids_monounsaturated_json", ColumnKind::Json},
        {"fatty_acids_polyunsaturated_json", ColumnKind::Json},
        {"amino_acids_json", ColumnKind::Json},
        {"carbs_detail_json", ColumnKind::Json},
        {"energy_percent_json", ColumnKind::Json},
        {"uid", ColumnKind::Text},
        {"updated_at", ColumnKind::Text},
        {"dirty", ColumnKind::Flag},
        {"deleted", ColumnKind::Flag},
    };
    return columns;
}

// The value to bind for one column of a caller's data map. Null stays null;
// a value of the wrong kind is refused before anything is written.
QVariant column_value(const Column& column, const QVariant& value)
{
    const auto name = [&column] { return QString::fromLatin1(column.name); };
    // A present key whose value is null stores NULL for any kind, which lets a caller clear a
    // column.
    if (!value.isValid() || value.isNull()) {
        return QVariant();
    }
    switch (column.kind) {
    case ColumnKind::Text: {
        if (!value.canConvert<QString>()) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być tekstem.").arg(name()));
        }
        return value.toString();
    }
    case ColumnKind::Real:
    case ColumnKind::Flag: {
        bool ok = false;
        double number = value.toDouble(&ok);
        // A string that QVariant cannot convert gets one retry, trimmed and with commas as decimal
        // points, e.g. " 12,5 " becomes 12.5.
        if (!ok && value.typeId() == QMetaType::QString) {
            number = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        }
        // Text that still does not parse, and infinite or NaN values, are refused with an error
        // naming the column.
        if (!ok || !std::isfinite(number)) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być liczbą.").arg(name()));
        }
        if (column.kind == ColumnKind::Flag) {
            // Any non-zero number is stored as 1, e.g. 2.5 gives 1 and 0 gives 0.
            return number != 0.0 ? 1 : 0;
        }
        return number;
    }
    case ColumnKind::Json: {
        // Maps and JSON objects are serialised as compact JSON. Any other value that converts to a
        // string is stored as that text without being parsed.
        if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QJsonObject) {
            const QJsonObject object = value.typeId() == QMetaType::QJsonObject
                                           ? value.toJsonObject()
                                           : QJsonObject::fromVariantMap(value.toMap());
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        if (!value.canConvert<QString>()) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być tekstem JSON.").arg(name()));
        }
        return value.toString();
    }
    }
    return QVariant();
}

QVariant default_value(const Column& column)
{
    switch (column.kind) {
    case ColumnKind::Text:
        // allergens, order_category and updated_at default to NULL. uid gets a fresh new_uid() on
        // every insert, and every other text column gets "".
        if (qstrcmp(column.name, "allergens") == 0 || qstrcmp(column.name, "order_category") == 0 ||
            qstrcmp(column.name, "updated_at") == 0) {
            return QVariant();
        }
        if (qstrcmp(column.name, "uid") == 0) {
            return new_uid();
        }
        return QStringLiteral("");
    case ColumnKind::Real:
        return 0.0;
    case ColumnKind::Json:
        return QStringLiteral("{}");
    case ColumnKind::Flag:
        // A new product defaults to dirty = 1 and deleted = 0, so it counts as a pending change at
        // once.
        return qstrcmp(column.name, "dirty") == 0 ? 1 : 0;
    }
    return QVariant();
}

// The names of product_columns(), in the same order.
const QStringList& column_names()
{
    // Built once, on first use.
    static const QStringList names = [] {
        QStringList out;
        for (const Column& column : product_columns()) {
            out << QString::fromLatin1(column.name);
        }
        return out;
    }();
    return names;
}

// The values of a new product: the data's value of every column it names,
// the default of every other.
QVariantList insert_values(const QVariantMap& data)
{
    const std::vector<Column>& columns = product_columns();
    const QStringList& names = column_names();
    QVariantList values;
    values.reserve(qsizetype(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        // Keys are matched exactly and with case, e.g. "Name" does not set name.
        const auto found = data.constFind(names.at(qsizetype(i)));
        values << (found != data.constEnd() ? column_value(columns[i], *found) : default_value(columns[i]));
    }
    return values;
}

QString insert_sql()
{
    QStringList marks;
    // One placeholder per column, matching the length and order of insert_values.
    for (qsizetype i = 0; i < column_names().size(); ++i) {
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
        .arg(column_names().join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The columns an update sets (every column the data names but "dirty", in
// table order) and their values.
void update_assignments(const QVariantMap& data, QStringList& set_columns, QVariantList& values)
{
    const std::vector<Column>& columns = product_columns();
    const QStringList& names = column_names();
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString& name = names.at(qsizetype(i));
        const auto found = data.constFind(name);
        // dirty is skipped because update_sql always appends dirty = 1. deleted and uid can still
        // be set through data. When no listed column is named, the update sets dirty alone.
        if (found != data.constEnd() && name != QLatin1String("dirty")) {
            set_columns << name;
            values << column_value(columns[i], *found);
        }
    }
}

QString update_sql(const QStringList& set_columns)
{
    QStringList assignments;
    for (const QString& name : set_columns) {
        assignments << name + QStringLiteral(" = ?");
    }
    assignments << QStringLiteral("dirty = 1");
    // E.g. set_columns {name, kcal} gives "UPDATE products SET name = ?, kcal = ?, dirty = 1 WHERE
    // id = ?", and the caller appends the id as the last value.
    return QStringLiteral("UPDATE products SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", ")));
}

QString light_select()
{
    // The columns come in PRODUCT_LIGHT_COLUMNS order, which light_from reads by position.
    return QStringLiteral("SELECT ") + PRODUCT_LIGHT_COLUMNS().join(QStringLiteral(", ")) +
           QStringLiteral(" FROM products");
}

ProductLight light_from(const QSqlQuery& q)
{
    auto text = [&q](int i) {
        return q.value(i).isNull() ? std::nullopt : std::optional<QString>(q.value(i).toString());
    };
    ProductLight p;
    p.id = q.value(0).toLongLong();
    p.uid = text(1);
    p.code = text(2);
    p.name = q.value(3).toString();
    p.order_category = text(4);
    p.kcal = q.value(5).toDouble();
    p.energy_kj = q.value(6).toDouble();
    p.protein_total = q.value(7).toDouble();
    p.fat_total = q.value(8).toDouble();
    p.carbs_total = q.value(9).toDouble();
    p.water = q.value(10).toDouble();
    p.waste_percentage = q.value(11).toDouble();
    return p;
}

// Name or code contains the query; SQLite lower-cases ASCII letters only and
// the query's "%" and "_" stay wildcards. The query is always bound.
const QString SEARCH_CONDITION =
    QStringLiteral("deleted = 0 AND (lower(name) LIKE lower(?) OR lower(code) LIKE lower(?))");

QVariantList search_params(const QString& query)
{
    // E.g. "mle" becomes "%mle%", bound once for name and once for code. A NULL code makes its
    // LIKE NULL, so the name alone decides.
    const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
    return {pattern, pattern};
}

} // namespace

const QStringList& PRODUCT_LIGHT_COLUMNS()
{
    // light_from reads these by index (0 id … 11 waste_percentage), so any change here must change
    // it too.
    static const QStringList columns{
        QStringLiteral("id"),          QStringLiteral("uid"),          QStringLiteral("code"),
        QStringLiteral("name"),        QStringLiteral("order_category"), QStringLiteral("kcal"),
        QStringLiteral("energy_kj"),   QStringLiteral("protein_total"), QStringLiteral("fat_total"),
        QStringLiteral("carbs_total"), QStringLiteral("water"),        QStringLiteral("waste_percentage"),
    };
    return columns;
}

ProductService::ProductService(db::Session* session) : m_session(session) {}

ProductService::~ProductService() = default;

QList<Product> ProductService::get_all_products()
{
    QList<Product> products;
    // No ORDER BY, so rows come in whatever order SQLite returns.
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM products WHERE deleted = 0"));
    while (q.next()) {
        products << Product::from_record(q.record());
    }
    return products;
}

int ProductService::count_products()
{
    // No value from the query gives 0.
    return session().scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE deleted = 0")).value_or(0).toInt();
}

QList<ProductLight> ProductService::get_products_light()
{
    QList<ProductLight> products;
    QSqlQuery q = session().exec(light_select() + QStringLiteral(" WHERE deleted = 0 ORDER BY name"));
    while (q.next()) {
        products << light_from(q);
    }
    return products;
}

QList<Product> ProductService::search_products(const QString& query)
{
    QList<Product> products;
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM products WHERE ") + SEARCH_CONDITION,
                                 search_params(query));
    while (q.next()) {
        products << Product::from_record(q.record());
    }
    return products;
}

QList<ProductLight> ProductService::search_products_light(const QString& query)
{
    QList<ProductLight> products;
    QSqlQuery q = session().exec(light_select() + QStringLiteral(" WHERE ") + SEARCH_CONDITION +
                                     QStringLiteral(" ORDER BY name"),
                                 search_params(query));
    while (q.next()) {
        products << light_from(q);
    }
    return products;
}

std::optional<Product> ProductService::get_product_by_id(qint64 product_id)
{
    // No deleted filter, so a soft-deleted product is still found by id.
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM products WHERE id = ?"), {product_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return Product::from_record(q.record());
}

Product ProductService::add_product(const QVariantMap& data)
{
    // Every value is converted before the transaction opens, so a bad field throws before anything
    // is written.
    const QVariantList values = insert_values(data);
    db::Session& s = session();
    db::Transaction tx(s);
    QSqlQuery q = s.exec(insert_sql(), values);
    // The id is read before finish() releases the statement and the same session runs the
    // read-back.
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    // Reading back inside the transaction returns the stored defaults too (uid, zeros, "{}"); if
    // the row cannot be found, the throw comes before commit.
    const std::optional<Product> created = get_product_by_id(id);
    if (!created.has_value()) {
        throw db::DatabaseError(QStringLiteral("Nie znaleziono zapisanego produktu."));
    }
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
    return *created;
}

std::optional<Product> ProductService::update_product(qint64 product_id, const QVariantMap& data)
{
    QStringList set_columns;
    QVariantList values;
    // Conversion comes before the existence check, so bad data throws even for an unknown id.
    update_assignments(data, set_columns, values);
    values << product_id;

    db::Session& s = session();
    // An unknown id returns nullopt with no transaction and no notification. A soft-deleted
    // product still exists and is updated.
    if (!s.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), {product_id}).has_value()) {
        return std::nullopt;
    }
    db::Transaction tx(s);
    s.exec(update_sql(set_columns), values);
    const std::optional<Product> updated = get_product_by_id(product_id);
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
    return updated;
}

QList<ProductKey> ProductService::get_product_keys()
{
    QList<ProductKey> keys;
    // The table's own order, as get_all_products reads it.
    QSqlQuery q = session().exec(QStringLiteral("SELECT id, code, name FROM products WHERE deleted = 0 ORDER BY id"));
    while (q.next()) {
        ProductKey key;
        key.id = q.value(0).toLongLong();
        if (!q.value(1).isNull()) {
            key.code = q.value(1).toString();
        }
        key.name = q.value(2).toString();
        keys << key;
    }
    return keys;
}

// Prepared statements kept by one service between import writes: one INSERT and one UPDATE per
// distinct set of columns, keyed by the comma-joined column names.
struct ProductService::ImportStatements {
    std::optional<QSqlQuery> insert;
    // By the columns the update sets.
    QHash<QString, QSqlQuery> updates;
};

qint64 ProductService::import_add_product(const QVariantMap& data)
{
    const QVariantList values = insert_values(data);
    db::Session& s = session();
    // Created on the first import write and dropped by end_import_writes.
    if (!m_import) {
        m_import = std::make_unique<ImportStatements>();
    }
    if (!m_import->insert) {
        // The INSERT is prepared once and reused for every later import_add_product.
        m_import->insert = s.prepare(insert_sql());
    }
    QSqlQuery& q = *m_import->insert;
    db::Transaction tx(s);
    // Unlike add_product, only the new id is returned; the row is not read back.
    s.run(q, values);
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
    return id;
}

void ProductService::import_update_product(qint64 product_id, const QVariantMap& data)
{
    QStringList set_columns;
    QVariantList values;
    update_assignments(data, set_columns, values);
    values << product_id;
    db::Session& s = session();
    if (!m_import) {
        m_import = std::make_unique<ImportStatements>();
    }
    // Column names come in table order, so rows giving the same fields share a key and one
    // prepared statement, e.g. name and kcal always give "name,kcal".
    const QString key = set_columns.join(QLatin1Char(','));
    auto statement = m_import->updates.find(key);
    if (statement == m_import->updates.end()) {
        statement = m_import->updates.insert(key, s.prepare(update_sql(set_columns)));
    }
    db::Transaction tx(s);
    s.run(*statement, values);
    // finish() releases the result so the same prepared statement can run again on the next row.
    statement->finish();
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
}

void ProductService::end_import_writes()
{
    m_import.reset();
}

ProductUsage ProductService::get_product_usage(qint64 product_id)
{
    db::Session& s = session();
    ProductUsage usage;
    {
        // The block scope ends this query before the session runs the next one.
        QSqlQuery q = s.exec(
            QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT date) FROM menu_plan_products WHERE product_id = ?"),
            {product_id});
        if (q.next()) {
            // plan_positions counts every plan row of the product, and plan_days counts the
            // distinct dates among them.
            usage.plan_positions = q.value(0).toInt();
            usage.plan_days = q.value(1).toInt();
        }
    }
    usage.corrections =
        s.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouse_corrections WHERE product_id = ?"), {product_id})
            .value_or(0)
            .toInt();
    // Only recipes of dishes not deleted count; the plan and correction counts have no such
    // filter.
    usage.dishes = s.scalar(QStringLiteral("SELECT COUNT(*) FROM dish_ingredients i JOIN dishes d ON d.id = i.dish_id "
                                           "WHERE i.product_id = ? AND d.deleted = 0"),
                            {product_id})
                       .value_or(0)
                       .toInt();
    return usage;
}

bool ProductService::delete_product(qint64 product_id)
{
    db::Session& s = session();
    // A missing or already deleted product returns false with no write and no notification.
    if (!s.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ? AND deleted = 0"), {product_id}).has_value()) {
        return false;
    }
    db::Transaction tx(s);
    // A soft delete: plans, corrections and recipes still show the product,
    // and the tombstone travels to the other computers.
    s.exec(QStringLiteral("UPDATE products SET deleted = 1, dirty = 1 WHERE id = ?"), {product_id});
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
    return true;
}

// Sets or clears the order category of the listed products in one transaction and returns how many
// rows the database reports changed.
int ProductService::set_order_category(const QList<qint64>& product_ids, const QString& category)
{
    if (product_ids.isEmpty()) {
        return 0;
    }
    const QString trimmed = category.trimmed();
    // A blank or all-space category stores NULL, which clears it.
    const QVariant value = trimmed.isEmpty() ? QVariant() : QVariant(trimmed);

    db::Session& s = session();
    db::Transaction tx(s);
    int changed = 0;
    // In chunks, well below SQLite's limit of bound parameters; an id listed
    // twice is still one row.
    QList<qint64> ids = product_ids;
    // Sorting and then unique() drop repeats, e.g. {7, 3, 7} becomes {3, 7}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Each statement binds at most 501 values: the category plus up to 500 ids.
    constexpr qsizetype CHUNK = 500;
    for (qsizetype start = 0; start < ids.size(); start += CHUNK) {
        const QList<qint64> chunk = ids.mid(start, CHUNK);
        QStringList marks;
        QVariantList params{value};
        for (qint64 id : chunk) {
            marks << QStringLiteral("?");
            params << id;
        }
        QSqlQuery q = s.exec(QStringLiteral("UPDATE products SET order_category = ?, dirty = 1 WHERE id IN (%1)")
                                 .arg(marks.join(QStringLiteral(", "))),
                             params);
        // Ids with no row add nothing, and a negative count is clamped to 0.
        changed += std::max(0, q.numRowsAffected());
    }
    tx.commit();
    // The transaction commits even when nothing changed, but listeners are told only when some row
    // was updated.
    if (changed > 0) {
        change_notifications::notify_local_change(SCOPE_PRODUCTS);
    }
    return changed;
}

QStringList ProductService::get_used_order_categories()
{
    // The predefined categories come first in their own order, then any other stored ones,
    // trimmed, once each, sorted by QString comparison, which is by code unit, not by locale.
    QStringList result = ORDER_CATEGORIES();
    QStringList others;
    QSqlQuery q = session().exec(QStringLiteral(
        "SELECT DISTINCT order_category FROM products WHERE deleted = 0 AND order_category IS NOT NULL"));
    while (q.next()) {
        const QString category = q.value(0).toString().trimmed();
        if (!category.isEmpty() && !result.contains(category) && !others.contains(category)) {
            others << category;
        }
    }
    std::sort(others.begin(), others.end());
    return result + others;
}

} // namespace vantorelle
