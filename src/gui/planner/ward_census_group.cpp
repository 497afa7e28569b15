/*
 * A framed card for one ward's diets, each with a people spin box, and a total pill in the header.
 * The spin boxes are kept by diet id in m_spins; get_values and set_values work through that map,
 * and any edit or set_values call updates the total and emits changed. The card's look comes from
 * the shared style_sheet, which selects on object names and on the "individual" and "tone" dynamic
 * properties, so the names set here must match those in the sheet. A second constructor takes (id,
 * diet) pairs and gives each copied diet its paired id before delegating.
 */
#include "gui/planner/ward_census_group.h"

#include "gui/planner/planner_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace vantorelle {

using namespace planner_theme;

namespace {

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    // The name lets the ward sheet give the line its LINE_SOFT background.
    line->setObjectName(QStringLiteral("wardSeparator"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    return line;
}

} // namespace

QString WardCensusGroup::style_sheet()
{
    // The function-local static is built once, on the first call, and shared by every card; the
    // tone rules added at the end pick the total pill's colours from its "tone" property.
    static const QString sheet =
        SPIN_QSS
        + QStringLiteral(
              "QFrame#wardGroup { background: %1; border: 1px solid %2; border-radius: 12px; }"
              "QFrame#wardGroup[individual=\"true\"] { background: #faf7ff; border: 1px solid #ddd6fe; }"
              "QFrame#wardGroup QLabel { background: transparent; border: none; }"
              "QFrame#wardGroup QLabel#wardName { font-size: 12px; font-weight: 700; color: %3; }"
              "QFrame#wardGroup QLabel#dietName { font-size: 12px; color: %4; }"
              "QFrame#wardGroup QLabel#individualBadge { font-size: 8px; font-weight: 800; color: #6d28d9;"
              " background: #ede9fe; border: 1px solid #ddd6fe; border-radius: 4px; padding: 1px 5px; }"
              "QFrame#wardGroup QFrame#wardSeparator { background: %5; border: none; }"
              "QFrame#wardGroup[individual=\"true\"] QSpinBox { background: white; border: 1px solid #c4b5fd; }"
              "QFrame#wardGroup[individual=\"true\"] QSpinBox:focus { border: 1px solid #7c3aed; }")
              .arg(SURFACE, LINE, INK, TEXT, LINE_SOFT)
        + QStringLiteral("QFrame#wardGroup QLabel#groupTotal[tone=\"accent\"] { %1 }").arg(chip_qss(ACCENT_DARK, ACCENT_SOFT, ACCENT_LINE))
        + QStringLiteral("QFrame#wardGroup QLabel#groupTotal[tone=\"zero\"] { %1 }").arg(chip_qss(FAINT, LINE_SOFT))
        + QStringLiteral("QFrame#wardGroup QLabel#groupTotal[tone=\"individual\"] { %1 }")
              .arg(chip_qss(QStringLiteral("#6d28d9"), QStringLiteral("#ede9fe"), QStringLiteral("#c4b5fd")))
        + QStringLiteral("QFrame#wardGroup QLabel#groupTotal[tone=\"individualZero\"] { %1 }")
              .arg(chip_qss(FAINT, QStringLiteral("#f5f3ff")));
    return sheet;
}

WardCensusGroup::WardCensusGroup(const QString& ward_name, const QList<DietType>& diets, bool individual_mode,
                                 QWidget* parent)
    : QFrame(parent), m_ward_name(ward_name), m_individual(individual_mode), m_diets(diets)
{
    setObjectName(QStringLiteral("wardGroup"));
    // Set before the card is first polished, so the "individual" selectors apply from its first
    // show.
    setProperty("individual", individual_mode);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* name = new QLabel(ward_name, this);
    name->setObjectName(QStringLiteral("wardName"));
    name->setWordWrap(true);
    header->addWidget(name, 1);
    if (individual_mode) {
        auto* badge = new QLabel(QStringLiteral("INDYWIDUALNE"), this);
        badge->setObjectName(QStringLiteral("individualBadge"));
        header->addWidget(badge, 0, Qt::AlignVCenter);
    }
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("groupTotal"));
    header->addWidget(m_total, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addWidget(separator(this));

    // One separator sits under the header and one before each diet except the first; three diets
    // give header, line, row, line, row, line, row.
    bool first = true;
    for (const DietType& diet : m_diets) {
        if (!first)
            layout->addWidget(separator(this));
        first = false;
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* diet_label = new QLabel(diet.diet_name, this);
        diet_label->setObjectName(QStringLiteral("dietName"));
        diet_label->setWordWrap(true);
        row->addWidget(diet_label, 1);
        auto* spin = new CensusPeopleSpinBox(this);
        spin->setFixedWidth(76);
        row->addWidget(spin, 0, Qt::AlignVCenter);
        layout->addLayout(row);
        m_spins.insert(diet.id, spin);
        // Each value change refreshes the total before emitting changed, so listeners already see
        // the new total.
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            _update_total();
            emit changed();
        });
    }
    // Gives the pill its first text, "0 os.", and its zero tone.
    _update_total();
}

WardCensusGroup::WardCensusGroup(const QString& ward_name, const QList<QPair<qint64, DietType>>& diets,
                                 bool individual_mode, QWidget* parent)
    : WardCensusGroup(ward_name,
                      [&diets] {
                          QList<DietType> list;
                          for (const auto& [id, diet] : diets) {
                              DietType copy = diet;
                              copy.id = id;
                              list.append(copy);
                          }
                          return list;
                      }(),
                      individual_mode, parent)
{
}

int WardCensusGroup::get_total() const
{
    int total = 0;
    for (const CensusPeopleSpinBox* spin : m_spins)
        total += spin->value();
    return total;
}

QMap<qint64, int> WardCensusGroup::get_values() const
{
    QMap<qint64, int> out;
    for (auto it = m_spins.constBegin(); it != m_spins.constEnd(); ++it)
        out.insert(it.key(), it.value()->value());
    return out;
}

void WardCensusGroup::set_values(const QMap<qint64, int>& values)
{
    for (auto it = m_spins.constBegin(); it != m_spins.constEnd(); ++it) {
        // Blocking each spin box's valueChanged makes one set_values emit changed once rather than
        // once per diet. Ids missing from values get 0, and ids not on the card are ignored; {5:
        // 3} on a card with diets 5 and 7 sets 3 and 0, for a total of 3.
        const QSignalBlocker block(it.value());
        it.value()->setValue(values.value(it.key(), 0));
    }
    _update_total();
    emit changed();
}

void WardCensusGroup::clear_values()
{
    // Sets every spin box to 0 and still emits changed.
    set_values({});
}

void WardCensusGroup::_update_total()
{
    const int total = get_total();
    m_total->setText(QStringLiteral("%1 os.").arg(total));
    // The tone depends on both the mode and the total; an individual card with a total of 0 gets
    // "individualZero", and a ward card with a total of 4 gets "accent".
    const char* tone = m_individual ? (total > 0 ? "individual" : "individualZero") : (total > 0 ? "accent" : "zero");
    // The pill is repolished only when its tone changes, because the sheet rereads the property
    // only on a new polish.
    if (m_total->property("tone").toString() != QLatin1String(tone)) {
        m_total->setProperty("tone", QString::fromLatin1(tone));
        m_total->style()->unpolish(m_total);
        m_total->style()->polish(m_total);
    }
}

} // namespace vantorelle
