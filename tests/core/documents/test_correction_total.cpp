// The warehouse sum: which numbers count, exact decimal addition, and the
// printed form of the sum.

#include "core/documents/correction_total.h"
#include "core/documents/exact_decimal.h"

#include <QtTest>

using namespace vantorelle;
using namespace vantorelle::documents;

namespace {

// Parses a test literal and stops the whole run with qFatal on bad text, so a typo in a data table
// shows up as an abort naming the text rather than as a wrong comparison.
ExactDecimal decimal(const QString& text)
{
    const std::optional<ExactDecimal> value = ExactDecimal::parse(text);
    if (!value.has_value()) {
        qFatal("bad decimal in test: %s", qPrintable(text));
    }
    return *value;
}

} // namespace

class TestCorrectionTotal : public QObject {
    Q_OBJECT

private slots:
    void numeric_total_data()
    {
        QTest::addColumn<QStringList>("texts");
        // expected uses parse notation with a dot, while the input texts use commas and blanks as
        // a user would type them.
        QTest::addColumn<QString>("expected"); // plain notation
        QTest::newRow("units ignored") << QStringList{"3 l", "2,5 kg", "500 g"} << "505.5";
        QTest::newRow("every number of a text") << QStringList{"3 l + 500 g"} << "503";
        QTest::newRow("thousands with a blank") << QStringList{"1 500 g"} << "1500";
        QTest::newRow("thousands with a no-break space") << QStringList{QStringLiteral("1\u00A0500,25 kg")} << "1500.25";
        QTest::newRow("several groups") << QStringList{"1 234 567,5"} << "1234567.5";
        // A blank joins digits only when exactly three follow, so "1 50 g" reads as 1 and 50,
        // giving 51.
        QTest::newRow("group needs three digits") << QStringList{"1 50 g"} << "51";
        QTest::newRow("no number") << QStringList{"do uzgodnienia", ""} << "0";
        // "x2" is skipped because its digit follows a letter, while "opak.3" adds 3, so the total
        // is 3.
        QTest::newRow("digit after a letter") << QStringList{"x2", "opak.3"} << "3";
        QTest::newRow("digit after a Polish letter") << QStringList{QStringLiteral("ł5")} << "0";
        QTest::newRow("digit after underscore") << QStringList{"a_5"} << "0";
        QTest::newRow("signs") << QStringList{"-2 l", "+5 g"} << "3";
        QTest::newRow("sign must touch the digits") << QStringList{"- 2 l"} << "2";
        // The minus follows a digit, so "10-4" reads as 10 and 4, giving 14.
        QTest::newRow("minus after a digit is no sign") << QStringList{"10-4"} << "14";
        QTest::newRow("decimal point or comma") << QStringList{"0.5 kg", "0,25 kg"} << "0.75";
        QTest::newRow("exact tenths") << QStringList{"0,1", "0,2"} << "0.3";
        QTest::newRow("ten tenths") << QStringList(10, QStringLiteral("0,1 kg")) << "1";
        // The exact sum ends in ...123456790, which equals the expected ...12345679. A double
        // keeps only about 16 significant digits and would lose most of this.
        QTest::newRow("beyond double precision")
            << QStringList{"12345678901234567890,123456789 g", "0,000000001 g"} << "12345678901234567890.12345679";
    }
    void numeric_total()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        const ExactDecimal total = correction_numeric_total(texts);
        QVERIFY2(total == decimal(expected), qPrintable(total.to_plain_string()));
    }

    // The overload taking WarehouseEntry values sums their corrected_text: 3 + 2.5 + 500 = 505.5,
    // printed with a comma. An empty vector prints "0".
    void total_of_warehouse_entries()
    {
        std::vector<WarehouseEntry> entries(3);
        entries[0].corrected_text = QStringLiteral("3 l");
        entries[1].corrected_text = QStringLiteral("2,5 kg");
        entries[2].corrected_text = QStringLiteral("500 g");
        QCOMPARE(format_correction_total(correction_numeric_total(entries)), QStringLiteral("505,5"));
        QCOMPARE(format_correction_total(correction_numeric_total(std::vector<WarehouseEntry>{})), QStringLiteral("0"));
    }

    // The printed form uses a comma for the point and a space between thousand groups of the
    // integer part. It drops trailing fraction zeros and writes exponents out. "999.999" shows the
    // fraction digits are never grouped.
    void total_format_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction trimmed") << "2700.50" << "2 700,5";
        QTest::newRow("negative grouped") << "-1500" << "-1 500";
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("zero with fraction") << "0.000" << "0";
        QTest::newRow("whole fraction") << "5.000" << "5";
        QTest::newRow("millions") << "1000000" << "1 000 000";
        QTest::newRow("three digits ungrouped") << "999.999" << "999,999";
        QTest::newRow("small fraction") << "0.10" << "0,1";
        QTest::newRow("negative fraction") << "-0.5" << "-0,5";
        QTest::newRow("exponent written out") << "1E+3" << "1 000";
        QTest::newRow("tiny exponent written out") << "15e-4" << "0,0015";
        QTest::newRow("long number kept") << "12345678901234567890.5" << "12 345 678 901 234 567 890,5";
    }
    void total_format()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(format_correction_total(decimal(value)), expected);
    }

    // format_correction_total also takes a QVariant. Null and unreadable text print "0", text in
    // parse notation such as "12.50" is parsed, and a double is printed in plain digits, so 1e20
    // shows all 21 of them.
    void total_format_of_other_values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QVariant() << "0";
        QTest::newRow("double") << QVariant(2700.5) << "2 700,5";
        QTest::newRow("double tenth") << QVariant(0.1) << "0,1";
        QTest::newRow("large double") << QVariant(1e20) << "100 000 000 000 000 000 000";
        QTest::newRow("integer") << QVariant(-1500) << "-1 500";
        QTest::newRow("text") << QVariant(QStringLiteral("12.50")) << "12,5";
        QTest::newRow("unreadable text") << QVariant(QStringLiteral("dużo")) << "0";
        QTest::newRow("exact decimal") << QVariant::fromValue(decimal(QStringLiteral("2700.50"))) << "2 700,5";
    }
    void total_format_of_other_values()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(format_correction_total(value), expected);
    }

    void decimal_arithmetic_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::newRow("carry across the point") << "0.95" << "0.05" << "1.00";
        QTest::newRow("crossing zero") << "5" << "-7.25" << "-2.25";
        QTest::newRow("cancelling") << "-3.5" << "3.50" << "0";
        QTest::newRow("both negative") << "-1.5" << "-2.75" << "-4.25";
        QTest::newRow("borrow chain") << "1000" << "-0.001" << "999.999";
        QTest::newRow("long carry") << "99999999999999999999" << "1" << "100000000000000000000";
    }
    void decimal_arithmetic()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        // == compares values, not written scale, so the sum 0.95 + 0.05 matches "1.00", and "0"
        // matches a cancelled sum.
        const ExactDecimal result = decimal(a) + decimal(b);
        QVERIFY2(result == decimal(sum), qPrintable(result.to_plain_string()));
        QCOMPARE(decimal(b) + decimal(a), result); // order does not matter
        // The sign is checked against the expected text, so -3.5 + 3.50 must give a zero that is
        // not negative.
        QCOMPARE(result.is_negative(), sum.startsWith(QLatin1Char('-')));
    }

    void decimal_parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("plain");
        QTest::newRow("integer") << "42" << true << "42";
        QTest::newRow("fraction keeps digits") << "1.50" << true << "1.50";
        QTest::newRow("leading point") << ".5" << true << "0.5";
        QTest::newRow("negative") << "-0.25" << true << "-0.25";
        QTest::newRow("exponent") << "2.5e3" << true << "2500";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("sign only") << "-" << false << "";
        QTest::newRow("comma is not a point") << "1,5" << false << "";
        QTest::newRow("two points") << "1.2.3" << false << "";
        QTest::newRow("exponent without digits") << "1e" << false << "";
        QTest::newRow("trailing text") << "12 kg" << false << "";
    }
    void decimal_parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, plain);
        // parse accepts only a whole string in dot notation with an optional sign and exponent, so
        // "1,5" and "12 kg" fail. to_plain_string keeps written fraction digits ("1.50"), adds a
        // leading zero (".5" becomes "0.5") and expands exponents ("2.5e3" becomes "2500").
        const std::optional<ExactDecimal> value = ExactDecimal::parse(text);
        QCOMPARE(value.has_value(), valid);
        if (valid) {
            QCOMPARE(value->to_plain_string(), plain);
        }
    }
};

QTEST_GUILESS_MAIN(TestCorrectionTotal)
#include "test_correction_total.moc"
