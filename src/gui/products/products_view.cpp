/*
 * Shows the product catalogue: a search box, import and add buttons, a bulk category bar and a
 * table of ProductLight rows plus each product's allergen text. load_data reads products (and,
 * during a search, also those whose allergens match) into m_products and m_allergens. _fill_table
 * then sorts m_products by the chosen column and rebuilds every row, so a row number is an index
 * into m_products until the next fill. Edits, category changes and deletions go through m_service
 * inside _guarded, then either patch single rows or reload. Header widths and column order persist
 * in the application settings.
 */
#include "gui/products/products_view.h"

#include "core/database/connection.h"
#include "core/database/order_constants.h"
#include "core/services/allergens.h"
#include "core/services/csv_reader.h"
#include "core/services/product_import.h"
#include "core/services/service_error.h"
#include "core/shell/app_config.h"
#include "core/shell/polish_plural.h"
#include "gui/products/product_form_dialog.h"
#include "gui/shell/icon_font.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCollator>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <set>

namespace vantorelle {

namespace {

// Fixed notation with one decimal: 3.14 gives "3.1", and 0 gives "0.0".
QString one_decimal(double value)
{
    return QString::number(value, 'f', 1);
}

// Zero shows as an empty cell; the kJ and water columns use this.
QString one_decimal_or_empty(double value)
{
    return value == 0.0 ? QString() : one_decimal(value);
}

// Copies the list fields of a full Product into a ProductLight, so an edited row can be redrawn
// without reloading the list.
ProductLight light_from(const Product& product)
{
    ProductLight light;
    light.id = product.id;
    light.uid = product.uid;
    light.code = product.code;
    light.name = product.name;
    light.order_category = product.order_category;
    light.kcal = product.kcal;
    light.energy_kj = product.energy_kj;
    light.protein_total = product.protein_total;
    light.fat_total = product.fat_total;
    light.carbs_total = product.carbs_total;
    light.water = product.water;
    light.waste_percentage = product.waste_percentage;
    return light;
}

// The sort key for the text columns. The column numbers here must match COLUMN_SORT and _set_row.
// Numeric columns never reach this function, because _fill_table picks the comparison from
// COLUMN_SORT.
QString text_key(const ProductLight& p, int column, const QHash<qint64, QString>& allergen_texts)
{
    switch (column) {
    case 1: return p.code.value_or(QString());
    case 2: return p.name;
    case 3: return p.order_category.value_or(QString());
    case ProductsView::ALLERGENS_COLUMN: return allergen_texts.value(p.id);
    default: return QString();
    }
}

// The sort key for the numeric columns. The id is turned into a double so all numeric columns
// compare the same way.
double number_key(const ProductLight& p, int column)
{
    switch (column) {
    case 0: return static_cast<double>(p.id);
    case 4: return p.kcal;
    case 5: return p.energy_kj;
    case 6: return p.protein_total;
    case 7: return p.fat_total;
    case 8: return p.carbs_total;
    case 9: return p.water;
    case 10: return p.waste_percentage;
    default: return 0.0;
    }
}

// The system locale; a bare C locale (no language set) would compare code
// points and lose the natural order of numbers, so Polish stands in for it.
QLocale collation_locale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::Polish, QLocale::Poland);
    }
    return system;
}

// All error texts shown by this view go through error_message.
QString error_text(const std::exception& error)
{
    return error_message(error);
}

} // namespace

// Returns true only when the action finished without throwing. On any std::exception it tries a
// rollback, then shows the error and returns false, so callers stop before touching the view.
// Exceptions not derived from std::exception are not caught here.
bool ProductsView::_guarded(const std::function<void()>& action)
{
    // A failing database (locked, damaged, a refused write) must not end the
    // application: the user gets its Polish sentence and the view stays.
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        try {
            m_service.session().rollback();
        } catch (const std::exception&) {
            // The report below is what matters.
        }
        QMessageBox::critical(this, QStringLiteral("Błąd bazy danych"), error_text(error));
    }
    return false;
}

// Each entry's position in the list equals its column number; _fill_table looks entries up with
// value(column). The third member chooses numeric or collated text sorting.
const QList<ProductsView::ColumnSort>& ProductsView::COLUMN_SORT()
{
    static const QList<ColumnSort> columns = {
        {0, QStringLiteral("ID"), true},
        {1, QStringLiteral("Kod"), false},
        {2, QStringLiteral("Nazwa"), false},
        {3, QStringLiteral("Kategoria zam."), false},
        {4, QStringLiteral("Kcal"), true},
        {5, QStringLiteral("kJ"), true},
        {6, QStringLiteral("Białko"), true},
        {7, QStringLiteral("Tłuszcz"), true},
        {8, QStringLiteral("Węglow."), true},
        {9, QStringLiteral("Woda"), true},
        {10, QStringLiteral("Odpadki %"), true},
        {ALLERGENS_COLUMN, QStringLiteral("Alergeny"), false},
    };
    return columns;
}

// One width per column, in column order. _restore_header applies them first and uses them for
// columns added after a layout was saved.
const QList<int>& ProductsView::DEFAULT_WIDTHS()
{
    static const QList<int> widths = {70, 120, 360, 180, 95, 95, 95, 95, 105, 95, 105, 260};
    return widths;
}

ProductsView::ProductsView(QWidget* parent)
    : QWidget(parent)
{
    // The table is built before load_data fills it, because load_data reads m_search and writes
    // into m_table.
    _build_ui();
    load_data();
}

ProductsView::~ProductsView() = default;

void ProductsView::_build_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Baza Produktów"));
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold;"));
    layout->addWidget(title);

    auto* top = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Szukaj po nazwie lub kodzie produktu..."));
    m_search->setToolTip(QStringLiteral("Wyszukuje po nazwie, kodzie i alergenach (np. mleko, gluten)."));
    const QIcon search_icon = icon_font::icon(QStringLiteral("search"), QColor(QStringLiteral("#64748b")));
    if (!search_icon.isNull()) {
        m_search->addAction(search_icon, QLineEdit::LeadingPosition);
    }
    top->addWidget(m_search, 1);
    m_import_button = new QPushButton(QStringLiteral("  Import CSV / XLSX"));
    m_import_button->setIcon(icon_font::icon(QStringLiteral("file-import"), QColor(QStringLiteral("#334155"))));
    m_import_button->setToolTip(QStringLiteral("Dodaj lub zaktualizuj produkty z arkusza"));
    top->addWidget(m_import_button);
    m_add_button = new QPushButton(QStringLiteral("+ Dodaj produkt"));
    m_add_button->setObjectName(QStringLiteral("primaryBtn"));
    top->addWidget(m_add_button);
    layout->addLayout(top);

    auto* bulk = new QHBoxLayout;
    bulk->addWidget(new QLabel(QStringLiteral("Kategoria zamówień dla zaznaczonych:")));
    m_category_combo = new QComboBox;
    m_category_combo->setEditable(true);
    m_category_combo->addItems(ORDER_CATEGORIES());
    m_category_combo->setMinimumWidth(220);
    bulk->addWidget(m_category_combo);
    m_assign_button = new QPushButton(QStringLiteral("  Przypisz zaznaczonym"));
    m_assign_button->setIcon(icon_font::icon(QStringLiteral("tag"), QColor(QStringLiteral("#334155"))));
    bulk->addWidget(m_assign_button);
    m_clear_button = new QPushButton(QStringLiteral("Wyczyść kategorię"));
    bulk->addWidget(m_clear_button);
    bulk->addStretch(1);
    layout->addLayout(bulk);

    // The custom header is installed before the labels are set. It draws the sort state it
    // receives through set_sort.
    m_table = new QTableWidget(0, COLUMN_COUNT);
    m_header = new SortHeader(m_table);
    m_table->setHorizontalHeader(m_header);
    QStringList headers;
    for (const ColumnSort& column : COLUMN_SORT()) {
        headers.append(column.header);
    }
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { font-size: 13px; }"));
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setSectionsMovable(true);
    m_header->setMinimumSectionSize(60);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    // Shows the starting sort held in m_sort_column and m_sort_ascending.
    m_header->set_sort(m_sort_column, m_sort_ascending);
    layout->addWidget(m_table, 1);

    // The header is restored before the resize and move signals are connected, and m_header_ready
    // is set only at its end, so restoring never writes the settings back.
    _restore_header();

    // Each change of the search text reads the database again.
    connect(m_search, &QLineEdit::textChanged, this, [this] { load_data(); });
    connect(m_add_button, &QPushButton::clicked, this, [this] { show_add_dialog(); });
    connect(m_import_button, &QPushButton::clicked, this, [this] { import_products(); });
    connect(m_assign_button, &QPushButton::clicked, this, [this] { _assign_category(false); });
    connect(m_clear_button, &QPushButton::clicked, this, [this] { _assign_category(true); });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) { _on_header_clicked(section); });
    connect(m_header, &QHeaderView::sectionResized, this, [this] { _save_header(); });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { _save_header(); });
    connect(m_table, &QTableWidget::doubleClicked, this, [this](const QModelIndex& index) { show_edit_dialog(index); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _show_context_menu(pos); });
}

// The default widths come first, and a stored state then overrides them. Suppose a layout was
// stored with N columns: columns N to COLUMN_COUNT - 1 are shown and given their default width,
// and widths.value falls back to the header's default size beyond the list. When N equals
// COLUMN_COUNT, the loop does nothing.
void ProductsView::_restore_header()
{
    const QList<int>& widths = DEFAULT_WIDTHS();
    for (int i = 0; i < widths.size(); ++i) {
        m_header->resizeSection(i, widths[i]);
    }
    const QByteArray state = app_config::settings()->value(QLatin1String(HEADER_SETTINGS_KEY)).toByteArray();
    if (!state.isEmpty()) {
        // Layouts saved before the allergens column existed say nothing of
        // their column count: they had the eleven columns of the records.
        const int stored_columns =
            app_config::settings()->value(QLatin1String(HEADER_COLUMNS_KEY), ALLERGENS_COLUMN).toInt();
        m_header->restoreState(state);
        // Columns added since the layout was saved open at their own width.
        for (int i = std::max(stored_columns, 0); i < COLUMN_COUNT; ++i) {
            m_header->showSection(i);
            m_header->resizeSection(i, widths.value(i, m_header->defaultSectionSize()));
        }
        // A stored state must not bring back Qt's own indicator or a
        // layout that hides sections below the minimum.
        m_header->setSortIndicatorShown(false);
        m_header->setSectionsMovable(true);
    }
    m_header_ready = true;
}

// Along with the header state, the current column count is stored, so a later build with more
// columns can tell which columns are new. sync() writes the settings at once.
void ProductsView::_save_header()
{
    if (!m_header_ready) {
        return;
    }
    auto store = app_config::settings();
    store->setValue(QLatin1String(HEADER_SETTINGS_KEY), m_header->saveState());
    store->setValue(QLatin1String(HEADER_COLUMNS_KEY), COLUMN_COUNT);
    store->sync();
}

// The whole read runs inside _guarded. On failure, m_products, m_allergens and the table stay as
// they were. The allergen texts of all products are read each time; searches use them, and so do
// the allergens column and its sort.
void ProductsView::load_data()
{
    const QString text = m_search->text().trimmed();
    QList<ProductLight> products;
    QHash<qint64, QString> stored_allergens;
    if (!_guarded([&] {
            stored_allergens = allergens::product_allergens(m_service.session());
            if (text.isEmpty()) {
                products = m_service.get_products_light();
                return;
            }
            // Products found by the service's name or code search come first. Allergen matches are
            // checked only for ids not already found.
            products = m_service.search_products_light(text);
            // Products found by their allergens join those found by name or
            // code, in the same order (by name).
            QSet<qint64> found;
            for (const ProductLight& product : std::as_const(products)) {
                found.insert(product.id);
            }
            bool more = false;
            for (auto it = stored_allergens.cbegin(); it != stored_allergens.cend(); ++it) {
                if (!found.contains(it.key()) && allergens::matches_query(it.value(), text)) {
                    found.insert(it.key());
                    more = true;
                }
            }
            // Only when allergens add products is the full list read again and filtered to the
            // found ids. The service order is kept for stable_sort in _fill_table to fall back on.
            if (more) {
                products.clear();
                for (const ProductLight& product : m_service.get_products_light()) {
                    if (found.contains(product.id)) {
                        products.append(product);
                    }
                }
            }
        })) {
        return; // the table keeps what it showed
    }
    // The texts are kept normalized, in the same form that _edit_row stores after an update.
    m_allergens.clear();
    for (auto it = stored_allergens.cbegin(); it != stored_allergens.cend(); ++it) {
        m_allergens.insert(it.key(), allergens::normalize(it.value()));
    }
    m_products = products;
    _fill_table();
}

void ProductsView::reload()
{
    // The session keeps no cached objects: a fresh read is enough.
    load_data();
}

// Only columns listed in COLUMN_SORT react. Clicking the current column flips the direction;
// another column starts ascending. Clicking Kcal twice thus sorts it ascending, then descending.
void ProductsView::_on_header_clicked(int section)
{
    const bool sortable = std::any_of(COLUMN_SORT().cbegin(), COLUMN_SORT().cend(),
                                      [section](const ColumnSort& c) { return c.column == section; });
    if (!sortable) {
        return;
    }
    if (section == m_sort_column) {
        m_sort_ascending = !m_sort_ascending;
    } else {
        m_sort_column = section;
        m_sort_ascending = true;
    }
    m_header->set_sort(m_sort_column, m_sort_ascending);
    _fill_table();
}

// stable_sort keeps products with equal keys in their previous order, the order of the load or of
// the last sort. Every call rebuilds all rows.
void ProductsView::_fill_table()
{
    const int column = m_sort_column;
    const bool ascending = m_sort_ascending;
    const bool numeric = COLUMN_SORT().value(column).numeric;
    if (numeric) {
        std::stable_sort(m_products.begin(), m_products.end(),
                         [column, ascending](const ProductLight& a, const ProductLight& b) {
                             const double ka = number_key(a, column);
                             const double kb = number_key(b, column);
                             return ascending ? ka < kb : kb < ka;
                         });
    } else {
        // Numeric mode puts "A2" before "A10", and letter case is ignored.
        QCollator collator(collation_locale());
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const QHash<qint64, QString>& allergen_texts = m_allergens;
        std::stable_sort(m_products.begin(), m_products.end(),
                         [&collator, &allergen_texts, column, ascending](const ProductLight& a, const ProductLight& b) {
                             const int order = collator.compare(text_key(a, column, allergen_texts),
                                                                text_key(b, column, allergen_texts));
                             return ascending ? order < 0 : order > 0;
                         });
    }

    m_table->setUpdatesEnabled(false);
    // The selection is cleared because rebuilt rows can hold other products than the rows that
    // were selected.
    m_table->clearSelection();
    // setRowCount sets the row count to the product count. _set_row then fills each cell with a
    // new item.
    m_table->setRowCount(static_cast<int>(m_products.size()));
    for (int row = 0; row < m_products.size(); ++row) {
        _set_row(row, m_products[row]);
    }
    m_table->setUpdatesEnabled(true);
}

// Writes one product into a row with a new item per cell; number cells are right-aligned. Kcal,
// protein, fat, carbs and waste show "0.0" for zero, while kJ and water show an empty cell.
void ProductsView::_set_row(int row, const ProductLight& product)
{
    auto put = [this, row](int column, const QString& text, bool number) {
        auto* item = new QTableWidgetItem(text);
        if (number) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_table->setItem(row, column, item);
        return item;
    };
    put(0, QString::number(product.id), true);
    put(1, product.code.value_or(QString()), false);
    put(2, product.name, false)->setToolTip(product.name);
    put(3, product.order_category.value_or(QString()), false);
    put(4, one_decimal(product.kcal), true);
    put(5, one_decimal_or_empty(product.energy_kj), true);
    put(6, one_decimal(product.protein_total), true);
    put(7, one_decimal(product.fat_total), true);
    put(8, one_decimal(product.carbs_total), true);
    put(9, one_decimal_or_empty(product.water), true);
    put(10, one_decimal(product.waste_percentage), true);
    const QString allergen_text = m_allergens.value(product.id);
    put(ALLERGENS_COLUMN, allergen_text, false)->setToolTip(allergen_text);
}

// A form accepted with an empty name gets a warning and saves nothing. After a save, the list is
// reloaded so the new product appears in its sorted place.
void ProductsView::show_add_dialog()
{
    ProductFormDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::optional<QVariantMap> data = dialog.get_data();
    if (!data) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), QStringLiteral("Nazwa produktu nie może być pusta."));
        return;
    }
    if (!_guarded([&] { m_service.add_product(*data); })) {
        return;
    }
    load_data();
}

void ProductsView::show_edit_dialog(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    _edit_row(index.row());
}

// The full product is read again by id, because a row holds only the light fields. A product that
// no longer exists, or a failed read, simply returns. An empty name after OK returns without a
// message.
void ProductsView::_edit_row(int row)
{
    if (row < 0 || row >= m_products.size()) {
        return;
    }
    const qint64 id = m_products[row].id;
    std::optional<Product> product;
    if (!_guarded([&] { product = m_service.get_product_by_id(id); }) || !product) {
        return;
    }
    ProductFormDialog dialog(this, product);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::optional<QVariantMap> data = dialog.get_data();
    if (!data) {
        return;
    }
    std::optional<Product> updated;
    // A failed update, or one that returns no product, leaves the row as it was.
    if (!_guarded([&] { updated = m_service.update_product(id, *data); }) || !updated) {
        return;
    }
    // The allergen cache follows the stored text. An empty result removes the entry, so the cell
    // shows nothing.
    const QString allergen_text = allergens::normalize(updated->allergens.value_or(QString()));
    if (allergen_text.isEmpty()) {
        m_allergens.remove(id);
    } else {
        m_allergens.insert(id, allergen_text);
    }
    // The list may have changed while the form was open: find the row again.
    for (int i = 0; i < m_products.size(); ++i) {
        if (m_products[i].id == id) {
            m_products[i] = light_from(*updated);
            _set_row(i, m_products[i]);
            break;
        }
    }
}

// Updates the model and the category cell of each row, without sorting again. Rows outside
// m_products are skipped.
void ProductsView::_set_category_of_rows(const QList<int>& rows, const std::optional<QString>& category)
{
    for (int row : rows) {
        if (row < 0 || row >= m_products.size()) {
            continue;
        }
        m_products[row].order_category = category;
        m_table->setItem(row, 3, new QTableWidgetItem(category.value_or(QString())));
    }
}

// selectedIndexes holds one index per selected cell, so a full row appears once per column. The
// std::set reduces these to distinct row numbers, in ascending order.
void ProductsView::_assign_category(bool clear)
{
    std::set<int> distinct;
    for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes()) {
        distinct.insert(index.row());
    }
    const QList<int> rows(distinct.begin(), distinct.end());
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Brak zaznaczenia"),
                                 QStringLiteral("Zaznacz produkty w tabeli (kliknij wiersz; Ctrl/Shift dla wielu)."));
        return;
    }
    std::optional<QString> category;
    // Clearing leaves category as nullopt. The service then receives an empty string, and the rows
    // receive no value.
    if (!clear) {
        const QString text = m_category_combo->currentText().trimmed();
        if (text.isEmpty()) {
            QMessageBox::information(this, QStringLiteral("Brak kategorii"),
                                     QStringLiteral("Wybierz lub wpisz nazwę kategorii."));
            return;
        }
        category = text;
    }
    QList<qint64> ids;
    for (int row : rows) {
        ids.append(m_products[row].id);
    }
    // The rows change only after the service call succeeded.
    if (!_guarded([&] { m_service.set_order_category(ids, category.value_or(QString())); })) {
        return;
    }
    _set_category_of_rows(rows, category);
    QMessageBox::information(this, QStringLiteral("Gotowe"),
                             QStringLiteral("Zaktualizowano kategorię dla %1: „%2”.")
                                 .arg(polish_plural::count_text(rows.size(), QStringLiteral("produktu"), QStringLiteral("produktów"), QStringLiteral("produktów")))
                                 .arg(category.value_or(QStringLiteral("— (wyczyszczono)"))));
}

// Returns a menu owned by this view, or nullptr for a row outside m_products or when reading the
// categories failed. The actions capture the product id, not the row, because a reload or sort
// before an action fires can move the product to another row.
QMenu* ProductsView::_build_context_menu(int row)
{
    if (row < 0 || row >= m_products.size()) {
        return nullptr;
    }
    const ProductLight product = m_products[row];
    const qint64 id = product.id;
    const QString current = product.order_category.value_or(QString()).trimmed();
    QStringList categories;
    if (!_guarded([&] { categories = m_service.get_used_order_categories(); })) {
        return nullptr;
    }

    auto* menu = new QMenu(this);
    menu->addAction(product.name)->setEnabled(false);
    menu->addAction(QStringLiteral("Kategoria zamówień:"))->setEnabled(false);
    for (const QString& category : std::as_const(categories)) {
        QAction* action = menu->addAction(category);
        action->setCheckable(true);
        // Only the category the product has now is shown as checked.
        action->setChecked(category == current);
        connect(action, &QAction::triggered, this, [this, id, category] {
            if (!_guarded([&] { m_service.set_order_category({id}, category); })) {
                return;
            }
            for (int i = 0; i < m_products.size(); ++i) {
                if (m_products[i].id == id) {
                    _set_category_of_rows({i}, category);
                }
            }
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Wyczyść kategorię"));
    // Clearing is offered only when the product has a category.
    clear->setEnabled(!current.isEmpty());
    connect(clear, &QAction::triggered, this, [this, id] {
        if (!_guarded([&] { m_service.set_order_category({id}, QString()); })) {
            return;
        }
        for (int i = 0; i < m_products.size(); ++i) {
            if (m_products[i].id == id) {
                _set_category_of_rows({i}, std::nullopt);
            }
        }
    });
    menu->addSeparator();
    QAction* edit = menu->addAction(QStringLiteral("Edytuj produkt…"));
    connect(edit, &QAction::triggered, this, [this, id] {
        for (int i = 0; i < m_products.size(); ++i) {
            if (m_products[i].id == id) {
                _edit_row(i);
                return;
            }
        }
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(icon_font::icon(QStringLiteral("trash-alt"), QColor(QStringLiteral("#dc2626"))),
                                      QStringLiteral("Usuń produkt…"));
    connect(remove, &QAction::triggered, this, [this, id] { _confirm_delete_product(id); });
    return menu;
}

// Frees the menu when it closes. popup() returns at once. The position is mapped through the
// viewport, because both the position from the request and indexAt use viewport coordinates.
void ProductsView::_show_context_menu(const QPoint& pos)
{
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    QMenu* menu = _build_context_menu(index.row());
    if (menu == nullptr) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

// The name comes from m_products, or from the database when the product is not listed. The usage
// counts appear only when non-zero. Cancel is both the default and the escape button, so only an
// explicit click on the delete button goes on.
void ProductsView::_confirm_delete_product(qint64 product_id)
{
    QString name;
    for (const ProductLight& p : m_products) {
        if (p.id == product_id) {
            name = p.name;
        }
    }
    ProductUsage usage;
    if (!_guarded([&] {
            if (name.isEmpty()) {
                if (const auto product = m_service.get_product_by_id(product_id)) {
                    name = product->name;
                }
            }
            usage = m_service.get_product_usage(product_id);
        })) {
        return;
    }
    QStringList lines;
    if (usage.plan_positions != 0) {
        lines.append(QStringLiteral("• jadłospisy: %1 w %2").arg(polish_plural::count_text(usage.plan_positions, QStringLiteral("pozycja"), QStringLiteral("pozycje"), QStringLiteral("pozycji")), polish_plural::count_text(usage.plan_days, QStringLiteral("dniu"), QStringLiteral("dniach"), QStringLiteral("dniach"))));
    }
    if (usage.corrections != 0) {
        lines.append(QStringLiteral("• korekty magazynowe: %1").arg(usage.corrections));
    }
    if (usage.dishes != 0) {
        lines.append(QStringLiteral("• receptury: %1").arg(usage.dishes));
    }
    QString informative = QStringLiteral(
        "Produkt zniknie z katalogu i z listy dodawania do jadłospisu na wszystkich zsynchronizowanych komputerach.");
    if (!lines.isEmpty()) {
        informative += QStringLiteral("\n\nAktualne użycie:\n") + lines.join(QLatin1Char('\n'))
            + QStringLiteral("\n\nIstniejące jadłospisy, korekty i receptury pozostaną bez zmian, aby zachować historię.");
    }

    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Usuń produkt"));
    box.setText(QStringLiteral("Usunąć produkt „%1” z bazy produktów?").arg(name));
    box.setInformativeText(informative);
    QPushButton* remove = box.addButton(QStringLiteral("Usuń produkt"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != remove) {
        return;
    }

    bool deleted_now = false;
    // This call is not wrapped in _guarded, so a failure can show its own title and text. It still
    // attempts a rollback.
    try {
        deleted_now = m_service.delete_product(product_id);
    } catch (const std::exception& error) {
        try {
            m_service.session().rollback();
        } catch (const std::exception&) {
            // The report below is what matters; a failed rollback adds nothing.
        }
        QMessageBox::critical(this, QStringLiteral("Nie udało się usunąć produktu"),
                              QStringLiteral("Baza danych nie zapisała zmiany.\n\n%1").arg(error_text(error)));
        return;
    }

    // The list is reloaded whether or not this call removed the product. deleted_now is false when
    // the product was already deleted.
    load_data();
    if (deleted_now) {
        QMessageBox::information(this, QStringLiteral("Produkt usunięty"),
                                 QStringLiteral("Produkt usunięto lokalnie. Zmiana zostanie automatycznie "
                                                "zsynchronizowana z pozostałymi komputerami."));
    } else {
        QMessageBox::information(this, QStringLiteral("Produkt już usunięty"),
                                 QStringLiteral("Produkt został wcześniej usunięty lub zsynchronizowany jako usunięty."));
    }
}

void ProductsView::import_products()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Importuj produkty"), QString(),
                                                      QStringLiteral("Dane produktów (*.csv *.xlsx)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    import_file(path);
}

// Reads all rows first. ProductImportError is caught before the general exception, so its own
// message is shown. With 60 rows, batches start at 0, 25 and 50, and progress shows 25, 50 and
// then 60. A cancel is checked only before a batch, so a running batch completes.
void ProductsView::import_file(const QString& path)
{
    using namespace product_import;
    const auto fail = [this](const QString& reason) {
        QMessageBox::critical(this, QStringLiteral("Błąd importu"),
                              QStringLiteral("Nie udało się zaimportować produktów:\n%1").arg(reason));
    };

    QList<RawRow> rows;
    ReadInfo read;
    try {
        rows = read_product_rows(path, &read);
    } catch (const ProductImportError& error) {
        fail(error.message());
        return;
    } catch (const std::exception& error) {
        fail(error_text(error));
        return;
    }
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Pusty plik"),
                                 QStringLiteral("Wybrany plik nie zawiera produktów."));
        return;
    }

    // Rows go in small batches so the window stays responsive and a cancel
    // stops between rows; the rows already imported stay imported.
    const int total = static_cast<int>(rows.size());
    QProgressDialog progress(QStringLiteral("Import produktów: 0 z %1").arg(total), QStringLiteral("Anuluj"), 0,
                             total, this);
    progress.setWindowTitle(QStringLiteral("Importuj produkty"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Without auto-close and auto-reset, the dialog is not reset when it reaches its maximum, so
    // wasCanceled and the final label stay as they are until close().
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    // m_progress points at this stack dialog only during the import. The scope guard clears it on
    // every return, including after an exception.
    m_progress = &progress;
    const auto forget_progress = qScopeGuard([this] { m_progress = nullptr; });
    constexpr int BATCH = 25;
    ImportCounts counts;
    bool cancelled = false;
    try {
        for (int start = 0; start < total; start += BATCH) {
            if (progress.wasCanceled()) {
                cancelled = true;
                break;
            }
            // Each batch adds its added, updated and skipped counts to the totals.
            const ImportCounts part = import_product_rows(rows.mid(start, BATCH), &m_service);
            counts.added += part.added;
            counts.updated += part.updated;
            counts.skipped += part.skipped;
            const int done = std::min(total, start + BATCH);
            progress.setLabelText(QStringLiteral("Import produktów: %1 z %2").arg(done).arg(total));
            progress.setValue(done);
            emit import_progressed(done, total);
        }
    } catch (const std::exception& error) {
        progress.close();
        // Rows before the failing one are imported: show them.
        load_data();
        fail(error_text(error));
        return;
    }
    progress.close();

    load_data();
    QString report = QStringLiteral("Dodano nowych: %1\nZaktualizowano: %2\nPominięto bez nazwy: %3")
                         .arg(counts.added)
                         .arg(counts.updated)
                         .arg(counts.skipped);
    // Adds a notice to the report when the file was read as Windows-1250.
    if (read.windows_1250) {
        report += QLatin1Char('\n') + csv_reader::WINDOWS_1250_NOTICE;
    }
    if (cancelled) {
        report += QStringLiteral("\n\nImport przerwano; pozostałe wiersze nie zostały zaimportowane.");
    }
    QMessageBox::information(this, QStringLiteral("Import zakończony"), report);
}

} // namespace vantorelle
