// validate_macos_app_archive on arbitrary bytes written to a file: an
// ArchiveInfo or ArchiveValidationError, nothing else, and nothing written.

#include "core/updater/macos_archive.h"
#include "core/updater/updater_errors.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::ensure_application();
    const QString path = fuzzing::write_scratch_file(data, size, QStringLiteral("update.zip"));
    try {
        const ArchiveInfo info = updater::validate_macos_app_archive(path);
        if (info.app_name != updater::DEFAULT_APP_NAME || info.member_count <= 0)
            fuzzing::fail("accepted archive with unexpected info", info.app_name);
    } catch (const ArchiveValidationError&) {
    }
    return 0;
}
