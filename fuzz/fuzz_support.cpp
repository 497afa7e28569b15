/*
 * Provides shared helpers for the fuzz targets: a process-wide QCoreApplication created on first
 * need, a temporary scratch directory created once, the input bytes written to a named file there,
 * the bytes decoded as UTF-8 text or lines, and an abort that reports a broken property.
 * write_scratch_file depends on scratch_dir, and both report failures through fail, so a setup
 * problem aborts like a finding.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vantorelle::fuzzing {

void ensure_application()
{
    // An existing application object, whoever made it, is reused, so this function never creates a
    // second one.
    if (QCoreApplication::instance() != nullptr)
        return;
    // These are static because QCoreApplication keeps references to argc and argv, which must
    // outlive it.
    static int argc = 1;
    static char name[] = "vantorelle-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QString scratch_dir()
{
    // The lambda runs only on the first call; an invalid directory aborts, so every returned path
    // belongs to a valid directory.
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto made = std::make_unique<QTemporaryDir>();
        if (!made->isValid())
            fail("scratch directory", made->errorString());
        return made;
    }();
    return dir->path();
}

QString write_scratch_file(const std::uint8_t* data, std::size_t size, const QString& name)
{
    const QString path = scratch_dir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write scratch file", path);
    // An empty input skips the write; Truncate has already emptied the file, so it exists with
    // zero bytes.
    if (size > 0 && file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        fail("short write of scratch file", path);
    file.close();
    return path;
}

QString as_text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QStringList as_lines(const std::uint8_t* data, std::size_t size)
{
    return as_text(data, size).split(QLatin1Char('\n'));
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz property broken: %s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace vantorelle::fuzzing
