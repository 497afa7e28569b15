#pragma once

// HTML to A4 PDF through Qt's rich-text engine. Works headless (offscreen
// platform) as long as a QGuiApplication exists. A file is written to a
// temporary name in the target folder and renamed into place only when it is
// complete, so an existing document is replaced only by a whole new one and
// a failure leaves no partial file behind.

#include "core/operations/daily_operations_result.h"
#include "render/pdf_render_error.h"

#include <QString>

namespace vantorelle::render {

// Writes the HTML as an A4 PDF (portrait or landscape). With compact
// margins the content fills the printer's printable area without an extra
// document margin (and a page of several gets "strona N z M" at its foot);
// with default margins every page carries its number. A document taller
// than a page is cut between table rows (html_pagination.h). Returns true;
// throws PdfRenderError when the file cannot be written.
bool render_html_to_pdf(const QString& html, const QString& path, bool landscape = false,
                        bool compact_margins = false);

// The kitchen sheet of a computed day: landscape, compact margins, at its
// own print sizes; a sheet too wide or too long for one page is split into
// pages (kitchen_sheet_printer.h).
bool render_kitchen_pdf(const DayResult& result, const QString& date, const QString& path);

// The warehouse sheet of a computed day: portrait, compact margins.
bool render_warehouse_pdf(const DayResult& result, const QString& date, const QString& path);

// The supplier order of a computed day: portrait, compact margins.
bool render_orders_pdf(const DayResult& result, const QString& date, const QString& path);

} // namespace vantorelle::render
