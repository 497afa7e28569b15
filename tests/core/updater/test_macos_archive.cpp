#include "core/updater/macos_archive.h"
#include "core/updater/updater_errors.h"
#include "zip_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/fsuid.h>
#endif
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace vantorelle;
using namespace vantorelle::updater;
using vantorelle::testing::ZipBuilder;

Q_DECLARE_METATYPE(vantorelle::testing::ZipBuilder)

// Options are given with designated initialisers; members left out keep their
// defaults, which GCC 12 reports as missing initialisers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QByteArray APP = "Vantorelle.app/";

ZipBuilder with_file(const QByteArray& name, const QByteArray& data = "x", quint32 mode = ZipBuilder::FILE_644)
{
    return vantorelle::testing::valid_app_archive().file(name, data, mode);
}

ZipBuilder with_member(ZipBuilder::Member member)
{
    ZipBuilder zip = vantorelle::testing::valid_app_archive();
    return zip.add(member);
}

ZipBuilder replace_plist(const QByteArray& plist)
{
    ZipBuilder zip = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : zip.members()) {
        if (member.name == APP + "Contents/Info.plist")
            member.data = plist;
    }
    return zip;
}

QByteArray binary_plist(const char* identifier, const char* executable)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier));
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string(executable));
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &data, &length);
    QByteArray result(data, static_cast<qsizetype>(length));
    free(data);
    plist_free(dict);
    return result;
}

// Every path under the directory, links not followed.
QStringList tree(const QString& root)
{
    QStringList paths;
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        paths << QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& sub : tree(path))
                paths << name + u'/' + sub;
        }
    }
    paths.sort();
    return paths;
}

QString corpus(const QString& name)
{
    return QStringLiteral(VANTORELLE_FUZZ_CORPUS "/macos_archive/") + name;
}

// Root reads every folder whatever its mode. While one of these lives, this
// thread reaches files with the rights of an unprivileged user (Linux; a
// user other than root needs nothing).
class WithoutRootRights {
public:
    static constexpr uid_t NOBODY = 65534;
    WithoutRootRights()
    {
#if defined(Q_OS_LINUX)
        if (::geteuid() == 0) {
            ::setfsgid(NOBODY);
            ::setfsuid(NOBODY);
            m_dropped = true;
        }
#endif
    }
    ~WithoutRootRights()
    {
#if defined(Q_OS_LINUX)
        if (m_dropped) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
#endif
    }
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;

    // Hands a tree made by root to that user, so only the modes decide.
    static bool give_tree(const QString& path)
    {
        if (::geteuid() != 0)
            return true;
        if (::lchown(QFile::encodeName(path).constData(), NOBODY, NOBODY) != 0)
            return false;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (!give_tree(path + u'/' + name))
                    return false;
            }
        }
        return true;
    }

private:
    bool m_dropped = false;
};

} // namespace

class TestMacosArchive : public QObject {
    Q_OBJECT

private slots:
    void refuses_hostile_archives_data();
    void refuses_hostile_archives();
    void refuses_the_hostile_corpus_data();
    void refuses_the_hostile_corpus();
    void every_hostile_corpus_archive_has_a_verdict();
    void folder_unreadable_after_extraction_fails();
    void size_arithmetic_never_overflows();
    void accepts_sound_archives_data();
    void accepts_sound_archives();
    void reads_archives_of_a_common_writer();
    void checks_extracted_tree_data();
    void checks_extracted_tree();
    void argument_errors();
    void extracts_with_controlled_extractor();
    void refuses_unsafe_destinations_data();
    void refuses_unsafe_destinations();
    void failed_extraction_leaves_nothing_data();
    void failed_extraction_leaves_nothing();
};

void TestMacosArchive::refuses_hostile_archives_data()
{
    QTest::addColumn<ZipBuilder>("zip");
    QTest::addColumn<qint64>("max_members");
    QTest::addColumn<qint64>("max_bytes");
    QTest::addColumn<QString>("message");
    const qint64 members = DEFAULT_MAX_MEMBERS;
    const qint64 bytes = DEFAULT_MAX_UNCOMPRESSED_BYTES;

    // Member paths.
    QTest::newRow("parent step first") << with_file("../evil") << members << bytes
                                       << "Archiwum zawiera próbę wyjścia z katalogu";
    QTest::newRow("parent step inside") << with_file(APP + "Contents/../../evil") << members << bytes
                                        << "Archiwum zawiera próbę wyjścia z katalogu";
    QTest::newRow("dot part") << with_file(APP + "./x") << members << bytes << "Archiwum zawiera próbę wyjścia z katalogu";
    QTest::newRow("empty part") << with_file(APP + "Contents//x") << members << bytes
                                << "Archiwum zawiera próbę wyjścia z katalogu";
    QTest::newRow("absolute") << with_file("/etc/passwd") << members << bytes << "Archiwum zawiera bezwzględną ścieżkę";
    QTest::newRow("backslash") << with_file("Vantorelle.app\\Contents\\x") << members << bytes
                               << "Archiwum zawiera bezwzględną ścieżkę";
    QTest::newRow("drive letter") << with_file("C:/Windows/evil.dll") << members << bytes
                                  << "Archiwum zawiera ścieżkę dyskową";
    QTest::newRow("empty name") << with_file("") << members << bytes << "Archiwum zawiera nieprawidłową nazwę pliku";
    QTest::newRow("2049 characters") << with_file(APP + QByteArray(2049 - APP.size(), 'a')) << members << bytes
                                     << "Archiwum zawiera nieprawidłową nazwę pliku";
    QTest::newRow("control character") << with_file(APP + "a\x01" "b") << members << bytes
                                       << "Archiwum zawiera znak sterujący w ścieżce";
    QTest::newRow("DEL character") << with_file(APP + "a\x7f") << members << bytes
                                   << "Archiwum zawiera znak sterujący w ścieżce";
    QTest::newRow("NUL in name") << with_file(APP + QByteArray("a\0b", 3)) << members << bytes
                                 << "Archiwum zawiera NUL w nazwie pliku";
    QTest::newRow("outside the bundle") << with_file("Other.app/Contents/x") << members << bytes
                                        << "Archiwum zawiera pliki poza Vantorelle.app";
    ZipBuilder::Member latin1;
    latin1.name = APP + "caf\xe9";
    latin1.flags = 0;
    QTest::newRow("non-UTF-8 name without flag") << with_member(latin1) << members << bytes
                                                 << "Niejednoznaczne kodowanie nazwy w archiwum";
    ZipBuilder::Member broken_utf8 = latin1;
    broken_utf8.flags = 0x0800;
    QTest::newRow("invalid UTF-8 with flag") << with_member(broken_utf8) << members << bytes
                                             << "Nie można odczytać archiwum aktualizacji";

    // Collisions.
    QTest::newRow("case collision") << with_file(APP + "Contents/Resources/README.TXT") << members << bytes
                                    << "Archiwum zawiera kolidujące ścieżki";
    QTest::newRow("NFC collision")
        << vantorelle::testing::valid_app_archive()
               .file(APP + "Contents/Resources/" + QStringLiteral("zó").normalized(QString::NormalizationForm_C).toUtf8(), "a")
               .file(APP + "Contents/Resources/" + QStringLiteral("zó").normalized(QString::NormalizationForm_D).toUtf8(), "b")
        << members << bytes << "Archiwum zawiera kolidujące ścieżki";

    // Kinds and permissions.
    QTest::newRow("setuid") << with_file(APP + "Contents/MacOS/helper", "x", 0104755) << members << bytes
                            << "Archiwum zawiera niedozwolone uprawnienia setuid/setgid";
    QTest::newRow("setgid directory") << vantorelle::testing::valid_app_archive().dir(APP + "Contents/Shared/", 042755)
                                      << members << bytes << "Archiwum zawiera niedozwolone uprawnienia setuid/setgid";
    QTest::newRow("FIFO") << with_file(APP + "Contents/fifo", "", 0010644) << members << bytes
                          << "Archiwum zawiera niedozwolony typ pliku";
    QTest::newRow("directory with file type") << vantorelle::testing::valid_app_archive().dir(APP + "Contents/D/", 0100644)
                                              << members << bytes << "Niespójny typ katalogu w archiwum";
    ZipBuilder::Member encrypted;
    encrypted.name = APP + "Contents/Resources/secret";
    encrypted.data = "x";
    encrypted.flags = 0x0801;
    QTest::newRow("encrypted") << with_member(encrypted) << members << bytes << "Archiwum nie może być zaszyfrowane";
    ZipBuilder::Member bzip2;
    bzip2.name = APP + "Contents/Resources/packed";
    bzip2.data = "x";
    bzip2.method = 12;
    QTest::newRow("bzip2 compression") << with_member(bzip2) << members << bytes
                                       << "Archiwum używa nieobsługiwanej kompresji";

    // Links.
    QTest::newRow("link climbs out of the bundle")
        << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Frameworks/Lib", "../../../outside")
        << members << bytes << "Symlink wskazuje poza Vantorelle.app";
    QTest::newRow("link climbs out of the archive")
        << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", "../../../../etc") << members << bytes
        << "Symlink wskazuje poza aplikację";
    QTest::newRow("absolute link") << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", "/etc/passwd")
                                   << members << bytes << "Symlink wskazuje poza aplikację";
    QTest::newRow("empty link") << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", "") << members
                                << bytes << "Archiwum zawiera nieprawidłowy symlink";
    QTest::newRow("backslash link") << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", "..\\x")
                                    << members << bytes << "Archiwum zawiera nieprawidłowy symlink";
    QTest::newRow("non-UTF-8 link") << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", "\xff\xfe")
                                    << members << bytes << "Symlink nie jest tekstem UTF-8";
    QTest::newRow("oversized link") << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Lib", QByteArray(4097, 'a'))
                                    << members << bytes << "Plik kontrolny w archiwum jest zbyt duży";
    QTest::newRow("link in metadata") << vantorelle::testing::valid_app_archive().symlink("__MACOSX/link", "x") << members
                                      << bytes << "Metadane archiwum zawierają symlink";
    QTest::newRow("file below a file") << with_file(APP + "Contents/Info.plist/evil") << members << bytes
                                       << "Plik archiwum znajduje się pod plikiem lub symlinkiem";
    QTest::newRow("file below a link")
        << vantorelle::testing::valid_app_archive().symlink(APP + "Contents/Link", "Resources").file(APP + "Contents/Link/x", "x")
        << members << bytes << "Plik archiwum znajduje się pod plikiem lub symlinkiem";

    // Sizes.
    QTest::newRow("zip bomb") << with_file(APP + "Contents/Resources/zeros", QByteArray(40 * 1000 * 1000, '\0')) << members
                              << bytes << "Archiwum ma podejrzanie wysoki stopień kompresji";
    QTest::newRow("too many members") << vantorelle::testing::valid_app_archive() << qint64(6) << bytes
                                      << "Archiwum zawiera zbyt wiele plików";
    QTest::newRow("above the size limit") << vantorelle::testing::valid_app_archive() << members << qint64(100)
                                          << "Rozpakowana aplikacja byłaby zbyt duża";
    QTest::newRow("empty archive") << ZipBuilder() << members << bytes << "Archiwum aktualizacji jest puste";

    // Bundle contents.
    QTest::newRow("only metadata") << ZipBuilder().dir("__MACOSX/").file("__MACOSX/._x", "x") << members << bytes
                                   << "Brak Vantorelle.app w archiwum";
    QTest::newRow("no Info.plist") << ZipBuilder().dir(APP).file(APP + "Contents/MacOS/Vantorelle", "x", ZipBuilder::FILE_755)
                                   << members << bytes << "Brak Contents/Info.plist w aplikacji";
    QTest::newRow("other identifier") << replace_plist(vantorelle::testing::info_plist_xml("com.evil.App", "Vantorelle"))
                                      << members << bytes << "Archiwum zawiera inną aplikację";
    QTest::newRow("garbage plist") << replace_plist("not a plist at all") << members << bytes
                                   << "Info.plist aplikacji jest nieprawidłowy";
    QTest::newRow("plist array") << replace_plist("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")
                                 << members << bytes << "Info.plist aplikacji nie jest słownikiem";
    QTest::newRow("executable with slash") << replace_plist(vantorelle::testing::info_plist_xml("pl.vantorelle.Vantorelle", "../x"))
                                           << members << bytes << "Info.plist nie wskazuje poprawnego pliku wykonywalnego";
    QTest::newRow("executable missing") << replace_plist(vantorelle::testing::info_plist_xml("pl.vantorelle.Vantorelle", "Other"))
                                        << members << bytes << "Brak pliku wykonywalnego aplikacji";
    QTest::newRow("oversized plist") << replace_plist(QByteArray(1048577, ' ')) << members << bytes
                                     << "Plik kontrolny w archiwum jest zbyt duży";
    ZipBuilder lying = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : lying.members()) {
        if (member.name.endsWith("Info.plist"))
            member.declared_size = member.data.size() + 10;
    }
    QTest::newRow("plist size mismatch") << lying << members << bytes << "Niespójny rozmiar pliku w archiwum";
    ZipBuilder not_executable = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : not_executable.members()) {
        if (member.name.endsWith("MacOS/Vantorelle"))
            member.external_attr = ZipBuilder::FILE_644 << 16;
    }
    QTest::newRow("executable 0644") << not_executable << members << bytes << "Plik aplikacji nie ma prawa wykonywania";
}

void TestMacosArchive::refuses_hostile_archives()
{
    QFETCH(ZipBuilder, zip);
    QFETCH(qint64, max_members);
    QFETCH(qint64, max_bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(zip.write(archive));
    const MacosArchiveOptions options{.max_uncompressed_bytes = max_bytes, .max_members = max_members};
    try {
        validate_macos_app_archive(archive, options);
        QFAIL("a hostile archive passed validation");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    try {
        extract_macos_app_archive(archive, dir.filePath("out/extracted"), options);
        QFAIL("a hostile archive was extracted");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    // Nothing was written anywhere: only the archive itself is there.
    QCOMPARE(tree(dir.path()), QStringList{"update.zip"});
}

namespace {

// Each archive of the hostile corpus (fuzz/corpus/macos_archive/hostile-*)
// with the refusal it must meet.
const QList<QPair<QString, QString>> HOSTILE_CORPUS = {
    // Links that each stay inside when read as text, but climb out through
    // the link "Here" to "." once extracted (the target need not exist).
    {"hostile-link-chain.zip", "Symlink wskazuje poza Vantorelle.app"},
    {"hostile-link-chain-at-root.zip", "Symlink wskazuje poza Vantorelle.app"},
    // ZIP64 compressed sizes of 2^62 each: the total used to overflow, and
    // no entry's data can be larger than the file.
    {"hostile-zip64-compressed-total.zip", "Nie można odczytać archiwum aktualizacji"},
    // 40 MB declared over a compressed size of 2^62: 250 times it overflowed.
    {"hostile-zip64-ratio-product.zip", "Nie można odczytać archiwum aktualizacji"},
    // The end record counts one entry fewer than the directory holds: a
    // reader going by the directory's size also sees "evil.sh".
    {"hostile-hidden-entry.zip", "Nie można odczytać archiwum aktualizacji"},
    // The end record gives the directory 10 bytes more than its entries.
    {"hostile-directory-size.zip", "Nie można odczytać archiwum aktualizacji"},
    // Local headers that disagree with the central directory: a tool that
    // extracts by them would write "../../../evil.txt", inflate stored data
    // or see an encrypted file.
    {"hostile-local-name.zip", "Nie można odczytać archiwum aktualizacji"},
    {"hostile-local-method.zip", "Nie można odczytać archiwum aktualizacji"},
    {"hostile-local-flags.zip", "Nie można odczytać archiwum aktualizacji"},
};

} // namespace

void TestMacosArchive::refuses_the_hostile_corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    for (const auto& [file, message] : HOSTILE_CORPUS)
        QTest::newRow(qPrintable(file)) << file << message;
}

void TestMacosArchive::refuses_the_hostile_corpus()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(QFile::copy(corpus(file), archive));
    try {
        validate_macos_app_archive(archive);
        QFAIL("a hostile archive passed validation");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    try {
        extract_macos_app_archive(archive, dir.filePath("out/extracted"));
        QFAIL("a hostile archive was extracted");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(tree(dir.path()), QStringList{"update.zip"});
}

void TestMacosArchive::every_hostile_corpus_archive_has_a_verdict()
{
    QStringList listed;
    for (const auto& entry : HOSTILE_CORPUS)
        listed.append(entry.first);
    listed.sort();
    QCOMPARE(QDir(corpus(QString())).entryList({QStringLiteral("hostile-*")}, QDir::Files, QDir::Name), listed);
}

void TestMacosArchive::folder_unreadable_after_extraction_fails()
{
    // A folder member of mode 0100 (search, no read) passes the inspection;
    // once extracted, the check on disk cannot list it and must not take
    // the folder for empty.
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(QFile::copy(corpus("locked-folder.zip"), archive));
    QCOMPARE(validate_macos_app_archive(archive).member_count, qint64(9));
    QVERIFY(WithoutRootRights::give_tree(dir.path()));
    try {
        const WithoutRootRights unprivileged;
        extract_macos_app_archive(archive, dir.filePath("extracted"));
        QFAIL("an unreadable folder passed the check on disk");
    } catch (const ArchiveExtractionError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie można sprawdzić rozpakowanej aplikacji"));
    }
    QCOMPARE(tree(dir.path()), QStringList{"update.zip"});
}

void TestMacosArchive::size_arithmetic_never_overflows()
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QCOMPARE(_add_sizes(max - 10, 10), max);
    QCOMPARE(_add_sizes(max - 10, 11), max);
    QCOMPARE(_add_sizes(max / 2 + 1, quint64(max)), max);
    QCOMPARE(_add_sizes(5, 7), qint64(12));
    // uncompressed > 250 * compressed, also where the product does not fit.
    QVERIFY(_exceeds_ratio(251, 1, 250));
    QVERIFY(!_exceeds_ratio(250, 1, 250));
    QVERIFY(!_exceeds_ratio(40000000, max, 250));
    QVERIFY(!_exceeds_ratio(max, max / 250 + 1, 250));
    QVERIFY(_exceeds_ratio(max, max / 250, 250)); // max is not a multiple of 250
    QVERIFY(_exceeds_ratio(max, 0, 250));
}

void TestMacosArchive::accepts_sound_archives_data()
{
    QTest::addColumn<ZipBuilder>("zip");
    QTest::addColumn<qint64>("members");
    QTest::newRow("plain bundle") << vantorelle::testing::valid_app_archive() << qint64(7);
    QTest::newRow("binary Info.plist") << replace_plist(binary_plist("pl.vantorelle.Vantorelle", "Vantorelle")) << qint64(7);
    QTest::newRow("metadata folder") << vantorelle::testing::valid_app_archive().dir("__MACOSX/").file("__MACOSX/._Vantorelle.app", "meta")
                                     << qint64(9);
    QTest::newRow("link into Resources")
        << vantorelle::testing::valid_app_archive().dir(APP + "Contents/Frameworks/").symlink(APP + "Contents/Frameworks/Res", "../Resources")
        << qint64(9);
    QTest::newRow("30 MB of zeros below the allowance")
        << with_file(APP + "Contents/Resources/zeros", QByteArray(30 * 1000 * 1000, '\0')) << qint64(8);
    ZipBuilder zip64 = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : zip64.members())
        member.zip64 = member.name.endsWith("Info.plist") || member.name.endsWith("readme.txt");
    QTest::newRow("ZIP64 sizes and offsets") << zip64 << qint64(7);
    QTest::newRow("files without folder entries")
        << ZipBuilder()
               .file(APP + "Contents/Info.plist", vantorelle::testing::info_plist_xml("pl.vantorelle.Vantorelle", "Vantorelle"))
               .file(APP + "Contents/MacOS/Vantorelle", "bin", ZipBuilder::FILE_755)
        << qint64(2);
}

void TestMacosArchive::accepts_sound_archives()
{
    QFETCH(ZipBuilder, zip);
    QFETCH(qint64, members);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(zip.write(archive));
    const ArchiveInfo info = validate_macos_app_archive(archive);
    QCOMPARE(info.archive_path, archive);
    QCOMPARE(info.app_name, QStringLiteral("Vantorelle.app"));
    QCOMPARE(info.member_count, members);
    qint64 total = 0;
    for (const ZipBuilder::Member& member : zip.members())
        total += member.data.size();
    QCOMPARE(info.total_uncompressed_bytes, total);

    const ExtractionResult result = extract_macos_app_archive(archive, dir.filePath("extracted"));
    QCOMPARE(result.app_path, dir.filePath("extracted/Vantorelle.app"));
    QVERIFY(!result.used_ditto);
    QVERIFY(QFileInfo(result.app_path + "/Contents/MacOS/Vantorelle").isExecutable());
    QVERIFY(!QFileInfo::exists(dir.filePath("extracted/__MACOSX")));
    QCOMPARE(tree(dir.path()).filter(".vantorelle-extract-"), QStringList{});
}

void TestMacosArchive::reads_archives_of_a_common_writer()
{
    // QuaZip (minizip) writes the local headers, data descriptors and
    // attributes the way common archivers do.
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    {
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        const auto add = [&zip](const QString& name, const QByteArray& data, QFile::Permissions permissions) {
            QuaZipNewInfo info(name);
            info.setPermissions(permissions);
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, info));
            file.write(data);
            file.close();
            QCOMPARE(file.getZipError(), 0);
        };
        const QFile::Permissions regular = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions executable = regular | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        add("Vantorelle.app/Contents/Info.plist",
            vantorelle::testing::info_plist_xml("pl.vantorelle.Vantorelle", "Vantorelle"), regular);
        add("Vantorelle.app/Contents/MacOS/Vantorelle", QByteArray(200000, 'b'), executable);
        add("Vantorelle.app/Contents/Resources/big.txt", QByteArray(3 * 1024 * 1024, 't'), regular);
        zip.close();
        QCOMPARE(zip.getZipError(), 0);
    }
    const ExtractionResult result = extract_macos_app_archive(archive, dir.filePath("extracted"));
    QCOMPARE(result.archive.member_count, qint64(3));
    QCOMPARE(result.archive.total_uncompressed_bytes, qint64(3 * 1024 * 1024 + 200000) + qint64(
        vantorelle::testing::info_plist_xml("pl.vantorelle.Vantorelle", "Vantorelle").size()));
    QFile big(result.app_path + "/Contents/Resources/big.txt");
    QVERIFY(big.open(QIODevice::ReadOnly));
    QCOMPARE(big.readAll(), QByteArray(3 * 1024 * 1024, 't'));
    QVERIFY(QFileInfo(result.app_path + "/Contents/MacOS/Vantorelle").isExecutable());
}

void TestMacosArchive::checks_extracted_tree_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message"); // empty: the tree passes
    QTest::newRow("untouched") << "none" << "";
    QTest::newRow("dangling link inside") << "dangling" << "";
    QTest::newRow("absolute link") << "absolute-link" << "Rozpakowany symlink jest bezwzględny";
    QTest::newRow("link out of the bundle") << "escaping-link" << "Symlink wskazuje poza aplikację";
    QTest::newRow("link to a link outside") << "indirect-link" << "Symlink wskazuje poza aplikację";
    QTest::newRow("dangling link through a link to .") << "indirect-dangling" << "Symlink wskazuje poza aplikację";
    QTest::newRow("unreadable folder") << "unreadable" << "Nie można sprawdzić rozpakowanej aplikacji";
    QTest::newRow("link loop") << "loop" << "Nie można sprawdzić rozpakowanej aplikacji";
    QTest::newRow("FIFO") << "fifo" << "Rozpakowano niedozwolony typ pliku";
    QTest::newRow("over the limit") << "limit" << "Rozpakowana aplikacja przekracza limit";
    QTest::newRow("Info.plist is a link") << "plist-link" << "Po rozpakowaniu brakuje Info.plist";
    QTest::newRow("other identifier") << "identifier" << "Archiwum zawiera inną aplikację";
    QTest::newRow("executable lost its mode") << "not-executable" << "Rozpakowana aplikacja nie jest wykonywalna";
    QTest::newRow("bundle is a link") << "bundle-link" << "Po rozpakowaniu brakuje Vantorelle.app";
}

void TestMacosArchive::checks_extracted_tree()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(vantorelle::testing::valid_app_archive().write(archive));
    QString app = extract_macos_app_archive(archive, dir.filePath("x")).app_path;
    const QString contents = app + "/Contents";
    qint64 limit = DEFAULT_MAX_UNCOMPRESSED_BYTES;
    if (change == QLatin1String("dangling")) {
        QVERIFY(QFile::link("Resources/missing", contents + "/Gone"));
    } else if (change == QLatin1String("absolute-link")) {
        QVERIFY(QFile::link(contents + "/Resources", contents + "/Abs"));
    } else if (change == QLatin1String("escaping-link")) {
        QVERIFY(QFile::link("../../../update.zip", contents + "/Out"));
    } else if (change == QLatin1String("indirect-link")) {
        // Read as text, "Here/../.." stays in the bundle; resolved through
        // the link "Here" (to "."), it climbs out of it.
        QVERIFY(QFile::link(".", contents + "/Here"));
        QVERIFY(QFile::link("Here/../..", contents + "/Via"));
    } else if (change == QLatin1String("indirect-dangling")) {
        // Nothing exists where it leads, so it has no resolved form at all.
        QVERIFY(QFile::link(".", contents + "/Here"));
        QVERIFY(QFile::link("Here/../../missing", contents + "/Via"));
    } else if (change == QLatin1String("unreadable")) {
        QVERIFY(QDir().mkpath(contents + "/Locked"));
        QFile hidden(contents + "/Locked/hidden.txt");
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        QVERIFY(QFile::setPermissions(contents + "/Locked", QFileDevice::ExeOwner));
        QVERIFY(WithoutRootRights::give_tree(dir.path()));
    } else if (change == QLatin1String("loop")) {
        QVERIFY(QFile::link("B", contents + "/A"));
        QVERIFY(QFile::link("A", contents + "/B"));
    } else if (change == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(contents + "/pipe").constData(), 0600), 0);
    } else if (change == QLatin1String("limit")) {
        limit = 10;
    } else if (change == QLatin1String("plist-link")) {
        QVERIFY(QFile::rename(contents + "/Info.plist", contents + "/Resources/Info.plist"));
        QVERIFY(QFile::link("Resources/Info.plist", contents + "/Info.plist"));
    } else if (change == QLatin1String("identifier")) {
        QFile plist(contents + "/Info.plist");
        QVERIFY(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plist.write(vantorelle::testing::info_plist_xml("com.other.App", "Vantorelle"));
    } else if (change == QLatin1String("not-executable")) {
        QVERIFY(QFile::setPermissions(contents + "/MacOS/Vantorelle", QFile::ReadOwner | QFile::WriteOwner));
    } else if (change == QLatin1String("bundle-link")) {
        QVERIFY(QFile::rename(app, dir.filePath("x/Real.app")));
        QVERIFY(QFile::link("Real.app", app));
    }
    try {
        std::optional<WithoutRootRights> unprivileged;
        if (change == QLatin1String("unreadable"))
            unprivileged.emplace();
        _validate_extracted_app(app, "pl.vantorelle.Vantorelle", limit);
        QVERIFY2(message.isEmpty(), "an unsafe tree passed");
    } catch (const ArchiveExtractionError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestMacosArchive::argument_errors()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(vantorelle::testing::valid_app_archive().write(archive));
    const auto value_error = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const UpdaterValueError& error) {
            return error.message();
        }
        return {};
    };
    QCOMPARE(value_error([&] { validate_macos_app_archive(archive, {.max_members = 0}); }),
             QStringLiteral("Limity archiwum muszą być dodatnie"));
    QCOMPARE(value_error([&] { validate_macos_app_archive(archive, {.max_uncompressed_bytes = -1}); }),
             QStringLiteral("Limity archiwum muszą być dodatnie"));
    QCOMPARE(value_error([&] { validate_macos_app_archive(archive, {.app_name = "Vantorelle"}); }),
             QStringLiteral("Nieprawidłowa nazwa bundle'a aplikacji"));
    QCOMPARE(value_error([&] { validate_macos_app_archive(archive, {.app_name = "a/Vantorelle.app"}); }),
             QStringLiteral("Nieprawidłowa nazwa bundle'a aplikacji"));
    QCOMPARE(value_error([&] { extract_macos_app_archive(archive, dir.filePath("x"), {.ditto_timeout = 0}); }),
             QStringLiteral("Timeout ditto musi być dodatni"));
    try {
        validate_macos_app_archive(dir.filePath("missing.zip"));
        QFAIL("a missing archive passed");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie znaleziono archiwum aktualizacji"));
    }
    QFile garbage(dir.filePath("garbage.zip"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(5000, 'Z'));
    garbage.close();
    try {
        validate_macos_app_archive(garbage.fileName());
        QFAIL("garbage passed");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie można odczytać archiwum aktualizacji"));
    }
}

void TestMacosArchive::extracts_with_controlled_extractor()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    ZipBuilder zip = vantorelle::testing::valid_app_archive();
    zip.dir(APP + "Contents/Frameworks/", 0750)
        .symlink(APP + "Contents/Frameworks/Current", "../Resources")
        .file(APP + "Contents/Resources/script.sh", "#!/bin/sh\n", 0100700)
        .dir("__MACOSX/")
        .file("__MACOSX/._Vantorelle.app", "resource fork");
    QVERIFY(zip.write(archive));
    QVERIFY(QDir().mkdir(dir.filePath("extracted"))); // an existing empty destination is fine

    const ExtractionResult result = extract_macos_app_archive(archive, dir.filePath("extracted"), {.prefer_ditto = true});
    QVERIFY(!result.used_ditto); // no ditto on this system
    QCOMPARE(result.archive.member_count, qint64(12));
    const QString app = result.app_path;
    QCOMPARE(tree(dir.filePath("extracted")),
             (QStringList{"Vantorelle.app", "Vantorelle.app/Contents", "Vantorelle.app/Contents/Frameworks",
                          "Vantorelle.app/Contents/Frameworks/Current", "Vantorelle.app/Contents/Info.plist",
                          "Vantorelle.app/Contents/MacOS", "Vantorelle.app/Contents/MacOS/Vantorelle",
                          "Vantorelle.app/Contents/Resources", "Vantorelle.app/Contents/Resources/readme.txt",
                          "Vantorelle.app/Contents/Resources/script.sh"}));
    QFile readme(app + "/Contents/Resources/readme.txt");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(readme.readAll(), QByteArray("Zasoby aplikacji"));
    const QFileInfo link(app + "/Contents/Frameworks/Current");
    QVERIFY(link.isSymLink());
    QCOMPARE(QFile::symLinkTarget(link.filePath()), QFileInfo(app + "/Contents/Resources").canonicalFilePath());
    QCOMPARE(QFile::permissions(app + "/Contents/Resources/script.sh") & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFile::permissions(app + "/Contents/Resources/readme.txt") & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QVERIFY(!(QFile::permissions(app + "/Contents/Frameworks") & QFileDevice::ReadOther));
    QCOMPARE(tree(dir.path()).filter(".vantorelle-extract-"), QStringList{});
}

void TestMacosArchive::refuses_unsafe_destinations_data()
{
    QTest::addColumn<QString>("setup"); // what is at the destination
    QTest::addColumn<QString>("message");
    QTest::newRow("non-empty folder") << "folder" << "Katalog docelowy musi być pusty";
    QTest::newRow("file") << "file" << "Katalog docelowy nie jest bezpiecznym katalogiem";
    QTest::newRow("link to an empty folder") << "link" << "Katalog docelowy nie jest bezpiecznym katalogiem";
}

void TestMacosArchive::refuses_unsafe_destinations()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(vantorelle::testing::valid_app_archive().write(archive));
    const QString destination = dir.filePath("dest");
    if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(destination));
        QFile keep(destination + "/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
    } else if (setup == QLatin1String("file")) {
        QFile file(destination);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(dir.filePath("real")));
        QVERIFY(QFile::link(dir.filePath("real"), destination));
    }
    const QStringList before = tree(dir.path());
    try {
        extract_macos_app_archive(archive, destination);
        QFAIL("extracted into an unsafe destination");
    } catch (const ArchiveExtractionError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(tree(dir.path()), before);
}

void TestMacosArchive::failed_extraction_leaves_nothing_data()
{
    QTest::addColumn<ZipBuilder>("zip");
    QTest::addColumn<QString>("message");
    ZipBuilder longer = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : longer.members()) {
        if (member.name.endsWith("readme.txt"))
            member.declared_size = 4; // the entry inflates beyond what it declares
    }
    QTest::newRow("member larger than declared") << longer << "Rozpakowany plik ma nieprawidłowy rozmiar";
    ZipBuilder corrupt = vantorelle::testing::valid_app_archive();
    for (ZipBuilder::Member& member : corrupt.members()) {
        if (member.name.endsWith("readme.txt")) {
            member.method = 0;
            member.declared_size = member.data.size() + 1000; // data runs past its entry
        }
    }
    QTest::newRow("member shorter than declared") << corrupt << "Rozpakowany plik ma nieprawidłowy rozmiar";
    // Each link stays inside when read as text; together they climb out,
    // which the inspection already sees.
    QTest::newRow("chain of links escaping")
        << vantorelle::testing::valid_app_archive()
               .symlink(APP + "Contents/Here", ".")
               .symlink(APP + "Contents/Via", "Here/../..")
        << "Symlink wskazuje poza Vantorelle.app";
}

void TestMacosArchive::failed_extraction_leaves_nothing()
{
    QFETCH(ZipBuilder, zip);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(zip.write(archive));
    try {
        extract_macos_app_archive(archive, dir.filePath("extracted"));
        QFAIL("a broken member was extracted");
    } catch (const ArchiveError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(tree(dir.path()), QStringList{"update.zip"});
}

QTEST_GUILESS_MAIN(TestMacosArchive)
#include "test_macos_archive.moc"
