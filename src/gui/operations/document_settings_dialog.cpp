/*
 * Builds a modal form with one line edit per entry of FIELDS(), each prefilled from
 * app_config::get_facility(). On save it writes every edit's text back through
 * app_config::set_facility and then accepts. The edits are kept in m_fields by facility key:
 * save() walks them and field() hands them out. edit_document_settings runs the dialog on the
 * stack and reports whether it was accepted.
 */
#include "gui/operations/document_settings_dialog.h"

#include "core/shell/app_config.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/icon_font.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace vantorelle {

namespace theme = planner_theme;

const QList<DocumentSettingsDialog::Field>& DocumentSettingsDialog::FIELDS()
{
    // A function-local static, built on the first call and shared afterwards. Its order is the
    // form's row order, and its keys are exactly the keys save() writes.
    static const QList<Field> fields{
        {QStringLiteral("Nazwa placówki"), QStringLiteral("name"), QStringLiteral("np. Wojewódzki Szpital Specjalistyczny")},
        {QStringLiteral("Adres"), QStringLiteral("address"), QStringLiteral("ul. Medyczna 1, 00-001 Miasto")},
        {QStringLiteral("Oddział / kuchnia"), QStringLiteral("unit"), QStringLiteral("np. Kuchnia / Dział Żywienia")},
        {QStringLiteral("Osoba odpowiedzialna"), QStringLiteral("dietitian"), QStringLiteral("Imię i nazwisko")},
    };
    return fields;
}

DocumentSettingsDialog::DocumentSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dane na dokumentach"));
    setModal(true);
    setMinimumWidth(620);
    setObjectName(QStringLiteral("document_settings_dialog"));
    // The card and the line edits share %2, %3 and %4, so both take the same surface, border and
    // ink colours. The single multi-argument arg() fills all six placeholders in one pass.
    setStyleSheet(QStringLiteral("QDialog#document_settings_dialog { background: %1; }"
                                 "QFrame#document_settings_card { background: %2; border: 1px solid %3; border-radius: 12px; }"
                                 "QLabel { color: %4; background: transparent; }"
                                 "QLineEdit { background: %2; border: 1px solid %3; border-radius: 6px; padding: 6px 8px;"
                                 " color: %4; font-size: 13px; selection-background-color: %5; }"
                                 "QLineEdit:focus { border: 1px solid %6; }")
                      .arg(theme::BG, theme::SURFACE, theme::LINE, theme::INK, theme::ACCENT_LINE, theme::ACCENT));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("document_settings_card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(14);
    root->addWidget(card);

    // Heading: glyph, title and what the data is for.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    auto* glyph = new QLabel;
    // The glyph is drawn at the dialog's device pixel ratio, so it is rendered for the screen's
    // pixel density rather than scaled up.
    glyph->setPixmap(icon_font::pixmap(QStringLiteral("file-signature"), QColor(theme::ACCENT), 28, devicePixelRatioF()));
    glyph->setFixedSize(34, 34);
    glyph->setAlignment(Qt::AlignCenter);
    heading->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Dane na dokumentach"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: %1;").arg(theme::INK));
    texts->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Informacje pojawiają się wyłącznie na jadłospisach, zamówieniach i podpisie "
                                           "rozpiski kuchni. Puste pola nie są drukowane."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(theme::MUTED));
    texts->addWidget(hint);
    heading->addLayout(texts, 1);
    layout->addLayout(heading);
    layout->addWidget(theme::hline());

    // The form, filled with what is stored.
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The preferences are read once, when the dialog is built. A key missing from the stored map
    // gives an empty QVariant, so its edit starts empty and shows the placeholder.
    const QVariantMap stored = app_config::get_facility();
    for (const Field& entry : FIELDS()) {
        auto* edit = new QLineEdit(stored.value(entry.key).toString());
        edit->setPlaceholderText(entry.placeholder);
        // The object name, for example "facility_name", lets each edit be found by its key.
        edit->setObjectName(QStringLiteral("facility_%1").arg(entry.key));
        auto* label = new QLabel(entry.label);
        label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(theme::TEXT));
        // With the edit as the label's buddy, a shortcut on the label moves focus to the edit.
        label->setBuddy(edit);
        form->addRow(label, edit);
        // The map is keyed by facility key, so save() writes one value per key.
        m_fields.insert(entry.key, edit);
    }
    layout->addLayout(form);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save_button = new QPushButton(QStringLiteral("Zapisz dane"));
    m_save_button->setStyleSheet(theme::PRIMARY_BTN_QSS);
    // As the default button, Save is triggered by Enter pressed in any of the line edits.
    m_save_button->setDefault(true);
    m_save_button->setCursor(Qt::PointingHandCursor);
    connect(m_save_button, &QPushButton::clicked, this, &DocumentSettingsDialog::save);
    buttons->addWidget(m_save_button);
    m_cancel_button = new QPushButton(QStringLiteral("Anuluj"));
    m_cancel_button->setStyleSheet(theme::GHOST_BTN_QSS);
    // Without auto-default, giving Cancel focus does not let it take over Enter from Save.
    m_cancel_button->setAutoDefault(false);
    m_cancel_button->setCursor(Qt::PointingHandCursor);
    // Cancelling only rejects: nothing is written to the preferences.
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

DocumentSettingsDialog::~DocumentSettingsDialog() = default;

void DocumentSettingsDialog::save()
{
    QVariantMap data;
    // Every edit's text is written, including empty ones, so clearing a field stores an empty
    // value for it. QMap walks in key order, which does not matter for the stored map.
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        data.insert(it.key(), it.value()->text());
    }
    app_config::set_facility(data);
    // The dialog is accepted only after set_facility has returned, so an accepted dialog means the
    // store call completed.
    accept();
}

bool edit_document_settings(QWidget* parent)
{
    // A stack dialog: exec() runs its own event loop until the dialog closes, and the dialog is
    // destroyed when this function returns.
    DocumentSettingsDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vantorelle
