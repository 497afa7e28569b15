#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vantorelle::testing {

// Gives one test a private world: a fresh data directory (through
// VANTORELLE_DATA_DIR), a settings store in that directory, and a database
// location inside it. Restores the previous environment on destruction.
// Create one per test function (or in init()).
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The data directory (also the root of the temporary world).
    QString dataDir() const;
    // A path inside the data directory.
    QString path(const QString& relative) const;
    // The database file of this environment.
    QString databasePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousDataDir;
    bool m_hadDataDir = false;
};

// Absolute path of a file under tests/data.
QString test_data_path(const QString& relative);

} // namespace vantorelle::testing
