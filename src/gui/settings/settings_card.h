#pragma once

// A card of the settings pages (frame "settingsCard"): a title, and a
// description and a glyph tile where given, above the card's own content.

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace vantorelle::settings {

class SettingsCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int TILE_SIZE = 36;

    // glyph: a Font Awesome solid name, or empty for none; description may
    // be empty too.
    SettingsCard(const QString& title, const QString& description = QString(), const QString& glyph = QString(),
                 QWidget* parent = nullptr);

    // Where the card's rows and widgets go, under the heading.
    QVBoxLayout* body() const { return m_body; }

    QLabel* title_label() const { return m_title; }
    QLabel* description_label() const { return m_description; }
    QLabel* tile_label() const { return m_tile; }
    QString glyph() const { return m_glyph; }

private:
    QString m_glyph;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_tile = nullptr;
    QVBoxLayout* m_body = nullptr;
};

} // namespace vantorelle::settings
