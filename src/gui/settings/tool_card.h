#pragma once

// A card of one tool: a 42 px glyph tile, a title and a description, and the
// tool's action buttons on the right (frame "toolCard").

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vantorelle::settings {

class ToolCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int TILE_SIZE = 42;

    // glyph: a Font Awesome solid name, drawn in `ink` on a `tile` square.
    ToolCard(const QString& glyph, const QColor& ink, const QColor& tile, const QString& title,
             const QString& description, QWidget* parent = nullptr);

    // Adds an action button at the right end.
    void add_button(QPushButton* button);

    QLabel* tile_label() const { return m_tile; }
    QLabel* title_label() const { return m_title; }
    QLabel* description_label() const { return m_description; }

private:
    QLabel* m_tile = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

} // namespace vantorelle::settings
