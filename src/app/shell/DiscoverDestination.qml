import QtQuick
import Pellora.App

// The Discover destination: the discover page over a screen model of its own, which goes with it.
Item {
    id: destination

    readonly property string windowTitle: qsTr("Discover")
    readonly property bool hidesToolbarTitle: true
    readonly property DiscoverScreenModel screenModel: AppContext.makeDiscoverScreen(destination)
    // Only the hero (and its skeleton) runs under the toolbar; the pages without one sit below it.
    readonly property bool heroChrome: screenModel !== null
        && (screenModel.page === DiscoverScreenModel.Loaded || screenModel.page === DiscoverScreenModel.Loading)

    DiscoverScreen {
        anchors.fill: parent
        screen: destination.screenModel
    }
}
