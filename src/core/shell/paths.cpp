#include "core/shell/paths.h"

#include "core/shell/app_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#ifndef VANTORELLE_SOURCE_ROOT
#define VANTORELLE_SOURCE_ROOT "."
#endif
#ifndef VANTORELLE_PACKAGED_BUILD
#define VANTORELLE_PACKAGED_BUILD 0
#endif

namespace vantorelle::paths {

namespace {

std::optional<bool>& frozen_override()
{
    static std::optional<bool> value;
    return value;
}

std::optional<QString>& executable_dir_override()
{
    static std::optional<QString> value;
    return value;
}

QString running_executable_dir()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Before the application object exists: resolve /proc/self/exe where the
    // platform has it.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) {
        return QFileInfo(self.symLinkTarget()).absolutePath();
    }
    return QDir::currentPath();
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

void make_private_directory(const QString& dir, bool force_mode)
{
    QDir d;
    if (!d.mkpath(dir) || !QFileInfo(dir).isDir()) {
        throw DataDirectoryError(
            QStringLiteral("Nie można utworzyć katalogu danych: %1").arg(QDir::toNativeSeparators(dir)));
    }
#ifndef _WIN32
    if (force_mode) {
        ::chmod(QFile::encodeName(dir).constData(), 0700); // errors deliberately ignored
    }
#else
    Q_UNUSED(force_mode);
#endif
}

} // namespace

DataDirectoryError::DataDirectoryError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

bool is_frozen()
{
    if (frozen_override().has_value()) {
        return *frozen_override();
    }
    return VANTORELLE_PACKAGED_BUILD != 0;
}

QString project_root()
{
    return QDir::cleanPath(QString::fromUtf8(VANTORELLE_SOURCE_ROOT));
}

QString executable_dir()
{
    if (executable_dir_override().has_value()) {
        return *executable_dir_override();
    }
    if (is_frozen()) {
        return running_executable_dir();
    }
    return project_root();
}

QString resource_path(const QStringList& parts)
{
    QString base = executable_dir();
    for (const QString& part : parts) {
        base = QDir(base).filePath(part);
    }
    return QDir::cleanPath(base);
}

QString resource_path(const QString& part)
{
    return resource_path(QStringList{part});
}

QString data_dir()
{
    const QString override_value = qEnvironmentVariable("VANTORELLE_DATA_DIR").trimmed();
    if (!override_value.isEmpty()) {
        const QString dir = QDir::cleanPath(QDir(expand_user(override_value)).absolutePath());
        const bool existed = QFileInfo(dir).isDir();
        // A directory created here gets mode 0700; an existing one keeps its
        // mode unless this is the packaged application.
        make_private_directory(dir, !existed || is_frozen());
        return dir;
    }
    if (!is_frozen()) {
        return project_root();
    }
    QString dir;
#if defined(_WIN32)
    QString appdata = qEnvironmentVariable("APPDATA");
    if (appdata.isEmpty()) {
        appdata = QDir::homePath();
    }
    dir = QDir(appdata).filePath(QString::fromUtf8(APP_NAME));
#elif defined(__APPLE__)
    dir = QDir(QDir::homePath()).filePath(QStringLiteral("Library/Application Support/") + QString::fromUtf8(APP_NAME));
#else
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) {
        base = QDir(QDir::homePath()).filePath(QStringLiteral(".local/share"));
    }
    dir = QDir(base).filePath(QString::fromUtf8(APP_NAME));
#endif
    make_private_directory(QDir::cleanPath(dir), true);
    return QDir::cleanPath(dir);
}

namespace testing {
void override_frozen(std::optional<bool> frozen)
{
    frozen_override() = frozen;
}
void override_executable_dir(std::optional<QString> dir)
{
    executable_dir_override() = std::move(dir);
}
} // namespace testing

} // namespace vantorelle::paths
