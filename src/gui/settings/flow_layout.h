#pragma once

// A row of widgets that wraps onto the next line when the width runs out
// (the action buttons of a settings card on a narrow window).

#include <QLayout>
#include <QList>

class QLayoutItem;

namespace vantorelle::settings {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing = 8, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when test_only); returns
    // the height used.
    int _arrange(const QRect& rect, bool test_only) const;

    QList<QLayoutItem*> m_items;
    int m_spacing = 8;
};

} // namespace vantorelle::settings
