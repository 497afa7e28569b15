#pragma once

// Fixtures of the update controller, window and end-to-end tests: a release
// published on the loopback HTTPS server (test certificate authority, the
// updater's endpoints and trust pointed at it), update archives made from
// bundles on disk, and an installation of the packaged application as the
// macOS layout has it.

#include "https_server/https_test_server.h"
#include "https_server/test_certificate_authority.h"
#include "install_fixtures.h"
#include "zip_builder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vantorelle::testing {

// The ZIP of the tree at root as the macOS archiver makes it: every
// directory, file and symbolic link under prefix (for example
// "Vantorelle.app/"), with the modes found on disk.
ZipBuilder zip_of_tree(const QString& root, const QByteArray& prefix);

// The loopback release server. While it exists the updater fetches its
// manifest from this server, trusts only the test authority and accepts
// packages from this server as from the CDN.
class ReleaseServer {
public:
    ReleaseServer();
    ~ReleaseServer();
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    bool isValid() const { return m_listening; }
    HttpsTestServer& server() { return *m_server; }
    quint16 port() const { return m_server->port(); }
    // "127.0.0.1:{port}", the API authority in the updater's endpoints.
    QString api_authority() const;
    // The test authority's certificate (PEM), for a process of its own.
    QByteArray ca_pem() const;

    static QByteArray manifest_path(); // "/v2023-01-01/data/query/production"
    static QByteArray package_path();  // under the CDN's asset prefix
    QString package_url() const;

    // The manifest's answer naming a release.
    static QByteArray manifest_answer(const QString& version, const QString& url, const QString& sha256,
                                      std::optional<qint64> size);
    // Serves the package and a manifest naming it with its digest and size.
    void publish(const QString& version, const QByteArray& package);
    void set_manifest(const TestRoute& route) { m_server->set_route(manifest_path(), route); }
    void set_package(const TestRoute& route) { m_server->set_route(package_path(), route); }
    // Requests received for a path (the query string not counted).
    int requests_for(const QByteArray& path) const;

private:
    std::unique_ptr<TestCertificateAuthority> m_authority;
    std::unique_ptr<HttpsTestServer> m_server;
    bool m_listening = false;
};

// A platform playing macOS for an installed application: the running
// executable is inside the installed bundle, and the helper waits for
// parent_pid when one is set (this process otherwise).
class InstalledAppPlatform : public StandInPlatform {
public:
    QString executable;
    std::optional<qint64> parent_pid;

    InstalledAppPlatform() { kind = updater::OsKind::macos; }
    QString running_executable() const override { return executable; }
    qint64 process_id() const override { return parent_pid ? *parent_pid : StandInPlatform::process_id(); }
};

// The packaged application installed at "{root}/Applications/Vantorelle.app":
// the bundle of spec, with the install helper and the build metadata
// ("channel": "stable") beside the executable in Contents/MacOS, where the
// packaged application looks for its resources.
struct PackagedInstallation {
    QString root;
    QString applications() const;
    QString app() const;
    QString executable() const; // Contents/MacOS/Vantorelle
    QString macos_dir() const;  // Contents/MacOS

    // False when something could not be written.
    bool write(const BundleSpec& spec, const QString& helper_source) const;
};

// The build metadata of a packaged build of this version.
QByteArray build_metadata(const QString& channel);

// The paths of the packaged application for one scope: packaged, and its
// resources (helper, build metadata) in dir.
class ScopedPackagedPaths {
public:
    explicit ScopedPackagedPaths(const QString& dir);
    ~ScopedPackagedPaths();
    ScopedPackagedPaths(const ScopedPackagedPaths&) = delete;
    ScopedPackagedPaths& operator=(const ScopedPackagedPaths&) = delete;
};

} // namespace vantorelle::testing
