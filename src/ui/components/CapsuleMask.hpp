#pragma once
// The hit area of round buttons: an item's capsule (a rounded rectangle whose corner radius is half
// its shorter side; a circle when the item is square), so that clicks in the frame's corners
// outside it miss. Set as the item's containmentMask. Main thread only.

#include <qqmlintegration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

namespace pellora::ui {

// Whether a point in a width × height frame lies in the frame's capsule.
bool capsuleContains(double width, double height, QPointF point);

class CapsuleMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
public:
    using QObject::QObject;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);

    // In the item's own coordinates.
    Q_INVOKABLE bool contains(const QPointF& point) const;

Q_SIGNALS:
    void itemChanged();

private:
    QPointer<QQuickItem> m_item;
};

}  // namespace pellora::ui
