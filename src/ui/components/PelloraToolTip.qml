import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The design system's tooltip: white text on the glass surface, after the usual hover delay.
// Controls declare their own (`PelloraToolTip { shown: …; text: … }`) in place of the style's
// attached tooltip.
T.ToolTip {
    id: tip

    // Whether the owner wants it up (hovered, nothing hiding it); the delay still applies.
    property bool shown: false

    visible: shown && text !== ""
    delay: 700
    timeout: -1
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: -implicitHeight - 6
    margins: 6
    padding: 0
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    implicitWidth: Math.ceil(label.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.ceil(label.implicitHeight) + topPadding + bottomPadding

    contentItem: Text {
        id: label
        text: tip.text
        color: Tokens.primary
        font: Tokens.systemFont(12, Font.Medium)
        textFormat: Text.PlainText
    }
    background: PelloraGlass {
        shape: PelloraGlass.RoundedRectangle
        cornerRadius: 8
    }
}
