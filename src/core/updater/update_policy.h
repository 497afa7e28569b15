#pragma once

// Whether this build may update itself, and for which system an update is
// fetched and prepared. The update controller and the main window take
// their answers from one UpdatePolicy, so a test can run the whole chain as
// "macOS" on another system; the application itself always uses running().

#include "core/updater/platform.h"

#include <QString>

#include <optional>

namespace vantorelle::updater {

struct UpdatePolicy {
    OsKind os = OsKind::other;
    bool packaged = false;
    std::optional<QString> channel; // the packaged update channel, absent when unreadable

    // The running build: the platform layer's system, whether this is the
    // packaged application, and its packaged update channel.
    static UpdatePolicy running();

    // True exactly on Windows or macOS, for the packaged application whose
    // update channel is "stable".
    bool automatic_updates_supported() const;

    // The manifest's platform name: "darwin" on macOS, "win32" on Windows,
    // absent anywhere else.
    std::optional<QString> manifest_platform_name() const;

    // The downloaded archive's name in the working directory:
    // "Vantorelle-Windows.zip" on Windows, "Vantorelle-macOS.zip" elsewhere.
    QString archive_name() const;
};

// UpdatePolicy::running().automatic_updates_supported(): development runs,
// "build-only" builds and builds whose channel cannot be read never update
// themselves, nor does any system but Windows and macOS.
bool automatic_updates_supported();

} // namespace vantorelle::updater
