#pragma once

// The facility data printed on the documents (name, address, unit,
// responsible person), stored under facility/ in the preferences.

#include <QDialog>

namespace vantorelle {

class DocumentSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit DocumentSettingsDialog(QWidget* parent = nullptr);
    ~DocumentSettingsDialog() override;
};

// Shows the dialog modally; true when the user saved.
bool edit_document_settings(QWidget* parent);

} // namespace vantorelle
