import QtQuick
import Pellora.Ui

// An outlined tag naming a file's quality ("1080p", "4K HDR REMUX"): accent for 4K, secondary
// otherwise, never wrapping. `quality` is a quality value as the models give it ({text, spoken,
// uhd, …}; Chrome.quality builds one). Spoken with its own label ("4K HDR remux").
Item {
    id: badge

    property var quality: undefined
    // The look it is drawn in: the window's, or dark over artwork.
    property bool dark: Tokens.dark

    readonly property badgeLook look: Chrome.badgeLook(quality, dark)

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 3
    width: implicitWidth
    height: implicitHeight
    visible: quality !== undefined && quality !== null

    Accessible.role: Accessible.StaticText
    Accessible.name: look.spoken

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.look.text
        color: badge.look.textColor
        font: Tokens.badge
        wrapMode: Text.NoWrap
        Accessible.ignored: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: badge.look.outline
    }
}
