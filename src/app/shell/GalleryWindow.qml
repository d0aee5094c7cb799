import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The component gallery's window: one of it, 960 × 760 at first, never smaller than 760 × 600.
Window {
    id: window
    width: 960
    height: 760
    minimumWidth: 760
    minimumHeight: 600
    title: qsTr("Component Gallery")
    color: Tokens.contentBackground

    GalleryView {
        anchors.fill: parent
    }
}
