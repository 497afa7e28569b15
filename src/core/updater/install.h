#pragma once

// Installation of an update, the shared half and the macOS preparation.
//
// The running application never overwrites its own files. It prepares: the
// extracted new version is verified and copied beside the installed one,
// the installation directory is proven writable and swap-capable, the
// install helper is copied into the private updater folder, and everything
// is recorded in a plan. launch_install_helper() then starts the helper
// detached and the application quits. The helper (macos_update_helper, or
// windows_update_helper.ps1 for a Windows plan) waits for the application to
// end, swaps the versions, starts the new one with the success marker's path
// and, when the marker never appears, restores the previous version and
// starts it with the rollback flag and the log's path.
//
// For the update controller: prepare_install() / prepare_windows_install()
// on its worker thread, then launch_install_helper() or discard_install() on
// the main thread. Both accept either kind of plan through PreparedInstall.
//
// The system calls and tool runs go through platform() (platform.h), which a
// test can replace to stand in for macOS or Windows.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <variant>

namespace vantorelle::updater {

// Flag followed by the path of the marker file the new version must write.
inline constexpr const char SUCCESS_MARKER_ARG[] = "--vantorelle-update-success-marker";
// Flag followed by the updater log path, given to a restored previous version.
inline constexpr const char ROLLBACK_ARG[] = "--vantorelle-update-rollback";
// Flag followed by the answer file of a version probe.
inline constexpr const char VERSION_PROBE_ARG[] = "--vantorelle-version-probe";

struct InternalStartupArgs {
    std::optional<QString> success_marker;
    std::optional<QString> rollback_log;
    QStringList arguments; // everything else, program name included, in order
};

// Takes each "--vantorelle-update-success-marker PATH" and
// "--vantorelle-update-rollback PATH" pair out of the arguments (a later
// occurrence replaces an earlier one). Such a flag as the very last
// argument, without a path, stays in the list as an ordinary argument.
InternalStartupArgs parse_internal_startup_args(const QStringList& argv);

} // namespace vantorelle::updater

namespace vantorelle {

// The update cannot be prepared or started safely; carries one Polish sentence.
class InstallError : public std::runtime_error {
public:
    explicit InstallError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vantorelle

namespace vantorelle::updater {

// A prepared macOS installation.
struct InstallPlan {
    QString current_app;       // the installed Vantorelle.app
    QString staged_app;        // the verified new bundle, beside current_app
    QString helper_executable; // the plan's private copy of the install helper
    QString success_marker;    // written by the new version after a healthy start
    QString log_file;          // the updater log
    QString lock_file;         // the updater lock
    qint64 parent_pid = 0;     // process the helper waits for
    quint64 current_device = 0;
    quint64 current_inode = 0;
    quint64 staged_device = 0;
    quint64 staged_inode = 0;
};

// A prepared Windows installation.
struct WindowsInstallPlan {
    QString current_exe;    // the running Vantorelle executable
    QString staged_exe;     // ".Vantorelle.update-{token}.exe" beside it
    QString backup_exe;     // ".Vantorelle.previous-{token}.exe" beside it
    QString helper_script;  // "apply-{token}.ps1" in the updater folder
    QString success_marker; // "started-{token}.ok" in the updater folder
    QString log_file;       // "updater.log" in the updater folder
    QString lock_file;      // "update.lock" in the updater folder
    qint64 parent_pid = 0;
    QString current_sha256; // lower-case hexadecimal, taken at preparation
    QString staged_sha256;
};

// Either kind of plan, as the update controller hands it around.
using PreparedInstall = std::variant<InstallPlan, WindowsInstallPlan>;

// A started install helper.
struct StartedHelper {
    qint64 pid = 0;
    QString program;
    QStringList arguments;
};

// The "updater" folder of the data directory, created with mode 0700 and
// tightened to 0700 again on every call.
QString updater_state_dir();

// The installed bundle: the first of the executable's path (the running one
// unless given) and its ancestors whose last extension is ".app".
QString find_current_app(const std::optional<QString>& executable = std::nullopt);

// Checks a bundle (identifier, versions when expected_version is given,
// executable, architecture, signature) and returns its Info.plist.
QVariantMap verify_app_bundle(const QString& app_path, const std::optional<QString>& expected_version);

// Verifies the extracted bundle, stages a copy of it beside the installed
// one, copies the helper into the updater folder and returns the plan. The
// last three arguments default to the running bundle, this process and the
// helper shipped with the application. Every refusal is an InstallError and
// leaves nothing behind.
InstallPlan prepare_install(const QString& extracted_app, const std::optional<QString>& expected_version,
                            const std::optional<QString>& current_app = std::nullopt,
                            std::optional<qint64> parent_pid = std::nullopt,
                            const std::optional<QString>& helper_binary = std::nullopt);

// Removes what a plan prepared (staged copy, helper copy, marker; for a
// Windows plan also the backup path). The log and the lock stay; missing
// files are no error, and nothing here throws.
void discard_install(const InstallPlan& plan);
void discard_install(const WindowsInstallPlan& plan);
void discard_install(const PreparedInstall& plan);

// Starts the plan's helper detached and returns it; the caller must quit the
// application right after. Throws InstallError when the plan is incomplete
// or the helper cannot be started.
StartedHelper launch_install_helper(const InstallPlan& plan);
StartedHelper launch_install_helper(const PreparedInstall& plan); // either kind

// Answers the version probe of an install helper: when the arguments hold
// "--vantorelle-version-probe PATH", writes the answer file and returns true;
// without the flag returns false. Throws InstallError when the path is
// missing, lies outside the updater folder or cannot be written.
bool write_version_probe_if_requested(const QStringList& argv, const QString& version,
                                      const std::optional<QString>& channel, bool updates_supported);

// Writes the start marker that tells the install helper the new version came
// up. Returns false (and writes nothing) for a marker outside the updater
// folder or not named "started-…", and on any file-system error.
bool acknowledge_success(const std::optional<QString>& marker);

// The steps of the macOS preparation, for tests.
bool _is_translocated(const QString& app_path);
QVariantMap _load_info_plist(const QString& app_path);
QStringList _binary_architectures(const QString& executable); // sorted, empty when unknown
std::optional<QVariantMap> _verify_existing_signature(const QString& app_path); // absent: unsigned
void _verify_signature_continuity(const QString& current_app, const QString& new_app);
void _assert_parent_writable(const QString& parent);
void _copy_app(const QString& source, const QString& destination);

} // namespace vantorelle::updater

Q_DECLARE_METATYPE(vantorelle::updater::InstallPlan)
Q_DECLARE_METATYPE(vantorelle::updater::WindowsInstallPlan)
Q_DECLARE_METATYPE(vantorelle::updater::PreparedInstall)
