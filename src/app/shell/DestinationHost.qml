import QtQuick
import Pellora.App

// The root of the navigation stack: the destination screen of the sidebar's selection, made anew
// (with its initial state) whenever the destination's identity changes. A library screen gets its
// kind as `libraryKind`.
Item {
    id: host

    required property var destination
    readonly property Item screen: loader.item as Item

    Loader {
        id: loader
        anchors.fill: parent
    }

    function load() {
        if (host.destination.libraryKind !== "")
            loader.setSource(host.destination.url, {libraryKind: host.destination.libraryKind})
        else
            loader.setSource(host.destination.url)
    }

    onDestinationChanged: load()
    Component.onCompleted: load()
}
