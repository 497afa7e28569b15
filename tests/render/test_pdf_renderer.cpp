// HTML to PDF: page size and orientation, margins, Polish letters, escaped
// data, the kitchen and warehouse sheets on paper, and the safe replacement
// of files (a complete new file or nothing).

#include "core/documents/ward_menu_html.h"
#include "core/shell/app_config.h"
#include "render/pdf_renderer.h"
#include "support/docs/day_fixtures.h"
#include "support/docs/pdf_tools.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vantorelle;

namespace {

const QString POLISH = QStringLiteral("Zażółć gęślą jaźń ĄĘŁŻŹĆŃÓŚ");

QString simple_html()
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><style>body { font-family: 'Segoe UI', Arial, sans-serif; }"
                          "</style></head><body><p>Pierwsze słowo</p><p>%1</p><table width=\"100%\" border=\"1\">"
                          "<tr><td>1 234,5 g</td><td>Śniadanie</td></tr></table></body></html>")
        .arg(POLISH);
}

// Keeps a produced document for a look when VANTORELLE_DOCS_PREVIEW_DIR is set.
void keep_for_preview(const QString& path, const QString& name)
{
    const QString dir = qEnvironmentVariable("VANTORELLE_DOCS_PREVIEW_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QFile::remove(QDir(dir).filePath(name));
        QFile::copy(path, QDir(dir).filePath(name));
    }
}

QStringList entries_of(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPdfRenderer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<testing::TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }
    void cleanup()
    {
        m_out.reset();
        m_env.reset();
    }

    void page_layout_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("compact");
        QTest::newRow("portrait, default margins") << false << false;
        QTest::newRow("landscape, default margins") << true << false;
        QTest::newRow("portrait, compact margins") << false << true;
        QTest::newRow("landscape, compact margins") << true << true;
    }
    void page_layout()
    {
        QFETCH(bool, landscape);
        QFETCH(bool, compact);
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("strona.pdf"));
        QVERIFY(render::render_html_to_pdf(simple_html(), path, landscape, compact));
        QVERIFY(testing::is_pdf_file(path));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value());
        // A4 is 595 x 842 points.
        const QSizeF expected = landscape ? QSizeF(842, 595) : QSizeF(595, 842);
        QVERIFY2(std::abs(size->width() - expected.width()) < 2 && std::abs(size->height() - expected.height()) < 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(size->width()).arg(size->height())));
        const QString text = testing::pdf_text(path);
        QVERIFY2(text.contains(POLISH), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("1 234,5 g")));
    }

    void compact_margins_start_closer_to_the_edge()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString roomy = QDir(m_out->path()).filePath(QStringLiteral("roomy.pdf"));
        const QString compact = QDir(m_out->path()).filePath(QStringLiteral("compact.pdf"));
        QVERIFY(render::render_html_to_pdf(simple_html(), roomy, false, false));
        QVERIFY(render::render_html_to_pdf(simple_html(), compact, false, true));
        const std::optional<double> roomy_left = testing::pdf_first_word_left(roomy);
        const std::optional<double> compact_left = testing::pdf_first_word_left(compact);
        QVERIFY(roomy_left.has_value() && compact_left.has_value());
        // The default layout adds a 2 cm document margin (about 57 pt) to the page margin.
        QVERIFY2(*compact_left + 40 < *roomy_left, qPrintable(QStringLiteral("%1 vs %2").arg(*compact_left).arg(*roomy_left)));
    }

    void data_markup_prints_as_text()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const QString attack = QStringLiteral("<img src=\"file:///etc/passwd\">");
        const documents::WardDiets diets{{1, QStringLiteral("Dieta <b>łatwa</b>")}};
        const QMap<qint64, MenuTextsMap> texts{{1, {{MealTypeEnum::OBIAD, {QStringLiteral("Gulasz"), attack}}}}};
        const QString html = documents::build_ward_html(QStringLiteral("Oddział <i>B</i>"), QStringLiteral("2026-05-04"),
                                                        diets, texts, {}, true);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("menu.pdf"));
        QVERIFY(render::render_html_to_pdf(html, path));
        const QString text = testing::pdf_text(path);
        QVERIFY2(text.contains(attack), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("JADŁOSPIS Oddział <i>B</i>")));
        QVERIFY(!text.contains(QStringLiteral("root:")));
    }

    void ward_menu_on_paper()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Wojewódzki Szpital Specjalistyczny")},
                                  {QStringLiteral("address"), QStringLiteral("ul. Medyczna 1, 00-001 Łódź")},
                                  {QStringLiteral("unit"), QStringLiteral("Dział Żywienia")},
                                  {QStringLiteral("dietitian"), QStringLiteral("Anna Łęcka")}});
        const documents::WardDiets diets{{1, QStringLiteral("P01 10–18 lat")}, {2, QStringLiteral("P02")}, {3, QStringLiteral("Łatwostrawna")}};
        QMap<qint64, MenuTextsMap> texts;
        QMap<qint64, GroupedPlan> products;
        QMap<qint64, DayNutrition> nutrition;
        for (const auto& diet : diets) {
            texts[diet.first][MealTypeEnum::SNIADANIE] = {QStringLiteral("Owsianka z jabłkiem"), QStringLiteral("Płatki owsiane na mleku, jabłko, herbata")};
            texts[diet.first][MealTypeEnum::OBIAD] = {QStringLiteral("Żurek z jajkiem"),
                                                     QStringLiteral("Pierś z kurczaka duszona %1, ziemniaki, surówka").arg(diet.first)};
            products[diet.first][MealTypeEnum::SNIADANIE] = {{QStringLiteral("Płatki owsiane"), 40.0}, {QStringLiteral("Mleko 2%"), 250.0}};
            products[diet.first][MealTypeEnum::OBIAD] = {{QStringLiteral("Ziemniaki"), 250.0}, {QStringLiteral("Masło"), 12.5}};
            nutrition[diet.first] = {{QStringLiteral("kcal"), 2038.178 + static_cast<double>(diet.first)}};
        }
        const QList<NutritionRow> rows{{QStringLiteral("kcal"), QStringLiteral("Energia [kcal]")}};
        const QString html = documents::build_ward_html(QStringLiteral("KPZ"), QStringLiteral("2026-05-04"), diets, texts,
                                                        products, true, nutrition, true, rows);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Jadlospis_KPZ_2026-05-04.pdf"));
        QVERIFY(render::render_html_to_pdf(html, path, true, false));
        keep_for_preview(path, QStringLiteral("ward_menu.pdf"));
        const QString text = testing::pdf_flow_text(path);
        for (const QString& expected :
             {QStringLiteral("Wojewódzki Szpital Specjalistyczny"), QStringLiteral("Dział Żywienia · ul. Medyczna 1, 00-001 Łódź"),
              QStringLiteral("JADŁOSPIS KPZ"), QStringLiteral("04.05.2026 poniedziałek"), QStringLiteral("Żurek z jajkiem"),
              QStringLiteral("Płatki owsiane 40g, Mleko 2% 250g"), QStringLiteral("Ziemniaki 250g, Masło 12.5g"),
              QStringLiteral("Wartości odżywcze"), QStringLiteral("2039,18"), QStringLiteral("2041,18"),
              QStringLiteral("Sporządził(a): Anna Łęcka"), QStringLiteral("data i podpis")}) {
            QVERIFY2(text.contains(expected, Qt::CaseInsensitive), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void kitchen_sheet_on_paper_data()
    {
        QTest::addColumn<QString>("dietitian");
        QTest::newRow("signed") << QStringLiteral("Anna Łęcka");
        QTest::newRow("without responsible person") << QString();
    }
    void kitchen_sheet_on_paper()
    {
        QFETCH(QString, dietitian);
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        app_config::set_facility({{QStringLiteral("name"), QStringLiteral("Szpital Wojewódzki")},
                                  {QStringLiteral("dietitian"), dietitian}});
        const DayResult day = testing::small_kitchen_day();
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Rozpiska_Kuchnia_2026-05-04.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        keep_for_preview(path, QStringLiteral("kitchen_small.pdf"));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value() && size->width() > size->height()); // landscape
        const QString text = testing::pdf_text(path);
        for (const QString& expected : {QStringLiteral("04.05.2026 poniedziałek"), QStringLiteral("PONIEDZIAŁEK"),
                                        QStringLiteral("ŚNIADANIE - NIEDZIELA"), QStringLiteral("Płatki owsiane"),
                                        QStringLiteral("Ziemniaki <młode>"), QStringLiteral("2 700 g"),
                                        QStringLiteral("12345,7 g"), QStringLiteral("2 l + 1 500 g"),
                                        QStringLiteral("19 pacjentów"), QStringLiteral("NAZWA MATERIAŁU")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
        QCOMPARE(text.contains(QStringLiteral("Sporządził(a): Anna Łęcka")), !dietitian.isEmpty());
        QCOMPARE(text.contains(QStringLiteral("data i podpis")), !dietitian.isEmpty());
        QVERIFY(!text.contains(QStringLiteral("Szpital Wojewódzki")));
    }

    void warehouse_sheet_on_paper()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        DayResult day;
        day.warehouse = {testing::warehouse_entry(QStringLiteral("Mleko 3,2%"), QStringLiteral("3 l")),
                         testing::warehouse_entry(QStringLiteral("Mąka pszenna typ 450"), QStringLiteral("2,5 kg")),
                         testing::warehouse_entry(QStringLiteral("Śmietana 18%"), QStringLiteral("500 g"))};
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Magazyn_2026-05-04.pdf"));
        QVERIFY(render::render_warehouse_pdf(day, QStringLiteral("2026-05-04"), path));
        keep_for_preview(path, QStringLiteral("warehouse_small.pdf"));
        const std::optional<QSizeF> size = testing::pdf_page_size(path);
        QVERIFY(size.has_value() && size->width() < size->height()); // portrait
        const QString text = testing::pdf_text(path);
        for (const QString& expected : {QStringLiteral("MAGAZYN"), QStringLiteral("04.05.2026 poniedziałek"),
                                        QStringLiteral("Mąka pszenna typ 450"), QStringLiteral("Śmietana 18%"),
                                        QStringLiteral("2,5 kg"), QStringLiteral("SUMA PO KOREKCIE 505,5")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
        }
    }

    void large_kitchen_sheet_spreads_over_pages()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        const DayResult day = testing::large_day(14, 60);
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("kitchen_large.pdf"));
        QVERIFY(render::render_kitchen_pdf(day, day.date, path));
        keep_for_preview(path, QStringLiteral("kitchen_large.pdf"));
        QVERIFY(testing::pdf_page_count(path) >= 2);
        const QString text = testing::pdf_flow_text(path);
        // Every line made it to paper, the first and the last included.
        for (const KitchenLine& line : day.kitchen) {
            QVERIFY2(text.contains(line.name + QLatin1Char(' ')), qPrintable(line.name));
        }
        // The table head repeats on every page.
        QCOMPARE(text.count(QStringLiteral("NAZWA MATERIAŁU")), testing::pdf_page_count(path));
    }

    void wide_table_keeps_words_whole()
    {
        if (!testing::poppler_available()) {
            QSKIP("pdftotext/pdfinfo are not installed");
        }
        // 40 columns of long words cannot fit an A4 width at this size: the
        // print shrinks instead of splitting the words into letters.
        QString html = QStringLiteral("<html><body><table width=\"100%\" border=\"1\" cellspacing=\"0\"><tr>");
        for (int i = 0; i < 40; ++i) {
            html += QStringLiteral("<td width=\"2.5%\" style=\"font-size: 8pt;\">Wykupione pracownicy</td>");
        }
        html += QStringLiteral("</tr></table></body></html>");
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("szeroka.pdf"));
        QVERIFY(render::render_html_to_pdf(html, path, true, true));
        const QString text = testing::pdf_text(path);
        QVERIFY2(text.count(QStringLiteral("Wykupione")) == 40, qPrintable(text));
        QVERIFY2(text.count(QStringLiteral("pracownicy")) == 40, qPrintable(text));
    }

    void existing_file_is_replaced_by_a_new_one()
    {
        const QString path = QDir(m_out->path()).filePath(QStringLiteral("Magazyn.pdf"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("stara zawartość");
        }
        // A reader that has the old file open keeps seeing the old file: the
        // new document arrives by rename, never by overwriting in place.
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QVERIFY(render::render_html_to_pdf(simple_html(), path));
        QCOMPARE(reader.readAll(), QByteArray("stara zawartość"));
        QVERIFY(testing::is_pdf_file(path));
        QCOMPARE(entries_of(m_out->path()), QStringList{QStringLiteral("Magazyn.pdf")});
#ifdef Q_OS_UNIX
        // A replaced document keeps the permissions it had; a new one is not private.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(render::render_html_to_pdf(simple_html(), path));
        const QFile::Permissions kept = QFile::permissions(path);
        QVERIFY(kept.testFlag(QFile::ReadGroup));
        QVERIFY(!kept.testFlag(QFile::ReadOther));
        const QString fresh = QDir(m_out->path()).filePath(QStringLiteral("nowy.pdf"));
        QVERIFY(render::render_html_to_pdf(simple_html(), fresh));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const QFile::Permissions created = QFile::permissions(fresh);
        QCOMPARE(created.testFlag(QFile::ReadOther), (mask & S_IROTH) == 0);
        QCOMPARE(created.testFlag(QFile::ReadGroup), (mask & S_IRGRP) == 0);
#endif
    }

    void unwritable_target_leaves_nothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("folder missing") << QStringLiteral("brak/plik.pdf") << QStringLiteral("nie istnieje");
        QTest::newRow("folder is a file") << QStringLiteral("zwykly.txt/plik.pdf") << QStringLiteral("nie istnieje");
        QTest::newRow("target is a folder") << QStringLiteral("katalog") << QStringLiteral("jest folderem");
    }
    void unwritable_target_leaves_nothing()
    {
        QFETCH(QString, relative);
        QFETCH(QString, fragment);
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("katalog")));
        {
            QFile plain(QDir(m_out->path()).filePath(QStringLiteral("zwykly.txt")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("x");
        }
        const QStringList before = entries_of(m_out->path());
        const QString path = QDir(m_out->path()).filePath(relative);
        try {
            render::render_html_to_pdf(simple_html(), path);
            QFAIL("rendering to an unwritable path succeeded");
        } catch (const PdfRenderError& error) {
            QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
        QCOMPARE(entries_of(m_out->path()), before);
        QVERIFY(entries_of(QDir(m_out->path()).filePath(QStringLiteral("katalog"))).isEmpty());
    }

    void empty_path_is_refused()
    {
        QVERIFY_THROWS_EXCEPTION(PdfRenderError, render::render_html_to_pdf(simple_html(), QStringLiteral("  ")));
    }

private:
    std::unique_ptr<testing::TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_out;
};

QTEST_MAIN(TestPdfRenderer)
#include "test_pdf_renderer.moc"
