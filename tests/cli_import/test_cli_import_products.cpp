// vantorelle-cli import-products run as the user runs it: a separate process
// on a private data directory, checked through the catalogue it leaves.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/product_service.h"
#include "support/shell/xlsx_builder.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace vantorelle;
using namespace vantorelle::testing;

namespace {

struct CliRun {
    int exit_code = -1;
    bool finished = false;
    QString out;
    QString err;
};

QString counts_output(int added, int updated, int skipped)
{
    return QStringLiteral("Dodano nowych: %1\nZaktualizowano: %2\nPominięto bez nazwy: %3\n")
        .arg(added)
        .arg(updated)
        .arg(skipped);
}

// The data rows of the sample catalogue, counted as plain lines so the
// expectation does not depend on the import's own parsing.
int sample_row_count()
{
    QFile file(QStringLiteral(VANTORELLE_SAMPLE_PRODUCTS));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    int lines = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            ++lines;
        }
    }
    return lines - 1;
}

std::optional<Product> product_named(const QString& name)
{
    ProductService service;
    for (const Product& product : service.get_all_products()) {
        if (product.name == name) {
            return product;
        }
    }
    return std::nullopt;
}

QList<Product> all_products()
{
    ProductService service;
    return service.get_all_products();
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A workbook whose rows would change the seeded product and add another.
QByteArray workbook_bytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    XlsxBuilder builder;
    builder.add_sheet_values(QStringLiteral("Produkty"),
                             {{QStringLiteral("Nazwa"), QStringLiteral("Kcal")},
                              {QStringLiteral("Ziemniaki"), 999.0},
                              {QStringLiteral("Nowy produkt"), 1.0}});
    if (!builder.write(path)) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCliImportProducts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;

    CliRun run(const QStringList& args)
    {
        db::dispose_all(); // the process must see every write of this one
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), m_env->dataDir());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps Qt's own start-up notices off stderr.
        const QString runtime = m_env->path(QStringLiteral("../runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTORELLE_CLI_PATH), QStringList{QStringLiteral("import-products")} + args);
        CliRun result;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.finished = true;
        result.exit_code = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // An existing catalogue of one product.
    void seed_potatoes()
    {
        db::init_db();
        ProductService service;
        service.add_product({{QStringLiteral("name"), QStringLiteral("Ziemniaki")},
                             {QStringLiteral("code"), QStringLiteral("JAR-001")},
                             {QStringLiteral("kcal"), 70.0}});
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
    }
    void cleanup()
    {
        db::dispose_all();
        m_env.reset();
    }

    // The shipped sample imports cleanly into a new data directory, and every
    // product in it is plausible as a catalogue entry.
    void sample_imports_into_empty_catalogue()
    {
        const int rows = sample_row_count();
        QVERIFY(rows > 0);
        const CliRun r = run({QStringLiteral(VANTORELLE_SAMPLE_PRODUCTS)});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        QCOMPARE(r.out, counts_output(rows, 0, 0));
        QCOMPARE(r.err, QString());

        const QList<Product> products = all_products();
        QCOMPARE(products.size(), qsizetype(rows));
        const QSet<QString> categories{QString(),
                                       QStringLiteral("MASARNIA"),
                                       QStringLiteral("NABIAŁ"),
                                       QStringLiteral("ARTYKUŁY SYPKIE"),
                                       QStringLiteral("JARZYNY"),
                                       QStringLiteral("DRÓB"),
                                       QStringLiteral("MROŻONKI")};
        QSet<QString> codes;
        QSet<QString> names;
        for (const Product& p : products) {
            const QByteArray who = p.name.toUtf8();
            QVERIFY2(!p.code.value_or(QString()).isEmpty(), who.constData());
            codes.insert(p.code->toLower());
            names.insert(p.name.toLower());
            QVERIFY2(categories.contains(p.order_category.value_or(QString())), who.constData());
            // kJ and kcal are the same energy.
            QVERIFY2(std::fabs(p.energy_kj - p.kcal * 4.184) <= 1.0, who.constData());
            QVERIFY2(p.protein_total + p.fat_total + p.carbs_total + p.water <= 100.0 + 1e-9, who.constData());
            QVERIFY2(p.waste_percentage >= 0.0 && p.waste_percentage <= 60.0, who.constData());
        }
        // No row of the sample updated another one.
        QCOMPARE(codes.size(), qsizetype(rows));
        QCOMPARE(names.size(), qsizetype(rows));
    }

    // Polish Excel saves CSV in Windows-1250: read so, and said so.
    void windows_1250_file_imports_with_a_notice()
    {
        const QString file = m_env->path(QStringLiteral("excel.csv"));
        QVERIFY(write_bytes(file, QByteArray("Kod produktu;Nazwa produktu;Kcal\r\n"
                                             "ZUP-1;\xafurek \x9cl\xb9ski;45\r\n"
                                             "RYB-2;\xa3oso\x9c w\xea" "dzony;162\r\n")));
        const CliRun r = run({file});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Plik odczytano w kodowaniu Windows-1250.\n") + counts_output(2, 0, 0));
        QCOMPARE(r.err, QString());
        QStringList names;
        for (const Product& p : all_products()) {
            names << p.name;
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Łosoś wędzony"), QStringLiteral("Żurek śląski")}));
    }

    void sample_products_read_as_written_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("kcal");
        QTest::addColumn<double>("protein");
        QTest::addColumn<double>("waste");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("allergens");
        QTest::newRow("potatoes") << "Ziemniaki" << "JAR-001" << 77.0 << 1.9 << 25.0 << "JARZYNY" << "";
        QTest::newRow("bananas") << "Banany" << "JAR-024" << 97.0 << 1.0 << 33.0 << "JARZYNY" << "";
        QTest::newRow("comma in name") << "Mleko 3,2%" << "NAB-002" << 61.0 << 3.3 << 0.0 << "NABIAŁ" << "mleko";
        QTest::newRow("meat on the bone")
            << "Żeberka wieprzowe" << "MAS-005" << 277.0 << 15.9 << 35.0 << "MASARNIA" << "";
        QTest::newRow("several allergens")
            << "Pasztet drobiowy" << "MAS-012" << 272.0 << 10.0 << 0.0 << "MASARNIA" << "gluten, seler, jaja";
        QTest::newRow("no category") << "Chleb pszenny" << "INN-001" << 248.0 << 8.2 << 0.0 << "" << "gluten";
    }
    void sample_products_read_as_written()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(double, kcal);
        QFETCH(double, protein);
        QFETCH(double, waste);
        QFETCH(QString, category);
        QFETCH(QString, allergens);
        const CliRun r = run({QStringLiteral(VANTORELLE_SAMPLE_PRODUCTS)});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        const std::optional<Product> p = product_named(name);
        QVERIFY(p.has_value());
        QCOMPARE(p->code.value_or(QString()), code);
        QCOMPARE(p->kcal, kcal);
        QCOMPARE(p->protein_total, protein);
        QCOMPARE(p->waste_percentage, waste);
        QCOMPARE(p->order_category.value_or(QString()), category);
        QCOMPARE(p->allergens.value_or(QString()), allergens);
    }

    // A second import of the same file updates every product, adds none,
    // and writes the file's values over changes made in between.
    void reimport_updates_every_product()
    {
        const int rows = sample_row_count();
        QVERIFY(rows > 0);
        CliRun r = run({QStringLiteral(VANTORELLE_SAMPLE_PRODUCTS)});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        {
            const std::optional<Product> potatoes = product_named(QStringLiteral("Ziemniaki"));
            QVERIFY(potatoes.has_value());
            ProductService service;
            QVERIFY(service.update_product(potatoes->id, {{QStringLiteral("kcal"), 1.0},
                                                          {QStringLiteral("waste_percentage"), 0.0}}));
        }

        r = run({QStringLiteral(VANTORELLE_SAMPLE_PRODUCTS)});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        QCOMPARE(r.out, counts_output(0, rows, 0));
        QCOMPARE(all_products().size(), qsizetype(rows));
        const std::optional<Product> potatoes = product_named(QStringLiteral("Ziemniaki"));
        QVERIFY(potatoes.has_value());
        QCOMPARE(potatoes->kcal, 77.0);
        QCOMPARE(potatoes->waste_percentage, 25.0);
    }

    // A workbook: a row matched by name takes the new code, a row without a
    // name is counted as skipped, the rest is added.
    void xlsx_reports_all_three_counts()
    {
        seed_potatoes();
        XlsxBuilder builder;
        builder.add_sheet_values(QStringLiteral("Arkusz1"),
                                 {{QStringLiteral("Nr"), QStringLiteral("Nazwa"), QStringLiteral("Kcal"),
                                   QStringLiteral("Odpadki %"), QStringLiteral("Dostawca")},
                                  {QStringLiteral("S-7"), QStringLiteral("Ryż biały"), 344.0, 0.0,
                                   QStringLiteral("ARTYKUŁY SYPKIE")},
                                  {QStringLiteral("S-8"), QString(), 12.0, 0.0, QString()},
                                  {QStringLiteral("J-1"), QStringLiteral("  ziemniaki "), 77.0, 22.5,
                                   QStringLiteral("JARZYNY")}});
        const QString file = m_env->path(QStringLiteral("katalog.XLSX"));
        QVERIFY(builder.write(file));

        const CliRun r = run({file});
        QVERIFY2(r.finished && r.exit_code == 0, qPrintable(r.err));
        QCOMPARE(r.out, counts_output(1, 1, 1));
        QCOMPARE(all_products().size(), qsizetype(2));
        // The row's name, without its blanks, replaces the one it matched.
        QVERIFY(!product_named(QStringLiteral("Ziemniaki")).has_value());
        const std::optional<Product> potatoes = product_named(QStringLiteral("ziemniaki"));
        QVERIFY(potatoes.has_value());
        QCOMPARE(potatoes->code.value_or(QString()), QStringLiteral("J-1"));
        QCOMPARE(potatoes->kcal, 77.0);
        QCOMPARE(potatoes->waste_percentage, 22.5);
        const std::optional<Product> rice = product_named(QStringLiteral("Ryż biały"));
        QVERIFY(rice.has_value());
        QCOMPARE(rice->order_category.value_or(QString()), QStringLiteral("ARTYKUŁY SYPKIE"));
    }

    // A file the import cannot read changes nothing: a Polish message on
    // stderr, no counts, a non-zero exit and the catalogue as it was.
    void unreadable_file_imports_nothing_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        const QByteArray workbook = workbook_bytes();
        QVERIFY(workbook.size() > 200);
        const QString damaged = QStringLiteral("Plik XLSX jest uszkodzony lub nie jest skoroszytem programu Excel.");
        QTest::newRow("truncated xlsx") << "produkty.xlsx" << workbook.left(workbook.size() / 2) << damaged;
        QTest::newRow("xlsx that is not a zip")
            << "produkty.xlsx" << QByteArray("Nazwa;Kcal\nZiemniaki;999\nNowy produkt;1\n") << damaged;
        QTest::newRow("empty xlsx") << "produkty.xlsx" << QByteArray() << damaged;
        QTest::newRow("empty csv") << "produkty.csv" << QByteArray() << "jest pusty";
        QTest::newRow("csv of blank lines after a byte-order mark")
            << "produkty.csv" << QByteArray("\xEF\xBB\xBF\n \r\n\n") << "jest pusty";
        QTest::newRow("csv not in utf-8") << "produkty.csv" << QByteArray("Nazwa;Kcal\nZiemniaki;999\nM\xB1ka;1\n")
                                          << "Plik CSV nie jest zapisany w kodowaniu UTF-8.";
        QTest::newRow("unsupported extension")
            << "produkty.txt" << QByteArray("Nazwa;Kcal\nZiemniaki;999\nNowy produkt;1\n")
            << "Obsługiwane formaty to CSV i XLSX.";
        QTest::newRow("extension only in upper case is still checked")
            << "produkty.XLS" << workbook << "Obsługiwane formaty to CSV i XLSX.";
    }
    void unreadable_file_imports_nothing()
    {
        QFETCH(QString, file_name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        seed_potatoes();
        const QString file = m_env->path(file_name);
        QVERIFY(write_bytes(file, content));

        const CliRun r = run({file});
        QVERIFY(r.finished);
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));

        const QList<Product> products = all_products();
        QCOMPARE(products.size(), qsizetype(1));
        QCOMPARE(products.first().name, QStringLiteral("Ziemniaki"));
        QCOMPARE(products.first().kcal, 70.0);
    }

    void missing_file_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::newRow("csv") << "brak.csv";
        QTest::newRow("xlsx") << "brak.xlsx";
    }
    void missing_file()
    {
        QFETCH(QString, file_name);
        const QString file = m_env->path(file_name);
        const CliRun r = run({file});
        QVERIFY(r.finished);
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.trimmed(), QStringLiteral("Nie można odczytać pliku %1.").arg(QDir::toNativeSeparators(file)));
    }

    void wrong_arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("two files") << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")};
        QTest::newRow("empty path") << QStringList{QString()};
    }
    void wrong_arguments()
    {
        QFETCH(QStringList, args);
        const CliRun r = run(args);
        QVERIFY(r.finished);
        QCOMPARE(r.exit_code, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(QStringLiteral("Użycie: vantorelle-cli import-products")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliImportProducts)
#include "test_cli_import_products.moc"
