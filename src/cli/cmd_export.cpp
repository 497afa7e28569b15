// export: writes the day's printed documents from the user's database
// without the interface: the kitchen sheet, the warehouse sheet, the
// supplier order (PDF, or CSV for a .csv path), or one menu per ward.

#include "cli/cli_command.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/documents/document_export.h"
#include "core/documents/orders_document.h"
#include "core/documents/polish_dates.h"
#include "core/operations/daily_operations_service.h"
#include "core/services/menu_service.h"
#include "core/services/service_error.h"
#include "render/pdf_renderer.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace vantorelle::cli {

namespace {

// One text serves both the error output of usage_error and the help line of the registration, so
// the two always read the same.
const QString USAGE = QStringLiteral(
    "export kitchen|warehouse RRRR-MM-DD PLIK.pdf | export orders RRRR-MM-DD PLIK.pdf|PLIK.csv | "
    "export menus RRRR-MM-DD FOLDER");

// Prints the specific problem, then the usage line, and returns the usage exit code 2 for
// run_export to pass on.
int usage_error(const QString& message)
{
    print_err(message);
    print_err(QStringLiteral("Użycie: vantorelle-cli %1").arg(USAGE));
    return 2;
}

// Called only for kitchen, orders or warehouse, which run_export has already checked. Any kind
// other than kitchen or orders therefore takes the warehouse branch. The day is computed once, and
// the matching section decides whether a file is written at all.
int export_sheet(const QString& kind, const QString& date, const QString& path)
{
    db::Session session(db::db_file_path());
    DailyOperationsService service(&session);
    const DayResult result = service.compute_day(date);
    if (kind == QLatin1String("kitchen")) {
        // An empty section returns 1 without creating a file, so no blank document is left at the
        // path.
        if (result.kitchen.empty()) {
            print_err(QStringLiteral("Na wybrany dzień nie ma produktów do przekazania kuchni."));
            return 1;
        }
        render::render_kitchen_pdf(result, date, path);
    } else if (kind == QLatin1String("orders")) {
        if (result.orders.empty()) {
            print_err(QStringLiteral("Na wybrany dzień nie ma produktów do zamówienia."));
            return 1;
        }
        // A .csv path asks for the sheet Polish Excel opens; anything else is the PDF.
        if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            documents::write_orders_csv(result, date, path);
        } else {
            render::render_orders_pdf(result, date, path);
        }
    } else {
        if (result.warehouse.empty()) {
            print_err(QStringLiteral("Na wybrany dzień nie ma korekt magazynowych do wyeksportowania."));
            return 1;
        }
        render::render_warehouse_pdf(result, date, path);
    }
    // The path may be relative to the working directory. Printing it absolute tells a script
    // exactly where the file went.
    print_out(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return 0;
}

int export_menus(const QString& date, const QString& folder)
{
    // Opens its own session on the same database file that run_export has just initialised.
    db::Session session(db::db_file_path());
    MenuService service(&session);
    // Builds one document per ward for the date. The list is empty when no diet has a census or a
    // plan that day.
    const QList<documents::WardMenuDocument> menus = documents::build_day_ward_menus(service, date);
    if (menus.isEmpty()) {
        print_err(QStringLiteral("Brak diet z census lub planem dla tego dnia."));
        return 1;
    }
    QDir dir(folder);
    // A missing folder is created with all its parents. An existing folder is used as is, and any
    // same-named files in it are written over by the renderer.
    if (!dir.exists() && !QDir().mkpath(folder)) {
        print_err(QStringLiteral("Nie można utworzyć folderu „%1”.").arg(QDir::toNativeSeparators(folder)));
        return 1;
    }
    for (const documents::WardMenuDocument& menu : menus) {
        // Each document supplies its own file name, which is resolved inside the chosen folder.
        const QString path = dir.absoluteFilePath(menu.file_name);
        try {
            render::render_html_to_pdf(menu.html, path, menu.landscape, false);
        } catch (const PdfRenderError& error) {
            // Menus already written stay; the rest are not attempted.
            print_err(QStringLiteral("Nie udało się zapisać pliku dla oddziału %1:\n%2").arg(menu.ward_name, error.message()));
            return 1;
        }
        print_out(QDir::toNativeSeparators(path));
    }
    return 0;
}

int run_export(const QStringList& args)
{
    // The checks run in a fixed order: argument count, document kind, date format, then a
    // non-blank target. All of them finish before the database is opened, and each failure returns
    // 2 through usage_error.
    if (args.size() != 3) {
        return usage_error(QStringLiteral("Polecenie export wymaga trzech argumentów."));
    }
    const QString kind = args.at(0);
    const QString date = args.at(1);
    const QString target = args.at(2);
    if (kind != QLatin1String("kitchen") && kind != QLatin1String("warehouse") && kind != QLatin1String("orders") &&
        kind != QLatin1String("menus")) {
        return usage_error(
            QStringLiteral("Nieznany rodzaj dokumentu „%1”: dozwolone są kitchen, warehouse, orders i menus.").arg(kind));
    }
    // parse_iso_date only validates here. The date goes on as the original text, so later steps
    // receive exactly what the user typed.
    if (!documents::parse_iso_date(date).has_value()) {
        return usage_error(QStringLiteral("Nieprawidłowa data „%1”: oczekiwano RRRR-MM-DD.").arg(date));
    }
    if (target.trimmed().isEmpty()) {
        return usage_error(QStringLiteral("Nie podano ścieżki wyniku."));
    }
    try {
        // Brings the schema up to date before either export opens a session, as the application
        // does at start-up.
        db::init_db(db::db_file_path());
        if (kind == QLatin1String("menus")) {
            return export_menus(date, target);
        }
        return export_sheet(kind, date, target);
    } catch (const PdfRenderError& error) {
        print_err(QStringLiteral("Nie udało się utworzyć pliku PDF:\n%1").arg(error.message()));
    } catch (const documents::OrdersExportError& error) {
        print_err(QStringLiteral("Nie udało się zapisać pliku CSV:\n%1").arg(error.message()));
    } catch (const ServiceError& error) {
        print_err(error.message());
    } catch (const db::DatabaseError& error) {
        print_err(QStringLiteral("Błąd bazy danych: %1").arg(error.message()));
    } catch (const std::exception& error) {
        print_err(QStringLiteral("Nie udało się wyeksportować dokumentu: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("export"),
    USAGE,
    QStringLiteral("Zapisuje rozpiskę dla kuchni, wydanie magazynowe, zamówienie (PDF lub CSV) lub jadłospisy oddziałów "
                   "wybranego dnia."),
    run_export,
}};

} // namespace

} // namespace vantorelle::cli
