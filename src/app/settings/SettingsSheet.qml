import QtQuick
import QtQuick.Controls
import Pellora.Ui

// A sheet over the settings window: its content, centred over the dimmed pane, shown while
// `shown` holds; Escape reports `cancelled`.
Popup {
    id: sheet

    property bool shown: false
    signal cancelled()

    parent: Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    modal: true
    dim: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    visible: shown
    onClosed: if (shown) cancelled()

    Overlay.modal: Rectangle { color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.45) }

    background: Rectangle {
        color: Tokens.windowBackground
        radius: 12
        border.width: 0.5
        border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.14)
    }
}
