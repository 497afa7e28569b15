// demo-data: fills the user's database with a demonstration hospital (wards,
// diets, the sample product catalogue and two weeks of planned days), all
// through the planning services. An existing database is left alone unless
// --force is given.

#include "cli/cli_command.h"
#include "cli/demo_data.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/product_import.h"
#include "core/services/service_error.h"
#include "core/shell/paths.h"

#include <QDate>
#include <QDir>

#include <exception>

namespace vantorelle::cli {

namespace {

// Checks the arguments first. It then looks for the sample catalogue before it touches the
// database, so a missing asset changes nothing. Next it creates or upgrades the database, refuses
// when data is already there, and otherwise seeds and prints the summary. Exit codes: 2 for a bad
// argument, 1 for any failure or a refusal, 0 after seeding.
int run_demo_data(const QStringList& args)
{
    bool force = false;
    // Only --force is accepted, and it may be repeated. Any other argument stops the command
    // before the database is opened.
    for (const QString& arg : args) {
        if (arg == QLatin1String("--force")) {
            force = true;
        } else {
            print_err(QStringLiteral("Nieznany argument: %1. Użycie: vantorelle-cli demo-data [--force].").arg(arg));
            return 2;
        }
    }
    try {
        const QString catalogue = demo_data::sample_catalogue_path();
        // An empty path means that none of the catalogue's candidate locations holds the file.
        if (catalogue.isEmpty()) {
            print_err(QStringLiteral("Nie znaleziono przykładowego katalogu produktów (assets/sample/produkty.csv)."));
            return 1;
        }
        const QString path = db::db_file_path();
        // The schema must exist before existing_data and the seeding query diets and products
        // through the services.
        db::init_db(path);
        const demo_data::ExistingData existing = demo_data::existing_data();
        // Either a diet or a product is enough to refuse. With --force, seeding still runs, and it
        // reuses a diet that has the same ward and name instead of adding a second one.
        if ((existing.diets > 0 || existing.products > 0) && !force) {
            print_err(QStringLiteral("Baza danych %1 zawiera już dane (diety: %2, produkty: %3); nic nie zmieniono. "
                                     "Aby mimo to dopisać dane demonstracyjne, użyj opcji --force.")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(existing.diets)
                          .arg(existing.products));
            return 1;
        }
        // Today's date anchors the seeded span. It runs from seven days before to seven days
        // after, so the same run on another day plans other dates.
        const demo_data::DemoSummary summary = demo_data::seed_demo_data(catalogue, QDate::currentDate());
        print_out(QStringLiteral("Utworzono dane demonstracyjne w bazie %1.").arg(QDir::toNativeSeparators(path)));
        print_out(QStringLiteral("Oddziały: %1, diety oddziałowe: %2, diety indywidualne: %3.")
                      .arg(summary.wards)
                      .arg(summary.ward_diets)
                      .arg(summary.individual_diets));
        print_out(QStringLiteral("Produkty: dodano %1, zaktualizowano %2.").arg(summary.products_added).arg(summary.products_updated));
        print_out(QStringLiteral("Dni z planem: %1 (od %2 do %3).").arg(summary.days).arg(summary.first_date, summary.last_date));
        print_out(QStringLiteral("Wpisy obsady: %1, pozycje planu: %2, teksty jadłospisu: %3, korekty magazynowe: %4.")
                      .arg(summary.census_entries)
                      .arg(summary.plan_entries)
                      .arg(summary.menu_texts)
                      .arg(summary.corrections));
        return 0;
    } catch (const DemoDataError& error) {
        print_err(error.message());
    } catch (const ProductImportError& error) {
        print_err(error.message());
    } catch (const ServiceError& error) {
        print_err(error.message());
    } catch (const db::DatabaseError& error) {
        print_err(error.message());
    } catch (const paths::DataDirectoryError& error) {
        print_err(error.message());
    } catch (const std::exception& error) {
        print_err(QStringLiteral("Nie udało się utworzyć danych demonstracyjnych: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

// The registration object adds the command to the command list when it is constructed, so the file
// needs no other hook.
const CliCommandRegistration registration{CliCommand{
    QStringLiteral("demo-data"),
    QStringLiteral("demo-data [--force]"),
    QStringLiteral("Wypełnia bazę danymi demonstracyjnymi: oddziały, diety z normami, katalog produktów i plany na dwa tygodnie."),
    run_demo_data,
}};

} // namespace

} // namespace vantorelle::cli
