// vantorelle: the desktop application's entry point.

#include "core/database/connection.h"
#include "core/shell/app_version.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // The database location is resolved (and the data directory created)
    // before anything else touches the database.
    vantorelle::db::db_file_path();

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(vantorelle::APP_VERSION));

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(vantorelle::APP_NAME));
    window.showMaximized();
    return QApplication::exec();
}
