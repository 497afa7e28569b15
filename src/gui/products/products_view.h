#pragma once

// The catalogue screen ("Baza Produktów"): a searchable, sortable table of
// the products that are not deleted (with their allergens, which the search
// also finds), the product form, order categories (bulk and per product), a
// guarded delete and the spreadsheet import.

#include "core/services/product_service.h"
#include "gui/products/sort_header.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTableWidget;

namespace vantorelle {

class ProductsView : public QWidget {
    Q_OBJECT

public:
    // Where the header layout (column order and widths) is remembered.
    static constexpr const char HEADER_SETTINGS_KEY[] = "products/table_header_v1";
    // How many columns the remembered layout had (none: the eleven before
    // the allergens column).
    static constexpr const char HEADER_COLUMNS_KEY[] = "products/table_header_columns";
    static constexpr int COLUMN_COUNT = 12;
    // The column of the allergens, after the columns of the light records.
    static constexpr int ALLERGENS_COLUMN = 11;

    // One sortable column.
    struct ColumnSort {
        int column;
        QString header;
        bool numeric;
    };
    static const QList<ColumnSort>& COLUMN_SORT();
    static const QList<int>& DEFAULT_WIDTHS();

    explicit ProductsView(QWidget* parent = nullptr);
    ~ProductsView() override;

    void load_data();
    void reload();
    void show_add_dialog();
    void show_edit_dialog(const QModelIndex& index);
    void import_products();

    // Imports a file without asking for it: read, import with progress,
    // report. Used by import_products once the user picked a file.
    void import_file(const QString& path);

    // The light records in table order: row n shows element n.
    const QList<ProductLight>& products() const { return m_products; }
    // The allergens of a listed product as the "Alergeny" column shows them
    // (the fourteen in their order, then the others); empty when none.
    QString allergens_of(qint64 product_id) const { return m_allergens.value(product_id); }
    int sort_column() const { return m_sort_column; }
    bool sort_ascending() const { return m_sort_ascending; }

    // The widgets, for the wiring of tests.
    QTableWidget* table() const { return m_table; }
    SortHeader* sort_header() const { return m_header; }
    QLineEdit* search_field() const { return m_search; }
    QComboBox* category_combo() const { return m_category_combo; }
    QPushButton* assign_button() const { return m_assign_button; }
    QPushButton* clear_button() const { return m_clear_button; }
    QPushButton* import_button() const { return m_import_button; }
    QPushButton* add_button() const { return m_add_button; }
    ProductService& service() { return m_service; }
    // The progress dialog of the import under way, null otherwise.
    QProgressDialog* import_progress() const { return m_progress; }

    // The context menu of a row (the caller owns it and shows it).
    QMenu* _build_context_menu(int row);
    void _on_header_clicked(int section);
    void _fill_table();
    void _assign_category(bool clear);
    void _confirm_delete_product(qint64 product_id);

signals:
    // After each batch of imported rows.
    void import_progressed(int done, int total);

private:
    void _build_ui();
    void _restore_header();
    void _save_header();
    void _set_row(int row, const ProductLight& product);
    void _set_category_of_rows(const QList<int>& rows, const std::optional<QString>& category);
    void _show_context_menu(const QPoint& pos);
    void _edit_row(int row);
    // Runs a service call; a failure is shown in a message box (the
    // sentence of its named error) and gives false.
    bool _guarded(const std::function<void()>& action);

    ProductService m_service;
    QList<ProductLight> m_products;
    QHash<qint64, QString> m_allergens; // product id -> column text
    int m_sort_column = 2;
    bool m_sort_ascending = true;
    bool m_header_ready = false;

    QLineEdit* m_search = nullptr;
    QPushButton* m_import_button = nullptr;
    QPushButton* m_add_button = nullptr;
    QComboBox* m_category_combo = nullptr;
    QPushButton* m_assign_button = nullptr;
    QPushButton* m_clear_button = nullptr;
    QTableWidget* m_table = nullptr;
    SortHeader* m_header = nullptr;
    QProgressDialog* m_progress = nullptr;
};

} // namespace vantorelle
