/*
 * Builds the product form: a first tab with text fields, an order category, allergen boxes and
 * basic numbers, then one tab per NutrientGroup whose edits are keyed "column.key". The
 * constructor builds every widget and, for an existing product, _fill then writes the product's
 * fields and parsed nutrient JSON into them. get_data reads it all back: basic numbers through
 * read_number, each nutrient group collapsed by nutrient_json into JSON text of its non-zero
 * values, and allergens only when they differ from what _fill loaded. The static tables fix both
 * the form order and the stored key order.
 */
#include "gui/products/product_form_dialog.h"

#include "gui/shell/screen_fit.h"

#include "core/database/order_constants.h"
#include "core/services/allergens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vantorelle {

namespace {

// Turns acid keys into (key, label) pairs: mid(1) drops the leading letter and the rest splits on
// '_', so "c18_2" gives parts "18" and "2" and the label "C 18:2 (g)". A key without '_' gets an
// empty second part, because value(1) returns an empty string.
QList<QPair<QString, QString>> acids(const QStringList& keys)
{
    QList<QPair<QString, QString>> out;
    for (const QString& key : keys) {
        // cN_M is labelled "C N:M (g)"
        const QStringList parts = key.mid(1).split(QLatin1Char('_'));
        // The key itself stays unchanged; it is what the stored JSON uses.
        out.append({key, QStringLiteral("C %1:%2 (g)").arg(parts.value(0), parts.value(1))});
    }
    return out;
}

// The label of the "total" key that ends each of the three fatty-acid groups.
const QString TOTAL_LABEL = QStringLiteral("Ogółem (g)");

// Wraps a tab page in a frameless, resizable scroll area, so a long page scrolls inside its tab
// instead of growing the dialog.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the page here.
    scroll->setWidget(content);
    return scroll;
}

// Every numeric field starts as "0.0", the same text number_text gives for zero. An untouched
// field therefore reads back as 0, and nutrient_json drops it.
QLineEdit* number_edit()
{
    auto* edit = new QLineEdit(QStringLiteral("0.0"));
    edit->setMinimumWidth(500);
    return edit;
}

// Turns a stored JSON value into edit text. Numbers go through number_text, so 3 shows as "3.0".
// Strings show as they are, and booleans as "True" or "False". Null, arrays and objects give empty
// text, which read_number later reads as 0.
QString json_value_text(const QJsonValue& value)
{
    if (value.isDouble()) {
        return ProductFormDialog::number_text(value.toDouble());
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return QString();
}

} // namespace

// Built once, on first use, as a function-local static. Each column must match a key of the json
// hash in _fill; get_data uses it as the data key. The order of fields is both the order of rows
// in the tab and the order of keys in the JSON that get_data writes.
const QList<NutrientGroup>& ProductFormDialog::NUTRIENT_GROUPS()
{
    static const QList<NutrientGroup> groups = [] {
        QList<NutrientGroup> g;
        // Each entry is column, group title, tab title, then the (key, label) fields.
        g.append({QStringLiteral("minerals_json"), QStringLiteral("Składniki mineralne"), QStringLiteral("Minerały"),
                  {{QStringLiteral("sodium"), QStringLiteral("Sód (mg)")},
                   {QStringLiteral("salt"), QStringLiteral("Sól (g)")},
                   {QStringLiteral("potassium"), QStringLiteral("Potas (mg)")},
                   {QStringLiteral("calcium"), QStringLiteral("Wapń (mg)")},
                   {QStringLiteral("phosphorus"), QStringLiteral("Fosfor (mg)")},
                   {QStringLiteral("magnesium"), QStringLiteral("Magnez (mg)")},
                   {QStringLiteral("iron"), QStringLiteral("Żelazo (mg)")},
                   {QStringLiteral("zinc"), QStringLiteral("Cynk (mg)")},
                   {QStringLiteral("copper"), QStringLiteral("Miedź (mg)")},
                   {QStringLiteral("manganese"), QStringLiteral("Mangan (mg)")},
                   {QStringLiteral("iodine"), QStringLiteral("Jod (µg)")}}});
        g.append({QStringLiteral("vitamins_json"), QStringLiteral("Witaminy"), QStringLiteral("Witaminy"),
                  {{QStringLiteral("vitamin_a"), QStringLiteral("Witamina A (µg)")},
                   {QStringLiteral("retinol"), QStringLiteral("Retinol (µg)")},
                   {QStringLiteral("beta_carotene"), QStringLiteral("β-karoten (µg)")},
                   {QStringLiteral("vitamin_d"), QStringLiteral("Witamina D (µg)")},
                   {QStringLiteral("vitamin_e"), QStringLiteral("Witamina E (mg)")},
                   {QStringLiteral("thiamine"), QStringLiteral("Tiamina (mg)")},
                   {QStringLiteral("riboflavin"), QStringLiteral("Ryboflawina (mg)")},
                   {QStringLiteral("niacin"), QStringLiteral("Niacyna (mg)")},
                   {QStringLiteral("vitamin_b6"), QStringLiteral("Witamina B₆ (mg)")},
                   {QStringLiteral("folate"), QStringLiteral("Foliany (µg)")},
                   {QStringLiteral("vitamin_b12"), QStringLiteral("Witamina B₁₂ (µg)")},
                   {QStringLiteral("vitamin_c"), QStringLiteral("Witamina C (mg)")}}});
        // The acid keys are written as "cN_M" so acids() can derive their labels.
        auto saturated = acids({QStringLiteral("c4_0"), QStringLiteral("c6_0"), QStringLiteral("c8_0"),
                                QStringLiteral("c10_0"), QStringLiteral("c12_0"), QStringLiteral("c14_0"),
                                QStringLiteral("c15_0"), QStringLiteral("c16_0"), QStringLiteral("c17_0"),
                                QStringLiteral("c18_0"), QStringLiteral("c20_0")});
        // "total" is appended after the acids, so it is the last row of the tab and the last key
        // in the JSON.
        saturated.append({QStringLiteral("total"), TOTAL_LABEL});
        g.append({QStringLiteral("fatty_acids_saturated_json"), QStringLiteral("Kwasy tłuszczowe nasycone"),
                  QStringLiteral("Kw. nasycone"), saturated});
        auto mono = acids({QStringLiteral("c14_1"), QStringLiteral("c15_1"), QStringLiteral("c16_1"),
                           QStringLiteral("c17_1"), QStringLiteral("c18_1"), QStringLiteral("c20_1"),
                           QStringLiteral("c22_1")});
        mono.append({QStringLiteral("total"), TOTAL_LABEL});
        g.append({QStringLiteral("fatty_acids_monounsaturated_json"), QStringLiteral("Kwasy tłuszczowe jednonienasycone"),
                  QStringLiteral("Kw. jednonienasycone"), mono});
        auto poly = acids({QStringLiteral("c18_2"), QStringLiteral("c18_3"), QStringLiteral("c18_4"),
                           QStringLiteral("c20_3"), QStringLiteral("c20_4"), QStringLiteral("c20_5"),
                           QStringLiteral("c22_5"), QStringLiteral("c22_6")});
        // n3 and n6 do not follow the cN_M pattern, so they get explicit labels instead of going
        // through acids().
        poly.append({QStringLiteral("n3"), QStringLiteral("n-3 (g)")});
        poly.append({QStringLiteral("n6"), QStringLiteral("n-6 (g)")});
        poly.append({QStringLiteral("total"), TOTAL_LABEL});
        g.append({QStringLiteral("fatty_acids_polyunsaturated_json"), QStringLiteral("Kwasy tłuszczowe wielonienasycone"),
                  QStringLiteral("Kw. wielonienasycone"), poly});
        g.append({QStringLiteral("amino_acids_json"), QStringLiteral("Aminokwasy"), QStringLiteral("Aminokwasy"),
                  {{QStringLiteral("isoleucine"), QStringLiteral("Izoleucyna (mg)")},
                   {QStringLiteral("leucine"), QStringLiteral("Leucyna (mg)")},
                   {QStringLiteral("lysine"), QStringLiteral("Lizyna (mg)")},
                   {QStringLiteral("methionine"), QStringLiteral("Metionina (mg)")},
                   {QStringLiteral("cystine"), QStringLiteral("Cystyna (mg)")},
                   {QStringLiteral("phenylalanine"), QStringLiteral("Fenyloalanina (mg)")},
                   {QStringLiteral("tyrosine"), QStringLiteral("Tyrozyna (mg)")},
                   {QStringLiteral("threonine"), QStringLiteral("Treonina (mg)")},
                   {QStringLiteral("tryptophan"), QStringLiteral("Tryptofan (mg)")},
                   {QStringLiteral("valine"), QStringLiteral("Walina (mg)")},
                   {QStringLiteral("arginine"), QStringLiteral("Arginina (mg)")},
                   {QStringLiteral("histidine"), QStringLiteral("Histydyna (mg)")},
                   {QStringLiteral("alanine"), QStringLiteral("Alanina (mg)")},
                   {QStringLiteral("aspartic_acid"), QStringLiteral("Kwas asparaginowy (mg)")},
                   {QStringLiteral("glutamic_acid"), QStringLiteral("Kwas glutaminowy (mg)")},
                   {QStringLiteral("glycine"), QStringLiteral("Glicyna (mg)")},
                   {QStringLiteral("proline"), QStringLiteral("Prolina (mg)")},
                   {QStringLiteral("serine"), QStringLiteral("Seryna (mg)")}}});
        g.append({QStringLiteral("carbs_detail_json"), QStringLiteral("Węglowodany"), QStringLiteral("Węglowodany"),
                  {{QStringLiteral("glucose"), QStringLiteral("Glukoza (g)")},
                   {QStringLiteral("fructose"), QStringLiteral("Fruktoza (g)")},
                   {QStringLiteral("sucrose"), QStringLiteral("Sacharoza (g)")},
                   {QStringLiteral("lactose"), QStringLiteral("Laktoza (g)")},
                   {QStringLiteral("starch"), QStringLiteral("Skrobia (g)")},
                   {QStringLiteral("dietary_fiber"), QStringLiteral("Błonnik pokarmowy (g)")}}});
        g.append({QStringLiteral("energy_percent_json"), QStringLiteral("% energii z"), QStringLiteral("% energii"),
                  {{QStringLiteral("protein"), QStringLiteral("Białka (%)")},
                   {QStringLiteral("fat"), QStringLiteral("Tłuszczu (%)")},
                   {QStringLiteral("carbs"), QStringLiteral("Węglowodanów (%)")},
                   {QStringLiteral("fiber"), QStringLiteral("Błonnika (%)")}}});
        return g;
    }();
    return groups;
}

// The order matters: _build inserts its headings by index (before 1 and before 5). Each key must
// also appear in the numbers hash of _fill, because m_number_fields.value returns null for a key
// that was never inserted.
const QList<QPair<QString, QString>>& ProductFormDialog::BASIC_NUMBER_FIELDS()
{
    static const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("waste_percentage"), QStringLiteral("Odpadki (%):")},
        {QStringLiteral("energy_kj"), QStringLiteral("Wartość energetyczna (kJ):")},
        {QStringLiteral("kcal"), QStringLiteral("Wartość energetyczna (kcal):")},
        {QStringLiteral("energy_kj_1169"), QStringLiteral("Wg rozp. 1169/2011 (kJ):")},
        {QStringLiteral("energy_kcal_1169"), QStringLiteral("Wg rozp. 1169/2011 (kcal):")},
        {QStringLiteral("water"), QStringLiteral("Woda (g):")},
        {QStringLiteral("protein_total"), QStringLiteral("Białko ogółem (g):")},
        {QStringLiteral("protein_animal"), QStringLiteral("Białko zwierzęce (g):")},
        {QStringLiteral("protein_plant"), QStringLiteral("Białko roślinne (g):")},
        {QStringLiteral("protein_1169"), QStringLiteral("Białko wg rozp. 1169/2011 (g):")},
        {QStringLiteral("fat_total"), QStringLiteral("Tłuszcz (g):")},
        {QStringLiteral("carbs_total"), QStringLiteral("Węglowodany ogółem (g):")},
        {QStringLiteral("carbs_digestible"), QStringLiteral("Węglowodany przyswajalne (g):")},
        {QStringLiteral("ash"), QStringLiteral("Popiół (g):")},
        {QStringLiteral("cholesterol"), QStringLiteral("Cholesterol (mg):")},
    };
    return fields;
}

// The comma is replaced before trimming, so "3,5" gives 3.5, "  " gives 0 and "abc" gives 0. Text
// with both separators, such as "1,000.5", becomes "1.000.5", which does not parse and also gives
// 0.
double ProductFormDialog::read_number(const QString& text)
{
    QString cleaned = text;
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // Unreadable or infinite values never block a save: they count as 0.
    if (!ok || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

// Uses the shortest text that reads back as the same double. ".0" is added only when that text has
// neither '.' nor 'e': 12 gives "12.0", 3.5 stays "3.5", and 1e+20 stays as Qt writes it.
// Non-finite values are left as Qt writes them.
QString ProductFormDialog::number_text(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// Builds the JSON text by hand, keeping the order of values; a QJsonObject would sort its keys.
// Zero and non-finite values are skipped. For example, [("sodium", 12), ("salt", 0)] gives
// {"sodium": 12.0}, and an all-zero group gives "{}".
QString ProductFormDialog::nutrient_json(const QList<QPair<QString, double>>& values)
{
    QStringList parts;
    for (const auto& [key, value] : values) {
        if (value == 0.0 || !std::isfinite(value)) {
            continue;
        }
        parts.append(QStringLiteral("\"%1\": %2").arg(key, number_text(value)));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// _build must run before _fill, because _fill writes into the widgets that _build creates and
// looks up by key.
ProductFormDialog::ProductFormDialog(QWidget* parent, const std::optional<Product>& product)
    : QDialog(parent)
{
    // Either title follows from whether a product was passed in; the same form serves both adding
    // and editing.
    setWindowTitle(product ? QStringLiteral("Edytuj Produkt") : QStringLiteral("Dodaj Nowy Produkt"));
    setMinimumSize(1350, 600);
    _build(product);
    if (product) {
        _fill(*product);
    }
    // On a smaller screen the form opens as large as the screen allows; its
    // tabs scroll.
    screen_fit::fit_window(this, QSize(1350, 600));
}

// Every edit is registered in a hash by its field key. _fill, get_data and the test accessors in
// the header find widgets only through these hashes.
void ProductFormDialog::_build(const std::optional<Product>& /*product*/)
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);

    // Basic data.
    auto* basic = new QWidget;
    auto* form = new QFormLayout(basic);
    // The lambda captures form by reference. It only runs while form is still in scope.
    auto add_text = [&](const QString& key, const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setMinimumWidth(500);
        edit->setPlaceholderText(placeholder);
        m_text_fields.insert(key, edit);
        form->addRow(label, edit);
    };
    add_text(QStringLiteral("code"), QStringLiteral("Kod produktu:"), QStringLiteral("np. 01.1.1.001"));
    add_text(QStringLiteral("name"), QStringLiteral("Nazwa polska:"), QStringLiteral("np. Mleko spożywcze, 3.5% tłuszczu"));
    add_text(QStringLiteral("name_en"), QStringLiteral("Nazwa angielska:"), QStringLiteral("np. Whole milk, 3.5% fat"));
    add_text(QStringLiteral("name_systematic"), QStringLiteral("Nazwa systematyczna:"), QStringLiteral("np. Bos taurus"));

    m_category = new QComboBox;
    m_category->setEditable(true);
    m_category->setMinimumWidth(500);
    // The blank first item lets a product without a category show an empty box. Because the combo
    // is editable, any other text can also be typed; get_data turns blank text into null.
    m_category->addItem(QString());
    m_category->addItems(ORDER_CATEGORIES());
    form->addRow(QStringLiteral("Kategoria zamówień:"), m_category);

    auto heading = [&](const QString& text) {
        auto* label = new QLabel(text);
        label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: #0d9488;"));
        form->addRow(label);
    };
    const auto& numbers = BASIC_NUMBER_FIELDS();
    // The headings go before the field at their index. The first field (waste) therefore comes
    // first, then the allergen section, then the energy heading above fields 1 to 4, then the
    // composition heading before field 5 (water).
    for (int i = 0; i < numbers.size(); ++i) {
        if (i == 1) {
            // The allergens sit high in the form, in sight when it opens.
            heading(QStringLiteral("Alergeny"));
            _build_allergens(form);
            heading(QStringLiteral("Wartość energetyczna"));
        } else if (i == 5) {
            heading(QStringLiteral("Skład podstawowy"));
        }
        auto* edit = number_edit();
        m_number_fields.insert(numbers[i].first, edit);
        form->addRow(numbers[i].second, edit);
    }
    m_tabs->addTab(scrolling(basic), QStringLiteral("Dane podstawowe"));

    // One tab per nutrient object.
    for (const NutrientGroup& group : NUTRIENT_GROUPS()) {
        auto* page = new QWidget;
        auto* page_layout = new QVBoxLayout(page);
        auto* box = new QGroupBox(group.title);
        auto* box_form = new QFormLayout(box);
        for (const auto& [key, label] : group.fields) {
            auto* edit = number_edit();
            m_nutrient_fields.insert(group.column + QLatin1Char('.') + key, edit);
            box_form->addRow(label, edit);
        }
        page_layout->addWidget(box);
        // The stretch keeps the group box at the top of a tall tab.
        page_layout->addStretch(1);
        m_tabs->addTab(scrolling(page), group.tab);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Lays out one check box per allergens::EU_ALLERGENS name, four per row: index i goes to row i / 4
// and column i % 4, so index 5 lands in row 1, column 1. Each box's position in m_allergen_checks
// equals its index in that list; allergen_check, allergens_text and _fill rely on this.
void ProductFormDialog::_build_allergens(QFormLayout* form)
{
    auto* boxes = new QWidget;
    auto* grid = new QGridLayout(boxes);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    constexpr int COLUMNS = 4;
    const QStringList& names = allergens::EU_ALLERGENS();
    for (int i = 0; i < names.size(); ++i) {
        auto* check = new QCheckBox(names[i]);
        m_allergen_checks.append(check);
        grid->addWidget(check, i / COLUMNS, i % COLUMNS);
    }
    form->addRow(QStringLiteral("Alergeny:"), boxes);
    m_other_allergens = new QLineEdit;
    m_other_allergens->setMinimumWidth(500);
    m_other_allergens->setPlaceholderText(QStringLiteral("np. kiwi, gryka (oddzielone przecinkami)"));
    form->addRow(QStringLiteral("Inne alergeny:"), m_other_allergens);
}

// The ticked boxes add their indexes to known, and the free text is parsed and merged in. The
// result goes through allergens::format, the same function that set m_loaded_allergens, so
// get_data can compare the two texts directly.
QString ProductFormDialog::allergens_text() const
{
    allergens::AllergenSet chosen;
    for (int i = 0; i < m_allergen_checks.size(); ++i) {
        if (m_allergen_checks[i]->isChecked()) {
            chosen.known.append(i);
        }
    }
    // One of the fourteen typed as text counts as its box.
    chosen.unite(allergens::parse(m_other_allergens->text()));
    return allergens::format(chosen);
}

// Optional fields that are absent show as empty text. Every widget lookup here expects the key to
// have been registered by _build.
void ProductFormDialog::_fill(const Product& product)
{
    m_text_fields.value(QStringLiteral("code"))->setText(product.code.value_or(QString()));
    m_text_fields.value(QStringLiteral("name"))->setText(product.name);
    m_text_fields.value(QStringLiteral("name_en"))->setText(product.name_en.value_or(QString()));
    m_text_fields.value(QStringLiteral("name_systematic"))->setText(product.name_systematic.value_or(QString()));
    m_category->setCurrentText(product.order_category.value_or(QString()));

    // The stored text is parsed into known indexes, which tick their boxes, and other names, which
    // go to the free-text field joined by ", ". The formatted form of what was read is kept, so
    // get_data can tell whether the user changed anything.
    const allergens::AllergenSet stored = allergens::parse(product.allergens.value_or(QString()));
    for (int index : stored.known) {
        m_allergen_checks.value(index)->setChecked(true);
    }
    m_other_allergens->setText(stored.other.join(QStringLiteral(", ")));
    m_loaded_allergens = allergens::format(stored);

    // These keys must match those of BASIC_NUMBER_FIELDS. The iteration order of the hash does not
    // matter, because each value is written through a key lookup.
    const QHash<QString, double> numbers = {
        {QStringLiteral("waste_percentage"), product.waste_percentage},
        {QStringLiteral("energy_kj"), product.energy_kj},
        {QStringLiteral("kcal"), product.kcal},
        {QStringLiteral("energy_kj_1169"), product.energy_kj_1169},
        {QStringLiteral("energy_kcal_1169"), product.energy_kcal_1169},
        {QStringLiteral("water"), product.water},
        {QStringLiteral("protein_total"), product.protein_total},
        {QStringLiteral("protein_animal"), product.protein_animal},
        {QStringLiteral("protein_plant"), product.protein_plant},
        {QStringLiteral("protein_1169"), product.protein_1169},
        {QStringLiteral("fat_total"), product.fat_total},
        {QStringLiteral("carbs_total"), product.carbs_total},
        {QStringLiteral("carbs_digestible"), product.carbs_digestible},
        {QStringLiteral("ash"), product.ash},
        {QStringLiteral("cholesterol"), product.cholesterol},
    };
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        m_number_fields.value(it.key())->setText(number_text(it.value()));
    }

    const QHash<QString, QString> json = {
        {QStringLiteral("minerals_json"), product.minerals_json},
        {QStringLiteral("vitamins_json"), product.vitamins_json},
        {QStringLiteral("fatty_acids_saturated_json"), product.fatty_acids_saturated_json},
        {QStringLiteral("fatty_acids_monounsaturated_json"), product.fatty_acids_monounsaturated_json},
        {QStringLiteral("fatty_acids_polyunsaturated_json"), product.fatty_acids_polyunsaturated_json},
        {QStringLiteral("amino_acids_json"), product.amino_acids_json},
        {QStringLiteral("carbs_detail_json"), product.carbs_detail_json},
        {QStringLiteral("energy_percent_json"), product.energy_percent_json},
    };
    // A column whose text is not a JSON object (empty or invalid) is skipped, and its fields keep
    // "0.0". Only keys listed in the group are read. Because get_data rebuilds each column from
    // those same keys alone, any other key in the stored JSON is not written back.
    for (const NutrientGroup& group : NUTRIENT_GROUPS()) {
        const QJsonDocument doc = QJsonDocument::fromJson(json.value(group.column).toUtf8());
        if (!doc.isObject()) {
            continue;
        }
        const QJsonObject object = doc.object();
        for (const auto& field : group.fields) {
            if (object.contains(field.first)) {
                nutrient_field(group.column, field.first)->setText(json_value_text(object.value(field.first)));
            }
        }
    }
}

// An empty name yields nullopt, and the caller reports it. Text fields are stored as trimmed
// strings, empty ones included, while a blank category becomes a null QVariant.
std::optional<QVariantMap> ProductFormDialog::get_data() const
{
    const QString name = m_text_fields.value(QStringLiteral("name"))->text().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    QVariantMap data;
    data.insert(QStringLiteral("code"), m_text_fields.value(QStringLiteral("code"))->text().trimmed());
    data.insert(QStringLiteral("name"), name);
    data.insert(QStringLiteral("name_en"), m_text_fields.value(QStringLiteral("name_en"))->text().trimmed());
    data.insert(QStringLiteral("name_systematic"),
                m_text_fields.value(QStringLiteral("name_systematic"))->text().trimmed());
    const QString category = m_category->currentText().trimmed();
    data.insert(QStringLiteral("order_category"), category.isEmpty() ? QVariant() : QVariant(category));
    for (const auto& field : BASIC_NUMBER_FIELDS()) {
        // Every basic number is always written as a double; unreadable text gives 0.
        data.insert(field.first, read_number(m_number_fields.value(field.first)->text()));
    }
    const QString chosen_allergens = allergens_text();
    // When editing an untouched product, the key is left out, so its stored text stays as it was.
    // A new product has empty m_loaded_allergens, so the key appears only when something was
    // chosen.
    if (chosen_allergens != m_loaded_allergens) {
        data.insert(QStringLiteral("allergens"), chosen_allergens.isEmpty() ? QVariant() : QVariant(chosen_allergens));
    }
    for (const NutrientGroup& group : NUTRIENT_GROUPS()) {
        QList<QPair<QString, double>> values;
        for (const auto& field : group.fields) {
            values.append({field.first, read_number(nutrient_field(group.column, field.first)->text())});
        }
        // Every nutrient column is always written: "{}" when all its fields are zero.
        data.insert(group.column, nutrient_json(values));
    }
    return data;
}

} // namespace vantorelle
