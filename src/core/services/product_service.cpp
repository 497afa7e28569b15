#include "core/services/product_service.h"

#include "core/database/connection.h"
#include "core/database/order_constants.h"
#include "core/database/uid.h"
#include "core/services/service_error.h"
#include "core/shell/change_notifications.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace vantorelle {

namespace {

const QString SCOPE_PRODUCTS = QStringLiteral("products");

enum class ColumnKind { Text, Real, Json, Flag };

struct Column {
    const char* name;
    ColumnKind kind;
};

// Every column a caller may set, in table order ("id" is SQLite's).
const std::vector<Column>& product_columns()
{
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
    const QString name = QString::fromLatin1(column.name);
    if (!value.isValid() || value.isNull()) {
        return QVariant();
    }
    switch (column.kind) {
    case ColumnKind::Text: {
        if (!value.canConvert<QString>()) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być tekstem.").arg(name));
        }
        return value.toString();
    }
    case ColumnKind::Real:
    case ColumnKind::Flag: {
        bool ok = false;
        double number = value.toDouble(&ok);
        if (!ok && value.typeId() == QMetaType::QString) {
            number = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        }
        if (!ok || !std::isfinite(number)) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być liczbą.").arg(name));
        }
        if (column.kind == ColumnKind::Flag) {
            return number != 0.0 ? 1 : 0;
        }
        return number;
    }
    case ColumnKind::Json: {
        if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QJsonObject) {
            const QJsonObject object = value.typeId() == QMetaType::QJsonObject
                                           ? value.toJsonObject()
                                           : QJsonObject::fromVariantMap(value.toMap());
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        if (!value.canConvert<QString>()) {
            throw ServiceError(QStringLiteral("Pole „%1” produktu musi być tekstem JSON.").arg(name));
        }
        return value.toString();
    }
    }
    return QVariant();
}

QVariant default_value(const Column& column)
{
    const QString name = QString::fromLatin1(column.name);
    switch (column.kind) {
    case ColumnKind::Text:
        if (name == QLatin1String("allergens") || name == QLatin1String("order_category") ||
            name == QLatin1String("updated_at")) {
            return QVariant();
        }
        if (name == QLatin1String("uid")) {
            return new_uid();
        }
        return QStringLiteral("");
    case ColumnKind::Real:
        return 0.0;
    case ColumnKind::Json:
        return QStringLiteral("{}");
    case ColumnKind::Flag:
        return name == QLatin1String("dirty") ? 1 : 0;
    }
    return QVariant();
}

QString light_select()
{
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
    const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
    return {pattern, pattern};
}

} // namespace

const QStringList& PRODUCT_LIGHT_COLUMNS()
{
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
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM products WHERE deleted = 0"));
    while (q.next()) {
        products << Product::from_record(q.record());
    }
    return products;
}

int ProductService::count_products()
{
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
    QSqlQuery q = session().exec(QStringLiteral("SELECT * FROM products WHERE id = ?"), {product_id});
    if (!q.next()) {
        return std::nullopt;
    }
    return Product::from_record(q.record());
}

Product ProductService::add_product(const QVariantMap& data)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const Column& column : product_columns()) {
        const QString name = QString::fromLatin1(column.name);
        names << name;
        marks << QStringLiteral("?");
        values << (data.contains(name) ? column_value(column, data.value(name)) : default_value(column));
    }
    db::Session& s = session();
    db::Transaction tx(s);
    QSqlQuery q = s.exec(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                             .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         values);
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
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
    QStringList assignments;
    QVariantList values;
    for (const Column& column : product_columns()) {
        const QString name = QString::fromLatin1(column.name);
        if (data.contains(name) && name != QLatin1String("dirty")) {
            assignments << name + QStringLiteral(" = ?");
            values << column_value(column, data.value(name));
        }
    }
    assignments << QStringLiteral("dirty = 1");
    values << product_id;

    db::Session& s = session();
    if (!s.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), {product_id}).has_value()) {
        return std::nullopt;
    }
    db::Transaction tx(s);
    s.exec(QStringLiteral("UPDATE products SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))), values);
    const std::optional<Product> updated = get_product_by_id(product_id);
    tx.commit();
    change_notifications::notify_local_change(SCOPE_PRODUCTS);
    return updated;
}

ProductUsage ProductService::get_product_usage(qint64 product_id)
{
    db::Session& s = session();
    ProductUsage usage;
    {
        QSqlQuery q = s.exec(
            QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT date) FROM menu_plan_products WHERE product_id = ?"),
            {product_id});
        if (q.next()) {
            usage.plan_positions = q.value(0).toInt();
            usage.plan_days = q.value(1).toInt();
        }
    }
    usage.corrections =
        s.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouse_corrections WHERE product_id = ?"), {product_id})
            .value_or(0)
            .toInt();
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

int ProductService::set_order_category(const QList<qint64>& product_ids, const QString& category)
{
    if (product_ids.isEmpty()) {
        return 0;
    }
    const QString trimmed = category.trimmed();
    const QVariant value = trimmed.isEmpty() ? QVariant() : QVariant(trimmed);

    db::Session& s = session();
    db::Transaction tx(s);
    int changed = 0;
    // In chunks, well below SQLite's limit of bound parameters; an id listed
    // twice is still one row.
    QList<qint64> ids = product_ids;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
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
        changed += std::max(0, q.numRowsAffected());
    }
    tx.commit();
    if (changed > 0) {
        change_notifications::notify_local_change(SCOPE_PRODUCTS);
    }
    return changed;
}

QStringList ProductService::get_used_order_categories()
{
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
