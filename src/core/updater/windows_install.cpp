/*
 * Prepares and starts a Windows self-update in which a PowerShell helper replaces the current
 * executable. prepare_windows_install checks the extracted executable (path, MZ signature and its
 * own answer to a version probe), tests that the current executable's folder allows create and
 * rename, stages a copy beside the current file under a random token, copies the helper script
 * into the updater state folder and records SHA-256 digests of both executables.
 * launch_install_helper re-checks those digests and starts PowerShell detached with every path of
 * the plan as arguments. The probe timeout sits in one atomic shared with a testing override.
 */
#include "core/updater/windows_install.h"

#include "core/shell/paths.h"
#include "core/updater/atomic_file.h"
#include "core/updater/platform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <atomic>

namespace vantorelle::updater {

namespace {

constexpr qint64 HASH_BLOCK = 1048576;
// Upper bound on the probe's answer file; anything larger is malformed rather than read in full.
constexpr qint64 MAX_PROBE_ANSWER = 4096;

// The helper script compiled into the application, for a package that has
// no separate copy of it beside the executable (a single .exe).
const QString EMBEDDED_HELPER = QStringLiteral(":/vantorelle/helpers/windows_update_helper.ps1");

// Written by testing::override_windows_probe_timeout and read for each probe; an atomic allows
// that from different threads, and zero means no override.
std::atomic<int>& probe_timeout_override()
{
    static std::atomic<int> value{0};
    return value;
}

int probe_timeout_ms()
{
    const int value = probe_timeout_override().load();
    // Zero or a negative value falls back to WINDOWS_PROBE_TIMEOUT_MS.
    return value > 0 ? value : WINDOWS_PROBE_TIMEOUT_MS;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString absolute(const QString& path)
{
    // Relative paths resolve against the process's current directory.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void remove_file(const QString& path)
{
    // A dangling symlink reports as not existing, so isSymLink keeps it from being skipped; an
    // empty path is ignored so cleanup can run before a path was assigned. Removal failures are
    // not reported to the caller.
    if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()))
        return;
    QFile file(path);
    if (!file.remove()) {
        // A read-only file cannot be deleted on Windows.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.remove();
    }
}

// Copies a file with its modification time and gives the copy permissions.
bool copy_with_metadata(const QString& source, const QString& destination, QFileDevice::Permissions permissions)
{
    // QFile::copy does not overwrite an existing file, hence the removal first.
    remove_file(destination);
    if (!QFile::copy(source, destination))
        return false;
    QFile copy(destination);
    if (!copy.setPermissions(permissions))
        return false;
    const QDateTime modified = QFileInfo(source).lastModified();
    // The timestamp is set only if the source has one and the copy opens; a failure there does not
    // fail the copy.
    if (modified.isValid() && copy.open(QIODevice::ReadWrite))
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

QString shipped_helper_script()
{
    // A separate script among the resources wins, then the compiled-in one; if neither exists the
    // resource path is returned so the caller's isFile check reports the missing helper.
    const QString beside = paths::resource_path(QStringLiteral("windows_update_helper.ps1"));
    if (QFileInfo(beside).isFile())
        return beside;
    return QFileInfo::exists(EMBEDDED_HELPER) ? EMBEDDED_HELPER : beside;
}

bool is_windows_executable_path(const QString& path)
{
    const QFileInfo info(path);
    // The suffix check ignores case, so VANTORELLE.EXE qualifies; a symlink is refused even when
    // it points at an .exe file.
    return path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !info.isSymLink() && info.isFile();
}

} // namespace

// Returns the lowercase hex digest, or an empty string when the file cannot be opened or a read
// fails; callers treat empty as failure, and a comparison with a stored digest then fails as well.
QString _sha256_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(HASH_BLOCK, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(block.data(), HASH_BLOCK);
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString find_current_windows_executable(const std::optional<QString>& executable)
{
    // Without an explicit path the platform layer's running executable is used; an empty result is
    // refused.
    const QString start = executable ? *executable : platform().running_executable();
    const QString path = start.isEmpty() ? QString() : absolute(start);
    if (path.isEmpty() || !is_windows_executable_path(path))
        throw InstallError(QStringLiteral("Nie udało się ustalić położenia pliku Vantorelle.exe."));
    return path;
}

QString _probe_windows_executable_version(const QString& executable)
{
    const Platform& system = platform();
    // The probe runs the downloaded program, so it is possible only on Windows.
    if (system.os() != OsKind::windows)
        throw InstallError(QStringLiteral("Wersję pliku Windows można sprawdzić wyłącznie na Windows."));
    // A fresh random token gives each probe its own answer file name.
    const QString answer =
        QDir(updater_state_dir()).filePath(QStringLiteral("probe-%1.txt").arg(_random_hex(16)));
    // The answer file goes whatever the outcome.
    struct RemoveAnswer {
        QString path;
        ~RemoveAnswer() { remove_file(path); }
    } const cleanup{answer};

    // The candidate gets VERSION_PROBE_ARG and the answer path; its output streams go to the null
    // device, so only the answer file carries the reply.
    const ToolRun run = system.run_tool(executable, {QString::fromLatin1(VERSION_PROBE_ARG), native(answer)},
                                        probe_timeout_ms(), ToolStreams::null_device);
    if (!run.started)
        throw InstallError(QStringLiteral("Nie udało się uruchomić kontroli pobranej aplikacji Windows."));
    if (run.timed_out)
        throw InstallError(QStringLiteral("Sprawdzanie pobranej aplikacji Windows trwało zbyt długo."));
    const QFileInfo info(answer);
    // A non-zero exit or a missing answer file means the program did not confirm itself; a symlink
    // counts as present here so it is refused below as malformed.
    if (run.exit_code != 0 || (!info.exists() && !info.isSymLink()))
        throw InstallError(QStringLiteral("Pobrana aplikacja Windows nie potwierdziła swojej wersji."));

    const InstallError malformed(QStringLiteral("Pobrana aplikacja zwróciła błędną kontrolę wersji."));
    if (info.isSymLink() || !info.isFile() || info.size() > MAX_PROBE_ANSWER)
        throw malformed;
    QFile file(answer);
    if (!file.open(QIODevice::ReadOnly))
        throw malformed;
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray raw = file.read(MAX_PROBE_ANSWER + 1);
    if (raw.size() > MAX_PROBE_ANSWER)
        throw malformed;
    // Only ASCII bytes are accepted before JSON parsing.
    for (const char byte : raw) {
        if (static_cast<unsigned char>(byte) > 127)
            throw malformed;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw malformed;
    const QJsonObject reply = document.object();
    const QJsonValue channel = reply.value(QStringLiteral("channel"));
    const QJsonValue supported = reply.value(QStringLiteral("updatesSupported"));
    // Both fields need exact JSON types: channel must be the string stable and updatesSupported
    // the boolean true.
    if (!channel.isString() || channel.toString() != QLatin1String("stable") || !supported.isBool()
        || !supported.toBool())
        throw InstallError(QStringLiteral("Pobrana aplikacja Windows nie ma aktywnego, stabilnego aktualizatora."));
    const QJsonValue version = reply.value(QStringLiteral("version"));
    // A missing or null version yields an empty string, which verify_windows_executable shows as
    // brak in its mismatch message.
    if (version.isUndefined() || version.isNull())
        return QString();
    if (version.isString())
        return version.toString().trimmed();
    // A non-string version is turned into text through QVariant, so the number 5 becomes "5"; it
    // must still equal the expected version exactly.
    return version.toVariant().toString().trimmed();
}

void verify_windows_executable(const QString& executable, const QString& expected_version,
                               const VersionProbe& version_probe)
{
    // Checks run cheapest first: path shape, readable file, MZ signature, and last the probe,
    // which starts the program.
    if (!is_windows_executable_path(executable))
        throw InstallError(QStringLiteral("Pobrana paczka nie zawiera pliku Vantorelle.exe."));
    QFile file(executable);
    if (!file.open(QIODevice::ReadOnly))
        throw InstallError(QStringLiteral("Nie udało się odczytać pobranej aplikacji Windows."));
    if (file.read(2) != QByteArrayLiteral("MZ"))
        throw InstallError(QStringLiteral("Pobrany plik nie jest aplikacją Windows."));
    file.close();
    // A supplied version_probe replaces the real probe; the result is trimmed and must equal
    // expected_version character for character, with no SemVer interpretation.
    const QString actual =
        (version_probe ? version_probe(executable) : _probe_windows_executable_version(executable)).trimmed();
    if (actual != expected_version)
        throw InstallError(QStringLiteral("Wersja pobranej aplikacji Windows (%1) nie zgadza się z manifestem (%2).")
                               .arg(actual.isEmpty() ? QStringLiteral("brak") : actual, expected_version));
}

void _assert_windows_parent_writable(const QString& parent)
{
    const QString token = _random_hex(16);
    // Both test names share one token; the .tmp file is created new, and renaming it to .moved
    // proves a file in this folder can be renamed, not just written.
    const QString written = QDir(parent).filePath(QStringLiteral(".Vantorelle.write-test-%1.tmp").arg(token));
    const QString moved = QDir(parent).filePath(QStringLiteral(".Vantorelle.write-test-%1.moved").arg(token));
    bool ok = false;
    {
        QFile file(written);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray bytes = QByteArrayLiteral("Vantorelle updater test");
            ok = file.write(bytes) == bytes.size();
            file.close();
            // close flushes buffered data, so an error that only appears on flush is caught by the
            // check after it.
            ok = ok && file.error() == QFileDevice::NoError;
        }
    }
    ok = ok && QFile::rename(written, moved);
    // Both names are removed whatever happened, before the result is judged.
    remove_file(written);
    remove_file(moved);
    if (!ok)
        throw InstallError(QStringLiteral("Brak uprawnień do aktualizacji aplikacji w katalogu: %1. Przenieś plik "
                                          "Vantorelle.exe do własnego katalogu użytkownika i uruchom ponownie.")
                               .arg(native(parent)));
}

WindowsInstallPlan prepare_windows_install(const QString& extracted_exe, const QString& expected_version,
                                           const std::optional<QString>& current_exe,
                                           std::optional<qint64> parent_pid,
                                           const std::optional<QString>& helper_script,
                                           const VersionProbe& version_probe)
{
    // Nothing is written until the current executable is found, the new one verified and hashed
    // and its folder proven writable, so failures in these steps leave no files.
    const QString current = find_current_windows_executable(current_exe);
    verify_windows_executable(extracted_exe, expected_version, version_probe);
    const QString extracted_sha256 = _sha256_file(extracted_exe);
    if (extracted_sha256.isEmpty())
        throw InstallError(QStringLiteral("Nie udało się odczytać pobranej aplikacji Windows."));
    const QString parent = QFileInfo(current).absolutePath();
    _assert_windows_parent_writable(parent);

    // One token names the staged copy, the backup, the helper copy and the marker, tying the files
    // of one install together.
    const QString token = _random_hex(16);
    WindowsInstallPlan plan;
    plan.current_exe = current;
    plan.staged_exe = QDir(parent).filePath(QStringLiteral(".Vantorelle.update-%1.exe").arg(token));
    plan.backup_exe = QDir(parent).filePath(QStringLiteral(".Vantorelle.previous-%1.exe").arg(token));
    // Any file already under these names is removed first.
    remove_file(plan.staged_exe);
    remove_file(plan.backup_exe);

    // Owner read and write are added to the extracted file's own permissions for the staged copy.
    const QFileDevice::Permissions executable_permissions =
        QFileInfo(extracted_exe).permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!copy_with_metadata(extracted_exe, plan.staged_exe, executable_permissions)) {
        remove_file(plan.staged_exe);
        throw InstallError(QStringLiteral("Nie udało się skopiować aktualizacji Windows obok aplikacji."));
    }
    plan.staged_sha256 = _sha256_file(plan.staged_exe);
    // The copy is hashed again and must match the extracted file's digest exactly.
    if (plan.staged_sha256 != extracted_sha256) {
        remove_file(plan.staged_exe);
        throw InstallError(QStringLiteral("Kopia przygotowanej aktualizacji Windows jest uszkodzona."));
    }

    const QString helper_source = helper_script ? *helper_script : shipped_helper_script();
    // Only the staged copy exists at this point, so it is the only file removed.
    if (!QFileInfo(helper_source).isFile()) {
        remove_file(plan.staged_exe);
        throw InstallError(QStringLiteral("Ten build nie zawiera helpera aktualizacji Windows. Pobierz najnowszą "
                                          "pełną wersję aplikacji i zainstaluj ją ręcznie jeden ostatni raz."));
    }
    // From here any exception removes the staged copy and the helper copy; remove_file ignores a
    // helper path still empty when the failure came before it was set.
    try {
        const QDir updater(updater_state_dir());
        plan.helper_script = updater.filePath(QStringLiteral("apply-%1.ps1").arg(token));
        if (!copy_with_metadata(helper_source, plan.helper_script, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw InstallError(QStringLiteral("Nie udało się przygotować helpera Windows."));
        plan.success_marker = updater.filePath(QStringLiteral("started-%1.ok").arg(token));
        // The log and lock files have fixed names shared by every install, unlike the token-named
        // files.
        plan.log_file = updater.filePath(QStringLiteral("updater.log"));
        plan.lock_file = updater.filePath(QStringLiteral("update.lock"));
        remove_file(plan.success_marker);
        // Without an explicit parent pid this process's id is used.
        plan.parent_pid = parent_pid ? *parent_pid : platform().process_id();
        // The current executable's digest lets launch_install_helper detect a change between
        // preparing and launching.
        plan.current_sha256 = _sha256_file(current);
        if (plan.current_sha256.isEmpty())
            throw InstallError(QStringLiteral("Nie udało się odczytać bieżącego pliku Vantorelle.exe."));
    } catch (...) {
        remove_file(plan.staged_exe);
        remove_file(plan.helper_script);
        throw;
    }
    return plan;
}

QString _windows_powershell()
{
    // PATH is searched first; the PowerShell folder under SystemRoot is the fallback.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("powershell.exe"));
    if (!found.isEmpty())
        return found;
    const QString root = qEnvironmentVariable("SystemRoot");
    if (!root.isEmpty()) {
        const QString candidate = QDir(root).filePath(QStringLiteral("System32/WindowsPowerShell/v1.0/powershell.exe"));
        if (QFileInfo(candidate).isFile())
            return native(candidate);
    }
    throw InstallError(QStringLiteral("System Windows nie zawiera programu PowerShell wymaganego do aktualizacji."));
}

StartedHelper launch_install_helper(const WindowsInstallPlan& plan)
{
    // Everything prepared is re-checked just before launch: both files present and both digests
    // unchanged since prepare_windows_install.
    if (!QFileInfo(plan.helper_script).isFile() || !QFileInfo(plan.staged_exe).isFile())
        throw InstallError(QStringLiteral("Przygotowana aktualizacja Windows jest niekompletna."));
    if (_sha256_file(plan.current_exe) != plan.current_sha256)
        throw InstallError(QStringLiteral("Bieżący plik aplikacji zmienił się podczas aktualizacji."));
    if (_sha256_file(plan.staged_exe) != plan.staged_sha256)
        throw InstallError(QStringLiteral("Pobrany plik aktualizacji zmienił się przed instalacją."));
    // The log folder is created if missing; a failure here is not checked.
    QDir().mkpath(QFileInfo(plan.log_file).absolutePath());
    const QString powershell = _windows_powershell();
    // -ExecutionPolicy Bypass lets the copied script run whatever the machine's script policy, for
    // this one process; each value follows its parameter name, and paths use native separators.
    const QStringList arguments{QStringLiteral("-NoLogo"),
                                QStringLiteral("-NoProfile"),
                                QStringLiteral("-NonInteractive"),
                                QStringLiteral("-ExecutionPolicy"),
                                QStringLiteral("Bypass"),
                                QStringLiteral("-File"),
                                native(plan.helper_script),
                                QStringLiteral("-ParentPid"),
                                QString::number(plan.parent_pid),
                                QStringLiteral("-Current"),
                                native(plan.current_exe),
                                QStringLiteral("-Staged"),
                                native(plan.staged_exe),
                                QStringLiteral("-Backup"),
                                native(plan.backup_exe),
                                QStringLiteral("-Marker"),
                                native(plan.success_marker),
                                QStringLiteral("-LogFile"),
                                native(plan.log_file),
                                QStringLiteral("-LockFile"),
                                native(plan.lock_file),
                                QStringLiteral("-CurrentSha256"),
                                plan.current_sha256,
                                QStringLiteral("-StagedSha256"),
                                plan.staged_sha256};
    QString error;
    // start_detached returns no pid on failure and fills error, which is quoted in the message.
    const std::optional<qint64> pid = platform().start_detached(powershell, arguments, &error);
    if (!pid)
        throw InstallError(QStringLiteral("Nie udało się uruchomić helpera aktualizacji Windows: %1").arg(error));
    return StartedHelper{*pid, powershell, arguments};
}

namespace testing {
void override_windows_probe_timeout(std::optional<int> milliseconds)
{
    // A missing or non-positive value stores zero, which restores the default timeout.
    probe_timeout_override().store(milliseconds && *milliseconds > 0 ? *milliseconds : 0);
}
} // namespace testing

} // namespace vantorelle::updater
