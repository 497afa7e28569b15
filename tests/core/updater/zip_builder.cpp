/*
 * Builds ZIP archives in memory for tests. Members are collected through chained calls. bytes()
 * writes each member's local header and data, gathers a matching central directory entry in a
 * second buffer, then appends that directory and an end record. Per-member overrides let the local
 * header, the sizes and the ZIP64 fields disagree with the real content, and the builder-level
 * overrides do the same for the end record. write() saves the output of bytes() to a file, and
 * valid_app_archive() gives tests a ready app bundle to start from.
 */
#include "zip_builder.h"

#include <QFile>

#include <zlib.h>

namespace vantorelle::testing {

namespace {

// Writes the low 16 bits little-endian, so 0x0102 becomes the bytes 02 01; any higher bits are
// dropped.
void put16(QByteArray& out, quint32 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so 0x04034b50 is written as 50 4b 03 04, the byte order ZIP expects.
void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

QByteArray deflate_raw(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate with no zlib header or checksum, the form ZIP
    // method 8 stores.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible output, so the single Z_FINISH call below has room
    // to finish in one go.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; total_out trims it to the bytes actually produced.
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

ZipBuilder& ZipBuilder::add(const Member& member)
{
    m_members.append(member);
    return *this;
}

ZipBuilder& ZipBuilder::file(const QByteArray& name, const QByteArray& data, quint32 mode)
{
    Member member;
    member.name = name;
    member.data = data;
    // The Unix mode goes in the high 16 bits of the external attributes. The method stays at the
    // Member default of 8, so file content is deflated.
    member.external_attr = mode << 16;
    return add(member);
}

ZipBuilder& ZipBuilder::dir(const QByteArray& name, quint32 mode)
{
    Member member;
    member.name = name;
    member.method = 0;
    // Directories carry no data and are stored. 0x10 adds the MS-DOS directory bit beside the Unix
    // mode.
    member.external_attr = (mode << 16) | 0x10;
    return add(member);
}

ZipBuilder& ZipBuilder::symlink(const QByteArray& name, const QByteArray& target, quint32 mode)
{
    Member member;
    member.name = name;
    // The link target becomes the member's data and is stored uncompressed, so it appears as plain
    // bytes in the archive.
    member.data = target;
    member.method = 0;
    member.external_attr = mode << 16;
    return add(member);
}

ZipBuilder& ZipBuilder::declare_entries(quint16 count)
{
    // Only the end record reads this. It replaces both entry-count fields, while the directory
    // still holds every member.
    m_declared_entries = count;
    return *this;
}

ZipBuilder& ZipBuilder::declare_directory_size(quint32 size)
{
    m_declared_directory_size = size;
    return *this;
}

QByteArray ZipBuilder::bytes() const
{
    QByteArray out;
    QByteArray directory;
    for (const Member& member : m_members) {
        // Only method 8 is compressed; any other method stores the data as given.
        const QByteArray stored = member.method == 8 ? deflate_raw(member.data) : member.data;
        // The CRC is taken over the uncompressed data, even when the declared sizes are
        // overridden.
        const auto crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(member.data.constData()), static_cast<uInt>(member.data.size())));
        const quint64 full_size = member.declared_size.value_or(static_cast<quint64>(member.data.size()));
        const quint64 full_stored_size = member.declared_compressed_size.value_or(static_cast<quint64>(stored.size()));
        // This member's local header starts at the current archive length. A first member sits at
        // 0; with a 4-byte name, no extra field and 10 stored bytes, the next one starts at 30 + 4
        // + 10 = 44.
        const quint64 full_offset = static_cast<quint64>(out.size());
        QByteArray extra;
        // The ZIP64 extra field has header id 1 and a 24-byte payload. It holds the uncompressed
        // size, the compressed size and the offset, each as an 8-byte little-endian value.
        if (member.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            for (const quint64 value : {full_size, full_stored_size, full_offset}) {
                put32(extra, static_cast<quint32>(value & 0xFFFFFFFF));
                put32(extra, static_cast<quint32>(value >> 32));
            }
        }
        // With ZIP64 the 32-bit fields hold 0xFFFFFFFF, so a reader takes the real values from the
        // extra field.
        const quint32 size = member.zip64 ? 0xFFFFFFFF : static_cast<quint32>(full_size);
        const quint32 stored_size = member.zip64 ? 0xFFFFFFFF : static_cast<quint32>(full_stored_size);
        const quint32 offset = member.zip64 ? 0xFFFFFFFF : static_cast<quint32>(full_offset);

        // The local-only name, flags and method affect just this header; the central entry below
        // uses the member's own fields.
        const QByteArray local_name = member.local_name.value_or(member.name);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, member.local_flags.value_or(member.flags));
        put16(out, member.local_method.value_or(member.method));
        // Time and date are fixed, so the same members give the same bytes on every run.
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, stored_size);
        put32(out, size);
        put16(out, static_cast<quint32>(local_name.size()));
        put16(out, static_cast<quint32>(extra.size()));
        out += local_name;
        out += extra;
        out += stored;

        put32(directory, 0x02014b50);
        put16(directory, member.version_made_by);
        put16(directory, 20);
        put16(directory, member.flags);
        put16(directory, member.method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, stored_size);
        put32(directory, size);
        put16(directory, static_cast<quint32>(member.name.size()));
        put16(directory, static_cast<quint32>(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, member.external_attr);
        put32(directory, offset);
        directory += member.name;
        directory += extra;
    }
    // The directory begins right after the last member's data; its offset is taken before the
    // directory is appended.
    const auto directory_offset = static_cast<quint32>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, m_declared_entries.value_or(static_cast<quint16>(m_members.size())));
    put16(out, m_declared_entries.value_or(static_cast<quint16>(m_members.size())));
    put32(out, m_declared_directory_size.value_or(static_cast<quint32>(directory.size())));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

bool ZipBuilder::write(const QString& path) const
{
    QFile file(path);
    // Truncate removes any longer old content at the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = bytes();
    // A short write counts as failure, just like a failed open.
    return file.write(data) == data.size();
}

QByteArray info_plist_xml(const QString& identifier, const QString& executable)
{
    // The two arg() strings fill %1 and %2 in one pass, and the result is encoded as UTF-8.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict>\n"
                          "  <key>CFBundleIdentifier</key>\n  <string>%1</string>\n"
                          "  <key>CFBundleExecutable</key>\n  <string>%2</string>\n"
                          "</dict>\n</plist>\n")
        .arg(identifier, executable)
        .toUtf8();
}

ZipBuilder valid_app_archive(const QString& identifier)
{
    // Parent folders come before the files inside them. Only the executable gets FILE_755; the
    // readme keeps the FILE_644 default.
    ZipBuilder zip;
    zip.dir("Vantorelle.app/")
        .dir("Vantorelle.app/Contents/")
        .dir("Vantorelle.app/Contents/MacOS/")
        .dir("Vantorelle.app/Contents/Resources/")
        .file("Vantorelle.app/Contents/Info.plist", info_plist_xml(identifier, QStringLiteral("Vantorelle")))
        .file("Vantorelle.app/Contents/MacOS/Vantorelle", QByteArray("\xCF\xFA\xED\xFE binary", 11),
              ZipBuilder::FILE_755)
        .file("Vantorelle.app/Contents/Resources/readme.txt", "Zasoby aplikacji");
    // Returned as a builder, so a test can edit members() or add more entries before calling
    // bytes() or write().
    return zip;
}

} // namespace vantorelle::testing
