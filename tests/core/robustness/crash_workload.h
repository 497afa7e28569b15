#pragma once

// The writes of the crash-safety test and the checks that prove them whole.
//
// Write number k saves one aggregate through the services, shaped so that
// its value and its size are tied together: every row the save writes
// carries k, and the number of rows follows from k. A save that was cut
// half-way therefore shows as rows of two different values, or a row count
// that does not match the value.
//   k % 3 == 0  census of a date: the first 1 + (k/3) % 3 diets, each with
//               k patients and k % 5 caregivers
//   k % 3 == 1  plan of (date, diet): 1 + (k/3) % 12 rows of k grams
//   k % 3 == 2  corrections of a date: 1 + (k/3) % 6 texts "k l"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vantorelle::db {
class Session;
}

namespace vantorelle::robustness {

inline constexpr int DIET_COUNT = 3;
inline constexpr int PRODUCT_COUNT = 12;

// The diets and products every write uses.
struct Catalogue {
    QList<qint64> diet_ids;
    QList<qint64> product_ids;
};

// Creates the catalogue in an initialised database (diets through the
// services, products with their own uid, both dirty so a sync pushes them).
Catalogue create_catalogue(db::Session& session);
// The catalogue as create_catalogue left it (ids in creation order).
Catalogue read_catalogue(db::Session& session);

// Performs write number k through MenuService on the session and returns
// the acknowledgement line the writer prints once it is committed
// ("C date k", "P date diet k" or "R date k").
QString perform_write(db::Session& session, const Catalogue& catalogue, qint64 k);

// The highest acknowledged value per aggregate ("C date", "P date diet",
// "R date"), fed with acknowledgement lines.
class Acknowledgements {
public:
    void add_line(const QString& line);
    const QMap<QString, qint64>& highest() const { return m_highest; }
    // Acknowledged writes so far.
    qint64 count() const { return m_count; }

private:
    QMap<QString, qint64> m_highest;
    qint64 m_count = 0;
};

// Write number k of the plan kind done wrongly, as a check that the checks
// can fail: every row in its own statement outside a transaction, so a kill
// leaves half a plan behind.
QString perform_torn_plan_write(db::Session& session, const Catalogue& catalogue, qint64 k);

// What the checks may expect of the database.
enum class Phase {
    // Only the writer wrote: every saved aggregate is dirty.
    Writes,
    // A sync ran as well: aggregates may be clean, and a diet whose plan was
    // saved before any census of its date came back from the cloud marked
    // chosen with an empty census row (0 patients, 0 caregivers), which is
    // not part of any census save and is left out of the census check.
    WritesAndSync,
};

// Every problem of the database: integrity_check not "ok", an aggregate
// not whole, an acknowledged write missing, and (Phase::Writes) a saved
// aggregate not marked dirty. Empty when the database is sound.
QStringList check_database(const QString& path, const Catalogue& catalogue, const Acknowledgements& acks, Phase phase);

// Rows of every aggregate keyed by cloud identities (dates, diet and product
// uids), for comparing two installations after a sync.
QStringList aggregate_fingerprint(const QString& path);

} // namespace vantorelle::robustness
