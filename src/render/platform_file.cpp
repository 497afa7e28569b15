/*
 * Holds the three file steps that the PDF writer runs in order: flush the temporary file, give it
 * its final permissions, then move it over the target. Each function has a Win32 branch and a
 * POSIX branch, chosen at compile time by Q_OS_WIN. Each function reports failure as false, except
 * the permission step, which reports nothing.
 */
#include "render/platform_file.h"

#include <QFile>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantorelle::render::platform {

#if defined(Q_OS_WIN)

namespace {

std::wstring wide(const QString& path)
{
    // The Win32 wide-character calls are given backslash separators.
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
}

} // namespace

bool sync_to_disk(const QString& path)
{
    // The file is opened with write access, because FlushFileBuffers needs it. The share flags let
    // handles that are already open on the file stay valid.
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool flushed = ::FlushFileBuffers(file) != 0;
    ::CloseHandle(file);
    return flushed;
}

void apply_final_permissions(const QString& temporary, const QString& target)
{
    Q_UNUSED(temporary);
    Q_UNUSED(target);
}

bool replace_file(const QString& source, const QString& target)
{
    // MOVEFILE_REPLACE_EXISTING overwrites the target. MOVEFILE_WRITE_THROUGH makes the call
    // return only after the move has reached the disk.
    return ::MoveFileExW(wide(source).c_str(), wide(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
}

#else

bool sync_to_disk(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
#if defined(Q_OS_MACOS)
    // fsync on macOS leaves the data in the drive's cache; F_FULLFSYNC does
    // not, where the file system supports it.
    bool synced = ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0;
#else
    // Fails when fsync reports an error; the descriptor is closed either way.
    bool synced = ::fsync(fd) == 0;
#endif
    ::close(fd);
    return synced;
}

void apply_final_permissions(const QString& temporary, const QString& target)
{
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0) {
        // An existing target passes on all of its permission bits, including setuid, setgid and
        // sticky (07777).
        mode = existing.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once. With a
        // mask of 022, the new file gets 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
}

bool replace_file(const QString& source, const QString& target)
{
    // On POSIX, rename replaces an existing target in one step, and fails across file systems; the
    // temporary file sits in the same folder, so that case does not arise.
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

#endif

} // namespace vantorelle::render::platform
