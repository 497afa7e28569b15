// The installed application of the end-to-end update runs, as a process of
// its own: the bundles' executables start this program, which builds the
// real main window and answers its message boxes by script.
//
//   --role old   the installed version: checks, is offered the release,
//                accepts, prepares, starts the install helper and quits.
//                Started again by the helper with the rollback flag, it
//                shows the rollback notice and ends.
//   --role new   the new version: confirms its start (success marker) and
//                ends a moment later.
//   --role stuck a new version that never confirms its start.
//
// Everything it saw goes to the report file (--report), one line per event:
// "{role}\t{event}\t{detail}".

#include "core/shell/app_config.h"
#include "core/updater/https_transport.h"
#include "core/updater/install.h"
#include "core/updater/release_manifest.h"
#include "gui/shell/main_window.h"
#include "message_box_script.h"
#include "release_fixtures.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>

#include <optional>

using namespace vantorelle;

namespace {

constexpr int SAFETY_LIMIT_MS = 240000;

class Report {
public:
    Report(QString path, QString role) : m_path(std::move(path)), m_role(std::move(role)) {}

    void add(const QString& event, const QString& detail = QString()) const
    {
        QString line = m_role + QLatin1Char('\t') + event + QLatin1Char('\t') + detail;
        line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    void boxes(const testing::MessageBoxScript& script) const
    {
        for (const testing::SeenMessage& box : script.seen()) {
            add(QStringLiteral("box"), QStringList{box.title, box.text, box.informative, box.buttons.join(QLatin1Char('|'))}
                                           .join(QStringLiteral(" ¦ ")));
        }
    }

private:
    QString m_path;
    QString m_role;
};

QString dialog_text(QProgressDialog* dialog)
{
    if (dialog == nullptr)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2/%3..%4").arg(dialog->labelText()).arg(dialog->value()).arg(dialog->minimum()).arg(dialog->maximum());
}

// The previous version, started again by the helper after a failed update.
int run_restored(QApplication& app, const Report& report, const QString& rollback_log)
{
    report.add(QStringLiteral("restored"), rollback_log);
    testing::MessageBoxScript boxes({{QStringLiteral("OK")}});
    MainWindow window;
    window.show();
    window.handle_update_restart(std::nullopt, rollback_log);
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &app, [&] {
        if (boxes.count() > 0)
            app.quit();
    });
    done.start(50);
    QTimer::singleShot(SAFETY_LIMIT_MS, &app, [&] { app.exit(3); });
    const int code = app.exec();
    report.boxes(boxes);
    return code;
}

// A new version: confirms its start, or (stuck) never does.
int run_new(QApplication& app, const Report& report, const std::optional<QString>& marker, bool confirms)
{
    report.add(QStringLiteral("started"), marker.value_or(QStringLiteral("no marker")));
    MainWindow window;
    window.show();
    if (confirms) {
        window.handle_update_restart(marker, std::nullopt);
        // Timers fire in the order of their deadlines: the marker is written first.
        QTimer::singleShot(MainWindow::UPDATE_CONFIRMATION_DELAY_MS + 1500, &app, [&] { app.quit(); });
    }
    QTimer::singleShot(SAFETY_LIMIT_MS, &app, [&] { app.exit(3); });
    const int code = app.exec();
    report.add(QStringLiteral("finished"), QString::number(code));
    return code;
}

// The installed version: the whole update from the check to the quit.
int run_old(QApplication& app, const Report& report, const QCommandLineParser& options)
{
    const QString installed = options.value(QStringLiteral("installed"));
    testing::InstalledAppPlatform platform;
    platform.executable = installed + QStringLiteral("/Contents/MacOS/Vantorelle");
    const testing::ScopedPlatform scoped_platform(platform);
    const testing::ScopedPackagedPaths packaged(installed + QStringLiteral("/Contents/MacOS"));
    updater::testing::override_sanity_endpoints(updater::testing::SanityEndpoints{
        options.value(QStringLiteral("api")), QStringLiteral("127.0.0.1"), options.value(QStringLiteral("cdn-port")).toInt()});
    QFile ca(options.value(QStringLiteral("ca")));
    if (!ca.open(QIODevice::ReadOnly))
        return 4;
    updater::testing::override_ca_certificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
    app_config::set_application_preferences({{QStringLiteral("auto_updates"), true}});
    report.add(QStringLiteral("started"), QString::number(QCoreApplication::applicationPid()));

    // The application's own set-up: the running build's policy.
    MainWindow window;
    UpdateWiring* wiring = window.update_wiring();
    report.add(QStringLiteral("supported"), wiring->supported() ? QStringLiteral("true") : QStringLiteral("false"));
    if (!wiring->supported())
        return 5;
    updater::UpdateController* controller = wiring->controller();
    QObject::connect(controller, &updater::UpdateController::update_available, &app, [&](const ReleaseManifest& found) {
        report.add(QStringLiteral("update_available"), found.version.to_string());
        report.add(QStringLiteral("button"), window.update_button()->text() + QStringLiteral(" ¦ ")
                                                 + window.update_button()->toolTip());
        QTimer::singleShot(0, &app, [&] { window.update_button()->click(); });
    });
    QObject::connect(controller, &updater::UpdateController::up_to_date, &app,
                     [&] { report.add(QStringLiteral("up_to_date")); });
    QObject::connect(controller, &updater::UpdateController::check_failed, &app,
                     [&](const QString& message) { report.add(QStringLiteral("check_failed"), message); });
    QObject::connect(controller, &updater::UpdateController::phase_changed, &app, [&](const QString& phase) {
        report.add(QStringLiteral("phase"), phase);
        report.add(QStringLiteral("dialog"), dialog_text(wiring->progress_dialog()));
    });
    QObject::connect(controller, &updater::UpdateController::progress_changed, &app, [&](const DownloadProgress&) {
        report.add(QStringLiteral("dialog"), dialog_text(wiring->progress_dialog()));
    });
    QObject::connect(controller, &updater::UpdateController::preparation_failed, &app,
                     [&](const QString& message) { report.add(QStringLiteral("preparation_failed"), message); });

    testing::MessageBoxScript boxes({{QStringLiteral("Pobierz i zainstaluj")},
                                     {QStringLiteral("Zainstaluj i uruchom ponownie")}});
    window.show();
    QTimer::singleShot(SAFETY_LIMIT_MS, &app, [&] {
        report.add(QStringLiteral("timeout"));
        app.exit(3);
    });
    const int code = app.exec();
    report.boxes(boxes);
    report.add(QStringLiteral("quit"), window.update_button()->text() + QStringLiteral(" ¦ enabled=")
                                           + (window.update_button()->isEnabled() ? QStringLiteral("1") : QStringLiteral("0")));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const updater::InternalStartupArgs internal = updater::parse_internal_startup_args(QCoreApplication::arguments());

    QCommandLineParser options;
    for (const char* name : {"role", "report", "installed", "api", "cdn-port", "ca"})
        options.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    options.parse(internal.arguments);
    const QString role = options.value(QStringLiteral("role"));
    const Report report(options.value(QStringLiteral("report")), role);

    if (role == QLatin1String("old")) {
        if (internal.rollback_log)
            return run_restored(app, report, *internal.rollback_log);
        return run_old(app, report, options);
    }
    if (role == QLatin1String("new") || role == QLatin1String("stuck"))
        return run_new(app, report, internal.success_marker, role == QLatin1String("new"));
    return 2;
}
