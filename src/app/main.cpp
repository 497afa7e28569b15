// vantorelle: the desktop application's entry point.

#include "app/app_views.h"
#include "core/cloud/cloud_diagnostic.h"
#include "core/database/connection.h"
#include "core/database/migrations.h"
#include "core/services/menu_service.h"
#include "core/shell/app_version.h"
#include "core/shell/build_channel.h"
#include "core/updater/update_controller.h"
#include "core/updater/install.h"
#include "gui/shell/appearance.h"
#include "gui/shell/main_window.h"
#include "gui/shell/qt_translations.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

QStringList _arguments(int argc, char** argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Keeps the bytes of a rebuilt argument vector alive for the whole run, as
// QApplication requires.
struct ArgumentVector {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    int argc = 0;

    explicit ArgumentVector(const QStringList& arguments)
    {
        storage.reserve(static_cast<std::size_t>(arguments.size()));
        for (const QString& argument : arguments) {
            storage.push_back(argument.toLocal8Bit());
        }
        for (QByteArray& bytes : storage) {
            pointers.push_back(bytes.data());
        }
        argc = static_cast<int>(storage.size());
        pointers.push_back(nullptr);
    }
};

void _print_error(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantorelle;

    QStringList arguments = _arguments(argc, argv);

    // An install helper asking which version this is gets its answer and the
    // process ends here, before anything else: no database, no window, not
    // even the data directory's preparation, whose failure must not stop it.
    try {
        if (updater::write_version_probe_if_requested(arguments, QString::fromUtf8(APP_VERSION),
                                                      build_channel::packaged_update_channel(),
                                                      updater::automatic_updates_supported())) {
            return 0;
        }
    } catch (const std::exception& error) {
        _print_error(QString::fromUtf8(error.what()));
        return 2;
    } catch (...) {
        return 2;
    }

    // The database location is resolved (the data directory created, a
    // legacy database copied) before anything else touches the database.
    try {
        db::db_file_path();
    } catch (const std::exception& error) {
        _print_error(QString::fromUtf8(error.what()));
        return 1;
    }

    // The updater's private arguments never reach Qt.
    std::optional<QString> success_marker;
    std::optional<QString> rollback_log;
    try {
        updater::InternalStartupArgs parsed = updater::parse_internal_startup_args(arguments);
        success_marker = parsed.success_marker;
        rollback_log = parsed.rollback_log;
        arguments = parsed.arguments;
    } catch (const std::exception&) {
        success_marker.reset();
        rollback_log.reset();
    }

    // The cloud diagnostic answers on the console and ends the process before
    // the database or any window is touched.
    if (arguments.contains(QStringLiteral("--cloud-status"))) {
        // The network layer needs an application object, but no window.
        ArgumentVector core_arguments(arguments);
        QCoreApplication core(core_arguments.argc, core_arguments.pointers.data());
        return cloud_diagnostic::run(true);
    }

    // Tables and migrations; without a usable database there is no window.
    try {
        db::init_db();
    } catch (const std::exception& error) {
        _print_error(QStringLiteral("Nie udało się przygotować bazy danych: %1").arg(QString::fromUtf8(error.what())));
        return 1;
    }

    // Duplicate system caregivers diets are merged; a failure here never
    // stops the start.
    try {
        db::Session session;
        menu_service::dedupe_caregivers_diets(session);
    } catch (...) {
    }

    // Qt reads the scale factor only when the application object is created.
    appearance::prepare_process_scale();

    ArgumentVector qt_arguments(arguments);
    QApplication app(qt_arguments.argc, qt_arguments.pointers.data());
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));

    // Qt's standard buttons and dialogs in Polish, like the rest.
    qt_translations::install(app);

    const QString base = appearance::base_stylesheet();
    app.setProperty(appearance::BASE_STYLESHEET_PROPERTY, base);
    app.setStyleSheet(base);

    MainWindow window;
    install_views(window);
    window.showMaximized();

    // After an update: the healthy-start confirmation 1500 ms from now and
    // the rollback notice at once.
    window.handle_update_restart(success_marker, rollback_log);

    return QApplication::exec();
}
