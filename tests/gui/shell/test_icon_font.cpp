/*
 * Checks the solid icon font helpers against the bundled Font Awesome solid font. Every entry of
 * FA_SOLID_GLYPHS must exist in the font, appear in sorted order, and be found again by
 * code_point. Name lookups are exact, so names not in the table give no code point and null icons
 * and pixmaps. Rendered pixmaps are scanned with ink_of to check their size, device pixel ratio
 * and colour, and that the glyph fills and is centred in its square.
 */
#include "gui/shell/fa_solid_glyphs.h"
#include "gui/shell/icon_font.h"

#include <QFontDatabase>
#include <QImage>
#include <QRawFont>
#include <QTest>


namespace icon_font = vantorelle::icon_font;

namespace {

// Bounding box of the non-transparent pixels, with -1 on all four edges until the first such
// pixel. opaque counts pixels with alpha above 250, and off_colour counts those whose red, green
// or blue is more than 2 away from the expected colour.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    int opaque = 0;
    int off_colour = 0;
};

// Where the glyph put visible ink, and how much of it strays from the colour.
Ink ink_of(const QPixmap& pixmap, const QColor& colour)
{
    Ink ink;
    // ARGB32 is not premultiplied, so pixelColor returns the drawn colour directly and opaque
    // pixels can be compared channel by channel.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Fully transparent pixels lie outside the glyph and widen no edge.
            if (c.alpha() == 0) {
                continue;
            }
            if (ink.left < 0 || x < ink.left) ink.left = x;
            // Rows are scanned from top to bottom, so the first inked row becomes the top and the
            // last inked row seen becomes the bottom.
            if (ink.top < 0) ink.top = y;
            if (x > ink.right) ink.right = x;
            ink.bottom = y;
            // Pixels with lower alpha, such as antialiased edges, count only towards the bounding
            // box and not the colour check.
            if (c.alpha() > 250) {
                ++ink.opaque;
                if (qAbs(c.red() - colour.red()) > 2 || qAbs(c.green() - colour.green()) > 2
                    || qAbs(c.blue() - colour.blue()) > 2) {
                    ++ink.off_colour;
                }
            }
        }
    }
    return ink;
}

} // namespace

class TestIconFont : public QObject {
    Q_OBJECT

private slots:
    void every_listed_glyph_exists_in_the_font()
    {
        const QString family = icon_font::family();
        QVERIFY(!family.isEmpty());
        // Opens the font straight from the resource, independent of the family the helper
        // registered; 16 is only the pixel size needed to load it.
        const QRawFont raw(QStringLiteral(":/vantorelle/assets/fontawesome/fa-solid-900.ttf"), 16);
        QVERIFY(raw.isValid());
        // qstrcmp must return a negative value for every pair, so an empty first name fails, and
        // so does a repeated name or one out of order.
        const char* previous = "";
        for (const icon_font::FaGlyph& glyph : icon_font::FA_SOLID_GLYPHS) {
            // Sorted: the lookup relies on it.
            QVERIFY2(qstrcmp(previous, glyph.name) < 0, glyph.name);
            previous = glyph.name;
            QVERIFY2(raw.supportsCharacter(uint(glyph.code_point)), glyph.name);
            // Each listed name must map back to its own code point through the public lookup.
            QCOMPARE(icon_font::code_point(QString::fromLatin1(glyph.name)), std::optional<char32_t>(glyph.code_point));
        }
    }

    void names_the_interface_uses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        QTest::newRow("leaf") << QStringLiteral("leaf") << 0xf06cu;
        QTest::newRow("chart-pie") << QStringLiteral("chart-pie") << 0xf200u;
        QTest::newRow("box") << QStringLiteral("box") << 0xf466u;
        QTest::newRow("hospital") << QStringLiteral("hospital") << 0xf0f8u;
        QTest::newRow("user-tag") << QStringLiteral("user-tag") << 0xf507u;
        QTest::newRow("calendar-alt") << QStringLiteral("calendar-alt") << 0xf073u;
        QTest::newRow("truck-loading") << QStringLiteral("truck-loading") << 0xf4deu;
        QTest::newRow("cog") << QStringLiteral("cog") << 0xf013u;
        QTest::newRow("warehouse") << QStringLiteral("warehouse") << 0xf494u;
        QTest::newRow("clipboard-list") << QStringLiteral("clipboard-list") << 0xf46du;
        QTest::newRow("utensils") << QStringLiteral("utensils") << 0xf2e7u;
        QTest::newRow("arrow-circle-down") << QStringLiteral("arrow-circle-down") << 0xf0abu;
        QTest::newRow("sync") << QStringLiteral("sync") << 0xf021u;
    }

    void names_the_interface_uses()
    {
        QFETCH(QString, name);
        QFETCH(uint, code);
        QCOMPARE(icon_font::code_point(name), std::optional<char32_t>(char32_t(code)));
        // A known name must also give an icon that is not null.
        QVERIFY(!icon_font::icon(name, Qt::white, 20).isNull());
    }

    // Lookup is exact and case-sensitive, with no trimming and no stripping of prefixes.
    void unknown_names_give_empty_results_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("no-such-icon");
        QTest::newRow("brand only") << QStringLiteral("github");
        QTest::newRow("upper case") << QStringLiteral("LEAF");
        QTest::newRow("padded") << QStringLiteral(" leaf");
        QTest::newRow("prefixed") << QStringLiteral("fa-leaf");
        QTest::newRow("non-Latin") << QStringLiteral("liść");
        QTest::newRow("after the last") << QStringLiteral("zzzz");
    }

    void unknown_names_give_empty_results()
    {
        QFETCH(QString, name);
        QVERIFY(!icon_font::code_point(name).has_value());
        QVERIFY(icon_font::icon(name, Qt::black, 16).isNull());
        QVERIFY(icon_font::pixmap(name, Qt::black, 16).isNull());
    }

    void glyph_is_drawn_in_colour_inside_its_square_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("leaf 28") << QStringLiteral("leaf") << QColor(QStringLiteral("#059669")) << 28 << 1.0;
        QTest::newRow("wide truck 20") << QStringLiteral("truck-loading") << QColor(QStringLiteral("#94a3b8")) << 20 << 1.0;
        QTest::newRow("tall clipboard 16") << QStringLiteral("clipboard-list") << QColor(Qt::white) << 16 << 1.0;
        QTest::newRow("sync 18 at 2x") << QStringLiteral("sync") << QColor(QStringLiteral("#0d9488")) << 18 << 2.0;
    }

    void glyph_is_drawn_in_colour_inside_its_square()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QFETCH(int, size);
        QFETCH(qreal, ratio);
        const QPixmap pixmap = icon_font::pixmap(name, colour, size, ratio);
        QVERIFY(!pixmap.isNull());
        // Pixmaps are sized in device pixels: at ratio 2.0, size 18 gives a 36 by 36 pixmap.
        const int side = qRound(size * ratio);
        QCOMPARE(pixmap.width(), side);
        QCOMPARE(pixmap.height(), side);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);

        const Ink ink = ink_of(pixmap, colour);
        // At least an eighth of the square must be opaque ink, e.g. more than 98 pixels for a 28
        // by 28 square.
        QVERIFY2(ink.opaque > side * side / 8, qPrintable(QString::number(ink.opaque)));
        QCOMPARE(ink.off_colour, 0);
        // The ink fills the square along its longer side and is centred.
        const int width = ink.right - ink.left + 1;
        const int height = ink.bottom - ink.top + 1;
        // The longer side of the ink must come within 3 pixels of the square's side, e.g. at least
        // 17 for the 20 pixel truck glyph.
        QVERIFY2(qMax(width, height) >= side - 3, qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
        // Compares the blank margin on the left with the one on the right (side - 1 - right) and
        // allows 2 pixels of difference; the next line does the same vertically.
        QVERIFY(qAbs(ink.left - (side - 1 - ink.right)) <= 2);
        QVERIFY(qAbs(ink.top - (side - 1 - ink.bottom)) <= 2);
    }

    void degenerate_sizes_give_empty_pixmaps()
    {
        // Sizes of zero or below give a null pixmap, while size 1 still draws.
        QVERIFY(icon_font::pixmap(QStringLiteral("leaf"), Qt::black, 0).isNull());
        QVERIFY(icon_font::pixmap(QStringLiteral("leaf"), Qt::black, -5).isNull());
        QVERIFY(!icon_font::pixmap(QStringLiteral("leaf"), Qt::black, 1).isNull());
    }
};

QTEST_MAIN(TestIconFont)
#include "test_icon_font.moc"
