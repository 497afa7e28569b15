// The Polish plural rule behind every "count + noun" text of the interface.

#include "core/shell/polish_plural.h"

#include <QtTest>

using namespace vantorelle;

// Checks polish_plural::count_text against a table of counts for three nouns, so each row fixes
// the form chosen for one number across all three at once.
class TestPolishPlural : public QObject {
    Q_OBJECT

private slots:
    void forms_follow_the_polish_rule_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("diets");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("persons");
        // Zero takes the third ("many") form, like 5 and 11, not a form of its own.
        QTest::newRow("0") << qint64(0) << "0 diet" << "0 plików" << "0 osób";
        QTest::newRow("1") << qint64(1) << "1 dieta" << "1 plik" << "1 osoba";
        QTest::newRow("2") << qint64(2) << "2 diety" << "2 pliki" << "2 osoby";
        QTest::newRow("4") << qint64(4) << "4 diety" << "4 pliki" << "4 osoby";
        QTest::newRow("5") << qint64(5) << "5 diet" << "5 plików" << "5 osób";
        QTest::newRow("11") << qint64(11) << "11 diet" << "11 plików" << "11 osób";
        QTest::newRow("12") << qint64(12) << "12 diet" << "12 plików" << "12 osób";
        QTest::newRow("14") << qint64(14) << "14 diet" << "14 plików" << "14 osób";
        QTest::newRow("21") << qint64(21) << "21 diet" << "21 plików" << "21 osób";
        QTest::newRow("22") << qint64(22) << "22 diety" << "22 pliki" << "22 osoby";
        QTest::newRow("24") << qint64(24) << "24 diety" << "24 pliki" << "24 osoby";
        QTest::newRow("25") << qint64(25) << "25 diet" << "25 plików" << "25 osób";
        // Only a count of exactly 1 (or -1) takes the first form: 21 and 101 end in 1 but take the
        // third form.
        QTest::newRow("101") << qint64(101) << "101 diet" << "101 plików" << "101 osób";
        QTest::newRow("102") << qint64(102) << "102 diety" << "102 pliki" << "102 osoby";
        // Counts whose last two digits are 12 to 14 take the third form even though they end in 2
        // to 4, as 112 and 1013 do here; 22, 102 and 1023 take the second.
        QTest::newRow("112") << qint64(112) << "112 diet" << "112 plików" << "112 osób";
        QTest::newRow("1013") << qint64(1013) << "1013 diet" << "1013 plików" << "1013 osób";
        QTest::newRow("1023") << qint64(1023) << "1023 diety" << "1023 pliki" << "1023 osoby";
        // Negative counts choose the form their absolute value would (-1 gives "dieta", -3 gives
        // "diety"), while the text keeps the minus sign.
        QTest::newRow("-1") << qint64(-1) << "-1 dieta" << "-1 plik" << "-1 osoba";
        QTest::newRow("-3") << qint64(-3) << "-3 diety" << "-3 pliki" << "-3 osoby";
    }
    void forms_follow_the_polish_rule()
    {
        QFETCH(qint64, count);
        QFETCH(QString, diets);
        QFETCH(QString, files);
        QFETCH(QString, persons);
        using polish_plural::count_text;
        // Forms are passed in the order one, few (2 to 4), many; the expected result is the
        // number, a space and the chosen form.
        QCOMPARE(count_text(count, QStringLiteral("dieta"), QStringLiteral("diety"), QStringLiteral("diet")), diets);
        QCOMPARE(count_text(count, QStringLiteral("plik"), QStringLiteral("pliki"), QStringLiteral("plików")), files);
        QCOMPARE(count_text(count, QStringLiteral("osoba"), QStringLiteral("osoby"), QStringLiteral("osób")), persons);
    }
};

// Creates the application object Qt Test needs and runs the private slots, each test once per row
// of its _data table.
QTEST_MAIN(TestPolishPlural)
#include "test_polish_plural.moc"
