/*
 * Isolates a test from the user's real data: the constructor points VANTORELLE_DATA_DIR at a data
 * folder inside a fresh temporary directory, sends user-scope QSettings of both native and INI
 * format to a settings path there, and points the database at a file in the data folder. The
 * destructor disposes connections, resets the database path and restores or removes the variable.
 */
#include "support/test_environment.h"

#include "core/database/connection.h"

#include <QDir>
#include <QSettings>

#ifndef VANTORELLE_TEST_DATA_DIR
#define VANTORELLE_TEST_DATA_DIR "tests/data"
#endif

namespace vantorelle::testing {

TestEnvironment::TestEnvironment()
{
    // The flag is kept apart because qgetenv returns empty both for an unset and for an empty
    // variable, and the destructor must tell them apart.
    m_hadDataDir = qEnvironmentVariableIsSet("VANTORELLE_DATA_DIR");
    m_previousDataDir = qgetenv("VANTORELLE_DATA_DIR");
    const QString data = QDir(m_dir.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("VANTORELLE_DATA_DIR", QFile::encodeName(data));
    // Settings of this test only: native format on Linux is an INI file.
    const QString settings = QDir(m_dir.path()).filePath(QStringLiteral("settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    db::dispose_all();
    db::set_db_file_path(QDir(data).filePath(QString::fromUtf8(db::DB_FILE_NAME)));
}

TestEnvironment::~TestEnvironment()
{
    db::dispose_all();
    db::reset_db_file_path();
    if (m_hadDataDir) {
        qputenv("VANTORELLE_DATA_DIR", m_previousDataDir);
    } else {
        qunsetenv("VANTORELLE_DATA_DIR");
    }
}

QString TestEnvironment::dataDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data"));
}

QString TestEnvironment::path(const QString& relative) const
{
    return QDir(dataDir()).filePath(relative);
}

QString TestEnvironment::databasePath() const
{
    return path(QString::fromUtf8(db::DB_FILE_NAME));
}

QString test_data_path(const QString& relative)
{
    return QDir(QStringLiteral(VANTORELLE_TEST_DATA_DIR)).filePath(relative);
}

} // namespace vantorelle::testing
