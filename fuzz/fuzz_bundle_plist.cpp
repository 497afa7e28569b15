// The Info.plist reader (XML or binary) on arbitrary bytes: the executable's
// name or ArchiveValidationError; an accepted name is one plain file name.

#include "core/updater/macos_archive.h"
#include "core/updater/updater_errors.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QString executable = updater::_parse_bundle_plist(raw, updater::DEFAULT_BUNDLE_IDENTIFIER);
        if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable == QLatin1String("..")
            || executable == QLatin1String("."))
            fuzzing::fail("accepted an executable name that is not a file name", executable);
    } catch (const ArchiveValidationError&) {
    }
    return 0;
}
