/*
 * Supplies the file-system steps the archive extractors share, using POSIX calls on Unix so that
 * checks see a link itself rather than what it points to, and Qt calls elsewhere. _make_dirs_under
 * and _follow_link_target walk a path one part at a time, relying on _is_symlink and
 * _path_exists_no_follow to stop at links and non-directories. _follow_link_target also reads
 * links with _read_link to compute where a link would lead without creating it. _list_directory,
 * _set_mode and _remove_tree cover listing, permissions and cleanup.
 */
#include "core/updater/archive_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantorelle::updater {

bool _path_exists_no_follow(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    // lstat succeeds for a dangling link, because it looks at the link itself.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
#else
    const QFileInfo info(path);
    // exists() follows links, so isSymLink is added to count a dangling link as present.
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
    // Only the low twelve bits reach chmod; for example 0100755 becomes 0755.
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode & 07777)) == 0;
#else
    QFileDevice::Permissions permissions;
    // Only the owner's read, write and execute bits map to Qt flags here; group and other bits are
    // dropped.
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
    // Empty parts are skipped, so "a//b/" creates a and b. Each level is checked before the walk
    // steps below it, so a link at any level stops it before anything is created through it.
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        if (_is_symlink(current))
            return false;
        // An existing directory is reused and keeps its own mode; only directories created here
        // get mode.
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
    // A result that fills all 4097 bytes may have been cut short, so length >= size counts as
    // failure.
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

QString _follow_link_target(const QString& directory, const QString& target, bool* loop)
{
    *loop = false;
    // The 41st link followed in one resolution counts as a loop.
    constexpr int MAX_LINKS = 40; // as the kernel's own limit
    QString current = QDir::cleanPath(directory);
    // A relative target is resolved starting from directory.
    QStringList pending = target.split(u'/');
    bool missing = false; // a part did not exist: the rest is only text
    int links = 0;
    // An absolute path starts again at the root of the file system.
    const auto restart_at_root = [&](const QString& absolute) {
        const QString cleaned = QDir::cleanPath(absolute);
        // For example "/usr/lib" gives current "/" with ["usr", "lib"] left, and "C:/x" gives
        // "C:/" with ["x"] left.
        current = cleaned.left(cleaned.indexOf(u'/') + 1); // "/" or "C:/"
        return cleaned.mid(current.size()).split(u'/');
    };
    if (QDir::isAbsolutePath(target))
        pending = restart_at_root(target);
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." climbs from current, which is already the real place reached after following
            // links, rather than cleaning the text. At "/" the parent is "/" again.
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = current.endsWith(u'/') ? current + part : current + u'/' + part;
        // After the first missing part nothing deeper can exist, so no more lstat calls are made.
        if (!missing && _is_symlink(next)) {
            if (++links > MAX_LINKS) {
                *loop = true;
                return {};
            }
            const QString link = _read_link(next);
            if (link.isEmpty())
                return {};
            // The link's parts go before the remaining ones. Example: directory "/d", target
            // "a/../b", with /d/a a link to "/x/y": current resets to "/", the walk reaches
            // "/x/y", ".." gives "/x", and the result is "/x/b", not "/d/b".
            pending = (QDir::isAbsolutePath(link) ? restart_at_root(link) : link.split(u'/')) + pending;
            continue;
        }
        if (!missing && !_path_exists_no_follow(next))
            missing = true;
        current = next;
    }
    return QDir::cleanPath(current);
}

bool _list_directory(const QString& path, QStringList* names)
{
    names->clear();
#if defined(Q_OS_UNIX)
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    for (;;) {
        // errno is cleared so a null from readdir can tell the end of the list (errno still 0)
        // from a read error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names->append(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    names->sort(); // the same order, and so the same first finding, everywhere
    return complete;
#else
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    *names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return true;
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
    // An empty or missing path leaves nothing to do.
    if (path.isEmpty() || !_path_exists_no_follow(path))
        return;
    // A link to a directory is removed as a link, so the walk never enters a tree outside path.
    if (!_is_symlink(path) && QFileInfo(path).isDir()) {
        // Making the directory 0700 first lets its entries be listed and deleted even if it was
        // read-only.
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
