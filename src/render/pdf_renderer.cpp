/*
 * The public render functions each pass a printing callback to write_pdf. write_pdf checks the
 * path and reserves a temporary file beside the target. It prints an A4 page into that file
 * through a QPrinter that lives only for the call, and checks that the result starts with the PDF
 * signature. It then flushes the file to disk, sets its permissions and renames it over the
 * target. Every problem is thrown as a PdfRenderError with a Polish message, so each function
 * either returns true or throws.
 */
#include "render/pdf_renderer.h"

#include "core/documents/orders_document.h"
#include "core/documents/warehouse_sheet_html.h"
#include "render/html_printer.h"
#include "render/kitchen_sheet_printer.h"
#include "render/platform_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>

#include <functional>

namespace vantorelle::render {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool looks_like_pdf(const QString& path)
{
    // An unreadable or empty file counts as a failed print, just like one without the signature.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.size() > 0 && file.read(5) == QByteArrayLiteral("%PDF-");
}

// Prints into a temporary file next to the target and renames it into place
// only when it is a complete PDF, so an existing document is replaced only
// by a whole new one and a failure leaves nothing behind.
bool write_pdf(const QString& path, bool landscape, const std::function<bool(QPrinter&)>& print)
{
    // A path that is blank or only whitespace is rejected before any file-system work.
    if (path.trimmed().isEmpty()) {
        throw PdfRenderError(QStringLiteral("Nie podano ścieżki pliku PDF."));
    }
    const QFileInfo target(path);
    const QString target_path = target.absoluteFilePath();
    const QString folder = target.absolutePath();
    // The folder is never created here; a missing folder is reported instead.
    if (!QFileInfo(folder).isDir()) {
        throw PdfRenderError(QStringLiteral("Folder „%1” nie istnieje.").arg(native(folder)));
    }
    if (target.isDir()) {
        throw PdfRenderError(QStringLiteral("Ścieżka „%1” jest folderem, a nie plikiem PDF.").arg(native(target_path)));
    }

    // The temporary file reserves a unique name next to the target and is
    // removed automatically on every failure below.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    // Opening creates the file, with the XXXXXX replaced by a unique part, and hides it with a
    // leading dot, for example ".plan.pdf.XXXXXX.part" for "plan.pdf". A failure here means the
    // folder cannot take a new file.
    if (!temporary.open()) {
        throw PdfRenderError(
            QStringLiteral("Nie można zapisać pliku w folderze „%1”: brak uprawnień do zapisu lub brak miejsca.")
                .arg(native(folder)));
    }
    const QString temporary_path = temporary.fileName();
    // The temporary file is closed so that the printer can open the path itself. QTemporaryFile
    // still keeps the name and removes it when an exception unwinds this function.
    temporary.close();

    bool printed = false;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temporary_path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // The callback returns false when it could not draw; that case is reported like a file
        // that is not a PDF.
        printed = print(printer);
    } // the printer finishes and closes the file here

    if (!printed || !looks_like_pdf(temporary_path)) {
        throw PdfRenderError(QStringLiteral("Nie udało się utworzyć pliku PDF „%1”.").arg(native(target_path)));
    }
    // The flush comes before the rename, so the name the user sees never points at contents that
    // are still only in memory.
    if (!platform::sync_to_disk(temporary_path)) {
        throw PdfRenderError(
            QStringLiteral("Nie udało się zapisać na dysku pliku PDF „%1”.").arg(native(target_path)));
    }
    // Permissions are set on the temporary file, so the file already has its final mode when it
    // appears under the target name.
    platform::apply_final_permissions(temporary_path, target_path);
    if (!platform::replace_file(temporary_path, target_path)) {
        throw PdfRenderError(
            QStringLiteral("Nie można zapisać pliku „%1”: brak uprawnień do zapisu lub plik jest zablokowany.")
                .arg(native(target_path)));
    }
    // After the rename, the temporary name no longer exists. Auto-removal is switched off so that
    // the destructor does not act on that name.
    temporary.setAutoRemove(false);
    return true;
}

} // namespace

bool render_html_to_pdf(const QString& html, const QString& path, bool landscape, bool compact_margins)
{
    // The lambda captures html and compact_margins by reference; write_pdf calls it before it
    // returns, while both are still alive.
    return write_pdf(path, landscape,
                     [&](QPrinter& printer) { return print_html(printer, html, compact_margins); });
}

bool render_kitchen_pdf(const DayResult& result, const QString& date, const QString& path)
{
    // The kitchen sheet is always landscape and is drawn by its own printer code, not through
    // HTML.
    return write_pdf(path, true, [&](QPrinter& printer) { return print_kitchen_sheet(printer, result, date); });
}

bool render_warehouse_pdf(const DayResult& result, const QString& date, const QString& path)
{
    // The warehouse and orders sheets are built as HTML and printed in portrait with compact
    // margins.
    return render_html_to_pdf(documents::build_warehouse_html(result, date), path, false, true);
}

bool render_orders_pdf(const DayResult& result, const QString& date, const QString& path)
{
    return render_html_to_pdf(documents::build_orders_html(result, date), path, false, true);
}

} // namespace vantorelle::render
