/*
 * Chooses the folder export save dialogs open in and records the folder the user last saved into,
 * both stored in app_config's export preferences. preferred_directory tries the remembered folder,
 * then the configured default, and initial_path joins its answer with a file name. remember_path
 * writes back only while remember_last, which counts as true when absent, is on.
 */
#include "core/shell/export_preferences.h"

#include "core/shell/app_config.h"

#include <QDir>
#include <QFileInfo>

namespace vantorelle::export_preferences {

namespace {

bool _remember_last()
{
    return app_config::get_export_preferences().value(QStringLiteral("remember_last"), true).toBool();
}

bool _is_existing_directory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString preferred_directory()
{
    const QVariantMap prefs = app_config::get_export_preferences();
    if (prefs.value(QStringLiteral("remember_last"), true).toBool()) {
        const QString last = app_config::last_export_directory().trimmed();
        // A remembered folder that was deleted or renamed is skipped, and the default folder is
        // tried next.
        if (_is_existing_directory(last)) {
            return last;
        }
    }
    const QString fallback = prefs.value(QStringLiteral("directory")).toString().trimmed();
    if (_is_existing_directory(fallback)) {
        return fallback;
    }
    return {};
}

QString initial_path(const QString& filename)
{
    const QString directory = preferred_directory();
    if (directory.isEmpty()) {
        // With neither folder available the bare name goes to the dialog, which then opens in the
        // system's usual place.
        return filename;
    }
    return QDir(directory).filePath(filename);
}

void remember_path(const QString& path)
{
    if (path.trimmed().isEmpty() || !_remember_last()) {
        return;
    }
    const QString native = QDir::fromNativeSeparators(path.trimmed());
    const QFileInfo info(native);
    // A bare file name has no folder to remember.
    QString folder;
    // A path naming an existing folder is stored itself; any other path with a slash stores its
    // parent, even if the file does not exist yet.
    if (info.isDir()) {
        folder = info.absoluteFilePath();
    } else if (native.contains(QLatin1Char('/'))) {
        folder = info.absolutePath();
    }
    if (folder.isEmpty()) {
        return;
    }
    // cleanPath folds "." and ".." parts, so "docs/../out/a.pdf" stores the absolute "out" folder.
    app_config::set_last_export_directory(QDir::cleanPath(folder));
}

} // namespace vantorelle::export_preferences
