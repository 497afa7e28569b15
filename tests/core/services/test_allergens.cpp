// Reading, writing, uniting and searching product allergens: the stored text
// must survive files, other installations and hand typing unchanged in
// meaning.

#include "core/services/allergens.h"

#include <QtTest>

using namespace vantorelle;

// Table-driven checks of the allergens helpers: the normalize rows run through one shared slot,
// then recognition, union and search are checked on their own.
class TestAllergens : public QObject {
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << "" << "";
        QTest::newRow("only separators and blanks") << " ,; \n" << "";
        QTest::newRow("stored form is kept") << "Gluten, Mleko, kiwi" << "Gluten, Mleko, kiwi";
        // Known allergens come back in the fixed order of EU_ALLERGENS, not the order typed, and
        // with its spelling, so "mleko, gluten, seler" becomes "Gluten, Mleko, Seler".
        QTest::newRow("imported lower case, fixed order") << "mleko, gluten, seler" << "Gluten, Mleko, Seler";
        QTest::newRow("case and diacritics ignored") << "LUBIN; Mieczaki;dwutlenek SIARKI"
                                                     << "Dwutlenek siarki i siarczyny, Łubin, Mięczaki";
        // Only the leading allergen name counts; the bracketed grain and nut lists and the
        // trailing wording add nothing to the result.
        QTest::newRow("regulation wording") << "Zboża zawierające gluten (pszenica, żyto)\nOrzeszki ziemne (arachidowe) i produkty pochodne."
                                            << "Gluten, Orzeszki ziemne";
        QTest::newRow("variants and English") << "laktoza; eggs; musztarda; SO2" << "Jaja, Mleko, Gorczyca, Dwutlenek siarki i siarczyny";
        // Peanuts and tree nuts are separate entries, and the peanut entry sorts first here.
        QTest::newRow("peanuts are not tree nuts") << "orzechy, orzeszki ziemne" << "Orzeszki ziemne, Orzechy";
        QTest::newRow("joined names") << "mleko i jaja" << "Jaja, Mleko";
        // A joined entry is split only when every part is recognised; one unknown part keeps the
        // whole entry as free text.
        QTest::newRow("joined with an unknown part stays text") << "mleko i kiwi" << "mleko i kiwi";
        // Repeats are dropped without regard to case, and free text after the known names keeps
        // the spelling of its first occurrence.
        QTest::newRow("repeats count once") << "Mleko, mleko, MLEKO, kiwi, Kiwi" << "Mleko, kiwi";
        // Free text is trimmed and inner runs of blanks collapse to one, but its case is kept.
        QTest::newRow("free text as written") << "  kiwi  złote ,gryka" << "kiwi złote, gryka";
    }

    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(allergens::normalize(text), expected);
        // The stored form reads back as itself.
        QCOMPARE(allergens::normalize(expected), expected);
    }

    void everyNameIsRecognisedInItsOwnPlace()
    {
        const QStringList& names = allergens::EU_ALLERGENS();
        // The list has exactly 14 names, and recognise returns an index into it, so the loop also
        // checks that each name maps back to its own position and that letter case is ignored.
        QCOMPARE(names.size(), 14);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(allergens::recognise(names[i]), i);
            QCOMPARE(allergens::recognise(names[i].toUpper()), i);
        }
        QCOMPARE(allergens::recognise(QStringLiteral("kiwi")), -1);
    }

    void unionOfProducts()
    {
        const allergens::AllergenSet set = allergens::unite(
            {QStringLiteral("mleko, kiwi"), QString(), QStringLiteral("Gluten, Mleko"), QStringLiteral("KIWI, seler")});
        // Known names are ordered by list position, free text follows, and "kiwi" and "KIWI" count
        // once with the first spelling; the null entry adds nothing.
        QCOMPARE(set.names(), (QStringList{"Gluten", "Mleko", "Seler", "kiwi"}));
        QVERIFY(allergens::unite({QString(), QStringLiteral(" ")}).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        QTest::newRow("part of a name") << "mleko, gluten" << "glut" << true;
        QTest::newRow("without diacritics") << "Łubin" << "lubin" << true;
        QTest::newRow("a variant names the allergen") << "Mleko" << "laktoza" << true;
        QTest::newRow("free text") << "kiwi" << "KIW" << true;
        // A blank query matches any text, even empty text, while a real query never matches text
        // without allergens.
        QTest::newRow("blank query") << "" << "  " << true;
        QTest::newRow("absent allergen") << "Gluten" << "mleko" << false;
        QTest::newRow("no allergens") << "" << "seler" << false;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(allergens::matches_query(text, query), found);
    }
};

QTEST_GUILESS_MAIN(TestAllergens)
#include "test_allergens.moc"
