/*
 * Edits one existing diet: the ward name shown for reference, the diet name, a min–max pair for
 * every norm field, and a macro slider tied to the protein, carbs and fat maxima. Dragging the
 * slider turns its percentages of the kcal target into gram maxima. Typing into any kcal, protein,
 * fat or carbs field moves the slider to the energy shares of the typed gram maxima. Both paths
 * end in _set_info, and get_data returns the trimmed names with every field's min and max.
 */
#include "gui/diets/diet_edit_dialog.h"

#include "gui/diets/macro_slider.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantorelle {

namespace {

// Accent colour passed to the base dialog.
const QString TEAL = QStringLiteral("#0d9488");

// Grams shown without decimals (halves to even).
QString whole(double value)
{
    return QString::number(static_cast<qlonglong>(std::nearbyint(value)));
}

} // namespace

DietEditDialog::DietEditDialog(const DietType& diet, QWidget* parent)
    : FramelessDialog(diet_palette::accent_for(false), QStringLiteral("pen"), TEAL, QStringLiteral("Edytuj dietę"),
                      QStringLiteral("%1 — %2").arg(diet.ward_name, diet.diet_name), 500, parent)
{
    // Each field's values are looked up in these norms by its base plus "_min" or "_max".
    const QJsonObject norms = diet.get_norms();

    body()->addWidget(make_caption(QStringLiteral("DANE PODSTAWOWE")));
    body()->addWidget(make_field_label(QStringLiteral("Oddział nadrzędny")));
    m_ward = make_line_edit(QString(), true);
    m_ward->setObjectName(QStringLiteral("dietWardEdit"));
    m_ward->setText(diet.ward_name);
    m_ward->setToolTip(
        QStringLiteral("Oddział zmienisz z poziomu nagłówka folderu. Tutaj edytujesz konkretną dietę."));
    body()->addWidget(m_ward);
    body()->addWidget(make_field_label(QStringLiteral("Nazwa diety")));
    m_diet = make_line_edit();
    m_diet->setObjectName(QStringLiteral("dietNameEdit"));
    m_diet->setText(diet.diet_name);
    body()->addWidget(m_diet);

    body()->addSpacing(6);
    body()->addWidget(
        make_caption(QStringLiteral("CELE ŻYWIENIOWE  ·  NA 1 OSOBĘ  ·  ZAKRES OD–DO (puste = brak limitu)")));
    QFrame* panel = make_norms_panel();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 10, 12, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int index = 0;
    for (const diet_norms::NormField& field : diet_norms::NORM_FIELDS()) {
        // Field index i puts its label at row (i / 2) * 2 in column i % 2, with the od–do pair one
        // row below. For example, index 3 gives label row 2, column 1.
        const int row = (index / 2) * 2;
        const int column = index % 2;
        QLabel* label = make_field_label(field.label);
        label->setWordWrap(true);
        grid->addWidget(label, row, column);
        auto* pair = new QHBoxLayout();
        pair->setSpacing(6);
        QLineEdit* low = make_line_edit(QStringLiteral("od"));
        low->setObjectName(QStringLiteral("dietNormMin_%1").arg(field.base));
        low->setText(_fmt_norm(norms.value(field.base + QStringLiteral("_min"))));
        QLineEdit* high = make_line_edit(QStringLiteral("do"));
        high->setObjectName(QStringLiteral("dietNormMax_%1").arg(field.base));
        high->setText(_fmt_norm(norms.value(field.base + QStringLiteral("_max"))));
        auto* dash = new QLabel(QStringLiteral("–"), panel);
        dash->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(diet_palette::HINT));
        pair->addWidget(low, 1);
        pair->addWidget(dash);
        pair->addWidget(high, 1);
        grid->addLayout(pair, row + 1, column);
        m_min.insert(field.base, low);
        m_max.insert(field.base, high);
        // Every label row after the first gets a minimum height, which spaces the pairs apart.
        if (row > 0) {
            grid->setRowMinimumHeight(row, 26);
        }
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body()->addWidget(panel);

    body()->addSpacing(6);
    body()->addWidget(make_caption(QStringLiteral("PODZIAŁ ENERGII NA MAKRO  ·  SUWAK USTAWIA WARTOŚCI „DO”")));
    m_slider = new MacroSlider(card());
    body()->addWidget(m_slider);
    m_info = new QLabel(card());
    m_info->setObjectName(QStringLiteral("dietMacroInfo"));
    m_info->setTextFormat(Qt::RichText);
    m_info->setWordWrap(true);
    m_info->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(diet_palette::MUTED));
    body()->addWidget(m_info);

    make_cancel_button();
    m_save = make_save_button(QStringLiteral("  Zapisz zmiany"), QStringLiteral("save"));
    // Save accepts the dialog directly, without checking the fields.
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_slider, &MacroSlider::changed, this, &DietEditDialog::_on_slider_changed);
    // Only the user's typing: the slider's own writes (setText) emit no
    // textEdited, so they never loop back into the slider.
    for (const QString& base : {QStringLiteral("kcal"), QStringLiteral("protein"), QStringLiteral("fat"),
                               QStringLiteral("carbs")}) {
        connect(m_min.value(base), &QLineEdit::textEdited, this, &DietEditDialog::_sync_slider_from_fields);
        connect(m_max.value(base), &QLineEdit::textEdited, this, &DietEditDialog::_sync_slider_from_fields);
    }
    // The initial sync sets the slider and the info line from the loaded maxima.
    _sync_slider_from_fields();
}

double DietEditDialog::energy_target() const
{
    // The kcal maximum is the target; when it parses to zero, the minimum is used instead.
    const double high = _parse_num(m_max.value(QStringLiteral("kcal"))->text());
    if (high != 0.0) {
        return high;
    }
    return _parse_num(m_min.value(QStringLiteral("kcal"))->text());
}

void DietEditDialog::_on_slider_changed(int p, int c, int f)
{
    const double target = energy_target();
    // Written as !(target > 0) so a NaN target also stops here. Without a target, no grams are
    // written.
    if (!(target > 0.0)) {
        m_info->setText(QStringLiteral("Wpisz cel energii (kcal), aby suwak przeliczał gramy."));
        return;
    }
    // Protein and carbs count 4 kcal per gram and fat 9. With 2000 kcal at 20/50/30 %, protein is
    // 2000·20/100/4 = 100 g, carbs 250 g, and fat 66.7 g, shown as 67.
    const double protein = target * p / 100.0 / 4.0;
    const double carbs = target * c / 100.0 / 4.0;
    const double fat = target * f / 100.0 / 9.0;
    // Only the "do" fields change; the minima stay as typed.
    m_max.value(QStringLiteral("protein"))->setText(whole(protein));
    m_max.value(QStringLiteral("carbs"))->setText(whole(carbs));
    m_max.value(QStringLiteral("fat"))->setText(whole(fat));
    _set_info(p, c, f, protein, carbs, fat);
}

void DietEditDialog::_sync_slider_from_fields()
{
    const double protein = _parse_num(m_max.value(QStringLiteral("protein"))->text());
    const double carbs = _parse_num(m_max.value(QStringLiteral("carbs"))->text());
    const double fat = _parse_num(m_max.value(QStringLiteral("fat"))->text());
    // Each macro's energy in kcal, e.g. 80 g protein, 250 g carbs and 65 g fat give 320 + 1000 +
    // 585 = 1905.
    const double sum = protein * 4.0 + carbs * 4.0 + fat * 9.0;
    if (!(sum > 0.0)) {
        m_info->setText(QStringLiteral("Podaj gramatury makro (wartości „do”) lub przeciągnij suwak."));
        return;
    }
    // The slider receives the three kcal amounts and its pcts() are read back, so the info line
    // shows the slider's percentages next to the typed grams.
    m_slider->set_pcts(protein * 4.0, carbs * 4.0, fat * 9.0);
    const QList<int> pcts = m_slider->pcts();
    _set_info(pcts[0], pcts[1], pcts[2], protein, carbs, fat);
}

void DietEditDialog::_set_info(int p, int c, int f, double protein_g, double carbs_g, double fat_g)
{
    const auto& colors = MacroSlider::COLORS();
    auto entry = [](const QColor& color, const QString& text) {
        // The text is HTML-escaped because m_info renders rich text, and the dot takes that
        // macro's slider colour.
        return QStringLiteral("<span style=\"color:%1;\">●</span>&nbsp;%2").arg(color.name(), text.toHtmlEscaped());
    };
    const QStringList entries = {
        entry(colors[0], QStringLiteral("Białko %1 · %2 g").arg(p).arg(whole(protein_g))),
        entry(colors[1], QStringLiteral("Węglowodany %1 · %2 g").arg(c).arg(whole(carbs_g))),
        entry(colors[2], QStringLiteral("Tłuszcze %1 · %2 g").arg(f).arg(whole(fat_g))),
    };
    m_info->setText(entries.join(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;")));
}

DietFormData DietEditDialog::get_data() const
{
    DietFormData data;
    // Names are trimmed only at their ends, and the ward comes back as the field shows it.
    data.ward_name = m_ward->text().trimmed();
    data.diet_name = m_diet->text().trimmed();
    for (const diet_norms::NormField& field : diet_norms::NORM_FIELDS()) {
        // Every norm field yields both keys, including fields left empty.
        data.norms.insert(field.base + QStringLiteral("_min"), _parse_num(m_min.value(field.base)->text()));
        data.norms.insert(field.base + QStringLiteral("_max"), _parse_num(m_max.value(field.base)->text()));
    }
    return data;
}

} // namespace vantorelle
