/*
 * Maps text documents onto printer pages in one of two modes chosen at construction. Compact mode
 * uses the printable area in 96-dpi units, enlarged by scale and optionally followed by a footer
 * line. Plain mode follows Qt's own printing, with a 2 cm margin and a page number. Callers run
 * prepare_before_text, set the HTML, run prepare_after_text and lay the document out at body()
 * size. They then call draw_page or draw_whole once per sheet and finish once at the end.
 */
#include "render/page_canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>

namespace vantorelle::render {

namespace {

constexpr double SCREEN_DPI = 96.0;
constexpr double FOOTER_HEIGHT = 16.0; // 96-dpi pixels: one 7 pt line and a gap

const QString FOOTER_HTML = QStringLiteral(
    "<html><body style=\"font-family: 'Segoe UI', Arial, sans-serif;\">"
    "<p align=\"right\" style=\"margin: 0; font-size: 7pt; color: #64748b;\">%1</p></body></html>");

} // namespace

// A footer is kept only in compact mode, and scale enlarges only the compact page, so whatever is
// drawn on it prints smaller by that factor.
PageCanvas::PageCanvas(QPrinter& printer, bool compact_margins, bool footer, double scale)
    : m_printer(printer)
    , m_compact(compact_margins)
    , m_footer(footer && compact_margins)
    , m_scale(scale)
{
    if (m_compact) {
        const QRectF printable = printer.pageRect(QPrinter::Point);
        // For example, a printable area of 800 × 560 pt is 1066.7 × 746.7 units at scale 1, and a
        // footer shortens the body by 16, to 730.7.
        m_page = QSizeF(printable.width() * SCREEN_DPI / 72.0, printable.height() * SCREEN_DPI / 72.0) * scale;
        m_body = QSizeF(m_page.width(), m_page.height() - (m_footer ? FOOTER_HEIGHT * scale : 0.0));
    } else {
        // As Qt prints a document without a page size of its own: the
        // printer's margins (2 mm when it has none) and a 2 cm margin.
        const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
        if (margins.left() == 0.0 && margins.right() == 0.0 && margins.top() == 0.0 && margins.bottom() == 0.0) {
            printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
        }
        // 2 cm at 96 dpi is 75.6, truncated to 75; the page here is in printer pixels, so
        // draw_region scales by 1.
        m_margin = static_cast<int>((2 / 2.54) * SCREEN_DPI);
        m_page = QSizeF(printer.width(), printer.height());
        m_body = m_page;
    }
}

PageCanvas::~PageCanvas() = default;

double PageCanvas::content_top() const
{
    // The plain margin in printer pixels: at 600 dpi, 75 × 600 / 96 = 468.75.
    return m_compact ? 0.0 : m_margin * m_printer.logicalDpiY() / SCREEN_DPI;
}

double PageCanvas::content_capacity() const
{
    return m_body.height() - 2.0 * content_top();
}

// Compact documents drop their own margin; plain ones are laid out on the printer, so text is
// measured at its resolution.
void PageCanvas::prepare_before_text(QTextDocument& document) const
{
    if (m_compact) {
        document.setDocumentMargin(0);
    } else {
        document.documentLayout()->setPaintDevice(&m_printer);
    }
}

void PageCanvas::prepare_after_text(QTextDocument& document) const
{
    if (!m_compact) {
        QTextFrameFormat format = document.rootFrame()->frameFormat();
        format.setLeftMargin(m_margin);
        format.setRightMargin(m_margin);
        format.setTopMargin(m_margin);
        format.setBottomMargin(m_margin);
        document.rootFrame()->setFrameFormat(format);
    }
}

// The first sheet opens the painter on the printer, which starts page one; each later sheet asks
// for a new page. m_sheets is the number of the sheet being drawn.
void PageCanvas::begin_sheet()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_printer);
    } else {
        m_printer.newPage();
    }
    ++m_sheets;
}

void PageCanvas::draw_region(const QTextDocument& document, double top)
{
    QPainter& painter = *m_painter;
    if (!painter.isActive()) {
        return;
    }
    painter.save();
    // Scales canvas units to printer pixels and shifts the layout up by top, clipped to the body,
    // so only the slice from top to top plus body height shows: page index 2 with a body 1000 high
    // draws 2000 to 3000.
    painter.scale(m_printer.width() / m_page.width(), m_printer.height() / m_page.height());
    painter.translate(0, -top);
    const QRectF view(0, top, m_body.width(), m_body.height());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Black text whatever the system palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

void PageCanvas::draw_footer(const QString& label, int page_number)
{
    QPainter& painter = *m_painter;
    if (!painter.isActive()) {
        return;
    }
    if (m_footer && !label.isEmpty()) {
        QTextDocument footer;
        footer.setDocumentMargin(0);
        footer.setHtml(FOOTER_HTML.arg(label.toHtmlEscaped()));
        // Laid out at body width / scale and then drawn with the painter scaled by scale, the
        // footer spans the body and keeps its 7 pt size however much the page was enlarged; it
        // sits 3 units below the body.
        footer.setTextWidth(m_body.width() / m_scale);
        painter.save();
        painter.scale(m_printer.width() / m_page.width(), m_printer.height() / m_page.height());
        painter.translate(0, m_body.height() + 3.0 * m_scale);
        painter.scale(m_scale, m_scale);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        footer.documentLayout()->draw(&painter, context);
        painter.restore();
    } else if (!m_compact) {
        // The page number where Qt's printing puts it.
        painter.save();
        painter.setClipping(false);
        const double dpi_x = m_printer.logicalDpiX() / SCREEN_DPI;
        const double dpi_y = m_printer.logicalDpiY() / SCREEN_DPI;
        const QTextDocument defaults;
        painter.setFont(defaults.defaultFont());
        const QString number = QString::number(page_number);
        // The number is right-aligned at the right margin and set below the bottom margin by one
        // font ascent plus 5 pt.
        const double x = m_page.width() - m_margin * dpi_x;
        const double y = m_page.height() - m_margin * dpi_y + QFontMetrics(defaults.defaultFont(), &m_printer).ascent()
                       + 5 * m_printer.logicalDpiY() / 72.0;
        painter.drawText(qRound(x - painter.fontMetrics().horizontalAdvance(number)), qRound(y), number);
        painter.restore();
    }
}

void PageCanvas::draw_page(const QTextDocument& document, int page, const QString& label)
{
    begin_sheet();
    draw_region(document, page * m_body.height());
    draw_footer(label, m_sheets);
}

// With an empty label, compact mode draws no footer, while plain mode still prints the sheet
// number.
void PageCanvas::draw_whole(const QTextDocument& document)
{
    begin_sheet();
    draw_region(document, 0.0);
    draw_footer(QString(), m_sheets);
}

// Returns false when painting on the printer could not begin.
bool PageCanvas::finish()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_printer); // an empty document still gets its page
    }
    const bool active = m_painter->isActive();
    m_painter->end();
    return active;
}

} // namespace vantorelle::render
