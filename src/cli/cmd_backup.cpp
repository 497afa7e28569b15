// backup: copies the database of the data directory into a file, so that a
// scheduled task can keep nightly copies.

#include "cli/cli_command.h"

#include "core/database/data_tools.h"

#include <QDir>
#include <QFileInfo>

namespace vantorelle::cli {

namespace {

int run_backup(const QStringList& args)
{
    if (args.size() != 1 || args.first().isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        print_err(QStringLiteral("Użycie: vantorelle-cli backup PLIK"));
        return 2;
    }
    // The name gets ".db" like in the application's save dialog.
    const QString target = QFileInfo(data_tools::with_db_extension(args.first())).absoluteFilePath();
    try {
        data_tools::backup_database(target);
    } catch (const data_tools::DataToolsError& error) {
        print_err(QStringLiteral("Nie udało się utworzyć kopii: %1").arg(error.message()));
        return 1;
    }
    print_out(QDir::toNativeSeparators(target));
    return 0;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("backup"),
    QStringLiteral("backup PLIK"),
    QStringLiteral("Zapisuje kompletną kopię lokalnej bazy do pliku .db (rozszerzenie jest dopisywane); wypisuje "
                   "ścieżkę kopii."),
    run_backup,
}};

} // namespace

} // namespace vantorelle::cli
