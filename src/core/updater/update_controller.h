#pragma once

namespace vantorelle::updater {

// True exactly when the application runs packaged on Windows or macOS and
// its packaged update channel is "stable". Development runs, "build-only"
// builds and builds whose channel cannot be read never update themselves.
bool automatic_updates_supported();

} // namespace vantorelle::updater
