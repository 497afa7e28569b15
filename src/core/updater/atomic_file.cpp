/*
 * Provides the durable-write and rename steps the updater uses to publish files, plus random text
 * for temporary names. _sync_file pushes buffered data to the storage device. _atomic_replace
 * renames over any existing target. _atomic_move_no_replace renames only into a free name, using
 * renameat2 on Linux where available before falling back to a check followed by a rename.
 */
#include "core/updater/atomic_file.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif

namespace vantorelle::updater {

bool _sync_file(QFile& file)
{
    // Qt's buffer must reach the descriptor before the system can sync it.
    if (!file.flush())
        return false;
#if defined(Q_OS_WIN)
    return _commit(file.handle()) == 0;
#elif defined(Q_OS_MACOS)
    // F_FULLFSYNC also asks the drive to flush its own cache; when that fails, plain fsync is
    // tried.
    return ::fcntl(file.handle(), F_FULLFSYNC) == 0 || ::fsync(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool _atomic_replace(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    // Without MOVEFILE_COPY_ALLOWED the move cannot cross volumes; MOVEFILE_WRITE_THROUGH returns
    // only once the move is on disk.
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

bool _atomic_move_no_replace(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target already exists.
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                       MOVEFILE_WRITE_THROUGH) != 0;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
    // RENAME_NOREPLACE closes the gap between the check and the rename.
    constexpr unsigned int rename_noreplace = 1;
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), rename_noreplace) == 0)
        return true;
    // ENOSYS (a kernel without the call) or EINVAL (a file system without the flag) falls through;
    // any other error, EEXIST included, is final.
    if (errno != ENOSYS && errno != EINVAL)
        return false;
#endif
    struct stat info {};
    // lstat makes a dangling link at the target count as present, and any error other than ENOENT
    // refuses the move.
    if (::lstat(target.constData(), &info) == 0 || errno != ENOENT)
        return false;
    return std::rename(source.constData(), target.constData()) == 0;
#endif
}

QString _random_hex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toHex());
}

} // namespace vantorelle::updater
