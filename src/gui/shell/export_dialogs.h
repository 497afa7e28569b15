#pragma once

// Save and folder dialogs of the document exports and the notice shown after
// a save. They start in the preferred export folder and remember the folder
// used (core/shell/export_preferences.h, same namespace).

#include "core/shell/export_preferences.h"

#include <QString>

class QWidget;

namespace vantorelle::export_preferences {

// Texts of the after-save notice.
inline constexpr const char DEFAULT_SAVED_TITLE[] = "Plik zapisany";

// A save-file dialog with the title, starting at initial_path(filename), with
// the file type filter. A chosen path is remembered and returned; cancel
// returns empty text.
QString choose_save_file(QWidget* parent, const QString& title, const QString& filename, const QString& filter);

// A folder dialog starting at preferred_directory(). A chosen folder is
// remembered and returned; cancel returns empty text.
QString choose_directory(QWidget* parent, const QString& title);

// What happens after a file was saved (with `multiple`: several files into
// the folder `path`), by the preference "exports/open_after": "file" opens
// it, "folder" opens its folder, "none" only confirms, anything else asks.
void notify_saved(QWidget* parent, const QString& path, const QString& title = QString::fromUtf8(DEFAULT_SAVED_TITLE),
                  bool multiple = false);

} // namespace vantorelle::export_preferences
