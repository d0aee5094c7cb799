#include "ui/window/AccessibleItems.hpp"

#include <QAccessible>
#include <QQuickItem>

// Qt Quick's own accessible item, which this one extends; Qt 6.5 reports the disabled state itself.
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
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

    // Qt Quick's Accessible reports no name at all for an item it marks a password edit, whatever
    // name it was given, and Qt Quick Controls' TextField marks itself so as soon as an assistive
    // tool listens. Such a field is read by its `label`, the name our fields are given; a change of
    // the label reaches clients through the name it is bound to.
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleQuickItem::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) {
            const QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item());
            if (attached && attached->passwordEdit()) text = item()->property("label").toString();
        }
        return text;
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
