// Kitchen sheet of a large day (40 diets, 150 planner rows) to PDF, against
// the floor of printing a plain HTML table with the same number of cells
// straight through Qt (one layout, Qt's own page breaks, no page planning
// of ours). The day goes through the real chain: database, compute_day,
// kitchen matrix, HTML, PDF. The last line reads "ratio: X.XX", the median
// kitchen time over the median floor time.
//
// Usage: bench_kitchen_pdf [--diets N] [--lines N] [--repeat N] [--keep DIR]

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/documents/kitchen_sheet_html.h"
#include "core/operations/daily_operations_service.h"
#include "core/operations/kitchen_matrix.h"
#include "core/services/menu_service.h"
#include "core/services/product_service.h"
#include "render/pdf_renderer.h"
#include "support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

using namespace vantorelle;

namespace {

// DATE is the day that is computed and rendered. PREVIOUS gets only the same census.
const QString DATE = QStringLiteral("2026-05-04");
const QString PREVIOUS = QStringLiteral("2026-05-03");

// Builds the day through the application services rather than raw SQL: products, diets, a census
// for both days, a plan per diet and corrections. Everything runs on the MenuService session.
void prepare_day(int diet_count, int line_count)
{
    MenuService service;
    ProductService products(&service.session());
    std::vector<qint64> product_ids;
    const QStringList names{QStringLiteral("Chleb pszenno-żytni"), QStringLiteral("Masło ekstra"), QStringLiteral("Ser żółty"),
                            QStringLiteral("Szynka gotowana"), QStringLiteral("Jabłka"), QStringLiteral("Ziemniaki"),
                            QStringLiteral("Mleko 2%"), QStringLiteral("Płatki owsiane"), QStringLiteral("Marchew"),
                            QStringLiteral("Filet z kurczaka"), QStringLiteral("Jogurt naturalny"), QStringLiteral("Kasza jęczmienna")};
    for (int i = 0; i < line_count; ++i) {
        // Names cycle through the twelve base names with a running number, e.g. i=12 gives the
        // first base name followed by 13. kcal rises by one per product.
        product_ids.push_back(products.add_product({{QStringLiteral("name"), QStringLiteral("%1 %2").arg(names.at(i % names.size())).arg(i + 1)},
                                                    {QStringLiteral("kcal"), 50.0 + i}}).id);
    }
    // Six diets of the core KPZ/ŻOLiM columns, the rest ward and individual diets.
    const std::vector<std::pair<QString, QString>> core{
        {QStringLiteral("KPZ"), QStringLiteral("P01 10–18 lat")}, {QStringLiteral("KPZ"), QStringLiteral("P01 4–9 lat")},
        {QStringLiteral("KPZ"), QStringLiteral("P01 2–3 lata")},  {QStringLiteral("KPZ"), QStringLiteral("P02")},
        {QStringLiteral("KPZ"), QStringLiteral("Opiekun")},        {QStringLiteral("ŻOLiM"), QStringLiteral("D03")}};
    const QStringList wards{QStringLiteral("Chirurgia"), QStringLiteral("Interna"), QStringLiteral("Neurologia"),
                            QStringLiteral("Kardiologia"), QStringLiteral("Pediatria"), QStringLiteral("Położnictwo")};
    std::vector<qint64> diet_ids;
    for (int d = 0; d < diet_count; ++d) {
        // The first six diets take the fixed pairs from core. After that, every index divisible by
        // 7 is added with the extra true argument (d = 7, 14, 21, ...), and ward names cycle by d
        // % 6.
        if (d < static_cast<int>(core.size())) {
            diet_ids.push_back(service.add_diet_type(core[static_cast<size_t>(d)].first, core[static_cast<size_t>(d)].second, {}).id);
        } else if (d % 7 == 0) {
            diet_ids.push_back(service.add_diet_type(wards.at(d % wards.size()), QStringLiteral("Pacjent %1").arg(d), {}, true).id);
        } else {
            diet_ids.push_back(service.add_diet_type(wards.at(d % wards.size()), QStringLiteral("Dieta %1").arg(d), {}).id);
        }
    }
    CensusMap census;
    for (size_t d = 0; d < diet_ids.size(); ++d) {
        // Both days get the same counts: 3 + d % 17 as the first count, and a second count of 4
        // for diet 0 only.
        census.insert(diet_ids[d], CensusCounts{3 + static_cast<int>(d % 17), d == 0 ? 4 : 0});
    }
    service.save_daily_census(PREVIOUS, census);
    service.save_daily_census(DATE, census);
    const std::vector<MealTypeEnum> meals(ALL_MEAL_TYPES.begin(), ALL_MEAL_TYPES.end());
    for (size_t d = 0; d < diet_ids.size(); ++d) {
        MealsMap plan;
        // Every meal is pushed first, so plan can be indexed by meal position below.
        for (MealTypeEnum meal : meals) {
            plan.push_back({meal, {}});
        }
        for (int i = 0; i < line_count; ++i) {
            // Skips about a third of the pairs: diet 0 leaves out rows 2, 5, 8, ... and diet 1
            // leaves out rows 1, 4, 7, ...
            if ((static_cast<int>(d) + i) % 3 == 2) {
                continue; // not every diet eats every product
            }
            // Rows split into six consecutive blocks by meal, e.g. with 150 lines, rows 0 to 24 go
            // to the first meal and rows 125 to 149 to the sixth. Amounts run from 10 to 250
            // grams.
            const size_t meal = static_cast<size_t>(i * 6 / line_count);
            plan[meal].second.push_back(PlanEntry{product_ids[static_cast<size_t>(i)], 10.0 * (1 + (i + static_cast<int>(d)) % 25),
                                                  QStringLiteral("row-%1").arg(i), i});
        }
        service.save_daily_plan(DATE, diet_ids[d], plan);
    }
    CorrectionsMap corrections;
    // Every fifth row gets a correction keyed by the same meal, product and row uid as its plan
    // row, e.g. i=5 reads "6,5 kg".
    for (int i = 0; i < line_count; i += 5) {
        corrections.insert(CorrectionKey{meals[static_cast<size_t>(i * 6 / line_count)], product_ids[static_cast<size_t>(i)],
                                         QStringLiteral("row-%1").arg(i)},
                           QStringLiteral("%1,5 kg").arg(1 + i % 9));
    }
    service.save_corrections(DATE, corrections);
}

// A plain table with the given number of rows and columns: the cost of the
// rich-text engine and the PDF writer alone.
QString plain_table(int rows, int columns)
{
    QString html = QStringLiteral("<html><body><table width=\"100%\" border=\"1\" cellspacing=\"0\">");
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            // Each cell holds only its running number, so the floor carries no styling or spans.
            html += QStringLiteral("<td>%1</td>").arg(r * columns + c);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

// The plain table printed the simplest way Qt offers, on the kitchen
// sheet's page: A4 landscape, the printable area, no document margin.
void print_plain(const QString& html, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    QTextDocument document;
    document.setDocumentMargin(0);
    // The printable area in points is converted to 96-dpi pixels (×96/72) for the document's page
    // size, e.g. a width of 800 pt becomes about 1067.
    const QRectF printable = printer.pageRect(QPrinter::Point);
    document.setPageSize(QSizeF(printable.width() * 96.0 / 72.0, printable.height() * 96.0 / 72.0));
    document.setHtml(html);
    document.print(&printer);
}

// Runs work repeat times and returns the upper middle time. Called with 1, it simply times a
// single run.
double median_ms(int repeat, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long peak_rss_kib()
{
    // getrusage reports ru_maxrss in kilobytes on Linux, hence the KiB label.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display, keeping any
    // platform already set. This must happen before QGuiApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    int diets = 40;
    int lines = 150;
    int repeat = 5;
    QString keep;
    const QStringList args = QCoreApplication::arguments();
    // Options are read as flag/value pairs, and a trailing flag without a value is ignored. Diets
    // and lines are clamped to at least 6, and repeat to at least 1.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--diets")) {
            diets = std::max(6, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--lines")) {
            lines = std::max(6, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--repeat")) {
            repeat = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--keep")) {
            keep = args[i + 1];
        }
    }

    testing::TestEnvironment environment;
    // The schema must exist in the test environment before prepare_day writes through the
    // services.
    db::init_db();
    QElapsedTimer setup;
    setup.start();
    prepare_day(diets, lines);
    std::printf("setup (database of %d diets, %d rows): %.0f ms\n", diets, lines, static_cast<double>(setup.elapsed()));

    DailyOperationsService service;
    DayResult result;
    // compute_day is timed repeat times. The result of the last run feeds the matrix, the HTML and
    // both PDF timings.
    const double compute = median_ms(repeat, [&] { result = service.compute_day(DATE); });
    const KitchenMatrix matrix = kitchen_matrix::build_kitchen_matrix(result);
    const int columns = static_cast<int>(matrix.columns.size());
    // Product rows plus one meal row per meal.
    int table_rows = static_cast<int>(matrix.rows.size());
    QString previous_meal;
    for (const MatrixRow& row : matrix.rows) {
        if (row.source.meal_name != previous_meal) {
            ++table_rows;
            previous_meal = row.source.meal_name;
        }
    }
    // The extra row of columns is the header, which is also why table_rows + 1 is printed and used
    // for the floor table.
    const int cells = table_rows * columns + columns;
    std::printf("day: %zu kitchen lines, %d columns, %d table rows, %d cells\n", result.kitchen.size(), columns, table_rows + 1, cells);

    QTemporaryDir out;
    const QString kitchen_path = QDir(out.path()).filePath(QStringLiteral("Rozpiska_Kuchnia.pdf"));
    const QString floor_path = QDir(out.path()).filePath(QStringLiteral("floor.pdf"));
    QString html;
    const double build = median_ms(repeat, [&] { html = documents::build_kitchen_html(result, DATE); });
    // The sheet and the floor in turn, so that a change in the machine's
    // speed hits both alike.
    const QString floor_html = plain_table(table_rows + 1, columns);
    std::vector<double> kitchen_times;
    std::vector<double> floor_times;
    for (int i = 0; i < repeat; ++i) {
        // Each median_ms(1, ...) call times one render. The samples are sorted after the loop, and
        // their middle entries become the medians.
        kitchen_times.push_back(median_ms(1, [&] { render::render_kitchen_pdf(result, DATE, kitchen_path); }));
        floor_times.push_back(median_ms(1, [&] { print_plain(floor_html, floor_path); }));
    }
    std::sort(kitchen_times.begin(), kitchen_times.end());
    std::sort(floor_times.begin(), floor_times.end());
    const double kitchen = kitchen_times[kitchen_times.size() / 2];
    const double floor = floor_times[floor_times.size() / 2];

    std::printf("median of %d runs:\n", repeat);
    std::printf("  compute_day                 %9.1f ms\n", compute);
    std::printf("  build_kitchen_html          %9.1f ms  (%lld characters)\n", build, static_cast<long long>(html.size()));
    std::printf("  render_kitchen_pdf          %9.1f ms  (%lld bytes; min %.1f, max %.1f)\n", kitchen,
                static_cast<long long>(QFileInfo(kitchen_path).size()), kitchen_times.front(), kitchen_times.back());
    std::printf("  floor: plain table, Qt      %9.1f ms  (%lld bytes, %lld characters of HTML; min %.1f, max %.1f)\n", floor,
                static_cast<long long>(QFileInfo(floor_path).size()), static_cast<long long>(floor_html.size()),
                floor_times.front(), floor_times.back());
    // A floor time of zero prints 0 instead of dividing.
    std::printf("  ratio kitchen / floor       %9.2f\n", floor > 0 ? kitchen / floor : 0.0);
    std::printf("peak resident memory: %ld KiB\n", peak_rss_kib());
    std::printf("ratio: %.2f\n", floor > 0 ? kitchen / floor : 0.0);
    // With --keep, copies both PDFs into the directory. Earlier copies are removed first because
    // QFile::copy does not overwrite an existing file.
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(QDir(keep).filePath(QStringLiteral("bench_kitchen.pdf")));
        QFile::copy(kitchen_path, QDir(keep).filePath(QStringLiteral("bench_kitchen.pdf")));
        QFile::remove(QDir(keep).filePath(QStringLiteral("bench_floor.pdf")));
        QFile::copy(floor_path, QDir(keep).filePath(QStringLiteral("bench_floor.pdf")));
    }
    return 0;
}
