/*
 * Builds the folder-style header of one ward as a horizontal row: folder icon, ward name, diet
 * count, a stretch, then the add and rename buttons and two move arrows. Its colours come from the
 * accent that diet_palette picks for individual. Every button emits a signal carrying the ward
 * name copied at construction, so slots get that name even if a label's text is later changed;
 * moves carry -1 for up and 1 for down.
 */
#include "gui/diets/ward_header.h"

#include "core/shell/polish_plural.h"

#include "gui/diets/diet_palette.h"
#include "gui/diets/move_button.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantorelle {

QString WardHeader::count_text(int diet_count)
{
    // polish_plural picks which of the three given forms suits diet_count.
    return polish_plural::count_text(diet_count, QStringLiteral("dieta"), QStringLiteral("diety"), QStringLiteral("diet"));
}

WardHeader::WardHeader(const QString& ward_name, int diet_count, bool individual, bool can_move_up,
                       bool can_move_down, QWidget* parent)
    : QFrame(parent)
    , m_ward_name(ward_name)
{
    namespace pal = diet_palette;
    const pal::Accent accent = pal::accent_for(individual);
    setObjectName(QStringLiteral("wardFolder"));
    setStyleSheet(QStringLiteral("QFrame#wardFolder { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(accent.folder_bg, accent.folder_line));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 10, 8);
    layout->setSpacing(10);

    auto* folder = new QLabel(this);
    folder->setPixmap(icon_font::pixmap(QStringLiteral("folder-open"), QColor(accent.accent), 16, devicePixelRatioF()));
    folder->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    layout->addWidget(folder);

    m_name = new QLabel(ward_name, this);
    m_name->setObjectName(QStringLiteral("wardFolderName"));
    // Plain text, so a ward name that looks like markup is shown literally.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 800; color: %1; background: transparent;"
                                         " border: none;")
                              .arg(accent.dark));
    layout->addWidget(m_name);

    m_count = new QLabel(count_text(diet_count), this);
    m_count->setObjectName(QStringLiteral("wardFolderCount"));
    m_count->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent; border: none;")
                               .arg(pal::MUTED));
    layout->addWidget(m_count);
    // The stretch pushes all the buttons to the right edge.
    layout->addStretch(1);

    // The leading spaces in the text leave a gap after the icon.
    m_add = new QPushButton(QStringLiteral("  Dodaj dietę"), this);
    m_add->setObjectName(QStringLiteral("wardAddDiet"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setFocusPolicy(Qt::NoFocus);
    m_add->setIcon(icon_font::icon(QStringLiteral("plus"), QColor(accent.dark), 12));
    m_add->setStyleSheet(QStringLiteral("QPushButton#wardAddDiet { background: white; color: %1; border: 1px solid %2;"
                                        " border-radius: 8px; padding: 6px 12px; font-weight: bold; font-size: 12px; }"
                                        "QPushButton#wardAddDiet:hover { background: %3; }")
                             .arg(accent.dark, accent.folder_line, accent.white_hover));
    // Emits the stored m_ward_name rather than reading the label.
    connect(m_add, &QPushButton::clicked, this, [this] { emit add_requested(m_ward_name); });
    layout->addWidget(m_add);

    m_rename = new QPushButton(this);
    m_rename->setObjectName(QStringLiteral("wardRename"));
    m_rename->setFixedSize(28, 28);
    m_rename->setCursor(Qt::PointingHandCursor);
    m_rename->setFocusPolicy(Qt::NoFocus);
    m_rename->setToolTip(QStringLiteral("Zmień nazwę oddziału"));
    m_rename->setIcon(icon_font::icon(QStringLiteral("pen"), QColor(pal::MUTED), 12));
    m_rename->setStyleSheet(QStringLiteral("QPushButton#wardRename { background: transparent; border: none;"
                                           " border-radius: 6px; }"
                                           "QPushButton#wardRename:hover { background: %1; }")
                                .arg(pal::BORDER));
    connect(m_rename, &QPushButton::clicked, this, [this] { emit rename_requested(m_ward_name); });
    layout->addWidget(m_rename);

    // can_move_up and can_move_down only set the enabled state; a disabled button emits no
    // clicked, so no move is requested.
    m_up = make_move_button(true, QStringLiteral("Przesuń oddział wyżej"), can_move_up, this);
    m_down = make_move_button(false, QStringLiteral("Przesuń oddział niżej"), can_move_down, this);
    connect(m_up, &QPushButton::clicked, this, [this] { emit move_requested(m_ward_name, -1); });
    connect(m_down, &QPushButton::clicked, this, [this] { emit move_requested(m_ward_name, 1); });
    layout->addWidget(m_up);
    layout->addWidget(m_down);
}

} // namespace vantorelle
