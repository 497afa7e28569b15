#pragma once

// Windows-1250, the code page Excel on a Polish Windows saves
// "CSV (rozdzielany przecinkami)" in. Decoded from a table of our own, so
// it reads the same on every platform whatever text codecs Qt was built with.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantorelle::windows_1250 {

// The character of one byte; U+0000 for the five bytes the code page
// leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98).
char16_t to_unicode(unsigned char byte);

// The bytes decoded as Windows-1250 when they read plausibly as text in it;
// nullopt otherwise. Plausible text has no byte the code page leaves
// undefined, no control character other than tab, line feed and carriage
// return (so UTF-16 and binary files are not text here), no leading
// byte-order mark of a Unicode encoding, and every character beyond ASCII
// is a letter standing next to another letter (as the Polish letters of
// words do) or punctuation of ordinary text (quotes, dashes, the
// no-break space, °, §, ×…), never such a symbol squeezed between two
// letters (which is how another code page's letters look when read here).
std::optional<QString> decode_plausible(const QByteArray& bytes);

} // namespace vantorelle::windows_1250
