/*
 * Checks how MenuService creates, lists, reorders, updates, renames and deletes diet types, and
 * how it finds or creates the single caregivers diet that dedupe_caregivers_diets merges
 * duplicates into. Each test builds a fresh ServicesFixture, seeds rows with its add_* helpers,
 * runs the service on the fixture's session and reads the rows back. Assertions cover the stored
 * names, sort_order, the dirty and deleted flags, row counts per table and f.scopes(), the list of
 * scopes the service published, one entry per publication. The dedupe tests also show which
 * duplicate wins and how the day data of the others is moved, dropped or tombstoned.
 */
#include "core/services/menu_service.h"
#include "support/services/services_fixture.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

// Three following dates, so the dedupe tests can spread day data over separate days.
const QString DAY = QStringLiteral("2026-05-04");
const QString DAY2 = QStringLiteral("2026-05-05");
const QString DAY3 = QStringLiteral("2026-05-06");

// Joins ward and diet as "ward/diet" so whole listings compare as one string list.
QStringList names(const QList<DietType>& diets)
{
    QStringList out;
    for (const DietType& d : diets) {
        out << d.ward_name + "/" + d.diet_name;
    }
    return out;
}

} // namespace

class TestMenuDiets : public QObject {
    Q_OBJECT

private slots:
    void add_diet_names_data()
    {
        QTest::addColumn<QString>("ward");
        QTest::addColumn<QString>("diet");
        QTest::addColumn<bool>("individual");
        QTest::addColumn<QString>("stored_ward");
        QTest::addColumn<QString>("stored_diet");

        // For a ward diet with an empty diet name, the one-level text is split at its first blank
        // into ward and diet.
        QTest::newRow("old one-level ward name split") << "KPZ P01 Podstawowa" << "" << false << "KPZ" << "P01 Podstawowa";
        QTest::newRow("individual kept as passed") << "KPZ P01 Podstawowa" << "" << true << "KPZ P01 Podstawowa" << "";
        // When the ward text itself splits, the passed diet name "y" is dropped, and the ward
        // prefix is stored in its fixed spelling "ŻOLiM" whatever its case or diacritics.
        QTest::newRow("Polish ward prefix") << "Żolim D03 Cukrzycowa" << "y" << false << "ŻOLiM" << "D03 Cukrzycowa";
        QTest::newRow("blanks collapsed") << " Kardiologia " << "P01  Lekka" << false << "Kardiologia" << "P01 Lekka";
        // An individual diet is stored exactly as passed, blanks included.
        QTest::newRow("individual blanks kept") << " Kowalski " << "P01  Lekka" << true << " Kowalski " << "P01  Lekka";
        QTest::newRow("quotes and sql are plain text")
            << "Oddział 'A'; DROP TABLE diet_types; --" << "50% \"soli\"" << false
            << "Oddział 'A'; DROP TABLE diet_types; --" << "50% \"soli\"";
    }

    void add_diet_names()
    {
        QFETCH(QString, ward);
        QFETCH(QString, diet);
        QFETCH(bool, individual);
        QFETCH(QString, stored_ward);
        QFETCH(QString, stored_diet);
        ServicesFixture f;
        MenuService svc(&f.session());
        // The norms object is stored and read back unchanged through get_norms.
        const DietType created = svc.add_diet_type(ward, diet, QJsonObject{{"kcal_max", 2200}}, individual);
        const DietType stored = *f.diet(created.id);
        QCOMPARE(stored.ward_name, stored_ward);
        QCOMPARE(stored.diet_name, stored_diet);
        QCOMPARE(stored.is_individual, individual ? 1 : 0);
        QCOMPARE(stored.get_norms(), (QJsonObject{{"kcal_max", 2200}}));
        // The new row gets a uid of 32 lowercase hex digits.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(stored.uid.value_or("")).hasMatch());
        QCOMPARE(stored.dirty, 1);
        QCOMPARE(stored.deleted, 0);
        QCOMPARE(created.ward_name, stored.ward_name);
        // One creation publishes the "diets" scope once and inserts exactly one row.
        QCOMPARE(f.scopes(), QStringList{"diets"});
        QCOMPARE(f.count("diet_types"), 1);
    }

    void new_diets_go_to_the_end_of_their_group()
    {
        ServicesFixture f;
        f.add_diet("KPZ", "P01", false, std::nullopt, 4);
        f.add_diet("KPZ", "P07", false, std::nullopt, 9, /*deleted*/ 1); // deleted ones count
        f.add_diet("Nowak", "Płynna", true, std::nullopt, 2);
        MenuService svc(&f.session());
        // The new order is one more than the highest in its group, deleted rows included: the ward
        // group's highest is 9, so 10.
        QCOMPARE(svc.add_diet_type("KPZ", "P02", {}).sort_order, 10);
        // Groups follow the individual flag, not the ward name: Nowak's order 2 puts a new
        // individual diet at 3.
        QCOMPARE(svc.add_diet_type("Kowalski", "Papkowata", {}, true).sort_order, 3);

        ServicesFixture empty;
        MenuService fresh(&empty.session());
        // In an empty table the first diet gets order 1.
        QCOMPARE(fresh.add_diet_type("KPZ", "P01", {}, true).sort_order, 1);
    }

    void listing_filters_and_orders()
    {
        ServicesFixture f;
        const qint64 ind_b = f.add_diet("Nowak", "Płynna", true, std::nullopt, 1);
        const qint64 ward_c = f.add_diet("KPZ", "P03", false, std::nullopt, 2);
        const qint64 ward_a = f.add_diet("KPZ", "P01", false, std::nullopt, 1);
        const qint64 ward_b = f.add_diet("ŻOLiM", "D01", false, std::nullopt, 1); // same order: by id
        f.add_diet("KPZ", "P09", false, std::nullopt, 0, 1);                      // deleted
        f.add_diet("SYSTEM", "Opiekunowie");                                        // caregivers
        MenuService svc(&f.session());

        QList<qint64> all;
        for (const DietType& d : svc.get_all_diets()) {
            all << d.id;
        }
        // Ward diets come before individual ones, each by sort_order and then id; deleted diets
        // and the SYSTEM caregivers diet are left out.
        QCOMPARE(all, (QList<qint64>{ward_a, ward_b, ward_c, ind_b}));
        // Passing false lists ward diets only and true individual diets only.
        QCOMPARE(names(svc.get_all_diets(false)), (QStringList{"KPZ/P01", "ŻOLiM/D01", "KPZ/P03"}));
        QCOMPARE(names(svc.get_all_diets(true)), QStringList{"Nowak/Płynna"});
    }

    void diet_by_id()
    {
        ServicesFixture f;
        const qint64 gone = f.add_diet("KPZ", "P09", false, std::nullopt, 0, 1);
        MenuService svc(&f.session());
        // Lookup by id also returns deleted diets; an unknown id gives an empty optional.
        QCOMPARE(svc.get_diet_by_id(gone)->diet_name, QString("P09"));
        QVERIFY(!svc.get_diet_by_id(gone + 100).has_value());
    }

    void reorder()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "A", false, std::nullopt, 1);
        const qint64 b = f.add_diet("KPZ", "B", false, std::nullopt, 2);
        const qint64 c = f.add_diet("KPZ", "C", false, std::nullopt, 3);
        const qint64 untouched = f.add_diet("KPZ", "D", false, std::nullopt, 7);
        MenuService svc(&f.session());

        // The current order: committed, nothing marked, nothing published.
        svc.set_diet_order({a, b, c});
        // An order equal to the current one changes no row, marks nothing and publishes nothing,
        // and still leaves no open transaction.
        QCOMPARE(f.scopes(), QStringList{});
        QCOMPARE(f.count("diet_types", {{"dirty", 1}}), 0);
        QVERIFY(!f.session().in_transaction());

        // An unknown id still takes its position.
        svc.set_diet_order({c, 999, a, b});
        // Each id takes its list position plus one: c is 1, the unknown 999 uses up 2, a is 3 and
        // b is 4.
        QCOMPARE(f.diet(c)->sort_order, 1);
        QCOMPARE(f.diet(a)->sort_order, 3);
        QCOMPARE(f.diet(b)->sort_order, 4);
        // Diets left out of the list keep their order and stay clean; only the three changed rows
        // are marked, under one publication.
        QCOMPARE(f.diet(untouched)->sort_order, 7);
        QCOMPARE(f.diet(untouched)->dirty, 0);
        QCOMPARE(f.count("diet_types", {{"dirty", 1}}), 3);
        QCOMPARE(f.scopes(), QStringList{"diets"});
    }

    void update_diet()
    {
        ServicesFixture f;
        const qint64 ward = f.add_diet("KPZ", "P01", false, std::nullopt, 5);
        const qint64 ind = f.add_diet("Kowalski", "Płynna", true, std::nullopt, 2);
        MenuService svc(&f.session());

        // An unknown id returns an empty optional and publishes nothing.
        QVERIFY(!svc.update_diet_type(999, "X", "Y", {}).has_value());
        QCOMPARE(f.scopes(), QStringList{});

        // Group kept: a ward diet is normalised, its order kept.
        auto updated = svc.update_diet_type(ward, "ZOLIM  D02 Lekka", "ignored", QJsonObject{{"fat_max", 60}});
        // A ward diet is split and normalised as on creation, so "ZOLIM  D02 Lekka" becomes
        // "ŻOLiM" and "D02 Lekka" and the passed diet name is dropped.
        QCOMPARE(updated->ward_name, QString("ŻOLiM"));
        QCOMPARE(updated->diet_name, QString("D02 Lekka"));
        // An update keeps sort_order; it is not moved to the end of its group.
        QCOMPARE(updated->sort_order, 5);
        QCOMPARE(updated->is_individual, 0);
        QCOMPARE(f.diet(ward)->get_norms(), (QJsonObject{{"fat_max", 60}}));
        QCOMPARE(f.diet(ward)->dirty, 1);

        // An individual diet keeps names as typed.
        updated = svc.update_diet_type(ind, "KPZ P03 Kowalski", " x ", {});
        // Names of an individual diet are kept exactly as typed.
        QCOMPARE(updated->ward_name, QString("KPZ P03 Kowalski"));
        QCOMPARE(updated->diet_name, QString(" x "));

        // Moved to the ward group: normalised from then on.
        updated = svc.update_diet_type(ind, "KPZ P03 Kowalski", "", {}, false);
        // Passing false moves the diet to the ward group, and it is normalised from then on.
        QCOMPARE(updated->is_individual, 0);
        QCOMPARE(updated->ward_name, QString("KPZ"));
        QCOMPARE(updated->diet_name, QString("P03 Kowalski"));
        // The moved diet keeps its order 2 instead of taking a place at the end of the ward group.
        QCOMPARE(updated->sort_order, 2);
        // Each of the three successful updates publishes once; the failed one did not.
        QCOMPARE(f.scopes(), (QStringList{"diets", "diets", "diets"}));
    }

    void rename_ward_data()
    {
        QTest::addColumn<QString>("old_name");
        QTest::addColumn<QString>("new_name");
        QTest::addColumn<int>("group"); // -1 both, 0 ward, 1 individual
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("wards_after"); // of diets 1..4

        // Diets: 1 "Chirurgia" ward, 2 "Chirurgia" ward, 3 "Chirurgia" individual, 4 "Chirurgia" deleted.
        QTest::newRow("both groups") << "Chirurgia" << "  Chirurgia   Ogólna " << -1 << 3
                                     << QStringList{"Chirurgia Ogólna", "Chirurgia Ogólna", "Chirurgia Ogólna", "Chirurgia"};
        // The group filter limits the rename to ward diets or to individual ones; the deleted diet
        // 4 is never renamed.
        QTest::newRow("ward diets only") << "Chirurgia" << "Ch" << 0 << 2
                                         << QStringList{"Ch", "Ch", "Chirurgia", "Chirurgia"};
        QTest::newRow("individual only") << "Chirurgia" << "Ch" << 1 << 1
                                         << QStringList{"Chirurgia", "Chirurgia", "Ch", "Chirurgia"};
        // A blank new name renames nothing.
        QTest::newRow("blank new name") << "Chirurgia" << "   " << -1 << 0
                                        << QStringList{"Chirurgia", "Chirurgia", "Chirurgia", "Chirurgia"};
        // The old name must match with the same letter case.
        QTest::newRow("other letter case") << "chirurgia" << "X" << -1 << 0
                                           << QStringList{"Chirurgia", "Chirurgia", "Chirurgia", "Chirurgia"};
        // The new name is only trimmed and blank-collapsed, never split into ward and diet as on
        // creation.
        QTest::newRow("not normalised further") << "Chirurgia" << "KPZ P01" << 0 << 2
                                                << QStringList{"KPZ P01", "KPZ P01", "Chirurgia", "Chirurgia"};
        QTest::newRow("sql text stored as text") << "Chirurgia" << "x' OR '1'='1" << 1 << 1
                                                 << QStringList{"Chirurgia", "Chirurgia", "x' OR '1'='1", "Chirurgia"};
    }

    void rename_ward()
    {
        QFETCH(QString, old_name);
        QFETCH(QString, new_name);
        QFETCH(int, group);
        QFETCH(int, changed);
        QFETCH(QStringList, wards_after);
        ServicesFixture f;
        const QList<qint64> diets{f.add_diet("Chirurgia", "P01"), f.add_diet("Chirurgia", "P02"),
                                  f.add_diet("Chirurgia", "Nowak", true),
                                  f.add_diet("Chirurgia", "P03", false, std::nullopt, 0, 1)};
        MenuService svc(&f.session());
        // Maps the group column: below zero means no filter, otherwise true selects individual
        // diets.
        const std::optional<bool> individual = group < 0 ? std::nullopt : std::optional<bool>(group == 1);
        QCOMPARE(svc.rename_ward(old_name, new_name, individual), changed);
        for (int i = 0; i < diets.size(); ++i) {
            const DietType d = *f.diet(diets[i]);
            QCOMPARE(d.ward_name, wards_after[i]);
            // All seeded names are "Chirurgia", so a row that still has it must be clean and a
            // renamed row must be dirty.
            QCOMPARE(d.dirty, d.ward_name == "Chirurgia" ? 0 : 1);
        }
        // A rename publishes once however many rows it changed, and not at all when it changed
        // none.
        QCOMPARE(f.scopes(), changed > 0 ? QStringList{"diets"} : QStringList{});
    }

    void delete_diet_with_its_day_data()
    {
        ServicesFixture f;
        const qint64 doomed = f.add_diet("KPZ", "P01");
        const qint64 kept = f.add_diet("KPZ", "P02");
        const qint64 p = f.add_product("Mleko");
        // Each of two dates gets plan, census, text and sync rows for both diets.
        for (const QString& date : {DAY, DAY2}) {
            for (qint64 d : {doomed, kept}) {
                f.add_plan(date, d, "OBIAD", p, 100);
                f.add_census(date, d, 3, 0);
                f.add_text(date, d, "OBIAD", "Obiad", "Zupa");
                f.add_sync(date, d, 0, 0, 1);
            }
        }
        f.add_correction(DAY, "OBIAD", p, "3 l");
        MenuService svc(&f.session());
        svc.delete_diet_type(doomed);

        for (const char* table : {"menu_plan_products", "daily_diet_census", "menu_dish_texts"}) {
            // Plan, census and text rows of the deleted diet are removed, while the kept diet's
            // rows on both dates remain.
            QCOMPARE(f.count(table, {{"diet_id", doomed}}), 0);
            QCOMPARE(f.count(table, {{"diet_id", kept}}), 2);
        }
        // The correction row is not tied to a diet and survives.
        QCOMPARE(f.count("warehouse_corrections"), 1);
        // Sync rows are kept but tombstoned and marked dirty, not removed.
        QCOMPARE(f.count("day_plan_sync", {{"diet_id", doomed}, {"deleted", 1}, {"dirty", 1}}), 2);
        QCOMPARE(f.count("day_plan_sync", {{"diet_id", kept}, {"deleted", 0}, {"dirty", 0}}), 2);
        // The diet itself is only flagged deleted and dirty, and then drops out of the listing.
        QCOMPARE(f.diet(doomed)->deleted, 1);
        QCOMPARE(f.diet(doomed)->dirty, 1);
        QCOMPARE(f.diet(kept)->deleted, 0);
        QCOMPARE(f.scopes(), QStringList{"diets"});
        QVERIFY(!names(svc.get_all_diets()).contains("KPZ/P01"));
    }

    void caregivers_diet_created_once()
    {
        ServicesFixture f;
        MenuService svc(&f.session());
        const DietType created = svc.get_or_create_caregivers_diet();
        QCOMPARE(created.ward_name, QString("SYSTEM"));
        QCOMPARE(created.diet_name, QString("Opiekunowie"));
        QCOMPARE(created.is_individual, 0);
        // A new caregivers diet gets these fixed default norms.
        QCOMPARE(created.get_norms(), (QJsonObject{{"kcal_min", 2000}, {"kcal_max", 2500}, {"protein_min", 70},
                                                   {"protein_max", 100}}));
        QCOMPARE(created.dirty, 1);
        QCOMPARE(f.scopes(), QStringList{"diets"});

        // A second call finds the existing row, and the scope list keeps its single entry.
        QCOMPARE(svc.get_or_create_caregivers_diet().id, created.id);
        QCOMPARE(f.scopes(), QStringList{"diets"}); // nothing new published
        QCOMPARE(f.count("diet_types"), 1);
        // The caregivers diet never shows in the normal listing.
        QVERIFY(svc.get_all_diets().isEmpty());
    }

    void caregivers_diet_is_the_one_the_repair_keeps()
    {
        ServicesFixture f;
        f.add_diet("SYSTEM", "Opiekunowie", false, QString("ffff"));
        const qint64 first_uid = f.add_diet("SYSTEM", "Opiekunowie", false, QString("aaaa"));
        f.add_diet("SYSTEM", "Opiekunowie", false, QString("0000"), 0, /*deleted*/ 1);
        MenuService svc(&f.session());
        // Of the live duplicates the smallest uid wins, "aaaa" over "ffff"; the deleted "0000" row
        // is not considered, and lookup picks the same row the repair keeps.
        QCOMPARE(svc.get_or_create_caregivers_diet().id, first_uid);
        // The repair returns how many duplicates it merged away, here only "ffff".
        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 1);
        QCOMPARE(f.diet(first_uid)->deleted, 0);
        QCOMPARE(svc.get_or_create_caregivers_diet().id, first_uid);
    }

    void dedupe_merges_into_the_smallest_uid()
    {
        ServicesFixture f;
        // The loser has the smaller id: the uid decides, not the id.
        const qint64 loser = f.add_diet("SYSTEM", "Opiekunowie", false, QString("b2"));
        const qint64 winner = f.add_diet("SYSTEM", "Opiekunowie", false, QString("a1"));
        const qint64 other = f.add_diet("KPZ", "P01");
        const qint64 p = f.add_product("Mleko");

        // Per table, a loser row moves to the winner unless the winner already has a row for the
        // same key, in which case the loser's row is deleted.
        f.add_census(DAY, winner, 10, 1);  // collision in the census: winner's stays
        f.add_census(DAY, loser, 99, 9);
        f.add_census(DAY2, loser, 4, 2);   // only the loser: moves
        f.add_plan(DAY, loser, "OBIAD", p, 120); // the plan table has no collision on DAY: moves
        f.add_text(DAY3, winner, "OBIAD", "W", "w");
        f.add_text(DAY3, loser, "OBIAD", "L", "l"); // collision: deleted
        f.add_census(DAY, other, 5, 0);
        f.add_sync(DAY, loser, 0, 0, 1);
        f.add_sync(DAY2, loser, 0, 0, 1);
        f.add_sync(DAY, winner, 0, 0, 1);
        f.add_sync(DAY3, winner, 0, 1, 1); // tombstoned, revived by the merge

        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 1);
        // The repair commits its own transaction.
        QVERIFY(!f.session().in_transaction());

        // Census: DAY the winner's own, DAY2 moved.
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", loser}}), 0);
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", winner}, {"date", DAY}, {"patient_count", 10}}), 1);
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", winner}, {"date", DAY}}), 1);
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", winner}, {"date", DAY2}, {"patient_count", 4}}), 1);
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", other}}), 1);
        // Plans: moved (each table is compared on its own).
        QCOMPARE(f.count("menu_plan_products", {{"diet_id", winner}, {"date", DAY}}), 1);
        // Texts: collision, the winner's kept.
        QCOMPARE(f.count("menu_dish_texts", {{"diet_id", loser}}), 0);
        QCOMPARE(f.count("menu_dish_texts", {{"diet_id", winner}, {"meal_title", "W"}}), 1);
        QCOMPARE(f.count("menu_dish_texts", {{"diet_id", winner}}), 1);

        // Sync: the loser's aggregates tombstoned, the winner's of every touched date live and dirty.
        QCOMPARE(f.count("day_plan_sync", {{"diet_id", loser}, {"deleted", 1}, {"dirty", 1}}), 2);
        // Every date either diet touched gets a live, dirty winner sync row: DAY2 was only the
        // loser's, and DAY3's tombstone is brought back.
        for (const QString& date : {DAY, DAY2, DAY3}) {
            const auto sync = f.sync_row(date, winner);
            QVERIFY2(sync.has_value(), qPrintable(date));
            QCOMPARE(sync->dirty, 1);
            QCOMPARE(sync->deleted, 0);
        }
        QCOMPARE(f.diet(loser)->deleted, 1);
        QCOMPARE(f.diet(loser)->dirty, 1);
        QCOMPARE(f.diet(winner)->deleted, 0);
        // A diet outside the merge gets no sync row.
        QVERIFY(!f.sync_row(DAY, other).has_value());
        QCOMPARE(f.scopes(), QStringList{}); // the repair publishes nothing
    }

    void dedupe_of_three_with_a_null_uid()
    {
        ServicesFixture f;
        const qint64 b = f.add_diet("SYSTEM", "Opiekunowie", false, QString("0b"));
        // A null uid sorts before any uid string, so this row wins.
        const qint64 nul = f.add_diet("SYSTEM", "Opiekunowie", false, std::nullopt); // sorts first
        const qint64 a = f.add_diet("SYSTEM", "Opiekunowie", false, QString("0a"));
        f.add_census(DAY, a, 1, 0);
        // a is merged before b, so by the time b is merged a's census row already sits on the
        // winner and b's row collides and is deleted.
        f.add_census(DAY, b, 2, 0); // after a's data has moved: collides and goes
        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 2);
        QCOMPARE(f.diet(nul)->deleted, 0);
        QCOMPARE(f.diet(a)->deleted, 1);
        QCOMPARE(f.diet(b)->deleted, 1);
        QCOMPARE(f.count("daily_diet_census", {{"diet_id", nul}, {"patient_count", 1}}), 1);
        QCOMPARE(f.count("daily_diet_census"), 1);
        // After one run no duplicates remain, so a second run merges nothing.
        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 0); // nothing left to merge
    }

    void dedupe_with_nothing_to_merge()
    {
        ServicesFixture f;
        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 0);
        const qint64 only = f.add_diet("SYSTEM", "Opiekunowie", false, QString("x"));
        f.add_diet("SYSTEM", "Opiekunowie", false, QString("a"), 0, /*deleted*/ 1);
        // One live row next to a deleted one is no duplicate, and the live row is not marked
        // dirty.
        QCOMPARE(menu_service::dedupe_caregivers_diets(f.session()), 0);
        QCOMPARE(f.diet(only)->deleted, 0);
        QCOMPARE(f.diet(only)->dirty, 0);
    }
};

QTEST_GUILESS_MAIN(TestMenuDiets)
#include "test_menu_diets.moc"
