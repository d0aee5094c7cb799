import QtQuick
import QtQuick.Window

// A view model's `active` held to whether the item that draws it is on screen: visible, in a
// window that is shown. False again once the item goes, so the model stops what it does only while
// seen. `target` is the model; `value` may be set to a rule of the view's own.
QtObject {
    id: activity

    required property QtObject target
    required property Item item
    property bool value: item.visible && item.Window.visibility !== Window.Hidden

    readonly property Binding binding: Binding {
        target: activity.target
        property: "active"
        value: activity.value
    }

    Component.onDestruction: if (activity.target) activity.target.active = false
}
