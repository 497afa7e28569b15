#pragma once

// Where the top-level tables, their head and their rows sit in an HTML text
// of the printed documents, with the classes a row carries (on the row or
// on its first cell). The page layout needs it to cut a document between
// rows: Qt's text document keeps the rows but not their classes.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantorelle::render {

// A part of the HTML text: [begin, end).
struct HtmlSpan {
    qsizetype begin = 0;
    qsizetype end = 0;

    bool empty() const { return end <= begin; }
    bool operator==(const HtmlSpan& other) const = default;
};

struct HtmlRow {
    HtmlSpan span;      // from "<tr" to the end of "</tr>"
    QStringList classes; // of the <tr> and of its first cell
    bool head = false;   // inside <thead>
};

struct HtmlTable {
    HtmlSpan span;     // from "<table" to the end of "</table>"
    HtmlSpan open_tag; // the "<table …>" tag itself
    HtmlSpan colgroup; // "<colgroup>…</colgroup>", empty when there is none
    QStringList classes;
    std::vector<HtmlRow> rows; // head rows first, as in the text
};

struct HtmlOutline {
    HtmlSpan body; // the content between <body> and </body>
    std::vector<HtmlTable> tables; // the tables directly in the body, in order
};

// The outline, or nullopt when the text has no body or its tables are not
// closed properly (the caller then prints without cutting between rows).
std::optional<HtmlOutline> outline_html(const QString& html);

} // namespace vantorelle::render
