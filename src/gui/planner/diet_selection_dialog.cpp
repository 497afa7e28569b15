/*
 * Lets the user tick which diets are served on one day, starting from a list of DietType records
 * and the ids already selected. The constructor splits the diets by is_individual into up to two
 * catalogues. _build_catalogue groups each catalogue by ward into cards, each holding a ward tick
 * box over its diet tick boxes. Every diet box is stored by id in m_diet_boxes and every card as a
 * WardBox in m_wards. The toggle handlers keep a ward box ticked exactly when all its diets are,
 * blocking signals so the two levels never feed back into each other, and selected_ids() reads the
 * result straight from the boxes.
 */
#include "gui/planner/diet_selection_dialog.h"

#include "core/shell/polish_plural.h"

#include "gui/planner/planner_theme.h"
#include "gui/shell/screen_fit.h"
#include "gui/shell/icon_font.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantorelle {

using namespace planner_theme;

namespace {

// Caption and folder-icon colour of the individual catalogue; the ward catalogue uses ACCENT_DARK
// instead.
const QString INDIVIDUAL_COLOUR = QStringLiteral("#6d28d9");

} // namespace

DailyDietSelectionDialog::DailyDietSelectionDialog(const QList<DietType>& diets, const QSet<qint64>& selected_ids,
                                                   const QString& date_label, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Diety na wybrany dzień"));
    setModal(true);
    setObjectName(QStringLiteral("dietSelectionDialog"));
    // The nine arguments fill %1 to %9 by number, not by where each first appears in the text, so
    // %6 is LINE_SOFT, used only by the folder separator at the end. The selectors match the
    // object names given below to the dialog, the catalogue widget, the cards, the ward boxes and
    // the separators.
    setStyleSheet(
        QStringLiteral("QDialog#dietSelectionDialog { background: %1; }"
                       "QScrollArea, QWidget#dietCatalogues { background: transparent; border: none; }"
                       "QFrame#dietFolder { background: %2; border: 1px solid %3; border-radius: 12px; }"
                       "QFrame#individualDietFolder { background: #faf7ff; border: 1px solid #ddd6fe;"
                       " border-radius: 12px; }"
                       "QFrame#dietFolder QCheckBox, QFrame#individualDietFolder QCheckBox {"
                       " background: transparent; font-size: 12px; color: %4; }"
                       "QCheckBox#wardBox { font-weight: 700; font-size: 13px; color: %5; }"
                       "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %7;"
                       " border-radius: 4px; background: %2; }"
                       "QCheckBox::indicator:hover { border: 1px solid %8; }"
                       "QCheckBox::indicator:checked { background: %8; border: 1px solid %9; }"
                       "QFrame#individualDietFolder QCheckBox::indicator { border: 1px solid #c4b5fd; }"
                       "QFrame#individualDietFolder QCheckBox::indicator:checked { background: #7c3aed;"
                       " border: 1px solid #6d28d9; }"
                       "QFrame#folderSeparator { background: %6; border: none; }")
            .arg(BG, SURFACE, LINE, TEXT, INK, LINE_SOFT, FAINT, ACCENT, ACCENT_DARK));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Wybierz diety na ten dzień"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: %1;").arg(INK));
    layout->addWidget(title);
    auto* subtitle = new QLabel(
        QStringLiteral("%1 · tylko zaznaczone diety pojawią się w planerze, Kuchni i eksporcie PDF.").arg(date_label),
        this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(MUTED));
    layout->addWidget(subtitle);

    auto* tools = new QHBoxLayout;
    // Filled by _update_count() at the end of the constructor and after every change of ticks.
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(ACCENT_DARK));
    tools->addWidget(m_count);
    tools->addStretch(1);
    m_select_all = new QPushButton(QStringLiteral("Zaznacz wszystkie"), this);
    m_select_all->setStyleSheet(GHOST_BTN_QSS);
    m_clear = new QPushButton(QStringLiteral("Wyczyść"), this);
    m_clear->setStyleSheet(GHOST_BTN_QSS);
    tools->addWidget(m_select_all);
    tools->addWidget(m_clear);
    layout->addLayout(tools);

    QList<DietType> ward_diets;
    QList<DietType> individual_diets;
    // Each diet goes to exactly one list, and the input order is kept within each list.
    for (const DietType& diet : diets)
        (diet.is_individual ? individual_diets : ward_diets).append(diet);

    auto* scroll = new QScrollArea(this);
    // The content widget follows the viewport width, so the cards stretch across it and only the
    // height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("dietCatalogues"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 4, 6, 4);
    content_layout->setSpacing(10);
    // An empty group gets no catalogue, so with no diets at all only the count, the buttons and an
    // empty scroll area remain.
    if (!ward_diets.isEmpty())
        content_layout->addWidget(
            _build_catalogue(QStringLiteral("Diety oddziałowe"), ACCENT_DARK, false, ward_diets, selected_ids));
    if (!individual_diets.isEmpty())
        content_layout->addWidget(_build_catalogue(QStringLiteral("Diety indywidualne"), INDIVIDUAL_COLOUR, true,
                                                   individual_diets, selected_ids));
    // Keeps the cards at the top when they are shorter than the viewport.
    content_layout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancel->setStyleSheet(GHOST_BTN_QSS);
    m_apply = new QPushButton(icon_font::icon(QStringLiteral("check"), Qt::white, 14),
                              QStringLiteral("  Zastosuj do dnia"), this);
    m_apply->setStyleSheet(PRIMARY_BTN_QSS);
    // Return in the dialog triggers this button and so accepts.
    m_apply->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);

    connect(m_select_all, &QPushButton::clicked, this, [this] { _set_all(true); });
    connect(m_clear, &QPushButton::clicked, this, [this] { _set_all(false); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);

    _update_count();
    // 620×650 where the screen allows; the diet list scrolls on a smaller one.
    screen_fit::fit_window(this, QSize(620, 650));
}

// Builds one catalogue: a caption label and one card per ward. It appends a WardBox per card to
// m_wards and each diet box to m_diet_boxes. Both catalogues append to the same m_wards, so the
// ward catalogue's cards come first when both exist.
QWidget* DailyDietSelectionDialog::_build_catalogue(const QString& caption, const QString& colour, bool individual,
                                                    const QList<DietType>& diets, const QSet<qint64>& selected)
{
    auto* catalogue = new QWidget;
    auto* layout = new QVBoxLayout(catalogue);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = section_label(caption, catalogue);
    // Appends to the label's existing style sheet, so its other rules stay and only the colour is
    // added.
    label->setStyleSheet(label->styleSheet() + QStringLiteral(" color: %1;").arg(colour));
    layout->addWidget(label);

    // Wards in order of first appearance, diets in the given order.
    QList<QString> ward_order;
    // The map sorts wards by name, so ward_order keeps the input order instead: diets from wards
    // A, B, A give cards A then B, with card A listing both A diets.
    QMap<QString, QList<DietType>> by_ward;
    for (const DietType& diet : diets) {
        if (!by_ward.contains(diet.ward_name))
            ward_order.append(diet.ward_name);
        by_ward[diet.ward_name].append(diet);
    }

    const QIcon folder = icon_font::icon(QStringLiteral("folder"), QColor(colour), 14);
    for (const QString& ward : ward_order) {
        auto* card = new QFrame(catalogue);
        card->setObjectName(individual ? QStringLiteral("individualDietFolder") : QStringLiteral("dietFolder"));
        auto* card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(14, 10, 14, 10);
        card_layout->setSpacing(6);

        // The index this card will have in m_wards once it is appended at the end of the loop. The
        // lambdas capture this index rather than a reference, which a later append to the list
        // could invalidate.
        const int ward_index = static_cast<int>(m_wards.size());
        WardBox ward_box;
        ward_box.ward_name = ward;
        ward_box.individual = individual;
        // The leading spaces separate the folder icon from the ward name.
        ward_box.box = new QCheckBox(QStringLiteral("  %1").arg(ward), card);
        ward_box.box->setObjectName(QStringLiteral("wardBox"));
        ward_box.box->setIcon(folder);
        card_layout->addWidget(ward_box.box);
        auto* separator = new QFrame(card);
        separator->setObjectName(QStringLiteral("folderSeparator"));
        separator->setFixedHeight(1);
        card_layout->addWidget(separator);

        bool all_ticked = true;
        for (const DietType& diet : by_ward.value(ward)) {
            auto* box = new QCheckBox(diet.diet_name, card);
            // Ticked before the toggled connection is made, so building the card runs no handler.
            box->setChecked(selected.contains(diet.id));
            // Starts true and drops to false at the first unticked diet of this ward.
            all_ticked = all_ticked && box->isChecked();
            auto* row = new QHBoxLayout;
            row->setContentsMargins(26, 0, 0, 0);
            row->addWidget(box);
            card_layout->addLayout(row);
            // Keyed by diet id, so a repeated id replaces the earlier box in the map. Only the
            // last box with that id then counts in selected_ids() and _set_all().
            m_diet_boxes.insert(diet.id, box);
            ward_box.diet_ids.append(diet.id);
            connect(box, &QCheckBox::toggled, this, [this, ward_index] { _on_diet_toggled(ward_index); });
        }
        // Also set before its handler is connected, so this does not push the ward state onto the
        // diets.
        ward_box.box->setChecked(!ward_box.diet_ids.isEmpty() && all_ticked);
        connect(ward_box.box, &QCheckBox::toggled, this,
                [this, ward_index](bool checked) { _on_ward_toggled(ward_index, checked); });
        m_wards.append(ward_box);
        layout->addWidget(card);
    }
    return catalogue;
}

// Linear search by name and catalogue flag, where the first match wins; the same ward name can
// have a card in each catalogue.
QCheckBox* DailyDietSelectionDialog::ward_box(const QString& ward_name, bool individual) const
{
    for (const WardBox& ward : m_wards) {
        if (ward.ward_name == ward_name && ward.individual == individual)
            return ward.box;
    }
    return nullptr;
}

// Ids passed to the constructor that belong to none of the given diets have no box, so they are
// not returned.
QSet<qint64> DailyDietSelectionDialog::selected_ids() const
{
    QSet<qint64> ids;
    for (auto it = m_diet_boxes.constBegin(); it != m_diet_boxes.constEnd(); ++it) {
        if (it.value()->isChecked())
            ids.insert(it.key());
    }
    return ids;
}

void DailyDietSelectionDialog::_on_ward_toggled(int ward_index, bool checked)
{
    const WardBox& ward = m_wards.at(ward_index);
    for (qint64 id : ward.diet_ids) {
        QCheckBox* box = m_diet_boxes.value(id);
        // Blocked so each diet box does not run _on_diet_toggled. Otherwise the ward box would be
        // set again and the count updated once per diet.
        const QSignalBlocker block(box);
        box->setChecked(checked);
    }
    // A ward without diets cannot stay ticked.
    if (ward.diet_ids.isEmpty() && checked) {
        const QSignalBlocker block(ward.box);
        ward.box->setChecked(false);
    }
    _update_count();
}

void DailyDietSelectionDialog::_on_diet_toggled(int ward_index)
{
    const WardBox& ward = m_wards.at(ward_index);
    // A ward with no diets counts as not all ticked, so its box is cleared.
    bool all = !ward.diet_ids.isEmpty();
    for (qint64 id : ward.diet_ids)
        all = all && m_diet_boxes.value(id)->isChecked();
    {
        // Without the block, the ward handler would copy the ward state onto every diet: unticking
        // one diet of three would also untick the other two.
        const QSignalBlocker block(ward.box);
        ward.box->setChecked(all);
    }
    _update_count();
}

void DailyDietSelectionDialog::_set_all(bool checked)
{
    // Signals are blocked per box, so the whole change costs one count update instead of one
    // handler run per box.
    for (QCheckBox* box : std::as_const(m_diet_boxes)) {
        const QSignalBlocker block(box);
        box->setChecked(checked);
    }
    for (const WardBox& ward : std::as_const(m_wards)) {
        const QSignalBlocker block(ward.box);
        // A ward box is ticked only when it has diets to tick.
        ward.box->setChecked(checked && !ward.diet_ids.isEmpty());
    }
    _update_count();
}

void DailyDietSelectionDialog::_update_count()
{
    // Shows how many boxes are ticked out of the number of diet boxes, with the total passed along
    // with three word forms to polish_plural::count_text. With 3 of 12 ticked, it reads "Wybrano:
    // 3 z " followed by the text built for 12.
    m_count->setText(QStringLiteral("Wybrano: %1 z %2").arg(selected_ids().size()).arg(polish_plural::count_text(m_diet_boxes.size(), QStringLiteral("diety"), QStringLiteral("diet"), QStringLiteral("diet"))));
}

} // namespace vantorelle
