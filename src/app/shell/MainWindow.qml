import QtQuick
import QtQuick.Window
import Pellora.Ui

// The main window: 1320 × 840 at first, never smaller than 900 × 600.
Window {
    id: window
    width: 1320
    height: 840
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Pellora"
    color: "#101014"
}
