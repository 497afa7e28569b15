/*
 * Reads ZIP archives defensively and streams their entries. ZipArchive finds the end record in the
 * file's last 22 + 65535 bytes and switches to the ZIP64 records when a field there is saturated.
 * It then checks that the central directory lies inside the file, and read_entries parses each
 * directory entry and compares it with its local header. open_entry hands out a ZipEntryReader
 * that reads stored or raw-deflate data from the archive's shared QFile, seeking before every
 * read. Structural faults throw ZipFormatError; the size checks in _read_limited throw
 * ArchiveValidationError.
 */
#include "core/updater/zip_directory.h"

#include "core/updater/updater_errors.h"

#include <QStringList>

#include <zlib.h>

#include <cstring>
#include <limits>

namespace vantorelle {

namespace {

constexpr quint32 SIG_LOCAL = 0x04034b50;
constexpr quint32 SIG_CENTRAL = 0x02014b50;
constexpr quint32 SIG_END = 0x06054b50;
constexpr quint32 SIG_END64 = 0x06064b50;
constexpr quint32 SIG_END64_LOCATOR = 0x07064b50;
// The end record is 22 bytes before its comment, and the comment can hold at most 65535 bytes, so
// the record must start within the file's last 22 + 65535 bytes.
constexpr qint64 END_RECORD_SIZE = 22;
constexpr qint64 MAX_COMMENT = 65535;
// Compressed bytes read from the file per refill of the inflater.
constexpr qint64 INPUT_BLOCK = 65536;

// No bounds check here: callers pass buffers from read_at, whose length is already exact. Bytes
// 0x50 0x4b give 0x4b50.
quint16 le16(const QByteArray& data, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

quint32 le32(const QByteArray& data, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16)
        | (static_cast<quint32>(p[3]) << 24);
}

// Low 32 bits first, then the high 32 bits, as ZIP stores them.
quint64 le64(const QByteArray& data, qint64 at)
{
    return static_cast<quint64>(le32(data, at)) | (static_cast<quint64>(le32(data, at + 4)) << 32);
}

// Every structural fault leaves through here, so callers catch one exception type.
[[noreturn]] void malformed(const char* what)
{
    throw ZipFormatError(what);
}

} // namespace

// The compressed block lives here rather than in produce because zlib keeps pointing into it
// through next_in between calls. initialised keeps the destructor from calling inflateEnd on a
// stream that was never set up.
struct ZipEntryReader::Inflater {
    z_stream stream{};
    bool initialised = false;
    QByteArray input;
    ~Inflater()
    {
        if (initialised)
            inflateEnd(&stream);
    }
};

// m_input_left counts compressed bytes not yet read from data_offset. Method 8 uses negative
// window bits, so zlib expects raw deflate with no zlib header. Any method other than 0 or 8 is
// refused.
ZipEntryReader::ZipEntryReader(QFile& file, const ZipEntry& entry, qint64 data_offset)
    : m_file(file), m_entry(entry), m_input_left(static_cast<qint64>(entry.compressed_size)), m_position(data_offset)
{
    if (entry.method == 8) {
        m_inflater = std::make_unique<Inflater>();
        if (inflateInit2(&m_inflater->stream, -MAX_WBITS) != Z_OK)
            malformed("inflateInit2");
        m_inflater->initialised = true;
    } else if (entry.method != 0) {
        malformed("unsupported method");
    }
}

ZipEntryReader::~ZipEntryReader() = default;

// The one byte of slack exposes overlong entries. With a declared size of 100, once 100 bytes are
// out only 1 more is asked for. If it arrives, m_produced is 101 and reading ends without a CRC
// check. If an empty piece arrives instead, the CRC is compared. A stream that stops early, say at
// 90, also ends unchecked, so callers must compare sizes.
QByteArray ZipEntryReader::read(qint64 max_bytes)
{
    const auto declared = static_cast<qint64>(m_entry.uncompressed_size);
    if (m_ended || max_bytes <= 0)
        return {};
    // Never yield more than one byte beyond the declared size.
    const qint64 allowed = declared + 1 - m_produced;
    const QByteArray data = produce(std::min(max_bytes, allowed));
    m_produced += data.size();
    m_crc = static_cast<quint32>(
        crc32(m_crc, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    if (data.isEmpty() || m_produced > declared) {
        m_ended = true;
        if (m_produced == declared && m_crc != m_entry.crc32)
            malformed("CRC mismatch");
    }
    return data;
}

// Stored entries are copied as they are, capped by the compressed bytes left. Each read seeks
// first because the QFile is shared with the archive and any other reader.
QByteArray ZipEntryReader::produce(qint64 max_bytes)
{
    if (max_bytes <= 0)
        return {};
    if (!m_inflater) {
        const qint64 length = std::min(max_bytes, m_input_left);
        if (length <= 0)
            return {};
        if (!m_file.seek(m_position))
            malformed("seek");
        QByteArray data = m_file.read(length);
        if (data.size() != length)
            malformed("short read");
        m_position += length;
        m_input_left -= length;
        return data;
    }
    // Fills up to max_bytes of output, refilling input in 64 KiB blocks until zlib reports the end
    // of the stream or input runs out.
    QByteArray out(max_bytes, Qt::Uninitialized);
    z_stream& stream = m_inflater->stream;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(max_bytes);
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            if (m_input_left <= 0)
                break;
            const qint64 length = std::min(INPUT_BLOCK, m_input_left);
            if (!m_file.seek(m_position))
                malformed("seek");
            m_inflater->input = m_file.read(length);
            if (m_inflater->input.size() != length)
                malformed("short read");
            m_position += length;
            m_input_left -= length;
            stream.next_in = reinterpret_cast<Bytef*>(m_inflater->input.data());
            stream.avail_in = static_cast<uInt>(length);
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            break;
        // Input is exhausted before the deflate stream ended: what was produced is returned, and
        // read then sees an empty piece and stops.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && m_input_left <= 0)
            break;
        if (status != Z_OK)
            malformed("corrupt deflate data");
    }
    // Keeps only the bytes inflate actually wrote.
    out.truncate(max_bytes - stream.avail_out);
    return out;
}

ZipArchive::ZipArchive(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        malformed("cannot open");
    m_file_size = m_file.size();
    if (m_file_size < END_RECORD_SIZE)
        malformed("too small");
    const qint64 tail_size = std::min(m_file_size, END_RECORD_SIZE + MAX_COMMENT);
    const QByteArray tail = read_at(m_file_size - tail_size, tail_size);
    qint64 end_at = -1;
    // Scans backward from the last place a 22-byte record fits. The signature is accepted only
    // where its comment length, at offset 20, fits inside the tail, so the match nearest the end
    // wins. For a 100-byte file the scan starts at index 78.
    for (qint64 i = tail_size - END_RECORD_SIZE; i >= 0; --i) {
        if (le32(tail, i) == SIG_END && i + END_RECORD_SIZE + le16(tail, i + 20) <= tail_size) {
            end_at = i;
            break;
        }
    }
    if (end_at < 0)
        malformed("no end record");
    const quint16 disk = le16(tail, end_at + 4);
    const quint16 directory_disk = le16(tail, end_at + 6);
    const quint64 count_on_disk = le16(tail, end_at + 8);
    quint64 count = le16(tail, end_at + 10);
    quint64 size = le32(tail, end_at + 12);
    quint64 offset = le32(tail, end_at + 16);
    // A saturated field means the real value is in the ZIP64 record. Its 20-byte locator sits
    // directly before the end record, at an absolute offset derived from the tail's start.
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        const qint64 locator_at = m_file_size - tail_size + end_at - 20;
        if (locator_at < 0)
            malformed("no zip64 locator");
        const QByteArray locator = read_at(locator_at, 20);
        if (le32(locator, 0) != SIG_END64_LOCATOR)
            malformed("no zip64 locator");
        const quint64 record_at = le64(locator, 8);
        // The 56-byte ZIP64 record must end no later than the locator begins.
        if (record_at > static_cast<quint64>(locator_at) || static_cast<qint64>(record_at) + 56 > locator_at)
            malformed("bad zip64 record offset");
        const QByteArray record = read_at(static_cast<qint64>(record_at), 56);
        if (le32(record, 0) != SIG_END64)
            malformed("no zip64 record");
        // Accepts only a single-disk layout: disk numbers zero, one disk in total, and the
        // per-disk entry count equal to the total.
        if (le32(locator, 4) != 0 || le32(locator, 16) != 1 || le32(record, 16) != 0 || le32(record, 20) != 0
            || le64(record, 24) != le64(record, 32))
            malformed("multi-disk archive");
        // A field the end record does not leave to the ZIP64 record must
        // agree with it, or two readers would see two directories.
        const quint64 count64 = le64(record, 32);
        const quint64 size64 = le64(record, 40);
        const quint64 offset64 = le64(record, 48);
        if ((count != 0xFFFF && count != count64) || (size != 0xFFFFFFFF && size != size64)
            || (offset != 0xFFFFFFFF && offset != offset64))
            malformed("end record and zip64 record differ");
        count = count64;
        size = size64;
        offset = offset64;
    } else if (disk != 0 || directory_disk != 0 || count_on_disk != count) {
        malformed("multi-disk archive");
    }
    // Written so that offset + size is never formed: the directory must end at or before the
    // file's end.
    if (offset > static_cast<quint64>(m_file_size) || size > static_cast<quint64>(m_file_size) - offset)
        malformed("central directory outside the file");
    // Every entry takes at least 46 bytes of the directory.
    if (count > size / 46 + 1 && count > 0)
        malformed("entry count does not fit the directory");
    // The count check above only bounds the reserve in read_entries; the exact fit is enforced
    // there by the truncation and size checks.
    m_entry_count = static_cast<qint64>(count);
    m_directory_offset = static_cast<qint64>(offset);
    m_directory_size = static_cast<qint64>(size);
}

// Bounds are checked by subtraction so offset + length cannot overflow; each read seeks, since
// entry readers share the file.
QByteArray ZipArchive::read_at(qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset > m_file_size || length > m_file_size - offset)
        malformed("read outside the file");
    if (!m_file.seek(offset))
        malformed("seek");
    QByteArray data = m_file.read(length);
    if (data.size() != length)
        malformed("short read");
    return data;
}

// Walks the directory in order. Each entry is 46 fixed bytes followed by its name, extra field and
// comment, and each is checked against the bytes left before reading.
QList<ZipEntry> ZipArchive::read_entries()
{
    QList<ZipEntry> entries;
    entries.reserve(m_entry_count);
    qint64 position = m_directory_offset;
    const qint64 end = m_directory_offset + m_directory_size;
    for (qint64 i = 0; i < m_entry_count; ++i) {
        if (end - position < 46)
            malformed("central directory truncated");
        const QByteArray fixed = read_at(position, 46);
        if (le32(fixed, 0) != SIG_CENTRAL)
            malformed("bad central directory signature");
        ZipEntry entry;
        entry.index = i;
        entry.version_made_by = le16(fixed, 4);
        entry.flags = le16(fixed, 8);
        entry.method = le16(fixed, 10);
        entry.crc32 = le32(fixed, 16);
        entry.compressed_size = le32(fixed, 20);
        entry.uncompressed_size = le32(fixed, 24);
        const qint64 name_length = le16(fixed, 28);
        const qint64 extra_length = le16(fixed, 30);
        const qint64 comment_length = le16(fixed, 32);
        entry.external_attr = le32(fixed, 38);
        entry.local_header_offset = le32(fixed, 42);
        const qint64 variable = name_length + extra_length + comment_length;
        if (end - position - 46 < variable)
            malformed("central directory entry truncated");
        entry.raw_name = read_at(position + 46, name_length);
        const QByteArray extra = read_at(position + 46 + name_length, extra_length);
        // ZIP64 sizes and offset, present for the fields saturated above.
        qint64 at = 0;
        // Extra blocks are a 2-byte id and a 2-byte length followed by data. A block whose length
        // runs past the field stops the walk without error.
        while (at + 4 <= extra.size()) {
            const quint16 id = le16(extra, at);
            const qint64 length = le16(extra, at + 2);
            if (at + 4 + length > extra.size())
                break;
            // The ZIP64 block holds 8-byte values only for fields saturated at 0xFFFFFFFF, in the
            // order uncompressed, compressed, offset. If only the compressed size is saturated,
            // the block's first 8 bytes go to it.
            if (id == 0x0001) {
                qint64 field = at + 4;
                const qint64 field_end = at + 4 + length;
                const auto take = [&](quint64& target) {
                    if (target != 0xFFFFFFFF)
                        return;
                    if (field + 8 > field_end)
                        malformed("zip64 field missing");
                    target = le64(extra, field);
                    field += 8;
                };
                take(entry.uncompressed_size);
                take(entry.compressed_size);
                take(entry.local_header_offset);
            }
            at += 4 + length;
        }
        // Each entry is compared with its local header before it is accepted.
        check_local_header(entry);
        entries.append(entry);
        position += 46 + variable;
    }
    // The directory is exactly its entries: nothing hides after the last
    // one counted, for a reader that goes by the size instead of the count.
    if (position != end)
        malformed("central directory size differs from its entries");
    return entries;
}

void ZipArchive::check_local_header(const ZipEntry& entry)
{
    // Bits that change how an entry is read or named: encryption, data
    // descriptor, strong encryption, UTF-8 name, masked local header.
    constexpr quint16 COMPARED_FLAGS = 0x0001 | 0x0008 | 0x0040 | 0x0800 | 0x2000;
    // The local header must start before the central directory.
    if (entry.local_header_offset > static_cast<quint64>(m_directory_offset))
        malformed("local header after the central directory");
    const auto header_at = static_cast<qint64>(entry.local_header_offset);
    const QByteArray header = read_at(header_at, 30);
    if (le32(header, 0) != SIG_LOCAL)
        malformed("bad local header signature");
    // A tool that extracts by the local headers must see the same entry as
    // the central directory shows.
    if (le16(header, 8) != entry.method || ((le16(header, 6) ^ entry.flags) & COMPARED_FLAGS) != 0)
        malformed("local header differs from the central directory");
    const qint64 name_length = le16(header, 26);
    if (read_at(header_at + 30, name_length) != entry.raw_name)
        malformed("local header names another file");
    // The data offset uses the local header's own name and extra lengths. The entry's data must
    // end at or before the directory's start, tested by subtraction.
    const qint64 data_at = header_at + 30 + name_length + le16(header, 28);
    if (entry.compressed_size > static_cast<quint64>(m_directory_offset)
        || data_at > m_directory_offset - static_cast<qint64>(entry.compressed_size))
        malformed("entry data outside the file");
}

// The bounds are re-derived from the local header because the data offset depends on its extra
// length, which the central directory does not give.
std::unique_ptr<ZipEntryReader> ZipArchive::open_entry(const ZipEntry& entry)
{
    if (entry.local_header_offset > static_cast<quint64>(m_file_size))
        malformed("local header outside the file");
    const auto header_at = static_cast<qint64>(entry.local_header_offset);
    const QByteArray header = read_at(header_at, 30);
    if (le32(header, 0) != SIG_LOCAL)
        malformed("bad local header signature");
    const qint64 data_at = header_at + 30 + le16(header, 26) + le16(header, 28);
    if (entry.compressed_size > static_cast<quint64>(m_directory_offset)
        || data_at > m_directory_offset - static_cast<qint64>(entry.compressed_size))
        malformed("entry data outside the file");
    return std::make_unique<ZipEntryReader>(m_file, entry, data_at);
}

namespace updater {

// The declared size is refused first. Then up to limit + 1 bytes are read, so too much data, or
// data disagreeing with the declared size, is caught. With limit 4096 and a declared 100, the
// reader yields at most 101 bytes, and anything but exactly 100 throws.
QByteArray _read_limited(ZipArchive& archive, const ZipEntry& entry, qint64 limit)
{
    if (entry.uncompressed_size > static_cast<quint64>(limit))
        throw ArchiveValidationError(QStringLiteral("Plik kontrolny w archiwum jest zbyt duży"));
    const std::unique_ptr<ZipEntryReader> reader = archive.open_entry(entry);
    QByteArray data;
    while (data.size() <= limit) {
        const QByteArray piece = reader->read(limit + 1 - data.size());
        if (piece.isEmpty())
            break;
        data += piece;
    }
    if (data.size() > limit || data.size() != static_cast<qint64>(entry.uncompressed_size))
        throw ArchiveValidationError(QStringLiteral("Niespójny rozmiar pliku w archiwum"));
    return data;
}

// Drops empty and "." parts, and lets ".." remove the previous name. "a/../../b" gives "../b",
// "/../x" gives "/x" (".." is dropped at the root), "a//./b/" gives "a/b", and an empty path or
// one that reduces to nothing gives ".".
QString _normalize_posix_path(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral(".");
    const bool absolute = path.startsWith(u'/');
    QStringList parts;
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty() && parts.last() != QLatin1String(".."))
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// Saturating addition for a non-negative total. With total = max − 10 and size 10, room is 10, so
// the result is max rather than an overflow.
qint64 _add_sizes(qint64 total, quint64 size)
{
    constexpr auto max = static_cast<quint64>(std::numeric_limits<qint64>::max());
    const auto room = max - static_cast<quint64>(total);
    return size >= room ? std::numeric_limits<qint64>::max() : total + static_cast<qint64>(size);
}

// ratio must be positive. For uncompressed 1001, compressed 10 and ratio 100: whole is 10, equal
// to compressed, and the remainder is 1, so the result is true (1001 > 1000).
bool _exceeds_ratio(qint64 uncompressed, qint64 compressed, qint64 ratio)
{
    // uncompressed > ratio * compressed, without forming the product.
    const qint64 whole = uncompressed / ratio;
    return compressed < whole || (compressed == whole && uncompressed % ratio != 0);
}

// NFC composition then case folding, so "README" and "readme", or a precomposed and a decomposed
// "é", map to one key.
QString _collision_key(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace updater
} // namespace vantorelle
