/*
 * A modal dialog in which the user picks a meal, searches a product list and sets grams per
 * person; result_values then reads the choice back. The meal combo stores each meal's meal_index
 * as item data, and every list item stores its product id under Qt::UserRole; result_values
 * depends on both. Each change of the search text calls _filter, which rebuilds the list and makes
 * its first match current. The dialog is accepted by the default Add button or by a double click
 * on an item.
 */
#include "gui/planner/add_product_dialog.h"

#include "core/shell/polish_plural.h"

#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_theme.h"
#include "gui/shell/screen_fit.h"
#include "gui/shell/icon_font.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorelle {

using namespace planner_theme;

AddProductDialog::AddProductDialog(const QList<Product>& products, std::optional<MealTypeEnum> default_meal,
                                   int target_count, QWidget* parent)
    : QDialog(parent), m_products(products)
{
    setWindowTitle(QStringLiteral("Dodaj produkt"));
    setModal(true);
    setMinimumSize(420, 520);
    setObjectName(QStringLiteral("addProductDialog"));
    // Each placeholder is one theme colour, used where it recurs across several selectors;
    // SPIN_QSS is appended so the grams spin box shares the theme.
    setStyleSheet(QStringLiteral(
                      "QDialog#addProductDialog { background: %1; }"
                      "QComboBox, QLineEdit { border: 1px solid %2; border-radius: 6px; padding: 6px 8px;"
                      " background: %1; color: %3; font-size: 12px; }"
                      "QComboBox:focus, QLineEdit:focus { border: 1px solid %4; }"
                      "QListWidget { border: 1px solid %2; border-radius: 8px; background: %1; color: %3;"
                      " font-size: 12px; outline: none; }"
                      "QListWidget::item { padding: 6px 8px; }"
                      "QListWidget::item:selected { background: %5; color: %6; }"
                      "QListWidget::item:hover { background: %7; }")
                      .arg(SURFACE, LINE, INK, ACCENT, ACCENT_SOFT, ACCENT_DARK, LINE_SOFT) +
                  SPIN_QSS);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 16);
    root->setSpacing(8);

    root->addWidget(section_label(QStringLiteral("Posiłek"), this));
    m_meal = new QComboBox(this);
    for (const MealTypeEnum meal : ALL_MEAL_TYPES)
        m_meal->addItem(meal_display(meal), meal_index(meal));
    // With no default meal, the combo stays on its first item.
    if (default_meal)
        m_meal->setCurrentIndex(meal_index(*default_meal));
    root->addWidget(m_meal);

    root->addSpacing(6);
    root->addWidget(section_label(QStringLiteral("Produkt"), this));
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Szukaj produktu…"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon_font::icon(QStringLiteral("search"), QColor(FAINT), 14), QLineEdit::LeadingPosition);
    root->addWidget(m_search);
    m_list = new QListWidget(this);
    root->addWidget(m_list, 1);

    root->addSpacing(6);
    auto* grams_line = new QHBoxLayout;
    auto* grams_label = new QLabel(QStringLiteral("Gramatura na 1 osobę"), this);
    grams_label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(TEXT));
    grams_line->addWidget(grams_label);
    grams_line->addStretch(1);
    m_grams = new QDoubleSpinBox(this);
    // The smallest value is 0.1 g, so zero grams cannot be chosen; with one decimal, steps are
    // shown such as 100.0 g.
    m_grams->setRange(0.1, 5000.0);
    m_grams->setDecimals(1);
    m_grams->setSuffix(QStringLiteral(" g"));
    m_grams->setValue(100.0);
    m_grams->setFixedWidth(110);
    grams_line->addWidget(m_grams);
    root->addLayout(grams_line);

    // A positive count gives the "add to N ticked diets" text, with the noun chosen by count_text.
    // Zero or a negative count gives the text saying the product goes to all diets. The dialog
    // only shows this text.
    m_target = new QLabel(target_count > 0
                              ? QStringLiteral("Dodaj do %1").arg(polish_plural::count_text(target_count, QStringLiteral("zaznaczonej diety"), QStringLiteral("zaznaczonych diet"), QStringLiteral("zaznaczonych diet")))
                              : QStringLiteral("Brak zaznaczonych diet — dodam do wszystkich"),
                          this);
    m_target->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(FAINT));
    root->addWidget(m_target);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    // Without auto-default, Enter pressed while Cancel has focus does not cancel; Add stays the
    // default button.
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                           " padding: 10px 18px; font-weight: 600; font-size: 13px; }"
                                           "QPushButton:hover { background: %3; }")
                                .arg(LINE_SOFT, TEXT, LINE));
    m_add = new QPushButton(QStringLiteral("Dodaj"), this);
    m_add->setStyleSheet(PRIMARY_BTN_QSS);
    m_add->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    root->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    // The press of the double click has already made the clicked item current, so result_values
    // returns that item.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, &AddProductDialog::_filter);
    // The first fill uses an empty filter, which lists every product and makes the first one
    // current.
    _filter(QString());
    m_search->setFocus();
    // Its designed size where the screen allows; on a smaller screen the
    // product list gives up the height.
    screen_fit::fit_window(this, sizeHint().expandedTo(minimumSize()));
}

void AddProductDialog::_filter(const QString& text)
{
    // Matching is case-insensitive and ignores surrounding spaces; for example, "  MLE " becomes
    // "mle" and matches a name or code that contains "mle".
    const QString needle = text.trimmed().toLower();
    // Clearing deletes the old items and leaves no current item until one is set below.
    m_list->clear();
    for (const Product& product : std::as_const(m_products)) {
        // An empty needle skips the test, so every product is listed.
        if (!needle.isEmpty()) {
            // A product without a code is compared by name only, because its code becomes an empty
            // string.
            const QString code = product.code.value_or(QString()).toLower();
            if (!product.name.toLower().contains(needle) && !code.contains(needle))
                continue;
        }
        auto* item = new QListWidgetItem(product.name, m_list);
        // The id is kept in the item because two products can share a name.
        item->setData(Qt::UserRole, product.id);
        item->setToolTip(QStringLiteral("%1 kcal / 100 g  ·  białko: %2 g")
                             .arg(_fixed(product.kcal, 0), _fixed(product.protein_total, 1)));
    }
    // When nothing matches, the list stays without a current item and result_values returns
    // nullopt.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

std::optional<AddProductResult> AddProductDialog::result_values() const
{
    QListWidgetItem* item = m_list->currentItem();
    if (item == nullptr)
        return std::nullopt;
    AddProductResult out;
    // The combo's stored meal_index is turned back into the meal type by its position in
    // ALL_MEAL_TYPES.
    out.meal = ALL_MEAL_TYPES.at(m_meal->currentData().toInt());
    out.product_id = item->data(Qt::UserRole).toLongLong();
    // The item text is the product's name as it was listed.
    out.product_name = item->text();
    out.grams = m_grams->value();
    return out;
}

} // namespace vantorelle
