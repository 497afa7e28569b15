#pragma once

#include "core/updater/https_transport.h"
#include "core/updater/semver.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vantorelle {

// A validated release: where the package is and what it must hash to.
struct ReleaseManifest {
    SemVer version;
    QString download_url;
    QString sha256;
    std::optional<qint64> size_bytes;
    std::optional<QString> released_at;
};

namespace updater {

#ifndef VANTORELLE_SANITY_PROJECT_ID
#define VANTORELLE_SANITY_PROJECT_ID "v7ntr2lq"
#endif

inline constexpr const char SANITY_PROJECT_ID[] = VANTORELLE_SANITY_PROJECT_ID;
inline constexpr const char SANITY_DATASET[] = "production";
inline constexpr const char SANITY_API_VERSION[] = "2023-01-01";
inline constexpr const char SANITY_DOCUMENT_ID[] = "vantorelleRelease";
inline constexpr const char SANITY_CDN_HOST[] = "cdn.sanity.io";
inline constexpr qint64 MANIFEST_RESPONSE_LIMIT = 262144;
inline constexpr double DEFAULT_MANIFEST_TIMEOUT = 10.0;
inline constexpr const char UPDATER_USER_AGENT[] = "Vantorelle-Updater/1";

// "{project}.api.sanity.io".
QString sanity_api_host();
// "/files/{project}/{dataset}/".
QString sanity_asset_path_prefix();
// The GROQ query for "darwin" or "win32"; else UpdaterValueError.
QString manifest_query(const QString& platform_name);
// The manifest address for "darwin" or "win32"; else UpdaterValueError
// "Aktualizacje nie obsługują platformy: {platform_name}".
QString build_manifest_url(const QString& platform_name);
// The manifest addresses, built once.
const QString& SANITY_MANIFEST_URL();
const QString& WINDOWS_SANITY_MANIFEST_URL();
// "darwin", "win32" or "linux" for the running system.
QString running_platform_name();

// A ReleaseManifest from the "result" object; else ManifestValidationError.
ReleaseManifest parse_release_manifest(const QJsonValue& document);

struct FetchManifestOptions {
    std::optional<QString> platform_name; // absent: the running platform
    double timeout = DEFAULT_MANIFEST_TIMEOUT;
    HttpOpener opener;                    // empty: the trusted HTTPS transport
};

// Fetches and validates the release manifest. Throws ManifestFetchError,
// ManifestValidationError or UpdaterValueError (bad time-out).
ReleaseManifest fetch_release_manifest(const FetchManifestOptions& options = {});

// True when the manifest's version is strictly newer than current_version.
bool update_is_available(const SemVer& current_version, const ReleaseManifest& manifest);
bool update_is_available(const QString& current_version, const ReleaseManifest& manifest);

// Validates releasedAt; the text exactly as published, or absent.
std::optional<QString> _validate_released_at(const QJsonValue& value);

namespace testing {
// Points the API and CDN hosts elsewhere (a loopback test server); the API
// authority may carry a port ("127.0.0.1:4443"), and a download address on
// the CDN host may then use cdn_port instead of 443. std::nullopt restores.
struct SanityEndpoints {
    QString api_authority;
    QString cdn_host;
    std::optional<int> cdn_port = std::nullopt;
};
void override_sanity_endpoints(std::optional<SanityEndpoints> endpoints);
} // namespace testing

} // namespace updater
} // namespace vantorelle
