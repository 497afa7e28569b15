#include "core/updater/install.h"

#include "core/shell/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorelle::updater {

InternalStartupArgs parse_internal_startup_args(const QStringList& argv)
{
    InternalStartupArgs result;
    const QString marker_flag = QString::fromLatin1(SUCCESS_MARKER_ARG);
    const QString rollback_flag = QString::fromLatin1(ROLLBACK_ARG);
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& arg = argv.at(i);
        const bool has_value = i + 1 < argv.size();
        if (has_value && arg == marker_flag) {
            result.success_marker = argv.at(++i);
        } else if (has_value && arg == rollback_flag) {
            result.rollback_log = argv.at(++i);
        } else {
            result.arguments.append(arg);
        }
    }
    return result;
}

} // namespace vantorelle::updater

namespace vantorelle {

InstallError::InstallError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

} // namespace vantorelle

namespace vantorelle::updater {

namespace {

// The path with a leading "~" expanded and every link resolved; the file
// itself may not exist yet, so its folder is resolved and the name kept.
QString _resolved_path(const QString& path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~")) {
        expanded = QDir::homePath();
    } else if (expanded.startsWith(QLatin1String("~/"))) {
        expanded = QDir::homePath() + expanded.mid(1);
    }
    const QFileInfo info(QDir::current().absoluteFilePath(expanded));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) {
        return QString();
    }
    return QDir(parent).filePath(info.fileName());
}

QString _canonical_updater_dir()
{
    return QFileInfo(updater_state_dir()).canonicalFilePath();
}

bool _write_all(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += n;
    }
    return true;
}

QByteArray _ascii_json_string(const QString& text)
{
    QByteArray out = "\"";
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toLatin1();
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

} // namespace

QString updater_state_dir()
{
    const QString dir = QDir(paths::data_dir()).filePath(QStringLiteral("updater"));
    if (!QDir().mkpath(dir)) {
        throw InstallError(QStringLiteral("Nie można utworzyć katalogu aktualizacji: %1").arg(QDir::toNativeSeparators(dir)));
    }
#ifndef _WIN32
    ::chmod(QFile::encodeName(dir).constData(), 0700); // errors deliberately ignored
#endif
    return dir;
}

bool write_version_probe_if_requested(const QStringList& argv, const QString& version,
                                      const std::optional<QString>& channel, bool updates_supported)
{
    const qsizetype index = argv.indexOf(QString::fromLatin1(VERSION_PROBE_ARG));
    if (index < 0) {
        return false;
    }
    if (index + 1 >= argv.size()) {
        throw InstallError(QStringLiteral("Brak ścieżki odpowiedzi dla testu wersji."));
    }
    const QString target = _resolved_path(argv.at(index + 1));
    const QString updater_dir = _canonical_updater_dir();
    const QFileInfo target_info(target);
    const QString name = target_info.fileName();
    if (target.isEmpty() || updater_dir.isEmpty() || target_info.absolutePath() != updater_dir
        || !name.startsWith(QLatin1String("probe-")) || !name.endsWith(QLatin1String(".txt"))) {
        throw InstallError(QStringLiteral("Nieprawidłowa ścieżka testu wersji."));
    }

    QByteArray answer = "{\"version\":" + _ascii_json_string(version) + ",\"channel\":"
                        + (channel ? _ascii_json_string(*channel) : QByteArray("null"))
                        + ",\"updatesSupported\":" + (updates_supported ? "true" : "false") + "}\n";
    const QByteArray native = QFile::encodeName(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw InstallError(QStringLiteral("Nie udało się zapisać odpowiedzi testu wersji."));
    }
    const bool ok = _write_all(fd, answer) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(native.constData());
        throw InstallError(QStringLiteral("Nie udało się zapisać odpowiedzi testu wersji."));
    }
    return true;
}

bool acknowledge_success(const std::optional<QString>& marker)
{
    if (!marker || marker->isEmpty()) {
        return false;
    }
    QString updater_dir;
    QString target;
    try {
        updater_dir = _canonical_updater_dir();
        target = _resolved_path(*marker);
    } catch (const std::exception&) {
        return false;
    }
    const QFileInfo target_info(target);
    if (target.isEmpty() || updater_dir.isEmpty() || target_info.absolutePath() != updater_dir
        || !target_info.fileName().startsWith(QLatin1String("started-"))) {
        return false;
    }
    const QString temp = QDir(updater_dir).filePath(
        QStringLiteral(".%1.%2.tmp").arg(target_info.fileName()).arg(QCoreApplication::applicationPid()));
    const QByteArray temp_native = QFile::encodeName(temp);
    const int fd = ::open(temp_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && _write_all(fd, QByteArrayLiteral("ok\n")) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = ::rename(temp_native.constData(), QFile::encodeName(target).constData()) == 0;
    }
    if (!ok) {
        ::unlink(temp_native.constData());
        return false;
    }
    return true;
}

} // namespace vantorelle::updater
