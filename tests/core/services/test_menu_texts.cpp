/*
 * Tests MenuService's warehouse corrections and menu dish texts against a fresh ServicesFixture
 * database. Corrections are keyed by meal, product and an optional grid row uid, trimmed on save,
 * dropped when blank, and tracked by a per-date day_correction_sync row published under
 * "day_corrections". Menu texts belong to a date and diet, are trimmed and dropped when both parts
 * are blank, and mark the day_plan_sync aggregate published under "day_plans". Read-back tests
 * show how older or unusual stored rows turn into keys and values.
 */
#include "core/services/menu_service.h"
#include "support/services/services_fixture.h"

#include <QtTest>

using namespace vantorelle;
using testing::ServicesFixture;

namespace {

const QString DAY = QStringLiteral("2026-07-01");
const QString OTHER_DAY = QStringLiteral("2026-07-02");

// pair_key builds the key with no row uid, stored with a null row_uid; row_key ties a correction
// to one grid row.
CorrectionKey pair_key(MealTypeEnum meal, qint64 product)
{
    return CorrectionKey{meal, product, std::nullopt};
}

CorrectionKey row_key(MealTypeEnum meal, qint64 product, const QString& row)
{
    return CorrectionKey{meal, product, row};
}

} // namespace

class TestMenuTexts : public QObject {
    Q_OBJECT

private slots:
    void corrections_round_trip()
    {
        ServicesFixture f;
        const qint64 milk = f.add_product("Mleko");
        const qint64 bread = f.add_product("Chleb");
        f.add_correction(DAY, "OBIAD", bread, "stara");     // replaced
        f.add_correction(OTHER_DAY, "OBIAD", bread, "1 kg"); // other date: kept
        // At publication DAY holds 3 corrections: the three non-blank entries saved, with the old
        // "stara" row replaced and the blank OBIAD entry not written.
        f.set_probe([](db::Session& s) {
            return s.scalar("SELECT COUNT(*) FROM warehouse_corrections WHERE date = ?", {DAY})->toString();
        });
        MenuService svc(&f.session());

        const CorrectionsMap saved{
            {pair_key(MealTypeEnum::SNIADANIE, milk), "  3 l "},
            {row_key(MealTypeEnum::SNIADANIE, milk, "row-1"), "2,5 l"}, // same meal and product, another grid row
            {row_key(MealTypeEnum::OBIAD, bread, "row-2"), "   "},     // blank: no row
            {pair_key(MealTypeEnum::KOLACJA_II, bread), "50% 'więcej'; --"},
        };
        // Values are trimmed ("  3 l " reads back as "3 l"), while quotes, percent signs and SQL
        // punctuation are kept as given.
        svc.save_corrections(DAY, saved);

        const CorrectionsMap read = svc.get_corrections(DAY);
        const CorrectionsMap expected{
            {pair_key(MealTypeEnum::SNIADANIE, milk), "3 l"},
            {row_key(MealTypeEnum::SNIADANIE, milk, "row-1"), "2,5 l"},
            {pair_key(MealTypeEnum::KOLACJA_II, bread), "50% 'więcej'; --"},
        };
        QCOMPARE(read, expected);
        QCOMPARE(f.count("warehouse_corrections", {{"date", DAY}, {"meal_type", "KOLACJA_II"}}), 1);
        // The two pair keys are stored with a null row_uid.
        QCOMPARE(f.count("warehouse_corrections", {{"date", DAY}, {"row_uid", QVariant()}}), 2);
        QCOMPARE(svc.get_corrections(OTHER_DAY).size(), 1);

        QCOMPARE(f.correction_sync_row(DAY)->dirty, 1);
        QCOMPARE(f.correction_sync_row(DAY)->deleted, 0);
        QVERIFY(!f.correction_sync_row(OTHER_DAY).has_value());
        // Corrections never touch the day-plan aggregate.
        QCOMPARE(f.count("day_plan_sync"), 0);
        QCOMPARE(f.scopes(), QStringList{"day_corrections"});
        QCOMPARE(f.published()[0].probe, QString("3"));
    }

    void blank_corrections_still_mark_the_day()
    {
        ServicesFixture f;
        const qint64 milk = f.add_product("Mleko");
        f.add_correction(DAY, "OBIAD", milk, "3 l");
        f.session().exec("INSERT INTO day_correction_sync (date, dirty, deleted) VALUES (?, 0, 1)", {DAY});
        MenuService svc(&f.session());
        // A save of only blank text deletes every correction of the date, yet the day's aggregate
        // is still marked dirty and revived.
        svc.save_corrections(DAY, {{pair_key(MealTypeEnum::OBIAD, milk), "  "}});
        QCOMPARE(f.count("warehouse_corrections"), 0);
        QCOMPARE(f.count("day_correction_sync"), 1);
        QCOMPARE(f.correction_sync_row(DAY)->dirty, 1);
        QCOMPARE(f.correction_sync_row(DAY)->deleted, 0); // revived
        QCOMPARE(f.scopes(), QStringList{"day_corrections"});
    }

    void stored_corrections_read_as_keys()
    {
        // Rows as older releases or other computers left them.
        ServicesFixture f;
        const qint64 milk = f.add_product("Mleko");
        f.add_correction(DAY, "OBIAD", milk, "1 l");
        f.add_correction(DAY, "OBIAD", milk, "2 l");              // later row, same key: wins
        f.add_correction(DAY, "KOLACJA", milk, "4 l", QString("")); // empty row uid: the pair form
        f.add_correction(DAY, "Kolacja", milk, "5 l");             // a display value is not a stored meal
        // A row with NULL text reads back as an empty correction.
        f.session().exec("INSERT INTO warehouse_corrections (date, meal_type, product_id, corrected_text) "
                         "VALUES (?, 'PODWIECZOREK', ?, NULL)",
                         {DAY, milk});
        MenuService svc(&f.session());
        // The "Kolacja" row is absent because only stored meal names map to a key.
        const CorrectionsMap expected{
            {pair_key(MealTypeEnum::OBIAD, milk), "2 l"},
            {pair_key(MealTypeEnum::KOLACJA, milk), "4 l"},
            {pair_key(MealTypeEnum::PODWIECZOREK, milk), ""},
        };
        QCOMPARE(svc.get_corrections(DAY), expected);
    }

    void menu_texts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("dish");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("title_after");
        QTest::addColumn<QString>("dish_after");

        // Title and dish are trimmed; a row is kept when at least one of them is non-blank.
        QTest::newRow("both") << " Obiad " << " Zupa pomidorowa " << true << "Obiad" << "Zupa pomidorowa";
        QTest::newRow("title only") << "Kolacja" << "" << true << "Kolacja" << "";
        QTest::newRow("dish only") << QString() << "Kanapki" << true << "" << "Kanapki";
        QTest::newRow("both blank") << "  " << "\t" << false << "" << "";
        QTest::newRow("both null") << QString() << QString() << false << "" << "";
        QTest::newRow("quotes and percent") << "\"Obiad\" 100%" << "x'); DELETE FROM products; --" << true
                                            << "\"Obiad\" 100%" << "x'); DELETE FROM products; --";
    }

    void menu_texts()
    {
        QFETCH(QString, title);
        QFETCH(QString, dish);
        QFETCH(bool, stored);
        QFETCH(QString, title_after);
        QFETCH(QString, dish_after);
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        const qint64 other = f.add_diet("KPZ", "P02");
        f.add_product("Mleko");
        f.add_text(DAY, diet, "SNIADANIE", "stary", "tekst"); // replaced
        f.add_text(DAY, other, "OBIAD", "inny", "dieta");     // another diet: kept
        // A clean, tombstoned aggregate with selected 0, which the save must mark dirty and
        // revive.
        f.add_sync(DAY, diet, 0, 1, 0);
        MenuService svc(&f.session());

        // Saving only OBIAD replaces diet's SNIADANIE text, and the other diet's text stays.
        svc.save_menu_texts(DAY, diet, {{MealTypeEnum::OBIAD, MenuText{title, dish}}});

        const MenuTextsMap texts = svc.get_menu_texts(DAY, diet);
        if (stored) {
            QCOMPARE(texts, (MenuTextsMap{{MealTypeEnum::OBIAD, MenuText{title_after, dish_after}}}));
        } else {
            QVERIFY(texts.isEmpty());
        }
        QCOMPARE(svc.get_menu_texts(DAY, other).size(), 1);
        // Menu texts travel in the day-plan aggregate.
        const auto sync = f.sync_row(DAY, diet);
        QCOMPARE(sync->dirty, 1);
        QCOMPARE(sync->deleted, 0);
        // The save leaves the choice at its seeded 0, even when no text is stored.
        QCOMPARE(*sync->selected, 0);
        QCOMPARE(f.count("day_correction_sync"), 0);
        QCOMPARE(f.scopes(), QStringList{"day_plans"});
    }

    void menu_text_read_back_rules()
    {
        ServicesFixture f;
        const qint64 diet = f.add_diet("KPZ", "P01");
        f.add_text(DAY, diet, "OBIAD", "pierwszy", "a");
        f.add_text(DAY, diet, "OBIAD", "drugi", "b"); // later row of the same meal wins
        // A row with no title or dish columns reads back as empty strings.
        f.session().exec("INSERT INTO menu_dish_texts (date, diet_id, meal_type) VALUES (?, ?, 'KOLACJA')",
                         {DAY, diet});
        MenuService svc(&f.session());
        const MenuTextsMap expected{{MealTypeEnum::OBIAD, MenuText{"drugi", "b"}},
                                    {MealTypeEnum::KOLACJA, MenuText{"", ""}}};
        QCOMPARE(svc.get_menu_texts(DAY, diet), expected);
        QVERIFY(svc.get_menu_texts(DAY, diet + 1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMenuTexts)
#include "test_menu_texts.moc"
