#pragma once

// Everything the daily operations pages show for one date, computed in one
// pass: kitchen lines (one per planner row), the warehouse issue after manual
// corrections, and the supplier order. Breakfasts count with the previous
// day's census, all later meals with the day's own census.

#include "core/database/records.h"
#include "core/operations/daily_operations_result.h"
#include "core/services/order_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantorelle {

class DailyOperationsService : public OrderService {
public:
    // Works through the given session (not owned), or a new one of its own.
    // Reads only; never commits.
    explicit DailyOperationsService(db::Session* session = nullptr);
    ~DailyOperationsService() override;

    // The whole day. Throws ServiceError for a date that is not
    // "YYYY-MM-DD" and db::DatabaseError when the database fails; missing
    // census, products or diets never fail.
    DayResult compute_day(const QString& date);

    // The key that joins a plan row and its corrections.
    static RowKey _row_key(const QString& meal, std::optional<qint64> product_id,
                           const std::optional<QString>& row_uid);
    // Grams as an issue text: "2700 g", "2700,5 g"; nullopt gives "0 g".
    static QString _raw_grams_text(std::optional<double> grams);
    // The order category of a product: its category trimmed, or
    // "BEZ KATEGORII" when it has none or the product is missing.
    static QString _category(const std::optional<Product>& product);
    // The line order of kitchen lines and warehouse rows.
    static LineSortKey _sort_key(const KitchenLine& line);
    static LineSortKey _sort_key(const WarehouseEntry& entry);
    // The census overview of one census map over the given diets.
    static CensusOverview _kitchen_census_overview(const OrderCensusMap& census, const QList<DietType>& diets);

    // Position of a stored meal name in the day; 999 for anything else.
    static int meal_order(const QString& meal);
    // The display value of a stored meal name; the text itself when unknown.
    static QString meal_display_name(const QString& meal);
};

} // namespace vantorelle
