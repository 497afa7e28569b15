/*
 * Wraps the POSIX calls the installer relies on: reading a path's device and inode without
 * following links, swapping two directory entries atomically, flushing a directory, and starting
 * or probing a process. start_process prepares argv and a close-on-exec pipe before forking. The
 * child, or for an orphan a grandchild, resets signals, points the standard streams at /dev/null,
 * drops inherited descriptors and calls execv, reporting through the pipe with write_report. The
 * parent reads those reports until every write end has closed at exec or exit, so a pipe that ends
 * without an 'E' means the exec succeeded.
 */
#include "helpers/native_process.h"

#if !defined(_WIN32)

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <fstream>
#include <sys/syscall.h>
#endif

namespace vantorelle::native {

namespace {

// One report from a starting child to its parent through the status pipe.
struct Report {
    char kind = 0; // 'P': id of the started process, 'E': errno of a failure
    long long value = 0;
};

// Writes the whole Report as raw bytes, retrying after EINTR and after short writes; any other
// failure is dropped silently, and every caller exits right after.
void write_report(int fd, char kind, long long value)
{
    Report report;
    report.kind = kind;
    report.value = value;
    const char* bytes = reinterpret_cast<const char*>(&report);
    std::size_t done = 0;
    while (done < sizeof report) {
        const ssize_t n = ::write(fd, bytes + done, sizeof report - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Fills report from fd in full, looping over partial reads; returns false at end of file or on
// error, including when a report is cut short, which ends the parent's read loop.
bool read_report(int fd, Report& report)
{
    char* bytes = reinterpret_cast<char*>(&report);
    std::size_t done = 0;
    while (done < sizeof report) {
        const ssize_t n = ::read(fd, bytes + done, sizeof report - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Upper bound for the child's fallback close loop, computed before the fork: the soft
// RLIMIT_NOFILE, capped at 65536 when it is unlimited, larger than that or unreadable; a soft
// limit of 1024 gives 1024.
int highest_descriptor_limit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536)
        return 65536;
    return static_cast<int>(limit.rlim_cur);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const char* program, char* const* argv, int report_fd, int descriptor_limit)
{
    // Every changeable signal goes back to its default action and the mask is emptied, so signals
    // the caller ignored or blocked are not ignored or blocked in the new program; SIGKILL and
    // SIGSTOP are skipped because their actions cannot be changed.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP)
            ::sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // /dev/null is opened without close-on-exec because it becomes descriptors 0 to 2; when one of
    // those was closed, open returns that very number and the loop leaves it in place rather than
    // duplicating it onto itself.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) {
        write_report(report_fd, 'E', errno);
        ::_exit(127);
    }
    for (int target = 0; target <= 2; ++target) {
        if (null_fd != target && ::dup2(null_fd, target) < 0) {
            write_report(report_fd, 'E', errno);
            ::_exit(127);
        }
    }
    // The extra descriptor is dropped only when it lies above the standard three; otherwise it is
    // one of them.
    if (null_fd > 2)
        ::close(null_fd);

    // Nothing of the caller's open files reaches the new program. The report
    // pipe is close-on-exec and stays usable until the exec succeeds.
    bool closed = false;
#if defined(__linux__) && defined(SYS_close_range)
    constexpr unsigned int close_range_cloexec = 4;
    // Marks every descriptor from 3 upward close-on-exec instead of closing it, so the report pipe
    // keeps working until execv; if the call fails, the loop below runs instead.
    closed = ::syscall(SYS_close_range, 3U, ~0U, close_range_cloexec) == 0;
#endif
    if (!closed) {
        // The fallback closes each number below the limit except the report pipe, whether it is
        // open or not.
        for (int fd = 3; fd < descriptor_limit; ++fd) {
            if (fd != report_fd)
                ::close(fd);
        }
    }

    ::execv(program, argv);
    // Reached only when execv fails; its errno becomes the parent's error and 127 the exit status.
    write_report(report_fd, 'E', errno);
    ::_exit(127);
}

// Waits for pid and retries when a signal interrupts waitpid, so the process does not stay a
// zombie.
void reap(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// lstat describes the link itself, so a symlink yields its own inode, with is_symlink set and
// is_directory false even when it points at a directory.
int path_identity(const std::string& path, Identity& identity)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.is_directory = S_ISDIR(info.st_mode);
    identity.is_symlink = S_ISLNK(info.st_mode);
    identity.is_regular = S_ISREG(info.st_mode);
    return 0;
}

int swap_paths(const std::string& first, const std::string& second)
{
#if defined(__APPLE__)
    // RENAME_SWAP (value 2) of renamex_np.
    if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) == 0)
        return 0;
    return errno;
#elif defined(__linux__) && defined(SYS_renameat2)
    // Flag for renameat2 that exchanges the two names; the call is made by number through syscall.
    constexpr unsigned int rename_exchange = 2;
    if (::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), rename_exchange) == 0)
        return 0;
    return errno;
#else
    (void)first;
    (void)second;
    return ENOTSUP;
#endif
}

void sync_directory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

long long start_process(const std::string& program, const std::vector<std::string>& arguments, Detach detach,
                        int& error)
{
    error = 0;
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> argument_storage = arguments;
    // With no arguments, the program path becomes argv[0], so argv always holds at least one entry
    // before the terminating null.
    if (argument_storage.empty())
        argument_storage.push_back(program);
    std::vector<char*> argv;
    argv.reserve(argument_storage.size() + 1);
    // The pointers point into argument_storage, which the child's copy of memory keeps alive until
    // execv.
    for (std::string& argument : argument_storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int descriptor_limit = highest_descriptor_limit();

    // Both ends are close-on-exec, so a successful exec closes the child's write end. The parent
    // closes its own write end after the fork, so its read sees end of file once every child-side
    // copy is gone.
    int report_pipe[2] = {-1, -1};
    if (::pipe(report_pipe) != 0) {
        error = errno;
        return -1;
    }
    ::fcntl(report_pipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report_pipe[1], F_SETFD, FD_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0) {
        error = errno;
        ::close(report_pipe[0]);
        ::close(report_pipe[1]);
        return -1;
    }
    // The child drops the read end, and setsid puts it in its own session, away from the caller's
    // controlling terminal and process group.
    if (child == 0) {
        ::close(report_pipe[0]);
        ::setsid();
        // For an orphan, the intermediate process reports the grandchild's id and exits at once;
        // the grandchild, which still holds the write end, goes on to the exec.
        if (detach == Detach::orphan) {
            const pid_t grandchild = ::fork();
            if (grandchild < 0) {
                write_report(report_pipe[1], 'E', errno);
                ::_exit(1);
            }
            if (grandchild > 0) {
                write_report(report_pipe[1], 'P', grandchild);
                ::_exit(0);
            }
        }
        exec_child(program.c_str(), argv.data(), report_pipe[1], descriptor_limit);
    }

    ::close(report_pipe[1]);
    // The intermediate exits right after its 'P' report, so reaping it first keeps it from
    // lingering as the caller's zombie.
    if (detach == Detach::orphan)
        reap(child);
    // A tracked child is known from fork; an orphan's id comes only from the 'P' report, and
    // without one it stays -1.
    long long started = detach == Detach::orphan ? -1 : child;
    Report report;
    // Reads until every writer has exited or exec'd; an 'E' arriving after a 'P' still marks the
    // start as failed.
    while (read_report(report_pipe[0], report)) {
        if (report.kind == 'P') {
            started = report.value;
        } else if (report.kind == 'E') {
            error = static_cast<int>(report.value);
        }
    }
    ::close(report_pipe[0]);
    if (error != 0) {
        // A tracked child that failed has already exited with 127 and is reaped here; an orphan's
        // grandchild is not the caller's child.
        if (detach == Detach::tracked_child)
            reap(child);
        return -1;
    }
    // Reached when an orphan start produced no 'P' report and no error; ECHILD is returned for
    // that case.
    if (started <= 0) {
        error = ECHILD;
        return -1;
    }
    return started;
}

bool process_running(long long pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks existence; EPERM means the process exists but cannot be signalled, so
    // it still counts.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
#if defined(__linux__)
    // An ended child that its parent has not reaped yet still answers kill().
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (stat_file && std::getline(stat_file, line)) {
        // The command name in parentheses may itself contain spaces or ')', so the state letter is
        // taken two characters past the last ')': in "123 (a b) Z 1" it is 'Z'. Z is a zombie and
        // X a dead process.
        const std::size_t close_paren = line.rfind(')');
        if (close_paren != std::string::npos && close_paren + 2 < line.size()) {
            const char state = line[close_paren + 2];
            if (state == 'Z' || state == 'X')
                return false;
        }
    }
#endif
    return true;
}

} // namespace vantorelle::native

#endif
