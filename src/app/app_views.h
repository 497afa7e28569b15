#pragma once

// The views of the main window, each put in place of its placeholder with
// what the window may ask of it: reload after a synchronisation, open a day
// in the planner, show a section of the operations view.

namespace vantorelle {

class MainWindow;

void install_views(MainWindow& window);

} // namespace vantorelle
