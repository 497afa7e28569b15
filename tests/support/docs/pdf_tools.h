#pragma once

// Reading produced PDF files back with poppler's command-line tools.

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vantorelle::testing {

// True when pdftotext and pdfinfo are installed.
bool poppler_available();

// The text of the PDF (pdftotext -layout, UTF-8), ligatures read as their
// letters; empty when it fails.
QString pdf_text(const QString& path);

// The text in drawing order (pdftotext -raw) with every run of white space
// made one blank: the lines of a wrapped table cell read as one text.
QString pdf_flow_text(const QString& path);

// Page size in points of the first page (pdfinfo); nullopt when unreadable.
std::optional<QSizeF> pdf_page_size(const QString& path);

// The flow text (as pdf_flow_text) of one page, counted from 1.
QString pdf_page_flow_text(const QString& path, int page);

// A word on a page with the height of its glyph box in points.
struct PdfWord {
    QString text;
    double height = 0.0;
};

// The words of one page (pdftotext -bbox), counted from 1.
QList<PdfWord> pdf_page_words(const QString& path, int page);

// Number of pages (pdfinfo); 0 when unreadable.
int pdf_page_count(const QString& path);

// Left edge in points of the first word on the first page (pdftotext -bbox).
std::optional<double> pdf_first_word_left(const QString& path);

// True when the file begins like a PDF document.
bool is_pdf_file(const QString& path);

} // namespace vantorelle::testing
