/*
 * Builds the fixtures the update tests share: ZIP archives copied from a directory tree with the
 * modes found on disk, a loopback HTTPS release server, an installed application laid out under a
 * root, and scoped overrides of the packaged-path hooks. The ReleaseServer constructor points the
 * updater's endpoints and trusted certificates at itself, and its destructor clears both, so every
 * updater request made while it lives goes to this server. publish hashes a package, builds a
 * manifest answer that names package_url with that digest and size, and installs both routes;
 * requests_for then counts what the updater fetched.
 */
#include "release_fixtures.h"

#include "core/shell/app_version.h"
#include "core/shell/build_channel.h"
#include "core/shell/paths.h"
#include "core/updater/https_transport.h"
#include "core/updater/release_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace vantorelle::testing {

ZipBuilder zip_of_tree(const QString& root, const QByteArray& prefix)
{
    // Paths are collected first and then sorted, so the entry order does not depend on directory
    // iteration order; a parent always sorts before its children because "a" is a prefix of "a/b".
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    std::sort(paths.begin(), paths.end());

    ZipBuilder zip;
    // The prefix directory is written first, ahead of every entry under it.
    zip.dir(prefix);
    const QDir base(root);
    for (const QString& path : paths) {
        const QByteArray name = prefix + base.relativeFilePath(path).toUtf8();
        // lstat, not stat, so a symbolic link is recorded as a link with its own mode instead of
        // being followed to its target.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        const quint32 mode = static_cast<quint32>(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            // The target is stored as read, so a relative link such as current-label.txt →
            // label.txt stays relative inside the archive.
            const auto target = std::filesystem::read_symlink(QFile::encodeName(path).toStdString());
            zip.symlink(name, QByteArray::fromStdString(target.string()), mode);
        } else if (S_ISDIR(st.st_mode)) {
            // The trailing slash is what marks a ZIP entry as a directory.
            zip.dir(name + '/', mode);
        } else {
            zip.file(name, read_file(path), mode);
        }
    }
    return zip;
}

ReleaseServer::ReleaseServer()
    : m_authority(std::make_unique<TestCertificateAuthority>()),
      m_server(std::make_unique<HttpsTestServer>(*m_authority))
{
    // Failure of either the authority or listen() only clears m_listening, which isValid()
    // reports; the overrides below are installed either way.
    m_listening = m_authority->isValid() && m_server->listen();
    // Both the API authority and the bare host with the port name this server, so manifest queries
    // and package downloads reach the loopback listener.
    updater::testing::override_sanity_endpoints(
        updater::testing::SanityEndpoints{api_authority(), QStringLiteral("127.0.0.1"), static_cast<int>(port())});
    updater::testing::override_ca_certificates(QList<QSslCertificate>{m_authority->ca_certificate()});
}

ReleaseServer::~ReleaseServer()
{
    // Clearing happens in the reverse order of the constructor, which leaves the updater's default
    // endpoints and trust in place afterwards.
    updater::testing::override_ca_certificates(std::nullopt);
    updater::testing::override_sanity_endpoints(std::nullopt);
}

QString ReleaseServer::api_authority() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QByteArray ReleaseServer::ca_pem() const
{
    return m_authority->ca_certificate().toPem();
}

QByteArray ReleaseServer::manifest_path()
{
    // Built from the updater's own constants, so the route matches whatever path the updater
    // queries.
    return QByteArrayLiteral("/v") + updater::SANITY_API_VERSION + "/data/query/" + updater::SANITY_DATASET;
}

QByteArray ReleaseServer::package_path()
{
    // The same path serves as the route key in set_package and as the base of package_url, so the
    // URL in the manifest always reaches the package route.
    return QByteArrayLiteral("/files/") + updater::SANITY_PROJECT_ID + "/" + updater::SANITY_DATASET
           + "/0f3a9c-Vantorelle-macOS.zip";
}

QString ReleaseServer::package_url() const
{
    return m_server->url(QString::fromLatin1(package_path()));
}

QByteArray ReleaseServer::manifest_answer(const QString& version, const QString& url, const QString& sha256,
                                          std::optional<qint64> size)
{
    QJsonObject result{{QStringLiteral("version"), version},
                       {QStringLiteral("downloadUrl"), url},
                       {QStringLiteral("sha256"), sha256},
                       {QStringLiteral("releasedAt"), QStringLiteral("2026-02-01T08:00:00Z")}};
    // A missing size becomes JSON null rather than an absent key.
    result.insert(QStringLiteral("size"), size ? QJsonValue(static_cast<double>(*size)) : QJsonValue());
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson(QJsonDocument::Compact);
}

void ReleaseServer::publish(const QString& version, const QByteArray& package)
{
    // Lowercase hex of the SHA-256 of the exact bytes that are served.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    TestRoute manifest;
    manifest.headers = {{"Content-Type", "application/json"}};
    manifest.body = manifest_answer(version, package_url(), digest, package.size());
    set_manifest(manifest);
    TestRoute archive;
    archive.headers = {{"Content-Type", "application/zip"}};
    archive.body = package;
    set_package(archive);
}

int ReleaseServer::requests_for(const QByteArray& path) const
{
    int count = 0;
    for (const RecordedRequest& request : m_server->requests()) {
        // Only the part before the first '?' is compared, so "/files/x.zip?dl=1" counts as a
        // request for "/files/x.zip".
        if (request.path.split('?').value(0) == path)
            ++count;
    }
    return count;
}

QString PackagedInstallation::applications() const
{
    return QDir(root).filePath(QStringLiteral("Applications"));
}

QString PackagedInstallation::app() const
{
    return QDir(applications()).filePath(QStringLiteral("Vantorelle.app"));
}

QString PackagedInstallation::executable() const
{
    return QDir(macos_dir()).filePath(QStringLiteral("Vantorelle"));
}

QString PackagedInstallation::macos_dir() const
{
    return QDir(app()).filePath(QStringLiteral("Contents/MacOS"));
}

bool PackagedInstallation::write(const BundleSpec& spec, const QString& helper_source) const
{
    const QString helper = QDir(macos_dir()).filePath(QStringLiteral("macos_update_helper"));
    // The && chain stops at the first write that fails; the helper is copied from helper_source
    // beside the executable, and the build metadata declares the "stable" channel.
    return write_bundle(app(), spec) && write_executable(helper, read_file(helper_source))
           && write_file(QDir(macos_dir()).filePath(QString::fromLatin1(build_channel::BUILD_METADATA_FILE)),
                         build_metadata(QStringLiteral("stable")));
}

QByteArray build_metadata(const QString& channel)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("app"), QString::fromUtf8(APP_NAME)},
                                     {QStringLiteral("version"), QString::fromUtf8(APP_VERSION)},
                                     {QStringLiteral("channel"), channel}})
        .toJson(QJsonDocument::Compact);
}

ScopedPackagedPaths::ScopedPackagedPaths(const QString& dir)
{
    // Packaged mode is switched on before the directory is set, and the destructor undoes them in
    // the reverse order.
    paths::testing::override_frozen(true);
    paths::testing::override_executable_dir(dir);
}

ScopedPackagedPaths::~ScopedPackagedPaths()
{
    paths::testing::override_executable_dir(std::nullopt);
    paths::testing::override_frozen(std::nullopt);
}

} // namespace vantorelle::testing
