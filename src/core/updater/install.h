#pragma once

// Installation side of the updater that the start-up sequence needs before
// any Qt object exists: the private command-line flags of a restarted
// application.

#include <QString>
#include <QStringList>

#include <optional>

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
