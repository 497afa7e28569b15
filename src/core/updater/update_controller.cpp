#include "core/updater/update_controller.h"

#include "core/shell/build_channel.h"
#include "core/shell/paths.h"

namespace vantorelle::updater {

bool automatic_updates_supported()
{
#if defined(_WIN32) || defined(__APPLE__)
    if (!paths::is_frozen()) {
        return false;
    }
    const auto channel = build_channel::packaged_update_channel();
    return channel.has_value() && *channel == QLatin1String("stable");
#else
    return false;
#endif
}

} // namespace vantorelle::updater
