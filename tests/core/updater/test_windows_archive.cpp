#include "core/updater/updater_errors.h"
#include "core/updater/windows_archive.h"
#include "zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantorelle;
using namespace vantorelle::updater;
using vantorelle::testing::ZipBuilder;

Q_DECLARE_METATYPE(vantorelle::testing::ZipBuilder)

namespace {

const QByteArray EXE_NAME = "Vantorelle-2026.2.0-Windows.exe";
const QByteArray EXE = QByteArray("MZ\x90\x00", 4) + QByteArray(5000, 'p');

ZipBuilder single(const QByteArray& name, const QByteArray& data = EXE, quint32 mode = 0)
{
    ZipBuilder zip;
    zip.file(name, data, mode);
    return zip;
}

QStringList entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestWindowsArchive : public QObject {
    Q_OBJECT

private slots:
    void expected_name_data();
    void expected_name();
    void refuses_bad_packages_data();
    void refuses_bad_packages();
    void refuses_the_hostile_corpus_data();
    void refuses_the_hostile_corpus();
    void extracts_under_the_expected_name_data();
    void extracts_under_the_expected_name();
    void refuses_non_empty_destination();
    void failed_extraction_leaves_no_temporary_file();
    void argument_errors();
};

void TestWindowsArchive::expected_name_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("valid");
    QTest::newRow("calendar") << "2026.1.26" << true;
    QTest::newRow("zeros") << "1000.0.0" << true;
    QTest::newRow("upper bounds") << "9999.99.99" << true;
    QTest::newRow("leading zero second") << "2026.01.26" << false;
    QTest::newRow("leading zero third") << "2026.1.05" << false;
    QTest::newRow("second above 99") << "2026.100.1" << false;
    QTest::newRow("third above 99") << "2026.1.100" << false;
    QTest::newRow("three-digit first") << "999.1.1" << false;
    QTest::newRow("first below 1000") << "0999.1.1" << false;
    QTest::newRow("prerelease") << "2026.1.26-rc.1" << false;
    QTest::newRow("build") << "2026.1.26+7" << false;
    QTest::newRow("path") << "2026.1.26/../x" << false;
    QTest::newRow("trailing newline") << "2026.1.26\n" << false;
}

void TestWindowsArchive::expected_name()
{
    QFETCH(QString, version);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    const QString missing = dir.filePath("not-opened.zip");
    if (valid) {
        QCOMPARE(_expected_executable_name(version), QStringLiteral("Vantorelle-%1-Windows.exe").arg(version));
        return;
    }
    // Refused before the archive is even looked at.
    QVERIFY(single(EXE_NAME).write(missing));
    try {
        validate_windows_exe_archive(missing, version);
        QFAIL("accepted an unusable version");
    } catch (const UpdaterValueError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nieprawidłowa wersja oczekiwanej paczki Windows"));
    }
}

void TestWindowsArchive::refuses_bad_packages_data()
{
    QTest::addColumn<ZipBuilder>("zip");
    QTest::addColumn<QString>("message");

    QTest::newRow("exe and readme") << single(EXE_NAME).file("README.txt", "x")
                                    << "Paczka Windows musi zawierać dokładnie jeden plik wykonywalny";
    QTest::newRow("folder and exe") << ZipBuilder().dir("bin/").file("bin/" + EXE_NAME, EXE)
                                    << "Paczka Windows musi zawierać dokładnie jeden plik wykonywalny";
    QTest::newRow("empty archive") << ZipBuilder() << "Paczka Windows musi zawierać dokładnie jeden plik wykonywalny";
    QTest::newRow("exe inside a folder") << single("bin/" + EXE_NAME) << "Paczka zawiera nieoczekiwany plik Windows";
    QTest::newRow("exe inside a folder, backslash") << single("bin\\" + EXE_NAME)
                                                    << "Paczka zawiera nieoczekiwany plik Windows";
    QTest::newRow("absolute") << single("/" + EXE_NAME) << "Paczka zawiera nieoczekiwany plik Windows";
    QTest::newRow("other version") << single("Vantorelle-2026.1.26-Windows.exe")
                                   << "Paczka zawiera nieoczekiwany plik Windows";
    QTest::newRow("parent step") << single("..") << "Paczka zawiera nieoczekiwany plik Windows";
    QTest::newRow("NUL in name") << single(EXE_NAME + QByteArray("\0.txt", 5)) << "Archiwum zawiera NUL w nazwie pliku";
    ZipBuilder encrypted = single(EXE_NAME);
    encrypted.members()[0].flags = 0x0801;
    QTest::newRow("encrypted") << encrypted << "Archiwum nie może być zaszyfrowane";
    ZipBuilder lzma = single(EXE_NAME);
    lzma.members()[0].method = 14;
    QTest::newRow("LZMA") << lzma << "Archiwum używa nieobsługiwanej kompresji";
    QTest::newRow("directory") << ZipBuilder().dir(EXE_NAME + "/") << "Paczka Windows nie zawiera zwykłego pliku EXE";
    QTest::newRow("symlink") << ZipBuilder().symlink(EXE_NAME, "C:/Windows/notepad.exe")
                             << "Paczka Windows nie zawiera zwykłego pliku EXE";
    QTest::newRow("empty file") << single(EXE_NAME, "") << "Plik EXE ma nieprawidłowy rozmiar";
    QTest::newRow("not MZ") << single(EXE_NAME, "#!/bin/sh\nrm -rf /\n") << "Paczka nie zawiera pliku wykonywalnego Windows";
    QTest::newRow("one byte") << single(EXE_NAME, "M") << "Paczka nie zawiera pliku wykonywalnego Windows";
    QTest::newRow("ratio bomb") << single(EXE_NAME, "MZ" + QByteArray(40 * 1000 * 1000, '\0'))
                                << "Archiwum ma podejrzanie wysoki stopień kompresji";
    // An empty message stands for a file that is not a ZIP archive at all.
    QTest::newRow("not a ZIP") << ZipBuilder() << "";
}

void TestWindowsArchive::refuses_bad_packages()
{
    QFETCH(ZipBuilder, zip);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    if (message.isEmpty()) {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 this is not really a zip archive");
        message = QStringLiteral("Paczka Windows nie jest poprawnym archiwum ZIP");
    } else {
        QVERIFY(zip.write(archive));
    }
    try {
        validate_windows_exe_archive(archive, "2026.2.0");
        QFAIL("a bad package passed validation");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    try {
        extract_windows_exe_archive(archive, dir.filePath("extracted"), "2026.2.0");
        QFAIL("a bad package was extracted");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(entries(dir.path()), QStringList{"update.zip"});
}

void TestWindowsArchive::refuses_the_hostile_corpus_data()
{
    QTest::addColumn<QString>("file");
    // The end record counts one entry while the directory holds a second,
    // "evil.dll", that a reader going by the directory's size would see.
    QTest::newRow("hidden second entry") << "hostile-hidden-second-entry.zip";
    // The local header names "..\\..\\Startup\\evil.exe" for the expected
    // executable of the central directory.
    QTest::newRow("local header names another file") << "hostile-local-name.zip";
}

void TestWindowsArchive::refuses_the_hostile_corpus()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(QFile::copy(QStringLiteral(VANTORELLE_FUZZ_CORPUS "/windows_archive/") + file, archive));
    const QString message = QStringLiteral("Paczka Windows nie jest poprawnym archiwum ZIP");
    try {
        validate_windows_exe_archive(archive, "2026.1.26");
        QFAIL("a hostile package passed validation");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    try {
        extract_windows_exe_archive(archive, dir.filePath("extracted"), "2026.1.26");
        QFAIL("a hostile package was extracted");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(entries(dir.path()), QStringList{"update.zip"});
}

void TestWindowsArchive::extracts_under_the_expected_name_data()
{
    QTest::addColumn<ZipBuilder>("zip");
    QTest::newRow("deflated") << single(EXE_NAME);
    QTest::newRow("stored, Unix regular file") << [] {
        ZipBuilder zip = single(EXE_NAME, EXE, ZipBuilder::FILE_755);
        zip.members()[0].method = 0;
        return zip;
    }();
    QTest::newRow("other letter case") << single("vantorelle-2026.2.0-WINDOWS.EXE");
    QTest::newRow("below the ratio allowance") << single(EXE_NAME, "MZ" + QByteArray(30 * 1000 * 1000, '\0'));
}

void TestWindowsArchive::extracts_under_the_expected_name()
{
    QFETCH(ZipBuilder, zip);
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(zip.write(archive));
    const WindowsArchiveInfo info = validate_windows_exe_archive(archive, "2026.2.0");
    QCOMPARE(info.executable_name, QString::fromLatin1(EXE_NAME));
    QCOMPARE(info.uncompressed_bytes, qint64(zip.members()[0].data.size()));

    const WindowsExtractionResult result = extract_windows_exe_archive(archive, dir.filePath("a/b/extracted"), "2026.2.0");
    QCOMPARE(result.exe_path, dir.filePath("a/b/extracted/") + EXE_NAME);
    QCOMPARE(result.archive.archive_path, archive);
    QFile exe(result.exe_path);
    QVERIFY(exe.open(QIODevice::ReadOnly));
    QCOMPARE(exe.readAll(), zip.members()[0].data);
    QCOMPARE(entries(dir.filePath("a/b/extracted")), QStringList{QString::fromLatin1(EXE_NAME)});
}

void TestWindowsArchive::refuses_non_empty_destination()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(single(EXE_NAME).write(archive));
    QVERIFY(QDir().mkpath(dir.filePath("extracted")));
    QFile other(dir.filePath("extracted/old.exe"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("old");
    other.close();
    QFile file_destination(dir.filePath("plain-file"));
    QVERIFY(file_destination.open(QIODevice::WriteOnly));
    file_destination.close();
    for (const QString& destination : {dir.filePath("extracted"), dir.filePath("plain-file")}) {
        try {
            extract_windows_exe_archive(archive, destination, "2026.2.0");
            QFAIL("extracted into an unusable destination");
        } catch (const ArchiveExtractionError& error) {
            QCOMPARE(error.message(), QStringLiteral("Katalog rozpakowania Windows musi być pusty"));
        }
    }
    QCOMPARE(entries(dir.filePath("extracted")), QStringList{"old.exe"});
}

void TestWindowsArchive::failed_extraction_leaves_no_temporary_file()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    // The entry declares fewer bytes than it holds: caught while copying.
    ZipBuilder zip = single(EXE_NAME);
    zip.members()[0].declared_size = 100;
    QVERIFY(zip.write(archive));
    try {
        extract_windows_exe_archive(archive, dir.filePath("extracted"), "2026.2.0");
        QFAIL("an entry larger than declared was extracted");
    } catch (const ArchiveExtractionError& error) {
        QCOMPARE(error.message(), QStringLiteral("Rozpakowany EXE przekracza dozwolony rozmiar"));
    }
    QCOMPARE(entries(dir.filePath("extracted")), QStringList{});

    // Declares more than it holds.
    zip.members()[0].declared_size = EXE.size() + 10;
    zip.members()[0].method = 0;
    QVERIFY(zip.write(archive));
    try {
        extract_windows_exe_archive(archive, dir.filePath("extracted"), "2026.2.0");
        QFAIL("a short entry was extracted");
    } catch (const ArchiveExtractionError& error) {
        QCOMPARE(error.message(), QStringLiteral("Rozpakowany EXE ma nieprawidłowy rozmiar"));
    }
    QCOMPARE(entries(dir.filePath("extracted")), QStringList{});
}

void TestWindowsArchive::argument_errors()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("update.zip");
    QVERIFY(single(EXE_NAME).write(archive));
    try {
        validate_windows_exe_archive(archive, "2026.2.0", 0);
        QFAIL("accepted a zero limit");
    } catch (const UpdaterValueError& error) {
        QCOMPARE(error.message(), QStringLiteral("Limit paczki Windows musi być dodatni"));
    }
    try {
        validate_windows_exe_archive(archive, "2026.2.0", 100);
        QFAIL("accepted an executable above the limit");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), QStringLiteral("Plik EXE ma nieprawidłowy rozmiar"));
    }
    try {
        validate_windows_exe_archive(dir.filePath("missing.zip"), "2026.2.0");
        QFAIL("a missing archive passed");
    } catch (const ArchiveValidationError& error) {
        QCOMPARE(error.message(), QStringLiteral("Nie znaleziono archiwum aktualizacji Windows"));
    }
}

QTEST_GUILESS_MAIN(TestWindowsArchive)
#include "test_windows_archive.moc"
