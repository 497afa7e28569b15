#pragma once

// The daily operations screen ("Logistyka"): for one chosen day the
// warehouse issue after manual corrections, the supplier order and the
// kitchen production sheet. All three sections show one computed day, so a
// product never shows two different quantities; the warehouse and kitchen
// sheets and the supplier order are saved as PDF (the order also as CSV)
// from here.

#include "core/operations/daily_operations_result.h"
#include "core/operations/daily_operations_service.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QDate;
class QDateEdit;
class QLabel;
class QPushButton;
class QShowEvent;
class QStackedWidget;

namespace vantorelle {

namespace operations {
class KitchenTablePage;
class StatCard;
class TablePage;
} // namespace operations

class OperationsView : public QWidget {
    Q_OBJECT

public:
    struct SectionMeta {
        QString title;
        QString subtitle;
    };
    // "warehouse", "orders", "kitchen" with their titles and subtitles.
    static const QMap<QString, SectionMeta>& SECTION_META();
    static const QStringList& SECTIONS(); // in page order

    explicit OperationsView(QWidget* parent = nullptr);
    ~OperationsView() override;

    // Shows a section ("orders" for any unknown name): title, subtitle,
    // page, its export button, its statistics; emits section_changed when
    // asked to.
    void show_section(const QString& section, bool emit_signal = true);
    // Computes the day of the date editor again and redraws every page.
    void refresh();
    // The same as refresh (after a synchronisation).
    void reload();

    QString current_section() const { return m_section; }
    // The day shown, "YYYY-MM-DD".
    QString current_date() const;
    // The last computed day; empty before the first computation or after a
    // computation failed.
    const std::optional<DayResult>& result() const { return m_result; }

    // Saves the warehouse or kitchen sheet of the day: asks for the path,
    // renders, reports.
    void export_warehouse_pdf();
    void export_kitchen_pdf();
    // Saves the supplier order of the day as PDF or as CSV (for Excel).
    void export_orders_pdf();
    void export_orders_csv();

    // Asks for the path of a sheet (parent, title, suggested file name,
    // filter); empty means cancelled. The export dialog by default; a test
    // may answer instead.
    using SaveFileChooser =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    void set_save_file_chooser(SaveFileChooser chooser) { m_choose_save_file = std::move(chooser); }

    // Formats of the screen (see operations_format.h).
    static QString _fmt_grams(std::optional<double> value);
    static QString _fmt_day(const QString& date);
    static QString _fmt_quantity_text(const QString& text);

    // The date the view opens on: today when it is planned or nothing is
    // planned at all, else the latest planned date.
    static QDate default_date(const QStringList& planned_dates, const QDate& today);

    // The widgets, for the wiring of tests.
    QLabel* title_label() const { return m_title; }
    QLabel* subtitle_label() const { return m_subtitle; }
    QDateEdit* date_edit() const { return m_date_edit; }
    QPushButton* previous_button() const { return m_previous_button; }
    QPushButton* today_button() const { return m_today_button; }
    QPushButton* next_button() const { return m_next_button; }
    QLabel* date_summary_label() const { return m_date_summary; }
    QPushButton* facility_button() const { return m_facility_button; }
    QPushButton* warehouse_export_button() const { return m_warehouse_export; }
    QPushButton* kitchen_export_button() const { return m_kitchen_export; }
    QPushButton* orders_export_button() const { return m_orders_export; }
    QPushButton* orders_csv_button() const { return m_orders_csv; }
    operations::StatCard* stat_card(int index) const;
    QLabel* info_bar() const { return m_info_bar; }
    QStackedWidget* pages() const { return m_pages; }
    operations::TablePage* warehouse_page() const { return m_warehouse_page; }
    operations::TablePage* orders_page() const { return m_orders_page; }
    operations::KitchenTablePage* kitchen_page() const { return m_kitchen_page; }

signals:
    // The section just shown.
    void section_changed(const QString& section);
    // A day was computed (before the pages are filled).
    void day_computed(const QString& date);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build();
    QWidget* _build_date_card();
    void _fill_warehouse();
    void _fill_orders();
    void _update_statistics();
    void _update_info_bar();
    void _show_failure(const QString& message);
    void _export(bool kitchen);
    void _export_orders(bool csv);
    void _set_export_buttons_enabled(bool computed);

    DailyOperationsService m_service;
    std::optional<DayResult> m_result;
    QString m_section = QStringLiteral("orders");
    SaveFileChooser m_choose_save_file;
    bool m_refreshing = false;
    bool m_has_computed = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QDateEdit* m_date_edit = nullptr;
    QPushButton* m_previous_button = nullptr;
    QPushButton* m_today_button = nullptr;
    QPushButton* m_next_button = nullptr;
    QLabel* m_date_summary = nullptr;
    QPushButton* m_facility_button = nullptr;
    QPushButton* m_warehouse_export = nullptr;
    QPushButton* m_kitchen_export = nullptr;
    QPushButton* m_orders_export = nullptr;
    QPushButton* m_orders_csv = nullptr;
    QList<operations::StatCard*> m_stats;
    QLabel* m_info_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    operations::TablePage* m_warehouse_page = nullptr;
    operations::TablePage* m_orders_page = nullptr;
    operations::KitchenTablePage* m_kitchen_page = nullptr;
};

} // namespace vantorelle
