#pragma once

#include <QString>
#include <QStringList>

namespace vantorelle::updater {

// File-system steps shared by the archive extractors. None of them follows a
// symbolic link at the final path component.

// True when anything exists at the path, a dangling link included.
bool _path_exists_no_follow(const QString& path);
// True when the path itself is a symbolic link.
bool _is_symlink(const QString& path);
// Sets the permission bits (POSIX); false on failure.
bool _set_mode(const QString& path, quint32 mode);
// Creates root/relative part by part, new directories with the given mode;
// fails when any part below root is a symbolic link or not a directory.
bool _make_dirs_under(const QString& root, const QString& relative, quint32 mode);
// Creates a symbolic link holding exactly the target text.
bool _make_symlink(const QString& target, const QString& link_path);
// The text of a symbolic link.
QString _read_link(const QString& path);
// The fully resolved path; empty when it cannot be resolved, with *loop set
// when a cycle of links was the reason.
QString _resolve_path(const QString& path, bool* loop);
// Where a link holding target leads from directory (a resolved path), the
// way the file system resolves it: each part that is a link is followed,
// ".." climbs from where the path really is; from the first part that does
// not exist on, the rest is joined as text. Empty when a link cannot be read
// or the links loop (then *loop is set).
QString _follow_link_target(const QString& directory, const QString& target, bool* loop);
// The names in a folder, sorted (hidden ones included, no "." or "..");
// false when the folder cannot be read.
bool _list_directory(const QString& path, QStringList* names);
// True when the current user may execute the file.
bool _is_executable_by_user(const QString& path);
// Removes a tree, first making its directories writable; errors ignored.
void _remove_tree(const QString& path);

} // namespace vantorelle::updater
