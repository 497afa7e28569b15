#pragma once

// The catalogue of wards and their diets: ward folders with their diets and
// norms, manual order by arrows, creation, renaming of a ward, editing and
// deleting a diet. One view serves both catalogues: ward diets and (with the
// individual mode on) diets of single patients.

#include "core/database/records.h"
#include "core/services/menu_service.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vantorelle {

class DietRow;
class WardHeader;

class DietManagerView : public QWidget {
    Q_OBJECT

public:
    // One ward with its diets in catalogue order.
    using WardGroup = QPair<QString, QList<DietType>>;

    explicit DietManagerView(bool individual_mode = false, QWidget* parent = nullptr);
    ~DietManagerView() override;

    bool individual_mode() const { return m_individual; }
    MenuService& service() { return m_service; }

    // Reads the catalogue again and rebuilds the list.
    void reload();
    void load_diets();

    // The catalogue as last read: wards in order, each with its diets.
    const QList<WardGroup>& groups() const { return m_groups; }
    QStringList ward_order() const;

    // The widgets of the list, for the wiring of tests.
    QWidget* list_container() const { return m_list; }
    QScrollArea* scroll_area() const { return m_scroll; }
    const QList<WardHeader*>& ward_headers() const { return m_headers; }
    const QList<DietRow*>& diet_rows() const { return m_rows; }
    WardHeader* ward_header(const QString& ward_name) const;
    DietRow* diet_row(qint64 diet_id) const;
    // The centred line of an empty catalogue (null while there are diets).
    QLabel* empty_label() const { return m_empty; }
    QLabel* title_label() const { return m_title; }
    QLabel* subtitle_label() const { return m_subtitle; }
    QPushButton* add_ward_button() const { return m_add_ward; }

    // Actions of the list (the buttons call these).
    void move_ward(const QString& ward_name, int delta);
    void move_diet(qint64 diet_id, int delta);
    // New ward (empty name) or new diet in that ward.
    void create_diet(const QString& ward_name = QString());
    void rename_ward(const QString& ward_name);
    void edit_diet(qint64 diet_id);
    void delete_diet(qint64 diet_id);

    // The key two ward names share when they differ in letter case only
    // (full case folding: "Straße" and "STRASSE" share one).
    static QString _ward_key(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_ui();
    void _clear_list();
    // load_diets after a change; a failing read shows a warning instead of
    // escaping from the button's handler.
    void _rebuild();
    void _save_order();
    const DietType* _find_diet(qint64 diet_id) const;

    bool m_individual = false;
    MenuService m_service;
    QList<WardGroup> m_groups;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_add_ward = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_list_layout = nullptr;
    QLabel* m_empty = nullptr;
    QList<WardHeader*> m_headers;
    QList<DietRow*> m_rows;
};

// The same view for individual diets.
class IndividualDietManagerView : public DietManagerView {
    Q_OBJECT

public:
    explicit IndividualDietManagerView(QWidget* parent = nullptr);
};

} // namespace vantorelle
