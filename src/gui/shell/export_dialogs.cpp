/*
 * Wraps the Qt save-file and folder dialogs so that they start from the preferred export folder
 * and record the path the user picks, and reacts after a save according to the "open_after" export
 * preference. _open_local hands a local path to the desktop, and _folder_of reduces a path to the
 * folder to open. notify_saved either opens the file, opens its folder, shows a plain
 * confirmation, or shows a box whose buttons lead to the same actions.
 */
#include "gui/shell/export_dialogs.h"

#include "core/shell/app_config.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vantorelle::export_preferences {

namespace {

void _open_local(const QString& path)
{
    // The desktop's answer is not checked: there is nothing useful to tell
    // the user beyond the file already being saved.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString _folder_of(const QString& path)
{
    const QFileInfo info(path);
    // A folder path, as in the multiple case, is kept as it is; a file path gives its containing
    // folder, so "/x/report.pdf" gives "/x".
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString _saved_text(const QString& path)
{
    return QStringLiteral("Zapisano:\n%1").arg(path);
}

} // namespace

QString choose_save_file(QWidget* parent, const QString& title, const QString& filename, const QString& filter)
{
    const QString chosen = QFileDialog::getSaveFileName(parent, title, initial_path(filename), filter);
    // Cancelling returns before remember_path, so the remembered folder stays unchanged.
    if (chosen.isEmpty()) {
        return {};
    }
    remember_path(chosen);
    return chosen;
}

QString choose_directory(QWidget* parent, const QString& title)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, preferred_directory());
    if (chosen.isEmpty()) {
        return {};
    }
    remember_path(chosen);
    return chosen;
}

void notify_saved(QWidget* parent, const QString& path, const QString& title, bool multiple)
{
    QString mode = app_config::get_export_preferences().value(QStringLiteral("open_after")).toString();
    // Several saved files have no single file to open, so "file" falls back to opening the folder.
    if (multiple && mode == QLatin1String("file")) {
        mode = QStringLiteral("folder");
    }

    if (mode == QLatin1String("file")) {
        _open_local(path);
        return;
    }
    if (mode == QLatin1String("folder")) {
        _open_local(_folder_of(path));
        return;
    }
    if (mode == QLatin1String("none")) {
        QMessageBox::information(parent, title, _saved_text(path));
        return;
    }

    // "ask" and every unknown mode.
    QMessageBox box(QMessageBox::Information, title, _saved_text(path), QMessageBox::NoButton, parent);
    QPushButton* open_first =
        box.addButton(multiple ? QStringLiteral("Otwórz folder") : QStringLiteral("Otwórz plik"), QMessageBox::AcceptRole);
    // Only a single file gets a separate folder button, because with multiple the first button
    // already opens the folder.
    QPushButton* open_folder = nullptr;
    if (!multiple) {
        open_folder = box.addButton(QStringLiteral("Otwórz folder"), QMessageBox::AcceptRole);
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // OK is both the default and the escape button, so Enter or Escape closes the box without
    // opening anything.
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    if (clicked == open_first) {
        _open_local(multiple ? _folder_of(path) : path);
    } else if (open_folder != nullptr && clicked == open_folder) {
        _open_local(_folder_of(path));
    }
}

} // namespace vantorelle::export_preferences
