#pragma once

// Where export save dialogs start and which folder they remember. The
// dialogs themselves and the after-save notice live in the interface
// (gui/shell/export_dialogs.h, same namespace).

#include <QString>

namespace vantorelle::export_preferences {

// The folder in which save dialogs open: the last used folder when
// remembering is on and it still exists, else the default export folder when
// it exists, else empty text (the system's default place).
QString preferred_directory();

// The preferred folder joined with the file name, or the bare file name when
// there is no preferred folder.
QString initial_path(const QString& filename);

// When remembering is on, stores the folder of `path` (the path itself when
// it is a folder, else its parent) as the last used folder. Does nothing for
// an empty path.
void remember_path(const QString& path);

} // namespace vantorelle::export_preferences
