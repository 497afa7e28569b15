// macos_update_helper: installs a prepared Vantorelle.app once the running
// application has quit.
//
//   macos_update_helper PARENT_PID CURRENT_APP STAGED_APP MARKER LOG LOCK
//                       CURRENT_DEVICE CURRENT_INODE STAGED_DEVICE STAGED_INODE
//
// It waits for the application's process to end, takes update.lock, makes
// sure by device and inode that both paths still hold the prepared bundles,
// swaps them in one atomic step, starts the new version with the success
// marker's path and waits for the marker. Without the marker it swaps the
// bundles back and starts the previous version with the rollback flag and the
// log's path. The previous version is deleted only once the marker exists.
// Every step goes to the log. Plain C++ and POSIX: the helper is copied out of
// the application package before it runs and must not depend on it.

#include "helpers/bundle_executable.h"
#include "helpers/native_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
// Windows installs through windows_update_helper.ps1; this helper is built
// only where the application package is a bundle (and on Linux for tests).
#error "macos_update_helper is not built for Windows."
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vantorelle::native::Identity;

constexpr const char SUCCESS_MARKER_ARG[] = "--vantorelle-update-success-marker";
constexpr const char ROLLBACK_ARG[] = "--vantorelle-update-rollback";

// How long each wait lasts unless the environment shortens it (seconds).
constexpr double DEFAULT_PARENT_TIMEOUT = 300;
constexpr double DEFAULT_LOCK_TIMEOUT = 600;
constexpr double DEFAULT_MARKER_TIMEOUT = 120;
constexpr double LONGEST_TIMEOUT = 86400;
// Time a new version that did not confirm gets to end after SIGTERM.
constexpr auto STOP_GRACE = 10s;
constexpr auto POLL_INTERVAL = 100ms;

enum ExitCode {
    EXIT_CONFIRMED = 0,
    EXIT_ROLLED_BACK = 1,
    EXIT_USAGE = 2,
    EXIT_PARENT_RUNNING = 3,
    EXIT_LOCK_BUSY = 4,
    EXIT_NOT_PREPARED = 5,
    EXIT_SWAP_FAILED = 6,
    EXIT_ROLLBACK_FAILED = 7,
};

std::chrono::milliseconds timeout_from_environment(const char* name, double fallback_seconds)
{
    double seconds = fallback_seconds;
    if (const char* text = std::getenv(name); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end != text && *end == '\0' && value > 0 && value <= LONGEST_TIMEOUT)
            seconds = value;
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::string seconds_text(std::chrono::milliseconds duration)
{
    const long long ms = duration.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f s", static_cast<double>(ms) / 1000.0);
    return buffer;
}

// Appends one line per step to updater.log. Each line is written with a
// single append, so lines of two helpers never interleave.
class Log {
public:
    explicit Log(std::string path) : m_path(std::move(path)) {}

    void line(const std::string& text) const
    {
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        if (::localtime_r(&now, &local) != nullptr)
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        const std::string entry =
            std::string(stamp) + " [macos_update_helper " + std::to_string(::getpid()) + "] " + text + "\n";
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        std::size_t done = 0;
        while (done < entry.size()) {
            const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

private:
    std::string m_path;
};

struct Plan {
    long long parent_pid = 0;
    std::string current_app;
    std::string staged_app;
    std::string marker;
    std::string log_file;
    std::string lock_file;
    Identity current;
    Identity staged;
};

bool parse_unsigned(const char* text, unsigned long long& value)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

std::optional<Plan> parse_plan(char** argv)
{
    Plan plan;
    unsigned long long pid = 0;
    if (!parse_unsigned(argv[1], pid) || pid == 0 || pid > 0x7fffffffULL)
        return std::nullopt;
    plan.parent_pid = static_cast<long long>(pid);
    plan.current_app = argv[2];
    plan.staged_app = argv[3];
    plan.marker = argv[4];
    plan.log_file = argv[5];
    plan.lock_file = argv[6];
    if (!parse_unsigned(argv[7], plan.current.device) || !parse_unsigned(argv[8], plan.current.inode)
        || !parse_unsigned(argv[9], plan.staged.device) || !parse_unsigned(argv[10], plan.staged.inode))
        return std::nullopt;
    for (const std::string* path : {&plan.current_app, &plan.staged_app, &plan.marker, &plan.lock_file}) {
        if (path->empty() || path->front() != '/')
            return std::nullopt;
    }
    return plan;
}

bool wait_for_parent(const Plan& plan, const Log& log)
{
    const auto limit = timeout_from_environment("VANTORELLE_UPDATE_HELPER_PARENT_TIMEOUT", DEFAULT_PARENT_TIMEOUT);
    const auto deadline = Clock::now() + limit;
    while (vantorelle::native::process_running(plan.parent_pid)) {
        if (Clock::now() >= deadline) {
            log.line("Aplikacja (pid " + std::to_string(plan.parent_pid) + ") nadal działa po " + seconds_text(limit)
                     + "; aktualizacja przerwana, nic nie zostało zamienione.");
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    log.line("Aplikacja (pid " + std::to_string(plan.parent_pid) + ") zakończyła działanie.");
    return true;
}

// update.lock, held from the identity check to the end of the run. The
// system releases it when the process ends, however it ends.
class UpdateLock {
public:
    ~UpdateLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool acquire(const std::string& path, const Log& log)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            log.line("Nie można otworzyć blokady " + path + ": " + std::strerror(errno)
                     + "; aktualizacja przerwana, nic nie zostało zamienione.");
            return false;
        }
        const auto limit = timeout_from_environment("VANTORELLE_UPDATE_HELPER_LOCK_TIMEOUT", DEFAULT_LOCK_TIMEOUT);
        const auto deadline = Clock::now() + limit;
        bool announced = false;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                log.line("Nie można założyć blokady " + path + ": " + std::strerror(errno)
                         + "; aktualizacja przerwana, nic nie zostało zamienione.");
                return false;
            }
            if (!announced) {
                log.line("Czekam na blokadę " + path + " (trwa inna aktualizacja).");
                announced = true;
            }
            if (Clock::now() >= deadline) {
                log.line("Blokada " + path + " nie zwolniła się w ciągu " + seconds_text(limit)
                         + "; aktualizacja przerwana, nic nie zostało zamienione.");
                return false;
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        log.line("Blokada " + path + " założona.");
        return true;
    }

private:
    int m_fd = -1;
};

std::string identity_text(const Identity& identity)
{
    return "urządzenie " + std::to_string(identity.device) + ", i-węzeł " + std::to_string(identity.inode);
}

// Empty when path is a real directory (not a link) with the expected device
// and inode; otherwise what is wrong, for the log.
std::string identity_problem(const std::string& path, const Identity& expected)
{
    Identity found;
    if (const int error = vantorelle::native::path_identity(path, found); error != 0)
        return path + " nie istnieje (" + std::strerror(error) + ")";
    if (found.is_symlink || !found.is_directory)
        return path + " nie jest katalogiem pakietu";
    if (found.device != expected.device || found.inode != expected.inode)
        return path + " nie jest przygotowanym pakietem (oczekiwano: " + identity_text(expected)
               + "; jest: " + identity_text(found) + ")";
    return {};
}

std::string parent_directory(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

bool swap_bundles(const Plan& plan, const Log& log, const char* what)
{
    if (const int error = vantorelle::native::swap_paths(plan.current_app, plan.staged_app); error != 0) {
        log.line(std::string("Nie udało się ") + what + ": " + std::strerror(error) + ".");
        return false;
    }
    vantorelle::native::sync_directory(parent_directory(plan.current_app));
    return true;
}

bool marker_exists(const std::string& marker)
{
    struct stat info {};
    return ::lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes a bundle the helper itself put at path, recognised by its inode.
void remove_bundle(const std::string& path, const Identity& expected, const Log& log, const std::string& what)
{
    if (const std::string problem = identity_problem(path, expected); !problem.empty()) {
        log.line("Pozostawiono " + path + ": " + problem + ".");
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        log.line("Nie udało się usunąć " + what + " (" + path + "): " + error.message() + ".");
    else
        log.line("Usunięto " + what + " (" + path + ").");
}

long long start_version(const std::string& bundle, const char* flag, const std::string& value,
                        vantorelle::native::Detach detach, const Log& log, const std::string& what)
{
    const std::string executable = vantorelle::native::bundle_executable(bundle);
    int error = 0;
    const long long pid =
        vantorelle::native::start_process(executable, {executable, flag, value}, detach, error);
    if (pid < 0) {
        log.line("Nie udało się uruchomić " + what + " (" + executable + "): " + std::strerror(error) + ".");
        return -1;
    }
    log.line("Uruchomiono " + what + " (pid " + std::to_string(pid) + "): " + executable + " " + flag + " " + value);
    return pid;
}

// What became of the started new version.
struct Confirmation {
    bool confirmed = false;
    bool exited = false;
    int status = 0;
};

Confirmation wait_for_marker(const Plan& plan, long long child, const Log& log)
{
    const auto limit = timeout_from_environment("VANTORELLE_UPDATE_HELPER_MARKER_TIMEOUT", DEFAULT_MARKER_TIMEOUT);
    log.line("Czekam do " + seconds_text(limit) + " na potwierdzenie startu (" + plan.marker + ").");
    const auto deadline = Clock::now() + limit;
    Confirmation result;
    while (true) {
        if (marker_exists(plan.marker)) {
            result.confirmed = true;
            return result;
        }
        if (!result.exited) {
            int status = 0;
            const pid_t done = ::waitpid(static_cast<pid_t>(child), &status, WNOHANG);
            if (done == static_cast<pid_t>(child)) {
                result.exited = true;
                result.status = status;
                // The marker may have been written just before the exit.
                result.confirmed = marker_exists(plan.marker);
                return result;
            }
        }
        if (Clock::now() >= deadline) {
            log.line("Nowa wersja nie potwierdziła startu w ciągu " + seconds_text(limit) + ".");
            return result;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

std::string exit_text(int status)
{
    if (WIFEXITED(status))
        return "kod " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "sygnał " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool reaped_within(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return false;
}

// Ends a new version that is still running without having confirmed, with
// everything it started (it leads its own process group).
void stop_new_version(long long child, const Log& log)
{
    const pid_t pid = static_cast<pid_t>(child);
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    if (!reaped_within(pid, STOP_GRACE)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reaped_within(pid, STOP_GRACE);
    }
    log.line("Zatrzymano nową wersję (pid " + std::to_string(child) + ").");
}

int roll_back(const Plan& plan, const Log& log)
{
    // After the first swap the installed path holds the new bundle and the
    // staged path the previous one; anything else means someone else moved
    // them, and the helper touches nothing more.
    const std::string problem_current = identity_problem(plan.current_app, plan.staged);
    const std::string problem_staged = identity_problem(plan.staged_app, plan.current);
    if (!problem_current.empty() || !problem_staged.empty()) {
        log.line("Nie można bezpiecznie przywrócić poprzedniej wersji: "
                 + (problem_current.empty() ? problem_staged : problem_current) + ".");
        return EXIT_ROLLBACK_FAILED;
    }
    if (!swap_bundles(plan, log, "przywrócić poprzedniej wersji"))
        return EXIT_ROLLBACK_FAILED;
    log.line("Przywrócono poprzednią wersję w " + plan.current_app + ".");
    start_version(plan.current_app, ROLLBACK_ARG, plan.log_file, vantorelle::native::Detach::orphan, log,
                  "poprzednią wersję");
    remove_bundle(plan.staged_app, plan.staged, log, "nieudaną wersję");
    // A marker written after the deadline must not confirm anything later.
    if (marker_exists(plan.marker))
        ::unlink(plan.marker.c_str());
    log.line("Koniec pracy helpera: przywrócono poprzednią wersję.");
    return EXIT_ROLLED_BACK;
}

int install(const Plan& plan, const Log& log)
{
    log.line("Start helpera aktualizacji: zainstalowana wersja " + plan.current_app + ", nowa wersja "
             + plan.staged_app + "; czekam na zakończenie aplikacji (pid " + std::to_string(plan.parent_pid) + ").");
    if (!wait_for_parent(plan, log))
        return EXIT_PARENT_RUNNING;

    UpdateLock lock;
    if (!lock.acquire(plan.lock_file, log))
        return EXIT_LOCK_BUSY;

    for (const auto& [path, expected] : {std::pair{plan.current_app, plan.current}, {plan.staged_app, plan.staged}}) {
        if (const std::string problem = identity_problem(path, expected); !problem.empty()) {
            log.line(problem + "; aktualizacja przerwana, nic nie zostało zamienione.");
            return EXIT_NOT_PREPARED;
        }
    }
    log.line("Oba pakiety są przygotowanymi obiektami (" + identity_text(plan.current) + " oraz "
             + identity_text(plan.staged) + ").");

    // A marker left from before would confirm a start that never happened.
    if (marker_exists(plan.marker))
        ::unlink(plan.marker.c_str());

    if (!swap_bundles(plan, log, "zamienić pakietów; nic nie zostało zamienione"))
        return EXIT_SWAP_FAILED;
    log.line("Zamieniono atomowo " + plan.current_app + " z " + plan.staged_app + ".");

    const long long child = start_version(plan.current_app, SUCCESS_MARKER_ARG, plan.marker,
                                          vantorelle::native::Detach::tracked_child, log, "nową wersję");
    if (child < 0)
        return roll_back(plan, log);
    const Confirmation confirmation = wait_for_marker(plan, child, log);
    if (confirmation.confirmed) {
        log.line("Nowa wersja potwierdziła start.");
        remove_bundle(plan.staged_app, plan.current, log, "poprzednią wersję");
        ::unlink(plan.marker.c_str());
        log.line("Koniec pracy helpera: aktualizacja zakończona.");
        return EXIT_CONFIRMED;
    }
    if (confirmation.exited) {
        log.line("Nowa wersja zakończyła działanie (" + exit_text(confirmation.status) + ") bez potwierdzenia startu.");
    } else {
        stop_new_version(child, log);
    }
    return roll_back(plan, log);
}

// The plan's private copy of this helper ("apply-{token}" beside the marker)
// is not needed once the run ends.
void remove_own_copy(const char* argv0, const Plan& plan)
{
    const std::filesystem::path self(argv0);
    if (self.is_absolute() && self.filename().string().rfind("apply-", 0) == 0
        && self.parent_path() == std::filesystem::path(plan.marker).parent_path())
        ::unlink(self.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // The application that started the helper quits right away; the helper
    // lives in its own session and must not end with a closing terminal.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    if (argc != 11) {
        if (argc > 5)
            Log(argv[5]).line("Nieprawidłowe wywołanie helpera (" + std::to_string(argc - 1)
                              + " argumentów zamiast 10); nic nie zostało zamienione.");
        std::fprintf(stderr,
                     "użycie: macos_update_helper PID ZAINSTALOWANA NOWA ZNACZNIK LOG BLOKADA "
                     "URZĄDZENIE I-WĘZEŁ URZĄDZENIE_NOWEJ I-WĘZEŁ_NOWEJ\n");
        return EXIT_USAGE;
    }
    const std::optional<Plan> plan = parse_plan(argv);
    if (!plan) {
        Log(argv[5]).line("Nieprawidłowe argumenty helpera; nic nie zostało zamienione.");
        return EXIT_USAGE;
    }
    const Log log(plan->log_file);
    const int result = install(*plan, log);
    remove_own_copy(argv[0], *plan);
    return result;
}
