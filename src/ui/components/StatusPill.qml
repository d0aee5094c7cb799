import QtQuick
import Pellora.Ui

// A small tinted capsule telling the state of something: an optional symbol and a short text in
// the colour of its kind (a StatusKind: Neutral, Info, Success, Warning, Danger), deepened to stay
// legible, over a 16 % fill of that colour (14 % for neutral). It keeps its own size: it never wraps, truncates or stretches.
// Pass `text` through qsTr for a fixed text, or as it stands for a verbatim one.
Rectangle {
    id: pill

    property string text: ""
    // "" for none.
    property string systemImage: ""
    property int kind: StatusKind.Neutral

    readonly property color tone: Chrome.statusColor(kind, Tokens.dark)
    readonly property color ink: Chrome.statusInk(kind, Tokens.dark)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, tone.a * Chrome.statusFillOpacity(kind))

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Symbol {
            visible: pill.systemImage !== ""
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.systemImage
            size: 10
            color: pill.ink
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            color: pill.ink
            font: Tokens.textFont(Tokens.Caption, Font.DemiBold)
            wrapMode: Text.NoWrap
            Accessible.ignored: true
        }
    }
}
