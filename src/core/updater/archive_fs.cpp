#include "core/updater/archive_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantorelle::updater {

bool _path_exists_no_follow(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
#else
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
#endif
}

bool _is_symlink(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
#else
    return QFileInfo(path).isSymLink();
#endif
}

bool _set_mode(const QString& path, quint32 mode)
{
#if defined(Q_OS_UNIX)
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode & 07777)) == 0;
#else
    QFileDevice::Permissions permissions;
    if (mode & 0400)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return QFile::setPermissions(path, permissions);
#endif
}

bool _make_dirs_under(const QString& root, const QString& relative, quint32 mode)
{
    QString current = root;
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        if (_is_symlink(current))
            return false;
        if (_path_exists_no_follow(current)) {
            if (!QFileInfo(current).isDir())
                return false;
            continue;
        }
        if (!QDir().mkdir(current) || !_set_mode(current, mode))
            return false;
    }
    return true;
}

bool _make_symlink(const QString& target, const QString& link_path)
{
#if defined(Q_OS_UNIX)
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link_path).constData()) == 0;
#else
    return QFile::link(target, link_path);
#endif
}

QString _read_link(const QString& path)
{
#if defined(Q_OS_UNIX)
    QByteArray buffer(4097, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    if (length < 0 || length >= buffer.size())
        return {};
    buffer.truncate(length);
    return QFile::decodeName(buffer);
#else
    return QFileInfo(path).symLinkTarget();
#endif
}

QString _resolve_path(const QString& path, bool* loop)
{
    *loop = false;
#if defined(Q_OS_UNIX)
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        *loop = errno == ELOOP;
        return {};
    }
    const QString result = QFile::decodeName(resolved);
    ::free(resolved);
    return result;
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

bool _is_executable_by_user(const QString& path)
{
#if defined(Q_OS_UNIX)
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
#else
    return QFileInfo(path).isExecutable();
#endif
}

void _remove_tree(const QString& path)
{
    if (path.isEmpty() || !_path_exists_no_follow(path))
        return;
    if (!_is_symlink(path) && QFileInfo(path).isDir()) {
        _set_mode(path, 0700);
        const QDir dir(path);
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            _remove_tree(dir.filePath(name));
        QDir().rmdir(path);
    } else {
        QFile::remove(path);
    }
}

} // namespace vantorelle::updater
