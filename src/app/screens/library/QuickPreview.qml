import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Space-bar preview over the library page: a dimming layer (a click on it closes) and a card
// with the selected title's backdrop, title, quality, facts line, Play, Details and the hint. It
// shows while the page's model has a previewed title and follows the selection.
Item {
    id: preview

    required property LibraryScreenModel library
    readonly property bool shown: library.hasPreview

    visible: shown || fade.running
    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { id: fade; duration: Tokens.fadeDuration; easing: Tokens.fade }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
        Accessible.ignored: true
        // A MouseArea takes the press, so the poster under the dimming layer never sees the click.
        MouseArea {
            objectName: "previewDim"
            anchors.fill: parent
            enabled: preview.shown
            acceptedButtons: Qt.AllButtons
            onClicked: preview.library.closePreview()
        }
    }

    Item {
        id: cardFrame
        anchors.centerIn: parent
        width: 560
        height: card.height
        scale: preview.shown ? 1 : 0.97
        Behavior on scale {
            enabled: !Accessibility.reduceMotion
            NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }

        ShadowImage {
            anchors.fill: card
            blur: 40
            cornerRadius: 26
            verticalOffset: 16
            color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
        }

        PelloraGlass {
            id: card
            width: 560
            height: cardColumn.implicitHeight
            cornerRadius: 26
            // Over the page's own posters: veiled densely, so its texts stay legible.
            overContent: true
            clip: true

            Accessible.role: Accessible.Dialog
            Accessible.name: preview.library.previewAccessibleName

            // A click on the card itself does not close the preview: the card takes it.
            MouseArea {
                objectName: "previewCard"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }

            ColumnLayout {
                id: cardColumn
                width: parent.width
                spacing: 0

                Item {
                    Layout.preferredWidth: 560
                    Layout.preferredHeight: 315
                    clip: true
                    // Rounded like the card at the top; the clip cuts the lower corners off.
                    ArtworkView {
                        width: parent.width
                        height: parent.height + 26
                        radius: 26
                        artwork: preview.library.previewBackdrop
                        targetSize: Qt.size(560, 315)
                    }
                }
                ColumnLayout {
                    Layout.margins: 24
                    Layout.fillWidth: true
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignBaseline
                            text: preview.library.previewTitle
                            color: Tokens.primary
                            font: Tokens.textFont(Tokens.Title, Font.Bold)
                            elide: Text.ElideRight
                        }
                        QualityBadge {
                            Layout.alignment: Qt.AlignVCenter
                            visible: preview.library.previewQuality !== undefined
                            quality: preview.library.previewQuality
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: preview.library.previewLine
                        color: Tokens.secondary
                        font: Tokens.textFont(Tokens.Subheadline)
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        spacing: 10
                        PlayButton {
                            title: qsTr("Play")
                            systemImage: "play.fill"
                            context: preview.library.previewTitle
                            onClicked: preview.library.playPreviewed()
                        }
                        PelloraButton {
                            buttonStyle: ButtonStyle.Secondary
                            text: qsTr("Details")
                            systemImage: "info.circle"
                            onClicked: preview.library.openPreviewed()
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Space to close")
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption)
                        }
                    }
                }
            }
        }
    }
}
