#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vantorelle::testing {

// Writes ZIP files byte by byte, so a test can state every flag, attribute,
// name and size of a member, including the hostile ones no archiver makes.
class ZipBuilder {
public:
    struct Member {
        QByteArray name;          // stored exactly
        QByteArray data;          // uncompressed content
        quint16 method = 8;       // 0 stored, 8 deflated, anything else stored raw
        quint16 flags = 0x0800;   // UTF-8 names by default
        quint32 external_attr = 0;
        quint16 version_made_by = 0x031E; // Unix
        std::optional<quint64> declared_size; // overrides the uncompressed size
        std::optional<quint64> declared_compressed_size; // overrides the compressed size
        bool zip64 = false; // sizes and offset in a ZIP64 extra field
        // What the local header says, when it should differ from the
        // central directory.
        std::optional<QByteArray> local_name;
        std::optional<quint16> local_flags;
        std::optional<quint16> local_method;
    };

    static constexpr quint32 FILE_644 = 0100644;
    static constexpr quint32 FILE_755 = 0100755;
    static constexpr quint32 DIR_755 = 0040755;
    static constexpr quint32 LINK_777 = 0120777;

    ZipBuilder& add(const Member& member);
    ZipBuilder& file(const QByteArray& name, const QByteArray& data, quint32 mode = FILE_644);
    ZipBuilder& dir(const QByteArray& name, quint32 mode = DIR_755);
    ZipBuilder& symlink(const QByteArray& name, const QByteArray& target, quint32 mode = LINK_777);

    // What the end record declares, when it should differ from the
    // directory actually written.
    ZipBuilder& declare_entries(quint16 count);
    ZipBuilder& declare_directory_size(quint32 size);

    QByteArray bytes() const;
    // Writes the archive; false on failure.
    bool write(const QString& path) const;

    QList<Member>& members() { return m_members; }

private:
    QList<Member> m_members;
    std::optional<quint16> m_declared_entries;
    std::optional<quint32> m_declared_directory_size;
};

// An XML Info.plist with the given identifier and executable.
QByteArray info_plist_xml(const QString& identifier, const QString& executable);

// A well-formed Vantorelle.app bundle: folders, Info.plist, an executable
// "Vantorelle" (mode 0755) and a resource file.
ZipBuilder valid_app_archive(const QString& identifier = QStringLiteral("pl.vantorelle.Vantorelle"));

} // namespace vantorelle::testing
