#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vantorelle::cli {

// One subcommand of vantorelle-cli. Each command lives in its own file and
// registers itself with a static CliCommandRegistration.
struct CliCommand {
    QString name;
    QString usage;   // e.g. "day YYYY-MM-DD [--json] [--matrix]"
    QString summary; // one Polish line for --help
    // Receives the arguments after the command name; returns the exit code.
    std::function<int(const QStringList& args)> run;
};

std::vector<CliCommand>& cli_commands();

struct CliCommandRegistration {
    explicit CliCommandRegistration(CliCommand command);
};

// Writes one line to stdout / stderr in UTF-8.
void print_out(const QString& line);
void print_err(const QString& line);

} // namespace vantorelle::cli
