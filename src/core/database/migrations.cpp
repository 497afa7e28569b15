#include "core/database/migrations.h"

#include "core/database/connection.h"
#include "core/database/schema.h"
#include "core/database/uid.h"

#include <QChar>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vantorelle::db {

namespace {

struct ColumnAddition {
    const char* table;
    const char* column;
    const char* declaration;
    const char* follow_up; // runs in the same transaction, may be null
};

// Columns that older releases did not have. Table and column names are
// constants of this file, never outside text.
constexpr ColumnAddition OLDER_COLUMNS[] = {
    {"menu_dish_texts", "meal_title", "TEXT DEFAULT ''", nullptr},
    {"products", "order_category", "VARCHAR(64)", nullptr},
    // Diets used to be listed by id: keep that order.
    {"diet_types", "sort_order", "INTEGER DEFAULT 0", "UPDATE diet_types SET sort_order = id"},
    {"diet_types", "is_individual", "INTEGER DEFAULT 0", nullptr},
    {"menu_plan_products", "row_uid", "VARCHAR(36)", nullptr},
    {"menu_plan_products", "row_position", "INTEGER", nullptr},
    {"warehouse_corrections", "row_uid", "VARCHAR(36)", nullptr},
    {"day_plan_sync", "selected", "INTEGER", nullptr},
};

constexpr const char* CATALOGUE_TABLES[] = {"products", "diet_types", "dishes"};

struct SyncColumn {
    const char* column;
    const char* declaration;
};

// A "dirty" column added with default 1 marks the whole existing catalogue
// as changed, so the first synchronisation pushes all of it.
constexpr SyncColumn SYNC_COLUMNS[] = {
    {"uid", "VARCHAR(36)"},
    {"updated_at", "VARCHAR(40)"},
    {"dirty", "INTEGER DEFAULT 1"},
    {"deleted", "INTEGER DEFAULT 0"},
};

constexpr const char* DAY_DATA_TABLES[] = {"menu_plan_products", "daily_diet_census", "menu_dish_texts"};

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// Comparison form of a ward name: compatibility decomposition, combining
// marks dropped, case folded ("ŻOLiM" compares as "zolim").
QString comparison_form(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        if (!ch.isMark()) {
            stripped.append(ch);
        }
    }
    return stripped.toCaseFolded();
}

} // namespace

std::pair<QString, QString> normalize_diet_hierarchy_names(const QString& ward_name, const QString& diet_name)
{
    // simplified(): white-space runs become one space, the ends are trimmed;
    // a null text becomes empty.
    const QString ward = ward_name.simplified();
    const QString diet = diet_name.simplified();

    // Old releases had one level: "KPZ P01 Podstawowa" was the ward. The
    // first word is the real ward, the rest the diet.
    struct Prefix {
        QString folded;
        QString canonical;
    };
    static const Prefix prefixes[] = {
        {QStringLiteral("kpz "), QStringLiteral("KPZ")},
        {QStringLiteral("zolim "), QStringLiteral("ŻOLiM")},
    };
    const QString folded = comparison_form(ward);
    for (const Prefix& prefix : prefixes) {
        if (folded.startsWith(prefix.folded)) {
            const qsizetype space = ward.indexOf(QLatin1Char(' '));
            const QString rest = space < 0 ? QString() : ward.mid(space + 1).trimmed();
            return {prefix.canonical, rest};
        }
    }
    return {ward, diet};
}

void _ensure_columns(Session& session)
{
    for (const ColumnAddition& addition : OLDER_COLUMNS) {
        const QString table = latin1(addition.table);
        if (!table_exists(session, table)) {
            continue;
        }
        if (table_columns(session, table).contains(latin1(addition.column))) {
            continue;
        }
        Transaction tx(session);
        session.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(table, latin1(addition.column), latin1(addition.declaration)));
        if (addition.follow_up != nullptr) {
            session.exec(latin1(addition.follow_up));
        }
        tx.commit();
    }
}

void _ensure_sync_schema(Session& session)
{
    // 1. Bookkeeping columns, one transaction per table.
    for (const char* table_name : CATALOGUE_TABLES) {
        const QString table = latin1(table_name);
        if (!table_exists(session, table)) {
            continue;
        }
        const QStringList existing = table_columns(session, table);
        std::vector<const SyncColumn*> missing;
        for (const SyncColumn& column : SYNC_COLUMNS) {
            if (!existing.contains(latin1(column.column))) {
                missing.push_back(&column);
            }
        }
        if (missing.empty()) {
            continue;
        }
        Transaction tx(session);
        for (const SyncColumn* column : missing) {
            session.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                             .arg(table, latin1(column->column), latin1(column->declaration)));
        }
        tx.commit();
    }

    // 2. A sync id for every catalogue row, then the unique index on it.
    for (const char* table_name : CATALOGUE_TABLES) {
        const QString table = latin1(table_name);
        if (!table_exists(session, table)) {
            continue;
        }
        Transaction tx(session);
        std::vector<qint64> without_uid;
        {
            QSqlQuery q = session.exec(QStringLiteral("SELECT id FROM %1 WHERE uid IS NULL OR uid = '' ORDER BY id").arg(table));
            while (q.next()) {
                without_uid.push_back(q.value(0).toLongLong());
            }
        }
        const QString update = QStringLiteral("UPDATE %1 SET uid = ?, dirty = 1 WHERE id = ?").arg(table);
        for (const qint64 id : without_uid) {
            session.exec(update, {new_uid(), id});
        }
        session.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ix_%1_uid ON %1 (uid)").arg(table));
        tx.commit();
    }

    // 3. Existing day data becomes pushable aggregates: one sync row per
    // (date, diet) that has a plan, a census or menu texts.
    if (!table_exists(session, QStringLiteral("day_plan_sync"))) {
        return;
    }
    QStringList sources;
    for (const char* table_name : DAY_DATA_TABLES) {
        const QString table = latin1(table_name);
        if (table_exists(session, table)) {
            sources << QStringLiteral("SELECT date, diet_id FROM %1").arg(table);
        }
    }
    if (sources.isEmpty()) {
        return;
    }
    // A row without a date cannot become an aggregate (the sync row's date is
    // required), so it is left out like a row without a diet.
    Transaction tx(session);
    session.exec(QStringLiteral("INSERT INTO day_plan_sync (date, diet_id, dirty, deleted) "
                                "SELECT src.date, src.diet_id, 1, 0 FROM (%1) AS src "
                                "LEFT JOIN day_plan_sync AS existing "
                                "ON existing.date = src.date AND existing.diet_id = src.diet_id "
                                "WHERE src.diet_id IS NOT NULL AND src.date IS NOT NULL AND existing.id IS NULL "
                                "ORDER BY src.date, src.diet_id")
                     .arg(sources.join(QStringLiteral(" UNION "))));
    tx.commit();
}

void _migrate_diet_hierarchy(Session& session)
{
    Transaction tx(session);
    struct Rename {
        qint64 id;
        QString ward;
        QString diet;
    };
    std::vector<Rename> renames;
    {
        QSqlQuery q = session.exec(QStringLiteral(
            "SELECT id, ward_name, diet_name, is_individual FROM diet_types WHERE deleted = 0 OR deleted IS NULL"));
        while (q.next()) {
            // Individual diets are a single patient's: their names are kept.
            if (q.value(3).toInt() != 0) {
                continue;
            }
            const QString stored_ward = q.value(1).isNull() ? QString() : q.value(1).toString();
            const QString stored_diet = q.value(2).isNull() ? QString() : q.value(2).toString();
            const auto [ward, diet] = normalize_diet_hierarchy_names(stored_ward, stored_diet);
            if (ward != stored_ward || diet != stored_diet) {
                renames.push_back({q.value(0).toLongLong(), ward, diet});
            }
        }
    }
    // Only the names change: id, uid and norms stay, so every plan keeps
    // pointing at the same diet.
    for (const Rename& rename : renames) {
        session.exec(QStringLiteral("UPDATE diet_types SET ward_name = ?, diet_name = ?, dirty = 1 WHERE id = ?"),
                     {rename.ward, rename.diet, rename.id});
    }
    tx.commit();
}

void init_db()
{
    Session session;
    create_missing_tables(session);
    _ensure_columns(session);
    _ensure_sync_schema(session);
    _migrate_diet_hierarchy(session);
}

void init_db(const QString& path)
{
    Session session(path);
    create_missing_tables(session);
    _ensure_columns(session);
    _ensure_sync_schema(session);
    _migrate_diet_hierarchy(session);
}

} // namespace vantorelle::db
