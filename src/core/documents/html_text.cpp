#include "core/documents/html_text.h"

#include <QRegularExpression>

namespace vantorelle::documents {

QString escape_html(const QString& text)
{
    return text.toHtmlEscaped();
}

QString escape_multiline(const QString& text)
{
    static const QRegularExpression line_break(QStringLiteral("\\r\\n|\\r|\\n"));
    QString escaped = text.toHtmlEscaped();
    escaped.replace(line_break, QStringLiteral("<br/>"));
    return escaped;
}

QString signature_block(const QString& person, const QString& block_class, const QString& caption_class)
{
    const QString dots(14, QChar(0x2026));
    return QStringLiteral("<div class=\"%1\" align=\"right\">Sporządził(a): %2<br/><br/>%3<br/>"
                          "<span class=\"%4\">data i podpis</span></div>\n")
        .arg(block_class, escape_html(person), dots, caption_class);
}

} // namespace vantorelle::documents
