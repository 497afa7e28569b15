#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vantorelle {

// One entry of a ZIP central directory, exactly as stored.
struct ZipEntry {
    qint64 index = 0;
    QByteArray raw_name;
    quint16 version_made_by = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc32 = 0;
    quint64 compressed_size = 0;
    quint64 uncompressed_size = 0;
    quint32 external_attr = 0;
    quint64 local_header_offset = 0;

    bool is_encrypted() const { return (flags & 0x0001) != 0; }
    bool has_utf8_name() const { return (flags & 0x0800) != 0; }
    bool is_directory_name() const { return raw_name.endsWith('/'); }
    // The Unix mode: the upper 16 bits of the external attributes.
    quint32 unix_mode() const { return external_attr >> 16; }
};

// The archive is not a readable ZIP file (truncated, inconsistent, corrupt
// data or an unreadable file).
class ZipFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Streams the uncompressed bytes of one entry (stored or deflated). Yields
// at most the declared size plus one byte, so a caller always notices an
// entry that inflates beyond what it declares; the CRC-32 is verified when
// the entry ends at its declared size.
class ZipEntryReader {
public:
    ZipEntryReader(QFile& file, const ZipEntry& entry, qint64 data_offset);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Up to max_bytes; empty at the end. Throws ZipFormatError.
    QByteArray read(qint64 max_bytes);

private:
    QByteArray produce(qint64 max_bytes);

    QFile& m_file;
    ZipEntry m_entry;
    qint64 m_input_left;
    qint64 m_position;
    qint64 m_produced = 0;
    quint32 m_crc = 0;
    bool m_ended = false;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
};

// A ZIP archive read with bounds: the end record, then the central
// directory entry by entry. Nothing is trusted; every offset is checked
// against the file size.
class ZipArchive {
public:
    // Opens the file and reads the end-of-central-directory record.
    explicit ZipArchive(const QString& path);

    // The number of entries the archive declares.
    qint64 entry_count() const { return m_entry_count; }
    // Reads every central directory entry (call after checking the count).
    QList<ZipEntry> read_entries();
    // A reader of the entry's uncompressed data.
    std::unique_ptr<ZipEntryReader> open_entry(const ZipEntry& entry);

private:
    QByteArray read_at(qint64 offset, qint64 length);
    // The entry's local header agrees with its central entry (name, method,
    // flags) and its data lies before the central directory.
    void check_local_header(const ZipEntry& entry);

    QFile m_file;
    qint64 m_file_size = 0;
    qint64 m_entry_count = 0;
    qint64 m_directory_offset = 0;
    qint64 m_directory_size = 0;
};

namespace updater {

// Reads a small entry: more than limit declared: "Plik kontrolny w archiwum
// jest zbyt duży" (ArchiveValidationError); more than limit read or a length
// other than declared: "Niespójny rozmiar pliku w archiwum".
QByteArray _read_limited(ZipArchive& archive, const ZipEntry& entry, qint64 limit);

// posixpath.normpath for relative paths ("a/./b/../c" -> "a/c").
QString _normalize_posix_path(const QString& path);

// total + size for non-negative totals, stopping at the largest qint64.
qint64 _add_sizes(qint64 total, quint64 size);
// Whether uncompressed > ratio * compressed (ratio > 0, both non-negative),
// computed without overflow.
bool _exceeds_ratio(qint64 uncompressed, qint64 compressed, qint64 ratio);

// The collision key of a path: NFC, then case folded.
QString _collision_key(const QString& path);

} // namespace updater
} // namespace vantorelle
