#pragma once

#include "core/shell/app_version.h"
#include "core/updater/zip_directory.h"

#include <QList>
#include <QString>

namespace vantorelle {

// What the inspection of a macOS update archive found.
struct ArchiveInfo {
    QString archive_path;
    QString app_name;
    qint64 member_count = 0; // "__MACOSX" members included
    qint64 total_uncompressed_bytes = 0;
};

// A bundle extracted into its destination directory.
struct ExtractionResult {
    QString app_path;
    ArchiveInfo archive;
    bool used_ditto = false;
};

// One inspected archive entry.
struct _Member {
    ZipEntry info;
    QString relative_path;  // POSIX path, no trailing "/"
    QString kind;           // "dir", "file" or "symlink"
    quint32 mode = 0;       // Unix mode from the external attributes
    QString symlink_target; // symbolic links only
};

namespace updater {

inline const QString DEFAULT_APP_NAME = QStringLiteral("Vantorelle.app");
inline const QString DEFAULT_BUNDLE_IDENTIFIER = QString::fromLatin1(BUNDLE_IDENTIFIER);
inline constexpr qint64 DEFAULT_MAX_UNCOMPRESSED_BYTES = 2147483648LL;
inline constexpr qint64 DEFAULT_MAX_MEMBERS = 50000;
inline constexpr double DEFAULT_DITTO_TIMEOUT = 180.0;

struct MacosArchiveOptions {
    QString app_name = DEFAULT_APP_NAME;
    QString expected_bundle_identifier = DEFAULT_BUNDLE_IDENTIFIER;
    qint64 max_uncompressed_bytes = DEFAULT_MAX_UNCOMPRESSED_BYTES;
    qint64 max_members = DEFAULT_MAX_MEMBERS;
    // Extraction only.
    bool prefer_ditto = true;
    double ditto_timeout = DEFAULT_DITTO_TIMEOUT;
};

// Inspects the whole archive without writing anything. Throws
// ArchiveValidationError or UpdaterValueError (bad limits or names).
ArchiveInfo validate_macos_app_archive(const QString& archive_path, const MacosArchiveOptions& options = {});

// Validates, extracts into a private staging directory beside destination_dir,
// checks the tree on disk and moves the bundle into the empty destination
// with one atomic rename. Throws ArchiveValidationError,
// ArchiveExtractionError or UpdaterValueError.
ExtractionResult extract_macos_app_archive(const QString& archive_path, const QString& destination_dir,
                                           const MacosArchiveOptions& options = {});

// Checks of a single member, shared with tests.
QString _safe_member_path(const QString& name);
QString _member_kind(const ZipEntry& entry);
QString _symlink_destination(const QString& link_path, const QString& target);
// Checks an extracted bundle on disk without following links; throws
// ArchiveExtractionError.
void _validate_extracted_app(const QString& app_path, const QString& expected_identifier, qint64 limit);
// The executable's name from Info.plist (XML or binary).
QString _parse_bundle_plist(const QByteArray& raw, const QString& expected_identifier);

} // namespace updater
} // namespace vantorelle
