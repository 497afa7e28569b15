#pragma once

// Windows and dialogs keep their designed sizes where the screen allows and
// shrink to the screen where it does not (1366×768 and 1100×700 laptops):
// the content then scrolls inside instead of running off the screen.

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace vantorelle::screen_fit {

// Room a window's frame takes around its client area (title bar, borders),
// kept free when a window is fitted to the available screen area.
QSize frame_allowance();

// The largest client size that fits `available` with the frame allowance.
QSize room_in(const QRect& available);

// `wanted`, no larger than the room in `available` in either direction.
QSize clamp_to(QSize wanted, const QRect& available);

// The available area (without task bars and docks) of the screen `widget` is
// on, or of the primary screen when it is on none yet; empty where there is
// no real screen (the offscreen platform), so nothing is fitted there.
QRect available_geometry(const QWidget* widget);

// Resizes `window` to `wanted` clamped to its screen, and lowers its minimum
// size where the screen is smaller, so a dialog designed for a large screen
// still opens whole on a small one.
void fit_window(QWidget* window, QSize wanted);

// Lowers `window`'s minimum size to what its screen can show (no resize).
void fit_minimum_size(QWidget* window);

// For tests and screenshots: pretend every screen offers `geometry` as its
// available area (std::nullopt returns to the real screens).
void override_available_geometry(std::optional<QRect> geometry);

} // namespace vantorelle::screen_fit
