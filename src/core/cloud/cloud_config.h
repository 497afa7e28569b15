#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vantorelle {

// This computer's cloud configuration, read from firebase_config.json.
struct CloudConfig {
    bool enabled = false;
    QString project_id;           // trimmed; empty when absent
    QString service_account_path; // absolute, normalised; empty when none
    QString raw_path;             // the key path as the file gives it (trimmed)
    QString source_path;          // the configuration file read; empty when none
    QString security_error;       // a refusal found while loading

    // Checked on every call: a key removed or loosened after loading makes
    // the configuration not ready at once.
    bool is_ready() const;
    // The first reason for not being ready, or empty text when ready.
    QString why_not_ready() const;
};

// What install_cloud_configuration wrote.
struct InstalledCloudConfiguration {
    QString config_path;
    QString key_path;
    QString project_id;
};

// The chosen configuration or key cannot be installed.
class CloudSetupError : public std::runtime_error {
public:
    explicit CloudSetupError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A configuration file that is JSON but not of the expected shape.
class CloudConfigError : public std::runtime_error {
public:
    explicit CloudConfigError(const QString& message, const QString& source_path = QString());
    QString message() const { return m_message; }
    // The configuration file that was read and refused.
    QString source_path() const { return m_source_path; }

private:
    QString m_message;
    QString m_source_path;
};

// Writing a private file failed at the operating-system level.
class CloudFileWriteError : public std::runtime_error {
public:
    explicit CloudFileWriteError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace cloud_config {

inline constexpr const char CONFIG_FILENAME[] = "firebase_config.json";
inline constexpr const char KEY_FILENAME[] = "firebase-key.json";
inline constexpr qint64 JSON_SIZE_LIMIT = 1000000;
inline constexpr const char PRIVATE_KEY_FIELD[] = "private_key";
// Names a local Firestore emulator (Google's client libraries read it too).
inline constexpr const char EMULATOR_HOST_VARIABLE[] = "FIRESTORE_EMULATOR_HOST";

// The source tree's root of a development run.
QString project_root();
// Packaged: the data directory only. Development: the data directory, then
// the project root (duplicates removed).
QStringList _config_search_dirs();

// The cached configuration; read again when nothing is cached or force is
// true. Safe to call from several threads. Throws CloudConfigError for a
// readable file whose content has the wrong shape; a forced reload that
// fails leaves nothing cached, so no caller goes on with the old record.
CloudConfig load_config(bool force = false);

// One firebase_config.json as the loader reads it: the parsed JSON, or why
// the file counts as absent (unreadable, larger than JSON_SIZE_LIMIT, not
// strict UTF-8 without a byte-order mark, not JSON).
struct ConfigFileRead {
    std::optional<QJsonValue> json;
    QString problem;
};
ConfigFileRead _read_config_file(const QString& path);

// FIRESTORE_EMULATOR_HOST as this computer honours it. The emulator gets
// plain HTTP without any key, so only a server on this computer qualifies:
// localhost, 127.0.0.0/8 or ::1, given as "host:port".
struct EmulatorHost {
    QString value;         // the variable's trimmed text; empty when unset
    bool honoured = false; // requests go to value over plain HTTP
};
EmulatorHost emulator_host();
// "host:port" (or "[v6]:port") naming a loopback host and nothing else.
bool _is_loopback_host_port(const QString& host_port);

// Both paths resolved with links followed; any error means "not inside".
bool _is_path_inside(const QString& path, const QString& directory);
// The first problem of the key file, or empty text. Never shows the content.
QString _credential_file_issue(const QString& path);

struct JsonFile {
    QJsonObject object;
    QByteArray raw;
};
// Reads a JSON object for the import; throws CloudSetupError.
JsonFile _read_json_file(const QString& path, const QString& label);
// The key named by the configuration, else firebase-key.json beside it.
std::optional<QString> _key_candidate(const QString& config_path, const QJsonObject& config);

// Validates the configuration and key and installs both into destination_dir
// (default: the data directory), key first. Empty key_path: the key named
// by the configuration or lying beside it. Throws CloudSetupError before
// anything is written, CloudFileWriteError when writing fails.
InstalledCloudConfiguration install_cloud_configuration(const QString& config_path, const QString& key_path = QString(),
                                                        const QString& destination_dir = QString());

// Atomic private write: temporary ".vantorelle-" file in the target's
// directory, flushed and synced, mode 0600, renamed over the target.
void _write_private_file(const QString& path, const QByteArray& payload);

namespace testing {
// Lets tests stand in a directory of their own for the project root.
void override_project_root(std::optional<QString> dir);
} // namespace testing

} // namespace cloud_config

} // namespace vantorelle
