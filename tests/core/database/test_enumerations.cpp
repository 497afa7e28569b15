// Meals, order blocks and categories, and the sync ids.

#include "core/database/meal_types.h"
#include "core/database/order_constants.h"
#include "core/database/uid.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace vantorelle;

// Registers the enum with Qt's metatype system so it can serve as a QTest data column and be read
// back through QFETCH.
Q_DECLARE_METATYPE(vantorelle::MealTypeEnum)

class TestEnumerations : public QObject {
    Q_OBJECT

private slots:
    void meals_data();
    void meals();
    void meal_lookup_rejects_other_texts_data();
    void meal_lookup_rejects_other_texts();
    void order_blocks();
    void order_categories();
    void uid_format();
};

// One row per meal, in the order expected in ALL_MEAL_TYPES; position is that index, breakfast
// says whether the meal is in BREAKFAST_MEAL_TYPES, and block is the key of the order block
// holding it.
void TestEnumerations::meals_data()
{
    QTest::addColumn<MealTypeEnum>("meal");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("breakfast");
    QTest::addColumn<QString>("block");

    // SN takes the first two meals, OB the next two and KOL the last two, matching the three
    // blocks of two meals each that order_blocks checks.
    QTest::newRow("SNIADANIE") << MealTypeEnum::SNIADANIE << 0 << "SNIADANIE" << "Śniadanie" << true << "SN";
    QTest::newRow("DRUGIE_SNIADANIE") << MealTypeEnum::DRUGIE_SNIADANIE << 1 << "DRUGIE_SNIADANIE" << "II Śniadanie"
                                      << true << "SN";
    QTest::newRow("OBIAD") << MealTypeEnum::OBIAD << 2 << "OBIAD" << "Obiad" << false << "OB";
    QTest::newRow("PODWIECZOREK") << MealTypeEnum::PODWIECZOREK << 3 << "PODWIECZOREK" << "Podwieczorek" << false
                                  << "OB";
    QTest::newRow("KOLACJA") << MealTypeEnum::KOLACJA << 4 << "KOLACJA" << "Kolacja" << false << "KOL";
    QTest::newRow("KOLACJA_II") << MealTypeEnum::KOLACJA_II << 5 << "KOLACJA_II" << "Kolacja II" << false << "KOL";
}

void TestEnumerations::meals()
{
    QFETCH(MealTypeEnum, meal);
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, display);
    QFETCH(bool, breakfast);
    QFETCH(QString, block);

    // Each mapping is checked both ways, the texts from the enum and the enum back from each text,
    // so a wrong entry in either direction fails.
    QCOMPARE(meal_name(meal), name);
    QCOMPARE(meal_display(meal), display);
    QCOMPARE(meal_index(meal), position);
    QCOMPARE(ALL_MEAL_TYPES.at(static_cast<size_t>(position)), meal);
    QCOMPARE(all_meal_names().at(position), name);
    QVERIFY(meal_from_name(name) == meal);
    QVERIFY(meal_from_display(display) == meal);
    QCOMPARE(is_breakfast_meal_type(meal), breakfast);
    // The predicate and the BREAKFAST_MEAL_TYPES list must agree for every meal.
    const bool listed = std::find(BREAKFAST_MEAL_TYPES.begin(), BREAKFAST_MEAL_TYPES.end(), meal)
                        != BREAKFAST_MEAL_TYPES.end();
    QCOMPARE(listed, breakfast);
    QCOMPARE(MEAL_TYPE_TO_BLOCK(meal), block);
    // Every block is scanned: the meal must be in the block whose key matches and in no other, and
    // in_block then shows it is in at least one.
    bool in_block = false;
    for (const OrderBlock& b : ORDER_BLOCKS()) {
        const bool here = std::find(b.meals.begin(), b.meals.end(), meal) != b.meals.end();
        QCOMPARE(here, b.key == block);
        in_block = in_block || here;
    }
    QVERIFY(in_block);
}

void TestEnumerations::meal_lookup_rejects_other_texts_data()
{
    QTest::addColumn<QString>("text");

    // The database stores member names only; a display value is not a name.
    QTest::newRow("display value") << "Kolacja II";
    // Lookup is exact: letter case and surrounding white space are not folded away.
    QTest::newRow("lower case name") << "obiad";
    QTest::newRow("empty") << "";
    QTest::newRow("padded") << " OBIAD";
}

void TestEnumerations::meal_lookup_rejects_other_texts()
{
    QFETCH(QString, text);
    // Each of these texts must give an empty optional, not some default meal.
    QVERIFY(!meal_from_name(text).has_value());
}

void TestEnumerations::order_blocks()
{
    // Keys and blocks come in a fixed order, so the loop can pair index i with the i-th expected
    // label.
    QCOMPARE(ORDER_BLOCK_KEYS(), (QStringList{"SN", "OB", "KOL"}));
    QCOMPARE(ORDER_BLOCKS().size(), size_t(3));
    const QStringList full{"Śniadanie", "Obiad", "Kolacja"};
    const QStringList shortLabels{"ŚN", "OB.", "KOL"};
    for (int i = 0; i < 3; ++i) {
        const OrderBlock& block = ORDER_BLOCKS().at(static_cast<size_t>(i));
        QCOMPARE(block.full_label, full.at(i));
        QCOMPARE(block.short_label, shortLabels.at(i));
        // The short label is also reachable by key, and the map must hold exactly the three keys.
        QCOMPARE(ORDER_BLOCK_SHORT().value(block.key), shortLabels.at(i));
        QCOMPARE(block.meals.size(), size_t(2));
    }
    QCOMPARE(ORDER_BLOCK_SHORT().size(), 3);
}

void TestEnumerations::order_categories()
{
    QCOMPARE(ORDER_CATEGORIES(),
             (QStringList{"MASARNIA", "NABIAŁ", "ARTYKUŁY SYPKIE", "JARZYNY", "DRÓB", "MROŻONKI"}));
    QCOMPARE(UNCATEGORIZED_LABEL, QStringLiteral("BEZ KATEGORII"));
    // The label for products without a category must stay outside the list, so it never reads as a
    // real category.
    QVERIFY(!ORDER_CATEGORIES().contains(UNCATEGORIZED_LABEL));
}

void TestEnumerations::uid_format()
{
    // Version 4 UUID digits: the 13th is the version, the 17th the variant.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"));
    // Each of 2000 uids must have the lowercase, hyphen-free version 4 shape, and the set reaches
    // 2000 only if none repeats.
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString uid = new_uid();
        QVERIFY2(shape.match(uid).hasMatch(), qPrintable(uid));
        seen.insert(uid);
    }
    QCOMPARE(seen.size(), 2000);
}

QTEST_GUILESS_MAIN(TestEnumerations)
#include "test_enumerations.moc"
