import QtQuick
import Pellora.App

// The Discover destination: the discover page over a screen model of its own, which goes with it.
Item {
    id: destination

    readonly property string windowTitle: qsTr("Discover")
    readonly property bool hidesToolbarTitle: true
    // Only the loaded page's hero runs up under the toolbar; the other pages start below it.
    readonly property bool heroChrome: screenModel.page === DiscoverScreenModel.Loaded
    readonly property DiscoverScreenModel screenModel: AppContext.makeDiscoverScreen(destination)

    DiscoverScreen {
        anchors.fill: parent
        screen: destination.screenModel
    }
}
