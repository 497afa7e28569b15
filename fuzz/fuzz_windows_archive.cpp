// validate_windows_exe_archive on arbitrary bytes written to a file: the
// expected executable or ArchiveValidationError, nothing else.

#include "core/updater/updater_errors.h"
#include "core/updater/windows_archive.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace vantorelle;

// Each run overwrites the same scratch file. Only ArchiveValidationError counts as a refusal; any
// other exception escapes and the fuzzer reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::ensure_application();
    const QString path = fuzzing::write_scratch_file(data, size, QStringLiteral("update.zip"));
    const QString version = QStringLiteral("2026.1.26");
    try {
        const WindowsArchiveInfo info = updater::validate_windows_exe_archive(path, version);
        // An accepted archive must name exactly the executable expected for this version string.
        if (info.executable_name != updater::_expected_executable_name(version))
            fuzzing::fail("accepted an unexpected executable", info.executable_name);
        // The accepted size must be positive and no larger than the default maximum.
        if (info.uncompressed_bytes <= 0 || info.uncompressed_bytes > updater::DEFAULT_MAX_WINDOWS_EXE_BYTES)
            fuzzing::fail("accepted an executable size out of range", QString::number(info.uncompressed_bytes));
    } catch (const ArchiveValidationError&) {
    }
    return 0;
}
