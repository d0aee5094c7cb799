import QtQuick
import QtQuick.Controls
import Pellora.App

// The root of the navigation stack: the destination screen of the sidebar's selection, made anew
// (with its initial state) whenever the destination's identity changes. A library screen gets its
// kind as `libraryKind`. It gives the keyboard to the screen it shows, each time it shows one and on
// every return to it, unless the keyboard is elsewhere on purpose (`takesFocus` false: moving
// through the sidebar, or in a sheet).
FocusScope {
    id: host

    required property var destination
    property bool takesFocus: true
    readonly property Item screen: loader.item as Item

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        onLoaded: host.focusScreen()
    }

    function focusScreen() {
        if (host.takesFocus && host.screen) host.screen.forceActiveFocus()
    }

    StackView.onActivated: host.focusScreen()

    function load() {
        if (host.destination.libraryKind !== "")
            loader.setSource(host.destination.url, {libraryKind: host.destination.libraryKind})
        else
            loader.setSource(host.destination.url)
    }

    onDestinationChanged: load()
    Component.onCompleted: load()
}
