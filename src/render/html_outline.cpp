/*
 * Scans an HTML string, without a full parser, for the body and the tables directly inside it.
 * next_tag walks the text tag by tag from a shared offset, skipping comments, declarations and the
 * content of style and script. outline_html feeds each tag to a small state machine over body,
 * table depth, the thead group and the open row, recording spans and classes for top-level tables
 * only. It then rejects texts whose body or tables stay open, whose colgroup never closes, or
 * whose head rows follow body rows.
 */
#include "render/html_outline.h"

#include <QRegularExpression>

namespace vantorelle::render {

namespace {

// One tag as next_tag sees it; span runs from '<' through '>'.
struct Tag {
    QString name; // lower case, without the slash
    bool closing = false;
    HtmlSpan span;
    QString text; // the whole tag
};

// Only the first class attribute counts. Its value may be double-quoted, single-quoted or bare,
// and it is split on single spaces: <tr class="meal  total-row"> gives "meal" and "total-row". The
// leading \s keeps names such as data-class from matching, and a tag without the attribute gives
// an empty list.
QStringList class_names(const QString& tag_text)
{
    static const QRegularExpression class_attribute(
        QStringLiteral("\\sclass\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = class_attribute.match(tag_text);
    if (!match.hasMatch()) {
        return {};
    }
    QString value = match.captured(1);
    if (value.isEmpty()) {
        value = match.captured(2);
    }
    if (value.isEmpty()) {
        value = match.captured(3);
    }
    return value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The next tag at or after `from`, skipping comments, declarations and the
// content of <style> and <script>; nullopt at the end of the text.
std::optional<Tag> next_tag(const QString& html, qsizetype& from)
{
    while (true) {
        // from moves past each tag read, so repeated calls walk the text once; a '<' with no later
        // '>' or '-->' ends the scan.
        const qsizetype open = html.indexOf(QLatin1Char('<'), from);
        if (open < 0) {
            return std::nullopt;
        }
        if (html.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
            if (close < 0) {
                return std::nullopt;
            }
            from = close + 3;
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) {
            return std::nullopt;
        }
        from = close + 1;
        // Doctypes, other declarations and processing instructions start with '!' or '?' and are
        // skipped.
        const QChar first = open + 1 < html.size() ? html.at(open + 1) : QChar();
        if (first == QLatin1Char('!') || first == QLatin1Char('?')) {
            continue;
        }
        Tag tag;
        tag.span = HtmlSpan{open, close + 1};
        tag.text = html.mid(open, close + 1 - open);
        qsizetype at = open + 1;
        if (first == QLatin1Char('/')) {
            tag.closing = true;
            ++at;
        }
        qsizetype end = at;
        // The name is the run of letters and digits after '<' or '</': "<h1 class=x>" gives "h1",
        // while "< p>" gives an empty name and is skipped.
        while (end < close && (html.at(end).isLetterOrNumber())) {
            ++end;
        }
        tag.name = html.mid(at, end - at).toLower();
        if (tag.name.isEmpty()) {
            continue;
        }
        // For an opening style or script tag, from jumps to its closing tag, so markup in the
        // content is never read as tags; the next call returns that closing tag.
        if (!tag.closing && (tag.name == QLatin1String("style") || tag.name == QLatin1String("script"))) {
            const qsizetype end_of_content =
                html.indexOf(QStringLiteral("</%1").arg(tag.name), from, Qt::CaseInsensitive);
            if (end_of_content < 0) {
                return std::nullopt;
            }
            from = end_of_content;
        }
        return tag;
    }
}

} // namespace

std::optional<HtmlOutline> outline_html(const QString& html)
{
    HtmlOutline outline;
    bool in_body = false;
    bool body_closed = false;
    int table_depth = 0; // tables open at the tag being read; 1 inside a top-level table
    bool in_head_group = false;
    bool row_open = false;
    bool row_has_cell = false;
    qsizetype from = 0;

    // Ends the open row at `at`: the end of "</tr>" when the row closes properly, otherwise the
    // start of the tag that ends it implicitly (a new <tr>, a section tag or </table>).
    auto close_row = [&](qsizetype at) {
        if (row_open) {
            outline.tables.back().rows.back().span.end = at;
            row_open = false;
        }
    };

    while (const std::optional<Tag> tag = next_tag(html, from)) {
        if (tag->name == QLatin1String("body")) {
            // Only the first <body> opens the body. The span starts after that tag and ends where
            // "</body>" starts, so both tags stay outside it. A </body> while a table is still
            // open rejects the text.
            if (!tag->closing && !in_body && !body_closed) {
                in_body = true;
                outline.body.begin = tag->span.end;
            } else if (tag->closing && in_body) {
                if (table_depth != 0) {
                    return std::nullopt;
                }
                in_body = false;
                body_closed = true;
                outline.body.end = tag->span.begin;
            }
            continue;
        }
        // Tags before <body> and after </body> are ignored.
        if (!in_body) {
            continue;
        }
        if (tag->name == QLatin1String("table")) {
            if (!tag->closing) {
                // Only a top-level <table> gets an entry; nested tables only raise the depth, so
                // their rows never reach the outline.
                if (table_depth == 0) {
                    HtmlTable table;
                    table.span.begin = tag->span.begin;
                    table.open_tag = tag->span;
                    table.classes = class_names(tag->text);
                    outline.tables.push_back(table);
                    in_head_group = false;
                }
                ++table_depth;
            } else {
                // A </table> with no table open makes the outline unusable.
                if (table_depth == 0) {
                    return std::nullopt;
                }
                --table_depth;
                if (table_depth == 0) {
                    close_row(tag->span.begin);
                    outline.tables.back().span.end = tag->span.end;
                }
            }
            continue;
        }
        if (table_depth != 1) {
            continue; // outside tables, or inside a table nested in a cell
        }
        HtmlTable& table = outline.tables.back();
        if (tag->name == QLatin1String("thead")) {
            close_row(tag->span.begin);
            // Rows between <thead> and </thead> are head rows; tbody and tfoot only end the open
            // row.
            in_head_group = !tag->closing;
        } else if (tag->name == QLatin1String("tbody") || tag->name == QLatin1String("tfoot")) {
            close_row(tag->span.begin);
        } else if (tag->name == QLatin1String("colgroup")) {
            // With no colgroup both ends stay 0, which HtmlSpan::empty reports as empty.
            if (!tag->closing) {
                table.colgroup.begin = tag->span.begin;
            } else {
                table.colgroup.end = tag->span.end;
            }
        } else if (tag->name == QLatin1String("tr")) {
            if (!tag->closing) {
                close_row(tag->span.begin);
                HtmlRow row;
                row.span.begin = tag->span.begin;
                row.classes = class_names(tag->text);
                row.head = in_head_group;
                table.rows.push_back(row);
                row_open = true;
                row_has_cell = false;
            } else {
                close_row(tag->span.end);
            }
        } else if ((tag->name == QLatin1String("td") || tag->name == QLatin1String("th")) && !tag->closing) {
            // Only the first cell adds its classes, so a class on the first <td> or <th> marks the
            // whole row.
            if (row_open && !row_has_cell) {
                table.rows.back().classes << class_names(tag->text);
                row_has_cell = true;
            }
        }
    }
    // Without a closing </body>, or with a table still open at the end of the text, there is no
    // outline.
    if (!body_closed || table_depth != 0) {
        return std::nullopt;
    }
    for (const HtmlTable& table : outline.tables) {
        if (table.colgroup.begin > 0 && table.colgroup.end <= table.colgroup.begin) {
            return std::nullopt; // <colgroup> never closed
        }
        // Head rows come before the body rows.
        bool body_seen = false;
        for (const HtmlRow& row : table.rows) {
            if (row.head && body_seen) {
                return std::nullopt;
            }
            body_seen = body_seen || !row.head;
        }
    }
    return outline;
}

} // namespace vantorelle::render
