#pragma once

// Demonstration data for a fresh installation: a small hospital with its
// wards, diets and norms, the sample product catalogue and two weeks of
// planned days around a given date. Everything is written through the
// planning services, exactly as the planner would write it.

#include <QDate>
#include <QString>

#include <stdexcept>

namespace vantorelle {

// The demonstration data cannot be created (catalogue missing, database
// already in use). Carries one Polish sentence.
class DemoDataError : public std::runtime_error {
public:
    explicit DemoDataError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace demo_data {

struct DemoSummary {
    int wards = 0;
    int ward_diets = 0;
    int individual_diets = 0;
    int products_added = 0;
    int products_updated = 0;
    int days = 0;
    QString first_date;
    QString last_date;
    int plan_entries = 0;
    int census_entries = 0;
    int corrections = 0;
    int menu_texts = 0;
};

// The sample catalogue shipped with the application; empty text when it
// cannot be found.
QString sample_catalogue_path();

// Diets (the caregivers diet aside) and products already in the database.
struct ExistingData {
    int diets = 0;
    int products = 0;
};
ExistingData existing_data();

// Fills the current database (db::db_file_path(), already migrated) around
// `today`: 7 days back and 7 ahead. Existing diets with the same names are
// reused, products are matched by code or name, and the planned days are
// replaced. Throws DemoDataError before writing anything when the catalogue
// lacks a product the demo menus need. Everything is written in one
// transaction: when any write fails, nothing of the demonstration is stored.
// Blank facility data (name, address, unit, responsible person) is then
// filled with the demo hospital's, so the printed documents show it.
DemoSummary seed_demo_data(const QString& catalogue_path, const QDate& today);

} // namespace demo_data
} // namespace vantorelle
