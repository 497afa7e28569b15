#pragma once

// Putting laid-out text documents on the pages of a PDF printer, page by
// page, with an optional line at the foot of each page.
//
// Two ways of laying documents out, as Qt's own printing does:
// - compact margins: the document fills the printer's printable area; it is
//   laid out in 96-dpi pixels and scaled onto the paper;
// - default margins: the document is laid out on the printer itself, with a
//   2 cm margin inside the printer's page margins, and every page carries
//   its number in the bottom right corner.

#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

namespace vantorelle::render {

class PageCanvas {
public:
    // The printer must be set up (page size, orientation, output file). With
    // compact margins and a footer, a strip for one small line is kept free
    // at the bottom of every page for the page label. The scale enlarges the
    // page in document units, which prints everything that much smaller.
    PageCanvas(QPrinter& printer, bool compact_margins, bool footer, double scale = 1.0);
    ~PageCanvas();
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    // The size a document is laid out in: one page of content, in document units.
    QSizeF body() const { return m_body; }
    // The height of content one page holds, without the document's own margins.
    double content_capacity() const;
    // The document's top margin in document units.
    double content_top() const;

    // Makes the document ready for these pages (margins, paint device);
    // call before setting its text and after.
    void prepare_before_text(QTextDocument& document) const;
    void prepare_after_text(QTextDocument& document) const;

    // Draws page `page` (0-based) of a document laid out with body() as its
    // page size, on a new sheet; `label` is printed at the foot of the page
    // (compact margins and a footer only).
    void draw_page(const QTextDocument& document, int page, const QString& label);
    // Draws a document laid out without page breaks that fits on one page.
    void draw_whole(const QTextDocument& document);

    // Ends the printing; false when the painter could not write.
    bool finish();

private:
    void begin_sheet();
    void draw_region(const QTextDocument& document, double top);
    void draw_footer(const QString& label, int page_number);

    QPrinter& m_printer;
    bool m_compact = true;
    bool m_footer = false;
    QSizeF m_page; // the whole printable page in document units
    QSizeF m_body;
    double m_scale = 1.0;
    double m_margin = 0.0; // the document margin of the default layout
    std::unique_ptr<QPainter> m_painter;
    int m_sheets = 0;
};

} // namespace vantorelle::render
