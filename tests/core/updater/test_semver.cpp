/*
 * Checks the updater's version type: parsing text into major, minor, patch, prerelease and build
 * parts, refusing malformed text, the constructor's own checks, precedence ordering, and the
 * is_newer_version and coerce_semver helpers. Each slot ending in _data fills QtTest rows, and the
 * slot of the same name without the suffix then runs once per row, reading the columns back with
 * QFETCH. Every accepted text must round-trip through to_string unchanged. Build metadata is kept
 * in the text but must be ignored by equality, hashing and ordering.
 */
#include "core/updater/semver.h"
#include "core/updater/updater_errors.h"

#include <QSet>
#include <QtTest>

using namespace vantorelle;
using namespace vantorelle::updater;

class TestSemVer : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls each _data slot first and then runs its partner slot once per row it added;
    // slots without a _data partner run once.
    void parses_valid_versions_data();
    void parses_valid_versions();
    void refuses_invalid_texts_data();
    void refuses_invalid_texts();
    void refuses_overlong_text();
    void construction_checks_data();
    void construction_checks();
    void standard_precedence_chain();
    void precedence_pairs_data();
    void precedence_pairs();
    void build_metadata_never_matters();
    void is_newer_version_accepts_text_and_values();
};

void TestSemVer::parses_valid_versions_data()
{
    // The column order here fixes the order in which each newRow below must stream its values, and
    // the QFETCH types in parses_valid_versions must match these column types.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("major");
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<qint64>("patch");
    QTest::addColumn<QStringList>("prerelease");
    QTest::addColumn<QStringList>("build");

    // Calendar-style numbers are ordinary numeric parts: 2026, 1 and 26 carry no leading zeros, so
    // they pass and print back unchanged.
    QTest::newRow("calendar release") << "2026.1.26" << qint64(2026) << qint64(1) << qint64(26) << QStringList{}
                                      << QStringList{};
    QTest::newRow("zeros") << "0.0.0" << qint64(0) << qint64(0) << qint64(0) << QStringList{} << QStringList{};
    QTest::newRow("prerelease and build")
        << "1.2.3-rc.1+build.5" << qint64(1) << qint64(2) << qint64(3) << QStringList{"rc", "1"}
        << QStringList{"build", "5"};
    // Only the first hyphen after the patch number separates the prerelease part, so "x-y-z" and
    // "--" are each whole identifiers made of allowed characters.
    QTest::newRow("hyphen identifiers") << "1.0.0-x-y-z.--" << qint64(1) << qint64(0) << qint64(0)
                                        << QStringList{"x-y-z", "--"} << QStringList{};
    // Build identifiers may keep leading zeros, unlike numeric prerelease identifiers; compare the
    // "leading zero in numeric prerelease" row among the refused texts.
    QTest::newRow("build with leading zeros") << "1.0.0+001.0a" << qint64(1) << qint64(0) << qint64(0)
                                              << QStringList{} << QStringList{"001", "0a"};
    // "0a" is alphanumeric, so its leading zero is allowed, and "0" on its own has no leading
    // zero; the two identifiers stay as separate list entries.
    QTest::newRow("alphanumeric starting with zero") << "1.0.0-0a.0" << qint64(1) << qint64(0) << qint64(0)
                                                     << QStringList{"0a", "0"} << QStringList{};
    // This is the largest qint64 value (2^63 - 1); the "beyond 64 bits" row adds one and must be
    // refused instead of wrapping around.
    QTest::newRow("largest 64-bit part") << "9223372036854775807.0.0" << qint64(9223372036854775807LL) << qint64(0)
                                         << qint64(0) << QStringList{} << QStringList{};
}

void TestSemVer::parses_valid_versions()
{
    QFETCH(QString, text);
    const SemVer version = SemVer::parse(text);
    QFETCH(qint64, major);
    QFETCH(qint64, minor);
    QFETCH(qint64, patch);
    QFETCH(QStringList, prerelease);
    QFETCH(QStringList, build);
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(version.patch, patch);
    QCOMPARE(version.prerelease, prerelease);
    QCOMPARE(version.build, build);
    // The round-trip check means parse must keep the identifiers as text and keep the build part,
    // because the printed form has to match the input character for character.
    QCOMPARE(version.to_string(), text);
}

void TestSemVer::refuses_invalid_texts_data()
{
    QTest::addColumn<QString>("text");
    // Every row here must be refused with the same message format, which the slot below checks
    // with the text quoted inside it.
    QTest::newRow("leading v") << "v1.0.0";
    QTest::newRow("two parts") << "1.0";
    QTest::newRow("four parts") << "1.0.0.0";
    QTest::newRow("leading zero in major") << "01.0.0";
    QTest::newRow("leading zero in patch") << "1.0.00";
    QTest::newRow("leading zero in numeric prerelease") << "1.0.0-rc.01";
    // Whitespace is never trimmed, so trailing and leading spaces and a trailing newline all make
    // the text invalid.
    QTest::newRow("trailing space") << "1.0.0 ";
    QTest::newRow("leading space") << " 1.0.0";
    QTest::newRow("trailing newline") << "1.0.0\n";
    QTest::newRow("empty") << "";
    // A separator with nothing after it, or two dots in a row, leaves an empty identifier, and
    // that is refused.
    QTest::newRow("empty prerelease") << "1.0.0-";
    QTest::newRow("empty prerelease identifier") << "1.0.0-rc..1";
    QTest::newRow("empty build") << "1.0.0+";
    QTest::newRow("underscore") << "1.0.0-rc_1";
    // Identifiers allow only ASCII letters, digits and hyphens, so an underscore or a non-ASCII
    // letter fails.
    QTest::newRow("non-ASCII letter") << "1.0.0-ą";
    QTest::newRow("negative") << "-1.0.0";
    // The space inside the build part is not an allowed character, even though everything before
    // it is well formed.
    QTest::newRow("text after") << "1.0.0-rc.1+b x";
    // 2^63 does not fit in qint64, so the parser has to detect the overflow rather than wrap to a
    // negative number.
    QTest::newRow("beyond 64 bits") << "9223372036854775808.0.0";
}

void TestSemVer::refuses_invalid_texts()
{
    QFETCH(QString, text);
    try {
        SemVer::parse(text);
        // QFAIL is reached only if parse returned normally; the expected path leaves through the
        // catch.
        QFAIL("accepted an invalid version");
    } catch (const VersionError& error) {
        // The message quotes the refused text, so each row expects a different string, and the
        // empty row expects empty quotes.
        QCOMPARE(error.message(), QStringLiteral("Nieprawidłowy numer wersji SemVer: '%1'").arg(text));
    }
}

void TestSemVer::refuses_overlong_text()
{
    // 256 characters still parse; one more is refused before parsing.
    const QString longest = QStringLiteral("1.0.0+") + QString(128, u'a') + u'.' + QString(121, u'b');
    QCOMPARE(longest.size(), 256);
    // Two build identifiers come back, showing the 256-character text was fully parsed and not cut
    // short.
    QCOMPARE(SemVer::parse(longest).build.size(), 2);
    const QString too_long = longest + u'c';
    try {
        SemVer::parse(too_long);
        QFAIL("accepted a 257-character version");
    } catch (const VersionError& error) {
        // Unlike the format errors, this message does not quote the text, so an overlong input is
        // never echoed back.
        QCOMPARE(error.message(), QStringLiteral("Nieprawidłowy numer wersji SemVer"));
    }
}

void TestSemVer::construction_checks_data()
{
    QTest::addColumn<qint64>("major");
    QTest::addColumn<QStringList>("prerelease");
    QTest::addColumn<QStringList>("build");
    QTest::addColumn<QString>("message");

    // Only major varies between rows; the slot passes 0 for minor and patch, so the part check is
    // driven by this value.
    QTest::newRow("negative part") << qint64(-1) << QStringList{} << QStringList{}
                                   << "Składniki wersji muszą być nieujemnymi liczbami";
    QTest::newRow("empty identifier") << qint64(1) << QStringList{""} << QStringList{}
                                      << "Identyfikator wersji nie może być pusty";
    // 129 characters exceed the limit; the last line of construction_checks shows that 128 still
    // fit.
    QTest::newRow("129 characters") << qint64(1) << QStringList{QString(129, u'a')} << QStringList{}
                                    << "Identyfikator wersji jest zbyt długi";
    QTest::newRow("build 129 characters") << qint64(1) << QStringList{} << QStringList{QString(129, u'1')}
                                          << "Identyfikator wersji jest zbyt długi";
    // A dot separates identifiers, so it cannot appear inside one, and likewise a plus cannot
    // appear inside a build identifier.
    QTest::newRow("dot inside identifier") << qint64(1) << QStringList{"a.b"} << QStringList{}
                                           << "Identyfikator wersji zawiera niedozwolone znaki";
    QTest::newRow("plus in build") << qint64(1) << QStringList{} << QStringList{"a+b"}
                                   << "Identyfikator wersji zawiera niedozwolone znaki";
    QTest::newRow("leading zero prerelease") << qint64(1) << QStringList{"007"} << QStringList{}
                                             << "Numeryczny identyfikator prerelease ma zero wiodące";
    // Both the part and the identifier are invalid here; the expected message shows the numeric
    // parts are checked before the identifiers.
    QTest::newRow("first failure wins") << qint64(-3) << QStringList{""} << QStringList{}
                                        << "Składniki wersji muszą być nieujemnymi liczbami";
}

void TestSemVer::construction_checks()
{
    QFETCH(qint64, major);
    QFETCH(QStringList, prerelease);
    QFETCH(QStringList, build);
    QFETCH(QString, message);
    try {
        // The temporary is built only for its checks; QFAIL runs if construction does not throw.
        SemVer(major, 0, 0, prerelease, build);
        QFAIL("constructed an invalid version");
    } catch (const VersionError& error) {
        QCOMPARE(error.message(), message);
        // what() must carry the same text as message() in UTF-8, so the Polish letters survive the
        // conversion back through fromUtf8.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    // Leading zeros are allowed in build metadata and 128 characters fit.
    QCOMPARE(SemVer(1, 0, 0, {QString(128, u'a')}, {"007"}).build, QStringList{"007"});
}

void TestSemVer::standard_precedence_chain()
{
    // The list is in strictly ascending precedence, so the position of two entries alone decides
    // the expected comparison result.
    const QStringList chain{"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                            "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0"};
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (qsizetype j = 0; j < chain.size(); ++j) {
            const SemVer left = SemVer::parse(chain.at(i));
            const SemVer right = SemVer::parse(chain.at(j));
            // For example, i = 1 ("1.0.0-alpha.1") and j = 3 ("1.0.0-beta") give -1, since alpha
            // sorts before beta.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            // _compare must return exactly -1, 0 or 1 rather than just any negative or positive
            // number, because the result is compared with equality.
            QVERIFY2(_compare(left, right) == expected, qPrintable(chain.at(i) + " vs " + chain.at(j)));
            QCOMPARE(left < right, i < j);
            QCOMPARE(left == right, i == j);
        }
    }
}

void TestSemVer::precedence_pairs_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    QTest::newRow("major over minor") << "1.9.9" << "2.0.0";
    // Minor parts compare as numbers, 9 < 10; a text comparison would wrongly put "10" before "9".
    QTest::newRow("numeric minor not text") << "1.9.0" << "1.10.0";
    QTest::newRow("calendar patch") << "2026.1.26" << "2026.2.0";
    // 40 digits are far beyond 64 bits, so numeric prerelease identifiers must compare without
    // converting them to a fixed-width integer; here only the last digit differs.
    QTest::newRow("40-digit identifiers") << "1.0.0-1000000000000000000000000000000000000000"
                                          << "1.0.0-1000000000000000000000000000000000000001";
    // Numeric identifiers cannot have leading zeros, so the one with more digits (38 against 37)
    // is larger whatever the digits are.
    QTest::newRow("longer number wins") << "1.0.0-9999999999999999999999999999999999999"
                                        << "1.0.0-10000000000000000000000000000000000000";
    // A numeric identifier always ranks below an alphanumeric one, however large the number.
    QTest::newRow("numeric below text") << "1.0.0-999" << "1.0.0-a";
    // Alphanumeric identifiers compare by ASCII code, and 'Z' (0x5A) comes before 'a' (0x61).
    QTest::newRow("ASCII order") << "1.0.0-Z" << "1.0.0-a";
    // When all shared identifiers are equal, the longer prerelease list ranks higher.
    QTest::newRow("shorter list lower") << "1.0.0-a.b" << "1.0.0-a.b.0";
    // A prerelease ranks below the plain release with the same numbers, and the build parts "zzz"
    // and "aaa" play no part in this.
    QTest::newRow("build ignored in order") << "1.0.0-rc.1+zzz" << "1.0.0+aaa";
}

void TestSemVer::precedence_pairs()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    QVERIFY(SemVer::parse(lower) < SemVer::parse(higher));
    QVERIFY(SemVer::parse(higher) > SemVer::parse(lower));
    // is_newer_version takes the candidate first and the current version second; here both are
    // given as text.
    QVERIFY(is_newer_version(higher, lower));
    QVERIFY(!is_newer_version(lower, higher));
}

void TestSemVer::build_metadata_never_matters()
{
    const SemVer a = SemVer::parse("1.0.0+a");
    const SemVer b = SemVer::parse("1.0.0+b");
    QVERIFY(a == b);
    // Equal values must hash equally for QSet and QHash, so the hash has to ignore the build part
    // just as equality does.
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!is_newer_version(a, b));
    QVERIFY(!is_newer_version(b, a));
    // Three values go in but all are equal once build metadata is ignored, so the set keeps one.
    QSet<SemVer> set{a, b, SemVer::parse("1.0.0")};
    QCOMPARE(set.size(), 1);
    // Ignoring the build part in comparisons does not drop it from the value: the text keeps "+a".
    QCOMPARE(a.to_string(), QStringLiteral("1.0.0+a"));
    // Unlike build metadata, prerelease identifiers do take part in equality.
    QVERIFY(SemVer::parse("1.0.0-a") != SemVer::parse("1.0.0-b"));
}

void TestSemVer::is_newer_version_accepts_text_and_values()
{
    // An equal version is never newer, so the result is false in both directions.
    QVERIFY(!is_newer_version(QStringLiteral("2026.1.26"), QStringLiteral("2026.1.26")));
    // SemVer values and text can be mixed in either argument position.
    QVERIFY(is_newer_version(SemVer(2026, 2, 0), QStringLiteral("2026.1.26")));
    // A release candidate of 2026.1.26 ranks below 2026.1.26 itself, so it is not newer.
    QVERIFY(!is_newer_version(QStringLiteral("2026.1.26-rc.1"), SemVer(2026, 1, 26)));
    // coerce_semver passes an existing SemVer through with its prerelease intact.
    QCOMPARE(coerce_semver(SemVer(1, 2, 3, {"rc"})).to_string(), QStringLiteral("1.2.3-rc"));
    // Invalid text in either argument throws VersionError rather than counting as older or newer.
    QVERIFY_THROWS_EXCEPTION(VersionError, is_newer_version(QStringLiteral("v2"), QStringLiteral("1.0.0")));
    QVERIFY_THROWS_EXCEPTION(VersionError, coerce_semver(QStringLiteral("1.0")));
}

// QTEST_GUILESS_MAIN runs the tests with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestSemVer)
#include "test_semver.moc"
