/*
 * Implements the Platform interface with Qt calls, plus POSIX calls and native helper functions
 * outside Windows and Win32 process flags on Windows. Each helper-backed method turns paths into
 * local file-name bytes, treats a nonzero or negative result as failure, and turns the returned
 * errno value into text. platform() hands out one process-wide system instance, or the object a
 * test stored through override_platform, read on every call.
 */
#include "core/updater/platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <atomic>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include "helpers/native_process.h"

#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace vantorelle::updater {

namespace {

// An atomic pointer lets a test swap the platform while another thread reads it; the
// function-local static is built on first use, so it exists before any caller needs it.
std::atomic<const Platform*>& replacement_platform()
{
    static std::atomic<const Platform*> value{nullptr};
    return value;
}

#if !defined(Q_OS_WIN)
QString errno_text(int error)
{
    // Takes the errno value the native helpers return, not the global errno.
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

} // namespace

OsKind Platform::os() const
{
#if defined(Q_OS_MACOS)
    return OsKind::macos;
#elif defined(Q_OS_WIN)
    return OsKind::windows;
#else
    return OsKind::other;
#endif
}

QString Platform::machine() const
{
#if defined(Q_OS_WIN)
    return QSysInfo::currentCpuArchitecture().toLower();
#else
    // The kernel's own answer: an x86_64 process translated on an arm64 Mac
    // reports x86_64, as the process that runs the bundle will be.
    struct utsname name {};
    // On failure the machine type is an empty string.
    if (::uname(&name) != 0)
        return QString();
    return QString::fromLatin1(name.machine).toLower();
#endif
}

QString Platform::system_tool(const QString& name) const
{
    // Example: system_tool("ditto") gives "/usr/bin/ditto" only on macOS and only if that path is
    // a regular file.
    if (os() != OsKind::macos)
        return QString();
    const QString path = QStringLiteral("/usr/bin/") + name;
    return QFileInfo(path).isFile() ? path : QString();
}

QString Platform::running_executable() const
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationFilePath();
    // Without a QCoreApplication, the /proc/self/exe link is tried instead; it exists only on
    // systems with a Linux-style /proc, and elsewhere the result is empty.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath() : QString();
}

qint64 Platform::process_id() const
{
    return QCoreApplication::applicationPid();
}

ToolRun Platform::run_tool(const QString& program, const QStringList& arguments, int timeout_ms,
                           ToolStreams streams) const
{
    ToolRun result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Standard input is on the null device in both modes, so a tool that reads input sees end of
    // file at once.
    process.setStandardInputFile(QProcess::nullDevice());
    if (streams == ToolStreams::null_device) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
#if defined(Q_OS_WIN)
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    process.start();
    // Waits for the start with no limit; if it fails, the result keeps started false and exit code
    // -1.
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;
    if (!process.waitForFinished(timeout_ms)) {
        // waitForFinished also returns false when the process had already ended, so only a process
        // still running counts as timed out; after kill it waits up to 30 seconds for the process
        // to end.
        if (process.state() != QProcess::NotRunning) {
            result.timed_out = true;
            process.kill();
            process.waitForFinished(30000);
        }
    }
    if (streams == ToolStreams::capture) {
        result.standard_output = process.readAllStandardOutput();
        result.standard_error = process.readAllStandardError();
    }
    // A crash or time-out leaves exit_code at -1, so succeeded() is false in both cases.
    if (!result.timed_out && process.exitStatus() == QProcess::NormalExit)
        result.exit_code = process.exitCode();
    return result;
}

bool Platform::swap_entries(const QString& first, const QString& second, QString* error) const
{
#if defined(Q_OS_WIN)
    Q_UNUSED(first);
    Q_UNUSED(second);
    if (error != nullptr)
        *error = QStringLiteral("atomic swap is not available on Windows");
    return false;
#else
    // swap_paths returns 0 on success or an errno value.
    const int failure = native::swap_paths(QFile::encodeName(first).toStdString(), QFile::encodeName(second).toStdString());
    if (failure != 0 && error != nullptr)
        *error = errno_text(failure);
    return failure == 0;
#endif
}

std::optional<FileIdentity> Platform::file_identity(const QString& path) const
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return std::nullopt;
#else
    native::Identity identity;
    if (native::path_identity(QFile::encodeName(path).toStdString(), identity) != 0)
        return std::nullopt;
    return FileIdentity{identity.device, identity.inode};
#endif
}

bool Platform::is_user_executable(const QString& path) const
{
    // isFile follows links; on Windows any regular file counts as executable.
    if (!QFileInfo(path).isFile())
        return false;
#if defined(Q_OS_WIN)
    return true;
#else
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
#endif
}

std::optional<qint64> Platform::start_detached(const QString& program, const QStringList& arguments,
                                               QString* error) const
{
#if defined(Q_OS_WIN)
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
        args->inheritHandles = false;
    });
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error != nullptr)
            *error = process.errorString();
        return std::nullopt;
    }
    return pid;
#else
    const std::string native_program = QFile::encodeName(program).toStdString();
    // The program path itself becomes the first argument, by POSIX convention.
    std::vector<std::string> native_arguments{native_program};
    for (const QString& argument : arguments)
        native_arguments.push_back(QFile::encodeName(argument).toStdString());
    int failure = 0;
    const long long pid =
        native::start_process(native_program, native_arguments, native::Detach::orphan, failure);
    if (pid < 0) {
        if (error != nullptr)
            *error = errno_text(failure);
        return std::nullopt;
    }
    return static_cast<qint64>(pid);
#endif
}

const Platform& platform()
{
    static const Platform system;
    const Platform* replacement = replacement_platform().load();
    // The replacement is read on each call, so the reference a caller keeps stays valid only while
    // the test keeps the replacement alive.
    return replacement != nullptr ? *replacement : system;
}

namespace testing {
void override_platform(const Platform* replacement)
{
    replacement_platform().store(replacement);
}
} // namespace testing

} // namespace vantorelle::updater
