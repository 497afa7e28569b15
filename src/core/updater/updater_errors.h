#pragma once

#include <QString>

#include <stdexcept>

namespace vantorelle {

// Base of every updater failure; carries one Polish sentence for the user.
class UpdaterError : public std::runtime_error {
public:
    explicit UpdaterError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An invalid SemVer version.
class VersionError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

// A problem with the release manifest.
class ManifestError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

// Fetching the manifest failed or was not safe.
class ManifestFetchError : public ManifestError {
public:
    using ManifestError::ManifestError;
};

// The manifest's content is invalid or incomplete.
class ManifestValidationError : public ManifestError {
public:
    using ManifestError::ManifestError;
};

// Downloading the update package failed.
class DownloadError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

// The user cancelled the download.
class DownloadCancelled : public DownloadError {
public:
    using DownloadError::DownloadError;
};

// The downloaded file does not match the published SHA-256.
class IntegrityError : public DownloadError {
public:
    using DownloadError::DownloadError;
};

// Base of update archive errors.
class ArchiveError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

// The archive is not a safe application package.
class ArchiveValidationError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

// Extracting a validated archive failed.
class ArchiveExtractionError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

// An argument handed to the updater is unusable (bad limit, time-out, name,
// address or digest). Not an UpdaterError: it signals a caller's mistake or
// untrusted text that failed validation.
class UpdaterValueError : public std::runtime_error {
public:
    explicit UpdaterValueError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vantorelle
