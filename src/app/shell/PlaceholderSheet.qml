import QtQuick
import Pellora.Ui

// Stands in for a sheet that is not built yet.
Item {
    id: placeholder

    property var sheet: null

    implicitWidth: 520
    implicitHeight: 300

    EmptyStateView {
        anchors.fill: parent
        title: qsTr("Add to Library")
        message: qsTr("This sheet isn't available yet.")
        systemImage: "plus"
        actionTitle: qsTr("Close")
        action: function() { if (placeholder.sheet) placeholder.sheet.close() }
    }
}
