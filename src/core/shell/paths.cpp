/*
 * Works out where the program's resources and writable data live, both for a packaged build and
 * for a run from the source tree. is_frozen decides the mode from a build-time macro unless a test
 * override is set. executable_dir and resource_path build on that mode, and data_dir adds an
 * environment override and per-platform user folders, creating the folder it returns. The running
 * executable is found through operating-system calls, so these work before a QCoreApplication
 * exists.
 */
#include "core/shell/paths.h"

#include "core/shell/app_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#elif defined(Q_OS_MACOS)
#include <mach-o/dyld.h>
#include <sys/stat.h>
#include <cstdlib>
#else
#include <sys/stat.h>
#endif

#ifndef VANTORELLE_SOURCE_ROOT
// Without the definition the root is ".", which is relative to the current directory.
#define VANTORELLE_SOURCE_ROOT "."
#endif
#ifndef VANTORELLE_PACKAGED_BUILD
#define VANTORELLE_PACKAGED_BUILD 0
#endif

namespace vantorelle::paths {

namespace {

// Each override lives in a function-local static, so its first use never depends on static
// initialization order between files. An empty optional means no override.
std::optional<bool>& frozen_override()
{
    static std::optional<bool> value;
    return value;
}

std::optional<QString>& executable_dir_override()
{
    static std::optional<QString> value;
    return value;
}

// The running program's file as the operating system knows it. Answered
// without the Qt application object, which does not exist yet when the
// version probe and the legacy database copy need it.
QString running_executable_path()
{
#if defined(Q_OS_WIN)
    // GetModuleFileNameW truncates a path that does not fit and then returns the full buffer size,
    // so only a length below the size is a complete answer.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length)));
        }
        // Sizes run 260, 520 and so on up to 33280 characters; if that try is still cut off, the
        // path is given up as empty.
        if (buffer.size() >= 32768) { // the longest path Windows knows
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(Q_OS_MACOS)
    // The first call, with no buffer, only reports the needed size; the extra byte keeps the text
    // terminated.
    uint32_t size = 0;
    ::_NSGetExecutablePath(nullptr, &size);
    QByteArray buffer(static_cast<qsizetype>(size) + 1, '\0');
    if (::_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return {};
    }
    // The answer may hold links and "..": resolved, it is the bundle's file.
    char* resolved = ::realpath(buffer.constData(), nullptr);
    if (resolved == nullptr) {
        // When realpath fails, the unresolved path is still returned rather than nothing.
        return QFile::decodeName(buffer.constData());
    }
    const QString path = QFile::decodeName(resolved);
    std::free(resolved);
    return path;
#elif defined(Q_OS_LINUX)
    // /proc/self/exe is a link to the running executable, so its target is the program's path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    // Other systems need the application object, so before it exists the answer is empty.
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath() : QString();
#endif
}

QString running_executable_dir()
{
    const QString executable = running_executable_path();
    if (!executable.isEmpty()) {
        return QFileInfo(executable).absolutePath();
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // A system that cannot name the running program at all.
    return QDir::currentPath();
}

QString expand_user(const QString& path)
{
    // Only "~" alone and "~/..." are expanded; "~name" forms are returned unchanged.
    if (path == QLatin1String("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

void make_private_directory(const QString& dir, bool force_mode)
{
    QDir d;
    // mkpath can report success for a path held by a file, so the result must also be a directory.
    if (!d.mkpath(dir) || !QFileInfo(dir).isDir()) {
        throw DataDirectoryError(
            QStringLiteral("Nie można utworzyć katalogu danych: %1").arg(QDir::toNativeSeparators(dir)));
    }
#if defined(Q_OS_WIN)
    Q_UNUSED(force_mode);
#else
    // On POSIX the mode is set only when forced; on Windows the flag has no effect.
    if (force_mode) {
        ::chmod(QFile::encodeName(dir).constData(), 0700); // errors deliberately ignored
    }
#endif
}

} // namespace

DataDirectoryError::DataDirectoryError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

bool is_frozen()
{
    if (frozen_override().has_value()) {
        return *frozen_override();
    }
    return VANTORELLE_PACKAGED_BUILD != 0;
}

QString project_root()
{
    return QDir::cleanPath(QString::fromUtf8(VANTORELLE_SOURCE_ROOT));
}

QString executable_dir()
{
    // The test override takes precedence over both modes.
    if (executable_dir_override().has_value()) {
        return *executable_dir_override();
    }
    if (is_frozen()) {
        return running_executable_dir();
    }
    return project_root();
}

QString resource_path(const QStringList& parts)
{
    QString base = executable_dir();
    for (const QString& part : parts) {
        // Example: base "/opt/app" with parts {"assets", "icons"} gives "/opt/app/assets/icons";
        // ".." parts are folded by cleanPath.
        base = QDir(base).filePath(part);
    }
    return QDir::cleanPath(base);
}

QString resource_path(const QString& part)
{
    return resource_path(QStringList{part});
}

QString data_dir()
{
    // The variable wins in both modes; a leading "~" is expanded and a relative value is resolved
    // against the current directory.
    const QString override_value = qEnvironmentVariable("VANTORELLE_DATA_DIR").trimmed();
    if (!override_value.isEmpty()) {
        const QString dir = QDir::cleanPath(QDir(expand_user(override_value)).absolutePath());
        const bool existed = QFileInfo(dir).isDir();
        // A directory created here gets mode 0700; an existing one keeps its
        // mode unless this is the packaged application.
        make_private_directory(dir, !existed || is_frozen());
        return dir;
    }
    if (!is_frozen()) {
        // From source the project root serves as the data folder, and it is neither created nor
        // chmodded.
        return project_root();
    }
    QString dir;
#if defined(_WIN32)
    // Without APPDATA the folder goes under the home directory.
    QString appdata = qEnvironmentVariable("APPDATA");
    if (appdata.isEmpty()) {
        appdata = QDir::homePath();
    }
    dir = QDir(appdata).filePath(QString::fromUtf8(APP_NAME));
#elif defined(__APPLE__)
    dir = QDir(QDir::homePath()).filePath(QStringLiteral("Library/Application Support/") + QString::fromUtf8(APP_NAME));
#else
    // With XDG_DATA_HOME unset or empty the base is ~/.local/share.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) {
        base = QDir(QDir::homePath()).filePath(QStringLiteral(".local/share"));
    }
    dir = QDir(base).filePath(QString::fromUtf8(APP_NAME));
#endif
    // The packaged folder is forced to 0700 on POSIX even when it already existed.
    make_private_directory(QDir::cleanPath(dir), true);
    return QDir::cleanPath(dir);
}

namespace testing {
void override_frozen(std::optional<bool> frozen)
{
    frozen_override() = frozen;
}
void override_executable_dir(std::optional<QString> dir)
{
    executable_dir_override() = std::move(dir);
}
} // namespace testing

} // namespace vantorelle::paths
