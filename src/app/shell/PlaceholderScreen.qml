import QtQuick
import Pellora.Ui
import Pellora.App

// Stands in for a screen that is not built yet: its destination's name, centred.
Item {
    id: screen

    // Set when the stack shows a title page here.
    property string titleId: ""
    readonly property string windowTitle: titleId !== "" ? qsTr("Title")
        : (AppContext.model ? SidebarRules.title(AppContext.model.selection) : "")
    readonly property string windowSubtitle: ""

    EmptyStateView {
        anchors.fill: parent
        title: screen.windowTitle
        message: qsTr("This screen isn't available yet.")
        systemImage: "sparkles"
    }
}
