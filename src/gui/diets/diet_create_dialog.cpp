/*
 * Collects a ward name, a diet name and four per-person maxima for a new diet. An empty ward name
 * means a new ward is created. A given ward name is put into the ward field, and focus then starts
 * on the diet name instead. _on_save checks both names and accepts the dialog. get_data then reads
 * the cleaned names and the targets, each stored under its base plus "_max".
 */
#include "gui/diets/diet_create_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorelle {

namespace {

// The header texts and save label, which differ between the new-ward and existing-ward cases.
struct CreateTexts {
    QString icon;
    QString title;
    QString subtitle;
    QString save;
};

// An empty ward selects the new-ward texts, whose icon and subtitle also depend on individual. A
// non-empty ward gives the add-diet texts, with the ward name in the subtitle.
CreateTexts texts_for(bool individual, const QString& ward)
{
    if (ward.isEmpty()) {
        return {individual ? QStringLiteral("user-tag") : QStringLiteral("hospital"), QStringLiteral("Nowy oddział"),
                individual ? QStringLiteral("Utwórz oddział i dodaj jego pierwszą dietę indywidualną")
                           : QStringLiteral("Utwórz oddział i dodaj jego pierwszą dietę"),
                QStringLiteral("  Utwórz oddział")};
    }
    return {QStringLiteral("plus"),
            individual ? QStringLiteral("Nowa dieta indywidualna") : QStringLiteral("Nowa dieta"),
            QStringLiteral("Dodaj dietę do oddziału %1").arg(ward), QStringLiteral("  Dodaj dietę")};
}

QString field_label_of(const QString& base)
{
    // A linear lookup of a base's display label; a base with no matching field shows the base
    // itself.
    for (const diet_norms::NormField& field : diet_norms::NORM_FIELDS()) {
        if (field.base == base) {
            return field.label;
        }
    }
    return base;
}

} // namespace

const QList<QPair<QString, QString>>& DietCreateDialog::TARGET_DEFAULTS()
{
    // Built once, on the first call. The order sets the grid order: kcal, protein, fat, carbs.
    static const QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("kcal"), QStringLiteral("2000")},
        {QStringLiteral("protein"), QStringLiteral("80")},
        {QStringLiteral("fat"), QStringLiteral("65")},
        {QStringLiteral("carbs"), QStringLiteral("250")},
    };
    return defaults;
}

// texts_for is evaluated in the initializer because the base class needs the icon, title and
// subtitle before the body exists.
DietCreateDialog::DietCreateDialog(bool individual_mode, const QString& ward_name, QWidget* parent)
    : FramelessDialog(diet_palette::accent_for(individual_mode), texts_for(individual_mode, ward_name).icon,
                      diet_palette::accent_for(individual_mode).accent, texts_for(individual_mode, ward_name).title,
                      texts_for(individual_mode, ward_name).subtitle, 560, parent)
    , m_existing_ward(!ward_name.isEmpty())
{
    const CreateTexts texts = texts_for(individual_mode, ward_name);

    body()->addWidget(make_caption(QStringLiteral("DANE PODSTAWOWE")));
    body()->addWidget(make_field_label(m_existing_ward ? QStringLiteral("Oddział nadrzędny")
                                                       : QStringLiteral("Nazwa oddziału")));
    m_ward = make_line_edit(m_existing_ward ? QString() : QStringLiteral("np. KPZ, ŻOLiM, Kardiologia..."),
                            m_existing_ward);
    m_ward->setObjectName(QStringLiteral("dietWardEdit"));
    if (m_existing_ward) {
        m_ward->setText(ward_name);
    }
    body()->addWidget(m_ward);
    body()->addWidget(make_field_label(QStringLiteral("Nazwa diety")));
    m_diet = make_line_edit(QStringLiteral("np. P01 2-3 lat, P01 4-9 lat, D03..."));
    m_diet->setObjectName(QStringLiteral("dietNameEdit"));
    body()->addWidget(m_diet);

    body()->addSpacing(6);
    body()->addWidget(make_caption(QStringLiteral("CELE ŻYWIENIOWE  ·  NA 1 OSOBĘ")));
    QFrame* panel = make_norms_panel();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(14, 12, 14, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    int index = 0;
    for (const auto& [base, value] : TARGET_DEFAULTS()) {
        // Each target takes two grid rows, label then field, with two targets side by side.
        // Indices 0 and 1 use rows 0–1 and indices 2 and 3 use rows 2–3. For example, fat (index
        // 2) gets label row 2, column 0.
        const int row = (index / 2) * 2;
        const int column = index % 2;
        grid->addWidget(make_field_label(field_label_of(base)), row, column);
        QLineEdit* edit = make_line_edit();
        edit->setObjectName(QStringLiteral("dietTarget_%1").arg(base));
        edit->setText(value);
        grid->addWidget(edit, row + 1, column);
        m_targets.insert(base, edit);
        ++index;
    }
    // Row 2 is the second label row, and its minimum height spaces the two pairs apart.
    grid->setRowMinimumHeight(2, 24);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body()->addWidget(panel);

    // Parented to card() and hidden until a save attempt fails.
    m_error = new QLabel(card());
    m_error->setObjectName(QStringLiteral("dietDialogError"));
    m_error->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: bold; color: %1;").arg(diet_palette::ERROR_TEXT));
    m_error->hide();
    body()->addWidget(m_error);

    make_cancel_button();
    m_save = make_save_button(texts.save, m_existing_ward ? QStringLiteral("plus") : QStringLiteral("check"));
    connect(m_save, &QPushButton::clicked, this, &DietCreateDialog::_on_save);
}

void DietCreateDialog::showEvent(QShowEvent* event)
{
    FramelessDialog::showEvent(event);
    QLineEdit* target = m_existing_ward ? m_diet : m_ward;
    target->setFocus(Qt::OtherFocusReason);
}

void DietCreateDialog::_on_save()
{
    // Writes the simplified names back into the fields, so "  KPZ   2 " becomes "KPZ 2". A name
    // made only of spaces becomes empty and is rejected below.
    m_ward->setText(m_ward->text().simplified());
    m_diet->setText(m_diet->text().simplified());
    // The ward is checked first, so when both names are empty only the ward error shows, and the
    // ward field gets focus.
    if (m_ward->text().isEmpty()) {
        m_error->setText(QStringLiteral("Wpisz nazwę oddziału."));
        m_error->show();
        m_ward->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_diet->text().isEmpty()) {
        m_error->setText(QStringLiteral("Wpisz nazwę diety."));
        m_error->show();
        m_diet->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Clears any earlier error before accepting.
    m_error->hide();
    accept();
}

DietFormData DietCreateDialog::get_data() const
{
    DietFormData data;
    data.ward_name = m_ward->text().simplified();
    data.diet_name = m_diet->text().simplified();
    for (const auto& pair : TARGET_DEFAULTS()) {
        // Only maxima are written, e.g. the kcal field's text goes in under "kcal_max"; no "_min"
        // key is ever set here.
        data.norms.insert(pair.first + QStringLiteral("_max"), _parse_num(m_targets.value(pair.first)->text()));
    }
    return data;
}

} // namespace vantorelle
