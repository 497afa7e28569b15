// day: the day's operations (kitchen lines, warehouse issue, orders, census)
// computed from the user's database, as text or JSON.

#include "cli/cli_command.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/operations/daily_operations_service.h"
#include "core/operations/day_result_json.h"
#include "core/operations/kitchen_matrix.h"
#include "core/services/service_error.h"

#include <QDate>
#include <QJsonDocument>

#include <exception>

namespace vantorelle::cli {

namespace {

// Uses the service's own raw gram formatting, so the CLI totals read the same as the service's
// text.
QString grams(double value)
{
    return DailyOperationsService::_raw_grams_text(value);
}

// Prints a header with the total, patient and caregiver counts, then one indented line per ward.
// The diet list follows a dash only when it is non-empty; for example, ward "A" with 3 people and
// diets N and C prints "  A: 3 — N, C".
void print_census(const QString& title, const QString& date, const CensusOverview& overview)
{
    print_out(QStringLiteral("%1 (%2): %3 os. (pacjenci %4, wykupione pracownicy %5)")
                  .arg(title, date)
                  .arg(overview.total_people)
                  .arg(overview.patient_total)
                  .arg(overview.caregivers_total));
    for (const CensusWardEntry& entry : overview.entries) {
        const QString diets = entry.diets.isEmpty() ? QString() : QStringLiteral(" — ") + entry.diets.join(QStringLiteral(", "));
        print_out(QStringLiteral("  %1: %2%3").arg(entry.name).arg(entry.count).arg(diets));
    }
}

void print_summary(const DayResult& result)
{
    // Breakfasts use the previous date's census, so both dates are shown.
    print_out(QStringLiteral("Dzień %1 (śniadania liczone według spisu z dnia %2)").arg(result.date, result.previous_date));
    QStringList diets;
    for (const SelectedDiet& diet : result.selected_diets) {
        // trimmed() removes the leading space left when the ward name is empty.
        diets << QStringLiteral("%1 %2").arg(diet.ward_name, diet.diet_name).trimmed();
    }
    print_out(QStringLiteral("Wybrane diety (%1): %2")
                  .arg(result.selected_diets.size())
                  .arg(diets.isEmpty() ? QStringLiteral("brak") : diets.join(QStringLiteral(", "))));
    // The sections below are still printed without a plan, from whatever the result holds.
    if (!result.has_plan) {
        print_out(QStringLiteral("Brak planu na ten dzień."));
    }
    if (!result.missing_census_dates.isEmpty()) {
        print_out(QStringLiteral("Brak spisu osób w dniach: %1").arg(result.missing_census_dates.join(QStringLiteral(", "))));
    }
    print_census(QStringLiteral("Spis osób dnia"), result.date, result.kitchen_census.today);
    // The breakfast census is printed with previous_date, matching the header line above.
    print_census(QStringLiteral("Spis osób na śniadania"), result.previous_date, result.kitchen_census.breakfast);

    print_out(QString());
    print_out(QStringLiteral("Kuchnia (%1 poz., razem %2):").arg(result.kitchen.size()).arg(grams(result.computed_total_grams)));
    // Kitchen lines are numbered from 1 in the order the result lists them.
    int number = 0;
    for (const KitchenLine& line : result.kitchen) {
        ++number;
        QString text = QStringLiteral("  %1. %2 — %3: %4, %5 os.")
                           .arg(number)
                           .arg(line.meal_name, line.name, grams(line.computed_grams))
                           .arg(line.headcount);
        // The corrected amount is appended only when a correction text exists.
        if (!line.correction.isEmpty()) {
            text += QStringLiteral(", po korekcie %1").arg(line.correction);
        }
        print_out(text);
    }

    print_out(QString());
    print_out(QStringLiteral("Magazyn (korekty: %1):").arg(result.corrected_rows));
    for (const WarehouseEntry& entry : result.warehouse) {
        print_out(QStringLiteral("  %1 [%2]: wyliczono %3, wydać %4")
                      .arg(entry.name, entry.meal_names.join(QStringLiteral(", ")), grams(entry.computed_grams),
                           entry.corrected_text));
    }

    print_out(QString());
    print_out(QStringLiteral("Zamówienia (%1 poz.):").arg(result.orders.size()));
    // A category header is printed each time the category differs from the previous entry. Orders
    // that are not grouped by category would therefore repeat headers.
    QString category;
    for (const OrderEntry& entry : result.orders) {
        if (entry.category != category) {
            category = entry.category;
            print_out(QStringLiteral("  %1").arg(category));
        }
        print_out(QStringLiteral("    %1: zamówić %2").arg(entry.name, entry.to_order_text));
    }
}

// Options and the date may come in any order. Any other "--" option, a second positional argument
// or a missing date gives exit code 2 before the database is touched.
int run_day(const QStringList& args)
{
    QString date;
    bool json = false;
    bool matrix = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--matrix")) {
            matrix = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            print_err(QStringLiteral("Nieznana opcja: %1. Użycie: vantorelle-cli day RRRR-MM-DD [--json] [--matrix]").arg(arg));
            return 2;
        } else if (date.isNull()) {
            date = arg;
        } else {
            print_err(QStringLiteral("Podaj dokładnie jedną datę w postaci RRRR-MM-DD."));
            return 2;
        }
    }
    if (date.isNull()) {
        print_err(QStringLiteral("Podaj datę w postaci RRRR-MM-DD. Użycie: vantorelle-cli day RRRR-MM-DD [--json] [--matrix]"));
        return 2;
    }
    // Both the length and the calendar must fit. For example, 2026-02-30 passes the length check
    // but fails QDate validation.
    if (date.size() != 10 || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        print_err(QStringLiteral("Nieprawidłowa data „%1”: podaj datę w postaci RRRR-MM-DD.").arg(date));
        return 2;
    }
    try {
        // The database is prepared at the resolved data-directory path before the service reads
        // it.
        db::init_db(db::db_file_path());
        DailyOperationsService service;
        const DayResult result = service.compute_day(date);
        // When both --matrix and --json are given, the matrix output wins.
        if (matrix) {
            const QJsonObject object = day_result_json::matrix_to_json(kitchen_matrix::build_kitchen_matrix(result));
            // trimmed() drops the trailing newline that toJson adds, because print_out writes its
            // own line end.
            print_out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
        } else if (json) {
            const QJsonObject object = day_result_json::to_json(result);
            print_out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
        } else {
            print_summary(result);
        }
        return 0;
    } catch (const ServiceError& error) {
        print_err(error.message());
        return 2;
    } catch (const db::DatabaseError& error) {
        print_err(error.message());
    } catch (const std::exception& error) {
        print_err(QStringLiteral("Nie można wyliczyć operacji dnia: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("day"),
    QStringLiteral("day YYYY-MM-DD [--json] [--matrix]"),
    QStringLiteral("Wylicza operacje dnia (kuchnia, magazyn, zamówienia); --json jako JSON, --matrix jako macierz kuchni."),
    run_day,
}};

} // namespace

} // namespace vantorelle::cli
