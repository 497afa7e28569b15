// db-upgrade: brings the database of the data directory up to date, exactly
// as the application does at start-up.

#include "cli/cli_command.h"

#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"

#include <QDir>

#include <exception>

namespace vantorelle::cli {

namespace {

int run_db_upgrade(const QStringList& args)
{
    if (!args.isEmpty()) {
        print_err(QStringLiteral("Polecenie db-upgrade nie przyjmuje argumentów."));
        return 2;
    }
    try {
        const QString path = db::db_file_path();
        db::init_db(path);
        // Like the application's start: duplicate system caregivers diets
        // are merged, and a failure there never fails the upgrade.
        try {
            db::Session session(path);
            menu_service::dedupe_caregivers_diets(session);
        } catch (const std::exception&) {
        }
        print_out(QDir::toNativeSeparators(path));
        return 0;
    } catch (const db::DatabaseError& error) {
        print_err(error.message());
    } catch (const std::exception& error) {
        print_err(QStringLiteral("Nie można zaktualizować bazy danych: %1").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("db-upgrade"),
    QStringLiteral("db-upgrade"),
    QStringLiteral("Tworzy brakujące tabele i uzupełnia bazę danych do bieżącej wersji; wypisuje ścieżkę bazy."),
    run_db_upgrade,
}};

} // namespace

} // namespace vantorelle::cli
