/*
 * Table-driven tests of the census summary helpers: group-name normalization, recognition of the
 * purchased-lunches D03 ward, and the card sums computed from per-label totals plus an individual
 * count. No widget is involved, so the test runs without an application object.
 */
#include "gui/planner/census_summaries.h"

#include <QtTest>

using namespace vantorelle;

using LabelTotals = QMap<QString, int>;
// Registering the metatype lets the alias, which avoids a comma inside the macro, serve as a QTest
// data column.
Q_DECLARE_METATYPE(LabelTotals)

class TestCensusSummaries : public QObject {
    Q_OBJECT

private slots:
    // Normalization lowercases, removes diacritics (Ż, Ó and Ś become plain letters), collapses
    // runs of whitespace to single spaces and trims. It also folds compatibility forms such as
    // full-width letters and the fi ligature. A null string becomes empty.
    void normalized_names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("polish marks and case") << QString::fromUtf8("ŻOLiM D01") << "zolim d01";
        QTest::newRow("acute marks") << QString::fromUtf8("Śródmieście Ó") << "srodmiescie o";
        QTest::newRow("whitespace runs") << "  KPZ \t  P01\n2-3  " << "kpz p01 2-3";
        QTest::newRow("compatibility forms") << QString::fromUtf8("ＫＰＺ ﬁ") << "kpz fi";
        QTest::newRow("null") << QString() << "";
    }
    void normalized_names()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(_normalized_group_name(text), expected);
    }

    // A ward counts as D03 only if its whole normalized name equals the normalized target, so a
    // different number or an added word fails. Case, spacing and diacritics do not matter.
    void purchased_d03_ward_data()
    {
        QTest::addColumn<QString>("ward");
        QTest::addColumn<bool>("expected");
        QTest::newRow("as written") << "Wykupione obiady D03" << true;
        QTest::newRow("any case and spacing") << "  wykupione   OBIADY d03 " << true;
        QTest::newRow("with marks") << QString::fromUtf8("Wykupióne obiady D03") << true;
        QTest::newRow("another ward") << "Wykupione obiady D04" << false;
        QTest::newRow("longer name") << "Wykupione obiady D03 bis" << false;
        QTest::newRow("empty") << "" << false;
    }
    void purchased_d03_ward()
    {
        QFETCH(QString, ward);
        QFETCH(bool, expected);
        QCOMPARE(is_purchased_d03_ward(ward), expected);
    }

    // individual is an input, and it is added into total.
    void sums_data()
    {
        QTest::addColumn<LabelTotals>("labels");
        QTest::addColumn<int>("individual");
        QTest::addColumn<int>("kpz");
        QTest::addColumn<int>("zolim");
        QTest::addColumn<int>("caregivers");
        QTest::addColumn<int>("total");

        // Worked row: kpz is 12, from 5 + 7 on the age-marked P01 labels; P02 and Opiekun carry no
        // age marker. zolim is 3 and caregivers is 2 from the Opiekun label. total is 12 + 3 + 2 +
        // 1 = 18.
        QTest::newRow("hospital day")
            << LabelTotals{{"KPZ P01 2-3 lat", 5}, {"KPZ P01 4-9 lat", 7}, {"KPZ P02", 4},
                           {"KPZ Opiekun", 2},     {QString::fromUtf8("ŻOLiM D01"), 3}}
            << 1 << 12 << 3 << 2 << 18;
        // Lower case and doubled spaces still match. The 10-18 group adds 6 to kpz, and the ŻOLiM
        // label with an extra token adds 2 to zolim.
        QTest::newRow("teenagers and lower case")
            << LabelTotals{{"kpz  p03 10-18 lat", 6}, {QString::fromUtf8("żolim 2 D05"), 2}} << 0 << 6 << 2 << 0 << 8;
        // Only the hyphen-minus marks an age group.
        QTest::newRow("en dash does not match")
            << LabelTotals{{QString::fromUtf8("KPZ P01 2–3 lat"), 5}} << 0 << 0 << 0 << 0 << 0;
        // An age marker alone does not count without the KPZ prefix.
        QTest::newRow("age marker outside KPZ")
            << LabelTotals{{"Pediatria 2-3 lat", 4}} << 0 << 0 << 0 << 0 << 0;
        // A KPZ caregivers group with an age marker counts twice.
        QTest::newRow("label in two sums") << LabelTotals{{"KPZ Opiekun 2-3", 3}} << 0 << 3 << 0 << 3 << 6;
        // The D03 label adds to no sum, so total equals the individual count of 2.
        QTest::newRow("purchased lunches count nowhere")
            << LabelTotals{{"Wykupione obiady D03 Obiad", 9}} << 2 << 0 << 0 << 0 << 2;
        QTest::newRow("nothing") << LabelTotals{} << 0 << 0 << 0 << 0 << 0;
    }
    void sums()
    {
        QFETCH(LabelTotals, labels);
        QFETCH(int, individual);
        // individual is passed in, not checked, since it is only an input.
        const CensusSummaries got = calculate_census_summaries(labels, individual);
        QTEST(got.kpz, "kpz");
        QTEST(got.zolim, "zolim");
        QTEST(got.caregivers, "caregivers");
        QTEST(got.total, "total");
    }
};

QTEST_APPLESS_MAIN(TestCensusSummaries)
#include "test_census_summaries.moc"
