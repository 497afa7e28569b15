#pragma once

// The few POSIX calls the installation needs, in plain C++ so that both the
// application (through the updater's platform layer) and the native install
// helper, which must not depend on Qt, share one implementation. macOS and
// Linux only; Windows has its own branch in the updater's platform layer.

#if !defined(_WIN32)

#include <string>
#include <vector>

namespace vantorelle::native {

struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool is_directory = false;
    bool is_symlink = false;
    bool is_regular = false;
};

// Device and inode of the path itself (links are not followed). Returns 0
// or the errno of the failure.
int path_identity(const std::string& path, Identity& identity);

// Exchanges the two directory entries in one atomic step: renamex_np with
// RENAME_SWAP on macOS, renameat2 with RENAME_EXCHANGE on Linux. Returns 0
// or the errno of the failure (ENOTSUP where the system has no such call).
int swap_paths(const std::string& first, const std::string& second);

// Forces a directory's entries to disk (after a rename inside it). Errors are
// ignored: the rename itself already happened.
void sync_directory(const std::string& directory);

enum class Detach {
    // The caller gets the process's own id and must reap it (waitpid).
    tracked_child,
    // Started through an intermediate process that ends at once, so the new
    // process is adopted by the system and never becomes the caller's zombie.
    orphan,
};

// Starts program with arguments (arguments[0] becomes argv[0]) in a new
// session, with standard input, output and error on /dev/null and no other
// open descriptor inherited. Returns the new process's id, or -1 with the
// errno in error (also when program could not be executed).
long long start_process(const std::string& program, const std::vector<std::string>& arguments, Detach detach,
                        int& error);

// True while the process exists and has not ended (a zombie that nobody
// reaped yet counts as ended).
bool process_running(long long pid);

} // namespace vantorelle::native

#endif
