import QtQuick

// Makes one item of `sourceComponent` while `active` holds, as a Loader does, through the
// component's own context: Qt 6.4's Loader refuses a component bound to its file (pragma
// ComponentBehavior: Bound), which a file needs for the compiler to compile its inline components'
// bindings. The item fills the host and the host takes the item's implicit size, or, with
// `sizedByItem`, the host takes the item's own size as a Loader given none does; a focus scope as a
// Loader is, it hands the item the focus it is given. A new component, or `active` going false, takes
// the old item down at once.
FocusScope {
    id: host

    property Component sourceComponent: null
    property bool active: true
    property bool sizedByItem: false
    readonly property Item item: made.item

    implicitWidth: made.item ? (host.sizedByItem ? made.item.width : made.item.implicitWidth) : 0
    implicitHeight: made.item ? (host.sizedByItem ? made.item.height : made.item.implicitHeight) : 0

    QtObject {
        id: made
        property Item item: null
        property bool completed: false
    }

    function remake(): void {
        const old = made.item
        if (old) {
            made.item = null
            old.visible = false
            old.parent = null
            old.destroy()
        }
        if (!made.completed || !host.active || !host.sourceComponent) return
        made.item = host.sourceComponent.createObject(host)
        if (made.item && !host.sizedByItem) made.item.anchors.fill = host
    }

    onSourceComponentChanged: remake()
    onActiveChanged: remake()
    Component.onCompleted: {
        made.completed = true
        remake()
    }
}
