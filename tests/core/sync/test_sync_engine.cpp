// The sync engine, the facade and the diagnostic against the local
// Firestore stand-in: several installations, each with its own database.

#include "sync_fixture.h"

#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_diagnostic.h"
#include "core/cloud/cloud_facade.h"
#include "core/cloud/cloud_mapping.h"
#include "core/cloud/firestore_client.h"
#include "core/cloud/sync_engine.h"
#include "core/database/connection.h"
#include "core/database/meal_types.h"
#include "core/database/migrations.h"
#include "core/services/allergens.h"
#include "core/services/product_service.h"
#include "support/firestore/firestore_standin.h"
#include "support/firestore/test_service_key.h"
#include "support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace vantorelle;
using namespace sync_fixture;
namespace cm = vantorelle::cloud_mapping;
using vantorelle::testing::FirestoreStandin;

namespace {

// One fixed day that the single-day tests plan, count and correct. Because every installation uses
// the same day, the day_plans and day_corrections document ids built from it match across
// installations, so their snapshots can be compared key by key.
const QString DAY = QStringLiteral("2026-04-10");

// One installation: the path of its database file and the session the tests drive it through. The
// path is kept so that a second session can open the same file, either as another connection
// during a push or on a worker thread. The unique_ptr lets an Install be moved into a std::vector.
struct Install {
    QString path;
    std::unique_ptr<db::Session> s;
};

// Everything one installation holds that travels, keyed "collection/doc id",
// as the documents it would push now.
QMap<QString, FieldMap> snapshot(db::Session& s)
{
    // Keyed "collection/id", for example "products/<uid>" or "day_corrections/<date>". QMap keeps
    // the keys sorted, so describe reports differences in a stable order.
    QMap<QString, FieldMap> out;
    // Index i of this array pairs with index i of tables below: diets come from diet_types,
    // products from products, dishes from dishes. The loop runs over all three pairs.
    const std::pair<CatalogModel, QString> catalogues[] = {{CatalogModel::Diets, QStringLiteral("diets")},
                                                           {CatalogModel::Products, QStringLiteral("products")},
                                                           {CatalogModel::Dishes, QStringLiteral("dishes")}};
    const QString tables[] = {QStringLiteral("diet_types"), QStringLiteral("products"), QStringLiteral("dishes")};
    for (int i = 0; i < 3; ++i) {
        // The id and uid pairs are read into a vector before any document is built. catalog_doc
        // then runs its own queries on the same session after this SELECT has been read to the
        // end, not while it is still being stepped.
        std::vector<std::pair<qint64, QString>> rows;
        // Rows without a uid have no document id, so they are left out, just as they cannot be
        // pushed.
        QSqlQuery q = s.exec(QStringLiteral("SELECT id, uid FROM %1 WHERE uid IS NOT NULL").arg(tables[i]));
        while (q.next()) {
            rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
        }
        for (const auto& [id, uid] : rows) {
            // The key joins the collection name and the row's uid. The value is whatever
            // catalog_doc builds for that row id, the same body a push would send.
            out.insert(catalogues[i].second + QLatin1Char('/') + uid, *sync_engine::catalog_doc(s, catalogues[i].first, id));
        }
    }
    // Each entry is (date, local diet id, diet uid, deleted flag). The local id builds the body;
    // the uid builds the document id.
    std::vector<std::tuple<QString, qint64, QString, int>> plans;
    {
        // The inner join drops day_plan_sync rows whose diet row no longer exists. The diet's uid
        // is needed because it is part of the day plan document id.
        QSqlQuery q = s.exec(QStringLiteral("SELECT p.date, p.diet_id, d.uid, p.deleted FROM day_plan_sync p "
                                            "JOIN diet_types d ON d.id = p.diet_id"));
        while (q.next()) {
            plans.emplace_back(q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toInt());
        }
    }
    for (const auto& [date, diet_id, diet_uid, deleted] : plans) {
        // A deleted day becomes a tombstone holding only date, diet_uid and deleted=true. A live
        // day gets the full document from _build_day_doc. Both go under the id that day_doc_id
        // derives from the date and diet uid.
        out.insert(QStringLiteral("day_plans/") + cm::day_doc_id(date, diet_uid),
                   deleted ? FieldMap{{QStringLiteral("date"), date},
                                      {QStringLiteral("diet_uid"), diet_uid},
                                      {QStringLiteral("deleted"), true}}
                           : cm::_build_day_doc(s, date, diet_id, diet_uid));
    }
    // Each entry is (date, deleted flag). There is one corrections document per date, with no diet
    // in its key.
    std::vector<std::pair<QString, int>> days;
    {
        QSqlQuery q = s.exec(QStringLiteral("SELECT date, deleted FROM day_correction_sync"));
        while (q.next()) {
            days.emplace_back(q.value(0).toString(), q.value(1).toInt());
        }
    }
    for (const auto& [date, deleted] : days) {
        // Same split as the day plans: a tombstone with date and deleted=true, or the full
        // document from _build_correction_doc.
        out.insert(QStringLiteral("day_corrections/") + date,
                   deleted ? FieldMap{{QStringLiteral("date"), date}, {QStringLiteral("deleted"), true}}
                           : cm::_build_correction_doc(s, date));
    }
    return out;
}

// The documents a sync of this installation is about to push.
QMap<QString, FieldMap> dirty_documents(db::Session& s)
{
    // A set, so a key marked dirty by more than one row still appears once.
    QSet<QString> dirty;
    // The same table-to-collection pairs as in snapshot, so the keys built here match snapshot's
    // keys.
    for (const auto& [table, collection] : {std::pair{QStringLiteral("diet_types"), QStringLiteral("diets")},
                                            std::pair{QStringLiteral("products"), QStringLiteral("products")},
                                            std::pair{QStringLiteral("dishes"), QStringLiteral("dishes")}}) {
        QSqlQuery q = s.exec(QStringLiteral("SELECT uid FROM %1 WHERE dirty = 1").arg(table));
        while (q.next()) {
            dirty << collection + QLatin1Char('/') + q.value(0).toString();
        }
    }
    // Dirty day plans are keyed through the diet's uid, the same way snapshot builds them.
    QSqlQuery q = s.exec(QStringLiteral("SELECT p.date, d.uid FROM day_plan_sync p JOIN diet_types d ON d.id = p.diet_id "
                                        "WHERE p.dirty = 1"));
    while (q.next()) {
        dirty << QStringLiteral("day_plans/") + cm::day_doc_id(q.value(0).toString(), q.value(1).toString());
    }
    QSqlQuery c = s.exec(QStringLiteral("SELECT date FROM day_correction_sync WHERE dirty = 1"));
    while (c.next()) {
        dirty << QStringLiteral("day_corrections/") + c.value(0).toString();
    }
    // The values come from a full snapshot taken now, that is, from what the next sync would send.
    // A dirty key that snapshot does not produce gets an empty FieldMap from QMap::value.
    QMap<QString, FieldMap> out;
    const QMap<QString, FieldMap> all = snapshot(s);
    for (const QString& key : dirty) {
        out.insert(key, all.value(key));
    }
    return out;
}

// Returns an empty string when both maps hold the same keys with equal values. Otherwise it
// returns a text naming the first difference: first any key of a that is missing from b or differs
// from it, then any key only in b. Tests compare the result with QString(), so a failure prints
// the difference itself.
QString describe(const QMap<QString, FieldMap>& a, const QMap<QString, FieldMap>& b)
{
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key())) {
            return QStringLiteral("missing on the second: ") + it.key();
        }
        // Values are compared only with FieldMap's ==. On a mismatch, both sides are printed
        // through PlainValue::debug_text.
        if (!(b.value(it.key()) == it.value())) {
            return QStringLiteral("differs: %1\n  %2\n  %3")
                .arg(it.key(), PlainValue(it.value()).debug_text(), PlainValue(b.value(it.key())).debug_text());
        }
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key())) {
            return QStringLiteral("missing on the first: ") + it.key();
        }
    }
    return QString();
}

// Runs fn with standard output going to a string.
template <typename Fn>
QString capture_stdout(Fn fn, int* code)
{
    // Flushing first sends anything the process has already buffered to the real standard output,
    // not into the file.
    std::fflush(stdout);
    // mkstemp replaces the X characters in place, so after the call name holds the path of the
    // file it created and opened.
    char name[] = "/tmp/vantorelle-stdout-XXXXXX";
    const int fd = ::mkstemp(name);
    // A copy of descriptor 1 is kept so the real standard output can be put back after fn has run.
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    *code = fn();
    // Flushed again while descriptor 1 still points at the file, so everything fn printed through
    // stdio lands in it before the switch back.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    // The file is read back by name only after both descriptors on it are closed, then removed.
    QFile file(QString::fromLocal8Bit(name));
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
    }
    file.remove();
    return text;
}

} // namespace

// All tests share one local Firestore server, m_standin, started once in initTestCase. init gives
// each test a new project id, so documents left by earlier tests are never seen. Each installation
// is a separate SQLite file inside the per-test environment.
class TestSyncEngine : public QObject {
    Q_OBJECT

    FirestoreStandin m_standin;
    // Recreated in init and dropped in cleanup, so every test starts with an empty directory.
    std::unique_ptr<testing::TestEnvironment> m_env;
    // The project every client and every m_standin lookup of the current test uses. convergence
    // overwrites it once per seed.
    QString m_project;
    // Only grows, giving proj-1, proj-2 and so on, one per test function and data row.
    int m_counter = 0;

    // Builds a database for an installation: name "a" gives a.db inside the test environment.
    // init_db runs on the file before the session opens it. Two installations of one test need
    // different names, or they share a file.
    Install make_install(const QString& name)
    {
        Install install;
        install.path = m_env->path(name + QStringLiteral(".db"));
        db::init_db(install.path);
        install.s = std::make_unique<db::Session>(install.path);
        return install;
    }

    // A new client for every sync, always aimed at the local server's host and port for the
    // current project.
    std::unique_ptr<FirestoreClient> client()
    {
        return std::make_unique<FirestoreClient>(m_project, QString(), FirestoreEndpoint::emulator(m_standin.host_port()));
    }

    // Runs one SyncEngine pass and returns its counts. hook is called after each remote commit and
    // before_pull before each collection is pulled; both receive the collection name. The engine
    // and client live only for this call, so nothing carries over between runs except what is in
    // the database.
    SyncResult sync(Install& install, const std::function<void(const QString&)>& hook = {},
                    const std::function<void(const QString&)>& before_pull = {})
    {
        auto c = client();
        SyncEngine engine(*install.s, *c);
        engine.after_remote_commit = hook;
        engine.before_pull = before_pull;
        return engine.run();
    }

    // Reads a document straight from the server's store, without going through the client, and
    // decodes its "fields" into a FieldMap. Returns nullopt when the document does not exist.
    std::optional<FieldMap> remote(const QString& collection, const QString& id)
    {
        const auto doc = m_standin.document(m_project, collection, id);
        if (!doc) {
            return std::nullopt;
        }
        return firestore_values::decode_fields(doc->value(QStringLiteral("fields")));
    }

    // Counts recorded requests whose path ends in ":commit". The count covers everything since the
    // last clear_requests, done in init and again before each run being measured.
    int commits_sent() const
    {
        int n = 0;
        for (const auto& request : m_standin.requests()) {
            n += request.path.endsWith(QLatin1String(":commit")) ? 1 : 0;
        }
        return n;
    }

    // Writes a service-account key built from the shared test key pair, with the local server's
    // token URI, then a config that turns the cloud on for m_project and points at that key. The
    // cloud facade and diagnostic tests read both files.
    void write_ready_config()
    {
        const QString key = m_env->path(QStringLiteral("firebase-key.json"));
        QVERIFY(testing::write_test_file(
            key, QJsonDocument(testing::service_account_json(testing::shared_test_key_pair(), m_project,
                                                             m_standin.token_uri()))
                     .toJson()));
        const QJsonObject config{{QStringLiteral("enabled"), true},
                                 {QStringLiteral("project_id"), m_project},
                                 {QStringLiteral("service_account_path"), key}};
        QVERIFY(testing::write_test_file(m_env->path(QStringLiteral("firebase_config.json")), QJsonDocument(config).toJson()));
    }

private slots:
    void initTestCase()
    {
        QString error;
        // QVERIFY2 passes the server's error text through when start fails.
        QVERIFY2(m_standin.start(0, &error), qPrintable(error));
        m_standin.set_accept_owner_token(true);
    }

    void init()
    {
        // A new environment for each test, so every database and config file of the previous test
        // is gone.
        m_env = std::make_unique<testing::TestEnvironment>();
        // Points the project root at a path inside the test environment that nothing here creates.
        cloud_config::testing::override_project_root(m_env->path(QStringLiteral("no-project-root")));
        // The counter is pre-incremented, so the first test uses proj-1.
        m_project = QStringLiteral("proj-%1").arg(++m_counter);
        // Failures or replaced answers armed by the previous test are dropped, and its request log
        // is cleared so commits_sent starts at zero.
        m_standin.reset_faults();
        m_standin.clear_requests();
        // The emulator host variable is set to an empty value. Tests that need the facade or
        // diagnostic to reach the local server set it to host_port themselves.
        qputenv(firestore::EMULATOR_HOST_VARIABLE, QByteArray());
    }

    void cleanup()
    {
        // Removes the variable and the root override so nothing leaks into the next test.
        qunsetenv(firestore::EMULATOR_HOST_VARIABLE);
        cloud_config::testing::override_project_root(std::nullopt);
        m_env.reset();
    }

    void cleanupTestCase() { m_standin.stop(); }

    void first_run_pulls_everything_then_stays_quiet()
    {
        Install a = make_install(QStringLiteral("a"));
        // Two diets and two products. Together with one dish, one planned day and one corrections
        // day they make the seven documents counted below.
        const qint64 diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01 Podstawowa"));
        add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P02 Lekkostrawna"));
        const qint64 milk = add_product(*a.s, QStringLiteral("Mleko"));
        add_product(*a.s, QStringLiteral("Chleb"));
        set_census(*a.s, DAY, diet, 12, 2);
        add_plan_item(*a.s, DAY, diet, QStringLiteral("SNIADANIE"), milk, 250.0, QStringLiteral("r1"), 0);
        add_text(*a.s, DAY, diet, QStringLiteral("OBIAD"), QStringLiteral("Obiad"), QStringLiteral("Zupa pomidorowa"));
        add_correction(*a.s, DAY, QStringLiteral("SNIADANIE"), milk, QStringLiteral("3 l"));
        // The dish is written with raw SQL, already dirty and with a fresh uid, the way a service
        // would leave it. Its single ingredient row follows.
        const qint64 dish = a.s->exec(QStringLiteral("INSERT INTO dishes (name, recipe_instructions, uid, dirty, deleted) "
                                                     "VALUES ('Owsianka', NULL, ?, 1, 0)"),
                                      {new_uid()})
                                .lastInsertId()
                                .toLongLong();
        a.s->exec(QStringLiteral("INSERT INTO dish_ingredients (dish_id, product_id, amount_grams) VALUES (?, ?, 200)"),
                  {dish, milk});

        const SyncResult first = sync(a);
        QCOMPARE(first.pushed, 7); // 2 diets, 2 products, 1 dish, 1 day plan, 1 corrections day
        // After the push, no product is dirty and each has updated_at set from the server.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1 OR updated_at IS NULL")), 0);

        Install b = make_install(QStringLiteral("b"));
        // A fresh installation pushes nothing and pulls all seven documents.
        const SyncResult pulled = sync(b);
        QCOMPARE(pulled.pushed, 0);
        QCOMPARE(pulled.pulled, 7);
        // The ingredient is checked through the product's name and amount, not its id, since B
        // assigns its own row ids.
        QCOMPARE(count(*b.s, QStringLiteral("SELECT COUNT(*) FROM dish_ingredients i JOIN products p ON p.id = i.product_id "
                                            "WHERE p.name = 'Mleko' AND i.amount_grams = 200")),
                 1);
        // Every travelling document on A equals the one B would build.
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
        // The pull stored a cursor for products. It is kept so the quiet run can be shown not to
        // move it.
        const QString cursor = sync_engine::_get_cursor(*b.s, QStringLiteral("products")).value_or(QString());
        QVERIFY(!cursor.isEmpty());

        // Clearing the log makes commits_sent below count only the quiet run.
        m_standin.clear_requests();
        const SyncResult quiet = sync(b);
        QCOMPARE(quiet.pushed, 0);
        QCOMPARE(quiet.pulled, 0);
        QCOMPARE(quiet.reads, 0);
        QCOMPARE(quiet.writes, 0);
        QCOMPARE(commits_sent(), 0);
        // The result text is checked word for word: pushed 0, pulled 0, reads 0, writes 0.
        QCOMPARE(quiet.text(), QStringLiteral("wysłano 0, pobrano 0 (odczyty: 0, zapisy: 0)"));
        // A run that finds nothing new leaves the stored cursor unchanged.
        QCOMPARE(sync_engine::_get_cursor(*b.s, QStringLiteral("products")).value_or(QString()), cursor);
    }

    void pushed_products_are_clean_with_server_time()
    {
        Install a = make_install(QStringLiteral("a"));
        QStringList uids;
        for (int i = 0; i < 3; ++i) {
            uids << new_uid();
            add_product(*a.s, QStringLiteral("Produkt %1").arg(i), uids.last());
        }
        const SyncResult result = sync(a);
        // All three products go out in a single commit.
        QCOMPARE(result.pushed, 3);
        // The pushing side also pulls its own three documents back, so pulled is at least three.
        QVERIFY(result.pulled >= 3);
        QCOMPARE(commits_sent(), 1);
        for (const QString& uid : uids) {
            const auto doc = m_standin.document(m_project, QStringLiteral("products"), uid);
            QVERIFY(doc);
            QSqlQuery q = a.s->exec(QStringLiteral("SELECT dirty, updated_at FROM products WHERE uid = ?"), {uid});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            // Each local updated_at equals the server's updateTime for that document, and each row
            // is clean.
            QCOMPARE(q.value(1).toString(), doc->value(QStringLiteral("updateTime")).toString());
        }
    }

    void allergens_travel_between_installations()
    {
        // The allergens go in the products' existing text column, so older
        // installations and the cloud documents carry them unchanged.
        Install a = make_install(QStringLiteral("a"));
        const QString uid = new_uid();
        const qint64 on_a = add_product(*a.s, QStringLiteral("Pierogi ruskie"), uid);
        ProductService products_a(a.s.get());
        // update_product takes a map of changed fields. Only allergens is changed here.
        QVERIFY(products_a.update_product(on_a, {{QStringLiteral("allergens"), QStringLiteral("Gluten, Mleko, kiwi")}}));
        sync(a);
        const auto doc = remote(QStringLiteral("products"), uid);
        QVERIFY(doc);
        QCOMPARE(doc->value(QStringLiteral("allergens")).toString(), QStringLiteral("Gluten, Mleko, kiwi"));

        Install b = make_install(QStringLiteral("b"));
        sync(b);
        const auto allergens_on = [](Install& install, const QString& product_uid) {
            QSqlQuery q = install.s->exec(QStringLiteral("SELECT id, allergens FROM products WHERE uid = ?"), {product_uid});
            return q.next() ? qMakePair(q.value(0).toLongLong(), q.value(1).toString()) : qMakePair(qint64(-1), QString());
        };
        const auto [on_b, text_b] = allergens_on(b, uid);
        QVERIFY(on_b > 0);
        QCOMPARE(text_b, QStringLiteral("Gluten, Mleko, kiwi"));

        // Edited on the second installation, seen back on the first.
        ProductService products_b(b.s.get());
        // The new allergen is appended and normalised. The result checked below shows the order
        // normalize gives: "Gluten, Mleko, kiwi, seler" becomes "Gluten, Mleko, Seler, kiwi".
        QVERIFY(products_b.update_product(on_b, {{QStringLiteral("allergens"),
                                                  allergens::normalize(text_b + QStringLiteral(", seler"))}}));
        // B pushes its edit, then A pulls it.
        sync(b);
        sync(a);
        QCOMPARE(allergens_on(a, uid).second, QStringLiteral("Gluten, Mleko, Seler, kiwi"));
    }

    void tombstones_travel()
    {
        Install a = make_install(QStringLiteral("a"));
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid);
        set_census(*a.s, DAY, diet, 3, 0);
        sync(a);
        Install b = make_install(QStringLiteral("b"));
        sync(b);
        // B has the census row before the deletion.
        QCOMPARE(count(*b.s, QStringLiteral("SELECT COUNT(*) FROM daily_diet_census")), 1);

        // The diet is soft-deleted and marked dirty, not removed, so it can travel as a tombstone.
        a.s->exec(QStringLiteral("UPDATE diet_types SET deleted = 1, dirty = 1 WHERE id = ?"), {diet});
        a.s->exec(QStringLiteral("DELETE FROM daily_diet_census"));
        // The checks below show what this call leads to: the day plan document pushed next holds
        // only date, deleted, diet_uid and updated_at.
        mark_day(*a.s, DAY, diet, 1);
        sync(a);
        const auto diet_doc = remote(QStringLiteral("diets"), diet_uid);
        QVERIFY(diet_doc);
        QCOMPARE(diet_doc->value(QStringLiteral("deleted")), PlainValue(true));
        // The diet tombstone still carries its name next to deleted=true.
        QCOMPARE(diet_doc->value(QStringLiteral("diet_name")), PlainValue(QStringLiteral("P01")));
        const auto plan_doc = remote(QStringLiteral("day_plans"), cm::day_doc_id(DAY, diet_uid));
        QVERIFY(plan_doc);
        QStringList keys = plan_doc->keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"date", "deleted", "diet_uid", "updated_at"}));

        sync(b);
        // count returns the first column of the first row, so this reads B's deleted flag for the
        // diet, which must be 1.
        QCOMPARE(count(*b.s, QStringLiteral("SELECT deleted FROM diet_types WHERE uid = ?"), {diet_uid}), 1);
        // The tombstoned day removes B's census rows.
        QCOMPARE(count(*b.s, QStringLiteral("SELECT COUNT(*) FROM daily_diet_census")), 0);
        QCOMPARE(count(*b.s, QStringLiteral("SELECT deleted FROM day_plan_sync")), 1);
    }

    // A failure while committing the day plans keeps the earlier steps of
    // the run; the next run finishes the work.
    void failure_in_the_middle_keeps_finished_steps()
    {
        Install a = make_install(QStringLiteral("a"));
        const qint64 diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01"));
        add_product(*a.s, QStringLiteral("Mleko"));
        set_census(*a.s, DAY, diet, 5, 1);
        // The third commit of the run is answered 503. From the counts checked below, that is the
        // day plan commit, after diets and products.
        m_standin.fail_commit(3, 503, QByteArrayLiteral("{\"error\": {\"message\": \"zajęty\"}}"));
        // The error comes out of run as a FirestoreError.
        QVERIFY_THROWS_EXCEPTION(FirestoreError, sync(a));
        // Diets and products committed before the failure are already clean. Only the day plan
        // stays dirty.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM diet_types WHERE dirty = 1")), 0);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1")), 0);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM day_plan_sync WHERE dirty = 1")), 1);
        // The failure leaves no transaction open on the session.
        QVERIFY(!a.s->in_transaction());

        const SyncResult retry = sync(a);
        // The retry pushes only the one day plan still dirty.
        QCOMPARE(retry.pushed, 1);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM day_plan_sync WHERE dirty = 1")), 0);
        Install b = make_install(QStringLiteral("b"));
        sync(b);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
    }

    void edit_during_push_is_kept_data()
    {
        // Each row names the collection whose after-commit hook does the concurrent edit.
        QTest::addColumn<QString>("collection");
        QTest::newRow("product") << "products";
        QTest::newRow("day plan") << "day_plans";
        QTest::newRow("corrections") << "day_corrections";
    }

    // An edit made through another connection after the records went out
    // and before they are marked clean stays dirty, survives the pull of the
    // same run, and reaches the server at the next run.
    void edit_during_push_is_kept()
    {
        QFETCH(QString, collection);
        Install a = make_install(QStringLiteral("a"));
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid);
        const QString product_uid = new_uid();
        const qint64 product = add_product(*a.s, QStringLiteral("Stara nazwa"), product_uid);
        set_census(*a.s, DAY, diet, 1, 0);
        add_correction(*a.s, DAY, QStringLiteral("OBIAD"), product, QStringLiteral("1 kg"));

        // A second connection on the same file plays the part of an editor working while the sync
        // runs.
        db::Session ui(a.path);
        bool edited = false;
        // The hook fires once per committed collection. Only the collection of this row triggers
        // the edit, so exactly one record changes in the middle of the run.
        sync(a, [&](const QString& pushed) {
            if (pushed != collection) {
                return;
            }
            edited = true;
            if (collection == QLatin1String("products")) {
                ui.exec(QStringLiteral("UPDATE products SET name = 'Nowa nazwa', dirty = 1 WHERE id = ?"), {product});
            } else if (collection == QLatin1String("day_plans")) {
                // A new patient count for the same day and diet, so the day plan changes after its
                // push.
                set_census(ui, DAY, diet, 9, 0);
            } else {
                // Both the correction text and the day's dirty mark change through the second
                // connection.
                ui.exec(QStringLiteral("UPDATE warehouse_corrections SET corrected_text = '2 kg'"));
                ui.exec(QStringLiteral("UPDATE day_correction_sync SET dirty = 1"));
            }
        });
        // Proves the hook fired for this collection, so the checks below test a real concurrent
        // edit.
        QVERIFY(edited);
        // The edited value survived the pull later in the same run. Each other collection keeps
        // its original value.
        QCOMPARE(value(*a.s, QStringLiteral("SELECT name FROM products WHERE id = ?"), {product}).toString(),
                 collection == QLatin1String("products") ? QStringLiteral("Nowa nazwa") : QStringLiteral("Stara nazwa"));
        QCOMPARE(value(*a.s, QStringLiteral("SELECT patient_count FROM daily_diet_census")).toInt(),
                 collection == QLatin1String("day_plans") ? 9 : 1);
        QCOMPARE(value(*a.s, QStringLiteral("SELECT corrected_text FROM warehouse_corrections")).toString(),
                 collection == QLatin1String("day_corrections") ? QStringLiteral("2 kg") : QStringLiteral("1 kg"));
        // Exactly one record is dirty after the run: the one edited during it.
        const int dirty = count(*a.s, QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE dirty = 1) + "
                                                     "(SELECT COUNT(*) FROM day_plan_sync WHERE dirty = 1) + "
                                                     "(SELECT COUNT(*) FROM day_correction_sync WHERE dirty = 1)"));
        QCOMPARE(dirty, 1);

        // The next run pushes the kept edit, and a fresh installation then receives it.
        sync(a);
        Install b = make_install(QStringLiteral("b"));
        sync(b);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
        QCOMPARE(value(*b.s, QStringLiteral("SELECT name FROM products")).toString(),
                 collection == QLatin1String("products") ? QStringLiteral("Nowa nazwa") : QStringLiteral("Stara nazwa"));
    }

    void commit_without_results_keeps_rows_dirty_data()
    {
        // Three ways a commit answer can fall short: a 404 error, one write result for three
        // writes, or an answer with no write results.
        QTest::addColumn<QString>("fault");
        QTest::newRow("404 on commit") << "404";
        QTest::newRow("one result for three writes") << "short";
        QTest::newRow("no results at all") << "none";
    }

    // A commit answer that does not acknowledge every write is a failure:
    // every row of that commit stays dirty and the next run pushes it again.
    void commit_without_results_keeps_rows_dirty()
    {
        QFETCH(QString, fault);
        Install a = make_install(QStringLiteral("a"));
        for (int i = 0; i < 3; ++i) {
            add_product(*a.s, QStringLiteral("Produkt %1").arg(i));
        }
        if (fault == QLatin1String("404")) {
            // The first commit of the run, the only one here since the run has just three
            // products, is answered 404.
            m_standin.fail_commit(1, 404, QByteArrayLiteral("{\"error\": {\"code\": 404, \"status\": \"NOT_FOUND\"}}"));
        } else {
            // The commit is carried out; only its answer falls short.
            m_standin.replace_next_answer(fault == QLatin1String("short")
                                              ? QByteArrayLiteral("{\"writeResults\": [{\"updateTime\": "
                                                                  "\"2026-01-01T00:00:00.000001Z\"}]}")
                                              : QByteArrayLiteral("{\"commitTime\": \"2026-01-01T00:00:00.000001Z\"}"));
        }
        QVERIFY_THROWS_EXCEPTION(FirestoreError, sync(a));
        // All three rows stay dirty and none has an updated_at, even when the server applied the
        // writes.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1")), 3);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM products WHERE updated_at IS NOT NULL")), 0);
        QVERIFY(!a.s->in_transaction());

        const SyncResult retry = sync(a);
        // The retry pushes all three again.
        QCOMPARE(retry.pushed, 3);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM products WHERE dirty = 1")), 0);
        Install b = make_install(QStringLiteral("b"));
        sync(b);
        // B still ends up equal to A, so pushing again after a short answer leaves consistent
        // data.
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
    }

    void document_naming_an_unknown_record_waits_data()
    {
        // What the other installation creates and references in one step,
        // and the pull during which it reaches the server.
        QTest::addColumn<QString>("edit");
        // The collection whose pull makes A call the before_pull hook, where B does its edit and
        // sync.
        QTest::addColumn<QString>("pull");
        QTest::newRow("day plan of a new diet") << "diet" << "day_plans";
        QTest::newRow("day plan with a new product") << "plan product" << "day_plans";
        QTest::newRow("corrections with a new product") << "correction product" << "day_corrections";
        QTest::newRow("dish with a new product") << "dish product" << "dishes";
        QTest::newRow("day plan tombstone of a new diet") << "diet tombstone" << "day_plans";
    }

    // Installation B pushes a new record and a document naming it while A's
    // run is between its catalogue pull and the pull of that document. A
    // must not drop the document: the next run applies it, and both end equal.
    void document_naming_an_unknown_record_waits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, pull);
        Install a = make_install(QStringLiteral("a"));
        Install b = make_install(QStringLiteral("b"));
        const qint64 base_diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01"));
        const qint64 base_product = add_product(*a.s, QStringLiteral("Mleko"));
        set_census(*a.s, DAY, base_diet, 3, 0);
        sync(a);
        sync(b);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
        // B is edited straight through its own session from inside A's hook, while A's run is
        // still going.
        db::Session& sb = *b.s;
        const qint64 b_diet = value(sb, QStringLiteral("SELECT id FROM diet_types")).toLongLong();
        const qint64 b_product = value(sb, QStringLiteral("SELECT id FROM products")).toLongLong();
        QVERIFY(b_diet > 0 && b_product > 0);
        // The product id is not needed, since B's own product id is read above.
        Q_UNUSED(base_product);

        bool edited = false;
        // The hook acts only the first time A is about to pull the chosen collection. By then A
        // has already pulled the earlier collections, so the new record that B pushes now is one A
        // has not seen.
        const SyncResult first = sync(a, {}, [&](const QString& collection) {
            if (collection != pull || edited) {
                return;
            }
            edited = true;
            if (edit == QLatin1String("diet") || edit == QLatin1String("diet tombstone")) {
                const qint64 diet = add_diet(sb, QStringLiteral("KPZ"), QStringLiteral("P02 Nowa"));
                set_census(sb, DAY, diet, 7, 1);
                add_plan_item(sb, DAY, diet, QStringLiteral("OBIAD"), b_product, 150.0, QStringLiteral("r1"), 0);
                // For the tombstone row, B first pushes the new diet and its day, then removes the
                // day's census and plan rows and marks the day deleted. The sync after the edit
                // then sends a tombstone naming the new diet.
                if (edit == QLatin1String("diet tombstone")) {
                    sync(b);
                    sb.exec(QStringLiteral("DELETE FROM daily_diet_census WHERE diet_id = ?"), {diet});
                    sb.exec(QStringLiteral("DELETE FROM menu_plan_products WHERE diet_id = ?"), {diet});
                    mark_day(sb, DAY, diet, 1);
                }
            } else if (edit == QLatin1String("plan product")) {
                // A product new to A, used in a day plan of a diet A already knows.
                const qint64 product = add_product(sb, QStringLiteral("Kasza"));
                add_plan_item(sb, DAY, b_diet, QStringLiteral("OBIAD"), product, 80.0, QStringLiteral("r2"), 1);
            } else if (edit == QLatin1String("correction product")) {
                const qint64 product = add_product(sb, QStringLiteral("Jogurt"));
                add_correction(sb, DAY, QStringLiteral("SNIADANIE"), product, QStringLiteral("4 op."));
            } else {
                // A new product used as an ingredient of a new dish. A meets the dish while
                // pulling dishes, after its products pull has passed.
                const qint64 product = add_product(sb, QStringLiteral("Płatki"));
                const qint64 dish = sb.exec(QStringLiteral("INSERT INTO dishes (name, recipe_instructions, uid, dirty, "
                                                           "deleted) VALUES ('Owsianka', '', ?, 1, 0)"),
                                            {new_uid()})
                                        .lastInsertId()
                                        .toLongLong();
                sb.exec(QStringLiteral("INSERT INTO dish_ingredients (dish_id, product_id, amount_grams) VALUES (?, ?, 60)"),
                        {dish, product});
            }
            // B pushes the new record and the document naming it before A pulls that collection.
            sync(b);
        });
        QVERIFY(edited);
        // A's first run still pulled documents, including the ones from the initial sync.
        QVERIFY(first.pulled > 0);

        // The waiting document is read again by the next run, which has
        // pulled the new record first.
        const SyncResult second = sync(a);
        QVERIFY(second.pulled > 0);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
        // And once applied, the cursor has passed it: a quiet run reads nothing.
        const SyncResult quiet = sync(a);
        // A third run pulls nothing, so the cursor has moved past the applied document.
        QCOMPARE(quiet.pulled, 0);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
    }

    void day_plan_of_diet_without_uid_stays_dirty()
    {
        Install a = make_install(QStringLiteral("a"));
        const qint64 diet = add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P01"), QString(), 0);
        // The diet's uid is cleared after it is added, so its day plan has no document id.
        a.s->exec(QStringLiteral("UPDATE diet_types SET uid = NULL WHERE id = ?"), {diet});
        set_census(*a.s, DAY, diet, 4, 0);
        const SyncResult result = sync(a);
        // Nothing is pushed and no commit is sent, since neither the diet nor its day plan has a
        // uid to name a document.
        QCOMPARE(result.pushed, 0);
        QCOMPARE(commits_sent(), 0);
        // The day plan stays dirty, so it is pushed once its diet has a uid.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT dirty FROM day_plan_sync WHERE diet_id = ?"), {diet}), 1);
    }

    void remote_edit_does_not_override_local_edit()
    {
        Install a = make_install(QStringLiteral("a"));
        const QString uid = new_uid();
        add_product(*a.s, QStringLiteral("Pierwsza"), uid);
        sync(a);
        Install b = make_install(QStringLiteral("b"));
        sync(b);
        // B edits and pushes first, so the server holds B's name before A's edit is synced.
        b.s->exec(QStringLiteral("UPDATE products SET name = 'Z komputera B', dirty = 1"));
        sync(b);
        // A edits without pulling B's change first.
        a.s->exec(QStringLiteral("UPDATE products SET name = 'Z komputera A', dirty = 1"));
        // A's edit is newer than B's on the server once A pushes it.
        sync(a);
        // After A's run, which pushes and pulls, A keeps its own name and not B's.
        QCOMPARE(value(*a.s, QStringLiteral("SELECT name FROM products")).toString(), QStringLiteral("Z komputera A"));
        sync(b);
        // B then takes A's name from the server.
        QCOMPARE(value(*b.s, QStringLiteral("SELECT name FROM products")).toString(), QStringLiteral("Z komputera A"));
    }

    void caregivers_duplicates_merge_to_smallest_uid()
    {
        Install a = make_install(QStringLiteral("a"));
        Install b = make_install(QStringLiteral("b"));
        const QString ua = new_uid();
        const QString ub = new_uid();
        // Each installation creates its own "SYSTEM" diet with the same name but a different uid.
        add_diet(*a.s, QStringLiteral("SYSTEM"), QStringLiteral("Opiekunowie"), ua);
        add_diet(*b.s, QStringLiteral("SYSTEM"), QStringLiteral("Opiekunowie"), ub);
        // Two full rounds, so each installation sees the other's diet.
        sync(a);
        sync(b);
        sync(a);
        sync(b);
        // qMin on QString compares the uid strings, so the smaller one is expected to remain.
        const QString winner = qMin(ua, ub);
        // On both installations, exactly one non-deleted SYSTEM diet is left, and it carries the
        // smaller uid.
        for (Install* install : {&a, &b}) {
            QSqlQuery q = install->s->exec(
                QStringLiteral("SELECT uid FROM diet_types WHERE ward_name = 'SYSTEM' AND deleted = 0"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), winner);
            QVERIFY(!q.next());
        }
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
    }

    void bad_documents_are_skipped()
    {
        Install a = make_install(QStringLiteral("a"));
        // Encodes a plain FieldMap into Firestore's typed field values, as put_document stores
        // them.
        const auto typed = [](const FieldMap& fields) { return firestore_values::encode_fields(fields); };
        const QString stamp = QStringLiteral("2026-01-01T00:00:00.000001Z");
        // A product with an integer name and a text kcal.
        const FieldMap weird_product{{QStringLiteral("name"), qint64(12)},
                                     {QStringLiteral("kcal"), QStringLiteral("sto")},
                                     {QStringLiteral("updated_at"), stamp}};
        // Documents are placed straight on the server, bypassing any client, so they can hold
        // types the engine never writes.
        m_standin.put_document(m_project, QStringLiteral("products"), QStringLiteral("p1"), typed(weird_product));
        // A diet with nothing but updated_at.
        m_standin.put_document(m_project, QStringLiteral("diets"), QStringLiteral("d1"),
                               typed(FieldMap{{QStringLiteral("updated_at"), stamp}}));
        // A day plan whose census is text, whose meals list holds a number, and whose texts field
        // is null.
        m_standin.put_document(m_project, QStringLiteral("day_plans"), QStringLiteral("x"),
                               typed(FieldMap{{QStringLiteral("date"), DAY},
                                              {QStringLiteral("diet_uid"), QStringLiteral("d1")},
                                              {QStringLiteral("census"), QStringLiteral("nie mapa")},
                                              {QStringLiteral("meals"), PlainList{PlainValue(qint64(1))}},
                                              {QStringLiteral("texts"), nullptr},
                                              {QStringLiteral("updated_at"), stamp}}));
        // A corrections document whose id is not a date and whose items list holds a boolean.
        m_standin.put_document(m_project, QStringLiteral("day_corrections"), QStringLiteral("nie-data"),
                               typed(FieldMap{{QStringLiteral("items"), PlainList{PlainValue(true)}},
                                              {QStringLiteral("updated_at"), stamp}}));
        const SyncResult result = sync(a);
        // All four documents count as pulled, even where little or nothing of them is applied.
        QCOMPARE(result.pulled, 4);
        // The product is still created, with an empty name and kcal 0.
        QCOMPARE(value(*a.s, QStringLiteral("SELECT name FROM products WHERE uid = 'p1'")).toString(), QString());
        QCOMPARE(value(*a.s, QStringLiteral("SELECT kcal FROM products WHERE uid = 'p1'")).toDouble(), 0.0);
        // The bare diet is created with is_individual 0.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM diet_types WHERE uid = 'd1' AND is_individual = 0")), 1);
        // The malformed day plan adds no census rows, and the corrections document adds no sync
        // row.
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM daily_diet_census")), 0);
        QCOMPARE(count(*a.s, QStringLiteral("SELECT COUNT(*) FROM day_correction_sync")), 0);
        // The corrections cursor still advances to the skipped document's stamp, so later runs do
        // not read it again.
        QCOMPARE(sync_engine::_get_cursor(*a.s, QStringLiteral("day_corrections")).value_or(QString()), stamp);
    }

    // What a sync costs in requests, document reads and writes. The figures
    // are printed; the counts the cloud model promises are checked.
    void request_costs()
    {
        // requests counts every request the server logged during one run; commits counts those
        // that were commits.
        struct Cost {
            int requests = 0;
            int commits = 0;
            SyncResult result;
        };
        // The log is cleared first, so each Cost covers exactly one sync.
        auto measured = [this](Install& install) {
            m_standin.clear_requests();
            Cost cost;
            cost.result = sync(install);
            cost.requests = static_cast<int>(m_standin.requests().size());
            cost.commits = commits_sent();
            return cost;
        };
        auto report = [](const char* scenario, const Cost& cost) {
            qInfo("%s: requests %d (commits %d), pushed %d, pulled %d, client reads %lld, client writes %lld", scenario,
                  cost.requests, cost.commits, cost.result.pushed, cost.result.pulled,
                  static_cast<long long>(cost.result.reads), static_cast<long long>(cost.result.writes));
        };

        Install a = make_install(QStringLiteral("a"));
        {
            // The 2000 products are written in one transaction before the first measurement.
            db::Transaction tx(*a.s);
            for (int i = 0; i < 2000; ++i) {
                add_product(*a.s, QStringLiteral("Produkt %1").arg(i));
            }
            tx.commit();
        }
        const Cost first = measured(a);
        report("first sync of 2000 products (pushing side)", first);
        // 2000 writes go out in exactly four commits.
        QCOMPARE(first.commits, 4);
        QCOMPARE(first.result.writes, 2000);
        // The pushing side reads back its own 2000 documents.
        QCOMPARE(first.result.pulled, 2000);

        Install b = make_install(QStringLiteral("b"));
        const Cost fresh = measured(b);
        report("first sync of 2000 products (new installation)", fresh);
        // A fresh installation sends no commit and reads each document once.
        QCOMPARE(fresh.commits, 0);
        QCOMPARE(fresh.result.reads, 2000);

        // With no change on either side, a run reads and writes nothing.
        const Cost quiet = measured(b);
        report("no change on either side", quiet);
        QCOMPARE(quiet.commits, 0);
        QCOMPARE(quiet.result.reads, 0);
        QCOMPARE(quiet.result.writes, 0);

        QList<qint64> diets;
        for (int i = 0; i < 20; ++i) {
            // Diet names P01 to P20: the number is zero-padded to two digits.
            diets << add_diet(*a.s, QStringLiteral("KPZ"), QStringLiteral("P%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        }
        // Both sides sync once so the new diets are settled before the day is measured.
        measured(a);
        measured(b);
        const qint64 product = value(*a.s, QStringLiteral("SELECT MIN(id) FROM products")).toLongLong();
        for (const qint64 diet : diets) {
            set_census(*a.s, DAY, diet, 10, 1);
            // One census and one plan item for each of the 20 diets on the same day, so each
            // diet's day becomes one document.
            add_plan_item(*a.s, DAY, diet, QStringLiteral("OBIAD"), product, 120.0, QStringLiteral("r1"), 0);
        }
        const Cost day = measured(a);
        report("one day of 20 diets edited (editing side)", day);
        // The 20 day plans go out in one commit as 20 writes, and the editor reads them back.
        QCOMPARE(day.commits, 1);
        QCOMPARE(day.result.writes, 20);
        QCOMPARE(day.result.pulled, 20);
        const Cost other = measured(b);
        report("one day of 20 diets edited (other installation)", other);
        // The other installation reads those 20 documents and writes nothing.
        QCOMPARE(other.result.reads, 20);
        QCOMPARE(other.result.writes, 0);
        QCOMPARE(describe(snapshot(*a.s), snapshot(*b.s)), QString());
    }

    void sync_blocking_needs_a_ready_cloud()
    {
        Install a = make_install(QStringLiteral("a"));
        try {
            // With no config written yet, the cloud is not ready, and sync_blocking must throw.
            cloud_facade::get_config(true);
            cloud_facade::sync_blocking(*a.s);
            QFAIL("no error");
        } catch (const CloudUnavailableError& error) {
            // The error message is the config's own not-ready explanation, and it is not empty.
            QCOMPARE(error.message(), cloud_facade::get_config().why_not_ready());
            QVERIFY(!error.message().isEmpty());
        }
        QVERIFY(cloud_facade::status_text().startsWith(QStringLiteral("Chmura: tryb lokalny. ")));
        // No client is built while the cloud is not ready.
        QVERIFY(!cloud_facade::build_client());

        write_ready_config();
        // The config is read again after the files are written, and the status text now names the
        // project.
        cloud_facade::get_config(true);
        QCOMPARE(cloud_facade::status_text(), QStringLiteral("Chmura: połączono z projektem '%1'.").arg(m_project));
        // Directs the facade's client to the local server.
        qputenv(firestore::EMULATOR_HOST_VARIABLE, m_standin.host_port().toUtf8());
        add_product(*a.s, QStringLiteral("Mleko"));
        const SyncResult result = cloud_facade::sync_blocking(*a.s);
        // The facade's run pushes the one new product as one write.
        QCOMPARE(result.pushed, 1);
        QCOMPARE(result.writes, 1);
    }

    void diagnostic_data()
    {
        QTest::addColumn<QString>("setup");
        // check selects whether cloud_diagnostic::run also tries to reach the server.
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("last_line");
        // Expected exit codes: 1 without config, 0 when ready (with or without the check), 3 when
        // the check cannot connect.
        QTest::newRow("no configuration") << "none" << true << 1 << "[X] TRYB LOKALNY: ";
        QTest::newRow("ready, no check") << "ready" << false << 0 << "[V] Konfiguracja kompletna.";
        QTest::newRow("ready, answers") << "ready" << true << 0 << "[V] POŁĄCZENIE OK — projekt '";
        QTest::newRow("ready, no network") << "offline" << true << 3 << "    Sprawdź internet, poprawność klucza i project_id";
    }

    void diagnostic()
    {
        QFETCH(QString, setup);
        QFETCH(bool, check);
        QFETCH(int, code);
        QFETCH(QString, last_line);
        if (setup != QLatin1String("none")) {
            write_ready_config();
        }
        if (setup == QLatin1String("ready")) {
            qputenv(firestore::EMULATOR_HOST_VARIABLE, m_standin.host_port().toUtf8());
        } else if (setup == QLatin1String("offline")) {
            // The endpoint is set where no server answers, so the connection check fails.
            qputenv(firestore::EMULATOR_HOST_VARIABLE, QByteArrayLiteral("127.0.0.1:9")); // nothing listens there
        }
        int exit_code = -1;
        // run prints its report to standard output, which is captured together with its return
        // code.
        const QString output = capture_stdout([check] { return cloud_diagnostic::run(check); }, &exit_code);
        QCOMPARE(exit_code, code);
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first three lines are checked exactly, so at least six lines must be present.
        QVERIFY(lines.size() >= 6);
        QCOMPARE(lines.at(0), QStringLiteral("== Vantorelle: diagnostyka chmury =="));
        QCOMPARE(lines.at(1), QStringLiteral("Przeszukiwane katalogi (firebase_config.json):"));
        // The searched data directory is marked as present only when a config was written.
        const QString marker = setup == QLatin1String("none") ? QStringLiteral("  [----] ") : QStringLiteral("  [jest] ");
        QCOMPARE(lines.at(2), marker + m_env->dataDir());
        QVERIFY2(lines.last().startsWith(last_line), qPrintable(output));
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("Konfiguracja wczytana")) || line.startsWith(QLatin1String("  enabled")) ||
                line.startsWith(QLatin1String("  project_id")) || line.startsWith(QLatin1String("  klucz"))) {
                // The labels are padded so that each colon sits at column 24, for example "
                // enabled" followed by spaces up to ":".
                QCOMPARE(line.indexOf(QLatin1Char(':')), 24);
            }
        }
        if (setup == QLatin1String("none")) {
            // Without config, the report shows that no file was found, enabled False, and no
            // project_id.
            QVERIFY(output.contains(QStringLiteral("Konfiguracja wczytana z : (nie znaleziono pliku)\n")));
            QVERIFY(output.contains(QStringLiteral("  enabled               : False\n")));
            QVERIFY(output.contains(QStringLiteral("  project_id            : (brak)\n")));
        } else {
            QVERIFY(output.contains(QStringLiteral("  [jest]\n")));
            QVERIFY(output.contains(QStringLiteral("  enabled               : True\n")));
        }
    }

    // Installations edit at random and sync in random order; after a final
    // round every installation holds the same data, and that data is the
    // last version of each record to reach the server.
    void convergence_data()
    {
        // The number of installations editing and syncing in each run.
        QTest::addColumn<int>("installs");
        QTest::newRow("two installations") << 2;
        QTest::newRow("three installations") << 3;
    }

    void convergence()
    {
        QFETCH(int, installs);
        QElapsedTimer budget;
        budget.start();
        // Seeds depend on the installation count: two installations start at 1200, three at 1300.
        const std::uint32_t first_seed = 1000u + static_cast<std::uint32_t>(installs) * 100u;
        int seeds = 0;
        // At least three seeds always run. More follow, up to twelve, while the whole loop is
        // under four seconds.
        for (std::uint32_t seed = first_seed; seeds < 3 || (budget.elapsed() < 4000 && seeds < 12); ++seed, ++seeds) {
            // Each seed gets its own project, so no documents from the previous seed remain on the
            // server.
            m_project = QStringLiteral("conv-%1-%2").arg(installs).arg(seed);
            // run_convergence returns an empty string on success, otherwise the first difference
            // found. The message adds the seed so the case can be rerun.
            const QString failure = run_convergence(installs, seed);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
        }
        qInfo("seeds %u to %u converged", first_seed, first_seed + static_cast<std::uint32_t>(seeds) - 1u);
    }

    // The same, with every installation's synchronisation running on its
    // own worker thread all the time while the edits go on, so that pushes
    // and pulls of different installations overlap; many edits create a
    // diet and plan it in the same step. After final rounds every
    // installation holds the same data.
    void overlapping_syncs_converge_data()
    {
        QTest::addColumn<int>("installs");
        QTest::newRow("two installations") << 2;
        QTest::newRow("three installations") << 3;
    }

    void overlapping_syncs_converge()
    {
        QFETCH(int, installs);
        // A fixed seed per row, so the sequence of edits is repeatable. The thread timing is not.
        const std::uint32_t seed = 7000u + static_cast<std::uint32_t>(installs);
        std::mt19937 rng(seed);
        // Each installation gets a file o0, o1 and so on. The main thread edits through these
        // sessions.
        std::vector<Install> all;
        for (int i = 0; i < installs; ++i) {
            all.push_back(make_install(QStringLiteral("o%1").arg(i)));
        }
        // Project and endpoint are read once on the main thread and then used by every worker.
        const QString project = m_project;
        const QString host_port = m_standin.host_port();
        std::atomic<bool> stop{false};
        std::atomic<int> runs{0};
        QMutex failures_lock;
        QStringList failures;
        std::vector<std::unique_ptr<QThread>> workers;
        for (int i = 0; i < installs; ++i) {
            const QString path = all[static_cast<std::size_t>(i)].path;
            // Each worker opens its own session on the installation's file, separate from the main
            // thread's. It keeps running sync_engine::run_sync with a new client until stop is
            // set.
            workers.emplace_back(QThread::create([&, path, i] {
                // Each worker has its own generator for pauses of 0 to 24 milliseconds between
                // runs.
                std::mt19937 pause(seed * 31u + static_cast<std::uint32_t>(i));
                try {
                    db::Session session(path);
                    while (!stop) {
                        FirestoreClient worker_client(project, QString(), FirestoreEndpoint::emulator(host_port));
                        sync_engine::run_sync(session, worker_client);
                        ++runs;
                        QThread::msleep(pause() % 25);
                    }
                } catch (const std::exception& error) {
                    QMutexLocker lock(&failures_lock);
                    failures << QStringLiteral("sync of installation %1: %2").arg(i).arg(QString::fromUtf8(error.what()));
                }
            }));
            workers.back()->start();
        }

        // The edits, each in one transaction, while the workers sync.
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
        int edits = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // At least 90 edits, then more until the workers have completed six runs per installation,
        // with a limit of 60 seconds.
        while (edits < 90 || (runs < 6 * installs && elapsed.elapsed() < 60000)) {
            Install& in = all[static_cast<std::size_t>(pick(installs))];
            try {
                // Each edit is its own transaction, so a worker's sync sees either all of an edit
                // or none of it.
                db::Transaction tx(*in.s);
                // pick(16) gives 0 to 15. Values 11 to 15 all land in random_edit's
                // create-and-plan branch, so that branch runs often.
                random_edit(*in.s, pick(16), rng);
                tx.commit();
            } catch (const std::exception& error) {
                QMutexLocker lock(&failures_lock);
                failures << QStringLiteral("edit %1: %2").arg(edits).arg(QString::fromUtf8(error.what()));
            }
            ++edits;
            QThread::msleep(static_cast<unsigned long>(pick(12)));
        }
        // Each worker stops after its current run, and each is given up to 120 seconds to finish.
        stop = true;
        for (auto& worker : workers) {
            QVERIFY(worker->wait(120000));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        qInfo("%d edits, %d overlapping sync runs", edits, runs.load());

        // Two sequential rounds on the main thread carry every remaining change to every
        // installation.
        for (int round = 0; round < 2; ++round) {
            for (Install& install : all) {
                sync(install);
            }
        }
        const QMap<QString, FieldMap> reference = snapshot(*all[0].s);
        // More than 20 documents, so agreement is checked on a non-trivial amount of data.
        QVERIFY(reference.size() > 20);
        for (std::size_t i = 1; i < all.size(); ++i) {
            const QString difference = describe(reference, snapshot(*all[i].s));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("installation %1: %2").arg(i).arg(difference)));
        }
    }

private:
    // One random edit of an installation, written the way the services
    // write (dirty marks included). Operations 0 to 10; 11 and above create
    // a diet and plan it in the same step.
    static void random_edit(db::Session& s, int op, std::mt19937& rng)
    {
        // Returns an index from 0 to n-1 drawn from the shared generator, so the caller's seed
        // decides the whole edit.
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
        const QStringList dates{QStringLiteral("2026-05-01"), QStringLiteral("2026-05-02"), QStringLiteral("2026-05-03")};
        // The meal choices below pick among the first six names of all_meal_names.
        const QStringList meals = all_meal_names();
        auto ids = [](db::Session& session, const QString& sql) {
            QList<qint64> out;
            QSqlQuery q = session.exec(sql);
            while (q.next()) {
                out << q.value(0).toLongLong();
            }
            return out;
        };
        // Only live products and diets are candidates for edits.
        const QList<qint64> products = ids(s, QStringLiteral("SELECT id FROM products WHERE deleted = 0"));
        const QList<qint64> diets = ids(s, QStringLiteral("SELECT id FROM diet_types WHERE deleted = 0"));
        const QString date = dates.at(pick(3));
        // Op 0, or any op while there are no products, adds a product. Every later branch that
        // uses products.at can then rely on the list being non-empty.
        if (op == 0 || products.isEmpty()) {
            add_product(s, QStringLiteral("Produkt %1").arg(rng() % 1000));
        } else if (op == 1) {
            // kcal is rng() % 500 divided by 4, for example 123 gives 30.75, so values with
            // fractions also travel.
            s.exec(QStringLiteral("UPDATE products SET name = ?, kcal = ?, dirty = 1 WHERE id = ?"),
                   {QStringLiteral("Zmieniony %1").arg(rng() % 1000), double(rng() % 500) / 4.0,
                    products.at(pick(static_cast<int>(products.size())))});
        } else if (op == 2) {
            s.exec(QStringLiteral("UPDATE products SET deleted = 1, dirty = 1 WHERE id = ?"),
                   {products.at(pick(static_cast<int>(products.size())))});
        } else if (op == 3 || diets.isEmpty()) {
            add_diet(s, QStringLiteral("Oddział %1").arg(pick(3)), QStringLiteral("Dieta %1").arg(rng() % 100));
        } else if (op == 4) {
            s.exec(QStringLiteral("UPDATE diet_types SET diet_name = ?, dirty = 1 WHERE id = ?"),
                   {QStringLiteral("Dieta %1").arg(rng() % 100), diets.at(pick(static_cast<int>(diets.size())))});
        } else if (op == 5) {
            // A census of 0 to 29 patients with a second figure of 0 to 2 for a random diet and
            // day.
            set_census(s, date, diets.at(pick(static_cast<int>(diets.size()))), pick(30), pick(3));
        } else if (op == 6 || op == 7) {
            const qint64 diet = diets.at(pick(static_cast<int>(diets.size())));
            const QString meal = meals.at(pick(6));
            // The meal's plan rows are replaced: the old ones are deleted, then one or two new
            // items are added.
            s.exec(QStringLiteral("DELETE FROM menu_plan_products WHERE date = ? AND diet_id = ? AND meal_type = ?"),
                   {date, diet, meal});
            const int n = 1 + pick(2);
            for (int k = 0; k < n; ++k) {
                add_plan_item(s, date, diet, meal, products.at(pick(static_cast<int>(products.size()))),
                              double(1 + pick(400)), QStringLiteral("row-%1").arg(pick(5)), pick(5));
            }
        } else if (op == 8) {
            // The date's corrections are replaced by a single new one.
            s.exec(QStringLiteral("DELETE FROM warehouse_corrections WHERE date = ?"), {date});
            add_correction(s, date, meals.at(pick(6)), products.at(pick(static_cast<int>(products.size()))),
                           QStringLiteral("%1 kg").arg(1 + pick(9)));
        } else if (op == 9) {
            const qint64 diet = diets.at(pick(static_cast<int>(diets.size())));
            const QString meal = meals.at(pick(6));
            s.exec(QStringLiteral("DELETE FROM menu_dish_texts WHERE date = ? AND diet_id = ? AND meal_type = ?"),
                   {date, diet, meal});
            add_text(s, date, diet, meal, QStringLiteral("Tytuł %1").arg(pick(9)), QStringLiteral("Danie %1").arg(pick(9)));
        } else if (op == 10) {
            // The whole day deleted.
            for (const QString& table : {QStringLiteral("menu_plan_products"), QStringLiteral("daily_diet_census"),
                                         QStringLiteral("menu_dish_texts"), QStringLiteral("warehouse_corrections")}) {
                // The day's rows are removed from all four tables.
                s.exec(QStringLiteral("DELETE FROM %1 WHERE date = ?").arg(table), {date});
            }
            // Only existing sync rows are flagged. They become dirty tombstones, so the deletion
            // is pushed as deleted documents.
            s.exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 1, deleted = 1 WHERE date = ?"), {date});
            s.exec(QStringLiteral("UPDATE day_correction_sync SET dirty = 1, deleted = 1 WHERE date = ?"), {date});
        } else {
            // A new diet (and a new product now and then) planned at once.
            const qint64 product = pick(2) == 0 ? add_product(s, QStringLiteral("Nowy produkt %1").arg(rng() % 1000))
                                                : products.at(pick(static_cast<int>(products.size())));
            // The new diet is given a census, a plan item and a correction in the same edit, so
            // its documents name a diet that other installations do not know yet.
            const qint64 diet = add_diet(s, QStringLiteral("Oddział %1").arg(pick(3)), QStringLiteral("Nowa %1").arg(rng() % 100));
            set_census(s, date, diet, 1 + pick(20), pick(3));
            add_plan_item(s, date, diet, meals.at(pick(6)), product, double(1 + pick(400)),
                          QStringLiteral("row-%1").arg(pick(5)), pick(5));
            add_correction(s, date, meals.at(pick(6)), product, QStringLiteral("%1 op.").arg(1 + pick(9)));
        }
    }

    QString run_convergence(int count_of_installs, std::uint32_t seed)
    {
        // The seed alone decides every choice in this function, so a reported seed can be
        // replayed.
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
        std::vector<Install> all;
        for (int i = 0; i < count_of_installs; ++i) {
            // The file names include the seed, so every seed of one test gets new databases inside
            // the same environment.
            all.push_back(make_install(QStringLiteral("s%1-i%2").arg(seed).arg(i)));
        }
        // For each document key, the last body any installation sent. A later push of the same key
        // replaces it.
        QMap<QString, FieldMap> last_pushed;
        auto sync_one = [&](Install& install) {
            // Captured before the sync, while the rows are still dirty. After the run they are
            // clean and would no longer be listed.
            const QMap<QString, FieldMap> pushing = dirty_documents(*install.s);
            sync(install);
            for (auto it = pushing.cbegin(); it != pushing.cend(); ++it) {
                last_pushed.insert(it.key(), it.value());
            }
        };
        for (int step = 0; step < 60; ++step) {
            Install& in = all[static_cast<std::size_t>(pick(count_of_installs))];
            // pick(12) gives 11 with a chance of 1 in 12, which triggers a sync. Ops 0 to 10 are
            // edits, so the create-and-plan branch is never used here.
            const int op = pick(12);
            if (op == 11) {
                sync_one(in);
            } else {
                random_edit(*in.s, op, rng);
            }
        }
        // Two full rounds: the first spreads every pending edit, and the second lets each
        // installation receive what the others pushed after it in the first round.
        for (int round = 0; round < 2; ++round) {
            for (Install& install : all) {
                sync_one(install);
            }
        }
        const QMap<QString, FieldMap> reference = snapshot(*all[0].s);
        // Every installation must equal the first one.
        for (std::size_t i = 1; i < all.size(); ++i) {
            const QString difference = describe(reference, snapshot(*all[i].s));
            if (!difference.isEmpty()) {
                return QStringLiteral("installation %1: %2").arg(i).arg(difference);
            }
        }
        // Agreement alone is not enough: every document must hold the last body pushed for its
        // key, so no edit that reached the server was replaced by an older one.
        for (auto it = last_pushed.cbegin(); it != last_pushed.cend(); ++it) {
            if (!(reference.value(it.key()) == it.value())) {
                return QStringLiteral("the last pushed version of %1 was lost").arg(it.key());
            }
        }
        return QString();
    }
};

// Builds the test's main function without a GUI application object.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "test_sync_engine.moc"
