/*
 * Tests csv_reader from bytes to records. parse splits text on a given delimiter with CSV quoting,
 * and sniff_delimiter picks a delimiter from a sample or reports none. read_text chains the two,
 * sniffing only the first SNIFF_SAMPLE_CHARS characters and falling back to semicolons when
 * undecided. decode_utf8 and decode_text turn bytes into text; the latter falls back to
 * Windows-1250, and both throw CsvReadError for input they refuse. read_file applies decoding and
 * reading to a path and can report the encoding it used.
 */
#include "core/services/csv_reader.h"
#include "support/test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantorelle;

using Records = QList<QStringList>;
// Lets a list of string lists serve as a QTest data column for the expected records.
Q_DECLARE_METATYPE(Records)

namespace {

// Returns the path of the written file, or an empty string if the file could not be opened or not
// every byte was written.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// A sample of `lines` records of `fields` fields of `width` characters,
// joined by the delimiter.
QString table_text(QChar delimiter, int lines, int fields, int width)
{
    QString text;
    for (int line = 0; line < lines; ++line) {
        QStringList cells;
        for (int f = 0; f < fields; ++f) {
            cells.append(QString(width, QChar(u'a' + (line + f) % 26)));
        }
        text += cells.join(delimiter) + u'\n';
    }
    return text;
}

} // namespace

class TestCsvReader : public QObject {
    Q_OBJECT

private slots:
    // Rules pinned here: blank lines give no record, but a line holding only the delimiter gives
    // two empty fields, and blanks are kept. A quote inside an unquoted field is literal, text
    // after a closing quote is appended, and an unclosed quote swallows the rest of the text, line
    // breaks included. CRLF inside quotes becomes LF.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<Records>("expected");

        QTest::newRow("semicolons") << "Nazwa;Kcal\nMleko;61\n" << ";"
                                    << Records{{"Nazwa", "Kcal"}, {"Mleko", "61"}};
        QTest::newRow("commas") << "a,b\n1,2" << "," << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("tabs") << "a\tb\n1\t2\n" << "\t" << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("other delimiter is text") << "a,b;c\n" << ";" << Records{{"a,b", "c"}};
        QTest::newRow("quoted delimiter") << "\"Ser; żółty\";356\n" << ";" << Records{{"Ser; żółty", "356"}};
        QTest::newRow("doubled quotes") << "\"Ser \"\"Gouda\"\"\";356\n" << ";"
                                        << Records{{"Ser \"Gouda\"", "356"}};
        QTest::newRow("line break in quotes") << "\"Pietruszka\nkorzeń\";55\nMarchew;41\n" << ";"
                                              << Records{{"Pietruszka\nkorzeń", "55"}, {"Marchew", "41"}};
        QTest::newRow("CRLF in quotes kept as LF") << "\"a\r\nb\";1\r\n" << ";" << Records{{"a\nb", "1"}};
        QTest::newRow("CRLF line ends") << "a;b\r\n1;2\r\n" << ";" << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("CR line ends") << "a;b\r1;2\r" << ";" << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("blank lines give no record") << "a;b\n\n\r\n1;2\n\n" << ";" << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("empty and trailing fields") << "a;;c;\n" << ";" << Records{{"a", "", "c", ""}};
        QTest::newRow("line of one delimiter") << ";\n" << ";" << Records{{"", ""}};
        QTest::newRow("blanks kept") << "  a ; b  \n" << ";" << Records{{"  a ", " b  "}};
        QTest::newRow("quote inside unquoted field") << "Ekran 5\" cali;1\n" << ";" << Records{{"Ekran 5\" cali", "1"}};
        QTest::newRow("text after closing quote") << "\"ab\"c;d\n" << ";" << Records{{"abc", "d"}};
        QTest::newRow("empty quoted field") << "\"\";x\n" << ";" << Records{{"", "x"}};
        QTest::newRow("quote left open keeps the rest") << "a;\"bc\nd" << ";" << Records{{"a", "bc\nd"}};
        QTest::newRow("no final line break") << "a;b" << ";" << Records{{"a", "b"}};
        QTest::newRow("empty text") << "" << ";" << Records{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(Records, expected);
        QCOMPARE(csv_reader::parse(text, delimiter.at(0)), expected);
    }

    // In these cases a delimiter is chosen when its count stays the same on every sampled line,
    // and delimiters inside quotes do not count. When comma and semicolon are equally consistent,
    // as in "a,b;c\n1,2;3", the comma wins. A single column or lines that disagree give no
    // delimiter.
    void sniff_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("expected"); // empty: undecided

        QTest::newRow("semicolons with decimal commas")
            << "Nazwa;Kcal;Białko (g)\nMleko 3,2%;61;3,2\nSer;356;25,5\nJogurt;60;4,1\n" << ";";
        QTest::newRow("every row with decimal commas")
            << "Nazwa;Kcal;Białko (g)\nMleko;61,5;3,2\nSer;356,1;25,5\nJogurt;60,2;4,1\n" << ";";
        QTest::newRow("commas") << "Kod,Nazwa,Kcal\n1,Jabłko,52\n2,Gruszka,57\n" << ",";
        QTest::newRow("tabs") << "Nazwa\tKcal\nMarchew\t41\nBurak\t43\n" << "\t";
        QTest::newRow("commas with quoted semicolons") << "a,b\n\"x;y;z\",1\n\"p;q\",2\n" << ",";
        QTest::newRow("semicolons with quoted commas") << "a;b\n\"x, y\";1\n\"p, q, r\";2\n" << ";";
        QTest::newRow("header only") << "Nazwa;Kcal;Woda" << ";";
        QTest::newRow("equally consistent: comma preferred") << "a,b;c\n1,2;3\n" << ",";
        QTest::newRow("single column") << "Nazwa\nMleko\nSer\n" << "";
        QTest::newRow("no consistent delimiter") << "a;b;c\n1,2\nx\ty\tz\tw\n" << "";
        QTest::newRow("empty sample") << "" << "";
    }

    void sniff()
    {
        QFETCH(QString, sample);
        QFETCH(QString, expected);
        const std::optional<QChar> delimiter = csv_reader::sniff_delimiter(sample);
        if (expected.isEmpty()) {
            QVERIFY(!delimiter.has_value());
        } else {
            QVERIFY(delimiter.has_value());
            QCOMPARE(*delimiter, expected.at(0));
        }
    }

    void undecidedSniffFallsBackToSemicolon()
    {
        // The comma count changes from 0 to 2, so the sniff is undecided. The semicolon fallback
        // leaves "Mleko, 3,2%" as one field.
        const Records records = csv_reader::read_text(QStringLiteral("Nazwa\nMleko, 3,2%\n"));
        QCOMPARE(records, (Records{{"Nazwa"}, {"Mleko, 3,2%"}}));
        // Semicolons split the rows even though the sniffer could not decide.
        QCOMPARE(csv_reader::read_text(QStringLiteral("Nazwa;Kcal\nMleko\nSer;1;2;3\n")).at(0),
                 (QStringList{"Nazwa", "Kcal"}));
    }

    void onlyTheStartOfTheTextIsSniffed()
    {
        // The first 2048 characters use semicolons consistently; what comes
        // after cannot change the decision.
        QString text = table_text(u';', 60, 3, 15);
        QVERIFY(text.size() > csv_reader::SNIFF_SAMPLE_CHARS);
        // Sniffed over the whole text, the commas would win.
        text += table_text(u',', 2000, 4, 3);
        const Records records = csv_reader::read_text(text);
        QCOMPARE(records.size(), 2060);
        QCOMPARE(records.first().size(), 3);
        QCOMPARE(records.last().size(), 1);
    }

    void lineCutOffAtTheSampleEndDoesNotSpoilTheSniff()
    {
        // Long comma rows: the sample holds two whole lines and part of a
        // third, which has fewer commas than the others.
        const QString text = table_text(u',', 4, 8, 110);
        QVERIFY(text.indexOf(u'\n', 2 * 900) > csv_reader::SNIFF_SAMPLE_CHARS);
        const Records records = csv_reader::read_text(text);
        QCOMPARE(records.size(), 4);
        // The last row splits into all eight fields, so commas were still chosen despite the cut
        // line.
        QCOMPARE(records.at(3).size(), 8);
    }

    void decodeUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("Bia\xc5\x82ko") << QStringLiteral("Białko");
        // A leading byte-order mark is dropped, and one on its own gives empty text.
        QTest::newRow("byte-order mark skipped") << QByteArray("\xef\xbb\xbfNazwa") << QStringLiteral("Nazwa");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only a byte-order mark") << QByteArray("\xef\xbb\xbf") << QString();
    }

    void decodeUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(csv_reader::decode_utf8(bytes), expected);
    }

    // Each row must make decode_utf8 throw, whether the bad sequence sits in the middle or at the
    // very end.
    void notUtf8IsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("windows-1250") << QByteArray("Nazwa;Bia\xb3ko\n\xafurek;1\n");
        QTest::newRow("latin-1 in the last line") << QByteArray("Nazwa\nCr\xe8me\n");
        QTest::newRow("cut multi-byte sequence at the end") << QByteArray("Nazwa\nJab\xc5");
        QTest::newRow("overlong encoding") << QByteArray("a\xc0\xaf");
        // The explicit length 6 keeps the embedded NUL bytes, where the plain char-pointer
        // constructor would stop at the first one.
        QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xff\xfeN\0a\0", 6);
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80");
    }

    void notUtf8IsRefused()
    {
        QFETCH(QByteArray, bytes);
        try {
            csv_reader::decode_utf8(bytes);
            QFAIL("decoded bytes that are not UTF-8");
        } catch (const CsvReadError& error) {
            QCOMPARE(error.message(), QStringLiteral("Plik CSV nie jest zapisany w kodowaniu UTF-8."));
            // what() carries the same message, encoded as UTF-8 bytes.
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
    }

    // decode_text tries UTF-8 first, and pure ASCII is reported as UTF-8. Only bytes that fail
    // UTF-8 are read as Windows-1250, and the result records which encoding was used.
    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("windows_1250");

        QTest::newRow("UTF-8") << QByteArray("Bia\xc5\x82ko;\xc5\xbburek") << QStringLiteral("Białko;Żurek") << false;
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xef\xbb\xbf\xc5\x81ubin") << QStringLiteral("Łubin") << false;
        QTest::newRow("ASCII stays UTF-8") << QByteArray("Nazwa;Kcal\n") << QStringLiteral("Nazwa;Kcal\n") << false;
        QTest::newRow("Polish Excel")
            << QByteArray("Nazwa;Bia\xb3ko\r\n\xafurek;1\r\n") << QStringLiteral("Nazwa;Białko\r\nŻurek;1\r\n") << true;
        QTest::newRow("every Polish letter")
            << QByteArray("\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf \xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf")
            << QStringLiteral("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ") << true;
        QTest::newRow("typographic quotes, dash, degree")
            << QByteArray("\x84Mi\xf3" "d\x94 \x96 5 \xb0" "C") << QStringLiteral("„Miód” – 5 °C") << true;
    }

    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(bool, windows_1250);
        const csv_reader::DecodedText decoded = csv_reader::decode_text(bytes);
        QCOMPARE(decoded.text, expected);
        QCOMPARE(decoded.encoding == csv_reader::TextEncoding::Windows1250, windows_1250);
    }

    // Bytes that are neither valid UTF-8 nor plausible Windows-1250 text are refused with the same
    // UTF-8 message. A byte-order mark followed by broken UTF-8 is refused too, rather than read
    // as Windows-1250.
    void implausibleTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte left undefined") << QByteArray("Nazwa\n\x81" "ab\n");
        QTest::newRow("control byte") << QByteArray("Nazwa\x01\xb3ka\n");
        QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xff\xfeN\0a\0", 6);
        QTest::newRow("UTF-16 without byte-order mark") << QByteArray("N\0a\0\xb3\0", 6);
        QTest::newRow("lone letter between digits") << QByteArray("Cena 5\xe6 10\n");
        QTest::newRow("symbol squeezed between letters") << QByteArray("Cr\xa9" "me\n");
        QTest::newRow("cut UTF-8 after a byte-order mark") << QByteArray("\xef\xbb\xbfJab\xc5");
    }

    void implausibleTextIsRefused()
    {
        QFETCH(QByteArray, bytes);
        try {
            const csv_reader::DecodedText decoded = csv_reader::decode_text(bytes);
            QFAIL(qPrintable(QStringLiteral("decoded as %1").arg(decoded.text)));
        } catch (const CsvReadError& error) {
            QCOMPARE(error.message(), QStringLiteral("Plik CSV nie jest zapisany w kodowaniu UTF-8."));
        }
    }

    void readFileTellsTheEncoding()
    {
        // The start value is overwritten, first with Windows1250 and then with Utf8, which shows
        // read_file writes the encoding on each call.
        csv_reader::TextEncoding encoding = csv_reader::TextEncoding::Utf8;
        QCOMPARE(csv_reader::read_file(testing::test_data_path("import/products_cp1250.csv"), &encoding),
                 (Records{{"Nazwa", "Kcal", "Białko (g)"}, {"Żurek", "45", "1,2"}}));
        QCOMPARE(encoding, csv_reader::TextEncoding::Windows1250);
        QCOMPARE(csv_reader::read_file(testing::test_data_path("import/products_semicolon_bom.csv"), &encoding).size(), 3);
        QCOMPARE(encoding, csv_reader::TextEncoding::Utf8);
    }

    void readFixtureFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Records>("expected");
        QTest::newRow("semicolons, BOM, CRLF, quotes")
            << "import/products_semicolon_bom.csv"
            << Records{{"Nazwa", "Kcal", "Białko (g)"}, {"Mleko 3,2%", "61", "3,2"}, {"Ser \"Gouda\"; plastry", "356", "25,5"}};
        QTest::newRow("commas with a quoted comma")
            << "import/products_comma.csv"
            << Records{{"Kod", "Nazwa", "Kcal"}, {"1001", "Jabłko, czerwone", "52"}, {"1002", "Gruszka", "57"}};
        QTest::newRow("tabs with a line break in quotes")
            << "import/products_tab.csv"
            << Records{{"Nazwa", "Kcal", "Woda"}, {"Marchew", "41", "88,3"}, {"Pietruszka\nkorzeń", "55", "80"}};
    }

    void readFixtureFiles()
    {
        QFETCH(QString, file);
        QFETCH(Records, expected);
        QCOMPARE(csv_reader::read_file(testing::test_data_path(file)), expected);
    }

    void readFileErrors()
    {
        QTemporaryDir dir;
        // Returns an empty string when the thrown message contains the fragment, the message
        // itself otherwise, and "no error" when nothing was thrown, so a failed QCOMPARE shows
        // what happened.
        const auto expect_error = [](const QString& path, const QString& fragment) {
            try {
                csv_reader::read_file(path);
                return QStringLiteral("no error");
            } catch (const CsvReadError& error) {
                return error.message().contains(fragment) ? QString() : error.message();
            }
        };
        // Neither UTF-8 nor anything Windows-1250 would hold: the refusal of old.
        const QString binary = write_file(dir, "binarny.csv", QByteArray("Nazwa;Kcal\n\x81\x02\xff;1\n", 16));
        QCOMPARE(expect_error(binary, "UTF-8"), QString());
        // A missing file and a directory both fail with the same read message.
        QCOMPARE(expect_error(dir.filePath("brak.csv"), "Nie można odczytać pliku"), QString());
        QCOMPARE(expect_error(dir.path(), "Nie można odczytać pliku"), QString());
        const QString empty = write_file(dir, "pusty.csv", QByteArray());
        // An empty file is not an error; it simply gives no records.
        QCOMPARE(csv_reader::read_file(empty), Records{});
    }
};

QTEST_GUILESS_MAIN(TestCsvReader)
#include "test_csv_reader.moc"
