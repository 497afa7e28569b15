/*
 * Works out how large a window may be on its screen and applies it. available_geometry picks the
 * area (the test override first, then the widget's screen or the primary one), room_in subtracts
 * the frame allowance, and clamp_to bounds a size by that room. fit_window lowers the minimum size
 * before resizing, because Qt never resizes below the minimum, which would otherwise undo the
 * clamp.
 */
#include "gui/shell/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantorelle::screen_fit {

namespace {

std::optional<QRect>& overridden()
{
    // One function-local value for the whole process, empty until override_available_geometry sets
    // it.
    static std::optional<QRect> geometry;
    return geometry;
}

} // namespace

QSize frame_allowance()
{
    return {16, 48};
}

QSize room_in(const QRect& available)
{
    // Example: an available area of 1366×728 leaves 1350×680; an area smaller than the allowance
    // gives 0 in that direction instead of a negative size.
    const QSize room = available.size() - frame_allowance();
    return {std::max(room.width(), 0), std::max(room.height(), 0)};
}

QSize clamp_to(QSize wanted, const QRect& available)
{
    return wanted.boundedTo(room_in(available));
}

QRect available_geometry(const QWidget* widget)
{
    if (overridden())
        return *overridden();
    // Rendering without a display (grabs, headless runs) has no screen a
    // person looks at, only a stand-in: windows keep their designed sizes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QRect();
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit_minimum_size(QWidget* window)
{
    const QRect available = available_geometry(window);
    if (!window || available.isEmpty())
        return;
    window->setMinimumSize(clamp_to(window->minimumSize(), available));
}

void fit_window(QWidget* window, QSize wanted)
{
    if (!window)
        return;
    fit_minimum_size(window);
    const QRect available = available_geometry(window);
    // An empty area (offscreen platform or no screen at all) applies the wanted size unclamped.
    window->resize(available.isEmpty() ? wanted : clamp_to(wanted, available));
}

void override_available_geometry(std::optional<QRect> geometry)
{
    overridden() = geometry;
}

} // namespace vantorelle::screen_fit
