#pragma once

#include "core/database/connection.h"
#include "core/database/records.h"
#include "support/test_environment.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vantorelle::testing {

// One published change scope, with what the world looked like at that moment.
struct PublishedScope {
    QString scope;
    bool publisher_in_transaction = false; // the shared session still had an open transaction
    QString probe;                         // the probe's answer, read on a separate connection
};

// A private data directory and database (init_db), one session that tests
// hand to the services, rows written directly with SQL (never through the
// services under test), and a recorder of every scope published meanwhile.
class ServicesFixture {
public:
    ServicesFixture();
    ~ServicesFixture();
    ServicesFixture(const ServicesFixture&) = delete;
    ServicesFixture& operator=(const ServicesFixture&) = delete;

    db::Session& session() { return *m_session; }

    // Scopes published since construction or the last clear_scopes().
    QStringList scopes() const;
    const QList<PublishedScope>& published() const { return m_published; }
    void clear_scopes() { m_published.clear(); }
    // Evaluated on a separate connection at every publication (to show what
    // was committed at that moment).
    void set_probe(std::function<QString(db::Session&)> probe) { m_probe = std::move(probe); }

    qint64 add_product(const QString& name, const QVariantMap& columns = {});
    qint64 add_diet(const QString& ward, const QString& diet, bool individual = false,
                    std::optional<QString> uid = std::nullopt, int sort_order = 0, int deleted = 0);
    void add_census(const QString& date, qint64 diet_id, int patients, int caregivers);
    void add_plan(const QString& date, qint64 diet_id, const QString& meal, qint64 product_id, double grams,
                  std::optional<int> row_position = std::nullopt);
    void add_text(const QString& date, qint64 diet_id, const QString& meal, const QString& title, const QString& dish);
    void add_correction(const QString& date, const QString& meal, qint64 product_id, const QString& text,
                        const QVariant& row_uid = QVariant());
    // A day_plan_sync row as it is stored (selected may be null).
    void add_sync(const QString& date, qint64 diet_id, int dirty, int deleted, const QVariant& selected);

    std::optional<DayPlanSync> sync_row(const QString& date, qint64 diet_id);
    std::optional<DayCorrectionSync> correction_sync_row(const QString& date);
    std::optional<DietType> diet(qint64 diet_id);
    std::optional<Product> product(qint64 product_id);
    // Number of rows of a table matching "column = value" pairs (all rows when empty).
    int count(const QString& table, const QVariantMap& where = {});
    // Sets every sync flag of the database to clean, as after a synchronisation.
    void mark_all_clean();

private:
    TestEnvironment m_env;
    std::unique_ptr<db::Session> m_session;
    std::shared_ptr<std::function<void(const QString&)>> m_listener;
    std::function<void()> m_unsubscribe;
    std::function<QString(db::Session&)> m_probe;
    QList<PublishedScope> m_published;
};

} // namespace vantorelle::testing
