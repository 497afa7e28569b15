#pragma once

// Text helpers shared by the document builders.

#include <QString>
#include <QVariantMap>

namespace vantorelle::documents {

// The text with &, <, > and " escaped, safe inside element content and
// attribute values.
QString escape_html(const QString& text);

// As escape_html, with every line break turned into an HTML line break.
QString escape_multiline(const QString& text);

// The facility heading of a document: the facility name as a `fac` block
// when set; the unit and the address, those that are set, joined by " · "
// as a `facsub` block. Empty text when nothing is set.
QString facility_block(const QVariantMap& facility);

// The right-aligned signature block: "Sporządził(a): {person}", two line
// breaks, a dotted line, a line break and the caption "data i podpis".
QString signature_block(const QString& person, const QString& block_class, const QString& caption_class);

} // namespace vantorelle::documents
