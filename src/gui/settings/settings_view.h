#pragma once

// The settings view (view 6 of the main window): every preference of this
// computer on five pages, the cloud and update state, the import of a cloud
// configuration, and the data tools on a sixth page. Edits stay in the
// controls until the save button writes them; the signals tell the main
// window what to apply again, and the window feeds the view the states of
// the synchronisation and of the updater.

#include "core/database/meal_types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace vantorelle::settings {

class DataToolsView;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    // One category of the navigation; its index is also its page's index.
    struct Category {
        QString key;
        QString label;
        QString glyph; // Font Awesome 5 solid
    };
    static const QList<Category>& CATEGORIES();

    // Texts the view shows in more than one place or that callers compare.
    static const QString& UPDATES_UNAVAILABLE_TEXT(); // "Aktualizacje są niedostępne w tym wariancie aplikacji."
    static const QString& UPDATE_NOT_CHECKED_TEXT();  // "Stan aktualizacji nie został jeszcze sprawdzony."
    static const QString& UPDATE_CHECKING_TEXT();     // "Sprawdzanie dostępności aktualizacji…"

    // How long "✓ Zapisano" stays.
    static constexpr int SAVED_NOTICE_MS = 3500;

    explicit SettingsView(QWidget* parent = nullptr);
    ~SettingsView() override;

    // Opens the data directory in the system's file browser ("Folder
    // konfiguracji"); tests stand in their own.
    using FolderOpener = std::function<void(const QString&)>;
    void set_folder_opener(FolderOpener opener) { m_open_folder = std::move(opener); }

    // View state.
    bool is_loading() const { return m_loading; }
    bool is_dirty() const { return m_dirty; }
    bool updates_supported() const { return m_updates_supported; }
    int current_category() const;

    // Shows a category's page (index into CATEGORIES()); the footer is hidden
    // on the data page only.
    void show_category(int index);

    // The widgets, for the main window's wiring and the tests.
    const QList<QPushButton*>& navigation_buttons() const { return m_nav_buttons; }
    QStackedWidget* pages() const { return m_pages; }
    QFrame* footer() const { return m_footer; }
    QPushButton* save_button() const { return m_save_button; }
    QLabel* save_state_label() const { return m_save_state; }
    QLabel* restart_notice_label() const { return m_restart_notice; }
    QCheckBox* active_box(MealTypeEnum meal) const { return m_active_boxes.value(meal); }
    QCheckBox* previous_day_box(MealTypeEnum meal) const { return m_previous_day_boxes.value(meal); }
    QLineEdit* export_directory_edit() const { return m_export_directory; }
    QPushButton* choose_directory_button() const { return m_choose_directory; }
    QPushButton* clear_directory_button() const { return m_clear_directory; }
    QCheckBox* remember_last_box() const { return m_remember_last; }
    QComboBox* open_after_combo() const { return m_open_after; }
    QLabel* document_summary_label() const { return m_document_summary; }
    QPushButton* edit_documents_button() const { return m_edit_documents; }
    QComboBox* scale_combo() const { return m_scale; }
    QComboBox* font_combo() const { return m_font; }
    QComboBox* density_combo() const { return m_density; }
    QComboBox* sidebar_combo() const { return m_sidebar; }
    QCheckBox* alternating_rows_box() const { return m_alternating_rows; }
    QCheckBox* table_grid_box() const { return m_table_grid; }
    QLabel* cloud_status_label() const { return m_cloud_status; }
    QLabel* last_sync_label() const { return m_last_sync; }
    QLabel* pending_changes_label() const { return m_pending_changes; }
    QPushButton* sync_now_button() const { return m_sync_now; }
    QPushButton* import_cloud_button() const { return m_import_cloud; }
    QPushButton* config_folder_button() const { return m_config_folder; }
    QComboBox* startup_view_combo() const { return m_startup_view; }
    QCheckBox* auto_updates_box() const { return m_auto_updates; }
    QLabel* version_label() const { return m_version; }
    QLabel* update_status_label() const { return m_update_status; }
    QPushButton* check_updates_button() const { return m_check_updates; }
    DataToolsView* data_tools_view() const { return m_data_tools; }

    // Called by the main window (synchronisation): the last successful run
    // and the changes waiting to be sent; a given status becomes the cloud
    // status' tooltip.
    void refresh_runtime_status(const std::optional<QString>& current_status = std::nullopt);

public slots:
    // The same, from the synchronisation wiring with its current status.
    void refresh_runtime_status(const QString& current_status) { refresh_runtime_status(std::optional(current_status)); }
    // Writes every preference of the five pages (the facility data excepted,
    // which its own dialog saves).
    void save_settings();
    // Reads the cloud configuration again and shows whether it is ready.
    void refresh_cloud_status();
    // "● Synchronizacja w toku…".
    void set_sync_running();
    // Whether this build can update itself; enables the check button.
    void set_update_support(bool supported);
    // Shows an update state; the check button is usable only when updates
    // are supported and no check is running.
    void set_update_status(const QString& text, bool checking = false);
    // The facility data on the documents, in one line.
    void refresh_document_summary();
    // "Sprawdź aktualizacje": shows the checking state and asks the window.
    void check_for_updates();
    // "Skonfiguruj chmurę" / "Zmień konfigurację": installs a configuration
    // and its key chosen by the user.
    void import_cloud_configuration();
    // "Edytuj dane dokumentów".
    void edit_document_data();

signals:
    void cloud_configuration_changed();
    void appearance_changed();
    void application_preferences_changed();
    void sync_requested();
    void update_check_requested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build();
    QWidget* _build_header();
    QFrame* _build_navigation();
    QFrame* _build_footer();
    QWidget* _page(const QString& title, const QString& subtitle, QVBoxLayout** column);
    QWidget* _build_meals_page();
    QWidget* _build_exports_page();
    QWidget* _build_appearance_page();
    QWidget* _build_cloud_page();
    QWidget* _build_application_page();
    QWidget* _build_data_page();
    QComboBox* _combo(const QList<std::pair<QString, QString>>& entries);
    QCheckBox* _check_box(const QString& text);
    void _load_settings();
    void _restyle_navigation();
    void _on_active_toggled(MealTypeEnum meal, bool active);
    void _choose_export_directory();
    void _open_config_folder();
    void _mark_dirty();
    void _set_dirty(bool dirty);
    void _set_save_state(const QString& text, const QString& color);
    void _clear_saved_notice();
    void _set_cloud_status(const QString& text, const QString& color, const QString& tooltip);
    // Writes the preferences in their order; false (with the user told) when
    // the preferences store cannot take them.
    bool _write_preferences(const QStringList& active, const QStringList& breakfast);
    void _cloud_import_failed(const QString& message);

    FolderOpener m_open_folder;

    bool m_loading = false;
    bool m_dirty = false;
    bool m_updates_supported = false;
    bool m_update_checking = false;

    QList<QPushButton*> m_nav_buttons;
    QStackedWidget* m_pages = nullptr;
    QFrame* m_footer = nullptr;
    QPushButton* m_save_button = nullptr;
    QLabel* m_save_state = nullptr;
    QLabel* m_restart_notice = nullptr;
    QTimer* m_saved_notice_timer = nullptr;

    QMap<MealTypeEnum, QCheckBox*> m_active_boxes;
    QMap<MealTypeEnum, QCheckBox*> m_previous_day_boxes;

    QLineEdit* m_export_directory = nullptr;
    QPushButton* m_choose_directory = nullptr;
    QPushButton* m_clear_directory = nullptr;
    QCheckBox* m_remember_last = nullptr;
    QComboBox* m_open_after = nullptr;
    QLabel* m_document_summary = nullptr;
    QPushButton* m_edit_documents = nullptr;

    QComboBox* m_scale = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_density = nullptr;
    QComboBox* m_sidebar = nullptr;
    QCheckBox* m_alternating_rows = nullptr;
    QCheckBox* m_table_grid = nullptr;

    QLabel* m_cloud_status = nullptr;
    QLabel* m_last_sync = nullptr;
    QLabel* m_pending_changes = nullptr;
    QPushButton* m_sync_now = nullptr;
    QPushButton* m_import_cloud = nullptr;
    QPushButton* m_config_folder = nullptr;

    QComboBox* m_startup_view = nullptr;
    QCheckBox* m_auto_updates = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_update_status = nullptr;
    QPushButton* m_check_updates = nullptr;

    DataToolsView* m_data_tools = nullptr;
};

} // namespace vantorelle::settings
