#pragma once

// Text helpers shared by the document builders.

#include <QString>

namespace vantorelle::documents {

// The text with &, <, > and " escaped, safe inside element content and
// attribute values.
QString escape_html(const QString& text);

// As escape_html, with every line break turned into an HTML line break.
QString escape_multiline(const QString& text);

// The right-aligned signature block: "Sporządził(a): {person}", two line
// breaks, a dotted line, a line break and the caption "data i podpis".
QString signature_block(const QString& person, const QString& block_class, const QString& caption_class);

} // namespace vantorelle::documents
