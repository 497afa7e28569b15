#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vantorelle::paths {

// Raised when the writable data directory cannot be created.
class DataDirectoryError : public std::runtime_error {
public:
    explicit DataDirectoryError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// True in the packaged application, false when run from the source tree.
// Packaged builds are configured with -DVANTORELLE_PACKAGED=ON, which bakes
// the answer into the binary.
bool is_frozen();

// The directory above the source directory (the checkout root).
QString project_root();

// Packaged: the running executable's directory. From source: project_root().
QString executable_dir();

// Joins the parts onto the resource base (packaged: the executable's
// directory; from source: the project root).
QString resource_path(const QStringList& parts);
QString resource_path(const QString& part);

// The writable per-user data directory, created with mode 0700 if needed.
// Throws DataDirectoryError when it cannot be created.
QString data_dir();

namespace testing {
// Lets tests exercise the packaged behaviour from a development build.
// std::nullopt restores the build's own answer.
void override_frozen(std::optional<bool> frozen);
// Lets tests point the executable directory / resource base somewhere else.
void override_executable_dir(std::optional<QString> dir);
} // namespace testing

} // namespace vantorelle::paths
