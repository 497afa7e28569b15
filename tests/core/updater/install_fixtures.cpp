#include "install_fixtures.h"

#include "helpers/native_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace vantorelle::testing {

updater::ToolRun StandInPlatform::run_tool(const QString& program, const QStringList& arguments, int timeout_ms,
                                           updater::ToolStreams streams) const
{
    // The suffix check ignores case, so "SETUP.EXE" also goes through the shell.
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        // The kernel runs no "MZ" file; the shell runs the stand-in. A file
        // that is not there still fails to start, as on Windows.
        if (!QFileInfo(program).isFile())
            return {};
        return Platform::run_tool(QStringLiteral("/bin/sh"), QStringList{program} + arguments, timeout_ms, streams);
    }
    return Platform::run_tool(program, arguments, timeout_ms, streams);
}

ScopedPlatform::ScopedPlatform(const updater::Platform& platform)
{
    updater::testing::override_platform(&platform);
}

ScopedPlatform::~ScopedPlatform()
{
    // This resets to nullptr rather than to any earlier override, so nested ScopedPlatforms leave
    // no override once the inner one ends.
    updater::testing::override_platform(nullptr);
}

QByteArray info_plist(const BundleSpec& spec)
{
    plist_t dict = plist_new_dict();
    const auto set = [dict](const char* key, const QString& value) {
        plist_dict_set_item(dict, key, plist_new_string(value.toUtf8().constData()));
    };
    set("CFBundleIdentifier", spec.identifier);
    set("CFBundleName", QStringLiteral("Vantorelle"));
    set("CFBundlePackageType", QStringLiteral("APPL"));
    // A null version omits the key, but an empty non-null one writes a blank value. The executable
    // check uses isEmpty, so an empty executable name is never written.
    if (!spec.short_version.isNull())
        set("CFBundleShortVersionString", spec.short_version);
    if (!spec.bundle_version.isNull())
        set("CFBundleVersion", spec.bundle_version);
    if (!spec.executable.isEmpty())
        set("CFBundleExecutable", spec.executable);
    plist_dict_set_item(dict, "LSMinimumSystemVersion", plist_new_string("11.0"));
    plist_dict_set_item(dict, "NSHighResolutionCapable", plist_new_bool(1));
    char* data = nullptr;
    uint32_t length = 0;
    if (spec.binary_plist)
        plist_to_bin(dict, &data, &length);
    else
        plist_to_xml(dict, &data, &length);
    // The serialized buffer is copied into the QByteArray before being freed, and the dictionary
    // is freed after it.
    QByteArray bytes(data, static_cast<qsizetype>(length));
    std::free(data);
    plist_free(dict);
    return bytes;
}

bool write_file(const QString& path, const QByteArray& content)
{
    const QString clean = QDir::cleanPath(path);
    // Missing parent directories are created first. The result is true only if the open succeeds
    // and every byte is written.
    QDir().mkpath(QFileInfo(clean).absolutePath());
    QFile file(clean);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool write_executable(const QString& path, const QByteArray& content)
{
    // The chmod runs only if the write succeeded, because && short-circuits.
    return write_file(path, content) && ::chmod(QFile::encodeName(QDir::cleanPath(path)).constData(), 0755) == 0;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_bundle(const QString& path, const BundleSpec& spec)
{
    const QDir bundle(path);
    // executable_file wins, then executable, then "Vantorelle". With executable "Main" and
    // executable_file "Other", the plist names Main but only Contents/MacOS/Other exists.
    const QString executable_file = spec.executable_file.isEmpty()
                                        ? (spec.executable.isEmpty() ? QStringLiteral("Vantorelle") : spec.executable)
                                        : spec.executable_file;
    const QString executable = bundle.filePath(QStringLiteral("Contents/MacOS/") + executable_file);
    // The chain stops at the first failure. The symlink target is relative, so it still resolves
    // after the bundle is copied. The link step fails if current-label.txt already exists, so a
    // second write to the same path returns false.
    bool ok = write_file(bundle.filePath(QStringLiteral("Contents/Info.plist")), info_plist(spec))
              && write_file(executable, spec.script)
              && ::chmod(QFile::encodeName(QDir::cleanPath(executable)).constData(), spec.executable_bit ? 0755 : 0644) == 0
              && write_file(bundle.filePath(QStringLiteral("Contents/Resources/label.txt")), spec.resource)
              && QFile::link(QStringLiteral("label.txt"),
                             bundle.filePath(QStringLiteral("Contents/Resources/current-label.txt")));
    if (ok && !spec.signature.isEmpty())
        ok = write_file(bundle.filePath(QStringLiteral("Contents/test-signature")), spec.signature);
    if (ok && !spec.architectures.isEmpty())
        ok = write_file(bundle.filePath(QStringLiteral("Contents/test-archs")), spec.architectures);
    return ok;
}

QString write_codesign_standin(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("codesign"));
    // The mode is the first argument, and the loop leaves the last argument in $bundle. With no
    // signature marker it fails as unsigned. With -dv, a TEAM=X marker reports team X. With
    // --verify, only "damaged" fails. Any other mode exits 2.
    write_executable(path, QByteArrayLiteral(R"SH(#!/bin/sh
# Stand-in for /usr/bin/codesign: prints what the real tool prints.
mode="$1"
for bundle; do :; done
note="$bundle/Contents/test-signature"
if [ ! -f "$note" ]; then
    echo "$bundle: code object is not signed at all" >&2
    exit 1
fi
signature=$(cat "$note")
case "$mode" in
-dv)
    echo "Executable=$bundle/Contents/MacOS/Vantorelle" >&2
    echo "Identifier=pl.vantorelle.Vantorelle" >&2
    echo "Format=app bundle with Mach-O universal (x86_64 arm64)" >&2
    echo "CodeDirectory v=20500 size=1532 flags=0x10000(runtime) hashes=37+7 location=embedded" >&2
    case "$signature" in
    TEAM=*)
        echo "Authority=Developer ID Application: Szpital Wojewodzki (${signature#TEAM=})" >&2
        echo "TeamIdentifier=${signature#TEAM=}" >&2 ;;
    adhoc)
        echo "Signature=adhoc" >&2
        echo "TeamIdentifier=not set" >&2 ;;
    esac
    exit 0 ;;
--verify)
    if [ "$signature" = damaged ]; then
        echo "$bundle: a sealed resource is missing or invalid" >&2
        echo "file modified: $bundle/Contents/Resources/label.txt" >&2
        exit 1
    fi
    exit 0 ;;
esac
exit 2
)SH"));
    return path;
}

QString write_lipo_standin(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("lipo"));
    // The executable is $2 and lives at Contents/MacOS/NAME, so going up two directories reaches
    // Contents, where the test-archs marker is.
    write_executable(path, QByteArrayLiteral(R"SH(#!/bin/sh
# Stand-in for /usr/bin/lipo -archs EXECUTABLE.
contents=$(dirname "$(dirname "$2")")
if [ "$1" = -archs ] && [ -f "$contents/test-archs" ]; then
    cat "$contents/test-archs"
    exit 0
fi
echo "fatal error: /usr/bin/lipo: can't figure out the architecture type of: $2" >&2
exit 1
)SH"));
    return path;
}

QString write_ditto_standin(const QString& dir, bool fail)
{
    // Giving the two variants different names lets both live in one directory. Both append their
    // arguments to ditto.calls, so tests can count the calls.
    const QString path = QDir(dir).filePath(fail ? QStringLiteral("ditto-failing") : QStringLiteral("ditto"));
    const QByteArray calls = QFile::encodeName(QDir(dir).filePath(QStringLiteral("ditto.calls")));
    QByteArray script = "#!/bin/sh\n# Stand-in for /usr/bin/ditto SOURCE DESTINATION.\necho \"$*\" >> '" + calls + "'\n";
    if (fail) {
        // The failing copy leaves behind a partial destination that holds only Contents, as an
        // interrupted copy would.
        script += "mkdir -p \"$2/Contents\"\n"
                  "echo \"ditto: $2/Contents/MacOS/Vantorelle: No space left on device\" >&2\n"
                  "exit 1\n";
    } else {
        script += "exec cp -a \"$1\" \"$2\"\n";
    }
    write_executable(path, script);
    return path;
}

QMap<QString, QString> tree_snapshot(const QString& root)
{
    QMap<QString, QString> snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        // lstat reports a symlink's own mode rather than its target's. Masking with 07777 and
        // printing in octal turns 0100755 into "755".
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        const QString mode = QString::number(st.st_mode & 07777, 8);
        if (info.isSymLink()) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(QFile::encodeName(path).toStdString(), error);
            // A link records its target text, so retargeting it changes the snapshot. A file
            // records its mode plus the SHA-256 of its content.
            snapshot.insert(relative, QStringLiteral("link → ") + QString::fromStdString(target.string()));
        } else if (info.isDir()) {
            snapshot.insert(relative, QStringLiteral("dir ") + mode);
        } else {
            snapshot.insert(relative, QStringLiteral("file %1 %2").arg(
                                          mode, QString::fromLatin1(QCryptographicHash::hash(
                                                                        read_file(path), QCryptographicHash::Sha256)
                                                                        .toHex())));
        }
    }
    return snapshot;
}

QStringList entries(const QString& dir)
{
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The final order is QString's case-sensitive order, which can differ from entryList's own
    // name sort.
    names.sort();
    return names;
}

bool process_running(qint64 pid)
{
    return native::process_running(pid);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is polled every 50 ms. It is checked once more at the deadline, so it also
    // counts if it turns true during the last sleep. A zero limit checks it at most twice.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QThread::msleep(50);
    }
    return true;
}

namespace {
bool run_chattr(const QString& flag, const QString& path)
{
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {flag, path});
    // chattr gets 10 seconds. Failing to start, timing out, crashing or a nonzero exit all count
    // as failure.
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}
} // namespace

bool make_directory_read_only(const QString& dir)
{
    if (::chmod(QFile::encodeName(dir).constData(), 0555) != 0)
        return false;
    // When running as root, the immutable flag is added too, because a 0555 mode alone does not
    // stop root from writing.
    if (::geteuid() == 0 && !run_chattr(QStringLiteral("+i"), dir))
        return false;
    // Proof: nothing can be created inside.
    const QString probe = QDir(dir).filePath(QStringLiteral(".write-probe"));
    // If the probe can be created, the lock did not hold. The mode change, and any flag already
    // applied, stay in place, so callers still need release_directory.
    if (QDir().mkdir(probe)) {
        QDir().rmdir(probe);
        return false;
    }
    return true;
}

// The old value and whether the variable was set are captured before any change, so the destructor
// can restore either state.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : m_name(name), m_saved(qgetenv(name)), m_was_set(qEnvironmentVariableIsSet(name))
{
    // A null value unsets the variable, while an empty non-null value sets it to empty.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_was_set)
        qputenv(m_name.constData(), m_saved);
    else
        qunsetenv(m_name.constData());
}

void release_directory(const QString& dir)
{
    // Failures are ignored, and the mode becomes 0755 whatever it was before the directory was
    // locked.
    if (::geteuid() == 0)
        run_chattr(QStringLiteral("-i"), dir);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
}

} // namespace vantorelle::testing
