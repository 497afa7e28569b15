#include "render/html_printer.h"

#include "render/html_pagination.h"
#include "render/page_canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantorelle::render {

namespace {

// Part of a page kept free below the measured content, so that a page laid
// out on its own never runs over by the rounding of a few lines.
constexpr double PAGE_SLACK = 0.015;

// Wide tables must not lose columns or have their words cut into single
// letters: the document is laid out with breaks between words only, and
// when the content then needs more width than the page gives, the page is
// enlarged in both directions, which prints everything uniformly smaller.
// Content that fits is left as it is. Returns the enlargement.
double fit_to_width(QTextDocument& document, double width, QTextOption::WrapMode fallback_wrap)
{
    constexpr double MAX_ENLARGEMENT = 2.5; // beyond that, print gets too small to read
    auto needed_width = [&document] {
        const QSizeF size = document.documentLayout()->documentSize();
        return std::max(size.width(), document.idealWidth());
    };
    double scale = 1.0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double needed = needed_width();
        if (needed <= width * scale + 0.5) {
            return scale;
        }
        if (scale >= MAX_ENLARGEMENT) {
            break;
        }
        scale = std::min(MAX_ENLARGEMENT, needed / width * 1.01);
        document.setTextWidth(width * scale);
    }
    if (needed_width() > width * scale + 0.5) {
        // Still too wide at the largest enlargement: let long words break
        // rather than run off the page.
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(fallback_wrap);
        document.setDefaultTextOption(option);
    }
    return scale;
}

} // namespace

bool print_html(QPrinter& printer, const QString& html, bool compact_margins)
{
    double scale = 1.0;
    QTextDocument document;
    QTextOption::WrapMode original_wrap = document.defaultTextOption().wrapMode();
    {
        const PageCanvas measure(printer, compact_margins, false);
        measure.prepare_before_text(document);
        if (compact_margins) {
            QTextOption option = document.defaultTextOption();
            option.setWrapMode(QTextOption::WordWrap); // whole words only while measuring
            document.setDefaultTextOption(option);
        }
        document.setHtml(html);
        measure.prepare_after_text(document);
        document.setTextWidth(measure.body().width()); // one long page, no page breaks
        if (compact_margins) {
            scale = fit_to_width(document, measure.body().width(), original_wrap);
        }
        if (document.documentLayout()->documentSize().height() <= measure.body().height() * scale + 0.5) {
            PageCanvas canvas(printer, compact_margins, false, scale);
            canvas.draw_whole(document);
            return canvas.finish();
        }
    }

    PageCanvas canvas(printer, compact_margins, true, scale);
    const double content_top = canvas.content_top();
    PageHeights heights;
    heights.content_top = content_top;
    heights.content_bottom = document.documentLayout()->documentSize().height() - content_top;
    heights.capacity = canvas.content_capacity() - canvas.body().height() * PAGE_SLACK;
    const std::optional<std::vector<QString>> pages = paginate_html(html, document, heights);

    std::vector<std::unique_ptr<QTextDocument>> documents;
    if (pages.has_value()) {
        for (const QString& page : *pages) {
            auto page_document = std::make_unique<QTextDocument>();
            page_document->setDefaultTextOption(document.defaultTextOption());
            canvas.prepare_before_text(*page_document);
            page_document->setHtml(page);
            canvas.prepare_after_text(*page_document);
            page_document->setPageSize(canvas.body());
            documents.push_back(std::move(page_document));
        }
    } else {
        document.setPageSize(canvas.body()); // the text engine breaks the pages
        documents.push_back(nullptr);
    }
    int total = 0;
    for (const auto& page_document : documents) {
        total += (page_document ? *page_document : document).pageCount();
    }
    int number = 0;
    for (const auto& page_document : documents) {
        const QTextDocument& source = page_document ? *page_document : document;
        for (int page = 0; page < source.pageCount(); ++page) {
            ++number;
            canvas.draw_page(source, page, QStringLiteral("strona %1 z %2").arg(number).arg(total));
        }
    }
    return canvas.finish();
}

} // namespace vantorelle::render
