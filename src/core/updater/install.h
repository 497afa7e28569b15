#pragma once

// Installation side of the updater that the start-up sequence needs before
// any Qt object exists: the private command-line flags of a restarted
// application.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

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

// The "updater" folder of the data directory, created with mode 0700 and
// tightened to 0700 again on every call.
QString updater_state_dir();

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

} // namespace vantorelle::updater
