import QtQuick
import Pellora.App

// The Calendar destination: the calendar over a screen model of its own, which goes with it.
FocusScope {
    id: destination

    readonly property string windowTitle: qsTr("Calendar")
    readonly property CalendarScreenModel screenModel: AppContext.makeCalendarScreen(destination)

    focus: true

    CalendarScreen {
        anchors.fill: parent
        focus: true
        screen: destination.screenModel
    }
}
