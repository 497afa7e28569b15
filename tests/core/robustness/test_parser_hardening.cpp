// Inputs found by fuzzing that once crashed a parser, kept as regression
// cases. Each must now be refused with the parser's own error.

#include "core/updater/macos_archive.h"
#include "core/updater/updater_errors.h"

#include <QTest>

using namespace vantorelle;

namespace {

QByteArray info_plist(const QByteArray& identifier, const QByteArray& executable)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>CFBundleIdentifier</key>\n\t<string>")
        + identifier + QByteArrayLiteral("</string>\n\t<key>CFBundleExecutable</key>\n\t<string>") + executable
        + QByteArrayLiteral("</string>\n</dict>\n</plist>\n");
}

} // namespace

class TestParserHardening : public QObject {
    Q_OBJECT

private slots:
    // A NUL inside a <string> of Info.plist used to abort the whole process
    // inside libplist (an update archive could crash the application).
    void info_plist_strings_with_nul_are_refused_data()
    {
        QTest::addColumn<QByteArray>("plist");
        QTest::addColumn<QString>("message");
        const QByteArray identifier = updater::DEFAULT_BUNDLE_IDENTIFIER.toUtf8();
        QTest::newRow("identifier") << info_plist(identifier.left(3) + QByteArray(1, '\0') + identifier.mid(3),
                                                  "Vantorelle")
                                    << "Archiwum zawiera inną aplikację";
        QTest::newRow("executable") << info_plist(identifier, QByteArray("Vant\0orelle", 11))
                                    << "Info.plist nie wskazuje poprawnego pliku wykonywalnego";
        QTest::newRow("executable is only NUL") << info_plist(identifier, QByteArray(1, '\0'))
                                                << "Info.plist nie wskazuje poprawnego pliku wykonywalnego";
    }

    void info_plist_strings_with_nul_are_refused()
    {
        QFETCH(QByteArray, plist);
        QFETCH(QString, message);
        try {
            const QString executable = updater::_parse_bundle_plist(plist, updater::DEFAULT_BUNDLE_IDENTIFIER);
            QFAIL(qPrintable(QStringLiteral("accepted, executable %1").arg(executable)));
        } catch (const ArchiveValidationError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // The same reader still gives the executable of a sound Info.plist.
    void sound_info_plist_is_read()
    {
        const QByteArray identifier = updater::DEFAULT_BUNDLE_IDENTIFIER.toUtf8();
        QCOMPARE(updater::_parse_bundle_plist(info_plist(identifier, "Vantorelle"), updater::DEFAULT_BUNDLE_IDENTIFIER),
                 QStringLiteral("Vantorelle"));
        QCOMPARE(updater::_parse_bundle_plist(info_plist(identifier, "Zażółć"), updater::DEFAULT_BUNDLE_IDENTIFIER),
                 QStringLiteral("Zażółć"));
    }
};

QTEST_GUILESS_MAIN(TestParserHardening)
#include "test_parser_hardening.moc"
