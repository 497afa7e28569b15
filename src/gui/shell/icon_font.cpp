#include "gui/shell/icon_font.h"

#include "gui/shell/fa_solid_glyphs.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vantorelle::icon_font {

namespace {

constexpr const char FONT_RESOURCE[] = ":/vantorelle/assets/fontawesome/fa-solid-900.ttf";

QString _load_family()
{
    if (QGuiApplication::instance() == nullptr) {
        return {};
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(FONT_RESOURCE));
    if (id < 0) {
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QFont _glyph_font(const QString& fam, qreal pixel_size)
{
    QFont font(fam);
    // The solid style is the black (900) face of the family; asking for it
    // keeps an installed regular face of the same family from being used.
    font.setWeight(QFont::Black);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setPixelSize(std::max(1, qRound(pixel_size)));
    return font;
}

} // namespace

QString family()
{
    // Loaded once per process; a failed load is retried on the next call
    // (for example when the first call came before the application existed).
    static QString loaded;
    if (loaded.isEmpty()) {
        loaded = _load_family();
    }
    return loaded;
}

std::optional<char32_t> code_point(const QString& name)
{
    const QByteArray key = name.toLatin1();
    if (key.isEmpty() || name.size() != key.size()) {
        return std::nullopt;
    }
    const auto* begin = std::begin(FA_SOLID_GLYPHS);
    const auto* end = std::end(FA_SOLID_GLYPHS);
    const auto* it = std::lower_bound(begin, end, key, [](const FaGlyph& glyph, const QByteArray& wanted) {
        return std::strcmp(glyph.name, wanted.constData()) < 0;
    });
    if (it == end || key != it->name) {
        return std::nullopt;
    }
    return it->code_point;
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal device_pixel_ratio)
{
    const std::optional<char32_t> code = code_point(name);
    if (!code || size < 1) {
        return {};
    }
    const QString fam = family();
    if (fam.isEmpty()) {
        return {};
    }
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const int side = std::max(1, qRound(size * ratio));
    QPixmap result(side, side);
    result.fill(Qt::transparent);

    const char32_t ucs4 = *code;
    const QString text = QString::fromUcs4(&ucs4, 1);

    // Font Awesome glyphs are up to 1.25 em wide: shrink the font until the
    // glyph's ink fits the square, then centre the ink.
    QFont font = _glyph_font(fam, side);
    QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const qreal longest = std::max(ink.width(), ink.height());
    if (longest > side && longest > 0) {
        font = _glyph_font(fam, side * side / longest);
        ink = QFontMetricsF(font).tightBoundingRect(text);
    }

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    const QPointF origin((side - ink.width()) / 2.0 - ink.left(), (side - ink.height()) / 2.0 - ink.top());
    painter.drawText(origin, text);
    painter.end();

    result.setDevicePixelRatio(ratio);
    return result;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    const QPixmap normal = pixmap(name, color, size, 1.0);
    if (normal.isNull()) {
        return {};
    }
    QIcon result;
    result.addPixmap(normal, QIcon::Normal);
    const QPixmap sharp = pixmap(name, color, size, 2.0);
    if (!sharp.isNull()) {
        result.addPixmap(sharp, QIcon::Normal);
    }
    return result;
}

} // namespace vantorelle::icon_font
