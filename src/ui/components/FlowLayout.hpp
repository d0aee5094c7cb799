#pragma once
// A layout that places its children in their order, left to right at their implicit sizes, and
// starts a new line when the next child would pass the right edge (a child wider than the line
// still gets a line of its own); `spacing` separates items on a line and the lines themselves.
// Without a width it lays out one line and reports its width with one trailing spacing. Main thread.

#include <vector>

#include <qqmlintegration.h>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

namespace pellora::ui {

// The measuring and placing rule: `width` < 0 means none proposed.
struct FlowPlacement {
    std::vector<QPointF> positions;
    QSizeF size;
};
FlowPlacement flowPlacement(const std::vector<QSizeF>& children, double width, double spacing);

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);

    double m_spacing = 8;
};

}  // namespace pellora::ui
