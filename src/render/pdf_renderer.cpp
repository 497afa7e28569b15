#include "render/pdf_renderer.h"

#include "core/documents/kitchen_sheet_html.h"
#include "core/documents/warehouse_sheet_html.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantorelle::render {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Forces the written file to disk before it is renamed into place.
bool sync_to_disk(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    return true;
#endif
}

// A new document gets the ordinary permissions of a user's file (the
// temporary file is private); a replaced one keeps those it had.
void apply_final_permissions(const QString& temporary, const QString& target)
{
#ifdef Q_OS_UNIX
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
#else
    Q_UNUSED(temporary);
    Q_UNUSED(target);
#endif
}

bool replace_file(const QString& source, const QString& target)
{
#ifdef Q_OS_UNIX
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
#else
    if (QFile::exists(target) && !QFile::remove(target)) {
        return false;
    }
    return QFile::rename(source, target);
#endif
}

bool looks_like_pdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.size() > 0 && file.read(5) == QByteArrayLiteral("%PDF-");
}

// Wide tables (a kitchen sheet of many diets) must not lose columns or have
// their words cut into single letters: the document is laid out with breaks
// between words only, and when the content then needs more width than the
// page gives, the page is enlarged in both directions, which prints
// everything uniformly smaller. Content that fits is left as it is. Every
// change of the page lays the whole document out again, so the steps are few.
void fit_to_width(QTextDocument& document, const QSizeF& page, QTextOption::WrapMode fallback_wrap)
{
    constexpr double MAX_ENLARGEMENT = 2.5; // beyond that, print gets too small to read
    auto needed_width = [&document] {
        const QSizeF size = document.documentLayout()->documentSize();
        return std::max(size.width(), document.idealWidth());
    };
    double scale = 1.0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double needed = needed_width();
        if (needed <= page.width() * scale + 0.5) {
            return;
        }
        if (scale >= MAX_ENLARGEMENT) {
            break;
        }
        scale = std::min(MAX_ENLARGEMENT, needed / page.width() * 1.01);
        document.setPageSize(page * scale);
    }
    if (needed_width() > page.width() * scale + 0.5) {
        // Still too wide at the largest enlargement: let long words break
        // rather than run off the page.
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(fallback_wrap);
        document.setDefaultTextOption(option);
    }
}

} // namespace

bool render_html_to_pdf(const QString& html, const QString& path, bool landscape, bool compact_margins)
{
    if (path.trimmed().isEmpty()) {
        throw PdfRenderError(QStringLiteral("Nie podano ścieżki pliku PDF."));
    }
    const QFileInfo target(path);
    const QString target_path = target.absoluteFilePath();
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        throw PdfRenderError(QStringLiteral("Folder „%1” nie istnieje.").arg(native(folder)));
    }
    if (target.isDir()) {
        throw PdfRenderError(QStringLiteral("Ścieżka „%1” jest folderem, a nie plikiem PDF.").arg(native(target_path)));
    }

    // The temporary file reserves a unique name next to the target and is
    // removed automatically on every failure below.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temporary.open()) {
        throw PdfRenderError(
            QStringLiteral("Nie można zapisać pliku w folderze „%1”: brak uprawnień do zapisu lub brak miejsca.")
                .arg(native(folder)));
    }
    const QString temporary_path = temporary.fileName();
    temporary.close();

    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temporary_path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

        QTextDocument document;
        if (compact_margins) {
            document.setDocumentMargin(0);
            const QRectF printable = printer.pageRect(QPrinter::Point);
            const QSizeF page(printable.width() * 96.0 / 72.0, printable.height() * 96.0 / 72.0);
            document.setPageSize(page);
            // Whole words only while measuring; see fit_to_width.
            QTextOption option = document.defaultTextOption();
            const QTextOption::WrapMode original_wrap = option.wrapMode();
            option.setWrapMode(QTextOption::WordWrap);
            document.setDefaultTextOption(option);
            document.setHtml(html);
            fit_to_width(document, page, original_wrap);
        } else {
            document.setHtml(html);
        }
        document.print(&printer);
    } // the printer finishes and closes the file here

    if (!looks_like_pdf(temporary_path)) {
        throw PdfRenderError(QStringLiteral("Nie udało się utworzyć pliku PDF „%1”.").arg(native(target_path)));
    }
    if (!sync_to_disk(temporary_path)) {
        throw PdfRenderError(
            QStringLiteral("Nie udało się zapisać na dysku pliku PDF „%1”.").arg(native(target_path)));
    }
    apply_final_permissions(temporary_path, target_path);
    if (!replace_file(temporary_path, target_path)) {
        throw PdfRenderError(
            QStringLiteral("Nie można zapisać pliku „%1”: brak uprawnień do zapisu lub plik jest zablokowany.")
                .arg(native(target_path)));
    }
    temporary.setAutoRemove(false);
    return true;
}

bool render_kitchen_pdf(const DayResult& result, const QString& date, const QString& path)
{
    return render_html_to_pdf(documents::build_kitchen_html(result, date), path, true, true);
}

bool render_warehouse_pdf(const DayResult& result, const QString& date, const QString& path)
{
    return render_html_to_pdf(documents::build_warehouse_html(result, date), path, false, true);
}

} // namespace vantorelle::render
