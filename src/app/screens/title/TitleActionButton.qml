import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// One button of a title's action row: a design-system button, or a plain text button for a style
// below 0. The row lies over the title's artwork, so it is drawn light in both looks.
Item {
    id: action

    required property titleAction modelData
    readonly property bool plain: action.modelData.style < 0

    // A TitlePageModel.Action.
    signal triggered(int id)

    implicitWidth: plain ? plainButton.implicitWidth : designed.implicitWidth
    implicitHeight: plain ? plainButton.implicitHeight : designed.implicitHeight

    PelloraButton {
        id: designed
        visible: !action.plain
        buttonStyle: action.plain ? ButtonStyle.Secondary : action.modelData.style
        text: action.modelData.iconOnly ? "" : action.modelData.title
        systemImage: action.modelData.symbol
        enabled: action.modelData.enabled
        // Its light label needs the dark glass under it, in the light look too.
        foreground: Tokens.onMedia
        dark: true
        Accessible.name: action.modelData.title
        Accessible.description: action.modelData.value !== "" ? action.modelData.value : action.modelData.hint
        onClicked: action.triggered(action.modelData.id)

        PelloraToolTip {
            shown: designed.hovered
            text: action.modelData.tooltip
        }
    }

    AbstractButton {
        id: plainButton
        visible: action.plain
        hoverEnabled: true
        implicitHeight: designed.implicitHeight
        implicitWidth: plainLabel.implicitWidth + 8
        Accessible.role: Accessible.Button
        Accessible.name: action.modelData.title
        onClicked: action.triggered(action.modelData.id)

        contentItem: Row {
            id: plainLabel
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: action.modelData.symbol
                size: 15
                color: plainButton.hovered ? Tokens.onMedia : Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.6)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: action.modelData.title
                color: plainButton.hovered ? Tokens.onMedia : Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.6)
                font: Tokens.textFont(Tokens.Body, Font.Medium)
            }
        }
        background: null
    }
}
