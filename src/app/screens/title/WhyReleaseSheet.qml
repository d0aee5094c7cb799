pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The explanation of a title's recorded release attempts, at least 580 × 480: the header with
// "Done" (Escape), then the loading placeholders, "No release decision yet", or one card per
// attempt, newest first. Every rule is WhyReleaseModel's; this file binds and draws.
FocusScope {
    id: root

    // Set by the presenting page.
    property ModalSheet sheet: null
    required property WhyReleaseModel screen
    required property string titleText

    implicitWidth: 580
    implicitHeight: 480
    focus: true

    function done() { if (root.sheet) root.sheet.close() }
    Keys.onEscapePressed: root.done()

    Component.onCompleted: root.screen.appear()
    Component.onDestruction: if (root.screen) root.screen.disappear()

    Rectangle {
        anchors.fill: parent
        color: Tokens.windowBackground
        radius: Tokens.radiusL
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Why This Release?")
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Title2, Font.Bold)
                    Accessible.role: Accessible.Heading
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.titleText
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Body)
                    elide: Text.ElideRight
                }
            }
            BorderedButton {
                text: qsTr("Done")
                onClicked: root.done()
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

        Column {
            visible: root.screen.isLoading
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 12
            SkeletonView { width: parent.width; height: 24; cornerRadius: 6; shimmer: true }
            SkeletonView { width: parent.width; height: 120; cornerRadius: 6; shimmer: true }
            SkeletonView { width: parent.width; height: 84; cornerRadius: 6; shimmer: true }
        }

        EmptyStateView {
            visible: !root.screen.isLoading && root.screen.cards.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: qsTr("No release decision yet")
            message: qsTr("When Pellora finds and picks a release, its quality and streamability reasoning will be recorded here.")
            systemImage: "questionmark.circle"
        }

        Item {
            visible: root.screen.isLoading
            Layout.fillHeight: true
        }

        Flickable {
            id: scroll
            visible: !root.screen.isLoading && root.screen.cards.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: cards.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: cards
                x: 20
                y: 20
                width: scroll.width - 40
                spacing: 16

                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Each attempt is kept, so fallbacks remain explainable.")
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Callout)
                }

                Repeater {
                    model: root.screen.cards
                    delegate: AttemptCard {
                        required property int index
                        width: cards.width
                        date: root.screen.dates[index] ?? ""
                    }
                }
            }
        }
    }
}
