#pragma once

// A horizontal table header that marks the sort column with a small teal
// triangle of its own (Qt's sort indicator stays off).

#include <QHeaderView>

namespace vantorelle {

class SortHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit SortHeader(QWidget* parent = nullptr);

    void set_sort(int section, bool ascending);
    int sort_section() const { return m_section; }
    bool sort_ascending() const { return m_ascending; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

private:
    int m_section = -1;
    bool m_ascending = true;
};

// The name the catalogue screen knows the header by.
using _SortHeader = SortHeader;

} // namespace vantorelle
