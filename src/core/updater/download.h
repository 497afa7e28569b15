#pragma once

#include "core/updater/https_transport.h"
#include "core/updater/release_manifest.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantorelle {

// One progress report of a download.
struct DownloadProgress {
    qint64 downloaded_bytes = 0;
    std::optional<qint64> total_bytes;

    // downloaded / total capped at 1.0; absent when the total is absent or 0.
    std::optional<double> fraction() const;
};

// A complete, verified download.
struct DownloadResult {
    QString path;
    qint64 bytes_downloaded = 0;
    QString sha256; // lower-case hexadecimal
};

namespace updater {

inline constexpr qint64 DEFAULT_CHUNK_SIZE = 262144;
inline constexpr qint64 MAX_CHUNK_SIZE = 16777216;
inline constexpr qint64 DEFAULT_MAX_DOWNLOAD_BYTES = 2147483648LL;
inline constexpr double DEFAULT_DOWNLOAD_TIMEOUT = 30.0;

struct DownloadOptions {
    std::optional<qint64> expected_size;
    std::function<void(const DownloadProgress&)> progress_callback;
    std::function<bool()> cancel_callback; // true: stop
    double timeout = DEFAULT_DOWNLOAD_TIMEOUT;
    qint64 chunk_size = DEFAULT_CHUNK_SIZE;
    qint64 max_bytes = DEFAULT_MAX_DOWNLOAD_BYTES;
    HttpOpener opener; // empty: the trusted HTTPS transport
};

// Streams the file at url to destination through a ".part" file beside it,
// verifying the SHA-256 digest before the final atomic rename. Throws
// DownloadCancelled, IntegrityError, DownloadError or UpdaterValueError.
DownloadResult download_file(const QString& url, const QString& destination, const QString& expected_sha256,
                             const DownloadOptions& options = {});

// download_file with the manifest's address, digest and size.
DownloadResult download_release(const ReleaseManifest& manifest, const QString& destination,
                                DownloadOptions options = {});

} // namespace updater
} // namespace vantorelle
