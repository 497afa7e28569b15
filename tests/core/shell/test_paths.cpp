#include "core/shell/app_version.h"
#include "core/shell/build_channel.h"
#include "core/shell/paths.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vantorelle;

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        paths::testing::override_frozen(std::nullopt);
        paths::testing::override_executable_dir(std::nullopt);
    }

    void blankOverrideIsIgnored()
    {
        testing::TestEnvironment env;
        qputenv("VANTORELLE_DATA_DIR", "   ");
        QCOMPARE(paths::data_dir(), paths::project_root());
    }

    void tildeOverrideResolvesInHome()
    {
        testing::TestEnvironment env;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(env.dataDir()));
        qputenv("VANTORELLE_DATA_DIR", "~/x");
        const QString dir = paths::data_dir();
        qputenv("HOME", oldHome);
        QCOMPARE(dir, QDir(env.dataDir()).filePath("x"));
        QFileInfo info(dir);
        QVERIFY(info.isDir());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void metadataSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly 4096 bytes") << 4096 << true;
        QTest::newRow("4097 bytes") << 4097 << false;
    }

    void metadataSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        QByteArray json = QByteArrayLiteral("{\"app\":\"Vantorelle\",\"version\":\"") + APP_VERSION
                          + QByteArrayLiteral("\",\"channel\":\"stable\",\"pad\":\"");
        const QByteArray tail = QByteArrayLiteral("\"}");
        json += QByteArray(size - json.size() - tail.size(), 'x');
        json += tail;
        QCOMPARE(json.size(), size);

        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath("vantorelle-build.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        paths::testing::override_frozen(true);
        paths::testing::override_executable_dir(dir.path());
        const auto channel = build_channel::packaged_update_channel();
        QCOMPARE(channel.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*channel, QStringLiteral("stable"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
