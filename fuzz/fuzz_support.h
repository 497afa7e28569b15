#pragma once

// Shared by the fuzz targets: a Qt application object for the functions
// that need one, a private scratch directory, and turning the input bytes
// into a file or into text lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace vantorelle::fuzzing {

// Creates the process's QCoreApplication once.
void ensure_application();

// A private directory that lives as long as the process (removed at exit).
QString scratch_dir();

// Writes the bytes to one file of the scratch directory (the same name on
// every call) and gives its path.
QString write_scratch_file(const std::uint8_t* data, std::size_t size, const QString& name);

// The bytes as UTF-8 text (invalid sequences become replacement characters).
QString as_text(const std::uint8_t* data, std::size_t size);

// The bytes as UTF-8 text split into lines ("\n").
QStringList as_lines(const std::uint8_t* data, std::size_t size);

// Aborts with a message: a broken property is a finding, like a crash.
[[noreturn]] void fail(const char* what, const QString& detail);

} // namespace vantorelle::fuzzing
