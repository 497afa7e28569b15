#pragma once

// Pages of a document that is taller than one page, cut between table rows
// by the rules the printed documents rely on:
// - a table row is never split (a row taller than a page is the exception);
// - the head rows of a table (<thead>) are printed again at the top of every
//   page the table continues on;
// - a row marked as the heading of what follows (the meal band and the diet
//   names of a ward menu, the meal row of the kitchen sheet) never ends a
//   page; a total row never starts one;
// - a table marked to be kept whole (the nutrition table) is not cut, and
//   the closing lines after the last table (the signature) stay with what
//   precedes them;
// - the text before a table stays with the table's first rows.
// Each page becomes a document of its own: the head of the HTML text, the
// page's parts of the body, the end of the text.

#include <QString>

#include <optional>
#include <vector>

class QTextDocument;

namespace vantorelle::render {

struct PageHeights {
    double content_top = 0.0;    // where the content starts in the document (its top margin)
    double content_bottom = 0.0; // where it ends
    double capacity = 0.0;       // content height one page holds
};

// The HTML text of each page of `html`, measured on `laid_out` (the same
// HTML laid out at the page width without page breaks). nullopt when the
// document cannot be cut this way (its tables are not found in the text,
// or it has none): the caller then lets the text engine break the pages.
std::optional<std::vector<QString>> paginate_html(const QString& html, const QTextDocument& laid_out,
                                                  const PageHeights& heights);

} // namespace vantorelle::render
