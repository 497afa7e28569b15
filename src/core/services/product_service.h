#pragma once

// The product catalogue: lists (full and light), search, add, edit, usage
// check, soft delete and supplier order categories. Writes mark the product
// dirty for the cloud and publish "products" after their commit.

#include "core/database/records.h"
#include "core/services/service_session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vantorelle {

namespace db {
class Session;
}

// The columns a product list needs, in this order.
const QStringList& PRODUCT_LIGHT_COLUMNS();

// A product as the lists show it: exactly the columns of PRODUCT_LIGHT_COLUMNS.
// Open the full record with ProductService::get_product_by_id.
struct ProductLight {
    qint64 id = 0;
    std::optional<QString> uid;
    std::optional<QString> code;
    QString name;
    std::optional<QString> order_category;
    double kcal = 0.0;
    double energy_kj = 0.0;
    double protein_total = 0.0;
    double fat_total = 0.0;
    double carbs_total = 0.0;
    double water = 0.0;
    double waste_percentage = 0.0;
};

// Where a product is used, shown before a delete.
struct ProductUsage {
    int plan_positions = 0; // planned amounts with the product
    int plan_days = 0;      // distinct dates among them
    int corrections = 0;    // warehouse corrections with the product
    int dishes = 0;         // ingredients of non-deleted dishes
    bool operator==(const ProductUsage& other) const = default;
};

// What matching an imported row to the catalogue needs of a product.
struct ProductKey {
    qint64 id = 0;
    std::optional<QString> code;
    QString name;
};

class ProductService {
public:
    // Works through the given session (not owned), or a new one of its own.
    explicit ProductService(db::Session* session = nullptr);
    ~ProductService();
    ProductService(const ProductService&) = delete;
    ProductService& operator=(const ProductService&) = delete;

    db::Session& session() const { return m_session.get(); }

    // All non-deleted products, in no particular order.
    QList<Product> get_all_products();
    // The number of non-deleted products.
    int count_products();
    // Light records of all non-deleted products, by name.
    QList<ProductLight> get_products_light();
    // Non-deleted products whose name or code contains the query (ASCII
    // letters compared without case; "%" and "_" act as wildcards; an empty
    // query matches all), in no particular order.
    QList<Product> search_products(const QString& query);
    // The same as light records, by name.
    QList<ProductLight> search_products_light(const QString& query);
    // The full record, deleted or not; nullopt when there is none.
    std::optional<Product> get_product_by_id(qint64 product_id);
    // Creates a product from a map keyed by column names and returns it.
    // Columns not named get their defaults (texts empty, numbers 0, JSON
    // maps "{}", allergens and category null, a new uid). Keys that name no
    // column and "id" are ignored. Throws ServiceError, before writing, for
    // a value of the wrong kind. Publishes "products".
    Product add_product(const QVariantMap& data);
    // Sets every column named in the map (deleted products too) and returns
    // the record; nullopt, with nothing written, when the id does not exist.
    // Publishes "products".
    std::optional<Product> update_product(qint64 product_id, const QVariantMap& data);
    // Usage counts of the product.
    ProductUsage get_product_usage(qint64 product_id);
    // Soft-deletes a non-deleted product: true; false when there is none.
    // Publishes "products" on success.
    bool delete_product(qint64 product_id);
    // Sets (or, for blank text, clears) the order category of the listed
    // products, deleted ones included; returns the number of rows changed.
    // Publishes "products" when that is above 0.
    int set_order_category(const QList<qint64>& product_ids, const QString& category);
    // The canonical categories in order, then every other category in use by
    // a non-deleted product, in text order.
    QStringList get_used_order_categories();

    // id, code and name of every non-deleted product, in the order
    // get_all_products reads them.
    QList<ProductKey> get_product_keys();
    // The row writes of a product import: each writes, checks and publishes
    // exactly what add_product and update_product do (the update assuming the
    // product exists), each row committed on its own, but through statements
    // prepared once for all the rows of the import and without reading the
    // record back. import_add_product returns the new id. The statements
    // belong to the session's connection: end_import_writes() drops them at
    // the end of the import.
    qint64 import_add_product(const QVariantMap& data);
    void import_update_product(qint64 product_id, const QVariantMap& data);
    void end_import_writes();

private:
    struct ImportStatements;

    ServiceSession m_session;
    std::unique_ptr<ImportStatements> m_import;
};

} // namespace vantorelle
