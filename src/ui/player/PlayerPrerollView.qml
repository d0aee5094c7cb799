pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The full-window card while a stream is prepared: the title's artwork blurred and darkened, the
// title and subtitle, and either a spinner with the live status line or, when preparation failed,
// the message with "Retry" (also Return) and "Close". `phase` comes from Chrome.prerollWorking or
// Chrome.prerollFailed; `canRetry` false leaves "Close" alone, for a failure a retry cannot mend.
// It keeps no state.
Item {
    id: root

    property string title: ""
    property string subtitle: ""
    // The artwork is drawn only while `hasArtwork` holds.
    property bool hasArtwork: false
    property artworkValue artwork
    property prerollPhase phase: Chrome.prerollWorking("")
    property bool reduceMotion: Accessibility.reduceMotion
    property bool canRetry: true
    // The black, the artwork and the shade behind the texts. The player takes them away at the
    // picture's first frame, so that only the texts fade out over a picture already shown.
    property bool backdropShown: true

    signal retry()
    signal close()

    readonly property bool failed: phase.kind === PrerollKind.Failed
    readonly property string statusText: failed ? "" : phase.status
    readonly property string failureText: failed ? phase.message : ""
    Accessible.role: Accessible.Pane

    Rectangle {
        anchors.fill: parent
        visible: root.backdropShown
        color: Tokens.mediaBackground
    }

    // The blurred artwork exists only while the card shows. It is blurred on the processor as it
    // is painted, so the card needs no run-time effect: no shader to compile on the way to the
    // picture, and nothing redrawn with each frame of the spinner.
    ComponentHost {
        anchors.fill: parent
        active: root.visible && root.hasArtwork
        visible: root.backdropShown
        sourceComponent: Item {
            clip: true
            ArtworkView {
                anchors.fill: parent
                artwork: root.artwork
                targetSize: Qt.size(640, 360)
                blur: 60
                scale: 1.25
                opacity: 0.55
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.backdropShown
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.15) }
            GradientStop { position: 1; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.60) }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.title
                color: Tokens.onMedia
                font: Tokens.systemFont(30, Font.Bold)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
                TextShadow {}
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.72)
                font: Tokens.systemFont(17, Font.Medium)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                TextShadow {}
            }
        }

        // Working: the spinner and the status line.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 22
            visible: !root.failed
            spacing: 14
            ProgressRing {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                fraction: undefined
                lineWidth: 3
                tint: Tokens.onMedia
                trackColor: Tokens.onMedia
                Accessible.ignored: true
            }
            Text {
                id: status
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.statusText
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.8)
                font: Tokens.systemFont(15, Font.Medium, true)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                TextShadow {}
                // A new status fades in over the old one's place.
                onTextChanged: if (!root.reduceMotion && visible) statusFade.restart()
                NumberAnimation {
                    id: statusFade
                    target: status
                    property: "opacity"
                    from: 0.25
                    to: 1
                    duration: Tokens.fadeDuration
                    easing: Tokens.fade
                }
            }
        }

        // Failed: the message and the two choices, made only when preparation fails.
        ComponentHost {
            Layout.fillWidth: true
            Layout.topMargin: 22
            active: root.failed
            visible: active
            sourceComponent: ColumnLayout {
                spacing: 18
                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "exclamationmark.triangle"
                    size: 26
                    color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.85)
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.failureText
                    color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.88)
                    font: Tokens.systemFont(15, Font.Medium)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    TextShadow {}
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12
                    PelloraButton {
                        objectName: "retryButton"
                        visible: root.canRetry
                        buttonStyle: ButtonStyle.Play
                        text: qsTr("Retry")
                        systemImage: "arrow.clockwise"
                        onClicked: root.retry()
                    }
                    PelloraButton {
                        objectName: "closeButton"
                        buttonStyle: ButtonStyle.Secondary
                        dark: true
                        foreground: Tokens.onMedia
                        text: qsTr("Close")
                        onClicked: root.close()
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.failed && root.visible && root.canRetry
        onActivated: root.retry()
    }
}
