// restore: replaces the database of the data directory by a backup file,
// after checking it and keeping a safety copy of the current database.

#include "cli/cli_command.h"

#include "core/database/data_tools.h"

#include <QDir>
#include <QFileInfo>

namespace vantorelle::cli {

namespace {

int run_restore(const QStringList& args)
{
    // Options and the file may come in any order: --yes is picked out wherever it stands, and
    // every other non-option word counts as a file.
    QStringList files;
    bool confirmed = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--yes")) {
            confirmed = true;
        } else if (arg.startsWith(QLatin1String("--")) || arg.isEmpty()) {
            print_err(QStringLiteral("Nieznana opcja: %1. Użycie: vantorelle-cli restore PLIK --yes").arg(arg));
            return 2;
        } else {
            files << arg;
        }
    }
    // Exactly one file is required. Zero or several files print the usage line and return 2 before
    // anything is checked.
    if (files.size() != 1) {
        print_err(QStringLiteral("Użycie: vantorelle-cli restore PLIK --yes"));
        return 2;
    }
    if (!confirmed) {
        // Nothing is asked on the command line: the replacement must be
        // requested explicitly.
        print_err(QStringLiteral("Przywrócenie zastąpi bieżące dane zawartością wybranej kopii (najpierw zostanie "
                                 "utworzona automatyczna kopia bezpieczeństwa obecnej bazy). Aby potwierdzić, "
                                 "dodaj opcję --yes."));
        return 2;
    }
    // The path is made absolute against the current directory before it is handed to data_tools.
    const QString source = QFileInfo(files.first()).absoluteFilePath();
    QString safety_copy;
    try {
        // restore_database returns the path of the safety copy it kept of the current database.
        // The path is empty when no database existed beforehand.
        safety_copy = data_tools::restore_database(source);
    } catch (const data_tools::InvalidBackupError& error) {
        print_err(QStringLiteral("Nieprawidłowa kopia: %1").arg(error.message()));
        return 1;
    } catch (const data_tools::DataToolsError& error) {
        print_err(QStringLiteral("Nie udało się przywrócić bazy: %1").arg(error.message()));
        return 1;
    }
    // The note goes to the error stream, so standard output stays empty when there is no copy, yet
    // the exit code is still 0.
    if (safety_copy.isEmpty()) {
        print_err(QStringLiteral("Nie było wcześniejszej bazy danych, więc kopia bezpieczeństwa nie była potrzebna."));
    } else {
        print_out(QDir::toNativeSeparators(safety_copy));
    }
    return 0;
}

const CliCommandRegistration registration{CliCommand{
    QStringLiteral("restore"),
    QStringLiteral("restore PLIK --yes"),
    QStringLiteral("Sprawdza kopię i zastępuje nią lokalną bazę, najpierw zachowując kopię bezpieczeństwa obecnej "
                   "bazy; wypisuje ścieżkę tej kopii. Bez --yes niczego nie zmienia."),
    run_restore,
}};

} // namespace

} // namespace vantorelle::cli
