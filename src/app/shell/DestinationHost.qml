import QtQuick
import QtQuick.Controls.Fusion
import Pellora.App

// The root of the navigation stack, and the content of a sheet that shows a view: the view of the
// destination (the sidebar's selection, or a sheet's), made anew (with its initial state) whenever
// the destination's identity changes. The view gets its screen model as `screen` when the context
// builds one for it (`modelProperty`), else its host as `host`. It gives the keyboard to the view it shows, each time it shows one and on every
// return to it, unless the keyboard is elsewhere on purpose (`takesFocus` false: moving through
// the sidebar, or in a sheet).
FocusScope {
    id: host

    required property shellDestination destination
    property bool takesFocus: true
    // The property the view takes its screen model as.
    property string modelProperty: "screen"
    // Whether it shows the view: a sheet's host shows one only while the sheet is up, a new one
    // each time.
    property bool active: true
    readonly property Item screen: loader.item as Item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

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
        if (!host.active) {
            loader.source = ""
            return
        }
        const screenModel = AppContext.makeScreenModel(host.destination.identity, host)
        const properties = {}
        if (screenModel) properties[host.modelProperty] = screenModel
        else properties.host = AppContext
        loader.setSource(host.destination.url, properties)
        AppContext.keepWith(screenModel, loader.item)
    }

    onDestinationChanged: load()
    onActiveChanged: load()
    Component.onCompleted: load()
}
