#pragma once

// The updater's values that travel through queued signals between the
// update controller's worker threads and the interface thread.

#include "core/updater/download.h"
#include "core/updater/install.h"
#include "core/updater/release_manifest.h"

#include <QMetaType>

Q_DECLARE_METATYPE(vantorelle::ReleaseManifest)
Q_DECLARE_METATYPE(vantorelle::DownloadProgress)
