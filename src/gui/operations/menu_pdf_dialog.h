#pragma once

// The menu editor of one day: meal titles and dishes per diet and meal,
// the diets to print, a live preview, and one PDF menu per ward.

#include "core/database/meal_types.h"
#include "core/documents/ward_menu_html.h"
#include "core/services/menu_service.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTextBrowser;
class QVBoxLayout;

namespace vantorelle {

class MenuPdfDialog : public QDialog {
    Q_OBJECT

public:
    // The two fields of one diet and meal.
    struct MealEditor {
        QLineEdit* title = nullptr;
        QPlainTextEdit* dish = nullptr;
    };
    // Ward name with its diets (diet id, diet name), wards in order of first appearance.
    using WardList = QList<QPair<QString, documents::WardDiets>>;
    // Asks for the folder the PDF documents go to; empty text means cancelled.
    using DirectoryChooser = std::function<QString(QWidget* parent, const QString& title)>;

    // Loads the day's diets and texts, lays out and draws the first preview.
    explicit MenuPdfDialog(const QString& date_str, QWidget* parent = nullptr);
    ~MenuPdfDialog() override;

    QString date() const { return m_date; }
    // Every diet of the day, grouped by ward (the caregivers diet left out).
    const WardList& wards() const { return m_wards; }
    // The ticked diets per ward, in order; wards without a ticked diet are left out.
    WardList selected_wards() const;
    // The meals the editor shows, in the day's order.
    const std::vector<MealTypeEnum>& meals() const { return m_meals; }

    // The texts of one diet as typed: title and dish of each of its meals.
    MenuTextsMap collect_texts(qint64 diet_id) const;
    // The printed menu of one ward with the given diets, from the typed texts
    // and the planner's current products and nutrition.
    QString ward_html(const QString& ward_name, const documents::WardDiets& diets);

    // Rebuilds the preview from scratch.
    void refresh_preview();
    // Saves the texts of every diet of the dialog, ticked or not; with
    // `confirm` the user is told when it worked. False when saving failed
    // (the user has then been told why).
    bool save_texts(bool confirm = true);
    // The whole "Generuj PDF…" action: asks for the folder, saves the texts
    // and writes one PDF per ward with ticked diets. Returns the files
    // written (also those written before a failure).
    QStringList generate_pdfs();
    // Opens the document settings and refreshes the preview when they were saved.
    void edit_document_data();

    // Replaces the folder dialog (tests, automation). An empty function
    // restores the ordinary folder dialog.
    void set_directory_chooser(DirectoryChooser chooser);

    // Widgets, for the wiring of tests.
    QCheckBox* diet_check(qint64 diet_id) const { return m_diet_checks.value(diet_id, nullptr); }
    const QMap<qint64, QCheckBox*>& diet_checks() const { return m_diet_checks; }
    MealEditor editor(qint64 diet_id, MealTypeEnum meal) const;
    QLineEdit* title_edit(qint64 diet_id, MealTypeEnum meal) const { return editor(diet_id, meal).title; }
    QPlainTextEdit* dish_edit(qint64 diet_id, MealTypeEnum meal) const { return editor(diet_id, meal).dish; }
    QTextBrowser* preview() const { return m_preview; }
    QCheckBox* products_check() const { return m_show_products; }
    QCheckBox* nutrition_check() const { return m_show_nutrition; }
    QCheckBox* allergens_check() const { return m_show_allergens; }
    QPushButton* settings_button() const { return m_settings_button; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* close_button() const { return m_close_button; }
    QPushButton* generate_button() const { return m_generate_button; }
    // The text shown instead of the ward cards on a day without diets; null otherwise.
    QLabel* empty_label() const { return m_empty_label; }
    QSplitter* splitter() const { return m_splitter; }

    // Where the state of "Pokaż alergeny" is remembered between dialogs
    // (off until the user turns it on).
    static constexpr const char SHOW_ALLERGENS_KEY[] = "menu_pdf/show_allergens";

    // Texts of the dialog.
    static const QString EMPTY_DAY_TEXT;
    static const QString EMPTY_PREVIEW_TEXT;

private:
    void load();
    void build_layout();
    QWidget* build_header();
    QWidget* build_ward_card(const QString& ward_name, const documents::WardDiets& diets);
    QWidget* build_bottom_bar();
    // Title and dish of each meal as the editor starts: the saved texts, or
    // the planner's products where no dish was written.
    MenuTextsMap prefilled_texts(qint64 diet_id);
    // Saves every diet's texts; throws what the service throws.
    void store_all_texts();
    void show_error(const QString& title, const QString& text);

    QString m_date;
    std::unique_ptr<MenuService> m_service;
    WardList m_wards;
    std::vector<MealTypeEnum> m_meals;
    QMap<qint64, MenuTextsMap> m_prefill;
    QMap<qint64, QCheckBox*> m_diet_checks;
    QMap<qint64, QMap<MealTypeEnum, MealEditor>> m_editors;
    DirectoryChooser m_choose_directory;
    bool m_loading = true;

    QCheckBox* m_show_products = nullptr;
    QCheckBox* m_show_nutrition = nullptr;
    QCheckBox* m_show_allergens = nullptr;
    QPushButton* m_settings_button = nullptr;
    QPushButton* m_refresh_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_close_button = nullptr;
    QPushButton* m_generate_button = nullptr;
    QLabel* m_empty_label = nullptr;
    QSplitter* m_splitter = nullptr;
    QScrollArea* m_cards_scroll = nullptr;
    QTextBrowser* m_preview = nullptr;
};

} // namespace vantorelle
