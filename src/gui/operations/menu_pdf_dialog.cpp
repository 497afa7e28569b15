#include "gui/operations/menu_pdf_dialog.h"

// Placeholder body until the menu editor lands.

namespace vantorelle {

MenuPdfDialog::MenuPdfDialog(const QString& date_str, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(date_str);
}

MenuPdfDialog::~MenuPdfDialog() = default;

} // namespace vantorelle
