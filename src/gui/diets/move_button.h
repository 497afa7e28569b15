#pragma once

// The small up/down arrow buttons of ward headers and diet rows.

#include <QString>

class QPushButton;
class QWidget;

namespace vantorelle {

// A 28 by 28 chevron button with the tooltip; slate arrow when enabled, a
// faint one when disabled.
QPushButton* make_move_button(bool up, const QString& tooltip, bool enabled, QWidget* parent);

} // namespace vantorelle
