#pragma once

// The modal card dialog of the diet manager: no window frame, a translucent
// window around a white rounded card, a title bar that drags the dialog, and
// a footer for the buttons. Centres itself on its parent's window when shown
// and draws no native shadow.

#include "gui/diets/diet_palette.h"

#include <QDialog>
#include <QPoint>

#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantorelle {

class FramelessDialog : public QDialog {
    Q_OBJECT

public:
    FramelessDialog(const diet_palette::Accent& accent, const QString& icon_name, const QString& icon_color,
                    const QString& title, const QString& subtitle, int width, QWidget* parent = nullptr);

    QWidget* title_bar() const { return m_title_bar; }
    QLabel* title_label() const { return m_title; }
    QLabel* subtitle_label() const { return m_subtitle; }
    QPushButton* close_button() const { return m_close; }
    QFrame* card() const { return m_card; }
    // Whether a drag of the title bar is under way.
    bool dragging() const { return m_drag_offset.has_value(); }

protected:
    // Where the content goes, between the title bar and the footer.
    QVBoxLayout* body() const { return m_body; }
    QHBoxLayout* footer() const { return m_footer; }
    const diet_palette::Accent& accent() const { return m_accent; }

    // A section caption (its text is given in upper case).
    QLabel* make_caption(const QString& text) const;
    // A field label.
    QLabel* make_field_label(const QString& text) const;
    // The rounded panel that holds the nutrition targets (object name
    // "dietNormsPanel"); the caller gives it its layout.
    QFrame* make_norms_panel() const;
    // A line edit with the accent focus border; read-only ones are grey.
    QLineEdit* make_line_edit(const QString& placeholder = QString(), bool read_only = false) const;
    // The footer's "Anuluj" (rejects) and accent save button.
    QPushButton* make_cancel_button();
    QPushButton* make_save_button(const QString& text, const QString& icon_name);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _remove_native_shadow();

    diet_palette::Accent m_accent;
    QFrame* m_card = nullptr;
    QWidget* m_title_bar = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_close = nullptr;
    QVBoxLayout* m_body = nullptr;
    QHBoxLayout* m_footer = nullptr;
    std::optional<QPoint> m_drag_offset;
};

} // namespace vantorelle
