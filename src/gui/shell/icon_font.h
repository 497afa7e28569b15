#pragma once

// Font Awesome 5 Free solid glyphs drawn by name, in a given colour and size.
// The font is embedded in the application; an unknown name gives an empty
// icon or pixmap, never an error.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

namespace vantorelle::icon_font {

// The family name of the loaded icon font ("Font Awesome 5 Free"), loading it
// on first use. Empty when it cannot be loaded or no QGuiApplication exists.
QString family();

// The code point of a solid icon ("leaf" -> U+F06C), or nothing for an
// unknown name.
std::optional<char32_t> code_point(const QString& name);

// The glyph drawn centred in a transparent square of size x size device
// independent pixels. Null for an unknown name or a size below 1.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal device_pixel_ratio = 1.0);

// The glyph as an icon, with sharp pixmaps for normal and high-density
// screens. Null (isNull()) for an unknown name.
QIcon icon(const QString& name, const QColor& color, int size = 16);

} // namespace vantorelle::icon_font
