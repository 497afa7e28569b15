#pragma once

#include <QFile>
#include <QString>

namespace vantorelle::updater {

// Forces the file's written data to disk; false on failure.
bool _sync_file(QFile& file);

// Moves from over to in one atomic rename (replacing what is there); false
// on failure.
bool _atomic_replace(const QString& from, const QString& to);

// Moves from to to only when nothing exists at to (not even a dangling
// link); false on failure or when to exists.
bool _atomic_move_no_replace(const QString& from, const QString& to);

// A random lower-case hexadecimal text of the given number of bytes.
QString _random_hex(int bytes);

} // namespace vantorelle::updater
