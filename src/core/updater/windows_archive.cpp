/*
 * Checks that a Windows update ZIP holds one regular executable with the expected versioned name,
 * and extracts it into an empty directory. validate() serves both public functions: it opens the
 * archive, inspects its single entry's name, type, size, compression ratio and first bytes, and
 * returns the entry so extraction reads that same entry again. Extraction writes a randomly named
 * .part file in the destination, counts bytes against the declared size and the limit, syncs,
 * swaps the file into place and checks the result once more.
 */
#include "core/updater/windows_archive.h"

#include "core/updater/archive_fs.h"
#include "core/updater/atomic_file.h"
#include "core/updater/updater_errors.h"
#include "core/updater/zip_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

namespace vantorelle::updater {

namespace {

// Only entries larger than RATIO_ALLOWANCE bytes are held to the RATIO_LIMIT ratio, so small,
// highly compressed files still pass.
constexpr qint64 RATIO_LIMIT = 250;
constexpr qint64 RATIO_ALLOWANCE = 33554432;
constexpr qint64 COPY_BLOCK = 1048576;
// The file-type bits of a Unix mode and the value for a regular file; a mode with no type bits is
// accepted too.
constexpr quint32 TYPE_MASK = 0170000;
constexpr quint32 TYPE_FILE = 0100000;

ArchiveValidationError refuse(const char* message)
{
    return ArchiveValidationError(QString::fromUtf8(message));
}

ArchiveExtractionError extraction_failed(const char* message)
{
    return ArchiveExtractionError(QString::fromUtf8(message));
}

// The validation summary plus the checked entry, so extraction opens exactly that entry.
struct Validated {
    WindowsArchiveInfo info;
    ZipEntry entry;
};

Validated validate(const QString& archive_path, const QString& expected_version, qint64 max_exe_bytes)
{
    if (!QFileInfo(archive_path).isFile())
        throw refuse("Nie znaleziono archiwum aktualizacji Windows");
    if (max_exe_bytes <= 0)
        throw UpdaterValueError(QStringLiteral("Limit paczki Windows musi być dodatni"));
    const QString expected_name = _expected_executable_name(expected_version);
    try {
        ZipArchive archive(archive_path);
        // Counting entries first refuses any extra file or folder.
        if (archive.entry_count() != 1)
            throw refuse("Paczka Windows musi zawierać dokładnie jeden plik wykonywalny");
        const ZipEntry entry = archive.read_entries().at(0);
        if (entry.raw_name.contains('\0'))
            throw refuse("Archiwum zawiera NUL w nazwie pliku");
        if (entry.is_encrypted())
            throw refuse("Archiwum nie może być zaszyfrowane");
        if (entry.method != 0 && entry.method != 8)
            throw refuse("Archiwum używa nieobsługiwanej kompresji");

        QString name;
        // Names flagged UTF-8 must decode without error, and others are read as Latin-1; a decode
        // error ends in the generic invalid-ZIP refusal.
        if (entry.has_utf8_name()) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            name = decoder.decode(entry.raw_name);
            if (decoder.hasError())
                throw ZipFormatError("name is not UTF-8");
        } else {
            name = QString::fromLatin1(entry.raw_name);
        }
        // Backslashes count as separators, so a name such as a\b.exe is refused as nested.
        name.replace(u'\\', u'/');
        const bool directory = name.endsWith(u'/');
        QString single = name;
        if (directory)
            single.chop(1);
        // After one trailing slash is dropped, the name must be a single plain component whose
        // _collision_key equals that of the expected name.
        if (single.isEmpty() || single.startsWith(u'/') || single.contains(u'/') || single == QLatin1String(".")
            || single == QLatin1String("..")
            || _collision_key(single) != _collision_key(expected_name))
            throw refuse("Paczka zawiera nieoczekiwany plik Windows");
        const quint32 type = entry.unix_mode() & TYPE_MASK;
        // A trailing slash means a directory even when the name matched.
        if (directory || (type != 0 && type != TYPE_FILE))
            throw refuse("Paczka Windows nie zawiera zwykłego pliku EXE");
        if (entry.uncompressed_size == 0 || entry.uncompressed_size > static_cast<quint64>(max_exe_bytes))
            throw refuse("Plik EXE ma nieprawidłowy rozmiar");
        const auto size = static_cast<qint64>(entry.uncompressed_size);
        // A compressed size of zero is replaced by one before the ratio check.
        const qint64 compressed = entry.compressed_size == 0 ? 1 : _add_sizes(0, entry.compressed_size);
        if (size > RATIO_ALLOWANCE && _exceeds_ratio(size, compressed, RATIO_LIMIT))
            throw refuse("Archiwum ma podejrzanie wysoki stopień kompresji");
        const std::unique_ptr<ZipEntryReader> reader = archive.open_entry(entry);
        // A reader may return fewer bytes than asked, so a one-byte first read gets one more byte
        // before the MZ signature check.
        QByteArray head = reader->read(2);
        if (head.size() == 1)
            head += reader->read(1);
        if (!head.startsWith("MZ"))
            throw refuse("Paczka nie zawiera pliku wykonywalnego Windows");
        return Validated{WindowsArchiveInfo{archive_path, expected_name, size}, entry};
    } catch (const ArchiveValidationError&) {
        throw;
    } catch (const std::exception&) {
        throw refuse("Paczka Windows nie jest poprawnym archiwum ZIP");
    }
}

} // namespace

QString _expected_executable_name(const QString& version)
{
    // Accepts a four-digit first part without a leading zero and two further parts of 0 or 1 to 99
    // without leading zeros: 2026.1.26 matches, while 2026.01.26 and 2026.100.1 do not.
    static const QRegularExpression pattern(
        QStringLiteral("^[1-9][0-9]{3}\\.(?:0|[1-9][0-9]?)\\.(?:0|[1-9][0-9]?)\\z"));
    if (!pattern.match(version).hasMatch())
        throw UpdaterValueError(QStringLiteral("Nieprawidłowa wersja oczekiwanej paczki Windows"));
    return QStringLiteral("Vantorelle-%1-Windows.exe").arg(version);
}

WindowsArchiveInfo validate_windows_exe_archive(const QString& archive_path, const QString& expected_version,
                                                qint64 max_exe_bytes)
{
    return validate(archive_path, expected_version, max_exe_bytes).info;
}

WindowsExtractionResult extract_windows_exe_archive(const QString& archive_path, const QString& destination,
                                                    const QString& expected_version, qint64 max_exe_bytes)
{
    const Validated validated = validate(archive_path, expected_version, max_exe_bytes);
    const QString target_dir = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    if (_path_exists_no_follow(target_dir)) {
        // An existing destination must be a real, empty directory; hidden and system entries count
        // as content.
        if (_is_symlink(target_dir) || !QFileInfo(target_dir).isDir()
            || !QDir(target_dir)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty())
            throw extraction_failed("Katalog rozpakowania Windows musi być pusty");
    } else if (!QDir().mkpath(target_dir)) {
        throw extraction_failed("Nie udało się rozpakować aktualizacji Windows");
    }
    const QString target = target_dir + u'/' + validated.info.executable_name;

    QString part_path;
    try {
        ZipArchive archive(archive_path);
        QFile part;
        // Up to 16 random names are tried; NewOnly fails on an existing name, so no earlier file
        // is overwritten.
        for (int attempt = 0; attempt < 16 && !part.isOpen(); ++attempt) {
            part.setFileName(target_dir + QStringLiteral("/.Vantorelle-%1.exe.part").arg(_random_hex(8)));
            if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                part_path = part.fileName();
        }
        if (!part.isOpen())
            throw ZipFormatError("cannot create the temporary file");
        const std::unique_ptr<ZipEntryReader> reader = archive.open_entry(validated.entry);
        const qint64 declared = validated.info.uncompressed_bytes;
        qint64 count = 0;
        for (;;) {
            const QByteArray block = reader->read(COPY_BLOCK);
            if (block.isEmpty())
                break;
            count += block.size();
            // Checked for each block, so an entry that yields more than it declared stops at once
            // rather than after the whole stream.
            if (count > declared || count > max_exe_bytes)
                throw extraction_failed("Rozpakowany EXE przekracza dozwolony rozmiar");
            if (part.write(block) != block.size())
                throw ZipFormatError("write failed");
        }
        if (!_sync_file(part))
            throw ZipFormatError("sync failed");
        part.close();
        // A short stream is refused only after the loop, once the reader returns an empty block.
        if (count != declared)
            throw extraction_failed("Rozpakowany EXE ma nieprawidłowy rozmiar");
        if (!_atomic_replace(part_path, target))
            throw ZipFormatError("rename failed");
        part_path.clear();
    } catch (const ArchiveExtractionError&) {
        // The temporary file is removed on every failure after it was created; extraction errors
        // keep their text, anything else becomes the generic one.
        if (!part_path.isEmpty())
            QFile::remove(part_path);
        throw;
    } catch (const std::exception&) {
        if (!part_path.isEmpty())
            QFile::remove(part_path);
        throw extraction_failed("Nie udało się rozpakować aktualizacji Windows");
    }

    // The placed file is read back from disk and must still begin with MZ.
    QFile extracted(target);
    if (!extracted.open(QIODevice::ReadOnly))
        throw extraction_failed("Nie udało się sprawdzić rozpakowanego EXE");
    if (!extracted.read(2).startsWith("MZ"))
        throw extraction_failed("Rozpakowany plik nie jest aplikacją Windows");
    return WindowsExtractionResult{target, validated.info};
}

} // namespace vantorelle::updater
