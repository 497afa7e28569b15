/*
 * Downloads an update package over HTTPS and checks its size and SHA-256 before the file appears
 * under its final name. download_file validates its arguments, opens the request through the given
 * opener or open_trusted_https, checks the status, final URL and Content-Length, then streams
 * chunks into a hidden ".part" file beside the destination while hashing and reporting progress.
 * Only after a sync, a length check and a digest match is the part file renamed over the
 * destination; every other exit deletes it and closes the response. download_release supplies the
 * expected size from the manifest.
 */
#include "core/updater/download.h"

#include "core/updater/atomic_file.h"
#include "core/updater/remote_validation.h"
#include "core/updater/updater_errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

namespace vantorelle {

std::optional<double> DownloadProgress::fraction() const
{
    // An unknown or zero total gives no fraction. For example, 50 of 200 bytes gives 0.25, and
    // anything over the total is capped at 1.0.
    if (!total_bytes || *total_bytes == 0)
        return std::nullopt;
    const double value = static_cast<double>(downloaded_bytes) / static_cast<double>(*total_bytes);
    return value > 1.0 ? 1.0 : value;
}

namespace updater {

namespace {

const char* const ACCEPT_PACKAGES = "application/zip, application/octet-stream";

DownloadError failed_download()
{
    return DownloadError(QStringLiteral("Nie udało się pobrać paczki aktualizacji"));
}

DownloadCancelled cancelled()
{
    return DownloadCancelled(QStringLiteral("Pobieranie zostało anulowane"));
}

DownloadError too_large()
{
    return DownloadError(QStringLiteral("Paczka przekracza dozwolony limit rozmiaru"));
}

bool digests_equal(const QByteArray& left, const QByteArray& right)
{
    // CRYPTO_memcmp takes the same time wherever the bytes differ; sizes are compared first
    // because it reads exactly left.size() bytes from both.
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(), left.size()) == 0;
}

// Owns the ".part" file: removed unless it was moved to its final name.
class PartFile {
public:
    // For "pkg.zip" the name is ".pkg.zip.<16 hex>.part" in the same folder, which keeps the later
    // rename on one file system. NewOnly refuses an existing name, so an existing file is never
    // reused; sixteen failed names end the download.
    explicit PartFile(const QString& destination)
    {
        const QFileInfo target(destination);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = QStringLiteral(".%1.%2.part").arg(target.fileName(), _random_hex(8));
            m_file.setFileName(target.dir().filePath(name));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // Only the owner may read or write the partial package.
                m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                return;
            }
        }
        throw failed_download();
    }
    ~PartFile()
    {
        // Runs on every exit after construction, so a failed or cancelled download leaves no part
        // file behind.
        if (!m_published) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    QFile& file() { return m_file; }
    void publish(const QString& destination)
    {
        m_file.close();
        if (!_atomic_replace(m_file.fileName(), destination))
            throw failed_download();
        // The flag is set only after a successful rename; if the rename throws, the destructor
        // still removes the part file.
        m_published = true;
    }

private:
    QFile m_file;
    bool m_published = false;
};

// Closes the response however the transfer ends.
struct ResponseCloser {
    // Holds a reference, so it sees the response assigned after the closer was built. Errors from
    // close are swallowed because this is a destructor.
    std::unique_ptr<HttpResponse>& response;
    ~ResponseCloser()
    {
        if (response) {
            try {
                response->close();
            } catch (...) {
            }
        }
    }
};

} // namespace

DownloadResult download_file(const QString& url, const QString& destination, const QString& expected_sha256,
                             const DownloadOptions& options)
{
    QString expected_digest;
    try {
        validate_https_url(url);
        expected_digest = normalize_sha256(expected_sha256);
    } catch (const UpdaterValueError& error) {
        // URL and digest errors are reported as download errors; the option checks below still
        // throw UpdaterValueError.
        throw DownloadError(error.message());
    }
    // Written as !(timeout > 0) so that NaN is rejected as well.
    if (!(options.timeout > 0))
        throw UpdaterValueError(QStringLiteral("Timeout musi być dodatni"));
    if (options.chunk_size <= 0 || options.chunk_size > MAX_CHUNK_SIZE)
        throw UpdaterValueError(QStringLiteral("Nieprawidłowy rozmiar fragmentu"));
    if (options.max_bytes <= 0)
        throw UpdaterValueError(QStringLiteral("Limit pobierania musi być dodatni"));
    if (options.expected_size) {
        if (*options.expected_size < 0)
            throw UpdaterValueError(QStringLiteral("Oczekiwany rozmiar musi być nieujemną liczbą"));
        if (*options.expected_size > options.max_bytes)
            throw too_large();
    }
    const auto is_cancelled = [&options]() { return options.cancel_callback && options.cancel_callback(); };
    if (is_cancelled())
        throw cancelled();
    const QFileInfo target(destination);
    const QString file_name = target.fileName();
    // Rejects destinations that name no file, for example "dir/", "dir\\", "." or "dir/..".
    if (destination.isEmpty() || destination.endsWith(u'/') || destination.endsWith(u'\\') || file_name.isEmpty()
        || file_name == QLatin1String(".") || file_name == QLatin1String(".."))
        throw UpdaterValueError(QStringLiteral("Ścieżka docelowa musi wskazywać plik"));
    // The folder is created first so the part file can be opened beside the destination.
    if (!QDir().mkpath(target.absolutePath()))
        throw failed_download();

    HttpRequest request;
    request.url = QUrl::fromEncoded(url.toUtf8(), QUrl::TolerantMode);
    request.headers = {{"Accept", ACCEPT_PACKAGES}, {"User-Agent", UPDATER_USER_AGENT}};
    const std::optional<SplitUrl> requested = _split_url(url);

    std::unique_ptr<HttpResponse> response;
    // Declared before the try block, so the response is closed after the part file is cleaned up,
    // on every path out.
    ResponseCloser closer{response};
    try {
        response = options.opener ? options.opener(request, options.timeout)
                                  : open_trusted_https(request, options.timeout);
        if (!response)
            throw failed_download();
        const std::optional<int> status = response->status();
        // A missing status is accepted; only a known status outside 200 to 299 fails.
        if (status && (*status < 200 || *status > 299))
            throw DownloadError(QStringLiteral("Serwer pliku zwrócił HTTP %1").arg(*status));
        const QString final_url = response->url().toString(QUrl::FullyEncoded);
        try {
            validate_https_url(final_url);
        } catch (const UpdaterValueError&) {
            throw DownloadError(QStringLiteral("Pobieranie przekierowano poza HTTPS"));
        }
        const std::optional<SplitUrl> landed = _split_url(final_url);
        // A redirect to any other host fails, and so does a URL that cannot be split on either
        // side.
        if (!landed || !requested || landed->host != requested->host)
            throw DownloadError(QStringLiteral("Pobieranie przekierowano na nieoczekiwany host"));

        std::optional<qint64> declared;
        if (const std::optional<QByteArray> length = response->header("Content-Length")) {
            declared = _parse_http_integer(*length);
            if (!declared)
                throw DownloadError(QStringLiteral("Serwer zwrócił nieprawidłowy Content-Length"));
            if (*declared < 0)
                throw DownloadError(QStringLiteral("Serwer zwrócił ujemny Content-Length"));
            if (*declared > options.max_bytes)
                throw too_large();
            if (options.expected_size && *declared != *options.expected_size)
                throw DownloadError(QStringLiteral("Rozmiar paczki nie zgadza się z manifestem"));
        }
        // The manifest size is preferred; when both sizes exist they already matched above.
        const std::optional<qint64> total = options.expected_size ? options.expected_size : declared;
        if (options.progress_callback)
            options.progress_callback(DownloadProgress{0, total});
        if (is_cancelled())
            throw cancelled();

        PartFile part(destination);
        QCryptographicHash digest(QCryptographicHash::Sha256);
        qint64 count = 0;
        for (;;) {
            if (is_cancelled())
                throw cancelled();
            const QByteArray chunk = response->read(options.chunk_size);
            // An empty chunk marks the end of the stream.
            if (chunk.isEmpty())
                break;
            if (is_cancelled())
                throw cancelled();
            count += chunk.size();
            if (count > options.max_bytes)
                throw too_large();
            // Checked before the write, so excess data is never stored: with a total of 100 and
            // chunks of 60, the second brings count to 120 and fails unwritten.
            if (total && count > *total)
                throw DownloadError(QStringLiteral("Serwer przesłał więcej danych niż zadeklarował"));
            if (part.file().write(chunk) != chunk.size())
                throw failed_download();
            digest.addData(chunk);
            if (options.progress_callback)
                options.progress_callback(DownloadProgress{count, total});
        }
        // The data must be on disk before it is checked and published, so a crash cannot leave a
        // truncated file under the final name.
        if (!_sync_file(part.file()))
            throw failed_download();
        // A short stream fails here; with no known total, any length goes on to the digest check.
        if (total && count != *total)
            throw DownloadError(QStringLiteral("Pobrano niepełną paczkę aktualizacji"));
        const QByteArray actual = digest.result().toHex();
        if (!digests_equal(actual, expected_digest.toLatin1()))
            throw IntegrityError(QStringLiteral("Suma SHA-256 pobranej paczki jest nieprawidłowa"));
        part.publish(destination);
        return DownloadResult{destination, count, QString::fromLatin1(actual)};
    } catch (const DownloadError&) {
        throw;
    } catch (const std::exception&) {
        throw failed_download();
    }
}

DownloadResult download_release(const ReleaseManifest& manifest, const QString& destination, DownloadOptions options)
{
    // options is taken by value, so the caller's copy keeps its own expected_size.
    options.expected_size = manifest.size_bytes;
    return download_file(manifest.download_url, destination, manifest.sha256, options);
}

} // namespace updater
} // namespace vantorelle
