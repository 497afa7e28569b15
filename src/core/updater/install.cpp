/*
 * Prepares and starts the replacement of an installed macOS app bundle, and handles the
 * command-line side of a restarted application. prepare_install checks the running bundle and the
 * downloaded one (location, name, Info.plist identifier and version, executable, architecture,
 * signing team), proves the parent folder supports the platform's entry swap, copies the new
 * bundle beside the old one under a random name and copies the helper into the updater state
 * folder. It returns an InstallPlan that launch_install_helper passes to a detached helper as
 * positional arguments, and that discard_install can undo. After a restart, the version probe
 * answer and the success marker are written only to files directly inside the canonical updater
 * state folder.
 */
#include "core/updater/install.h"

#include "core/shell/app_version.h"
#include "core/shell/paths.h"
#include "core/updater/atomic_file.h"
#include "core/updater/platform.h"
#include "core/updater/windows_install.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vantorelle::updater {

// A flag consumes the next argument as its value, and everything else passes through in order. A
// flag in last position has no value and is kept as an ordinary argument, and a repeated flag
// keeps its last value. Example: ["app", marker flag, "/x", "--foo"] gives success_marker "/x" and
// arguments ["app", "--foo"].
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

// The text is kept as a QString too, so message() returns it without decoding the std::string held
// by std::runtime_error.
InstallError::InstallError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

} // namespace vantorelle

namespace vantorelle::updater {

namespace {

// 1 MiB. Info.plist reads ask for one byte more than this, so a larger file can be told apart from
// one exactly at the limit.
constexpr qint64 MAX_INFO_PLIST = 1048576;
// Tool runs have no time limit of their own in the preparation; these only
// keep a hung tool from holding the preparation forever.
constexpr int LIPO_TIMEOUT_MS = 60000;
constexpr int CODESIGN_TIMEOUT_MS = 600000;
constexpr int DITTO_TIMEOUT_MS = 1800000;

// Read and write for the owner only, used for the probe answer, the marker and their temporary
// files.
const QFileDevice::Permissions OWNER_READ_WRITE = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadUser | QFileDevice::WriteUser;
// Adds execute for the owner, for the copied helper.
const QFileDevice::Permissions OWNER_ALL = OWNER_READ_WRITE | QFileDevice::ExeOwner | QFileDevice::ExeUser;

QString app_bundle_name()
{
    return QString::fromLatin1(APP_NAME) + QStringLiteral(".app");
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString absolute(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

std::filesystem::path fs_path(const QString& path)
{
    // Built from UTF-16 so non-ASCII paths reach std::filesystem unchanged.
    return std::filesystem::path(path.toStdU16String());
}

// Removes a file, a link or a whole tree (links are removed, never followed);
// errors are ignored.
void remove_tree(const QString& path)
{
    // An empty path is ignored, not passed to remove_all.
    if (path.isEmpty())
        return;
    std::error_code error;
    std::filesystem::remove_all(fs_path(path), error);
}

void remove_file(const QString& path)
{
    if (path.isEmpty())
        return;
    std::error_code error;
    std::filesystem::remove(fs_path(path), error);
}

// The path with a leading "~" expanded and every link resolved; the file
// itself may not exist yet, so its folder is resolved and the name kept.
QString _resolved_path(const QString& path)
{
    QString expanded = path;
    // Only "~" and "~/..." are expanded; "~name" forms stay as they are and resolve relative to
    // the current folder.
    if (expanded == QLatin1String("~")) {
        expanded = QDir::homePath();
    } else if (expanded.startsWith(QLatin1String("~/"))) {
        expanded = QDir::homePath() + expanded.mid(1);
    }
    const QFileInfo info(QDir::current().absoluteFilePath(expanded));
    // The canonical path is empty when the folder does not exist. The empty result is what callers
    // reject. Example: "~/x/probe-1.txt" with home /Users/a gives "/Users/a/x/probe-1.txt" with
    // /Users/a/x resolved through links.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) {
        return QString();
    }
    return QDir(parent).filePath(info.fileName());
}

QString _canonical_updater_dir()
{
    // updater_state_dir creates the folder and may throw. The canonical form makes the folder
    // comparable with the parents that _resolved_path returns.
    return QFileInfo(updater_state_dir()).canonicalFilePath();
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

// Creates path exclusively (failing when anything, even a link, is there),
// writes bytes and forces them to disk. The file is removed on failure.
bool _write_new_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // NewOnly makes the open fail when anything already exists at the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OWNER_READ_WRITE))
        return false;
    const bool ok = file.setPermissions(OWNER_READ_WRITE) && file.write(bytes) == bytes.size() && _sync_file(file);
    file.close();
    // The error is checked again after close(), so a failure while flushing on close also removes
    // the file.
    if (!ok || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    return true;
}

// ---- Info.plist -------------------------------------------------------------

QVariant _plist_value(plist_t node, int depth)
{
    // Nesting deeper than 64 levels, or a node type not handled below, gives an invalid QVariant
    // instead of recursing further.
    if (node == nullptr || depth > 64)
        return QVariant();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qulonglong>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        // plist_get_string_val would abort on a string holding a NUL.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        // The explicit length keeps any embedded NUL in the QString.
        return value != nullptr ? QVariant(QString::fromUtf8(value, static_cast<qsizetype>(length))) : QVariant();
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* value = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(value, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Property-list dates count seconds from 2001-01-01 UTC. Microseconds are truncated to
        // milliseconds, so 1500 µs adds 1 ms.
        const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        return QVariant(epoch.addSecs(seconds).addMSecs(microseconds / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            list.append(_plist_value(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // A dict whose iterator cannot be created converts to an empty map.
        if (iterator == nullptr)
            return map;
        while (true) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null key marks the end of the dict. Each key is released with std::free after it
            // is copied.
            if (key == nullptr)
                break;
            map.insert(QString::fromUtf8(key), _plist_value(value, depth + 1));
            std::free(key);
        }
        std::free(iterator);
        return map;
    }
    default:
        return QVariant();
    }
}

// A property-list value as trimmed text ("" when absent).
QString _plist_text(const QVariantMap& plist, const QString& key)
{
    const QVariant value = plist.value(key);
    // Map and list values have no text form and give "" after toString().
    return value.isValid() ? value.toString().trimmed() : QString();
}

bool _plain_file_name(const QString& name)
{
    // Accepts only one path component. "..", names with either slash or with NUL are refused, so
    // "../bin" fails.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString _tool_detail(const ToolRun& run)
{
    // Standard error is preferred; standard output is used only when standard error is blank.
    const QString error = QString::fromUtf8(run.standard_error).trimmed();
    return error.isEmpty() ? QString::fromUtf8(run.standard_output).trimmed() : error;
}

// ---- the shipped helper -------------------------------------------------------

// Copies the helper to its per-plan name and tightens the copy's mode.
bool _copy_helper(const QString& source, const QString& destination, QFileDevice::Permissions permissions)
{
    // QFile::copy does not overwrite, so an old file at the destination is removed first.
    remove_file(destination);
    if (!QFile::copy(source, destination))
        return false;
    const QDateTime modified = QFileInfo(source).lastModified();
    QFile copy(destination);
    if (!copy.setPermissions(permissions))
        return false;
    // Carrying over the modification time is best effort: a failure to open or to set it still
    // counts as success.
    if (modified.isValid() && copy.open(QIODevice::ReadWrite))
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

} // namespace

QString updater_state_dir()
{
    // Called on every use, so the folder is created again if it was deleted. An mkpath failure
    // throws.
    const QString dir = QDir(paths::data_dir()).filePath(QStringLiteral("updater"));
    if (!QDir().mkpath(dir)) {
        throw InstallError(QStringLiteral("Nie można utworzyć katalogu aktualizacji: %1").arg(native(dir)));
    }
    // Owner-only access.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadUser | QFileDevice::WriteUser
                                   | QFileDevice::ExeUser); // errors deliberately ignored
    return dir;
}

// ---- locating and checking bundles ------------------------------------------

QString find_current_app(const std::optional<QString>& executable)
{
    const QString failure = QStringLiteral("Nie udało się ustalić położenia pakietu Vantorelle.app.");
    // Defaults to the running executable and walks up from there.
    const QString start = executable ? *executable : platform().running_executable();
    if (start.isEmpty())
        throw InstallError(failure);
    QString path = absolute(start);
    while (true) {
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The first component, the start itself included, whose suffix after its last dot is "app"
        // in any case wins. A name with nothing before the dot does not count. Example:
        // /Applications/Vantorelle.app/Contents/MacOS/Vantorelle gives
        // /Applications/Vantorelle.app.
        if (dot > 0 && name.mid(dot + 1).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
            return path;
        const QString parent = QFileInfo(path).absolutePath();
        // Stops at the root, where the parent equals the path, and then throws.
        if (parent == path || parent.isEmpty())
            break;
        path = parent;
    }
    throw InstallError(failure);
}

bool _is_translocated(const QString& app_path)
{
    // Matches any path component named exactly AppTranslocation.
    return QDir::fromNativeSeparators(app_path).split(QLatin1Char('/')).contains(QStringLiteral("AppTranslocation"));
}

QVariantMap _load_info_plist(const QString& app_path)
{
    // One error value, copied at each throw, so every failure below shows the same message.
    const InstallError invalid(QStringLiteral("Pobrana aplikacja nie ma poprawnego Info.plist."));
    QFile file(QDir(app_path).filePath(QStringLiteral("Contents/Info.plist")));
    if (!file.open(QIODevice::ReadOnly))
        throw invalid;
    const QByteArray raw = file.read(MAX_INFO_PLIST + 1);
    // An empty file or one over MAX_INFO_PLIST is refused before parsing.
    if (raw.isEmpty() || raw.size() > MAX_INFO_PLIST)
        throw invalid;
    plist_t root = nullptr;
    plist_from_memory(raw.constData(), static_cast<uint32_t>(raw.size()), &root);
    if (root == nullptr)
        throw invalid;
    // Frees the parsed tree on every exit, including the throw just below.
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT)
        throw invalid;
    return _plist_value(root, 0).toMap();
}

// An empty list means the architectures are unknown (not macOS, no lipo, or lipo failed), and the
// caller then skips its architecture check.
QStringList _binary_architectures(const QString& executable)
{
    const Platform& system = platform();
    if (system.os() != OsKind::macos)
        return {};
    const QString lipo = system.system_tool(QStringLiteral("lipo"));
    if (lipo.isEmpty())
        return {};
    const ToolRun run = system.run_tool(lipo, {QStringLiteral("-archs"), executable}, LIPO_TIMEOUT_MS,
                                        ToolStreams::capture);
    if (!run.succeeded())
        return {};
    QStringList architectures =
        QString::fromUtf8(run.standard_output).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Sorted and deduplicated so the list in error messages is stable.
    architectures.sort();
    architectures.removeDuplicates();
    return architectures;
}

// Returns std::nullopt when the signature cannot be checked (not macOS or no codesign) or the
// bundle is unsigned. It throws when codesign does not answer or strict deep verification fails,
// and otherwise returns the "key=value" lines of the -dv output.
std::optional<QVariantMap> _verify_existing_signature(const QString& app_path)
{
    const Platform& system = platform();
    if (system.os() != OsKind::macos)
        return std::nullopt;
    const QString codesign = system.system_tool(QStringLiteral("codesign"));
    if (codesign.isEmpty())
        return std::nullopt;
    const auto refuse = [](const QString& detail) {
        return InstallError(QStringLiteral("Podpis pobranej aplikacji jest niepoprawny: %1").arg(detail));
    };
    const ToolRun describe =
        system.run_tool(codesign, {QStringLiteral("-dv"), app_path}, CODESIGN_TIMEOUT_MS, ToolStreams::capture);
    // A tool that does not answer says nothing about the signature: refuse
    // rather than treat the bundle as unsigned.
    if (!describe.started || describe.timed_out)
        throw refuse(QStringLiteral("codesign nie odpowiedział"));
    // A non-zero -dv exit is taken as an unsigned bundle, and the strict verification is not run.
    if (describe.exit_code != 0)
        return std::nullopt; // unsigned bundles are allowed
    const ToolRun verify =
        system.run_tool(codesign, {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"), app_path},
                        CODESIGN_TIMEOUT_MS, ToolStreams::capture);
    if (!verify.started || verify.timed_out)
        throw refuse(QStringLiteral("codesign nie odpowiedział"));
    if (verify.exit_code != 0)
        throw refuse(_tool_detail(verify));
    QVariantMap metadata;
    // Both streams are parsed, so the key-value lines are found whichever stream carries them.
    const QString text = QString::fromUtf8(describe.standard_output) + QLatin1Char('\n')
                         + QString::fromUtf8(describe.standard_error);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Split at the first '='. A key seen again overwrites the earlier value. Example:
        // "TeamIdentifier=ABC" gives TeamIdentifier → "ABC".
        metadata.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return metadata;
}

void _verify_signature_continuity(const QString& current_app, const QString& new_app)
{
    // Both bundles are verified before any early return, so a broken signature on either one
    // throws even when the installed bundle is unsigned.
    const std::optional<QVariantMap> current = _verify_existing_signature(current_app);
    const std::optional<QVariantMap> incoming = _verify_existing_signature(new_app);
    if (!current)
        return;
    const QString team = _plist_text(*current, QStringLiteral("TeamIdentifier"));
    // An unsigned installed bundle, or one with no team, accepts any incoming signature state.
    if (team.isEmpty() || team == QLatin1String("not set"))
        return;
    // With a team set, an unsigned incoming bundle is refused like one from another team.
    if (!incoming || _plist_text(*incoming, QStringLiteral("TeamIdentifier")) != team)
        throw InstallError(
            QStringLiteral("Podpis nowej aplikacji nie pochodzi od tego samego wydawcy co zainstalowana wersja."));
}

QVariantMap verify_app_bundle(const QString& app_path, const std::optional<QString>& expected_version)
{
    if (!QFileInfo(app_path).isDir())
        throw InstallError(QStringLiteral("W archiwum nie znaleziono katalogu Vantorelle.app."));
    const QVariantMap plist = _load_info_plist(app_path);
    if (_plist_text(plist, QStringLiteral("CFBundleIdentifier")) != QLatin1String(BUNDLE_IDENTIFIER))
        throw InstallError(QStringLiteral("Pobrana paczka nie jest aplikacją Vantorelle."));
    if (expected_version) {
        const QString version = _plist_text(plist, QStringLiteral("CFBundleShortVersionString"));
        const QString bundle_version = _plist_text(plist, QStringLiteral("CFBundleVersion"));
        // Both version strings must equal the expected version; "brak" stands in for a blank value
        // in the message.
        if (version != *expected_version || bundle_version != *expected_version) {
            const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("brak") : value; };
            throw InstallError(QStringLiteral("Wersja paczki (%1 / %2) nie zgadza się z manifestem (%3).")
                                   .arg(shown(version), shown(bundle_version), *expected_version));
        }
    }
    QString executable_name = _plist_text(plist, QStringLiteral("CFBundleExecutable"));
    if (executable_name.isEmpty())
        executable_name = QString::fromLatin1(APP_NAME);
    // The helper starts Contents/MacOS/{name}: a name that leaves that folder
    // would start something outside the bundle.
    const QString executable = QDir(app_path).filePath(QStringLiteral("Contents/MacOS/") + executable_name);
    // A missing, non-executable or multi-component executable name is refused.
    if (!_plain_file_name(executable_name) || !platform().is_user_executable(executable))
        throw InstallError(QStringLiteral("Pobrana aplikacja nie zawiera wykonywalnego pliku Vantorelle."));
    const QStringList architectures = _binary_architectures(executable);
    const QString machine = platform().machine().toLower();
    // Checked only when lipo gave a list and the machine is arm64 or x86_64. Example: machine
    // "arm64" with ["x86_64"] is refused, while ["arm64", "x86_64"] passes.
    if (!architectures.isEmpty() && (machine == QLatin1String("arm64") || machine == QLatin1String("x86_64"))
        && !architectures.contains(machine)) {
        throw InstallError(QStringLiteral("Ta paczka nie obsługuje architektury komputera (%1). Dostępne: %2.")
                               .arg(machine, architectures.join(QStringLiteral(", "))));
    }
    // Called only for its throw; the metadata is not needed here.
    _verify_existing_signature(app_path);
    return plist;
}

// ---- the installation directory -------------------------------------------------

void _assert_parent_writable(const QString& parent)
{
    // Two empty probe folders with a shared random token are created and swapped, so a folder that
    // does not support the swap is refused before any copying. Both are removed whatever the
    // outcome.
    const QString token = _random_hex(16);
    const QString first = QDir(parent).filePath(QStringLiteral(".Vantorelle.swap-test-a-%1").arg(token));
    const QString second = QDir(parent).filePath(QStringLiteral(".Vantorelle.swap-test-b-%1").arg(token));
    QDir directory;
    const bool ok = directory.mkdir(first) && directory.mkdir(second) && platform().swap_entries(first, second, nullptr);
    directory.rmdir(first);
    directory.rmdir(second);
    if (!ok)
        throw InstallError(QStringLiteral("Brak uprawnień do aktualizacji aplikacji w katalogu: %1. Przenieś "
                                          "Vantorelle.app do katalogu Aplikacje i uruchom ponownie.")
                               .arg(native(parent)));
}

void _copy_app(const QString& source, const QString& destination)
{
    const Platform& system = platform();
    // ditto is used only on macOS and only when found. Otherwise a recursive std::filesystem copy
    // runs, copying links as links.
    const QString ditto = system.os() == OsKind::macos ? system.system_tool(QStringLiteral("ditto")) : QString();
    if (!ditto.isEmpty()) {
        // ditto keeps the bundle's extended attributes and resource forks.
        const ToolRun run = system.run_tool(ditto, {source, destination}, DITTO_TIMEOUT_MS, ToolStreams::capture);
        if (!run.succeeded()) {
            // A tool that did not start or timed out gets a fixed detail; a tool that failed
            // reports its own output.
            const QString detail = run.started && !run.timed_out ? _tool_detail(run)
                                                                 : QStringLiteral("ditto nie odpowiedział");
            throw InstallError(QStringLiteral("Nie udało się przygotować aplikacji: %1").arg(detail));
        }
        return;
    }
    std::error_code error;
    std::filesystem::copy(fs_path(source), fs_path(destination),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error)
        throw InstallError(QStringLiteral("Nie udało się przygotować aplikacji: %1")
                               .arg(QString::fromLocal8Bit(error.message().c_str())));
}

// ---- the macOS preparation -----------------------------------------------------

InstallPlan prepare_install(const QString& extracted_app, const std::optional<QString>& expected_version,
                            const std::optional<QString>& current_app, std::optional<qint64> parent_pid,
                            const std::optional<QString>& helper_binary)
{
    const Platform& system = platform();
    // Without current_app, the bundle holding the running executable is used.
    const QString current = absolute(current_app ? *current_app : find_current_app());
    if (_is_translocated(current))
        throw InstallError(QStringLiteral(
            "macOS uruchomił aplikację w trybie App Translocation. Przenieś Vantorelle.app do katalogu Aplikacje, "
            "uruchom ją stamtąd i spróbuj ponownie."));
    const QFileInfo current_info(current);
    // A link is refused, so only a real bundle folder is replaced.
    if (current_info.isSymLink() || !current_info.isDir())
        throw InstallError(QStringLiteral("Bieżący pakiet Vantorelle.app nie istnieje."));
    // The comparison is case-sensitive: the folder must be named exactly APP_NAME plus ".app".
    if (current_info.fileName() != app_bundle_name())
        throw InstallError(QStringLiteral("Aplikacja ma nazwę „%1”. Aby aktualizacja mogła zostać bezpiecznie "
                                          "zainstalowana, zmień jej nazwę na „Vantorelle.app” i uruchom ją ponownie.")
                               .arg(current_info.fileName()));

    // The downloaded bundle is checked before the installed one.
    verify_app_bundle(extracted_app, expected_version);
    QString current_identifier;
    try {
        current_identifier = _plist_text(_load_info_plist(current), QStringLiteral("CFBundleIdentifier"));
    } catch (const InstallError&) {
        // An installed bundle without a readable Info.plist is not the one
        // this program was installed as.
    }
    // An unreadable installed Info.plist leaves the identifier empty, which fails here.
    if (current_identifier != QLatin1String(BUNDLE_IDENTIFIER))
        throw InstallError(QStringLiteral("Bieżąca aplikacja ma nieoczekiwany identyfikator pakietu."));
    // Runs after both identifier checks and before anything is copied.
    _verify_signature_continuity(current, extracted_app);

    const QString parent = current_info.absolutePath();
    _assert_parent_writable(parent);

    const QString token = _random_hex(16);
    // Staged in the same folder as the installed bundle, under a hidden name with a random token.
    const QString staged = QDir(parent).filePath(QStringLiteral(".Vantorelle.update-%1.app").arg(token));
    // Anything already at the staged name is removed first.
    remove_tree(staged);
    try {
        _copy_app(extracted_app, staged);
        // The copy is verified again, so the plan only ever points at a staged bundle that passed
        // the checks.
        verify_app_bundle(staged, expected_version);
    } catch (...) {
        remove_tree(staged);
        throw;
    }

    const QString helper_source = helper_binary ? *helper_binary : paths::resource_path(QStringLiteral("macos_update_helper"));
    // The staged copy is removed before the throw so nothing is left beside the installed bundle.
    if (!QFileInfo(helper_source).isFile()) {
        remove_tree(staged);
        throw InstallError(QStringLiteral("Ten build nie zawiera natywnego helpera aktualizacji. Pobierz najnowszą "
                                          "pełną wersję aplikacji i zainstaluj ją ręcznie jeden ostatni raz."));
    }
    QString helper_copy;
    InstallPlan plan;
    try {
        const QDir updater(updater_state_dir());
        // The helper copy shares the staged bundle's token, so each plan has its own helper.
        helper_copy = updater.filePath(QStringLiteral("apply-%1").arg(token));
        if (!_copy_helper(helper_source, helper_copy, OWNER_ALL))
            throw InstallError(QStringLiteral("Nie udało się przygotować helpera aktualizacji."));
        plan.current_app = current;
        plan.staged_app = staged;
        plan.helper_executable = helper_copy;
        plan.success_marker = updater.filePath(QStringLiteral("started-%1.ok").arg(token));
        plan.log_file = updater.filePath(QStringLiteral("updater.log"));
        plan.lock_file = updater.filePath(QStringLiteral("update.lock"));
        // A marker with this name is removed so that only the restarted application can create it.
        remove_file(plan.success_marker);
        // The device and inode of both bundles go into the plan and from there to the helper's
        // arguments.
        const std::optional<FileIdentity> current_identity = system.file_identity(current);
        const std::optional<FileIdentity> staged_identity = system.file_identity(staged);
        if (!current_identity || !staged_identity)
            throw InstallError(QStringLiteral("Przygotowana aktualizacja jest niekompletna."));
        // Without parent_pid, this process's own id is used.
        plan.parent_pid = parent_pid ? *parent_pid : system.process_id();
        plan.current_device = current_identity->device;
        plan.current_inode = current_identity->inode;
        plan.staged_device = staged_identity->device;
        plan.staged_inode = staged_identity->inode;
    } catch (...) {
        remove_tree(staged);
        // helper_copy is still empty if the failure came before its name was set; remove_file
        // ignores an empty path.
        remove_file(helper_copy);
        throw;
    }
    return plan;
}

// ---- discarding and launching ---------------------------------------------------

void discard_install(const InstallPlan& plan)
{
    // Only what preparation created is removed; the log and lock files stay. Removal errors are
    // ignored.
    remove_tree(plan.staged_app);
    remove_file(plan.helper_executable);
    remove_file(plan.success_marker);
}

void discard_install(const WindowsInstallPlan& plan)
{
    remove_file(plan.staged_exe);
    remove_file(plan.backup_exe);
    remove_file(plan.helper_script);
    remove_file(plan.success_marker);
}

void discard_install(const PreparedInstall& plan)
{
    // Dispatches to the overload for the concrete plan type.
    std::visit([](const auto& concrete) { discard_install(concrete); }, plan);
}

StartedHelper launch_install_helper(const InstallPlan& plan)
{
    const QFileInfo helper(plan.helper_executable);
    const QFileInfo staged(plan.staged_app);
    // A staged bundle replaced by a link or removed since preparation is refused before anything
    // starts.
    if (!helper.isFile() || staged.isSymLink() || !staged.isDir())
        throw InstallError(QStringLiteral("Przygotowana aktualizacja jest niekompletna."));
    // The log folder is created if needed; a failure here is not checked.
    QDir().mkpath(QFileInfo(plan.log_file).absolutePath());
    // The arguments are positional: changing this order changes what each slot carries to the
    // helper.
    const QStringList arguments{QString::number(plan.parent_pid),     plan.current_app,
                                plan.staged_app,                      plan.success_marker,
                                plan.log_file,                        plan.lock_file,
                                QString::number(plan.current_device), QString::number(plan.current_inode),
                                QString::number(plan.staged_device),  QString::number(plan.staged_inode)};
    QString error;
    const std::optional<qint64> pid = platform().start_detached(plan.helper_executable, arguments, &error);
    if (!pid)
        throw InstallError(QStringLiteral("Nie udało się uruchomić helpera aktualizacji: %1").arg(error));
    return StartedHelper{*pid, plan.helper_executable, arguments};
}

StartedHelper launch_install_helper(const PreparedInstall& plan)
{
    return std::visit([](const auto& concrete) { return launch_install_helper(concrete); }, plan);
}

// ---- start-up of a restarted application ---------------------------------------

bool write_version_probe_if_requested(const QStringList& argv, const QString& version,
                                      const std::optional<QString>& channel, bool updates_supported)
{
    // Without the flag nothing is written and false is returned; the flag in last position has no
    // path and throws.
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
    // The resolved target must sit directly inside the canonical updater folder and be named
    // probe-*.txt; a link anywhere in its folder path is resolved before the check.
    if (target.isEmpty() || updater_dir.isEmpty() || target_info.absolutePath() != updater_dir
        || !name.startsWith(QLatin1String("probe-")) || !name.endsWith(QLatin1String(".txt"))) {
        throw InstallError(QStringLiteral("Nieprawidłowa ścieżka testu wersji."));
    }

    // Example: version "1.2", no channel and updates supported give
    // {"version":"1.2","channel":null,"updatesSupported":true} plus a newline.
    const QByteArray answer = "{\"version\":" + _ascii_json_string(version) + ",\"channel\":"
                              + (channel ? _ascii_json_string(*channel) : QByteArray("null"))
                              + ",\"updatesSupported\":" + (updates_supported ? "true" : "false") + "}\n";
    // The write is exclusive, so an existing file at the target, a link included, makes this fail
    // and throw.
    if (!_write_new_file(target, answer)) {
        throw InstallError(QStringLiteral("Nie udało się zapisać odpowiedzi testu wersji."));
    }
    return true;
}

bool acknowledge_success(const std::optional<QString>& marker)
{
    // Every failure in this function gives false rather than an exception.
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
    // The marker must sit directly inside the canonical updater folder and its name must start
    // with "started-".
    if (target.isEmpty() || updater_dir.isEmpty() || target_info.absolutePath() != updater_dir
        || !target_info.fileName().startsWith(QLatin1String("started-"))) {
        return false;
    }
    // The temporary name carries the marker name and this process id. Example: started-ab.ok with
    // pid 123 gives .started-ab.ok.123.tmp in the same folder.
    const QString temp = QDir(updater_dir).filePath(
        QStringLiteral(".%1.%2.tmp").arg(target_info.fileName()).arg(QCoreApplication::applicationPid()));
    if (!_write_new_file(temp, QByteArrayLiteral("ok\n"))) {
        return false;
    }
    // The exclusive write followed by the replace means the marker is either absent or complete.
    // The temporary file is removed when the replace fails.
    if (!_atomic_replace(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace vantorelle::updater
