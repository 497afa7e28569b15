#pragma once

// A census summary above the kitchen table: how many patients eat on the
// day, and how they split over the wards (plus the staff who bought meals).

#include "core/operations/daily_operations_result.h"

#include <QFrame>
#include <QString>

class QLabel;

namespace vantorelle::operations {

class CensusBlock : public QFrame {
    Q_OBJECT

public:
    // `tone` selects the background ("today" or "breakfast").
    CensusBlock(const QString& title, const QString& tone, QWidget* parent = nullptr);
    ~CensusBlock() override;

    void set_overview(const CensusOverview& overview);

    // "12 pacjentów"
    static QString total_text(const CensusOverview& overview);
    // "KPZ: 10 os.  •  ŻOLiM: 5 os.  •  Wykupione pracownicy: 4 os.", or
    // "Brak wpisanej obsady oddziałów".
    static QString details_text(const CensusOverview& overview);

    QLabel* title_label() const { return m_title; }
    QLabel* total_label() const { return m_total; }
    QLabel* details_label() const { return m_details; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_details = nullptr;
};

} // namespace vantorelle::operations
