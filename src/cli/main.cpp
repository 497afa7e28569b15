// vantorelle-cli: headless commands over the user's data directory.

#include "cli/cli_command.h"

#include "core/shell/app_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace vantorelle::cli {

std::vector<CliCommand>& cli_commands()
{
    static std::vector<CliCommand> commands;
    return commands;
}

CliCommandRegistration::CliCommandRegistration(CliCommand command)
{
    cli_commands().push_back(std::move(command));
}

void print_out(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void print_err(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

namespace {

void print_help()
{
    print_out(QStringLiteral("%1 %2 — polecenia wiersza poleceń").arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)));
    print_out(QString());
    print_out(QStringLiteral("Użycie: vantorelle-cli POLECENIE [ARGUMENTY]"));
    print_out(QString());
    print_out(QStringLiteral("Polecenia:"));
    std::vector<CliCommand> commands = cli_commands();
    std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    for (const CliCommand& command : commands) {
        print_out(QStringLiteral("  %1").arg(command.usage));
        print_out(QStringLiteral("      %1").arg(command.summary));
    }
    print_out(QString());
    print_out(QStringLiteral("Katalog danych: zmienna VANTORELLE_DATA_DIR lub katalog domyślny aplikacji."));
}

} // namespace

} // namespace vantorelle::cli

int main(int argc, char** argv)
{
    using namespace vantorelle::cli;
    // Only the document export renders (it needs a GUI application object on
    // the offscreen platform); every other command runs on Qt Core alone.
    const bool renders = argc > 1 && qstrcmp(argv[1], "export") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (renders) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
#if defined(Q_OS_UNIX)
        // Qt's runtime directory exists on POSIX systems only.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            // A private runtime directory keeps Qt from complaining on stderr.
            const QString runtime = QDir(QDir::tempPath()).filePath(QStringLiteral("vantorelle-runtime-%1").arg(::getuid()));
            // Used only when it is a real directory of ours (never a link
            // someone else left in the shared temporary folder).
            if (QDir().mkpath(runtime) && !QFileInfo(runtime).isSymLink() && QFileInfo(runtime).ownerId() == ::getuid()
                && QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            }
        }
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantorelle"));

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
        || args.first() == QLatin1String("help")) {
        print_help();
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        print_out(QString::fromUtf8(vantorelle::APP_VERSION));
        return 0;
    }
    const QString name = args.takeFirst();
    for (const CliCommand& command : cli_commands()) {
        if (command.name == name) {
            try {
                return command.run(args);
            } catch (const std::exception& error) {
                print_err(QStringLiteral("Błąd: %1").arg(QString::fromUtf8(error.what())));
                return 1;
            }
        }
    }
    print_err(QStringLiteral("Nieznane polecenie: %1. Użyj --help, aby zobaczyć listę poleceń.").arg(name));
    return 2;
}
