#pragma once

// The Windows half of the installation: the application is one executable.
// The downloaded executable is started once in its windowless probe mode to
// confirm its version, channel and active updater; then it is copied beside
// the running executable under a hidden, unique name, both files are
// fingerprinted with SHA-256, and the PowerShell helper
// (windows_update_helper.ps1) swaps them after the application quits,
// following the same confirmation and rollback protocol as the macOS helper.

#include "core/updater/install.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantorelle::updater {

// Stands in for the probe run in tests: gets the executable, returns the
// version it reports.
using VersionProbe = std::function<QString(const QString& executable)>;

// How long the downloaded executable may take to answer the probe.
inline constexpr int WINDOWS_PROBE_TIMEOUT_MS = 90000;

// The running (or given) executable's absolute path; it must end in ".exe",
// not be a link and be a file.
QString find_current_windows_executable(const std::optional<QString>& executable = std::nullopt);

// Checks the downloaded executable: name, "MZ" header and the version its
// probe reports (version_probe replaces the real probe run).
void verify_windows_executable(const QString& executable, const QString& expected_version,
                               const VersionProbe& version_probe = {});

// Verifies the extracted executable, stages a copy beside the running one,
// copies the helper script into the updater folder and returns the plan. The
// last four arguments default to the running executable, this process, the
// shipped helper script and the real probe. Every refusal is an InstallError
// and leaves nothing behind.
WindowsInstallPlan prepare_windows_install(const QString& extracted_exe, const QString& expected_version,
                                           const std::optional<QString>& current_exe = std::nullopt,
                                           std::optional<qint64> parent_pid = std::nullopt,
                                           const std::optional<QString>& helper_script = std::nullopt,
                                           const VersionProbe& version_probe = {});

// Checks that both executables are still the prepared ones and starts
// PowerShell with the helper script, detached; the caller quits right after.
StartedHelper launch_install_helper(const WindowsInstallPlan& plan);

// The steps, for tests.
QString _probe_windows_executable_version(const QString& executable);
void _assert_windows_parent_writable(const QString& parent);
QString _windows_powershell();
// SHA-256 of a file in lower-case hexadecimal, read in 1 MiB blocks; empty
// when the file cannot be read.
QString _sha256_file(const QString& path);

namespace testing {
// Shortens (or restores, with std::nullopt) the probe's 90-second limit.
void override_windows_probe_timeout(std::optional<int> milliseconds);
} // namespace testing

} // namespace vantorelle::updater
