/*
 * Checks and unpacks a ZIP archive that should hold exactly one macOS application bundle, plus an
 * optional "__MACOSX" metadata folder. inspect_archive reads every entry's header and refuses
 * unsafe names, types, modes, sizes, links and compression before any byte reaches the disk, and
 * it takes the executable's name from the bundle's Info.plist. extract_macos_app_archive runs that
 * inspection, unpacks into a private staging folder beside the destination with ditto or with
 * fallback_extract, checks the tree again on disk with _validate_extracted_app, and moves the
 * bundle into the empty destination without replacing anything. The staging folder is removed
 * however extraction ends; refusals are ArchiveValidationError and later failures are
 * ArchiveExtractionError.
 */
#include "core/updater/macos_archive.h"

#include "core/updater/archive_fs.h"
#include "core/updater/atomic_file.h"
#include "core/updater/updater_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace vantorelle::updater {

namespace {

// Counted in QChars of the decoded name and enforced by _safe_member_path.
constexpr qsizetype MAX_MEMBER_NAME = 2048;
constexpr qint64 MAX_SYMLINK_TARGET = 4096;
constexpr qint64 MAX_INFO_PLIST = 1048576;
// The ratio check runs only when the declared uncompressed total is above RATIO_ALLOWANCE, so
// small archives may compress as well as they like; above it, _exceeds_ratio judges the totals
// against RATIO_LIMIT.
constexpr qint64 RATIO_LIMIT = 250;
constexpr qint64 RATIO_ALLOWANCE = 33554432;
constexpr qint64 COPY_BLOCK = 1048576;
// The file-type bits of a POSIX mode as returned by unix_mode(); TYPE_DIR, TYPE_FILE and TYPE_LINK
// are the standard values for a directory, a regular file and a symbolic link.
constexpr quint32 TYPE_MASK = 0170000;
constexpr quint32 TYPE_DIR = 0040000;
constexpr quint32 TYPE_FILE = 0100000;
constexpr quint32 TYPE_LINK = 0120000;
// The only other top-level folder allowed beside the bundle; it may not hold links, and
// fallback_extract never writes it.
const QString METADATA_DIR = QStringLiteral("__MACOSX");

// These helpers return the exception instead of throwing it, so callers write "throw refuse(...)";
// inspect_archive lets ArchiveValidationError through unchanged and wraps every other exception.
ArchiveValidationError refuse(const QString& message)
{
    return ArchiveValidationError(message);
}

ArchiveValidationError refuse(const char* message)
{
    return ArchiveValidationError(QString::fromUtf8(message));
}

ArchiveExtractionError extraction_failed(const QString& message)
{
    return ArchiveExtractionError(message);
}

// The outcome of inspect_archive: the public summary, every accepted member in archive order
// (metadata members included) and the executable named by Info.plist.
struct Inspection {
    ArchiveInfo info;
    QList<_Member> members;
    QString executable;
};

// Only the first path part counts: "__MACOSX/x" is metadata, "App.app/__MACOSX" is not.
bool in_metadata(const _Member& member)
{
    return member.relative_path.section(u'/', 0, 0) == METADATA_DIR;
}

// A name flagged as UTF-8 is decoded strictly, and a bad sequence throws ZipFormatError, which
// inspect_archive turns into its generic refusal; other names are read as Latin-1, but the caller
// has already refused such names when they hold a byte above 127.
QString decode_name(const ZipEntry& entry)
{
    if (entry.has_utf8_name()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString name = decoder.decode(entry.raw_name);
        if (decoder.hasError())
            throw ZipFormatError("name is not UTF-8");
        return name;
    }
    return QString::fromLatin1(entry.raw_name);
}

// Where a link of the archive leads once extracted, relative to the archive
// root: the target is followed part by part through the archive's own links,
// as the file system will, so after a link to "." a ".." climbs from the
// link's folder (read as text, "Here/.." would cancel out). Nothing when the
// path climbs above the archive root; the link's own path when the links
// loop (the check on disk refuses loops).
std::optional<QString> link_destination(const _Member& link, const QHash<QString, const _Member*>& links)
{
    // Resolution starts in the link's own folder, with the target's parts queued in order.
    QStringList current = link.relative_path.split(u'/');
    current.removeLast();
    QStringList pending = link.symlink_target.split(u'/');
    // hops counts only substitutions of a link by its target, not ordinary parts.
    for (int hops = 0; !pending.isEmpty();) {
        const QString part = pending.takeFirst();
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (current.isEmpty())
                return std::nullopt;
            current.removeLast();
            continue;
        }
        current.append(part);
        // Looked up by collision key: a case-insensitive disk follows "here"
        // for "Here".
        const auto next = links.constFind(_collision_key(current.join(u'/')));
        if (next == links.constEnd())
            continue;
        // More than 40 substitutions are treated as a loop; the link's own path lies inside the
        // bundle, so refuse_links_leaving_the_bundle passes it and the walk on disk decides.
        if (++hops > 40)
            return link.relative_path;
        // The link's part is replaced by its target, queued ahead of the remaining parts. Example:
        // "A.app/Contents/L" → "." and "A.app/Contents/M" → "L/..": for M, current is [A.app,
        // Contents]; L is found and replaced by ".", "." is skipped and ".." drops Contents,
        // giving "A.app", where text alone would give "A.app/Contents".
        current.removeLast();
        pending = (*next)->symlink_target.split(u'/') + pending;
    }
    return current.join(u'/');
}

// Runs after every member is known, because a link may lead through a link listed later; keys
// cannot repeat, since inspect_archive refuses colliding paths. Iteration order does not matter,
// as any link leading outside throws.
void refuse_links_leaving_the_bundle(const QList<_Member>& members, const QString& app_name)
{
    QHash<QString, const _Member*> links;
    for (const _Member& member : members) {
        if (member.kind == QLatin1String("symlink"))
            links.insert(_collision_key(member.relative_path), &member);
    }
    for (const _Member* link : std::as_const(links)) {
        const std::optional<QString> destination = link_destination(*link, links);
        // An absent destination means the path climbed above the archive root; otherwise it must
        // be the bundle itself or lie below it.
        if (!destination || (*destination != app_name && !destination->startsWith(app_name + u'/')))
            throw refuse(QStringLiteral("Symlink wskazuje poza %1").arg(app_name));
    }
}

// The argument checks come before the try block, so a bad option stays an UpdaterValueError and is
// not reported as a bad archive.
Inspection inspect_archive(const QString& archive_path, const MacosArchiveOptions& options)
{
    if (!QFileInfo(archive_path).isFile())
        throw refuse("Nie znaleziono archiwum aktualizacji");
    if (options.max_uncompressed_bytes <= 0 || options.max_members <= 0)
        throw UpdaterValueError(QStringLiteral("Limity archiwum muszą być dodatnie"));
    const QString& app_name = options.app_name;
    // app_name must be a single path part ending in ".app", since it is compared with the first
    // part of each member path.
    if (!app_name.endsWith(QLatin1String(".app")) || app_name.contains(u'/') || app_name.contains(u'\\'))
        throw UpdaterValueError(QStringLiteral("Nieprawidłowa nazwa bundle'a aplikacji"));

    try {
        ZipArchive archive(archive_path);
        // The count is checked before read_entries builds the full entry list.
        if (archive.entry_count() == 0)
            throw refuse("Archiwum aktualizacji jest puste");
        if (archive.entry_count() > options.max_members)
            throw refuse("Archiwum zawiera zbyt wiele plików");
        const QList<ZipEntry> entries = archive.read_entries();

        Inspection result;
        QHash<QString, QString> kinds_by_key;
        qint64 total_uncompressed = 0;
        qint64 total_compressed = 0;
        bool has_app_member = false;
        std::optional<ZipEntry> info_plist;
        const QString plist_path = app_name + QStringLiteral("/Contents/Info.plist");

        for (const ZipEntry& entry : entries) {
            if (entry.raw_name.contains('\0'))
                throw refuse("Archiwum zawiera NUL w nazwie pliku");
            if (entry.is_encrypted())
                throw refuse("Archiwum nie może być zaszyfrowane");
            // Only methods 0 (stored) and 8 (deflate) are accepted.
            if (entry.method != 0 && entry.method != 8)
                throw refuse("Archiwum używa nieobsługiwanej kompresji");
            // A size above the largest qint64 would turn negative once converted, which is why the
            // message speaks of a negative size.
            constexpr auto signed_max = static_cast<quint64>(std::numeric_limits<qint64>::max());
            if (entry.uncompressed_size > signed_max || entry.compressed_size > signed_max)
                throw refuse("Archiwum zawiera ujemny rozmiar pliku");
            // Without the UTF-8 flag, bytes above 127 could decode differently depending on the
            // code page, so only ASCII names pass.
            if (!entry.has_utf8_name()
                && std::any_of(entry.raw_name.cbegin(), entry.raw_name.cend(),
                               [](char c) { return static_cast<unsigned char>(c) > 127; }))
                throw refuse("Niejednoznaczne kodowanie nazwy w archiwum");
            const QString name = decode_name(entry);
            const QString relative = _safe_member_path(name);
            const QString top = relative.section(u'/', 0, 0);
            if (top != app_name && top != METADATA_DIR)
                throw refuse(QStringLiteral("Archiwum zawiera pliki poza %1").arg(app_name));
            // Two members whose paths share a collision key, the same path twice included, would
            // land on one path on disk.
            const QString key = _collision_key(relative);
            if (kinds_by_key.contains(key))
                throw refuse("Archiwum zawiera kolidujące ścieżki");
            _Member member;
            member.info = entry;
            member.relative_path = relative;
            member.kind = _member_kind(entry);
            member.mode = entry.unix_mode();
            // Octal 06000 is the setuid and setgid pair.
            if (member.mode & 06000)
                throw refuse("Archiwum zawiera niedozwolone uprawnienia setuid/setgid");
            // Declared sizes may be anything a crafted ZIP64 field says: the
            // totals stop at the largest value instead of overflowing.
            total_uncompressed = _add_sizes(total_uncompressed, entry.uncompressed_size);
            total_compressed = _add_sizes(total_compressed, entry.compressed_size);
            // The limit is checked after every entry, so the refusal comes as soon as the running
            // total passes it.
            if (total_uncompressed > options.max_uncompressed_bytes)
                throw refuse("Rozpakowana aplikacja byłaby zbyt duża");
            // A link's target is its entry's data, read up to MAX_SYMLINK_TARGET bytes; this first
            // check is only textual, and link chains are followed later by
            // refuse_links_leaving_the_bundle.
            if (member.kind == QLatin1String("symlink")) {
                if (top != app_name)
                    throw refuse("Metadane archiwum zawierają symlink");
                const QByteArray raw_target = _read_limited(archive, entry, MAX_SYMLINK_TARGET);
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                member.symlink_target = decoder.decode(raw_target);
                if (decoder.hasError())
                    throw refuse("Symlink nie jest tekstem UTF-8");
                const QString resolved = _symlink_destination(relative, member.symlink_target);
                if (resolved != app_name && !resolved.startsWith(app_name + u'/'))
                    throw refuse(QStringLiteral("Symlink wskazuje poza %1").arg(app_name));
            }
            // A kind is recorded only for a member that passed every check, and the ancestor check
            // below relies on these kinds.
            kinds_by_key.insert(key, member.kind);
            if (top == app_name)
                has_app_member = true;
            // Only a regular-file member counts as Info.plist; a link or folder at that path
            // leaves info_plist empty and the archive is refused.
            if (relative == plist_path && member.kind == QLatin1String("file"))
                info_plist = entry;
            result.members.append(member);
        }

        if (!has_app_member)
            throw refuse(QStringLiteral("Brak %1 w archiwum").arg(app_name));
        if (!info_plist)
            throw refuse("Brak Contents/Info.plist w aplikacji");
        // Every proper prefix of a path that is itself a member must be a folder: "A.app/Contents"
        // stored as a file together with "A.app/Contents/Info.plist" is refused. Prefixes with no
        // member of their own pass and are created as folders.
        for (const _Member& member : result.members) {
            const QStringList parts = member.relative_path.split(u'/');
            QString ancestor;
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                ancestor = i == 0 ? parts.at(0) : ancestor + u'/' + parts.at(i);
                const auto found = kinds_by_key.constFind(_collision_key(ancestor));
                if (found != kinds_by_key.constEnd() && *found != QLatin1String("dir"))
                    throw refuse("Plik archiwum znajduje się pod plikiem lub symlinkiem");
            }
        }
        refuse_links_leaving_the_bundle(result.members, app_name);
        if (total_uncompressed > RATIO_ALLOWANCE && _exceeds_ratio(total_uncompressed, total_compressed, RATIO_LIMIT))
            throw refuse("Archiwum ma podejrzanie wysoki stopień kompresji");

        // The plist is read again from the archive, capped at MAX_INFO_PLIST bytes.
        const QByteArray plist = _read_limited(archive, *info_plist, MAX_INFO_PLIST);
        result.executable = _parse_bundle_plist(plist, options.expected_bundle_identifier);
        const QString executable_path = app_name + QStringLiteral("/Contents/MacOS/") + result.executable;
        const auto executable = std::find_if(result.members.cbegin(), result.members.cend(),
                                             [&](const _Member& m) { return m.relative_path == executable_path; });
        if (executable == result.members.cend() || executable->kind != QLatin1String("file"))
            throw refuse("Brak pliku wykonywalnego aplikacji");
        // Any one of the three execute bits is enough here; the check on disk later asks whether
        // the user can execute the file.
        if ((executable->mode & 0111) == 0)
            throw refuse("Plik aplikacji nie ma prawa wykonywania");

        // The member count includes metadata entries.
        result.info = ArchiveInfo{archive_path, app_name, static_cast<qint64>(entries.size()), total_uncompressed};
        return result;
    } catch (const ArchiveValidationError&) {
        throw;
    } catch (const std::exception&) {
        throw refuse("Nie można odczytać archiwum aktualizacji");
    }
}

// Works in a fixed order: folders shallowest first, then files, then links, then folder modes
// deepest first. Links come after every file, so no file is written through an extracted link;
// folder modes come last and from the deepest up, so a restrictive parent cannot block setting its
// children's modes or writing files into them.
void fallback_extract(const QString& archive_path, const QString& target, const QList<_Member>& members)
{
    ZipArchive archive(archive_path);
    QList<const _Member*> dirs;
    for (const _Member& member : members) {
        if (!in_metadata(member) && member.kind == QLatin1String("dir"))
            dirs.append(&member);
    }
    const auto depth = [](const _Member* m) { return m->relative_path.count(u'/'); };
    std::stable_sort(dirs.begin(), dirs.end(), [&](const _Member* a, const _Member* b) { return depth(a) < depth(b); });
    for (const _Member* dir : dirs) {
        // Folders start as 0755 so files can be written in them; their archived modes are applied
        // at the end.
        if (!_make_dirs_under(target, dir->relative_path, 0755))
            throw ZipFormatError("cannot create directory");
    }
    for (const _Member& member : members) {
        if (in_metadata(member) || member.kind != QLatin1String("file"))
            continue;
        // A file's parents may have no folder member of their own and are created here.
        if (!_make_dirs_under(target, member.relative_path.section(u'/', 0, -2), 0755))
            throw ZipFormatError("cannot create directory");
        const QString path = target + u'/' + member.relative_path;
        QFile out(path);
        // NewOnly fails on anything already there, a dangling link included.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw ZipFormatError("cannot create file");
        const std::unique_ptr<ZipEntryReader> reader = archive.open_entry(member.info);
        qint64 written = 0;
        const auto declared = static_cast<qint64>(member.info.uncompressed_size);
        // Copies in COPY_BLOCK pieces until the reader returns an empty block.
        for (;;) {
            const QByteArray block = reader->read(COPY_BLOCK);
            if (block.isEmpty())
                break;
            written += block.size();
            // Data beyond the declared size stops the copy before it is written.
            if (written > declared)
                throw extraction_failed(QStringLiteral("Rozpakowany plik ma nieprawidłowy rozmiar"));
            if (out.write(block) != block.size())
                throw ZipFormatError("write failed");
        }
        out.close();
        // Both the counted bytes and the size on disk must equal the declared size, so a short
        // stream fails as well as a long one.
        if (QFileInfo(path).size() != declared || written != declared)
            throw extraction_failed(QStringLiteral("Rozpakowany plik ma nieprawidłowy rozmiar"));
        // Only the permission bits are kept; a mode without them gets 0644.
        const quint32 permissions = member.mode & 0777;
        if (!_set_mode(path, permissions ? permissions : 0644))
            throw ZipFormatError("chmod failed");
    }
    for (const _Member& member : members) {
        if (in_metadata(member) || member.kind != QLatin1String("symlink"))
            continue;
        if (!_make_dirs_under(target, member.relative_path.section(u'/', 0, -2), 0755))
            throw ZipFormatError("cannot create directory");
        if (!_make_symlink(member.symlink_target, target + u'/' + member.relative_path))
            throw ZipFormatError("cannot create link");
    }
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it) {
        const quint32 permissions = (*it)->mode & 0777;
        // A folder mode without permission bits gets 0755.
        if (!_set_mode(target + u'/' + (*it)->relative_path, permissions ? permissions : 0755))
            throw ZipFormatError("chmod failed");
    }
}

// Walks the extracted tree without following links. A folder that cannot
// be listed, or an entry whose metadata cannot be read, fails the check: what
// cannot be seen cannot be trusted.
void walk_extracted(const QString& root, const QString& directory, qint64 limit, qint64& total)
{
    const auto unreadable = [] { return extraction_failed(QStringLiteral("Nie można sprawdzić rozpakowanej aplikacji")); };
    QStringList names;
    if (!_list_directory(directory, &names))
        throw unreadable();
    for (const QString& name : std::as_const(names)) {
        const QString path = directory + u'/' + name;
        if (_is_symlink(path)) {
            const QString target = _read_link(path);
            // An empty result from reading the link is taken as a link that cannot be read.
            if (target.isEmpty())
                throw unreadable();
            if (target.startsWith(u'/') || QDir::isAbsolutePath(target))
                throw extraction_failed(QStringLiteral("Rozpakowany symlink jest bezwzględny"));
            // The first check is textual, from the link's folder relative to the root;
            // "Contents/../../x" fails here before anything is followed.
            const QString relative_dir = QDir(root).relativeFilePath(directory);
            const QString lexical =
                _normalize_posix_path((relative_dir == QLatin1String(".") ? QString() : relative_dir + u'/') + target);
            if (lexical == QLatin1String("..") || lexical.startsWith(QLatin1String("../")))
                throw extraction_failed(QStringLiteral("Symlink wskazuje poza aplikację"));
            // Followed the way the file system follows it, through other
            // links, up to the first part that does not exist: a dangling
            // link is judged by where it would lead.
            bool loop = false;
            const QString destination = _follow_link_target(directory, target, &loop);
            if (loop || destination.isEmpty())
                throw unreadable();
            // root is the canonical path passed in by _validate_extracted_app, so the followed
            // destination must equal it or lie below it.
            if (destination != root && !destination.startsWith(root + u'/'))
                throw extraction_failed(QStringLiteral("Symlink wskazuje poza aplikację"));
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists())
            throw unreadable();
        // Only real folders are entered, since links were handled above and never followed.
        if (info.isDir()) {
            walk_extracted(root, path, limit, total);
        } else if (info.isFile()) {
            // Only regular files add to the total; folders and links count nothing.
            total += info.size();
            if (total > limit)
                throw extraction_failed(QStringLiteral("Rozpakowana aplikacja przekracza limit"));
        } else {
            // Anything else, such as a device, FIFO or socket, is refused.
            throw extraction_failed(QStringLiteral("Rozpakowano niedozwolony typ pliku"));
        }
    }
}

} // namespace

// Checks the tree as it actually lies on disk, whichever extractor produced it: links, file types,
// total size, Info.plist and the executable.
void _validate_extracted_app(const QString& app_path, const QString& expected_identifier, qint64 limit)
{
    const QString app_name = QFileInfo(app_path).fileName();
    // The bundle itself must be a real folder, not a link to one.
    if (_is_symlink(app_path) || !QFileInfo(app_path).isDir())
        throw extraction_failed(QStringLiteral("Po rozpakowaniu brakuje %1").arg(app_name));
    const QString root = QFileInfo(app_path).canonicalFilePath();
    if (root.isEmpty())
        throw extraction_failed(QStringLiteral("Nie można sprawdzić rozpakowanej aplikacji"));
    qint64 total = 0;
    walk_extracted(root, root, limit, total);

    const QString plist_path = root + QStringLiteral("/Contents/Info.plist");
    if (_is_symlink(plist_path) || !QFileInfo(plist_path).isFile())
        throw extraction_failed(QStringLiteral("Po rozpakowaniu brakuje Info.plist"));
    QFile plist(plist_path);
    if (!plist.open(QIODevice::ReadOnly))
        throw extraction_failed(QStringLiteral("Nie można odczytać Info.plist"));
    // Reading one byte past the limit is what shows that the file is too large.
    const QByteArray raw = plist.read(MAX_INFO_PLIST + 1);
    if (raw.size() > MAX_INFO_PLIST)
        throw extraction_failed(QStringLiteral("Nie można odczytać Info.plist"));
    QString executable;
    try {
        executable = _parse_bundle_plist(raw, expected_identifier);
    } catch (const ArchiveValidationError& error) {
        throw extraction_failed(error.message());
    }
    const QString executable_path = root + QStringLiteral("/Contents/MacOS/") + executable;
    // The executable must be a regular file, not a link, that the current user may execute.
    if (_is_symlink(executable_path) || !QFileInfo(executable_path).isFile()
        || !_is_executable_by_user(executable_path))
        throw extraction_failed(QStringLiteral("Rozpakowana aplikacja nie jest wykonywalna"));
}

namespace {

bool directory_is_empty(const QString& path)
{
    // Hidden and system entries count, so a lone dot-file makes the folder non-empty.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Removes the staging directory however the extraction ends.
struct StagingGuard {
    QString path;
    // Auto-removal of the QTemporaryDir is switched off and this guard removes the tree instead;
    // after a successful move it removes only the staging folder the bundle left behind.
    ~StagingGuard() { _remove_tree(path); }
};

} // namespace

// Returns the path without a trailing slash: "A.app/Contents/" becomes "A.app/Contents". An empty
// part, as in "A.app//x", and "." or ".." parts are refused, as is a first part ending in ':' such
// as "C:", and any character below 32 or equal to 127.
QString _safe_member_path(const QString& name)
{
    if (name.isEmpty() || name.size() > MAX_MEMBER_NAME)
        throw refuse("Archiwum zawiera nieprawidłową nazwę pliku");
    if (name.contains(u'\\') || name.startsWith(u'/'))
        throw refuse("Archiwum zawiera bezwzględną ścieżkę");
    QString path = name;
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        throw refuse("Archiwum zawiera pustą ścieżkę");
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            throw refuse("Archiwum zawiera próbę wyjścia z katalogu");
    }
    if (parts.first().endsWith(u':'))
        throw refuse("Archiwum zawiera ścieżkę dyskową");
    for (QChar c : path) {
        if (c.unicode() < 32 || c.unicode() == 127)
            throw refuse("Archiwum zawiera znak sterujący w ścieżce");
    }
    return path;
}

// A name that marks a folder must have no type bits or the folder type; otherwise the link type
// gives "symlink", no type bits or the regular-file type give "file", and every other type is
// refused.
QString _member_kind(const ZipEntry& entry)
{
    const quint32 type = entry.unix_mode() & TYPE_MASK;
    if (entry.is_directory_name()) {
        if (type != 0 && type != TYPE_DIR)
            throw refuse("Niespójny typ katalogu w archiwum");
        return QStringLiteral("dir");
    }
    if (type == TYPE_LINK)
        return QStringLiteral("symlink");
    if (type == 0 || type == TYPE_FILE)
        return QStringLiteral("file");
    throw refuse("Archiwum zawiera niedozwolony typ pliku");
}

// Joins the target to the link's folder and normalizes it as text. Example: link
// "A.app/Contents/L" with target "../Resources/x" gives "A.app/Resources/x"; a result of ".." or
// one starting with "../" is refused.
QString _symlink_destination(const QString& link_path, const QString& target)
{
    if (target.isEmpty() || target.contains(QChar(u'\0')) || target.contains(u'\\'))
        throw refuse("Archiwum zawiera nieprawidłowy symlink");
    if (target.startsWith(u'/'))
        throw refuse("Symlink wskazuje poza aplikację");
    const qsizetype slash = link_path.lastIndexOf(u'/');
    const QString parent = slash >= 0 ? link_path.left(slash) : QString();
    const QString joined = parent.isEmpty() ? target : parent + u'/' + target;
    const QString normalized = _normalize_posix_path(joined);
    if (normalized == QLatin1String("..") || normalized.startsWith(QLatin1String("../")))
        throw refuse("Symlink wskazuje poza aplikację");
    return normalized;
}

QString _parse_bundle_plist(const QByteArray& raw, const QString& expected_identifier)
{
    plist_t root = nullptr;
    // plist_from_memory takes a 32-bit length, so an empty or larger input is never parsed and
    // leaves root null.
    if (!raw.isEmpty() && raw.size() <= std::numeric_limits<uint32_t>::max())
        plist_from_memory(raw.constData(), static_cast<uint32_t>(raw.size()), &root);
    if (!root)
        throw refuse("Info.plist aplikacji jest nieprawidłowy");
    // The parsed tree is freed on every way out of this function, the throws included.
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT)
        throw refuse("Info.plist aplikacji nie jest słownikiem");
    const auto string_value = [root](const char* key) -> std::optional<QString> {
        plist_t node = plist_dict_get_item(root, key);
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return std::nullopt;
        // A binary plist may hold a string with a NUL inside; libplist's
        // plist_get_string_val aborts the process on one, so the string is
        // read with its stored length and such a value is refused.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        if (!value || length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max())
            || std::memchr(value, '\0', static_cast<size_t>(length)) != nullptr)
            return std::nullopt;
        return QString::fromUtf8(value, static_cast<qsizetype>(length));
    };
    const std::optional<QString> identifier = string_value("CFBundleIdentifier");
    // The identifier must match exactly, so another application's archive is refused even when it
    // is otherwise well formed.
    if (!identifier || *identifier != expected_identifier)
        throw refuse("Archiwum zawiera inną aplikację");
    const std::optional<QString> executable = string_value("CFBundleExecutable");
    // The executable must be a single path part, so "Contents/MacOS/" plus it cannot leave that
    // folder.
    if (!executable || executable->isEmpty() || *executable == QLatin1String(".")
        || *executable == QLatin1String("..") || executable->contains(u'/') || executable->contains(u'\\'))
        throw refuse("Info.plist nie wskazuje poprawnego pliku wykonywalnego");
    return *executable;
}

ArchiveInfo validate_macos_app_archive(const QString& archive_path, const MacosArchiveOptions& options)
{
    return inspect_archive(archive_path, options).info;
}

ExtractionResult extract_macos_app_archive(const QString& archive_path, const QString& destination_dir,
                                           const MacosArchiveOptions& options)
{
    if (!(options.ditto_timeout > 0))
        throw UpdaterValueError(QStringLiteral("Timeout ditto musi być dodatni"));
    const Inspection inspection = inspect_archive(archive_path, options);
    const QString& app_name = options.app_name;

    // An empty argument, a root path with no last part, and ".." are refused as destinations.
    const QString destination = QDir::cleanPath(QFileInfo(destination_dir).absoluteFilePath());
    const QFileInfo destination_info(destination);
    if (destination_dir.isEmpty() || destination_info.fileName().isEmpty()
        || destination_info.fileName() == QLatin1String(".."))
        throw extraction_failed(QStringLiteral("Nieprawidłowy katalog docelowy"));
    const QString parent = destination_info.path();
    // The parent is created first because the staging folder is made inside it, beside the
    // destination, for the final move.
    if (!QDir().mkpath(parent))
        throw extraction_failed(QStringLiteral("Nie można zapisać aplikacji w katalogu docelowym"));
    // An existing destination must be a real, empty folder; a missing one is created only after
    // the bundle has been checked.
    const bool existed = _path_exists_no_follow(destination);
    if (existed) {
        if (_is_symlink(destination) || !QFileInfo(destination).isDir())
            throw extraction_failed(QStringLiteral("Katalog docelowy nie jest bezpiecznym katalogiem"));
        if (!directory_is_empty(destination))
            throw extraction_failed(QStringLiteral("Katalog docelowy musi być pusty"));
    }

    QTemporaryDir staging(parent + QStringLiteral("/.vantorelle-extract-XXXXXX"));
    if (!staging.isValid())
        throw extraction_failed(QStringLiteral("Nie udało się rozpakować aktualizacji"));
    staging.setAutoRemove(false);
    const StagingGuard guard{staging.path()};
    // The staging folder is made readable only by the owner while the bundle is unpacked into it.
    _set_mode(staging.path(), 0700);

    bool used_ditto = false;
#if defined(Q_OS_MACOS)
    // ditto is used only on macOS, when the options prefer it and it can be found; otherwise
    // fallback_extract writes the already inspected members.
    const QString ditto = options.prefer_ditto ? QStandardPaths::findExecutable(QStringLiteral("ditto")) : QString();
#else
    const QString ditto;
#endif
    if (!ditto.isEmpty()) {
        used_ditto = true;
        QProcess process;
        process.start(ditto, {QStringLiteral("-x"), QStringLiteral("-k"),
                              QFileInfo(archive_path).canonicalFilePath(), staging.path()});
        // Seconds become milliseconds capped at the largest int; started and finished each get the
        // full timeout.
        const int timeout_ms = static_cast<int>(std::min(options.ditto_timeout * 1000.0, 2147483647.0));
        // On a timeout the process is killed and given one more second to end before the failure
        // is thrown.
        if (!process.waitForStarted(timeout_ms) || !process.waitForFinished(timeout_ms)) {
            process.kill();
            process.waitForFinished(1000);
            throw extraction_failed(QStringLiteral("Nie udało się uruchomić ditto"));
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // At most 300 characters of ditto's error output are added to the message.
            const QString detail = QString::fromUtf8(process.readAllStandardError()).trimmed().left(300);
            QString message = QStringLiteral("ditto nie rozpakowało aktualizacji");
            if (!detail.isEmpty())
                message += QStringLiteral(": ") + detail;
            throw extraction_failed(message);
        }
    } else {
        try {
            fallback_extract(archive_path, staging.path(), inspection.members);
        } catch (const ArchiveExtractionError&) {
            throw;
        } catch (const std::exception&) {
            throw extraction_failed(QStringLiteral("Nie udało się rozpakować aktualizacji"));
        }
    }

    const QString staged_app = staging.path() + u'/' + app_name;
    // The size limit on disk is the same one the declared sizes had to meet.
    _validate_extracted_app(staged_app, options.expected_bundle_identifier, options.max_uncompressed_bytes);

    if (!existed) {
        // A failed mkdir is accepted when the folder now exists, and the check that follows
        // refuses it if it is a link or not a folder.
        if (!QDir().mkdir(destination) && !QFileInfo(destination).isDir())
            throw extraction_failed(QStringLiteral("Nie można zapisać aplikacji w katalogu docelowym"));
        _set_mode(destination, 0700);
    }
    if (_is_symlink(destination) || !QFileInfo(destination).isDir())
        throw extraction_failed(QStringLiteral("Katalog docelowy nie jest bezpiecznym katalogiem"));
    // Emptiness is checked again, since the folder may have changed while the archive was being
    // unpacked.
    if (existed && !directory_is_empty(destination))
        throw extraction_failed(QStringLiteral("Katalog docelowy przestał być pusty"));
    const QString final_path = destination + u'/' + app_name;
    if (_path_exists_no_follow(final_path))
        throw extraction_failed(QStringLiteral("Docelowa aplikacja już istnieje"));
    // The move never replaces an existing path, so a bundle appearing at final_path after the
    // check above makes it fail rather than be overwritten.
    if (!_atomic_move_no_replace(staged_app, final_path))
        throw extraction_failed(QStringLiteral("Nie można zapisać aplikacji w katalogu docelowym"));
    return ExtractionResult{final_path, inspection.info, used_ditto};
}

} // namespace vantorelle::updater
