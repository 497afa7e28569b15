// vantorelle-cli export, run as its own process over a prepared database:
// the three documents, the replacement of an existing file, and Polish
// errors with a non-zero exit for bad input.

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "support/docs/pdf_tools.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vantorelle;

namespace {

// The day every successful export is asked for and the day under which prepare_day saves its
// plans, census, texts and corrections; the bad_input rows use other days, some of them with
// nothing saved.
const QString DATE = QStringLiteral("2026-05-04");

// Outcome of one child run: exit_code stays -1 when the process timed out or did not exit
// normally, and out and err hold its stdout and stderr decoded as UTF-8 (both empty after a
// timeout).
struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

} // namespace

// Each test function fills the database in-process through the services, then runs the
// command-line program as a child process pointed at the same data directory, and inspects its
// exit code, streams and the files it leaves in the output folder.
class TestCliExport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new environment for every test function, so no database rows carry over between tests;
        // its data directory is what cli() hands to the child.
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_config = std::make_unique<QTemporaryDir>();
        m_out = std::make_unique<QTemporaryDir>();
        // Settings and output live in separate folders because several tests compare the output
        // folder's file list exactly, and settings written for the child must not show up there.
        QVERIFY(m_config->isValid() && m_out->isValid());
        db::init_db();
    }
    void cleanup()
    {
        // Released in reverse order of creation; resetting a QTemporaryDir deletes the folder
        // together with whatever the child wrote into it.
        m_out.reset();
        m_config.reset();
        m_env.reset();
    }

    void kitchen_sheet()
    {
        prepare_day();
        // Writes the person's name into the child's settings file; the signature line checked
        // below must carry it.
        set_child_facility(QStringLiteral("Anna Łęcka"));
        const QString path = out(QStringLiteral("Rozpiska.pdf"));
        const CliRun run = cli({QStringLiteral("export"), QStringLiteral("kitchen"), DATE, path});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QVERIFY(testing::is_pdf_file(path));
        // The PDF signature check above still runs without the text tools; only the content checks
        // are skipped.
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString text = testing::pdf_text(path);
        // "2 700 g" is the oats correction, stored as "2700 g" but printed here with a thousands
        // space.
        for (const QString& expected : {QStringLiteral("ŚNIADANIE - NIEDZIELA"), QStringLiteral("Płatki owsiane"),
                                        QStringLiteral("Ziemniaki młode"), QStringLiteral("2 700 g"),
                                        QStringLiteral("Sporządził(a): Anna Łęcka")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void warehouse_sheet_replaces_existing_file()
    {
        prepare_day();
        const QString path = out(QStringLiteral("Magazyn.pdf"));
        {
            // A non-PDF file is planted at the target first, so a passing is_pdf_file check proves
            // it was replaced and not left as it was.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("stary plik");
        }
        const CliRun run = cli({QStringLiteral("export"), QStringLiteral("warehouse"), DATE, path});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QVERIFY(testing::is_pdf_file(path));
        // Only the one name may remain: no temporary or backup file beside the replaced document.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Magazyn.pdf")});
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString text = testing::pdf_text(path);
        // 2 703 is the sum of the numbers of both corrections, 2700 from the oats and 3 from the
        // potatoes, with their units ignored.
        QVERIFY2(text.contains(QStringLiteral("SUMA PO KOREKCIE 2 703")), qPrintable(text));
        // Corrections print as they were typed.
        const QString flow = testing::pdf_flow_text(path);
        // The optional space tolerates text extraction that joins the number and its unit; the
        // number itself must appear without a thousands space.
        QVERIFY2(flow.contains(QRegularExpression(QStringLiteral("Płatki owsiane 2700 ?g"))), qPrintable(flow));
        QVERIFY2(flow.contains(QRegularExpression(QStringLiteral("Ziemniaki młode 3 ?l"))), qPrintable(flow));
    }

    void ward_menus()
    {
        prepare_day();
        // This nested folder does not exist yet, but the export succeeds and the files are listed
        // from it, so the menus export creates missing folders, unlike the single-file exports
        // that fail with "nie istnieje".
        const QString folder = out(QStringLiteral("jadlospisy/nowe"));
        const CliRun run = cli({QStringLiteral("export"), QStringLiteral("menus"), DATE, folder});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        // One file per diet, listed by name; the diet "A/B: C" becomes "A_B_ C", with slash and
        // colon turned into underscores and the space kept. The caregivers diet, with a zero
        // census and no plan, gets no file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("Jadlospis_A_B_ C_2026-05-04.pdf"), QStringLiteral("Jadlospis_KPZ_2026-05-04.pdf")}));
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString kpz = testing::pdf_text(QDir(folder).filePath(QStringLiteral("Jadlospis_KPZ_2026-05-04.pdf")));
        for (const QString& expected : {QStringLiteral("JADŁOSPIS KPZ"), QStringLiteral("04.05.2026 poniedziałek"),
                                        QStringLiteral("Zupa ogórkowa"), QStringLiteral("Płatki owsiane 40g"),
                                        QStringLiteral("Wartości odżywcze"), QStringLiteral("P01 10–18 lat")}) {
            // Compared case-insensitively, so the wording is pinned but not its capitalisation.
            QVERIFY2(kpz.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral("\n") + kpz));
        }
        QVERIFY(!kpz.contains(QStringLiteral("Opiekunowie")));
        const QString other = testing::pdf_text(QDir(folder).filePath(QStringLiteral("Jadlospis_A_B_ C_2026-05-04.pdf")));
        // The heading keeps the raw diet name, slash and colon intact, even though the file name
        // had them replaced.
        QVERIFY2(other.contains(QStringLiteral("JADŁOSPIS A/B: C")), qPrintable(other));
    }

    void supplier_order_as_pdf()
    {
        prepare_day();
        set_child_facility(QStringLiteral("Anna Łęcka"));
        const QString path = out(QStringLiteral("Zamowienia.pdf"));
        const CliRun run = cli({QStringLiteral("export"), QStringLiteral("orders"), DATE, path});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QVERIFY(testing::is_pdf_file(path));
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString text = testing::pdf_flow_text(path);
        for (const QString& expected : {QStringLiteral("ZAMÓWIENIA"), QStringLiteral("04.05.2026 poniedziałek"),
                                        QStringLiteral("NABIAŁ"), QStringLiteral("BEZ KATEGORII"),
                                        QStringLiteral("Płatki owsiane"), QStringLiteral("Ziemniaki młode"),
                                        QStringLiteral("2 700 g"), QStringLiteral("Sporządził(a): Anna Łęcka")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void supplier_order_as_csv()
    {
        prepare_day();
        // An upper-case ".CSV" extension still yields CSV, while ".pdf" in the previous test
        // yields a PDF.
        const QString path = out(QStringLiteral("Zamowienia.CSV"));
        const CliRun run = cli({QStringLiteral("export"), QStringLiteral("orders"), DATE, path});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with a UTF-8 byte order mark; the rest is split on CRLF, and the
        // trailing empty string in the expected list is what split leaves after the final CRLF.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The potato line adds the second ward's 200 g × 5 = 1 000 g to the 3 l correction, and a
        // product saved with no code and no category shows an empty Kod and "BEZ KATEGORII".
        QCOMPARE(QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n")),
                 (QStringList{QStringLiteral("Data;Kategoria;Produkt;Kod;Ilość"),
                              QStringLiteral("2026-05-04;NABIAŁ;Płatki owsiane;PL-7;2 700 g"),
                              QStringLiteral("2026-05-04;BEZ KATEGORII;Ziemniaki młode;;1 000 g + 3 l"),
                              QString()}));
        // Only the CSV itself remains in the output folder.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Zamowienia.CSV")});
    }

    void bad_input_data()
    {
        // "@out" at the start of an argument is replaced with the test's output folder in
        // bad_input; the message column holds a fragment that stderr must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing arguments") << QStringList{"export", "kitchen", "2026-05-04"} << "wymaga trzech argumentów";
        QTest::newRow("unknown document") << QStringList{"export", "zamowienia", "2026-05-04", "@out/x.pdf"} << "Nieznany rodzaj dokumentu";
        QTest::newRow("bad date") << QStringList{"export", "kitchen", "04.05.2026", "@out/x.pdf"} << "Nieprawidłowa data";
        QTest::newRow("impossible date") << QStringList{"export", "warehouse", "2026-02-30", "@out/x.pdf"} << "Nieprawidłowa data";
        QTest::newRow("missing folder") << QStringList{"export", "kitchen", "2026-05-04", "@out/brak/x.pdf"} << "nie istnieje";
        // A later day with nothing saved, so each document type must report its own kind of
        // emptiness.
        QTest::newRow("day without kitchen lines") << QStringList{"export", "kitchen", "2026-05-10", "@out/x.pdf"}
                                                   << "nie ma produktów do przekazania kuchni";
        QTest::newRow("day without corrections") << QStringList{"export", "warehouse", "2026-05-10", "@out/x.pdf"}
                                                 << "nie ma korekt magazynowych";
        QTest::newRow("day without orders") << QStringList{"export", "orders", "2026-05-10", "@out/x.csv"}
                                            << "nie ma produktów do zamówienia";
        QTest::newRow("orders into a missing folder") << QStringList{"export", "orders", "2026-05-04", "@out/brak/x.csv"}
                                                      << "nie istnieje";
        QTest::newRow("day without diets") << QStringList{"export", "menus", "2026-05-10", "@out/menu"} << "Brak diet";
    }
    void bad_input()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The fixture day is prepared for every row, so failures for the empty day come from that
        // day having no data, not from an empty database.
        prepare_day();
        for (QString& argument : arguments) {
            argument.replace(QStringLiteral("@out"), m_out->path());
        }
        const CliRun run = cli(arguments);
        QVERIFY(run.exit_code != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Errors go to stderr only; stdout must stay empty.
        QVERIFY(run.out.isEmpty());
        // Nothing written, not even a partial or temporary file.
        const QStringList left = QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
        QVERIFY(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

private:
    // Only builds the path and never creates it, so tests can name folders that do not exist.
    QString out(const QString& relative) const { return QDir(m_out->path()).filePath(relative); }

    // The child reads its preferences from XDG_CONFIG_HOME.
    void set_child_facility(const QString& dietitian)
    {
        // The settings file sits under the temporary config folder that cli() passes as
        // XDG_CONFIG_HOME; sync() forces the write to disk before the child starts and reads it.
        QSettings store(QDir(m_config->path()).filePath(QStringLiteral("Vantorelle/Vantorelle.conf")), QSettings::IniFormat);
        store.setValue(QStringLiteral("facility/dietitian"), dietitian);
        store.setValue(QStringLiteral("facility/name"), QStringLiteral("Szpital Wojewódzki"));
        store.sync();
    }

    CliRun cli(const QStringList& arguments) const
    {
        QProcess process;
        // Starts from the parent's environment and overrides three entries: the data directory
        // shared with prepare_day, the config home written by set_child_facility, and the
        // offscreen platform so no display is needed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTORELLE_DATA_DIR"), m_env->dataDir());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        // The executable path is a compile-time string literal.
        process.start(QStringLiteral(VANTORELLE_CLI_PATH), arguments);
        CliRun run;
        // Two minutes at most; on timeout the child is killed and waited for, so no process
        // outlives the test, and the default CliRun with exit code -1 is returned.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // A crash gives -1 instead of whatever exitCode() holds.
        run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Monday 2026-05-04 with two wards (one named with characters a file
    // name cannot hold), the caregivers diet, plans, texts and corrections.
    void prepare_day()
    {
        MenuService service;
        // The product service is built on the menu service's session, so both write through the
        // same one.
        ProductService products(&service.session());
        const Product oats = products.add_product({{QStringLiteral("name"), QStringLiteral("Płatki owsiane")},
                                                   {QStringLiteral("kcal"), 370.0},
                                                   {QStringLiteral("code"), QStringLiteral("PL-7")},
                                                   {QStringLiteral("order_category"), QStringLiteral("NABIAŁ")}});
        // No code and no order category, which the CSV shows as an empty Kod and "BEZ KATEGORII".
        const Product potatoes = products.add_product({{QStringLiteral("name"), QStringLiteral("Ziemniaki młode")}, {QStringLiteral("kcal"), 77.0}});
        const DietType kpz = service.add_diet_type(QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat"), {});
        const DietType other = service.add_diet_type(QStringLiteral("A/B: C"), QStringLiteral("Podstawowa"), {});
        // Saved into the day's census with zero counts.
        const DietType caregivers = service.get_or_create_caregivers_diet();
        // Breakfast counts with Sunday's census, dinner with Monday's.
        service.save_daily_census(QStringLiteral("2026-05-03"), CensusMap{{kpz.id, {10, 0}}, {other.id, {4, 0}}});
        service.save_daily_census(DATE, CensusMap{{kpz.id, {12, 0}}, {other.id, {5, 0}}, {caregivers.id, {0, 0}}});
        // The strings "r1" and "r2" reappear in the CorrectionKey entries below: a correction
        // binds to a meal, a product and that string together.
        service.save_daily_plan(DATE, kpz.id,
                                MealsMap{{MealTypeEnum::SNIADANIE, {PlanEntry{oats.id, 40.0, QStringLiteral("r1"), 1}}},
                                         {MealTypeEnum::OBIAD, {PlanEntry{potatoes.id, 225.0, QStringLiteral("r2"), 2}}}});
        service.save_daily_plan(DATE, other.id, MealsMap{{MealTypeEnum::OBIAD, {PlanEntry{potatoes.id, 200.0, QStringLiteral("r3"), 1}}}});
        service.save_menu_texts(DATE, kpz.id, {{MealTypeEnum::OBIAD, MenuText{QStringLiteral("Zupa ogórkowa"), QStringLiteral("Ziemniaki z koperkiem")}}});
        CorrectionsMap corrections;
        // A litre correction on a product planned in grams, which is why the potato total mixes
        // units as "1 000 g + 3 l".
        corrections.insert(CorrectionKey{MealTypeEnum::OBIAD, potatoes.id, QStringLiteral("r2")}, QStringLiteral("3 l"));
        corrections.insert(CorrectionKey{MealTypeEnum::SNIADANIE, oats.id, QStringLiteral("r1")}, QStringLiteral("2700 g"));
        service.save_corrections(DATE, corrections);
    }

    // Created in init() and destroyed in cleanup() for each test function.
    std::unique_ptr<testing::TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_out;
};

QTEST_GUILESS_MAIN(TestCliExport)
#include "test_cli_export.moc"
