#pragma once

// The menu editor of one day: meal titles and dishes per diet and meal,
// the diets to print, a live preview, and one PDF menu per ward.

#include <QDialog>
#include <QString>

namespace vantorelle {

class MenuPdfDialog : public QDialog {
    Q_OBJECT

public:
    // Loads the day's diets and texts, lays out and draws the first preview.
    explicit MenuPdfDialog(const QString& date_str, QWidget* parent = nullptr);
    ~MenuPdfDialog() override;
};

} // namespace vantorelle
