#include "gui/operations/document_settings_dialog.h"

// Placeholder body until the document settings dialog lands.

namespace vantorelle {

DocumentSettingsDialog::DocumentSettingsDialog(QWidget* parent) : QDialog(parent) {}
DocumentSettingsDialog::~DocumentSettingsDialog() = default;

bool edit_document_settings(QWidget* parent)
{
    DocumentSettingsDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vantorelle
