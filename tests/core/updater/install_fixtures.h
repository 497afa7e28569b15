#pragma once

// Fixtures of the installation tests: bundles laid out as macOS lays them
// out, stand-ins for the macOS tools, a platform that plays macOS or Windows
// on this machine, and snapshots of directory trees.

#include "core/shell/app_version.h"
#include "core/updater/platform.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vantorelle::testing {

// The real system calls, but the kind of system, the machine type and the
// macOS tools are the test's. A program ending in ".exe" (a stand-in for a
// Windows executable: a shell script beginning with "MZ") is run through
// /bin/sh.
class StandInPlatform : public updater::Platform {
public:
    updater::OsKind kind = updater::OsKind::other;
    QString machine_type = QStringLiteral("x86_64");
    QMap<QString, QString> tools; // "codesign" → path of a stand-in script

    updater::OsKind os() const override { return kind; }
    QString machine() const override { return machine_type; }
    QString system_tool(const QString& name) const override { return tools.value(name); }
    updater::ToolRun run_tool(const QString& program, const QStringList& arguments, int timeout_ms,
                              updater::ToolStreams streams) const override;
};

// Puts a platform in place for one scope.
class ScopedPlatform {
public:
    explicit ScopedPlatform(const updater::Platform& platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

struct BundleSpec {
    QString identifier = QString::fromLatin1(BUNDLE_IDENTIFIER);
    QString short_version = QStringLiteral("2026.2.1");
    QString bundle_version = QStringLiteral("2026.2.1");
    QString executable = QStringLiteral("Vantorelle"); // CFBundleExecutable; empty leaves the key out
    QString executable_file;                            // file written in Contents/MacOS (default: executable)
    QByteArray script = "#!/bin/sh\nexit 0\n";          // its content
    bool executable_bit = true;
    bool binary_plist = false;
    QByteArray signature; // Contents/test-signature for the codesign stand-in; empty: unsigned
    QByteArray architectures; // Contents/test-archs for the lipo stand-in; empty: lipo fails
    QByteArray resource = "Vantorelle"; // Contents/Resources/label.txt, to tell bundles apart
};

// Writes a bundle: Contents/Info.plist (written with libplist), the
// executable in Contents/MacOS, a resource file and a relative symbolic link
// Contents/Resources/current-label.txt → label.txt. False on failure.
bool write_bundle(const QString& path, const BundleSpec& spec);

// The Info.plist of a spec, as libplist writes it.
QByteArray info_plist(const BundleSpec& spec);

bool write_file(const QString& path, const QByteArray& content);
bool write_executable(const QString& path, const QByteArray& content);
QByteArray read_file(const QString& path);

// Stand-ins for the macOS tools, written into dir; each returns its path.
// codesign: the bundle's Contents/test-signature holds "TEAM=<id>", "adhoc"
// or "damaged"; without it the bundle is unsigned.
QString write_codesign_standin(const QString& dir);
// lipo -archs: prints the bundle's Contents/test-archs, fails without it.
QString write_lipo_standin(const QString& dir);
// ditto SOURCE DESTINATION: copies with cp -a and appends its arguments to
// "{dir}/ditto.calls"; with fail, prints a disk error and exits with 1.
QString write_ditto_standin(const QString& dir, bool fail);

// Every entry below root: relative path → kind, permissions and content
// digest or link target. Two equal snapshots are the same tree byte for byte.
QMap<QString, QString> tree_snapshot(const QString& root);

// Names in a directory, hidden ones included, sorted.
QStringList entries(const QString& dir);

// True while the process runs (an unreaped zombie counts as ended).
bool process_running(qint64 pid);

// Polls until the condition holds or the time runs out; the result of the
// last poll.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Makes a directory unwritable, for root too (chmod 0555 and, as root, the
// immutable attribute). False when this machine cannot do it.
bool make_directory_read_only(const QString& dir);
void release_directory(const QString& dir);

// A read-only directory for one scope (ok tells whether it worked).
struct ReadOnlyDirectory {
    QString path;
    bool ok = false;
    explicit ReadOnlyDirectory(const QString& dir) : path(dir), ok(make_directory_read_only(dir)) {}
    ~ReadOnlyDirectory() { release_directory(path); }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
};

// An environment variable set (or, with a null value, unset) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QByteArray m_name;
    QByteArray m_saved;
    bool m_was_set;
};

} // namespace vantorelle::testing
