#include "ui/window/AccessibleItems.hpp"

#include <QAccessible>
#include <QQuickItem>

// Qt Quick's own accessible item, which this one extends; Qt 6.5 reports the disabled state itself.
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace pellora::ui {

namespace {

class AccessibleItem final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
};

// Asked before Qt Quick's own factory (the last installed is asked first), for the same items.
QAccessibleInterface* accessibleItem(const QString& /*className*/, QObject* object) {
    if (!object || !object->isQuickItemType()) return nullptr;
    auto* item = static_cast<QQuickItem*>(object);
    if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    // Made once for each item (the interface is kept until the item goes).
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
    return new AccessibleItem(item);
}

}  // namespace

void installAccessibleItems() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&accessibleItem);
}

}  // namespace pellora::ui
