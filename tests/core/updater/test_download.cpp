/*
 * Tests download_file and download_release. The first set uses a fake opener that replays a
 * scripted reply, covering declared and actual lengths, manifest sizes, HTTP status, redirects,
 * read failures and corrupted bytes. Others cover argument checks made before any connection,
 * progress reports, the size of each read, replacement of an existing file only after
 * verification, and cancellation at counted polls. The last two run real transfers against a
 * loopback HTTPS server that trusts a test authority. Every case goes through run, which turns the
 * thrown error type into a kind and a message, and failures must leave neither the destination nor
 * any temporary file behind.
 */
#include "core/updater/download.h"
#include "core/updater/updater_errors.h"
#include "fake_http.h"
#include "https_server/https_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// These registrations let QTest data columns carry these types.
Q_DECLARE_METATYPE(vantorelle::testing::FakeReply)
Q_DECLARE_METATYPE(vantorelle::testing::TestRoute)
Q_DECLARE_METATYPE(vantorelle::updater::DownloadOptions)

// Options are given with designated initialisers; members left out keep their
// defaults, which GCC 12 reports as missing initialisers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace vantorelle;
using namespace vantorelle::updater;
using vantorelle::testing::FakeReply;
namespace support = vantorelle::testing;
namespace hooks = vantorelle::updater::testing;

namespace {

// Redirect rows compare the reply's final URL against this host.
const QString URL = QStringLiteral("https://cdn.example.test/files/package.zip");

// Deterministic bytes: byte i is (i*31+7) mod 251, so byte 0 is 7 and byte 1 is 38. The 251-byte
// period does not divide the chunk sizes used here, so chunks written out of order would give
// different content.
QByteArray payload(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + 7) % 251);
    return data;
}

QString digest_of(const QByteArray& data)
{
    // Lowercase hex; the tests expect result.sha256 in this form even when the expected digest was
    // given in uppercase.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names in the directory other than the expected ones (leftover ".part" files).
QStringList leftovers(const QString& dir, const QStringList& expected)
{
    // Hidden entries are listed too, so a dot-prefixed temporary file still counts as a leftover.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

struct Outcome {
    QString kind; // "ok", "cancelled", "integrity", "download", "value"
    QString message;
};

// Catch clauses are tried in order, top to bottom. Any exception of another type escapes run and
// fails the test.
Outcome run(const std::function<void()>& call)
{
    try {
        call();
        return {"ok", {}};
    } catch (const DownloadCancelled& error) {
        return {"cancelled", error.message()};
    } catch (const IntegrityError& error) {
        return {"integrity", error.message()};
    } catch (const DownloadError& error) {
        return {"download", error.message()};
    } catch (const UpdaterValueError& error) {
        return {"value", error.message()};
    }
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

private slots:
    void fake_transfer_outcomes_data();
    void fake_transfer_outcomes();
    void argument_checks_data();
    void argument_checks();
    void progress_without_total_and_memory_bound();
    void existing_destination_replaced_only_when_verified();
    void cancellation_points_data();
    void cancellation_points();
    void download_release_uses_manifest();
    void fraction_is_capped();
    void https_transfers_data();
    void https_transfers();
    void https_chunk_larger_than_network_buffer();

private:
    // Created by whichever HTTPS test runs first and then kept for later rows and test functions.
    std::unique_ptr<support::TestCertificateAuthority> m_authority;
    std::unique_ptr<support::HttpsTestServer> m_server;
};

void TestDownload::fake_transfer_outcomes_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<std::optional<qint64>>("expected_size");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray body = payload(1000);
    // Every reply carries the same 1000-byte body; the argument sets Content-Length, and
    // std::nullopt leaves the header out.
    const auto reply = [&body](std::optional<QByteArray> length) {
        FakeReply r;
        r.body = body;
        if (length)
            r.headers = {{"Content-Length", *length}};
        return r;
    };
    const std::optional<qint64> none;
    QTest::newRow("exact length") << reply("1000") << none << "ok" << "";
    QTest::newRow("no length, no size") << reply({}) << none << "ok" << "";
    QTest::newRow("length matches manifest") << reply("1000") << std::optional<qint64>(1000) << "ok" << "";
    // The header promises 999 bytes but 1000 arrive; the "less than declared" row below is the
    // reverse case, 1001 promised and 1000 sent.
    QTest::newRow("one byte more than declared") << reply("999") << none << "download"
                                                 << "Serwer przesłał więcej danych niż zadeklarował";
    // Without a header, the manifest size of 999 acts as the limit and the 1000th byte overflows
    // it.
    QTest::newRow("more than the manifest size") << reply({}) << std::optional<qint64>(999) << "download"
                                                 << "Serwer przesłał więcej danych niż zadeklarował";
    QTest::newRow("less than declared") << reply("1001") << none << "download"
                                        << "Pobrano niepełną paczkę aktualizacji";
    QTest::newRow("length differs from manifest") << reply("1000") << std::optional<qint64>(1001) << "download"
                                                  << "Rozmiar paczki nie zgadza się z manifestem";
    // "1e3" is rejected as malformed even though it means 1000.
    QTest::newRow("malformed length") << reply("1e3") << none << "download"
                                      << "Serwer zwrócił nieprawidłowy Content-Length";
    QTest::newRow("negative length") << reply("-5") << none << "download" << "Serwer zwrócił ujemny Content-Length";
    // Twenty digits exceed qint64's maximum of about 9.22e18, which has nineteen digits, yet this
    // is reported as over the limit rather than as malformed.
    QTest::newRow("length above limit") << reply("99999999999999999999") << none << "download"
                                        << "Paczka przekracza dozwolony limit rozmiaru";
    FakeReply r = reply("1000");
    r.status = 404;
    QTest::newRow("HTTP 404") << r << none << "download" << "Serwer pliku zwrócił HTTP 404";
    r = reply("1000");
    r.url = QUrl("http://cdn.example.test/files/package.zip");
    // The final URL differs from the requested one. The next row drops the status as well, and it
    // is still refused because of the http scheme.
    QTest::newRow("redirect to http") << r << none << "download" << "Pobieranie przekierowano poza HTTPS";
    r.status = std::nullopt;
    QTest::newRow("redirect not followed") << r << none << "download" << "Pobieranie przekierowano poza HTTPS";
    r = reply("1000");
    r.url = QUrl("https://mirror.example.test/files/package.zip");
    QTest::newRow("redirect to another https host") << r << none << "download"
                                                    << "Pobieranie przekierowano na nieoczekiwany host";
    // Host comparison ignores case and port, so this final URL is accepted.
    r.url = QUrl("https://CDN.example.test:8443/other.zip");
    QTest::newRow("same host, other port and case") << r << none << "ok" << "";
    r = reply({});
    r.fail_on_read = true;
    QTest::newRow("network error mid-body") << r << none << "download" << "Nie udało się pobrać paczki aktualizacji";
    r = reply("1000");
    // Flipping one bit leaves the length correct, so only the digest check can fail.
    r.body[500] = static_cast<char>(r.body[500] ^ 1);
    QTest::newRow("corrupted byte") << r << none << "integrity" << "Suma SHA-256 pobranej paczki jest nieprawidłowa";
}

void TestDownload::fake_transfer_outcomes()
{
    QFETCH(FakeReply, reply);
    QFETCH(std::optional<qint64>, expected_size);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The "nested" directory does not exist yet; the ok rows show that download_file creates it.
    const QString destination = dir.filePath("nested/update.zip");
    const QByteArray body = payload(1000);
    auto log = std::make_shared<support::FakeLog>();
    DownloadResult result;
    const Outcome outcome = run([&]() {
        // The expected digest is passed in uppercase to check that case is ignored. A 64-byte
        // chunk splits the 1000 bytes into 15 full reads and one read of 40.
        result = download_file(URL, destination, digest_of(body).toUpper(),
                               {.expected_size = expected_size, .chunk_size = 64,
                                .opener = support::fake_opener(reply, log)});
    });
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.message, message);
    // The reply must be closed on every path, success or error.
    QVERIFY(log->closed >= 1);
    if (kind == QLatin1String("ok")) {
        QCOMPARE(result.path, destination);
        QCOMPARE(result.bytes_downloaded, qint64(1000));
        QCOMPARE(result.sha256, digest_of(body));
        QCOMPARE(read_file(destination), body);
        QVERIFY(leftovers(dir.filePath("nested"), {"update.zip"}).isEmpty());
    } else {
        QVERIFY(!QFile::exists(destination));
        QVERIFY2(leftovers(dir.filePath("nested"), {}).isEmpty(), "a temporary file was left behind");
    }
}

void TestDownload::argument_checks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<DownloadOptions>("options");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    // Sixty-four hex characters, so this digest passes the format check and each row fails on its
    // own argument instead.
    const QString digest(64, u'0');
    QTest::newRow("http address") << "http://cdn.example.test/x" << digest << DownloadOptions{} << "a.zip"
                                  << "download" << "Adres pobierania musi używać HTTPS";
    QTest::newRow("short digest") << URL << "abc" << DownloadOptions{} << "a.zip" << "download"
                                  << "Suma SHA-256 musi mieć 64 znaki szesnastkowe";
    QTest::newRow("zero time-out") << URL << digest << DownloadOptions{.timeout = 0} << "a.zip" << "value"
                                   << "Timeout musi być dodatni";
    QTest::newRow("zero chunk") << URL << digest << DownloadOptions{.chunk_size = 0} << "a.zip" << "value"
                                << "Nieprawidłowy rozmiar fragmentu";
    // 16777217 is 16 MiB plus one, the smallest chunk size over the limit.
    QTest::newRow("chunk above 16 MiB") << URL << digest << DownloadOptions{.chunk_size = 16777217} << "a.zip"
                                        << "value" << "Nieprawidłowy rozmiar fragmentu";
    QTest::newRow("zero limit") << URL << digest << DownloadOptions{.max_bytes = 0} << "a.zip" << "value"
                                << "Limit pobierania musi być dodatni";
    QTest::newRow("negative size") << URL << digest << DownloadOptions{.expected_size = -1} << "a.zip" << "value"
                                   << "Oczekiwany rozmiar musi być nieujemną liczbą";
    // An expected size of 11 over a limit of 10 is refused before opening, as a download error
    // rather than a value error.
    QTest::newRow("size above limit") << URL << digest << DownloadOptions{.expected_size = 11, .max_bytes = 10}
                                      << "a.zip" << "download" << "Paczka przekracza dozwolony limit rozmiaru";
    QTest::newRow("cancelled before start")
        << URL << digest << DownloadOptions{.cancel_callback = [] { return true; }} << "a.zip" << "cancelled"
        << "Pobieranie zostało anulowane";
    // The trailing slash makes the destination name a directory.
    QTest::newRow("directory destination") << URL << digest << DownloadOptions{} << "dir/" << "value"
                                           << "Ścieżka docelowa musi wskazywać plik";
}

void TestDownload::argument_checks()
{
    QFETCH(QString, url);
    QFETCH(QString, digest);
    QFETCH(DownloadOptions, options);
    QFETCH(QString, destination);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    auto log = std::make_shared<support::FakeLog>();
    // Every row gets a fake opener that logs each open, so any attempt to reach the network would
    // show up in log->opened.
    options.opener = support::fake_opener(FakeReply{}, log);
    const Outcome outcome = run([&]() { download_file(url, dir.filePath(destination), digest, options); });
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.message, message);
    QCOMPARE(log->opened, 0); // refused before any network activity
}

void TestDownload::progress_without_total_and_memory_bound()
{
    QTemporaryDir dir;
    const QByteArray body = payload(10000);
    FakeReply reply;
    reply.body = body;
    auto log = std::make_shared<support::FakeLog>();
    QList<DownloadProgress> reports;
    // The reply has no Content-Length and no expected size is given, so total_bytes stays unknown.
    const DownloadResult result = download_file(
        URL, dir.filePath("u.zip"), digest_of(body),
        {.progress_callback = [&](const DownloadProgress& p) { reports.append(p); }, .chunk_size = 4096,
         .opener = support::fake_opener(reply, log)});
    QCOMPARE(result.bytes_downloaded, qint64(10000));
    // One report after the headers, one after each of the three chunks.
    QCOMPARE(reports.size(), 4);
    QCOMPARE(reports.first().downloaded_bytes, qint64(0));
    QCOMPARE(reports.last().downloaded_bytes, qint64(10000));
    for (const DownloadProgress& p : reports) {
        QVERIFY(!p.total_bytes);
        QVERIFY(!p.fraction());
    }
    // No read asks for more than chunk_size, so the body is never requested in one piece.
    QCOMPARE(log->largest_read, qint64(4096));
}

void TestDownload::existing_destination_replaced_only_when_verified()
{
    QTemporaryDir dir;
    const QString destination = dir.filePath("u.zip");
    {
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old package");
    }
    const QByteArray body = payload(3000);
    FakeReply reply;
    reply.body = body;
    const Outcome bad = run([&]() {
        // A digest of all 'e' cannot match, so this transfer ends in an integrity error.
        download_file(URL, destination, QString(64, u'e'), {.opener = support::fake_opener(reply)});
    });
    QCOMPARE(bad.kind, QStringLiteral("integrity"));
    // The failed download leaves the old file untouched and removes its temporary file; the
    // destination changes only after the digest has matched.
    QCOMPARE(read_file(destination), QByteArray("old package"));
    QVERIFY(leftovers(dir.path(), {"u.zip"}).isEmpty());

    download_file(URL, destination, digest_of(body), {.opener = support::fake_opener(reply)});
    QCOMPARE(read_file(destination), body);
    QVERIFY(leftovers(dir.path(), {"u.zip"}).isEmpty());
}

void TestDownload::cancellation_points_data()
{
    // The row names show where each poll falls: poll 1 comes before the transfer, poll 2 after the
    // headers, polls 3 and 4 around the first read, and poll 7 between later reads of the
    // 1000-byte chunks.
    QTest::addColumn<int>("cancel_on_poll"); // 1-based poll at which cancel answers true
    QTest::newRow("after the headers") << 2;
    QTest::newRow("before the first read") << 3;
    QTest::newRow("after the first read") << 4;
    QTest::newRow("mid-transfer") << 7;
}

void TestDownload::cancellation_points()
{
    QFETCH(int, cancel_on_poll);
    QTemporaryDir dir;
    const QString destination = dir.filePath("u.zip");
    const QByteArray body = payload(5000);
    FakeReply reply;
    reply.body = body;
    reply.headers = {{"Content-Length", "5000"}};
    auto log = std::make_shared<support::FakeLog>();
    int polls = 0;
    const Outcome outcome = run([&]() {
        download_file(URL, destination, digest_of(body),
                      {.cancel_callback = [&]() { return ++polls >= cancel_on_poll; }, .chunk_size = 1000,
                       .opener = support::fake_opener(reply, log)});
    });
    QCOMPARE(outcome.kind, QStringLiteral("cancelled"));
    QCOMPARE(outcome.message, QStringLiteral("Pobieranie zostało anulowane"));
    // Polling stops at the first true answer, so the count equals the chosen poll exactly.
    QCOMPARE(polls, cancel_on_poll);
    // The reply is closed exactly once, even when the cancel comes mid-transfer.
    QCOMPARE(log->closed, 1);
    QVERIFY(!QFile::exists(destination));
    QVERIFY(leftovers(dir.path(), {}).isEmpty());
}

void TestDownload::download_release_uses_manifest()
{
    QTemporaryDir dir;
    const QByteArray body = payload(2048);
    FakeReply reply;
    reply.body = body;
    auto log = std::make_shared<support::FakeLog>();
    // The manifest size of 2048 becomes the expected size, so total_bytes is known even though the
    // reply sends no Content-Length.
    const ReleaseManifest manifest{SemVer(2026, 2, 0), URL, digest_of(body), 2048, std::nullopt};
    QList<DownloadProgress> reports;
    const DownloadResult result = download_release(
        manifest, dir.filePath("u.zip"),
        {.progress_callback = [&](const DownloadProgress& p) { reports.append(p); }, .timeout = 7.0,
         .opener = support::fake_opener(reply, log)});
    QCOMPARE(result.sha256, digest_of(body));
    QCOMPARE(log->last_request.url.toString(), URL);
    // The timeout from the options reaches the opener unchanged.
    QCOMPARE(log->last_timeout, 7.0);
    QVERIFY(log->last_request.headers.contains(
        std::pair<QByteArray, QByteArray>("Accept", "application/zip, application/octet-stream")));
    QVERIFY(log->last_request.headers.contains(std::pair<QByteArray, QByteArray>("User-Agent", "Vantorelle-Updater/1")));
    QCOMPARE(reports.last().total_bytes, std::optional<qint64>(2048));
    QCOMPARE(reports.last().fraction(), std::optional<double>(1.0));

    // The manifest claims 2000 bytes but the body has 2048, so the manifest size works as the
    // limit and the transfer is refused.
    const ReleaseManifest smaller{SemVer(2026, 2, 0), URL, digest_of(body), 2000, std::nullopt};
    const Outcome outcome = run([&]() {
        download_release(smaller, dir.filePath("v.zip"), {.opener = support::fake_opener(reply)});
    });
    QCOMPARE(outcome.message, QStringLiteral("Serwer przesłał więcej danych niż zadeklarował"));
}

void TestDownload::fraction_is_capped()
{
    // fraction is downloaded/total capped at 1.0, so 15 of 10 gives 1.0; a total of zero or an
    // unknown total gives no fraction.
    QCOMPARE(DownloadProgress({5, 10}).fraction(), std::optional<double>(0.5));
    QCOMPARE(DownloadProgress({15, 10}).fraction(), std::optional<double>(1.0));
    QVERIFY(!DownloadProgress({5, 0}).fraction());
    QVERIFY(!DownloadProgress({5, std::nullopt}).fraction());
}

void TestDownload::https_transfers_data()
{
    QTest::addColumn<support::TestRoute>("route");
    QTest::addColumn<QString>("url_host");
    QTest::addColumn<bool>("cancel_after_headers");
    QTest::addColumn<QString>("message"); // empty: success
    using support::TestRoute;

    // 700000 bytes span many network reads and progress reports.
    const QByteArray body = payload(700000);
    TestRoute plain;
    plain.body = body;
    QTest::newRow("streamed") << plain << "127.0.0.1" << false << "";
    TestRoute no_length = plain;
    no_length.length = TestRoute::Length::Omit;
    QTest::newRow("no Content-Length") << no_length << "127.0.0.1" << false << "";
    TestRoute to_localhost;
    to_localhost.status = 302;
    to_localhost.headers = {{"Location", "https://localhost:PORT/package"}};
    QTest::newRow("redirect to another host") << to_localhost << "127.0.0.1" << false
                                              << "Pobieranie przekierowano na nieoczekiwany host";
    TestRoute same_host;
    same_host.status = 301;
    // A relative Location resolves against the same host, so this redirect is followed and
    // succeeds.
    same_host.headers = {{"Location", "/package"}};
    QTest::newRow("redirect on the same host") << same_host << "127.0.0.1" << false << "";
    TestRoute to_http;
    to_http.status = 307;
    to_http.headers = {{"Location", "http://127.0.0.1:PORT/package"}};
    QTest::newRow("redirect to plain HTTP") << to_http << "127.0.0.1" << false << "Pobieranie przekierowano poza HTTPS";
    TestRoute short_body = plain;
    short_body.length = TestRoute::Length::Custom;
    // The header promises 100 bytes more than are sent. This gives the same message as the fake
    // "network error mid-body" row, not the "less than declared" one.
    short_body.custom_length = "700100";
    QTest::newRow("short body") << short_body << "127.0.0.1" << false << "Nie udało się pobrać paczki aktualizacji";
    TestRoute bad_length = plain;
    bad_length.length = TestRoute::Length::Custom;
    bad_length.custom_length = "abc";
    QTest::newRow("malformed Content-Length") << bad_length << "127.0.0.1" << false
                                              << "Serwer zwrócił nieprawidłowy Content-Length";
    TestRoute hang;
    hang.length = TestRoute::Length::Custom;
    hang.custom_length = "700000";
    // Headers are sent but no body follows; the 1.0-second timeout in https_transfers ends the
    // wait.
    hang.hang_after_headers = true;
    QTest::newRow("stalled body times out") << hang << "127.0.0.1" << false << "Nie udało się pobrać paczki aktualizacji";
    // The cancel callback returns true once progress has been reported, and the first report comes
    // after the headers.
    QTest::newRow("cancel after headers") << hang << "127.0.0.1" << true << "Pobieranie zostało anulowane";
    TestRoute missing;
    missing.status = 404;
    QTest::newRow("HTTP 404") << missing << "127.0.0.1" << false << "Serwer pliku zwrócił HTTP 404";
}

void TestDownload::https_transfers()
{
    QFETCH(support::TestRoute, route);
    QFETCH(QString, url_host);
    QFETCH(bool, cancel_after_headers);
    QFETCH(QString, message);
    if (!m_server) {
        m_authority = std::make_unique<support::TestCertificateAuthority>();
        QVERIFY(m_authority->isValid());
        m_server = std::make_unique<support::HttpsTestServer>(*m_authority);
        QVERIFY(m_server->listen());
    }
    hooks::override_ca_certificates(QList<QSslCertificate>{m_authority->ca_certificate()});
    // Bindings by reference rewrite the fetched copy of the route's headers in place.
    for (auto& [name, value] : route.headers)
        value.replace("PORT", QByteArray::number(m_server->port()));
    support::TestRoute target;
    target.body = payload(700000);
    // /package always serves the genuine payload, so any redirect that is followed ends there;
    // /start carries the row's own route.
    m_server->set_route("/package", target);
    m_server->set_route("/start", route);

    QTemporaryDir dir;
    const QString destination = dir.filePath("u.zip");
    int progress_reports = 0;
    const Outcome outcome = run([&]() {
        // Every row expects the digest of the 700000-byte payload, whether /start serves it itself
        // or redirects to /package.
        download_file(m_server->url("/start", url_host), destination, digest_of(payload(700000)),
                      {.progress_callback = [&](const DownloadProgress&) { ++progress_reports; },
                       .cancel_callback = [&]() { return cancel_after_headers && progress_reports > 0; },
                       .timeout = 1.0});
    });
    // Cleared before the checks, because a failing QCOMPARE returns from the function and would
    // skip this line.
    hooks::override_ca_certificates(std::nullopt);
    QCOMPARE(outcome.message, message);
    if (message.isEmpty()) {
        QCOMPARE(read_file(destination), payload(700000));
        // More than two reports means one after the headers plus several for the body.
        QVERIFY(progress_reports > 2);
        QVERIFY(leftovers(dir.path(), {"u.zip"}).isEmpty());
    } else {
        QVERIFY(!QFile::exists(destination));
        QVERIFY(leftovers(dir.path(), {}).isEmpty());
    }
}


void TestDownload::https_chunk_larger_than_network_buffer()
{
    // A chunk bigger than what the network layer buffers must not wait for
    // bytes that can never arrive before the reader drains the buffer.
    if (!m_server) {
        m_authority = std::make_unique<support::TestCertificateAuthority>();
        QVERIFY(m_authority->isValid());
        m_server = std::make_unique<support::HttpsTestServer>(*m_authority);
        QVERIFY(m_server->listen());
    }
    hooks::override_ca_certificates(QList<QSslCertificate>{m_authority->ca_certificate()});
    support::TestRoute big;
    // A body of 3 MiB plus 17 bytes is smaller than the 8 MiB chunk, so the chunk can never fill.
    big.body = payload(3 * 1024 * 1024 + 17);
    m_server->set_route("/big", big);
    QTemporaryDir dir;
    qint64 downloaded = 0;
    const Outcome outcome = run([&]() {
        downloaded = download_file(m_server->url("/big"), dir.filePath("big.zip"), digest_of(big.body),
                                   {.expected_size = big.body.size(), .timeout = 2.0, .chunk_size = 8 * 1024 * 1024})
                         .bytes_downloaded;
    });
    // Cleared before the checks for the same reason as in https_transfers.
    hooks::override_ca_certificates(std::nullopt);
    QCOMPARE(outcome.message, QString());
    QCOMPARE(downloaded, big.body.size());
    QCOMPARE(read_file(dir.filePath("big.zip")), big.body);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
