#include "core/documents/html_text.h"

#include <QRegularExpression>
#include <QStringList>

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

QString facility_block(const QVariantMap& facility)
{
    // Each value is trimmed, so a key holding only blanks counts as absent.
    const auto text_value = [&facility](const char* key) {
        return facility.value(QString::fromLatin1(key)).toString().trimmed();
    };
    QString block;
    const QString name = text_value("name");
    if (!name.isEmpty()) {
        block += QStringLiteral("<div class=\"fac\">%1</div>").arg(escape_html(name));
    }
    QStringList sub;
    // Unit and address share one line, in that order, joined by a middle dot; missing ones are
    // left out without a stray separator.
    for (const char* key : {"unit", "address"}) {
        const QString value = text_value(key);
        if (!value.isEmpty()) {
            sub << escape_html(value);
        }
    }
    // With a facility map that is empty, the whole block is an empty string.
    if (!sub.isEmpty()) {
        block += QStringLiteral("<div class=\"facsub\">%1</div>").arg(sub.join(QStringLiteral(" · ")));
    }
    return block;
}

QString signature_block(const QString& person, const QString& block_class, const QString& caption_class)
{
    // Fourteen ellipsis characters form the dotted line above the caption.
    const QString dots(14, QChar(0x2026));
    // Only the person's name is escaped; the class names go into the markup as given.
    return QStringLiteral("<div class=\"%1\" align=\"right\">Sporządził(a): %2<br/><br/>%3<br/>"
                          "<span class=\"%4\">data i podpis</span></div>\n")
        .arg(block_class, escape_html(person), dots, caption_class);
}

} // namespace vantorelle::documents
