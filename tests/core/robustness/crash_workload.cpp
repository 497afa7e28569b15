/*
 * Builds the numbered writes of the crash-safety test and the checks run on the database after
 * each kill. perform_write turns a write number k into one census, plan or corrections save
 * through MenuService, deriving the date, diet and row count from k, and returns the
 * acknowledgement line; perform_torn_plan_write writes the same plan shape row by row.
 * Acknowledgements keeps the highest k per aggregate key from those lines. check_database regroups
 * the stored rows under the same keys, recomputes each group's expected shape from its own k and
 * compares the result with the acknowledgements.
 */
#include "crash_workload.h"

#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/uid.h"
#include "core/services/menu_service.h"

#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace vantorelle::robustness {

namespace {

// The date index is (k/3) % 4, so the writes numbered 3m, 3m+1 and 3m+2 (one of each kind) share
// one date.
const QStringList DATES{QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03"), QStringLiteral("2026-03-04"),
                        QStringLiteral("2026-03-05")};

// All three counts use k/3, so successive writes of one kind (k, k+3) step the count by one and
// wrap; e.g. k=7 gives k/3=2, so 3 plan rows, and k=10 gives 4.
int census_diets(qint64 k) { return 1 + static_cast<int>((k / 3) % DIET_COUNT); }
int plan_rows(qint64 k) { return 1 + static_cast<int>((k / 3) % PRODUCT_COUNT); }
int correction_rows(qint64 k) { return 1 + static_cast<int>((k / 3) % 6); }

QString date_of(qint64 k) { return DATES.at(static_cast<int>((k / 3) % DATES.size())); }
// The diet index changes every 12 write numbers: k=7 gives 7/12=0, the first diet; k=13 gives 1,
// the second.
qint64 diet_of(const Catalogue& catalogue, qint64 k)
{
    return catalogue.diet_ids.at(static_cast<int>((k / 12) % catalogue.diet_ids.size()));
}

// The text begins with k and a space; check_database reads k back from the first space-separated
// word.
QString correction_text(qint64 k) { return QStringLiteral("%1 l").arg(k); }

} // namespace

Catalogue create_catalogue(db::Session& session)
{
    Catalogue catalogue;
    MenuService menu(&session);
    // Ids are appended in creation order; read_catalogue's ORDER BY id must give the same order in
    // the child processes, since index i picks the diet or product in every write and check.
    for (int i = 0; i < DIET_COUNT; ++i)
        catalogue.diet_ids << menu.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("Dieta %1").arg(i + 1), {}).id;
    for (int i = 0; i < PRODUCT_COUNT; ++i) {
        QSqlQuery q = session.exec(
            QStringLiteral("INSERT INTO products (name, order_category, uid, dirty, deleted) VALUES (?, ?, ?, 1, 0)"),
            {QStringLiteral("Produkt %1").arg(i + 1), QStringLiteral("Nabiał"), new_uid()});
        catalogue.product_ids << q.lastInsertId().toLongLong();
    }
    return catalogue;
}

Catalogue read_catalogue(db::Session& session)
{
    Catalogue catalogue;
    // Sorting by id keeps index i naming the same diet or product as in create_catalogue's lists.
    QSqlQuery diets = session.exec(QStringLiteral("SELECT id FROM diet_types WHERE ward_name = 'KPZ' ORDER BY id"));
    while (diets.next())
        catalogue.diet_ids << diets.value(0).toLongLong();
    QSqlQuery products = session.exec(QStringLiteral("SELECT id FROM products ORDER BY id"));
    while (products.next())
        catalogue.product_ids << products.value(0).toLongLong();
    return catalogue;
}

QString perform_write(db::Session& session, const Catalogue& catalogue, qint64 k)
{
    MenuService menu(&session);
    const QString date = date_of(k);
    // k % 3 chooses the kind; the returned line is the acknowledgement key followed by k, so
    // check_database can match the stored aggregate to it.
    switch (k % 3) {
    case 0: {
        CensusMap census;
        // Only the first census_diets(k) diets get a row; e.g. k=6 gives 1+(2%3)=3 diets, each
        // with 6 patients and 1 caregiver.
        for (int i = 0; i < census_diets(k); ++i)
            census.insert(catalogue.diet_ids.at(i), CensusCounts{static_cast<int>(k), static_cast<int>(k % 5)});
        menu.save_daily_census(date, census);
        return QStringLiteral("C %1 %2").arg(date).arg(k);
    }
    case 1: {
        const qint64 diet = diet_of(catalogue, k);
        MealsMap meals;
        // Every meal type gets an entry, possibly empty, and rows are dealt out by i %
        // meals.size(), while row_position keeps the overall index i, so the check can expect
        // positions 0..n-1 per (date, diet) whatever the meal.
        for (MealTypeEnum meal : ALL_MEAL_TYPES)
            meals.push_back({meal, {}});
        for (int i = 0; i < plan_rows(k); ++i) {
            PlanEntry entry;
            entry.product_id = catalogue.product_ids.at(i);
            entry.amount_grams = static_cast<double>(k);
            entry.row_position = i;
            meals.at(static_cast<size_t>(i) % meals.size()).second.push_back(entry);
        }
        menu.save_daily_plan(date, diet, meals);
        return QStringLiteral("P %1 %2 %3").arg(date).arg(diet).arg(k);
    }
    default: {
        CorrectionsMap corrections;
        // Row i uses the i-th meal type and i-th product, so keys stay distinct; the largest
        // count, 6, needs ALL_MEAL_TYPES to hold at least six entries.
        for (int i = 0; i < correction_rows(k); ++i)
            corrections.insert(CorrectionKey{ALL_MEAL_TYPES.at(static_cast<size_t>(i)), catalogue.product_ids.at(i), std::nullopt},
                               correction_text(k));
        menu.save_corrections(date, corrections);
        return QStringLiteral("R %1 %2").arg(date).arg(k);
    }
    }
}

QString perform_torn_plan_write(db::Session& session, const Catalogue& catalogue, qint64 k)
{
    // E.g. k=5 gives 5-2+1=4 and k=6 gives 7, so the write uses the date, diet and row count that
    // perform_write would use for that plan number.
    const qint64 plan_k = k - (k % 3) + 1; // the plan kind's number
    const QString date = date_of(plan_k);
    const qint64 diet = diet_of(catalogue, plan_k);
    // Each statement stands alone, so a kill after the DELETE leaves an empty or partial plan; all
    // rows go into one meal type and no dirty mark is set.
    session.exec(QStringLiteral("DELETE FROM menu_plan_products WHERE date = ? AND diet_id = ?"), {date, diet});
    for (int i = 0; i < plan_rows(plan_k); ++i) {
        session.exec(QStringLiteral("INSERT INTO menu_plan_products (date, diet_id, meal_type, product_id, amount_grams, "
                                    "row_position) VALUES (?, ?, 'OBIAD', ?, ?, ?)"),
                     {date, diet, catalogue.product_ids.at(i), static_cast<double>(plan_k), i});
    }
    // Same key format as a plan save, so check_database compares this acknowledgement with the
    // possibly torn rows.
    return QStringLiteral("P %1 %2 %3").arg(date).arg(diet).arg(plan_k);
}

void Acknowledgements::add_line(const QString& line)
{
    // Lines with fewer than three words or a non-numeric last word, such as "ready" or "synced",
    // are ignored and not counted; for "P d 5 42" the key is "P d 5" and the value 42.
    const QStringList parts = line.trimmed().split(QLatin1Char(' '));
    if (parts.size() < 3)
        return;
    bool ok = false;
    const qint64 value = parts.last().toLongLong(&ok);
    if (!ok)
        return;
    const QString key = parts.mid(0, parts.size() - 1).join(QLatin1Char(' '));
    // The stored value only grows, starting from -1 for a new key.
    m_highest[key] = std::max(m_highest.value(key, -1), value);
    ++m_count;
}

namespace {

// One value shared by every row of a group, or the problem.
struct Group {
    // values holds each row's k in read order; members is a set, so duplicate rows collapse there,
    // which is why the checks also compare values.size().
    QList<qint64> values;
    QSet<qint64> members; // diets, row positions or products of the rows
};

// Joins the values with commas for the problem text, showing which k values the rows of a torn
// aggregate carry.
QString describe_values(const QList<qint64>& values)
{
    QStringList texts;
    for (qint64 v : values)
        texts << QString::number(v);
    return texts.join(QLatin1Char(','));
}

} // namespace

QStringList check_database(const QString& path, const Catalogue& catalogue, const Acknowledgements& acks, Phase phase)
{
    // Dirty marks are checked only in Phase::Writes, since a sync may have cleared them.
    const bool expect_dirty = phase == Phase::Writes;
    QStringList problems;
    db::Session session(path);

    // A missing result becomes an empty string, which is reported as a problem too.
    const QString integrity = session.scalar(QStringLiteral("PRAGMA integrity_check")).value_or(QVariant()).toString();
    if (integrity != QLatin1String("ok"))
        problems << QStringLiteral("integrity_check: %1").arg(integrity);

    QMap<QString, qint64> stored; // same keys as the acknowledgements

    // Census: every row of a date has the same value k, k % 5 caregivers, and
    // exactly the first 1 + (k/3) % 3 diets have a row.
    QMap<QString, Group> census;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT date, diet_id, patient_count, caregiver_count FROM daily_diet_census"));
        while (q.next()) {
            const qint64 patients = q.value(2).toLongLong();
            // These 0/0 rows are dropped before grouping, so they count neither as values nor as
            // members.
            if (phase == Phase::WritesAndSync && patients == 0 && q.value(3).toLongLong() == 0)
                continue;
            Group& g = census[q.value(0).toString()];
            g.values << patients;
            g.members << q.value(1).toLongLong();
            if (q.value(3).toLongLong() != patients % 5)
                problems << QStringLiteral("census %1: caregivers %2 with patients %3").arg(q.value(0).toString()).arg(q.value(3).toLongLong()).arg(patients);
        }
    }
    for (auto it = census.cbegin(); it != census.cend(); ++it) {
        // The expected shape comes from the first row's k and any_of catches rows that differ;
        // e.g. a date whose rows all hold k=9 must have exactly the first 1+(3%3)=1 diet.
        const qint64 k = it->values.first();
        QSet<qint64> expected;
        for (int i = 0; i < census_diets(k); ++i)
            expected << catalogue.diet_ids.at(i);
        if (std::any_of(it->values.cbegin(), it->values.cend(), [&](qint64 v) { return v != k; }) || it->members != expected
            || it->values.size() != expected.size())
            problems << QStringLiteral("census %1 not whole: values %2").arg(it.key(), describe_values(it->values));
        // A group exists only when rows exist, so an emptied aggregate gets no entry here and
        // reads as -1 in the committed-write check.
        stored[QStringLiteral("C %1").arg(it.key())] = k;
    }

    // Plans: every row of (date, diet) has k grams, row positions 0 .. n-1.
    QMap<QString, Group> plans;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT date, diet_id, amount_grams, row_position FROM menu_plan_products"));
        while (q.next()) {
            // The key matches the plan acknowledgement key; grams are truncated to an integer,
            // which keeps the whole-number k of a plan save.
            Group& g = plans[QStringLiteral("P %1 %2").arg(q.value(0).toString()).arg(q.value(1).toLongLong())];
            g.values << static_cast<qint64>(q.value(2).toDouble());
            g.members << q.value(3).toLongLong();
        }
    }
    for (auto it = plans.cbegin(); it != plans.cend(); ++it) {
        const qint64 k = it->values.first();
        QSet<qint64> expected;
        for (int i = 0; i < plan_rows(k); ++i)
            expected << i;
        if (std::any_of(it->values.cbegin(), it->values.cend(), [&](qint64 v) { return v != k; }) || it->members != expected
            || it->values.size() != expected.size())
            problems << QStringLiteral("%1 not whole: values %2").arg(it.key(), describe_values(it->values));
        stored[it.key()] = k;
    }

    // Corrections: every text of a date is "k l", 1 + (k/3) % 6 of them.
    QMap<QString, Group> corrections;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT date, corrected_text, product_id FROM warehouse_corrections"));
        while (q.next()) {
            Group& g = corrections[q.value(0).toString()];
            // The value is the text's first word; members are the distinct products, which must
            // equal the row count.
            g.values << q.value(1).toString().section(QLatin1Char(' '), 0, 0).toLongLong();
            g.members << q.value(2).toLongLong();
        }
    }
    for (auto it = corrections.cbegin(); it != corrections.cend(); ++it) {
        const qint64 k = it->values.first();
        if (std::any_of(it->values.cbegin(), it->values.cend(), [&](qint64 v) { return v != k; })
            || it->values.size() != correction_rows(k) || it->members.size() != correction_rows(k))
            problems << QStringLiteral("corrections %1 not whole: values %2").arg(it.key(), describe_values(it->values));
        stored[QStringLiteral("R %1").arg(it.key())] = k;
    }

    // A write the writer saw committed is there (or a later one is).
    for (auto it = acks.highest().cbegin(); it != acks.highest().cend(); ++it) {
        // A larger stored value means a later write committed before its line was printed or read;
        // only a smaller value, or none (-1), is a problem.
        if (stored.value(it.key(), -1) < it.value())
            problems << QStringLiteral("%1: write %2 was committed but the database holds %3")
                            .arg(it.key())
                            .arg(it.value())
                            .arg(stored.value(it.key(), -1));
    }

    if (expect_dirty) {
        for (auto it = plans.cbegin(); it != plans.cend(); ++it) {
            // Plan keys are "P date diet", so parts 1 and 2 give the date and diet id.
            const QStringList parts = it.key().split(QLatin1Char(' '));
            const auto dirty = session.scalar(QStringLiteral("SELECT dirty FROM day_plan_sync WHERE date = ? AND diet_id = ?"),
                                              {parts.at(1), parts.at(2).toLongLong()});
            // No row in the sync table counts as not dirty.
            if (!dirty || dirty->toInt() != 1)
                problems << QStringLiteral("%1 saved but its aggregate is not dirty").arg(it.key());
        }
        for (auto it = corrections.cbegin(); it != corrections.cend(); ++it) {
            const auto dirty = session.scalar(QStringLiteral("SELECT dirty FROM day_correction_sync WHERE date = ?"), {it.key()});
            if (!dirty || dirty->toInt() != 1)
                problems << QStringLiteral("corrections %1 saved but their aggregate is not dirty").arg(it.key());
        }
    }
    session.close();
    return problems;
}

QStringList aggregate_fingerprint(const QString& path)
{
    db::Session session(path);
    QStringList rows;
    // Diets and products are joined to their uids because local ids may differ between
    // installations.
    QSqlQuery census = session.exec(QStringLiteral(
        "SELECT c.date, d.uid, c.patient_count, c.caregiver_count FROM daily_diet_census c "
        "JOIN diet_types d ON d.id = c.diet_id"));
    while (census.next())
        rows << QStringLiteral("census %1 %2 %3 %4").arg(census.value(0).toString(), census.value(1).toString(),
                                                        census.value(2).toString(), census.value(3).toString());
    // row_position is left out, so only meal, product and amount per (date, diet) are compared.
    QSqlQuery plans = session.exec(QStringLiteral(
        "SELECT m.date, d.uid, m.meal_type, p.uid, m.amount_grams FROM menu_plan_products m "
        "JOIN diet_types d ON d.id = m.diet_id JOIN products p ON p.id = m.product_id"));
    while (plans.next())
        rows << QStringLiteral("plan %1 %2 %3 %4 %5").arg(plans.value(0).toString(), plans.value(1).toString(),
                                                         plans.value(2).toString(), plans.value(3).toString())
                    .arg(plans.value(4).toDouble());
    QSqlQuery corrections = session.exec(QStringLiteral(
        "SELECT w.date, w.meal_type, p.uid, w.corrected_text FROM warehouse_corrections w "
        "JOIN products p ON p.id = w.product_id"));
    while (corrections.next())
        rows << QStringLiteral("correction %1 %2 %3 %4").arg(corrections.value(0).toString(), corrections.value(1).toString(),
                                                             corrections.value(2).toString(), corrections.value(3).toString());
    session.close();
    // No query has an ORDER BY, so sorting makes two fingerprints comparable line by line.
    rows.sort();
    return rows;
}

} // namespace vantorelle::robustness
