// Builders and appliers of the cloud documents, on a real database.

#include "sync_fixture.h"

#include "core/cloud/cloud_mapping.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "support/test_environment.h"

#include <QtTest>

#include <memory>

using namespace vantorelle;
using namespace sync_fixture;
namespace cm = vantorelle::cloud_mapping;

namespace {

// Fixed ISO date shared by most tests; the day sync uid and all day-scoped queries below are built
// from it.
const QString DAY = QStringLiteral("2026-03-02");

// Wraps a braced list in PlainList so a document can hold mixed elements, including deliberately
// wrong ones such as a bare string or integer among item maps.
PlainList items(std::initializer_list<PlainValue> values) { return PlainList(values); }

} // namespace

// Calls the underscore-prefixed builders and appliers of cloud_mapping directly against a freshly
// migrated database, then checks the resulting rows with plain SQL. init and cleanup run around
// every test function and every data row, so no test sees another's rows.
class TestCloudMapping : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TestEnvironment> m_env;
    // Opened on the environment's database path, so it is created after the environment and has to
    // be released before it.
    std::unique_ptr<db::Session> m_s;

    db::Session& s() { return *m_s; }

private slots:
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        // The schema is created before the session is opened, so every table the helpers write
        // exists from the first test.
        db::init_db(m_env->databasePath());
        m_s = std::make_unique<db::Session>(m_env->databasePath());
    }

    void cleanup()
    {
        // Order matters: the session that uses the environment's database path goes first, then
        // the environment itself.
        m_s.reset();
        m_env.reset();
    }

    void product_document_fields()
    {
        // PRODUCT_FIELDS lists 31 names; the built document has exactly those keys in that order,
        // with deleted appended last.
        QCOMPARE(cm::PRODUCT_FIELDS().size(), 31);
        Product p;
        p.name = QStringLiteral("Jabłko");
        p.kcal = 52.0;
        // deleted is set to the integer 1 here to show that it comes out as the boolean true in
        // the document.
        p.deleted = 1;
        const FieldMap doc = cm::_product_to_doc(p);
        QStringList expected = cm::PRODUCT_FIELDS();
        expected << QStringLiteral("deleted");
        QCOMPARE(doc.keys(), expected);
        // An unset optional code becomes a null value rather than a missing key; kcal comes out as
        // a double and minerals_json stays a JSON string, not a parsed map.
        QVERIFY(doc.value(QStringLiteral("code")).isNull());
        QVERIFY(doc.value(QStringLiteral("kcal")).isDouble());
        QVERIFY(doc.value(QStringLiteral("minerals_json")).isString());
        QCOMPARE(doc.value(QStringLiteral("deleted")), PlainValue(true));
    }

    // A pulled product never overwrites unpushed local edits.
    void dirty_product_is_left_alone()
    {
        const QString uid = new_uid();
        const qint64 id = add_product(s(), QStringLiteral("Lokalny"), uid, 1);
        // Because the local row is dirty (1), the apply reports false and leaves name, dirty and
        // updated_at as they were, even though the document carries an updated_at.
        QVERIFY(!cm::_apply_product(s(), uid, FieldMap{{QStringLiteral("name"), QStringLiteral("Zdalny")},
                                                       {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00Z")}}));
        QCOMPARE(value(s(), QStringLiteral("SELECT name FROM products WHERE id = ?"), {id}).toString(), QStringLiteral("Lokalny"));
        QCOMPARE(value(s(), QStringLiteral("SELECT dirty FROM products WHERE id = ?"), {id}).toInt(), 1);
        QVERIFY(value(s(), QStringLiteral("SELECT updated_at FROM products WHERE id = ?"), {id}).isNull());
    }

    void product_apply_copies_present_fields()
    {
        const QString uid = new_uid();
        // Created clean (dirty 0) so the pulled document is allowed to overwrite it.
        const qint64 id = add_product(s(), QStringLiteral("Stary"), uid, 0);
        s().exec(QStringLiteral("UPDATE products SET fiber = 7.5, allergens = 'gluten' WHERE id = ?"), {id});
        const FieldMap doc{{QStringLiteral("name"), QStringLiteral("Nowy")},
                           {QStringLiteral("kcal"), qint64(80)},             // integer for a double column
                           {QStringLiteral("water"), QStringLiteral("dużo")}, // wrong kind: skipped
                           {QStringLiteral("code"), nullptr},
                           {QStringLiteral("deleted"), true},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-02-01T10:00:00.000001Z")}};
        // Only keys present in the document are touched: an integer is accepted for a double
        // column, a value of the wrong kind is skipped, null stores NULL, and true becomes 1.
        QVERIFY(cm::_apply_product(s(), uid, doc));
        QSqlQuery q = s().exec(QStringLiteral("SELECT name, kcal, water, code, fiber, allergens, deleted, dirty, updated_at "
                                              "FROM products WHERE id = ?"),
                               {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Nowy"));
        QCOMPARE(q.value(1).toDouble(), 80.0);
        // The string value for water was skipped, so the column reads 0.0 here rather than any
        // text.
        QCOMPARE(q.value(2).toDouble(), 0.0);
        QVERIFY(q.value(3).isNull());
        QCOMPARE(q.value(4).toDouble(), 7.5); // absent: kept
        QCOMPARE(q.value(5).toString(), QStringLiteral("gluten"));
        QCOMPARE(q.value(6).toInt(), 1);
        // A successful apply leaves the row clean and stores updated_at verbatim, microseconds
        // included.
        QCOMPARE(q.value(7).toInt(), 0);
        QCOMPARE(q.value(8).toString(), QStringLiteral("2026-02-01T10:00:00.000001Z"));
    }

    // A document built from an in-memory Product is applied under a uid that has no local row, so
    // the apply creates one; reading it back and rebuilding the document must give an identical
    // map.
    void new_product_from_document_round_trips()
    {
        Product p;
        p.name = QStringLiteral("Ser żółty");
        p.code = QStringLiteral("S-1");
        p.kcal = 350.5;
        p.minerals_json = QStringLiteral("{\"sodium\": 600}");
        const FieldMap doc = cm::_product_to_doc(p);
        const QString uid = new_uid();
        QVERIFY(cm::_apply_product(s(), uid, doc));
        QSqlQuery q = s().exec(QStringLiteral("SELECT * FROM products WHERE uid = ?"), {uid});
        QVERIFY(q.next());
        const Product back = Product::from_record(q.record());
        // The applied row is clean, and updated_at stays null because the built document carried
        // none.
        QCOMPARE(back.dirty, 0);
        QVERIFY(back.updated_at == std::nullopt);
        QCOMPARE(cm::_product_to_doc(back), doc);
    }

    // Rows: with no is_individual key the column defaults to 0; a sort_order of 0 is replaced by
    // the new row's own id, while 7 is kept; the ward text "  KPZ   ogólny " is stored as "KPZ",
    // and only that changed row is left dirty (1) instead of clean (0).
    void diet_apply_defaults_and_normalisation_data()
    {
        QTest::addColumn<bool>("with_individual");
        QTest::addColumn<qint64>("sort_order");
        QTest::addColumn<QString>("ward");
        QTest::addColumn<int>("expected_individual");
        QTest::addColumn<bool>("order_is_id");
        QTest::addColumn<QString>("expected_ward");
        QTest::addColumn<int>("expected_dirty");
        QTest::newRow("no is_individual, order 0") << false << qint64(0) << "KPZ" << 0 << true << "KPZ" << 0;
        QTest::newRow("order kept") << true << qint64(7) << "KPZ" << 0 << false << "KPZ" << 0;
        QTest::newRow("ward names normalised, left dirty")
            << false << qint64(3) << "  KPZ   ogólny " << 0 << false << "KPZ" << 1;
    }

    void diet_apply_defaults_and_normalisation()
    {
        QFETCH(bool, with_individual);
        QFETCH(qint64, sort_order);
        QFETCH(QString, ward);
        QFETCH(int, expected_individual);
        QFETCH(bool, order_is_id);
        QFETCH(QString, expected_ward);
        QFETCH(int, expected_dirty);
        add_diet(s(), QStringLiteral("X"), QStringLiteral("Y")); // so the new diet's id is not 1
        FieldMap doc{{QStringLiteral("ward_name"), ward},
                     {QStringLiteral("diet_name"), QStringLiteral("P01 Podstawowa")},
                     {QStringLiteral("sort_order"), sort_order},
                     {QStringLiteral("deleted"), false}};
        // The key is added only for the row that exercises an explicit value.
        if (with_individual) {
            doc.insert(QStringLiteral("is_individual"), qint64(0));
        }
        const QString uid = new_uid();
        QVERIFY(cm::_apply_diet(s(), uid, doc));
        QSqlQuery q = s().exec(
            QStringLiteral("SELECT id, sort_order, is_individual, ward_name, dirty FROM diet_types WHERE uid = ?"), {uid});
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toInt(), expected_individual);
        // With order_is_id the stored sort_order must equal column 0, the row id; otherwise it
        // must equal the document's value.
        QCOMPARE(q.value(1).toLongLong(), order_is_id ? q.value(0).toLongLong() : sort_order);
        QCOMPARE(q.value(3).toString(), expected_ward);
        QCOMPARE(q.value(4).toInt(), expected_dirty);
    }

    // Of three ingredients only the one whose product_uid resolves to a local product is stored:
    // the unknown uid and the bare string element are dropped without failing the whole dish.
    void dish_drops_ingredients_without_local_product()
    {
        const QString known = new_uid();
        const qint64 product = add_product(s(), QStringLiteral("Mąka"), known, 0);
        const FieldMap doc{
            {QStringLiteral("name"), QStringLiteral("Naleśniki")},
            {QStringLiteral("ingredients"),
             items({FieldMap{{QStringLiteral("product_uid"), new_uid()}, {QStringLiteral("amount_grams"), 10.0}},
                    FieldMap{{QStringLiteral("product_uid"), known}, {QStringLiteral("amount_grams"), 120.0}},
                    QStringLiteral("nie mapa")})},
            {QStringLiteral("deleted"), false}};
        const QString uid = new_uid();
        // The uid map is taken after add_product, so the known uid resolves to product.
        QVERIFY(cm::_apply_dish(s(), uid, doc, cm::product_id_by_uid(s())));
        QSqlQuery q = s().exec(QStringLiteral("SELECT i.product_id, i.amount_grams, d.recipe_instructions FROM dish_ingredients i "
                                              "JOIN dishes d ON d.id = i.dish_id WHERE d.uid = ?"),
                               {uid});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), product);
        QCOMPARE(q.value(1).toDouble(), 120.0);
        QCOMPARE(q.value(2).toString(), QString()); // absent recipe: empty text
        QVERIFY(!q.next());
    }

    // Traced rows: selected false drops the census even with counts 5/1; absent selected with 0/0
    // also drops it; selected true keeps a 0/0 row; absent selected with counts 4/2 keeps the row.
    // So a row stays when the day is selected, or when nothing is recorded and some count is
    // nonzero.
    void day_census_rule_data()
    {
        QTest::addColumn<int>("selected"); // -1: absent
        QTest::addColumn<qint64>("patients");
        QTest::addColumn<qint64>("caregivers");
        QTest::addColumn<bool>("row_expected");
        QTest::newRow("not selected, counts") << 0 << qint64(5) << qint64(1) << false;
        QTest::newRow("no selected, zeros") << -1 << qint64(0) << qint64(0) << false;
        QTest::newRow("selected, zeros") << 1 << qint64(0) << qint64(0) << true;
        QTest::newRow("no selected, counts") << -1 << qint64(4) << qint64(2) << true;
    }

    // The local census row (present beforehand) follows the document's rule.
    void day_census_rule()
    {
        QFETCH(int, selected);
        QFETCH(qint64, patients);
        QFETCH(qint64, caregivers);
        QFETCH(bool, row_expected);
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid, 0);
        // A pre-existing 9/9 row proves the apply replaces or removes it rather than adding a row
        // beside it.
        s().exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) VALUES (?, ?, 9, 9)"),
                 {DAY, diet});
        FieldMap doc{{QStringLiteral("date"), DAY},
                     {QStringLiteral("diet_uid"), diet_uid},
                     {QStringLiteral("census"),
                      FieldMap{{QStringLiteral("patients"), patients}, {QStringLiteral("caregivers"), caregivers}}},
                     {QStringLiteral("deleted"), false}};
        // -1 leaves the key out entirely; 0 and 1 insert false and true.
        if (selected >= 0) {
            doc.insert(QStringLiteral("selected"), selected == 1);
        }
        // The diet is clean and no day_plan_sync row exists yet, so nothing blocks the apply.
        QVERIFY(cm::_apply_day_doc(s(), doc, cm::diet_id_by_uid(s()), cm::product_id_by_uid(s())));
        QSqlQuery q = s().exec(QStringLiteral("SELECT patient_count, caregiver_count FROM daily_diet_census "
                                              "WHERE date = ? AND diet_id = ?"),
                               {DAY, diet});
        // next() is true only when a census row survived.
        QCOMPARE(q.next(), row_expected);
        if (row_expected) {
            QCOMPARE(q.value(0).toLongLong(), patients);
            QCOMPARE(q.value(1).toLongLong(), caregivers);
            QVERIFY(!q.next());
        }
        // The document's selected flag lands in day_plan_sync as 0 or 1; when the key was absent
        // the value reads null.
        const QVariant stored = value(s(), QStringLiteral("SELECT selected FROM day_plan_sync WHERE date = ? AND diet_id = ?"),
                                      {DAY, diet});
        if (selected < 0) {
            QVERIFY(stored.isNull());
        } else {
            QCOMPARE(stored.toInt(), selected);
        }
    }

    // The whole aggregate is replaced: stale rows go, duplicate census rows
    // collapse, unusable items are skipped and never abort the rest.
    void day_doc_replaces_aggregate()
    {
        // Setup leaves one OBIAD plan item, one OBIAD text and two census rows (1 and 2 patients)
        // for the same date and diet.
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid, 0);
        const QString bread_uid = new_uid();
        const qint64 bread = add_product(s(), QStringLiteral("Chleb"), bread_uid, 0);
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), bread, 50.0);
        add_text(s(), DAY, diet, QStringLiteral("OBIAD"), QStringLiteral("Stary"), QStringLiteral("Stary"));
        s().exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) VALUES (?, ?, 1, 0)"),
                 {DAY, diet});
        s().exec(QStringLiteral("INSERT INTO daily_diet_census (date, diet_id, patient_count, caregiver_count) VALUES (?, ?, 2, 0)"),
                 {DAY, diet});
        // add_plan_item and add_text marked the day dirty, and a dirty day refuses pulled
        // documents, so the flag is cleared before applying.
        s().exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 0"));

        const FieldMap item{{QStringLiteral("product_uid"), bread_uid},
                            {QStringLiteral("amount_grams"), 30.0},
                            {QStringLiteral("row_uid"), QStringLiteral("r1")},
                            {QStringLiteral("row_position"), qint64(4)}};
        // Trace of the meals: in SNIADANIE only the first item survives (0 g, unknown product and
        // the bare integer 5 are skipped); "Śniadanie" and the non-list OBIAD value are ignored,
        // and the old OBIAD item goes with the rest of the aggregate. The census "x" is not an
        // integer, so patients becomes 0 next to caregivers 3. Of the texts only KOLACJA_II is
        // stored, its null dish as empty text; "KOLACJA 2" is not a member name, and the OBIAD
        // entry, with only an empty title, is dropped too.
        const FieldMap doc{
            {QStringLiteral("date"), DAY},
            {QStringLiteral("diet_uid"), diet_uid},
            {QStringLiteral("selected"), true},
            {QStringLiteral("census"), FieldMap{{QStringLiteral("patients"), QStringLiteral("x")},
                                                {QStringLiteral("caregivers"), qint64(3)}}},
            {QStringLiteral("meals"),
             FieldMap{{QStringLiteral("SNIADANIE"),
                       items({item,
                              FieldMap{{QStringLiteral("product_uid"), bread_uid}, {QStringLiteral("amount_grams"), 0.0}},
                              FieldMap{{QStringLiteral("product_uid"), new_uid()}, {QStringLiteral("amount_grams"), 9.0}},
                              qint64(5)})},
                      {QStringLiteral("Śniadanie"), items({item})}, // display text, not a member name
                      {QStringLiteral("OBIAD"), QStringLiteral("nie lista")}}},
            {QStringLiteral("texts"),
             FieldMap{{QStringLiteral("KOLACJA_II"), FieldMap{{QStringLiteral("title"), QStringLiteral("Kolacja")},
                                                              {QStringLiteral("dish"), nullptr}}},
                      {QStringLiteral("KOLACJA 2"), FieldMap{{QStringLiteral("title"), QStringLiteral("x")}}},
                      {QStringLiteral("OBIAD"), FieldMap{{QStringLiteral("title"), QString()}}}}},
            {QStringLiteral("deleted"), false},
            {QStringLiteral("updated_at"), QStringLiteral("2026-03-01T00:00:00Z")}};
        QVERIFY(cm::_apply_day_doc(s(), doc, cm::diet_id_by_uid(s()), cm::product_id_by_uid(s())));

        QSqlQuery q = s().exec(QStringLiteral("SELECT meal_type, amount_grams, row_uid, row_position FROM menu_plan_products "
                                              "WHERE date = ? AND diet_id = ?"),
                               {DAY, diet});
        QVERIFY(q.next());
        // row_uid and row_position come from the document item, not from the old local row.
        QCOMPARE(q.value(0).toString(), QStringLiteral("SNIADANIE"));
        QCOMPARE(q.value(1).toDouble(), 30.0);
        QCOMPARE(q.value(2).toString(), QStringLiteral("r1"));
        QCOMPARE(q.value(3).toInt(), 4);
        QVERIFY(!q.next());
        // The two old census rows collapse into one.
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM daily_diet_census WHERE date = ? AND diet_id = ?"), {DAY, diet}), 1);
        QCOMPARE(value(s(), QStringLiteral("SELECT patient_count FROM daily_diet_census WHERE diet_id = ?"), {diet}).toInt(), 0);
        QCOMPARE(value(s(), QStringLiteral("SELECT caregiver_count FROM daily_diet_census WHERE diet_id = ?"), {diet}).toInt(), 3);
        QSqlQuery t = s().exec(QStringLiteral("SELECT meal_type, meal_title, dish_text FROM menu_dish_texts WHERE diet_id = ?"), {diet});
        QVERIFY(t.next());
        QCOMPARE(t.value(0).toString(), QStringLiteral("KOLACJA_II"));
        QCOMPARE(t.value(1).toString(), QStringLiteral("Kolacja"));
        QCOMPARE(t.value(2).toString(), QString());
        QVERIFY(!t.next());
        // The sync row gets the uid date, two underscores, diet uid (here "2026-03-02__" followed
        // by diet_uid); it ends clean, not deleted, and takes updated_at from the document.
        QSqlQuery sync = s().exec(QStringLiteral("SELECT uid, dirty, deleted, updated_at FROM day_plan_sync WHERE diet_id = ?"), {diet});
        QVERIFY(sync.next());
        QCOMPARE(sync.value(0).toString(), DAY + QStringLiteral("__") + diet_uid);
        QCOMPARE(sync.value(1).toInt(), 0);
        QCOMPARE(sync.value(2).toInt(), 0);
        QCOMPARE(sync.value(3).toString(), QStringLiteral("2026-03-01T00:00:00Z"));
    }

    // Each case names one defect; every other part of the document is valid.
    void day_doc_ignored_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("unknown diet") << "unknown diet";
        QTest::newRow("dirty local plan") << "dirty";
        QTest::newRow("no date") << "no date";
        QTest::newRow("malformed date") << "bad date";
    }

    void day_doc_ignored()
    {
        QFETCH(QString, case_name);
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid, 0);
        const qint64 bread = add_product(s(), QStringLiteral("Chleb"), new_uid(), 0);
        // set_census and add_plan_item leave one census row, one plan item and one day_plan_sync
        // row for the day, marked dirty and selected.
        set_census(s(), DAY, diet, 7, 1);
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), bread, 50.0);
        // Only the "dirty" case keeps that flag, so in the others the named defect is the only
        // reason to refuse.
        if (case_name != QLatin1String("dirty")) {
            s().exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 0"));
        }
        // The document is a tombstone: had it been applied, the plan item and census would be gone
        // and the sync row deleted, which the counts below rule out.
        FieldMap doc{{QStringLiteral("date"), DAY}, {QStringLiteral("diet_uid"), diet_uid}, {QStringLiteral("deleted"), true}};
        if (case_name == QLatin1String("unknown diet")) {
            // Inserting an existing key replaces the diet uid with one unknown locally.
            doc.insert(QStringLiteral("diet_uid"), new_uid());
        } else if (case_name == QLatin1String("no date")) {
            doc.remove(QStringLiteral("date"));
        } else if (case_name == QLatin1String("bad date")) {
            // Month 13, day 45: well-formed text but no real date.
            doc.insert(QStringLiteral("date"), QStringLiteral("2026-13-45"));
        }
        // Each defect makes the apply return false.
        QVERIFY(!cm::_apply_day_doc(s(), doc, cm::diet_id_by_uid(s()), cm::product_id_by_uid(s())));
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM menu_plan_products")), 1);
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM daily_diet_census")), 1);
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM day_plan_sync")), 1);
        // count on a one-column query returns that column, so 0 here means the sync row is still
        // not deleted.
        QCOMPARE(count(s(), QStringLiteral("SELECT deleted FROM day_plan_sync")), 0);
    }

    void unresolved_references_data()
    {
        // A day plan (or corrections, or dish) document, what this
        // installation holds, and the uids the document waits for.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("case_");
        // When both are missing, the diet uid comes before the product uid.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("day plan: all known") << "day" << "known" << QStringList{};
        QTest::newRow("day plan: new diet") << "day" << "new diet" << QStringList{"d-new"};
        QTest::newRow("day plan: new product") << "day" << "new product" << QStringList{"p-new"};
        // An item at 0 g is not waited for, matching the apply, which skips such items.
        QTest::newRow("day plan: new product at 0 g") << "day" << "new product at 0 g" << QStringList{};
        QTest::newRow("day plan: new diet and product") << "day" << "both new" << QStringList{"d-new", "p-new"};
        // A tombstone carries no meals, yet it still waits for its unknown diet.
        QTest::newRow("day plan: tombstone of a new diet") << "day" << "tombstone" << QStringList{"d-new"};
        // A dirty local day, a missing date, a blank correction text or a dirty local dish each
        // give an empty list, although the document names the unknown p-new.
        QTest::newRow("day plan: local aggregate dirty") << "day" << "dirty" << QStringList{};
        QTest::newRow("day plan: no date") << "day" << "no date" << QStringList{};
        QTest::newRow("corrections: new product") << "corrections" << "new product" << QStringList{"p-new"};
        QTest::newRow("corrections: blank text") << "corrections" << "blank" << QStringList{};
        QTest::newRow("corrections: local day dirty") << "corrections" << "dirty" << QStringList{};
        QTest::newRow("dish: new product") << "dish" << "new product" << QStringList{"p-new"};
        QTest::newRow("dish: local dish dirty") << "dish" << "dirty" << QStringList{};
    }

    void unresolved_references()
    {
        QFETCH(QString, kind);
        QFETCH(QString, case_);
        QFETCH(QStringList, expected);
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), QStringLiteral("d-known"), 0);
        add_product(s(), QStringLiteral("Mleko"), QStringLiteral("p-known"), 0);
        // Both maps are snapshots taken after the two known rows exist and before any document is
        // checked; only "d-known" and "p-known" resolve.
        const cm::IdByUid diets = cm::diet_id_by_uid(s());
        const cm::IdByUid products = cm::product_id_by_uid(s());
        // Only the "known" and "new diet" cases reference the known product; all others, the dirty
        // ones included, use p-new.
        const QString product_uid = case_ == QLatin1String("known") || case_ == QLatin1String("new diet")
                                        ? QStringLiteral("p-known")
                                        : QStringLiteral("p-new");
        const double grams = case_ == QLatin1String("new product at 0 g") ? 0.0 : 120.0;
        QStringList missing;
        if (kind == QLatin1String("day")) {
            if (case_ == QLatin1String("dirty")) {
                // Creates a dirty day_plan_sync row for DAY and the known diet.
                mark_day(s(), DAY, diet);
            }
            const bool new_diet = case_ == QLatin1String("new diet") || case_ == QLatin1String("both new")
                || case_ == QLatin1String("tombstone");
            // The "no date" case sends an empty date string rather than omitting the key.
            FieldMap doc{{QStringLiteral("date"), case_ == QLatin1String("no date") ? QString() : DAY},
                         {QStringLiteral("diet_uid"), new_diet ? QStringLiteral("d-new") : QStringLiteral("d-known")}};
            if (case_ == QLatin1String("tombstone")) {
                doc.insert(QStringLiteral("deleted"), true);
            } else {
                doc.insert(QStringLiteral("meals"),
                           FieldMap{{QStringLiteral("OBIAD"),
                                     items({FieldMap{{QStringLiteral("product_uid"), product_uid},
                                                     {QStringLiteral("amount_grams"), grams}}})}});
            }
            missing = cm::_unresolved_day_doc(s(), doc, diets, products);
        } else if (kind == QLatin1String("corrections")) {
            if (case_ == QLatin1String("dirty")) {
                // A dirty correction sync row for DAY; no correction rows are needed.
                s().exec(QStringLiteral("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 1, 0)"), {DAY});
            }
            const FieldMap doc{{QStringLiteral("date"), DAY},
                               {QStringLiteral("items"),
                                items({FieldMap{{QStringLiteral("meal"), QStringLiteral("OBIAD")},
                                                {QStringLiteral("product_uid"), product_uid},
                                                {QStringLiteral("text"),
                                                 case_ == QLatin1String("blank") ? QStringLiteral("  ") : QStringLiteral("2 kg")}}})}};
            // The correction check takes the date as its own argument besides the document.
            missing = cm::_unresolved_correction_doc(s(), DAY, doc, products);
        } else {
            if (case_ == QLatin1String("dirty")) {
                // A dirty local dish under uid "dish-1", the uid passed to _unresolved_dish below;
                // in the other dish case no such row exists.
                s().exec(QStringLiteral("INSERT INTO dishes (name, uid, dirty, deleted) VALUES ('Owsianka', 'dish-1', 1, 0)"));
            }
            const FieldMap doc{{QStringLiteral("name"), QStringLiteral("Owsianka")},
                               {QStringLiteral("ingredients"),
                                items({FieldMap{{QStringLiteral("product_uid"), product_uid},
                                                {QStringLiteral("amount_grams"), 60.0}}})}};
            missing = cm::_unresolved_dish(s(), QStringLiteral("dish-1"), doc, products);
        }
        QCOMPARE(missing, expected);
    }

    // Tombstone for one diet's day: its plan items, texts and census go, the other diet's census
    // on the same date stays, and the sync row ends deleted and clean.
    void day_tombstone_clears_aggregate()
    {
        const QString diet_uid = new_uid();
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid, 0);
        const qint64 other = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P02"), new_uid(), 0);
        const qint64 bread = add_product(s(), QStringLiteral("Chleb"), new_uid(), 0);
        set_census(s(), DAY, diet, 7, 1);
        set_census(s(), DAY, other, 3, 0);
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), bread, 50.0);
        add_text(s(), DAY, diet, QStringLiteral("OBIAD"), QStringLiteral("Obiad"), QStringLiteral("Zupa"));
        // Clears the dirty flags left by the helpers so the tombstone is not refused.
        s().exec(QStringLiteral("UPDATE day_plan_sync SET dirty = 0"));
        QVERIFY(cm::_apply_day_doc(s(),
                                   FieldMap{{QStringLiteral("date"), DAY},
                                            {QStringLiteral("diet_uid"), diet_uid},
                                            {QStringLiteral("deleted"), true}},
                                   cm::diet_id_by_uid(s()), cm::product_id_by_uid(s())));
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM menu_plan_products")), 0);
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM menu_dish_texts")), 0);
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM daily_diet_census WHERE diet_id = ?"), {diet}), 0);
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM daily_diet_census WHERE diet_id = ?"), {other}), 1);
        // Both are single-row value queries: deleted reads 1 and dirty reads 0.
        QCOMPARE(count(s(), QStringLiteral("SELECT deleted FROM day_plan_sync WHERE diet_id = ?"), {diet}), 1);
        QCOMPARE(count(s(), QStringLiteral("SELECT dirty FROM day_plan_sync WHERE diet_id = ?"), {diet}), 0);
    }

    void day_doc_build()
    {
        const QString diet_uid = new_uid();
        // Diet and products are left dirty by default; building a document reads them regardless
        // of that flag.
        const qint64 diet = add_diet(s(), QStringLiteral("KPZ"), QStringLiteral("P01"), diet_uid);
        const QString a_uid = new_uid();
        const qint64 a = add_product(s(), QStringLiteral("A"), a_uid);
        const qint64 no_uid = add_product(s(), QStringLiteral("B"));
        // B loses its uid, so its plan item cannot be referenced in the document and is left out.
        s().exec(QStringLiteral("UPDATE products SET uid = NULL WHERE id = ?"), {no_uid});

        // With no plan data and no day_plan_sync row, the built day is unselected with a 0/0
        // census.
        FieldMap empty = cm::_build_day_doc(s(), DAY, diet, diet_uid);
        QCOMPARE(empty.value(QStringLiteral("selected")), PlainValue(false));
        QCOMPARE(empty.value(QStringLiteral("census")),
                 PlainValue(FieldMap{{QStringLiteral("patients"), qint64(0)}, {QStringLiteral("caregivers"), qint64(0)}}));

        // Inserted out of order: 20 g at position 2, 10 g with no row_uid or position, 15 g at
        // position 1. The built list reads 10, 15, 20, so an item without a position comes first
        // and the rest follow by row_position.
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), a, 20.0, QStringLiteral("r2"), 2);
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), a, 10.0, QVariant(), QVariant());
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), a, 15.0, QStringLiteral("r1"), 1);
        add_plan_item(s(), DAY, diet, QStringLiteral("OBIAD"), no_uid, 99.0);
        add_plan_item(s(), DAY, diet, QStringLiteral("Obiad"), a, 99.0); // not a member name
        add_text(s(), DAY, diet, QStringLiteral("KOLACJA"), QStringLiteral("pierwszy"), QStringLiteral("x"));
        // Two texts for the same meal: the built document keeps the later one, "drugi".
        add_text(s(), DAY, diet, QStringLiteral("KOLACJA"), QStringLiteral("drugi"), QStringLiteral("y"));
        // With selected null the build infers true from the presence of plan data; an explicit 0
        // (below) still gives false.
        s().exec(QStringLiteral("UPDATE day_plan_sync SET selected = NULL"));

        const FieldMap doc = cm::_build_day_doc(s(), DAY, diet, diet_uid);
        // Key order is fixed, and the built day carries no updated_at.
        QCOMPARE(doc.keys(), (QStringList{"date", "diet_uid", "selected", "census", "meals", "texts", "deleted"}));
        QCOMPARE(doc.value(QStringLiteral("selected")), PlainValue(true)); // data present, nothing recorded
        const FieldMap meals = doc.value(QStringLiteral("meals")).toMap();
        QCOMPARE(meals.keys(), QStringList{QStringLiteral("OBIAD")});
        const PlainList obiad = meals.value(QStringLiteral("OBIAD")).toList();
        // Of five inserted items, three remain: the uid-less product and the "Obiad" meal are left
        // out.
        QCOMPARE(obiad.size(), std::size_t(3));
        QCOMPARE(obiad[0].toMap().value(QStringLiteral("amount_grams")), PlainValue(10.0));
        QVERIFY(obiad[0].toMap().value(QStringLiteral("row_position")).isNull());
        QCOMPARE(obiad[1].toMap().value(QStringLiteral("row_uid")), PlainValue(QStringLiteral("r1")));
        QCOMPARE(obiad[2].toMap().value(QStringLiteral("row_position")), PlainValue(qint64(2)));
        QCOMPARE(doc.value(QStringLiteral("texts")).toMap().value(QStringLiteral("KOLACJA")).toMap().value(QStringLiteral("title")),
                 PlainValue(QStringLiteral("drugi")));

        s().exec(QStringLiteral("UPDATE day_plan_sync SET selected = 0"));
        QCOMPARE(cm::_build_day_doc(s(), DAY, diet, diet_uid).value(QStringLiteral("selected")), PlainValue(false));
    }

    void corrections_build_and_apply()
    {
        const QString a_uid = new_uid();
        const qint64 a = add_product(s(), QStringLiteral("Mleko"), a_uid, 0);
        // Each correction also marks DAY dirty in day_correction_sync, which later blocks the
        // tombstone for DAY.
        add_correction(s(), DAY, QStringLiteral("OBIAD"), a, QStringLiteral("  3 l "), QStringLiteral("r9"));
        add_correction(s(), DAY, QStringLiteral("KOLACJA"), a, QStringLiteral("   "));
        // The whitespace-only text is left out and "  3 l " is trimmed to "3 l".
        const FieldMap built = cm::_build_correction_doc(s(), DAY);
        QCOMPARE(built.keys(), (QStringList{"date", "items", "deleted"}));
        QCOMPARE(built.value(QStringLiteral("items")).toList().size(), std::size_t(1));
        QCOMPARE(built.value(QStringLiteral("items")).toList()[0].toMap().value(QStringLiteral("text")),
                 PlainValue(QStringLiteral("3 l")));

        // Another day arrives with an empty "date": its identifier is the date.
        const QString other_day = QStringLiteral("2026-03-05");
        const FieldMap doc{{QStringLiteral("date"), QString()},
                           {QStringLiteral("items"),
                            items({FieldMap{{QStringLiteral("meal"), QStringLiteral("OBIAD")},
                                            {QStringLiteral("product_uid"), a_uid},
                                            {QStringLiteral("text"), QStringLiteral(" 2 kg ")},
                                            {QStringLiteral("row_uid"), nullptr}},
                                   FieldMap{{QStringLiteral("meal"), QStringLiteral("Obiad")},
                                            {QStringLiteral("product_uid"), a_uid},
                                            {QStringLiteral("text"), QStringLiteral("1 kg")}},
                                   FieldMap{{QStringLiteral("meal"), QStringLiteral("OBIAD")},
                                            {QStringLiteral("product_uid"), new_uid()},
                                            {QStringLiteral("text"), QStringLiteral("1 kg")}},
                                   FieldMap{{QStringLiteral("meal"), QStringLiteral("OBIAD")},
                                            {QStringLiteral("product_uid"), a_uid},
                                            {QStringLiteral("text"), QStringLiteral(" ")}}})},
                           {QStringLiteral("deleted"), false}};
        // Of four items only the first is stored, trimmed to "2 kg" with a null row_uid; the
        // others are dropped because "Obiad" is not a member name, the product uid is unknown, or
        // the text is blank. The new per-date sync row ends clean.
        QVERIFY(cm::_apply_correction_doc(s(), other_day, doc, cm::product_id_by_uid(s())));
        QSqlQuery q = s().exec(QStringLiteral("SELECT meal_type, corrected_text, row_uid FROM warehouse_corrections WHERE date = ?"),
                               {other_day});
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("2 kg"));
        QVERIFY(q.value(2).isNull());
        QVERIFY(!q.next());
        QCOMPARE(count(s(), QStringLiteral("SELECT dirty FROM day_correction_sync WHERE date = ?"), {other_day}), 0);

        // The dirty day keeps its local corrections; a tombstone of a clean
        // day removes them and leaves the sync row deleted.
        QVERIFY(!cm::_apply_correction_doc(s(), DAY, FieldMap{{QStringLiteral("deleted"), true}}, cm::product_id_by_uid(s())));
        // DAY is still dirty from add_correction, so its tombstone is refused and both local rows,
        // the blank one included, remain.
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM warehouse_corrections WHERE date = ?"), {DAY}), 2);
        // other_day is clean after its apply, so the tombstone removes its rows and sets deleted
        // to 1.
        QVERIFY(cm::_apply_correction_doc(s(), other_day, FieldMap{{QStringLiteral("date"), other_day}, {QStringLiteral("deleted"), true}},
                                          cm::product_id_by_uid(s())));
        QCOMPARE(count(s(), QStringLiteral("SELECT COUNT(*) FROM warehouse_corrections WHERE date = ?"), {other_day}), 0);
        QCOMPARE(count(s(), QStringLiteral("SELECT deleted FROM day_correction_sync WHERE date = ?"), {other_day}), 1);
    }
};

// No GUI application object is needed for these database tests.
QTEST_GUILESS_MAIN(TestCloudMapping)
#include "test_cloud_mapping.moc"
