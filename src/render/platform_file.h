#pragma once

// The few file-system calls of the PDF writer that differ between operating
// systems, one function each with a branch per platform.

#include <QString>

namespace vantorelle::render::platform {

// Forces a written file to disk before it is renamed into place. False when
// the file cannot be opened or flushed.
bool sync_to_disk(const QString& path);

// A new document gets the ordinary permissions of a user's file (the
// temporary file is private); a replaced one keeps those it had. On Windows
// files take the folder's access rules, so there is nothing to do.
void apply_final_permissions(const QString& temporary, const QString& target);

// Moves the finished temporary file over the target in one step; a reader
// that has the old file open keeps reading the old file.
bool replace_file(const QString& source, const QString& target);

} // namespace vantorelle::render::platform
