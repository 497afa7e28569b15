/*
 * Builds the card for one diet: an accent bar, the name, the norm summary, move arrows, and edit
 * and delete buttons. Each button emits a signal that carries the diet's id, taken when the row is
 * constructed. The row keeps its own copy of the diet in m_diet. The arrow flags come from the
 * caller, so the row knows nothing of its neighbours.
 */
#include "gui/diets/diet_row.h"

#include "gui/diets/diet_norms.h"
#include "gui/diets/diet_palette.h"
#include "gui/diets/move_button.h"
#include "gui/shell/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorelle {

namespace {

QPushButton* square_button(const QString& name, const QString& icon, const QString& color, const QString& background,
                           const QString& hover, const QString& tooltip, QWidget* parent)
{
    // Builds a fixed 36 by 36 icon button. No focus means a click leaves keyboard focus where it
    // was.
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    button->setIcon(icon_font::icon(icon, QColor(color), 14));
    // The #name selector keeps the rule on this one button, so buttons sharing a parent do not
    // pick up each other's colours.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: none; border-radius: 8px; }"
                                         "QPushButton#%1:hover { background: %3; }")
                              .arg(name, background, hover));
    return button;
}

} // namespace

DietRow::DietRow(const DietType& diet, bool individual, bool can_move_up, bool can_move_down, QWidget* parent)
    : QFrame(parent)
    , m_diet(diet)
{
    namespace pal = diet_palette;
    const pal::Accent accent = pal::accent_for(individual);
    setObjectName(QStringLiteral("dietRow"));
    // Without WA_Hover the frame gets no hover state, and the :hover border rule below never
    // applies.
    setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QFrame#dietRow { background: white; border: 1px solid %1; border-radius: 10px; }"
                                 "QFrame#dietRow:hover { border-color: %2; }")
                      .arg(pal::BORDER, pal::HINT));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("dietRowBar"));
    bar->setFixedSize(4, 48);
    bar->setStyleSheet(
        QStringLiteral("QFrame#dietRowBar { background: %1; border: none; border-radius: 2px; }").arg(accent.accent));
    layout->addWidget(bar);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    m_name = new QLabel(diet.diet_name, this);
    m_name->setObjectName(QStringLiteral("dietRowName"));
    // Plain text makes a diet name containing "<" or "&" show as typed instead of being read as
    // markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: %1; background: transparent;"
                                         " border: none;")
                              .arg(pal::TEXT));
    texts->addWidget(m_name);
    m_norms = new QLabel(this);
    m_norms->setObjectName(QStringLiteral("dietRowNorms"));
    const QString line = diet_norms::_norms_line_html(diet.get_norms());
    // The line is empty when no norm has a limit, and the row then shows an italic placeholder.
    if (line.isEmpty()) {
        m_norms->setTextFormat(Qt::PlainText);
        m_norms->setText(QStringLiteral("Brak zdefiniowanych norm"));
        m_norms->setStyleSheet(QStringLiteral("font-size: 12px; font-style: italic; color: %1;"
                                              " background: transparent; border: none;")
                                   .arg(pal::HINT));
    } else {
        // Rich text is needed for the bold ranges. The ranges are already escaped by
        // _norms_line_html.
        m_norms->setTextFormat(Qt::RichText);
        m_norms->setText(line);
        m_norms->setStyleSheet(
            QStringLiteral("font-size: 12px; color: %1; background: transparent; border: none;").arg(pal::SECONDARY));
    }
    m_norms->setWordWrap(true);
    texts->addWidget(m_norms);
    layout->addLayout(texts, 1);

    m_up = make_move_button(true, QStringLiteral("Przesuń dietę wyżej"), can_move_up, this);
    m_down = make_move_button(false, QStringLiteral("Przesuń dietę niżej"), can_move_down, this);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    layout->addSpacing(4);

    m_edit = square_button(QStringLiteral("dietRowEdit"), QStringLiteral("pen"), pal::SECONDARY, pal::BG_LIGHT,
                           pal::BORDER, QStringLiteral("Edytuj"), this);
    m_delete = square_button(QStringLiteral("dietRowDelete"), QStringLiteral("trash-alt"), pal::DANGER,
                             pal::DANGER_SOFT, QStringLiteral("#fee2e2"), QStringLiteral("Usuń"), this);
    layout->addWidget(m_edit);
    layout->addWidget(m_delete);

    // The id is copied into each lambda, so the signals carry the id the row was built for.
    const qint64 id = diet.id;
    // The -1 and +1 here are the delta values that DietManagerView::move_diet adds to the diet's
    // index.
    connect(m_up, &QPushButton::clicked, this, [this, id] { emit move_requested(id, -1); });
    connect(m_down, &QPushButton::clicked, this, [this, id] { emit move_requested(id, 1); });
    connect(m_edit, &QPushButton::clicked, this, [this, id] { emit edit_requested(id); });
    connect(m_delete, &QPushButton::clicked, this, [this, id] { emit delete_requested(id); });
}

} // namespace vantorelle
