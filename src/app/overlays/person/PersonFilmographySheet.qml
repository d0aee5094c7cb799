pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// A person's filmography over the main window, at least 680 × 560: the header with "Done"
// (Escape), then the biography, the failure banner, "Known For" and "Crew", or the shelf skeleton
// while it loads. Every rule is PersonFilmographyModel's; this file binds and draws.
FocusScope {
    id: root

    required property PersonFilmographyModel screen

    implicitWidth: 680
    implicitHeight: 560
    focus: true

    Keys.onEscapePressed: root.screen.done()

    Component.onCompleted: root.screen.appear()
    Component.onDestruction: if (root.screen) root.screen.disappear()

    component CreditSection: Column {
        id: section

        required property string title
        required property PersonCreditListModel credits

        width: parent ? parent.width : 0
        spacing: 10

        Text {
            textFormat: Text.PlainText
            text: section.title
            color: Tokens.primary
            font: Tokens.sectionTitle
            Accessible.role: Accessible.Heading
        }

        ListView {
            width: section.width
            height: 168 + 5 + 38 + 5 + 16
            orientation: ListView.Horizontal
            spacing: 14
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: section.credits
            cacheBuffer: 0

            delegate: AbstractButton {
                id: tile

                required property string itemId
                required property string title
                required property string caption
                required property artworkValue poster

                width: 112
                height: ListView.view ? ListView.view.height : 230
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: tile.caption.length > 0 ? tile.title + ", " + tile.caption : tile.title
                onClicked: root.screen.open(tile.itemId)

                contentItem: Column {
                    spacing: 5

                    ArtworkView {
                        width: 112
                        height: 168
                        artwork: tile.poster
                        radius: 9
                        opacity: tile.hovered ? 0.85 : 1
                        // On the poster's edge: the list clips what lies outside its tiles.
                        FocusRing { anchors.fill: parent; anchors.margins: 0; radius: 9; shown: tile.visualFocus }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 112
                        text: tile.title
                        color: Tokens.primary
                        font: Tokens.textFont(Tokens.Subheadline, Font.Medium)
                        maximumLineCount: 2
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 112
                        text: tile.caption
                        color: Tokens.secondary
                        font: Tokens.textFont(Tokens.Caption)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                background: null
            }
        }
    }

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
            Layout.margins: 22
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.screen.name
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Title2, Font.Bold)
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: root.screen.department.length > 0
                    text: root.screen.department
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Body)
                    elide: Text.ElideRight
                }
            }
            BorderedButton {
                text: qsTr("Done")
                onClicked: root.screen.done()
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

        Flickable {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: column
                x: 22
                y: 22
                width: scroll.width - 44
                spacing: 22

                TextEdit {
                    width: column.width
                    visible: root.screen.biography.length > 0
                    text: root.screen.biography
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Body)
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    selectionColor: Tokens.accent
                }
                ErrorBanner {
                    width: column.width
                    visible: root.screen.hasError
                    title: qsTr("Filmography couldn't load")
                    message: qsTr("Check your connection and try again.")
                    details: root.screen.errorText
                    hasDetails: true
                }
                CreditSection {
                    visible: root.screen.hasKnownFor
                    title: qsTr("Known For")
                    credits: root.screen.knownFor
                }
                CreditSection {
                    visible: root.screen.hasCrew
                    title: qsTr("Crew")
                    credits: root.screen.crew
                }
                ShelfSkeleton {
                    visible: root.screen.isLoading
                    style: ShelfStyle.Poster
                    count: 5
                    x: -Tokens.gutter
                    width: column.width + Tokens.gutter
                }
            }
        }
    }
}
