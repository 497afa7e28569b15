// sync: one synchronisation of the user's database with the cloud.
// cloud-status: the cloud diagnostic (configuration and one test read).

#include "cli/cli_command.h"

#include "core/cloud/cloud_diagnostic.h"
#include "core/cloud/cloud_facade.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"

#include <exception>

namespace vantorelle::cli {

namespace {

// Works for any error type that has a message() method, which lets each catch branch below collect
// its text the same way.
template <typename E>
QString text_of(const E& error)
{
    return error.message();
}

// Rejects every argument. It then creates or upgrades the schema before the session opens, and
// runs one synchronisation that finishes before the result is printed.
int run_sync_command(const QStringList& args)
{
    if (!args.isEmpty()) {
        print_err(QStringLiteral("Polecenie sync nie przyjmuje argumentów."));
        return 2;
    }
    // Each catch only records the text. The failure is printed once after the try, and the command
    // returns 1.
    QString failure;
    try {
        const QString path = db::db_file_path();
        db::init_db(path);
        db::Session session(path);
        const SyncResult result = cloud_facade::sync_blocking(session);
        print_out(QStringLiteral("Zsynchronizowano: %1.").arg(result.text()));
        return 0;
    } catch (const CloudUnavailableError& error) {
        failure = text_of(error);
    } catch (const db::DatabaseError& error) {
        failure = text_of(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    print_out(QStringLiteral("Błąd synchronizacji: %1").arg(failure));
    return 1;
}

int run_cloud_status(const QStringList& args)
{
    // The connection test runs unless --no-connect is given. Any other argument returns 2 before
    // the diagnostic starts.
    bool check_connection = true;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--no-connect")) {
            check_connection = false;
        } else {
            print_err(QStringLiteral("Nieznany argument: %1").arg(arg));
            return 2;
        }
    }
    // The diagnostic's own exit code becomes the command's exit code unchanged.
    return cloud_diagnostic::run(check_connection);
}

const CliCommandRegistration sync_registration{CliCommand{
    QStringLiteral("sync"),
    QStringLiteral("sync"),
    QStringLiteral("Synchronizuje bazę danych z chmurą i wypisuje wynik."),
    run_sync_command,
}};

// A second registration object in the same file adds a second command. Each object registers one
// command.
const CliCommandRegistration status_registration{CliCommand{
    QStringLiteral("cloud-status"),
    QStringLiteral("cloud-status [--no-connect]"),
    QStringLiteral("Diagnostyka chmury: konfiguracja i próba połączenia z Firestore."),
    run_cloud_status,
}};

} // namespace

} // namespace vantorelle::cli
