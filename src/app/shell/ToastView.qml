import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The application's one notice as a glass capsule with a soft shadow, 28 points above the bottom
// edge: its symbol, title and optional detail, and its button when the notice has both a title for
// it and an action. It springs up when a notice appears, slides down when it goes, and swaps its content in
// place when a new notice replaces the shown one. With no notice it takes no clicks.
Item {
    id: view

    // The model's notice; its empty value is none.
    property toast toast
    readonly property bool present: toast.present
    // What stays drawn while the card leaves.
    property toast shown

    signal action()

    implicitWidth: card.width
    implicitHeight: card.height + 28
    enabled: present
    readonly property bool leaving: leave.running
    // Whether the card is drawn: a notice is shown or leaving (a host layer follows this).
    readonly property bool showing: present || leaving
    visible: showing

    onToastChanged: {
        // `present` may not have followed yet: read the notice itself.
        if (toast.present) {
            shown = toast
            leave.stop()
            if (card.offset > 0 && !Accessibility.reduceMotion) {
                enter.restart()
            } else if (!enter.running) {
                card.offset = 0
                card.opacity = 1
            }
        } else if (card.opacity > 0 || enter.running) {
            enter.stop()
            if (Accessibility.reduceMotion) {
                card.offset = card.height + 28
                card.opacity = 0
            } else {
                leave.restart()
            }
        }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: card; property: "offset"; to: 0; duration: Tokens.bouncyDuration; easing: Tokens.bouncy }
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: Tokens.fadeDuration; easing: Tokens.fade }
    }
    ParallelAnimation {
        id: leave
        NumberAnimation { target: card; property: "offset"; to: card.height + 28; duration: Tokens.smoothDuration; easing: Tokens.smooth }
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: Tokens.smoothDuration; easing: Tokens.fade }
    }

    // Lifts the capsule off a page of its own colour, as the light look's white pages are.
    ShadowImage {
        anchors.fill: card
        opacity: card.opacity
        blur: 18
        cornerRadius: card.height / 2
        verticalOffset: 4
        color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, Tokens.dark ? 0.5 : 0.2)
    }

    PelloraGlass {
        id: card
        property real offset: height + 28
        shape: PelloraGlass.Capsule
        overContent: true
        width: content.implicitWidth + 36
        height: content.implicitHeight + 24
        y: offset
        opacity: 0

        Accessible.role: Accessible.AlertMessage
        Accessible.name: view.shown.title === "" ? view.shown.detail
                         : view.shown.detail === "" ? view.shown.title : view.shown.title + ", " + view.shown.detail

        RowLayout {
            id: content
            anchors.centerIn: parent
            spacing: 12
            Symbol {
                Layout.alignment: Qt.AlignVCenter
                symbol: view.shown.systemImage
                size: 22
                color: Tokens.accent
            }
            ColumnLayout {
                spacing: 1
                Layout.alignment: Qt.AlignVCenter
                Text {
                    textFormat: Text.PlainText
                    text: view.shown.title
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Headline)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: view.shown.hasDetail
                    text: view.shown.detail
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Subheadline)
                }
            }
            BorderedButton {
                visible: view.shown.showsButton
                Layout.alignment: Qt.AlignVCenter
                controlSize: ControlSize.Small
                text: view.shown.showsButton ? view.shown.actionTitle : ""
                onClicked: view.action()
            }
        }
    }
}
