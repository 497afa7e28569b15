#pragma once

// Prints an HTML document on a set-up PDF printer: on one page when it fits,
// else cut into pages between table rows (see html_pagination.h), and only
// for text the cutting cannot handle, with the text engine's own page breaks.

#include <QString>

class QPrinter;

namespace vantorelle::render {

// False when the printer could not be painted on.
bool print_html(QPrinter& printer, const QString& html, bool compact_margins);

} // namespace vantorelle::render
