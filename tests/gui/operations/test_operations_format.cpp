/*
 * Table-driven Qt tests fix the Polish number and date formatting used by the operations screens.
 * They cover the census total's noun form, gram amounts with blank-grouped thousands and a comma
 * decimal mark, ISO dates shown as day.month.year, and quantity texts whose numbers are regrouped
 * while units and free text stay. QTest feeds each row of a *_data slot into the slot of the same
 * name without the suffix, which fetches the columns and compares.
 */
#include "gui/operations/census_block.h"
#include "gui/operations/operations_format.h"
#include "gui/operations/operations_view.h"

#include <QtTest>

#include <limits>
#include <optional>

using namespace vantorelle;

class TestOperationsFormat : public QObject {
    Q_OBJECT

private slots:
    // The census block's total: one patient reads "1 pacjent", every other
    // count "pacjentów" ("2 pacjentów", the form used with numerals).
    void census_total_follows_the_count_data()
    {
        // Rows 21 and 32 check that counts ending in 1 or 2 still take "pacjentów"; only exactly
        // one takes the singular.
        QTest::addColumn<int>("patients");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0 pacjentów";
        QTest::newRow("one") << 1 << "1 pacjent";
        QTest::newRow("two") << 2 << "2 pacjentów";
        QTest::newRow("twenty-one") << 21 << "21 pacjentów";
        QTest::newRow("thirty-two") << 32 << "32 pacjentów";
    }
    void census_total_follows_the_count()
    {
        QFETCH(int, patients);
        // Only patient_total is set and the rest of the overview stays default-constructed, so
        // these rows tie the text to that field alone.
        CensusOverview overview;
        overview.patient_total = patients;
        QTEST(operations::CensusBlock::total_text(overview), "text");
    }
    void grams_data()
    {
        // Values go in as QVariant so that one row can carry no value at all.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integral grouped") << QVariant(2700.0) << "2 700 g";
        QTest::newRow("fraction") << QVariant(2700.5) << "2 700,5 g";
        // Two decimals are kept after rounding: 1234567.456 becomes ",46", and 999.999 rounds up
        // to 1 000 with no decimal part left.
        QTest::newRow("two decimals rounded") << QVariant(1234567.456) << "1 234 567,46 g";
        QTest::newRow("rounds to integral") << QVariant(999.999) << "1 000 g";
        QTest::newRow("small") << QVariant(10.5) << "10,5 g";
        QTest::newRow("zero") << QVariant(0.0) << "0 g";
        QTest::newRow("null counts as zero") << QVariant() << "0 g";
        QTest::newRow("negative") << QVariant(-1500.25) << "-1 500,25 g";
    }
    void grams()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // An invalid QVariant becomes std::nullopt, which must print as "0 g"; any other value is
        // passed as its double.
        const std::optional<double> grams = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        // The free function and the view's static helper are held to the same outputs, so a change
        // to one must be matched in the other.
        QCOMPARE(operations_format::_fmt_grams(grams), expected);
        QCOMPARE(OperationsView::_fmt_grams(grams), expected);
    }

    void day_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Only a valid yyyy-MM-dd date is rewritten to dd.MM.yyyy; an impossible date such as 30
        // February, text in another format and the empty string come back unchanged.
        QTest::newRow("date") << "2026-03-02" << "02.03.2026";
        QTest::newRow("leap day") << "2028-02-29" << "29.02.2028";
        QTest::newRow("impossible date") << "2026-02-30" << "2026-02-30";
        QTest::newRow("other format") << "02.03.2026" << "02.03.2026";
        QTest::newRow("empty") << "" << "";
    }
    void day()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OperationsView::_fmt_day(text), expected);
    }

    void quantity_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An integral number gets blanks every three digits. A fraction gets a comma, loses
        // trailing zeros and keeps its integral part ungrouped (12345.67 becomes 12345,67). A zero
        // fraction makes the number integral, and a unit glued to digits gets a blank before it.
        QTest::newRow("grouped with unit") << "1500 g + 3 l" << "1 500 g + 3 l";
        QTest::newRow("fraction keeps typed digits") << "2.50 kg" << "2,5 kg";
        QTest::newRow("comma fraction") << "1,5 l" << "1,5 l";
        QTest::newRow("fraction not grouped") << "12345.67 g" << "12345,67 g";
        QTest::newRow("zero fraction is integral") << "1500.00 g" << "1 500 g";
        QTest::newRow("no blank before unit") << "2700g" << "2 700 g";
        QTest::newRow("number without unit") << "1234567" << "1 234 567";
        QTest::newRow("leading zeros") << "007 szt." << "7 szt.";
        // The expected text keeps all twenty digits, which a round trip through double could not,
        // so grouping must work on the digits as typed.
        QTest::newRow("digits beyond double precision") << "12345678901234567890 g" << "12 345 678 901 234 567 890 g";
        // Only " + " with blanks around it splits parts, and each part is trimmed. "1000g+2l" is
        // one part whose leading number is formatted while the rest is kept; a leading minus or a
        // part like "2 Opak. 500g" stays as typed.
        QTest::newRow("text part trimmed") << "  do uzgodnienia  + 3000 ml" << "do uzgodnienia + 3 000 ml";
        QTest::newRow("unit typed as is") << "2 Opak. 500g" << "2 Opak. 500g";
        QTest::newRow("already grouped stays") << "1 500 g" << "1 500 g";
        QTest::newRow("sign is not a number") << "-5 kg" << "-5 kg";
        QTest::newRow("plus without blanks is one part") << "1000g+2l" << "1 000 g+2l";
        QTest::newRow("empty") << "" << "";
    }
    void quantity_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OperationsView::_fmt_quantity_text(text), expected);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a core application, so the formatters are exercised
// without any widgets.
QTEST_GUILESS_MAIN(TestOperationsFormat)
#include "test_operations_format.moc"
