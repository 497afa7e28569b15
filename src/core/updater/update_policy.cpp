/*
 * Builds the running build's update policy from the platform layer and the packaging state, and
 * answers what a policy allows: self-update, the manifest platform name and the archive name.
 */
#include "core/updater/update_policy.h"

#include "core/shell/build_channel.h"
#include "core/shell/paths.h"

namespace vantorelle::updater {

UpdatePolicy UpdatePolicy::running()
{
    UpdatePolicy policy;
    policy.os = platform().os();
    policy.packaged = paths::is_frozen();
    policy.channel = build_channel::packaged_update_channel();
    return policy;
}

bool UpdatePolicy::automatic_updates_supported() const
{
    if (os != OsKind::macos && os != OsKind::windows) {
        return false;
    }
    // An unreadable channel counts as unsupported, as does any channel other than stable.
    return packaged && channel.has_value() && *channel == QLatin1String("stable");
}

std::optional<QString> UpdatePolicy::manifest_platform_name() const
{
    switch (os) {
    case OsKind::macos:
        return QStringLiteral("darwin");
    case OsKind::windows:
        return QStringLiteral("win32");
    case OsKind::other:
        break;
    }
    return std::nullopt;
}

QString UpdatePolicy::archive_name() const
{
    return os == OsKind::windows ? QStringLiteral("Vantorelle-Windows.zip") : QStringLiteral("Vantorelle-macOS.zip");
}

bool automatic_updates_supported()
{
    // Any exception while reading the running build's state means no self-update.
    try {
        return UpdatePolicy::running().automatic_updates_supported();
    } catch (...) {
        return false;
    }
}

} // namespace vantorelle::updater
