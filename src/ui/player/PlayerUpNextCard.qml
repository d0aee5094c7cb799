import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The glass card near the end of an episode: the next episode's still, "Up next", its title and
// subtitle, a countdown ring with the seconds left (only when `secondsRemaining` is not negative;
// without `fractionRemaining` the ring spins), and "Play Now" and "Cancel". 400 points wide. `compact`
// lays the same out in one row (ring, "Up next" and the title, the two buttons) for a window too
// short for the whole card; both forms' heights are known whichever shows, so the owner can
// choose. It keeps no timer: the caller counts and decides.
PelloraGlass {
    id: card
    dark: true

    // The next episode's.
    property string title: ""
    property string subtitle: ""
    // The still is drawn only while `hasArtwork` holds.
    property bool hasArtwork: false
    property artworkValue artwork
    // Whole seconds, or −1 for no countdown.
    property int secondsRemaining: -1
    // What the ring draws, or undefined for a spinning ring.
    property var fractionRemaining: undefined
    property bool compact: false

    signal playNow()
    signal cancel()

    readonly property bool counting: secondsRemaining >= 0
    readonly property real fullHeight: fullForm.implicitHeight + 32
    readonly property real compactHeight: compactForm.implicitHeight + 24

    shape: PelloraGlass.RoundedRectangle
    cornerRadius: compact ? 22 : 26
    width: 400
    implicitWidth: 400
    implicitHeight: compact ? compactHeight : fullHeight
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: Chrome.upNextAccessibilityLabel(title, subtitle)
    Accessible.description: Chrome.upNextAccessibilityValue(secondsRemaining)

    component Countdown: Item {
        id: countdown
        // Inline components see none of the card's ids; the card hands its figures in.
        required property bool counting
        required property var fractionRemaining
        required property int secondsRemaining
        required property bool shown
        visible: counting
        implicitWidth: 38
        implicitHeight: 38
        Accessible.ignored: true
        ProgressRing {
            anchors.fill: parent
            fraction: countdown.fractionRemaining
            lineWidth: 3
            tint: Tokens.onMedia
            trackColor: Tokens.onMedia
            Accessible.ignored: true
        }
        NumericText {
            id: count
            objectName: "countdown"
            anchors.centerIn: parent
            text: countdown.counting ? "" + countdown.secondsRemaining : ""
            color: Tokens.onMedia
            font: Tokens.systemFont(14, Font.DemiBold, true)
            transform: Translate { id: roll }
            // A new count rolls down into place, as a countdown's digits do.
            onTextChanged: if (!Accessibility.reduceMotion && countdown.shown) rolling.restart()
            ParallelAnimation {
                id: rolling
                NumberAnimation { target: roll; property: "y"; from: -6; to: 0; duration: Tokens.fadeDuration; easing: Tokens.fade }
                NumberAnimation { target: count; property: "opacity"; from: 0.3; to: 1; duration: Tokens.fadeDuration; easing: Tokens.fade }
            }
        }
    }

    component UpNextLabel: Text {
        textFormat: Text.PlainText
        text: qsTr("Up next").toUpperCase()
        color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.62)
        font: Tokens.systemFont(12, Font.DemiBold)
        Component.onCompleted: font.letterSpacing = 0.6
        Accessible.ignored: true
    }

    // The whole card.
    ColumnLayout {
        id: fullForm
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14
        visible: !card.compact

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Item {
                Layout.preferredWidth: 128
                Layout.preferredHeight: 72
                Accessible.ignored: true
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    visible: !card.hasArtwork
                    color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.10)
                }
                ArtworkView {
                    anchors.fill: parent
                    visible: card.hasArtwork
                    radius: 10
                    artwork: card.artwork
                    targetSize: Qt.size(128, 72)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: 0.5
                    border.color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.15)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3
                UpNextLabel {}
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.title
                    color: Tokens.onMedia
                    font: Tokens.systemFont(16, Font.DemiBold)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.subtitle
                    color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.70)
                    font: Tokens.systemFont(13)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }

            Countdown {
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                counting: card.counting
                fractionRemaining: card.fractionRemaining
                secondsRemaining: card.secondsRemaining
                shown: card.visible
            }
        }

        Row {
            spacing: 10
            PelloraButton {
                objectName: "playNowButton"
                buttonStyle: ButtonStyle.Play
                text: qsTr("Play Now")
                systemImage: "play.fill"
                onClicked: card.playNow()
            }
            PelloraButton {
                objectName: "cancelButton"
                buttonStyle: ButtonStyle.Secondary
                dark: true
                foreground: Tokens.onMedia
                text: qsTr("Cancel")
                onClicked: card.cancel()
            }
        }
    }

    // One row: the countdown, "Up next" over the title, and the buttons.
    RowLayout {
        id: compactForm
        objectName: "compactForm"
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10
        visible: card.compact

        Countdown {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            counting: card.counting
            fractionRemaining: card.fractionRemaining
            secondsRemaining: card.secondsRemaining
            shown: card.visible
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            UpNextLabel {}
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.title
                color: Tokens.onMedia
                font: Tokens.systemFont(14, Font.DemiBold)
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        PelloraButton {
            objectName: "compactPlayNowButton"
            buttonStyle: ButtonStyle.Play
            text: qsTr("Play Now")
            systemImage: "play.fill"
            onClicked: card.playNow()
        }
        PelloraButton {
            objectName: "compactCancelButton"
            buttonStyle: ButtonStyle.Secondary
            dark: true
            foreground: Tokens.onMedia
            text: qsTr("Cancel")
            onClicked: card.cancel()
        }
    }
}
