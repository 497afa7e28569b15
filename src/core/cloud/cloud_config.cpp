#include "core/cloud/cloud_config.h"

#include "core/shell/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantorelle {

CloudSetupError::CloudSetupError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

CloudConfigError::CloudConfigError(const QString& message, const QString& source_path)
    : std::runtime_error(message.toStdString()), m_message(message), m_source_path(source_path)
{
}

CloudFileWriteError::CloudFileWriteError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace cloud_config {

namespace {

QMutex& cache_mutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const CloudConfig>& cache()
{
    static std::shared_ptr<const CloudConfig> value;
    return value;
}

QString expand_user(const QString& path)
{
    if (path == QLatin1String("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

// Absolute and normalised, links left as they are.
QString absolute_path(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Absolute with every link of the existing part resolved; the part that
// does not exist yet is appended as written.
QString resolve_path(const QString& path)
{
    QString existing = absolute_path(path);
    QStringList tail;
    for (int guard = 0; guard < 4096; ++guard) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString out = canonical;
            for (auto it = tail.crbegin(); it != tail.crend(); ++it) {
                out = QDir(out).filePath(*it);
            }
            return QDir::cleanPath(out);
        }
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing || info.fileName().isEmpty()) {
            break;
        }
        tail.append(info.fileName());
        existing = parent;
    }
    return absolute_path(path);
}

// ---- The file-system questions whose answers come from the platform.

// What the file system says about one path.
struct PathStatus {
    bool is_link = false;    // the path itself is a symbolic link (or junction)
    bool is_regular = false; // a regular file
    qint64 size = 0;
    // POSIX only: a permission bit for group or others is set. Windows has
    // no such bits; its files are guarded by the user's profile folder.
    bool open_to_others = false;
};

// Metadata of the path itself (follow_links false) or of what it points to;
// nothing when it cannot be read.
std::optional<PathStatus> path_status(const QString& path, bool follow_links)
{
    PathStatus status;
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymbolicLink() && !info.isJunction()) {
        return std::nullopt;
    }
    status.is_link = !follow_links && (info.isSymbolicLink() || info.isJunction());
    status.is_regular = !status.is_link && info.isFile();
    status.size = status.is_regular ? info.size() : 0;
#else
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if ((follow_links ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0) {
        return std::nullopt;
    }
    status.is_link = S_ISLNK(st.st_mode);
    status.is_regular = S_ISREG(st.st_mode);
    status.size = static_cast<qint64>(st.st_size);
    status.open_to_others = (st.st_mode & 077) != 0;
#endif
    return status;
}

bool is_symlink(const QString& path)
{
    const std::optional<PathStatus> status = path_status(path, false);
    return status && status->is_link;
}

// Whether this process may read the file.
bool readable_by_process(const QString& path)
{
#if defined(Q_OS_WIN)
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
#else
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
#endif
}

// Mode 0700 on POSIX systems; Windows has no mode bits to set.
bool make_directory_private(const QString& path)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return true;
#else
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
#endif
}

// Mode 0600 on POSIX systems, set on the open file.
bool make_file_private(QFileDevice& file)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(file);
    return true;
#else
    return ::fchmod(file.handle(), 0600) == 0;
#endif
}

// Flushes the file and forces its data to disk.
bool sync_to_disk(QFileDevice& file)
{
    if (!file.flush()) {
        return false;
    }
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#elif defined(Q_OS_MACOS)
    return ::fcntl(file.handle(), F_FULLFSYNC) == 0 || ::fsync(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Moves from over to in one atomic rename, replacing what is there.
bool replace_file(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    return ::MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// Makes a rename inside the directory durable (POSIX; on Windows the
// write-through rename already is). Failures change nothing written.
void sync_directory(const QString& directory)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(directory);
#else
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

bool truthy(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0.0;
    case QJsonValue::String: return !value.toString().isEmpty();
    case QJsonValue::Array: return !value.toArray().isEmpty();
    case QJsonValue::Object: return !value.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return false;
    }
    return false;
}

// Text of a value as the configuration's own fields are read: strings as
// they are, absent or null as empty, anything else refused.
QString config_text(const QJsonObject& obj, const QString& key, const QString& source)
{
    const QJsonValue value = obj.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        throw CloudConfigError(
            QStringLiteral("Pole '%1' w pliku %2 musi być tekstem.").arg(key, QDir::toNativeSeparators(source)), source);
    }
    return value.toString().trimmed();
}

// A value "converted to text" as the import reads a field of any type.
QString any_text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == static_cast<double>(value.toInteger())) {
            return QString::number(value.toInteger());
        }
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    }
    return {};
}

bool strict_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// JSON text parsed into a document; false when it is not JSON. A lone
// scalar is JSON too (it is then "not an object", not "not JSON").
bool parse_json(const QByteArray& bytes, QJsonValue* out)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        *out = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        return true;
    }
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        *out = wrapped.array().at(0);
        return true;
    }
    return false;
}

QString json_string(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

// The text of the operating system's last error (errno, or GetLastError).
QString last_os_error()
{
    return qt_error_string(-1);
}

} // namespace

namespace {
std::optional<QString>& project_root_override()
{
    static std::optional<QString> value;
    return value;
}
} // namespace

QString project_root()
{
    if (project_root_override().has_value()) {
        return *project_root_override();
    }
    return paths::project_root();
}

namespace testing {
void override_project_root(std::optional<QString> dir)
{
    project_root_override() = std::move(dir);
}
} // namespace testing

QStringList _config_search_dirs()
{
    QStringList dirs;
    dirs.append(absolute_path(paths::data_dir()));
    if (!paths::is_frozen()) {
        const QString root = absolute_path(project_root());
        if (!dirs.contains(root)) {
            dirs.append(root);
        }
    }
    return dirs;
}

ConfigFileRead _read_config_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, QStringLiteral("nie można otworzyć pliku")};
    }
    // Never more than the limit, whatever the file's size.
    const QByteArray bytes = file.read(JSON_SIZE_LIMIT + 1);
    if (bytes.size() > JSON_SIZE_LIMIT) {
        return {std::nullopt, QStringLiteral("plik ma więcej niż %1 bajtów").arg(JSON_SIZE_LIMIT)};
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return {std::nullopt, QStringLiteral("plik zaczyna się znacznikiem BOM")};
    }
    if (!strict_utf8(bytes)) {
        return {std::nullopt, QStringLiteral("plik nie jest tekstem UTF-8")};
    }
    QJsonValue parsed;
    if (!parse_json(bytes, &parsed)) {
        return {std::nullopt, QStringLiteral("plik nie jest prawidłowym JSON-em")};
    }
    return {parsed, QString()};
}

namespace {

CloudConfig read_config()
{
    const QStringList dirs = _config_search_dirs();
    QJsonObject document;
    QString found_dir;
    QString source;
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(QString::fromLatin1(CONFIG_FILENAME));
        if (!QFileInfo(candidate).isFile()) {
            continue;
        }
        // A file that cannot be read counts as absent; the search goes on.
        const ConfigFileRead read = _read_config_file(candidate);
        if (!read.json) {
            continue;
        }
        if (!read.json->isObject()) {
            throw CloudConfigError(
                QStringLiteral("Plik %1 nie zawiera obiektu JSON.").arg(QDir::toNativeSeparators(candidate)), candidate);
        }
        document = read.json->toObject();
        found_dir = dir;
        source = candidate;
        break;
    }

    const QString base = found_dir.isEmpty() ? dirs.value(0) : found_dir;
    CloudConfig config;
    config.enabled = truthy(document.value(QLatin1String("enabled")));
    config.project_id = config_text(document, QStringLiteral("project_id"), source);
    config.raw_path = config_text(document, QStringLiteral("service_account_path"), source);
    if (!config.raw_path.isEmpty()) {
        const QString joined = QDir::isAbsolutePath(config.raw_path) ? config.raw_path : QDir(base).filePath(config.raw_path);
        config.service_account_path = absolute_path(joined);
        if (paths::is_frozen()) {
            const QString data = paths::data_dir();
            if (!_is_path_inside(config.service_account_path, data)) {
                config.security_error =
                    QStringLiteral("Klucz serwisowy gotowej aplikacji musi znajdować się w jej katalogu danych: %1").arg(data);
            }
        }
    }
    config.source_path = source;
    return config;
}

} // namespace

CloudConfig load_config(bool force)
{
    {
        QMutexLocker lock(&cache_mutex());
        if (cache() && !force) {
            return *cache();
        }
    }
    std::shared_ptr<const CloudConfig> fresh;
    try {
        fresh = std::make_shared<const CloudConfig>(read_config());
    } catch (...) {
        // The interface now reports this configuration as broken; the sync
        // worker must not go on with the record read before.
        if (force) {
            QMutexLocker lock(&cache_mutex());
            cache().reset();
        }
        throw;
    }
    QMutexLocker lock(&cache_mutex());
    cache() = fresh;
    return *fresh;
}

EmulatorHost emulator_host()
{
    EmulatorHost host;
    host.value = qEnvironmentVariable(EMULATOR_HOST_VARIABLE).trimmed();
    host.honoured = !host.value.isEmpty() && _is_loopback_host_port(host.value);
    return host;
}

bool _is_loopback_host_port(const QString& host_port)
{
    const QUrl url(QStringLiteral("http://") + host_port, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment()) {
        return false;
    }
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool _is_path_inside(const QString& path, const QString& directory)
{
    if (path.isEmpty() || directory.isEmpty()) {
        return false;
    }
    const QString resolved_path = resolve_path(path);
    const QString resolved_dir = resolve_path(directory);
    if (resolved_path.isEmpty() || resolved_dir.isEmpty()) {
        return false;
    }
    if (resolved_path == resolved_dir) {
        return true;
    }
    const QString prefix = resolved_dir.endsWith(QLatin1Char('/')) ? resolved_dir : resolved_dir + QLatin1Char('/');
    return resolved_path.startsWith(prefix);
}

QString _credential_file_issue(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return QStringLiteral("Nie znaleziono pliku klucza serwisowego.");
    }
    if (QFileInfo(path).isSymLink()) {
        return QStringLiteral("Plik klucza serwisowego nie może być dowiązaniem symbolicznym.");
    }
    const std::optional<PathStatus> status = path_status(path, false);
    if (!status) {
        return QStringLiteral("Nie można odczytać metadanych pliku klucza serwisowego.");
    }
    if (status->is_link) {
        return QStringLiteral("Plik klucza serwisowego nie może być dowiązaniem symbolicznym.");
    }
    if (!status->is_regular) {
        return QStringLiteral("Klucz serwisowy musi być zwykłym plikiem.");
    }
    if (!readable_by_process(path)) {
        return QStringLiteral("Brak prawa odczytu pliku klucza serwisowego.");
    }
    if (status->open_to_others) {
        return QStringLiteral(
            "Plik klucza serwisowego ma zbyt szerokie uprawnienia. Ustaw je poleceniem: chmod 600 firebase-key.json");
    }
    return {};
}

} // namespace cloud_config

bool CloudConfig::is_ready() const
{
    return enabled && !project_id.isEmpty() && !service_account_path.isEmpty() && security_error.isEmpty()
        && cloud_config::_credential_file_issue(service_account_path).isEmpty();
}

QString CloudConfig::why_not_ready() const
{
    if (source_path.isEmpty()) {
        return QStringLiteral("Nie znaleziono pliku firebase_config.json — ten komputer nie ma lokalnej konfiguracji "
                              "chmury. Umieść firebase_config.json i klucz serwisowy w jednym z katalogów: %1")
            .arg(cloud_config::_config_search_dirs().join(QStringLiteral(", ")));
    }
    if (!enabled) {
        return QStringLiteral("Synchronizacja wyłączona (enabled=false w %1).").arg(source_path);
    }
    if (project_id.isEmpty()) {
        return QStringLiteral("Brak 'project_id' w %1.").arg(source_path);
    }
    if (service_account_path.isEmpty()) {
        return QStringLiteral("Brak 'service_account_path' w %1.").arg(source_path);
    }
    if (!security_error.isEmpty()) {
        return security_error;
    }
    if (!QFileInfo::exists(service_account_path)) {
        return QStringLiteral("Nie znaleziono pliku klucza serwisowego: %1").arg(raw_path);
    }
    return cloud_config::_credential_file_issue(service_account_path);
}

namespace cloud_config {

JsonFile _read_json_file(const QString& path, const QString& label)
{
    const QString expanded = expand_user(path);
    const QString source = resolve_path(expanded);
    if (is_symlink(expanded) || is_symlink(absolute_path(expanded))) {
        throw CloudSetupError(QStringLiteral("%1 nie może być dowiązaniem symbolicznym.").arg(label));
    }
    const std::optional<PathStatus> status = path_status(source, true);
    if (!status) {
        throw CloudSetupError(QStringLiteral("Nie można odczytać pliku: %1").arg(source));
    }
    if (!status->is_regular) {
        throw CloudSetupError(QStringLiteral("%1 musi być zwykłym plikiem.").arg(label));
    }
    if (status->size <= 0 || status->size > JSON_SIZE_LIMIT) {
        throw CloudSetupError(QStringLiteral("%1 ma nieprawidłowy rozmiar.").arg(label));
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CloudSetupError(QStringLiteral("%1 nie jest prawidłowym plikiem JSON.").arg(label));
    }
    // Never more than the limit, even if the file grew since it was checked.
    const QByteArray raw = file.read(JSON_SIZE_LIMIT + 1);
    if (raw.isEmpty() || raw.size() > JSON_SIZE_LIMIT) {
        throw CloudSetupError(QStringLiteral("%1 ma nieprawidłowy rozmiar.").arg(label));
    }
    const QByteArray text = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    QJsonValue parsed;
    if (!strict_utf8(text) || !parse_json(text, &parsed)) {
        throw CloudSetupError(QStringLiteral("%1 nie jest prawidłowym plikiem JSON.").arg(label));
    }
    if (!parsed.isObject()) {
        throw CloudSetupError(QStringLiteral("%1 musi zawierać obiekt JSON.").arg(label));
    }
    return JsonFile{parsed.toObject(), raw};
}

std::optional<QString> _key_candidate(const QString& config_path, const QJsonObject& config)
{
    const QString config_dir = QFileInfo(absolute_path(expand_user(config_path))).path();
    const QString named = any_text(config.value(QLatin1String("service_account_path"))).trimmed();
    if (!named.isEmpty()) {
        const QString expanded = expand_user(named);
        const QString candidate = QDir::isAbsolutePath(expanded) ? expanded : QDir(config_dir).filePath(expanded);
        if (QFileInfo(candidate).isFile()) {
            return absolute_path(candidate);
        }
    }
    const QString beside = QDir(config_dir).filePath(QString::fromLatin1(KEY_FILENAME));
    if (QFileInfo(beside).isFile()) {
        return beside;
    }
    return std::nullopt;
}

InstalledCloudConfiguration install_cloud_configuration(const QString& config_path, const QString& key_path,
                                                        const QString& destination_dir)
{
    const JsonFile config = _read_json_file(config_path, QStringLiteral("Konfiguracja Firebase"));
    const QString project_id = any_text(config.object.value(QLatin1String("project_id"))).trimmed();
    if (project_id.isEmpty()) {
        throw CloudSetupError(QStringLiteral("Konfiguracja Firebase nie zawiera project_id."));
    }

    QString chosen_key = key_path;
    if (chosen_key.isEmpty()) {
        const std::optional<QString> candidate = _key_candidate(config_path, config.object);
        if (!candidate.has_value()) {
            throw CloudSetupError(
                QStringLiteral("Nie znaleziono klucza wskazanego w konfiguracji ani pliku firebase-key.json obok niej."));
        }
        chosen_key = *candidate;
    }
    const JsonFile key = _read_json_file(chosen_key, QStringLiteral("Klucz Firebase"));
    const QJsonObject& k = key.object;
    const bool is_service_account = k.value(QLatin1String("type")).toString() == QLatin1String("service_account")
        && !any_text(k.value(QLatin1String(PRIVATE_KEY_FIELD))).trimmed().isEmpty()
        && !any_text(k.value(QLatin1String("client_email"))).trimmed().isEmpty()
        && !any_text(k.value(QLatin1String("project_id"))).trimmed().isEmpty();
    if (!is_service_account) {
        throw CloudSetupError(QStringLiteral("Wybrany plik nie jest kluczem konta serwisowego Firebase."));
    }
    if (any_text(k.value(QLatin1String("project_id"))).trimmed() != project_id) {
        throw CloudSetupError(QStringLiteral("Konfiguracja i klucz Firebase dotyczą różnych projektów."));
    }
    if (!any_text(k.value(QLatin1String(PRIVATE_KEY_FIELD))).contains(QLatin1String("-----BEGIN PRIVATE KEY-----"))) {
        throw CloudSetupError(QStringLiteral("Klucz Firebase nie zawiera prawidłowego klucza prywatnego."));
    }

    const QString destination =
        absolute_path(expand_user(destination_dir.isEmpty() ? paths::data_dir() : destination_dir));
    if (!QDir().mkpath(destination) || !QFileInfo(destination).isDir()) {
        throw CloudFileWriteError(QStringLiteral("Nie można utworzyć katalogu: %1").arg(destination));
    }
    if (!make_directory_private(destination)) {
        throw CloudFileWriteError(
            QStringLiteral("Nie można ustawić uprawnień katalogu %1: %2").arg(destination, last_os_error()));
    }

    const QString installed_key = QDir(destination).filePath(QString::fromLatin1(KEY_FILENAME));
    const QString installed_config = QDir(destination).filePath(QString::fromLatin1(CONFIG_FILENAME));
    const QString normalised = QStringLiteral("{\n  \"enabled\": true,\n  \"project_id\": %1,\n"
                                              "  \"service_account_path\": \"%2\"\n}\n")
                                   .arg(json_string(project_id), QString::fromLatin1(KEY_FILENAME));
    _write_private_file(installed_key, key.raw);
    _write_private_file(installed_config, normalised.toUtf8());
    return InstalledCloudConfiguration{installed_config, installed_key, project_id};
}

void _write_private_file(const QString& path, const QByteArray& payload)
{
    const QString target = absolute_path(path);
    const QString directory = QFileInfo(target).path();
    // Created exclusively, readable by the owner only; removed again by its
    // destructor on every failure below.
    QTemporaryFile temp(QDir(directory).filePath(QStringLiteral(".vantorelle-XXXXXX")));
    if (!temp.open()) {
        throw CloudFileWriteError(
            QStringLiteral("Nie można utworzyć pliku tymczasowego w %1: %2").arg(directory, temp.errorString()));
    }
    if (temp.write(payload) != payload.size()) {
        throw CloudFileWriteError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(target, temp.errorString()));
    }
    if (!sync_to_disk(temp)) {
        throw CloudFileWriteError(QStringLiteral("Nie można zapisać na dysk pliku %1: %2").arg(target, last_os_error()));
    }
    if (!make_file_private(temp)) {
        throw CloudFileWriteError(QStringLiteral("Nie można ustawić uprawnień pliku %1: %2").arg(target, last_os_error()));
    }
    const QString temp_path = temp.fileName();
    temp.close();
    if (temp.error() != QFileDevice::NoError) {
        throw CloudFileWriteError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(target, temp.errorString()));
    }
    if (!replace_file(temp_path, target)) {
        throw CloudFileWriteError(QStringLiteral("Nie można zastąpić pliku %1: %2").arg(target, last_os_error()));
    }
    // The name now belongs to the target.
    temp.setAutoRemove(false);
    sync_directory(directory);
}

} // namespace cloud_config

} // namespace vantorelle
