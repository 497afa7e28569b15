/*
 * Checks the correction helpers: parse_correction splits a text into a leading non-negative number
 * and the rest as unit, format_correction_number prints a number with a decimal comma and six
 * significant digits, and combine_corrections sums texts whose units match. The parse and format
 * slots test those two steps alone, while the combine slots check whole lists, including when
 * summing is given up and the texts are only joined with " + ".
 */
#include "core/services/corrections.h"

#include <QtTest>

#include <optional>

using namespace vantorelle;

// QTest columns and QFETCH need a registered metatype, so std::optional<double> must be declared
// before it can serve as the expected number.
Q_DECLARE_METATYPE(std::optional<double>)

class TestCorrections : public QObject {
    Q_OBJECT

private slots:
    void parse_correction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("number");
        QTest::addColumn<QString>("unit");

        QTest::newRow("litres") << "3 l" << std::optional<double>(3.0) << "l";
        QTest::newRow("decimal comma, no blank") << "2,5kg" << std::optional<double>(2.5) << "kg";
        QTest::newRow("decimal point") << "0.75 kg" << std::optional<double>(0.75) << "kg";
        QTest::newRow("number only") << "4" << std::optional<double>(4.0) << "";
        QTest::newRow("blanks around") << "  12   szt.  " << std::optional<double>(12.0) << "szt.";
        QTest::newRow("unit of several words") << "2 opak. po 1 kg" << std::optional<double>(2.0) << "opak. po 1 kg";
        QTest::newRow("empty") << "" << std::optional<double>() << "";
        QTest::newRow("null text") << QString() << std::optional<double>() << "";
        QTest::newRow("no leading number") << "  do uzgodnienia " << std::optional<double>() << "do uzgodnienia";
        // A number counts only at the very start after trimming; otherwise there is no number and
        // the whole trimmed text becomes the unit.
        QTest::newRow("number later in the text") << "ok. 3 l" << std::optional<double>() << "ok. 3 l";
        // A comma is read as a decimal separator only when a digit follows, so here the number
        // stops at 3 and ", l" is left as the unit.
        QTest::newRow("comma without digits after it") << "3, l" << std::optional<double>(3.0) << ", l";
        // A minus sign is not read as part of the number, so negative amounts fall back to plain
        // text.
        QTest::newRow("negative is not a number") << "-2 kg" << std::optional<double>() << "-2 kg";
        QTest::newRow("only blanks") << "   " << std::optional<double>() << "";
        // Quotes and semicolons pass through as ordinary unit text after the leading 1.
        QTest::newRow("sql-looking text") << "1'; DROP TABLE products; --" << std::optional<double>(1.0)
                                          << "'; DROP TABLE products; --";
    }

    void parse_correction()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, number);
        QFETCH(QString, unit);
        const auto [parsed_number, parsed_unit] = corrections::parse_correction(text);
        // Presence is compared first so the values are dereferenced only when both sides hold a
        // number.
        QCOMPARE(parsed_number.has_value(), number.has_value());
        if (number.has_value()) {
            QCOMPARE(*parsed_number, *number);
        }
        QCOMPARE(parsed_unit, unit);
    }

    void combine_two_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("result");

        // Units match without regard to case, and the sum takes the first text's spelling of the
        // unit.
        QTest::newRow("like units, other case") << "2 l" << "1 L" << "3 l";
        QTest::newRow("different units") << "2 l" << "500 g" << "2 l + 500 g";
        QTest::newRow("decimal comma sum") << "1,5 kg" << "1 kg" << "2,5 kg";
        // In doubles 0.1 + 0.2 is not exactly 0.3; printing with six significant digits hides
        // that, giving "0,3".
        QTest::newRow("binary fraction noise") << "0,1 kg" << "0,2 kg" << "0,3 kg";
        QTest::newRow("no units") << "3" << "2" << "5";
        QTest::newRow("pieces") << "2 l" << "1 szt." << "2 l + 1 szt.";
        QTest::newRow("text without number") << "2 l" << "do uzgodnienia" << "2 l + do uzgodnienia";
        QTest::newRow("text first") << "wg potrzeb" << "2 l" << "wg potrzeb + 2 l";
        QTest::newRow("blank second is dropped") << "2 l" << "   " << "2 l";
        QTest::newRow("both blank") << "" << " " << "";
        QTest::newRow("first case kept") << "1 KG" << "2 kg" << "3 KG";
        QTest::newRow("six significant digits") << "1,23456 kg" << "1 kg" << "2,23456 kg";
        // 1.1234567 rounded to six significant digits is 1.12346.
        QTest::newRow("rounded to six digits") << "0,1234567 kg" << "1 kg" << "1,12346 kg";
        QTest::newRow("large whole number") << "1500000 g" << "500000 g" << "2000000 g";
        // A bare number and a number with a unit are different groups, so they are joined rather
        // than summed.
        QTest::newRow("unit and no unit") << "2" << "2 l" << "2 + 2 l";
    }

    void combine_two()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, result);
        QCOMPARE(corrections::combine_corrections({first, second}), result);
    }

    void combine_lists_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("result");

        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("single text kept as is") << QStringList{" do uzgodnienia "} << "do uzgodnienia";
        // A single entry is only trimmed, never reparsed, so the trailing zero in "2,50" survives.
        QTest::newRow("single number not reformatted") << QStringList{"2,50 kg"} << "2,50 kg";
        QTest::newRow("groups in order of first occurrence")
            << QStringList{"1 kg", "2 l", "0,5 KG", "1 l"} << "1,5 kg + 3 l";
        QTest::newRow("one text without number joins all unsummed")
            << QStringList{"1 kg", "?", "1 kg"} << "1 kg + ? + 1 kg";
        QTest::newRow("blank entries ignored") << QStringList{"", "1 kg", "  ", "1 kg"} << "2 kg";
    }

    void combine_lists()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, result);
        QCOMPARE(corrections::combine_corrections(texts), result);
    }

    void format_number_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("half") << 2.5 << "2,5";
        QTest::newRow("six digits") << 1234.5678 << "1234,57";
        QTest::newRow("tiny") << 0.3 << "0,3";
        // Unlike the whole 2000000 above, this value needs more than six significant digits, so it
        // is printed in exponent form.
        QTest::newRow("exponent for large fraction") << 1234567.5 << "1,23457e+06";
    }

    void format_number()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(corrections::format_correction_number(value), text);
    }
};

QTEST_GUILESS_MAIN(TestCorrections)
#include "test_corrections.moc"
