#include "core/updater/install.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace vantorelle;

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void acknowledge_success_writes_only_real_markers_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("written");
        QTest::newRow("marker in the updater folder") << QStringLiteral("updater/started-0a1b.ok") << true;
        QTest::newRow("name without started- prefix") << QStringLiteral("updater/finished-0a1b.ok") << false;
        QTest::newRow("outside the updater folder") << QStringLiteral("started-0a1b.ok") << false;
        QTest::newRow("climbs out with ..") << QStringLiteral("updater/../started-0a1b.ok") << false;
        QTest::newRow("in a sub-folder") << QStringLiteral("updater/sub/started-0a1b.ok") << false;
    }

    void acknowledge_success_writes_only_real_markers()
    {
        QFETCH(QString, relative);
        QFETCH(bool, written);
        testing::TestEnvironment env;
        updater::updater_state_dir();
        QDir().mkpath(env.path(QStringLiteral("updater/sub")));
        const QString marker = env.path(relative);
        QCOMPARE(updater::acknowledge_success(marker), written);
        QCOMPARE(QFileInfo::exists(marker), written);
        if (written) {
            QFile file(marker);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArrayLiteral("ok\n"));
            QCOMPARE(file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                             | QFileDevice::WriteUser),
                     QFileDevice::Permissions());
        }
        // No temporary file is left behind either way.
        const QStringList leftovers = QDir(env.path(QStringLiteral("updater")))
                                          .entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    }

    void acknowledge_success_without_marker()
    {
        testing::TestEnvironment env;
        QVERIFY(!updater::acknowledge_success(std::nullopt));
        QVERIFY(!updater::acknowledge_success(QString()));
    }

    void version_probe()
    {
        testing::TestEnvironment env;
        const QString dir = updater::updater_state_dir();
        QVERIFY(!updater::write_version_probe_if_requested({QStringLiteral("vantorelle")}, QStringLiteral("1.0.0"),
                                                          std::nullopt, false));
        QVERIFY_THROWS_EXCEPTION(InstallError,
                                 updater::write_version_probe_if_requested(
                                     {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe")},
                                     QStringLiteral("1.0.0"), std::nullopt, false));
        const QString answer = QDir(dir).filePath(QStringLiteral("probe-x.txt"));
        QVERIFY(updater::write_version_probe_if_requested(
            {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe"), answer},
            QStringLiteral("2026.1.26"), QStringLiteral("stable"), true));
        QFile file(answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArrayLiteral("{\"version\":\"2026.1.26\",\"channel\":\"stable\",\"updatesSupported\":true}\n"));
        file.close();
        // The answer file is created exclusively: an existing one is never overwritten.
        QVERIFY_THROWS_EXCEPTION(InstallError,
                                 updater::write_version_probe_if_requested(
                                     {QStringLiteral("vantorelle"), QStringLiteral("--vantorelle-version-probe"), answer},
                                     QStringLiteral("2026.1.26"), std::nullopt, false));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
