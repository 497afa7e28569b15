/*
 * Checks that parse_internal_startup_args pulls the updater's private flags out of the startup
 * argument list, using a table-driven Qt test. The data function builds one row per case: the
 * input argv, the expected success-marker and rollback-log values, and the arguments expected to
 * remain. The test function fetches a row, parses it once and compares all three results. The rows
 * cover no private flags, each flag with its value, both flags together, a repeated flag, a flag
 * with nothing after it, a value that looks like a flag, a path with spaces and an empty list.
 */
#include "core/updater/install.h"

#include <QTest>

#include <optional>

using vantorelle::updater::parse_internal_startup_args;

// Lets std::optional<QString> be held in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestStartupArgs : public QObject {
    Q_OBJECT

private slots:
    void private_flags_are_taken_out_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<std::optional<QString>>("marker");
        QTest::addColumn<std::optional<QString>>("rollback");
        QTest::addColumn<QStringList>("kept");
        // The program path heads every input row and every kept list, so each row also checks that
        // the first argument stays in place.
        const QString app = QStringLiteral("/opt/Vantorelle/vantorelle");
        const QString m = QStringLiteral("--vantorelle-update-success-marker");
        const QString r = QStringLiteral("--vantorelle-update-rollback");

        QTest::newRow("nothing private") << QStringList{app, QStringLiteral("-style"), QStringLiteral("fusion")}
                                         << std::optional<QString>() << std::optional<QString>()
                                         << QStringList{app, QStringLiteral("-style"), QStringLiteral("fusion")};
        QTest::newRow("marker then option")
            << QStringList{app, m, QStringLiteral("/tmp/u/ok.marker"), QStringLiteral("--cloud-status")}
            << std::optional<QString>(QStringLiteral("/tmp/u/ok.marker")) << std::optional<QString>()
            << QStringList{app, QStringLiteral("--cloud-status")};
        QTest::newRow("both") << QStringList{app, r, QStringLiteral("/tmp/u/updater.log"), m, QStringLiteral("/tmp/m")}
                              << std::optional<QString>(QStringLiteral("/tmp/m"))
                              << std::optional<QString>(QStringLiteral("/tmp/u/updater.log")) << QStringList{app};
        // A flag in last place has no value to take, so nothing is removed: both results stay
        // empty and the flag remains among the kept arguments.
        QTest::newRow("flag last keeps it") << QStringList{app, m} << std::optional<QString>()
                                            << std::optional<QString>() << QStringList{app, m};
        // Both marker pairs are removed and the second value, "/b", is the one reported.
        QTest::newRow("later wins") << QStringList{app, m, QStringLiteral("/a"), m, QStringLiteral("/b")}
                                    << std::optional<QString>(QStringLiteral("/b")) << std::optional<QString>()
                                    << QStringList{app};
        // The item after the rollback flag becomes its value even though it is the marker flag, so
        // the marker stays unset and only "x" is kept after the program path.
        QTest::newRow("value looking like a flag")
            << QStringList{app, r, m, QStringLiteral("x")} << std::optional<QString>()
            << std::optional<QString>(m) << QStringList{app, QStringLiteral("x")};
        QTest::newRow("path with spaces") << QStringList{app, r, QStringLiteral("/Users/a b/Dziennik aktualizacji.log")}
                                          << std::optional<QString>()
                                          << std::optional<QString>(QStringLiteral("/Users/a b/Dziennik aktualizacji.log"))
                                          << QStringList{app};
        // An empty list must parse without error and give empty results.
        QTest::newRow("empty argv") << QStringList{} << std::optional<QString>() << std::optional<QString>()
                                    << QStringList{};
    }

    void private_flags_are_taken_out()
    {
        QFETCH(QStringList, argv);
        QFETCH(std::optional<QString>, marker);
        QFETCH(std::optional<QString>, rollback);
        QFETCH(QStringList, kept);
        // All three outputs are compared, so a row fails if a flag is dropped without its value or
        // a value is left among the arguments.
        const auto parsed = parse_internal_startup_args(argv);
        QCOMPARE(parsed.success_marker, marker);
        QCOMPARE(parsed.rollback_log, rollback);
        QCOMPARE(parsed.arguments, kept);
    }
};

QTEST_GUILESS_MAIN(TestStartupArgs)
#include "test_startup_args.moc"
