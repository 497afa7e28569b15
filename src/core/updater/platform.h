#pragma once

// The system calls and tool runs of an installation behind one small
// interface: which system this is, the macOS tools (lipo, codesign, ditto),
// running a program with a time-out, the atomic swap of two directory
// entries, device and inode numbers, and starting a helper detached.
// Everything else of the installation is portable Qt code.
//
// The functions are virtual so that a test can stand in for another system
// (macOS or Windows on this Linux machine) or replace a tool with a small
// script that prints what the real tool prints; the real calls stay in use
// for whatever a test does not replace.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantorelle::updater {

enum class OsKind { macos, windows, other };

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
};

// What running a program gave.
struct ToolRun {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1; // -1 when it did not start, timed out or crashed
    QByteArray standard_output;
    QByteArray standard_error;

    bool succeeded() const { return started && !timed_out && exit_code == 0; }
};

// How a program's standard streams are handled.
enum class ToolStreams {
    capture,      // output and error are captured, input is empty
    null_device,  // all three on the null device
};

class Platform {
public:
    virtual ~Platform() = default;

    // The system the updater works for.
    virtual OsKind os() const;
    // This computer's machine type in lower case ("arm64", "x86_64", ...).
    virtual QString machine() const;
    // "/usr/bin/{name}" on macOS when that file exists; empty anywhere else.
    virtual QString system_tool(const QString& name) const;
    // The running program's absolute path (empty when unknown).
    virtual QString running_executable() const;
    // This process's id.
    virtual qint64 process_id() const;

    // Runs program with arguments and waits at most timeout_ms, killing it
    // on time-out. Never opens a console window.
    virtual ToolRun run_tool(const QString& program, const QStringList& arguments, int timeout_ms,
                             ToolStreams streams) const;

    // Exchanges two existing directory entries in one atomic step (macOS:
    // renamex_np with RENAME_SWAP; Linux: renameat2 with RENAME_EXCHANGE).
    // False with the system's reason in error where that fails or the system
    // has no such call.
    virtual bool swap_entries(const QString& first, const QString& second, QString* error) const;

    // Device and inode of the path itself, links not followed.
    virtual std::optional<FileIdentity> file_identity(const QString& path) const;

    // A regular file (after links) the current user may execute.
    virtual bool is_user_executable(const QString& path) const;

    // Starts program detached: a new session (POSIX) or process group
    // (Windows), standard streams on the null device, no inherited
    // descriptors or handles, no console window. Returns its process id, or
    // nothing with the system's reason in error.
    virtual std::optional<qint64> start_detached(const QString& program, const QStringList& arguments,
                                                 QString* error) const;
};

// The platform in use: the real system unless a test replaced it.
const Platform& platform();

namespace testing {
// Replaces the platform until called again with nullptr. The caller keeps
// ownership and keeps the object alive meanwhile.
void override_platform(const Platform* replacement);
} // namespace testing

} // namespace vantorelle::updater
