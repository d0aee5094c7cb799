import QtQuick
import Pellora.Ui

// The heads-up capsule ("Volume 40%"): an optional symbol, then the text with equal-width digits,
// 40 points high on glass. Read as its text alone.
PelloraGlass {
    id: pill
    dark: true

    property string text: ""
    // "" for none.
    property string systemImage: ""

    shape: PelloraGlass.Capsule
    implicitWidth: row.implicitWidth + 32
    implicitHeight: 40
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Symbol {
            visible: pill.systemImage !== ""
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.systemImage
            size: 15
            color: Tokens.onMedia
        }
        NumericText {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            color: Tokens.onMedia
            font: Tokens.systemFont(15, Font.DemiBold, true)
        }
    }
}
