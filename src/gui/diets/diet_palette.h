#pragma once

// Colours of the diet manager: a slate family for text and borders, and one
// accent per catalogue (teal for ward diets, violet for individual diets).

#include <QString>

namespace vantorelle::diet_palette {

inline const QString TEXT = QStringLiteral("#0f172a");
inline const QString SECONDARY = QStringLiteral("#475569");
inline const QString MUTED = QStringLiteral("#64748b");
inline const QString HINT = QStringLiteral("#94a3b8");
inline const QString BORDER = QStringLiteral("#e2e8f0");
inline const QString BORDER_SOFT = QStringLiteral("#eef2f5");
inline const QString BG_LIGHT = QStringLiteral("#f1f5f9");
inline const QString BG_PANEL = QStringLiteral("#f8fafc");
inline const QString DANGER = QStringLiteral("#ef4444");
inline const QString DANGER_SOFT = QStringLiteral("#fef2f2");
inline const QString ERROR_TEXT = QStringLiteral("#dc2626");

// The accent family of one catalogue.
struct Accent {
    QString accent;      // buttons, bars, icons
    QString hover;       // hovered accent buttons
    QString dark;        // ward names, text on white buttons
    QString soft;        // icon plates
    QString folder_bg;   // ward header background
    QString folder_line; // ward header border
    QString white_hover; // hovered white button of a ward header
};

inline Accent accent_for(bool individual)
{
    if (individual) {
        return {QStringLiteral("#7c3aed"), QStringLiteral("#6d28d9"), QStringLiteral("#6d28d9"),
                QStringLiteral("#f5f3ff"), QStringLiteral("#f5f3ff"), QStringLiteral("#ddd6fe"),
                QStringLiteral("#ede9fe")};
    }
    return {QStringLiteral("#0d9488"), QStringLiteral("#0f766e"), QStringLiteral("#0f766e"),
            QStringLiteral("#effaf6"), QStringLiteral("#eaf8f4"), QStringLiteral("#ccebe3"),
            QStringLiteral("#f0fdfa")};
}

} // namespace vantorelle::diet_palette
