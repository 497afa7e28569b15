#pragma once

#include <QString>

namespace vantorelle {

// What the validation of a Windows update archive found.
struct WindowsArchiveInfo {
    QString archive_path;
    QString executable_name;
    qint64 uncompressed_bytes = 0;
};

// The executable extracted into its destination directory.
struct WindowsExtractionResult {
    QString exe_path;
    WindowsArchiveInfo archive;
};

namespace updater {

inline constexpr qint64 DEFAULT_MAX_WINDOWS_EXE_BYTES = 536870912;

// "Vantorelle-{version}-Windows.exe" for a calendar-style version such as
// "2026.1.26"; else UpdaterValueError.
QString _expected_executable_name(const QString& version);

// Checks that the archive holds exactly the expected executable. Throws
// ArchiveValidationError or UpdaterValueError.
WindowsArchiveInfo validate_windows_exe_archive(const QString& archive_path, const QString& expected_version,
                                                qint64 max_exe_bytes = DEFAULT_MAX_WINDOWS_EXE_BYTES);

// Validates and extracts the executable atomically into an empty
// destination. Throws ArchiveValidationError, ArchiveExtractionError or
// UpdaterValueError.
WindowsExtractionResult extract_windows_exe_archive(const QString& archive_path, const QString& destination,
                                                    const QString& expected_version,
                                                    qint64 max_exe_bytes = DEFAULT_MAX_WINDOWS_EXE_BYTES);

} // namespace updater
} // namespace vantorelle
