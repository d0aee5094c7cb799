import QtQuick
import Pellora.App

// The Discover destination: the discover page over a screen model of its own, which goes with it.
Item {
    id: destination

    readonly property string windowTitle: qsTr("Discover")
    readonly property bool hidesToolbarTitle: true
    readonly property bool heroChrome: true
    readonly property DiscoverScreenModel screenModel: AppContext.makeDiscoverScreen(destination)

    DiscoverScreen {
        anchors.fill: parent
        screen: destination.screenModel
    }
}
