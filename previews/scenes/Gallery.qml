import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The component gallery window, on its fixed samples.
Window {
    id: window
    width: 1320
    height: 840
    minimumWidth: 760
    minimumHeight: 560
    visible: true
    title: qsTr("Component Gallery")
    color: Tokens.contentBackground

    property var captureStates: ["top", "bottom", "details"]
    property string captureState: "top"

    GalleryView {
        id: gallery
        anchors.fill: parent
    }

    Binding {
        target: gallery.contentItem
        property: "contentY"
        value: Math.max(0, gallery.contentHeight - gallery.height)
        when: window.captureState !== "top"
    }
    Binding {
        target: gallery
        property: "bannerShowsDetails"
        value: true
        when: window.captureState === "details"
    }
}
