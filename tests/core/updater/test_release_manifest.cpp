/*
 * Tests the release-manifest part of the updater: building the per-platform query address,
 * checking download addresses and SHA-256 digests, parsing and rejecting manifest objects, and
 * fetching a manifest. Fetches go through two paths: a fake opener that replays a FakeReply and
 * records calls in a FakeLog, and a local HTTPS server signed by a test certificate authority. The
 * transport tests share one lazily started server and change global endpoint and trust overrides
 * through the hooks namespace. Each transport test must clear those overrides when it ends, so
 * later tests see the shipped endpoints and certificate bundle again.
 */
#include "core/updater/release_manifest.h"
#include "core/updater/remote_validation.h"
#include "core/updater/updater_errors.h"
#include "fake_http.h"
#include "https_server/https_test_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

// These declarations let QTest::addColumn and QFETCH carry FakeReply and TestRoute values through
// data-driven rows.
Q_DECLARE_METATYPE(vantorelle::testing::FakeReply)
Q_DECLARE_METATYPE(vantorelle::testing::TestRoute)

// Options are given with designated initialisers; members left out keep their
// defaults, which GCC 12 reports as missing initialisers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace vantorelle;
using namespace vantorelle::updater;
using vantorelle::testing::FakeReply;
namespace support = vantorelle::testing;
namespace hooks = vantorelle::updater::testing;

namespace {

// Download addresses are accepted only under this CDN prefix for the configured project; the
// "other host", "outside prefix" and "images path" rows each break one part of it.
const QString CDN_PREFIX = QStringLiteral("https://cdn.sanity.io/files/%1/production/").arg(SANITY_PROJECT_ID);
const QString DIGEST = QString(64, u'a');

// Builds a manifest that passes every check, and the refusal rows change one field at a time. Its
// digest is 32 upper-case 'A' plus 32 '0', so parsing must lower-case it, and its size of 1048576
// bytes is a positive integer.
QJsonObject valid_result()
{
    return QJsonObject{{"version", "2026.2.0"},
                       {"downloadUrl", CDN_PREFIX + "abc123.zip"},
                       {"sha256", QString(32, u'A') + QString(32, u'0')},
                       {"size", 1048576},
                       {"releasedAt", "2026-01-26T10:00:00Z"}};
}

// Wraps a manifest in the response envelope the fetch code reads, with "result" holding the
// manifest beside the extra "ms" and "query" keys. The JSON is compact, so its byte length is
// predictable when a test pads it to a size limit.
QByteArray answer(const QJsonValue& result)
{
    return QJsonDocument(QJsonObject{{"ms", 3}, {"query", "..."}, {"result", result}}).toJson(QJsonDocument::Compact);
}

QString manifest_url_for(const QString& platform)
{
    return build_manifest_url(platform);
}

} // namespace

// QtTest runs the private slots in declaration order, and each "_data" slot supplies the rows for
// the slot of the same name that follows it. The two members outlive single tests, so every
// transport test reuses one certificate authority and one listening server.
class TestReleaseManifest : public QObject {
    Q_OBJECT

private slots:
    void manifest_url_has_the_exact_query();
    void unsupported_platform_is_refused();
    void https_url_validation_data();
    void https_url_validation();
    void sha256_normalisation_data();
    void sha256_normalisation();
    void parse_valid_manifest();
    void parse_refuses_invalid_manifests_data();
    void parse_refuses_invalid_manifests();
    void released_at_data();
    void released_at();
    void fetch_outcomes_data();
    void fetch_outcomes();
    void fetch_sends_the_expected_request();
    void fetch_checks_arguments();
    void update_availability();
    void trusted_transport_talks_to_test_server();
    void trusted_transport_refuses_unknown_authority();
    void transport_fetch_limits_data();
    void transport_fetch_limits();

private:
    void start_server();
    std::unique_ptr<vantorelle::testing::TestCertificateAuthority> m_authority;
    std::unique_ptr<vantorelle::testing::HttpsTestServer> m_server;
};

// The darwin address is compared character for character, so any change in percent-encoding,
// parameter order or the trailing perspective parameter fails the test. The Windows address is
// decoded and checked field by field instead.
void TestReleaseManifest::manifest_url_has_the_exact_query()
{
    const QString darwin = manifest_url_for("darwin");
    QCOMPARE(darwin,
             QStringLiteral("https://%1.api.sanity.io/v2023-01-01/data/query/production?query="
                            "%2A%5B_id+%3D%3D+%22vantorelleRelease%22%5D%5B0%5D%7Bversion%2C+%22downloadUrl%22%3A+"
                            "macosBuild.asset-%3Eurl%2C+%22sha256%22%3A+macosSha256%2C+%22size%22%3A+"
                            "macosBuild.asset-%3Esize%2C+releasedAt%7D&perspective=published")
                 .arg(SANITY_PROJECT_ID));
    // The address with no platform argument must equal the darwin one.
    QCOMPARE(SANITY_MANIFEST_URL(), darwin);

    const QUrl windows(WINDOWS_SANITY_MANIFEST_URL());
    QCOMPARE(windows.path(), QStringLiteral("/v2023-01-01/data/query/production"));
    // The encoded query uses '+' for spaces, and QUrlQuery's full decoding leaves '+' as it is, so
    // the next line turns it back into spaces before the comparison.
    QString query = QUrlQuery(windows).queryItemValue("query", QUrl::FullyDecoded);
    query.replace(u'+', u' ');
    QCOMPARE(query, QStringLiteral("*[_id == \"vantorelleRelease\"][0]{version, \"downloadUrl\": "
                                   "windowsBuild.asset->url, \"sha256\": windowsSha256, \"size\": "
                                   "windowsBuild.asset->size, releasedAt}"));
    QVERIFY(WINDOWS_SANITY_MANIFEST_URL().endsWith("&perspective=published"));
}

// Shows that an unknown platform fails in two ways. Building the address throws UpdaterValueError,
// while the fetch turns the refusal into a ManifestFetchError with its own message.
void TestReleaseManifest::unsupported_platform_is_refused()
{
    try {
        build_manifest_url("linux");
        QFAIL("built an address for linux");
    } catch (const UpdaterValueError& error) {
        QCOMPARE(error.message(), QStringLiteral("Aktualizacje nie obsługują platformy: linux"));
    }
    try {
        // The failing opener cannot serve the request, so getting the unsupported-platform message
        // instead of the connection-failure one shows the platform is checked before any
        // connection is opened.
        fetch_release_manifest({.platform_name = QStringLiteral("sunos"), .opener = support::failing_opener()});
        QFAIL("fetched for an unsupported platform");
    } catch (const ManifestFetchError& error) {
        QCOMPARE(error.message(), QStringLiteral("Ten system nie obsługuje automatycznych aktualizacji"));
    }
}

void TestReleaseManifest::https_url_validation_data()
{
    // An empty "message" means the address must be accepted and returned exactly as given.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message"); // empty: valid

    QTest::newRow("plain") << "https://cdn.sanity.io/files/a/b.zip" << "";
    // The scheme is matched without regard to case, but the valid branch still expects the input
    // back unchanged, not rewritten to lower case.
    QTest::newRow("upper-case scheme") << "HTTPS://cdn.sanity.io/x" << "";
    QTest::newRow("port") << "https://example.com:8443/x?y=1" << "";
    // A trailing '#' with nothing after it is accepted, while the "fragment" row shows that any
    // fragment text is refused.
    QTest::newRow("empty fragment") << "https://example.com/x#" << "";
    QTest::newRow("empty") << "" << "Adres pobierania jest nieprawidłowy";
    QTest::newRow("too long") << "https://example.com/" + QString(4077, u'a') << "Adres pobierania jest nieprawidłowy";
    // A space, a newline, DEL and a tab inside the host all get the control-character message, not
    // the generic invalid-address one.
    QTest::newRow("space") << "https://example.com/a b" << "Adres pobierania zawiera znak sterujący";
    QTest::newRow("newline") << "https://example.com/\n" << "Adres pobierania zawiera znak sterujący";
    QTest::newRow("DEL") << QStringLiteral("https://example.com/\x7f") << "Adres pobierania zawiera znak sterujący";
    QTest::newRow("tab in host") << "https://exa\tmple.com/" << "Adres pobierania zawiera znak sterujący";
    QTest::newRow("port too big") << "https://example.com:65536/" << "Adres pobierania jest nieprawidłowy";
    QTest::newRow("port not a number") << "https://example.com:http/" << "Adres pobierania jest nieprawidłowy";
    QTest::newRow("broken IPv6") << "https://[::1/x" << "Adres pobierania jest nieprawidłowy";
    QTest::newRow("http") << "http://cdn.sanity.io/x" << "Adres pobierania musi używać HTTPS";
    QTest::newRow("ftp") << "ftp://cdn.sanity.io/x" << "Adres pobierania musi używać HTTPS";
    // With no host, the address gets the HTTPS message rather than the invalid-address one, and
    // the scheme-relative "relative" row gets the invalid-address message.
    QTest::newRow("no host") << "https:///x" << "Adres pobierania musi używać HTTPS";
    QTest::newRow("relative") << "//cdn.sanity.io/x" << "Adres pobierania jest nieprawidłowy";
    // User information is refused whether or not a password is given.
    QTest::newRow("user") << "https://user@cdn.sanity.io/x" << "Adres pobierania nie może zawierać danych logowania";
    QTest::newRow("user and password") << "https://u:p@cdn.sanity.io/x"
                                       << "Adres pobierania nie może zawierać danych logowania";
    QTest::newRow("fragment") << "https://cdn.sanity.io/x#frag" << "Adres pobierania nie może zawierać fragmentu";
}

void TestReleaseManifest::https_url_validation()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    // In the accepting case the test returns early, and only the refusing rows reach the try block
    // and must throw UpdaterValueError.
    if (message.isEmpty()) {
        QCOMPARE(validate_https_url(url), url);
        return;
    }
    try {
        validate_https_url(url);
        QFAIL("accepted an unsafe address");
    } catch (const UpdaterValueError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestReleaseManifest::sha256_normalisation_data()
{
    // An empty "expected" means the value must be refused. Otherwise normalize_sha256 must return
    // it in lower case.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("lower") << QString(64, u'f') << QString(64, u'f');
    // The valid digest is 32 'A' plus 32 '9', which normalises to 32 'a' plus 32 '9'; digits are
    // kept and only letters change case.
    QTest::newRow("upper") << QString(32, u'A') + QString(32, u'9') << QString(32, u'a') + QString(32, u'9');
    // Lengths of 63 and 65 are both refused, so exactly 64 characters are needed.
    QTest::newRow("63 digits") << QString(63, u'a') << "";
    QTest::newRow("65 digits") << QString(65, u'a') << "";
    QTest::newRow("non-hex") << QString(63, u'a') + u'g' << "";
    QTest::newRow("space") << QString(63, u'a') + u' ' << "";
    // A digit outside ASCII is refused, so the check accepts only the ASCII characters 0-9, a-f
    // and A-F, not any Unicode digit.
    QTest::newRow("full-width digit") << QString(63, u'a') + QChar(0xFF11) << "";
}

void TestReleaseManifest::sha256_normalisation()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    if (!expected.isEmpty()) {
        QCOMPARE(normalize_sha256(value), expected);
        return;
    }
    try {
        normalize_sha256(value);
        QFAIL("accepted an invalid digest");
    } catch (const UpdaterValueError& error) {
        QCOMPARE(error.message(), QStringLiteral("Suma SHA-256 musi mieć 64 znaki szesnastkowe"));
    }
}

// The full manifest must come back with every field set and the digest in lower case. The second
// half checks that the two optional fields may be absent or null.
void TestReleaseManifest::parse_valid_manifest()
{
    const ReleaseManifest manifest = parse_release_manifest(valid_result());
    QCOMPARE(manifest.version, SemVer(2026, 2, 0));
    QCOMPARE(manifest.download_url, CDN_PREFIX + "abc123.zip");
    QCOMPARE(manifest.sha256, QString(32, u'a') + QString(32, u'0'));
    QCOMPARE(manifest.size_bytes, std::optional<qint64>(1048576));
    QCOMPARE(manifest.released_at, std::optional<QString>("2026-01-26T10:00:00Z"));

    QJsonObject minimal = valid_result();
    // A JSON null size and a missing releasedAt both leave the optional fields empty rather than
    // failing.
    minimal["size"] = QJsonValue::Null;
    minimal.remove("releasedAt");
    // An upper-case host with the explicit default port 443 still passes the CDN check, so the
    // host is compared without regard to case and port 443 counts as no port; the "port 8443" row
    // shows other ports are refused.
    minimal["downloadUrl"] = QStringLiteral("https://CDN.Sanity.io:443/files/%1/production/x.zip").arg(SANITY_PROJECT_ID);
    const ReleaseManifest small = parse_release_manifest(minimal);
    QVERIFY(!small.size_bytes);
    QVERIFY(!small.released_at);
}

void TestReleaseManifest::parse_refuses_invalid_manifests_data()
{
    // Rows store serialised JSON because a QByteArray column needs no extra metatype, and the test
    // slot parses it back.
    QTest::addColumn<QByteArray>("document"); // JSON of the "result"
    QTest::addColumn<QString>("message");

    // Both helpers start from the valid manifest, so each row differs from a passing manifest only
    // in the named key.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject object = valid_result();
        object[key] = value;
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const auto without = [](const char* key) {
        QJsonObject object = valid_result();
        object.remove(key);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // A top-level array must be refused before any field is read.
    QTest::newRow("array") << QByteArray("[1]") << "Manifest wydania nie jest obiektem JSON";
    QTest::newRow("no version") << without("version") << "Manifest zawiera nieprawidłową wersję";
    QTest::newRow("numeric version") << with("version", 2026) << "Manifest zawiera nieprawidłową wersję";
    // The version must be a string in bare dotted form; a leading 'v' or a JSON number is refused.
    QTest::newRow("v-prefixed version") << with("version", "v2026.2.0") << "Manifest zawiera nieprawidłową wersję";
    QTest::newRow("http") << with("downloadUrl", "http://cdn.sanity.io/files/x") << "Adres pobierania musi używać HTTPS";
    // A missing download address gets the invalid-address message, as an empty address would.
    QTest::newRow("no url") << without("downloadUrl") << "Adres pobierania jest nieprawidłowy";
    QTest::newRow("credentials") << with("downloadUrl", "https://a:b@cdn.sanity.io/files/x")
                                 << "Adres pobierania nie może zawierać danych logowania";
    QTest::newRow("fragment") << with("downloadUrl", CDN_PREFIX + "x.zip#y") << "Adres pobierania nie może zawierać fragmentu";
    QTest::newRow("bad digest") << with("sha256", "abc") << "Suma SHA-256 musi mieć 64 znaki szesnastkowe";
    QTest::newRow("other host") << with("downloadUrl", QStringLiteral("https://evil.example/files/%1/production/x.zip")
                                                           .arg(SANITY_PROJECT_ID))
                                << "Paczka aktualizacji nie pochodzi z Sanity CDN";
    // The host must match exactly, so a longer host that only begins with the CDN host is refused.
    QTest::newRow("look-alike host") << with("downloadUrl", "https://cdn.sanity.io.evil.example/files/x")
                                     << "Paczka aktualizacji nie pochodzi z Sanity CDN";
    QTest::newRow("port 8443") << with("downloadUrl", QStringLiteral("https://cdn.sanity.io:8443/files/%1/production/x.zip")
                                                         .arg(SANITY_PROJECT_ID))
                               << "Paczka aktualizacji nie pochodzi z Sanity CDN";
    QTest::newRow("outside prefix") << with("downloadUrl", "https://cdn.sanity.io/files/otherproj/production/x.zip")
                                    << "Paczka aktualizacji nie pochodzi z Sanity CDN";
    QTest::newRow("images path") << with("downloadUrl", QStringLiteral("https://cdn.sanity.io/images/%1/production/x")
                                                            .arg(SANITY_PROJECT_ID))
                                 << "Paczka aktualizacji nie pochodzi z Sanity CDN";
    // The size must be a positive integer: zero, negative numbers, booleans, fractions and numeric
    // strings are all refused.
    QTest::newRow("size 0") << with("size", 0) << "Rozmiar paczki w manifeście jest nieprawidłowy";
    QTest::newRow("size -1") << with("size", -1) << "Rozmiar paczki w manifeście jest nieprawidłowy";
    QTest::newRow("size true") << with("size", true) << "Rozmiar paczki w manifeście jest nieprawidłowy";
    QTest::newRow("size 12.5") << with("size", 12.5) << "Rozmiar paczki w manifeście jest nieprawidłowy";
    QTest::newRow("size text") << with("size", "12") << "Rozmiar paczki w manifeście jest nieprawidłowy";
    QTest::newRow("releasedAt number") << with("releasedAt", 5) << "Pole releasedAt jest nieprawidłowe";
}

void TestReleaseManifest::parse_refuses_invalid_manifests()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    QJsonParseError parse_error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &parse_error);
    QCOMPARE(parse_error.error, QJsonParseError::NoError);
    // A JSON document holds either an object or an array, so the "array" row is passed on as an
    // array value to reach the not-an-object check.
    const QJsonValue value = parsed.isObject() ? QJsonValue(parsed.object()) : QJsonValue(parsed.array());
    try {
        parse_release_manifest(value);
        QFAIL("accepted an invalid manifest");
    } catch (const ManifestValidationError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestReleaseManifest::released_at_data()
{
    QTest::addColumn<QJsonValue>("value");
    // An empty "message" means the value must be accepted and stored unchanged. A null value
    // counts as absent.
    QTest::addColumn<QString>("message"); // empty: accepted as given
    QTest::newRow("Z") << QJsonValue("2026-01-26T10:00:00Z") << "";
    // Fractional seconds and a numeric offset are accepted, and the string is kept as given, not
    // converted to UTC.
    QTest::newRow("offset") << QJsonValue("2026-01-26T10:00:00.123+01:00") << "";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
    // A date and time with no zone, or a bare date, gets the zone message, which is separate from
    // the "not an ISO-8601 date" message used for text that is not a date and for month 13.
    QTest::newRow("no zone") << QJsonValue("2026-01-26T10:00:00") << "Pole releasedAt musi zawierać strefę czasową";
    QTest::newRow("bare date") << QJsonValue("2026-01-26") << "Pole releasedAt musi zawierać strefę czasową";
    QTest::newRow("not a date") << QJsonValue("yesterday") << "Pole releasedAt nie jest datą ISO-8601";
    QTest::newRow("month 13") << QJsonValue("2026-13-01T00:00:00Z") << "Pole releasedAt nie jest datą ISO-8601";
    QTest::newRow("empty") << QJsonValue("") << "Pole releasedAt jest nieprawidłowe";
    // The prefix has 32 characters and 33 zeros follow it, 65 in all, and the row expects the
    // general invalid-field message rather than a date-format one.
    QTest::newRow("65 characters") << QJsonValue("2026-01-26T10:00:00.000000+00:00" + QString(33, u'0'))
                                   << "Pole releasedAt jest nieprawidłowe";
    QTest::newRow("boolean") << QJsonValue(true) << "Pole releasedAt jest nieprawidłowe";
}

void TestReleaseManifest::released_at()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    QJsonObject object = valid_result();
    object["releasedAt"] = value;
    if (message.isEmpty()) {
        const ReleaseManifest manifest = parse_release_manifest(object);
        // The value is written into the manifest, so the null row checks that null clears
        // released_at and the string rows check that the exact text is kept.
        if (value.isNull())
            QVERIFY(!manifest.released_at);
        else
            QCOMPARE(manifest.released_at, std::optional<QString>(value.toString()));
        return;
    }
    try {
        parse_release_manifest(object);
        QFAIL("accepted an invalid releasedAt");
    } catch (const ManifestValidationError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestReleaseManifest::fetch_outcomes_data()
{
    QTest::addColumn<FakeReply>("reply");
    // The kind picks the exception type: "fetch" expects ManifestFetchError, "validation" expects
    // ManifestValidationError, and empty expects a parsed manifest.
    QTest::addColumn<QString>("kind"); // "fetch", "validation" or "" for success
    QTest::addColumn<QString>("message");

    const QUrl api(manifest_url_for("darwin"));
    // Each reply starts with the URL set to the query address, and for the fake opener that URL is
    // the final URL after any redirects.
    const auto reply = [&api](const QByteArray& body) {
        FakeReply r;
        r.url = api;
        r.body = body;
        return r;
    };
    QTest::newRow("success") << reply(answer(valid_result())) << "" << "";
    FakeReply r = reply(answer(valid_result()));
    r.status = 503;
    QTest::newRow("HTTP 503") << r << "fetch" << "Sanity zwróciło HTTP 503";
    r = reply(answer(valid_result()));
    // Changing only the final URL stands for a redirect; an http destination and a foreign host
    // each get a separate message.
    r.url = QUrl("http://" + api.host() + "/x");
    QTest::newRow("redirect to http") << r << "fetch" << "Sanity przekierowało na niebezpieczny adres";
    r.url = QUrl("https://evil.example/v2023-01-01/data/query/production");
    QTest::newRow("redirect to another host") << r << "fetch" << "Sanity przekierowało na nieoczekiwany host";
    r = reply(answer(valid_result()));
    // The final host in upper case is still accepted, so the redirect host check does not depend
    // on case.
    r.url = QUrl("https://" + api.host().toUpper() + "/x");
    QTest::newRow("host compared in lower case") << r << "" << "";
    r = reply(answer(valid_result()));
    // A Content-Length that is not a plain number gets the size-format message, but "-1" gets the
    // too-large message, so a negative declared length is treated as over the limit.
    r.headers = {{"Content-Length", "12abc"}};
    QTest::newRow("bad length") << r << "fetch" << "Nieprawidłowy rozmiar odpowiedzi Sanity";
    r.headers = {{"Content-Length", "-1"}};
    QTest::newRow("negative length") << r << "fetch" << "Odpowiedź Sanity jest zbyt duża";
    // The limit is 262144 bytes (256 KiB). A declared length of 262145 is refused before the body
    // is read, while exactly 262144 is allowed.
    r.headers = {{"Content-Length", "262145"}};
    QTest::newRow("declared too large") << r << "fetch" << "Odpowiedź Sanity jest zbyt duża";
    r.headers = {{"Content-Length", "262144"}};
    QTest::newRow("declared at the limit") << r << "" << "";
    QByteArray padded = answer(valid_result());
    // Pads the compact answer with trailing spaces to exactly 262144 bytes; JSON allows trailing
    // whitespace, so it still parses. One more space must then be refused.
    padded += QByteArray(262144 - padded.size(), ' ');
    QTest::newRow("body of 262144 bytes") << reply(padded) << "" << "";
    QTest::newRow("body of 262145 bytes") << reply(padded + ' ') << "fetch" << "Odpowiedź Sanity jest zbyt duża";
    r = reply(answer(valid_result()));
    r.fail_on_read = true;
    // About 100000 bytes of padding come before the answer, and a read failure part way through
    // the body must be reported as a connection failure, not a JSON error.
    r.body = QByteArray(100000, ' ') + answer(valid_result());
    QTest::newRow("reset while reading") << r << "fetch" << "Nie udało się połączyć z serwerem aktualizacji";
    QTest::newRow("not JSON") << reply("{\"result\": ") << "validation" << "Sanity zwróciło nieprawidłowy JSON";
    // A byte 0xFF cannot start a UTF-8 sequence, so this body must be refused as invalid JSON like
    // the truncated one above.
    QTest::newRow("not UTF-8") << reply("{\"result\": \"\xff\"}") << "validation" << "Sanity zwróciło nieprawidłowy JSON";
    QTest::newRow("array") << reply("[]") << "validation" << "Odpowiedź Sanity nie jest obiektem JSON";
    QTest::newRow("scalar") << reply("42") << "validation" << "Odpowiedź Sanity nie jest obiektem JSON";
    // A non-null "error" in the envelope is a fetch error even though "result" is present, while
    // an explicit null error is ignored.
    QTest::newRow("query error") << reply("{\"error\": {\"description\": \"x\"}, \"result\": null}") << "fetch"
                                 << "Sanity zgłosiło błąd zapytania o aktualizację";
    QTest::newRow("error null is fine") << reply("{\"error\": null, \"result\": " + QJsonDocument(valid_result()).toJson() + "}")
                                        << "" << "";
    // A null or missing "result" means no published release document and counts as a validation
    // error.
    QTest::newRow("result null") << reply("{\"result\": null}") << "validation"
                                 << "Brak opublikowanego dokumentu vantorelleRelease";
    QTest::newRow("result missing") << reply("{}") << "validation" << "Brak opublikowanego dokumentu vantorelleRelease";
    QTest::newRow("result invalid") << reply("{\"result\": {\"version\": \"1\"}}") << "validation"
                                    << "Manifest zawiera nieprawidłową wersję";
}

void TestReleaseManifest::fetch_outcomes()
{
    // Each outcome is checked the same way; the assertions after the try block also run for
    // failing rows.
    QFETCH(FakeReply, reply);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    auto log = std::make_shared<support::FakeLog>();
    const FetchManifestOptions options{.platform_name = QStringLiteral("darwin"), .timeout = 10.0,
                                       .opener = support::fake_opener(reply, log)};
    try {
        const ReleaseManifest manifest = fetch_release_manifest(options);
        QVERIFY2(kind.isEmpty(), "a failure was expected");
        QCOMPARE(manifest.version.to_string(), QStringLiteral("2026.2.0"));
    } catch (const ManifestFetchError& error) {
        QCOMPARE(QStringLiteral("fetch"), kind);
        QCOMPARE(error.message(), message);
    } catch (const ManifestValidationError& error) {
        QCOMPARE(QStringLiteral("validation"), kind);
        QCOMPARE(error.message(), message);
    }
    // Every row, failing or not, must open exactly one connection.
    QCOMPARE(log->opened, 1);
    QVERIFY(log->closed >= 1); // the response is always closed
    // No single read may ask for more than the limit plus one byte, 262145, so an oversized body
    // is detected without reading all of it.
    QVERIFY(log->largest_read <= 262145);
}

// Records what the fetch hands to the opener: the Windows address in fully encoded form, the given
// timeout unchanged, and the two fixed headers.
void TestReleaseManifest::fetch_sends_the_expected_request()
{
    auto log = std::make_shared<support::FakeLog>();
    FakeReply reply;
    reply.body = answer(valid_result());
    fetch_release_manifest({.platform_name = QStringLiteral("win32"), .timeout = 4.5,
                            .opener = support::fake_opener(reply, log)});
    QCOMPARE(log->last_request.url.toString(QUrl::FullyEncoded), WINDOWS_SANITY_MANIFEST_URL());
    QCOMPARE(log->last_timeout, 4.5);
    QVERIFY(log->last_request.headers.contains(std::pair<QByteArray, QByteArray>("Accept", "application/json")));
    QVERIFY(log->last_request.headers.contains(std::pair<QByteArray, QByteArray>("User-Agent", "Vantorelle-Updater/1")));

    // A failing opener must produce the connection-failure message.
    try {
        fetch_release_manifest({.platform_name = QStringLiteral("darwin"), .opener = support::failing_opener()});
        QFAIL("a refused connection passed");
    } catch (const ManifestFetchError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie udało się połączyć z serwerem aktualizacji"));
    }
}

// A zero or negative timeout must be refused with UpdaterValueError before anything is opened, so
// the shared log still shows no connection.
void TestReleaseManifest::fetch_checks_arguments()
{
    auto log = std::make_shared<support::FakeLog>();
    for (const double timeout : {0.0, -1.0}) {
        try {
            fetch_release_manifest({.platform_name = QStringLiteral("darwin"), .timeout = timeout,
                                    .opener = support::fake_opener(FakeReply{}, log)});
            QFAIL("accepted a non-positive time-out");
        } catch (const UpdaterValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("Timeout musi być dodatni"));
        }
    }
    QCOMPARE(log->opened, 0);
}

// update_is_available takes the installed version either as text or as a SemVer. An installed
// version equal to the manifest version is not an update, and a lower one is.
void TestReleaseManifest::update_availability()
{
    ReleaseManifest manifest = parse_release_manifest(valid_result());
    manifest.version = SemVer(2026, 1, 26);
    QVERIFY(!update_is_available(QStringLiteral("2026.1.26"), manifest));
    manifest.version = SemVer(2026, 2, 0);
    QVERIFY(update_is_available(QStringLiteral("2026.1.26"), manifest));
    // An installed version with the same numbers as the manifest and the extra {"build7"} argument
    // is not reported as older, so no update is offered.
    QVERIFY(!update_is_available(SemVer(2026, 2, 0, {}, {"build7"}), manifest));
}

// The authority and server are created on the first call only and reused afterwards. Every call
// re-points the query endpoint to the local server's port, keeps the CDN host so download
// addresses still pass, and trusts only the test authority; the caller must clear both overrides
// when done.
void TestReleaseManifest::start_server()
{
    if (!m_server) {
        m_authority = std::make_unique<vantorelle::testing::TestCertificateAuthority>();
        QVERIFY(m_authority->isValid());
        m_server = std::make_unique<vantorelle::testing::HttpsTestServer>(*m_authority);
        QVERIFY(m_server->listen());
    }
    hooks::override_sanity_endpoints(
        hooks::SanityEndpoints{QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("cdn.sanity.io")});
    hooks::override_ca_certificates(QList<QSslCertificate>{m_authority->ca_certificate()});
}

// Uses the real HTTPS transport with no opener, so the request reaches the local server through
// TLS checked against the test authority.
void TestReleaseManifest::trusted_transport_talks_to_test_server()
{
    start_server();
    vantorelle::testing::TestRoute route;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = answer(valid_result());
    m_server->set_route("/v2023-01-01/data/query/production", route);
    const ReleaseManifest manifest = fetch_release_manifest({.platform_name = QStringLiteral("darwin"), .timeout = 5.0});
    QCOMPARE(manifest.version, SemVer(2026, 2, 0));
    // The server records each request, and the last one must carry the updater's User-Agent, the
    // JSON Accept header and the published-perspective parameter.
    const auto request = m_server->requests().last();
    QCOMPARE(request.header("User-Agent"), QByteArray("Vantorelle-Updater/1"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QVERIFY(request.path.contains("perspective=published"));
    // Both overrides are cleared here so the shipped endpoints and certificate bundle are back in
    // place for later tests.
    hooks::override_ca_certificates(std::nullopt);
    hooks::override_sanity_endpoints(std::nullopt);
}

void TestReleaseManifest::trusted_transport_refuses_unknown_authority()
{
    start_server();
    vantorelle::testing::TestRoute route;
    route.body = answer(valid_result());
    m_server->set_route("/v2023-01-01/data/query/production", route);
    // The shipped bundle does not know the test authority: the handshake fails.
    hooks::override_ca_certificates(std::nullopt);
    // The shipped bundle must not be empty, so the failure comes from the missing test authority
    // and not from having no trust roots at all.
    QVERIFY(!shipped_ca_certificates().isEmpty());
    try {
        fetch_release_manifest({.platform_name = QStringLiteral("darwin"), .timeout = 5.0});
        QFAIL("trusted a certificate outside the shipped bundle");
    } catch (const ManifestFetchError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie udało się połączyć z serwerem aktualizacji"));
    }
    // The certificate override was already cleared before the fetch, so only the endpoint override
    // is left to reset.
    hooks::override_sanity_endpoints(std::nullopt);
}

void TestReleaseManifest::transport_fetch_limits_data()
{
    QTest::addColumn<vantorelle::testing::TestRoute>("route");
    QTest::addColumn<QString>("message");
    using vantorelle::testing::TestRoute;

    // Omits Content-Length so the size limit has to be enforced while reading: 262145 bytes is one
    // byte over the limit.
    TestRoute big;
    big.body = QByteArray(262145, ' ');
    big.length = TestRoute::Length::Omit;
    QTest::newRow("262145 bytes without length") << big << "Odpowiedź Sanity jest zbyt duża";
    TestRoute declared;
    declared.body = answer(valid_result());
    declared.length = TestRoute::Length::Custom;
    // A declared length of 300000 must be refused even though the actual body is small.
    declared.custom_length = "300000";
    QTest::newRow("declared 300000") << declared << "Odpowiedź Sanity jest zbyt duża";
    TestRoute redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "https://localhost:PORT/elsewhere"}};
    QTest::newRow("redirect to another host") << redirect << "Sanity przekierowało na nieoczekiwany host";
    TestRoute plain;
    plain.status = 302;
    plain.headers = {{"Location", "http://127.0.0.1:PORT/v2023-01-01/data/query/production"}};
    QTest::newRow("redirect to http") << plain << "Sanity przekierowało na niebezpieczny adres";
    TestRoute hang;
    // The server sends headers declaring 1000 bytes and then stops, so only the fetch timeout can
    // end the request; the test uses 0.5 seconds and expects the connection-failure message.
    hang.hang_after_headers = true;
    hang.length = TestRoute::Length::Custom;
    hang.custom_length = "1000";
    QTest::newRow("time-out") << hang << "Nie udało się połączyć z serwerem aktualizacji";
    TestRoute status;
    status.status = 500;
    QTest::newRow("HTTP 500") << status << "Sanity zwróciło HTTP 500";
}

void TestReleaseManifest::transport_fetch_limits()
{
    QFETCH(vantorelle::testing::TestRoute, route);
    QFETCH(QString, message);
    start_server();
    // The port is known only after the server listens, so placeholders in header values are filled
    // in here and not in the data slot.
    for (auto& [name, value] : route.headers)
        value.replace("PORT", QByteArray::number(m_server->port()));
    // The "/elsewhere" route serves a valid answer, so the redirect row can only fail because the
    // redirect itself is refused, not because its target is missing.
    vantorelle::testing::TestRoute elsewhere;
    elsewhere.body = answer(valid_result());
    m_server->set_route("/elsewhere", elsewhere);
    m_server->set_route("/v2023-01-01/data/query/production", route);
    try {
        // Every row in this table must end in ManifestFetchError; a manifest returned for any of
        // them fails the test.
        fetch_release_manifest({.platform_name = QStringLiteral("darwin"), .timeout = 0.5});
        QFAIL("an unsafe answer passed");
    } catch (const ManifestFetchError& error) {
        QCOMPARE(error.message(), message);
    }
    // Both overrides are reset so every row, and every test after it, starts from the shipped
    // settings.
    hooks::override_ca_certificates(std::nullopt);
    hooks::override_sanity_endpoints(std::nullopt);
}


// Runs the tests without a GUI application object, since only networking and the event loop are
// needed.
QTEST_GUILESS_MAIN(TestReleaseManifest)
#include "test_release_manifest.moc"
