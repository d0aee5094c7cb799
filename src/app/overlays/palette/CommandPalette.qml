pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The command palette over the whole main window: a dimmed layer and the floating panel with its
// field, the ranked rows, the empty message and the key hints. It draws only while the palette is
// shown. Every rule is CommandPaletteModel's; this file binds and draws.
Item {
    id: root

    required property CommandPaletteModel screen
    readonly property bool shown: root.screen.shown

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
    }

    Connections {
        target: root.screen
        function onFocusField() { field.forceActiveFocus() }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.28)
        Accessible.ignored: true
        // A MouseArea takes the press, so nothing under the dimming layer sees the click; a
        // TapHandler's passive grab would let the row beneath select itself too.
        MouseArea {
            objectName: "paletteDim"
            anchors.fill: parent
            enabled: root.shown
            acceptedButtons: Qt.AllButtons
            onClicked: root.screen.close()
        }
    }

    ShadowImage {
        x: panel.x
        y: panel.y
        width: panel.width
        height: panel.height
        scale: panel.scale
        transformOrigin: Item.Top
        cornerRadius: panel.cornerRadius
        blur: 30
        verticalOffset: 12
        color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.25)
    }

    PelloraGlass {
        id: panel
        objectName: "palettePanel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 90
        width: 620
        height: column.implicitHeight
        cornerRadius: 26
        overContent: true
        transformOrigin: Item.Top
        scale: root.shown || Accessibility.reduceMotion ? 1 : 0.96
        Behavior on scale {
            enabled: !Accessibility.reduceMotion
            NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
        }
        Accessible.role: Accessible.Dialog

        // Clicks inside the panel never reach the dimming layer.
        MouseArea { anchors.fill: parent; enabled: root.shown }

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 54
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    spacing: 10
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "magnifyingglass"
                        color: Tokens.secondary
                        size: 18
                    }
                    TextField {
                        id: field
                        objectName: "paletteField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        text: root.screen.query
                        placeholderText: qsTr("Search titles and actions")
                        placeholderTextColor: Tokens.secondary
                        color: Tokens.primary
                        font: Tokens.textFont(Tokens.Title3)
                        background: null
                        enabled: root.shown
                        Accessible.name: qsTr("Command palette")
                        onTextEdited: root.screen.query = text
                        Keys.priority: Keys.BeforeItem
                        Keys.onUpPressed: event => event.accepted = root.screen.moveHighlight(-1)
                        Keys.onDownPressed: event => event.accepted = root.screen.moveHighlight(1)
                        Keys.onReturnPressed: event => event.accepted = root.screen.executeHighlighted()
                        Keys.onEnterPressed: event => event.accepted = root.screen.executeHighlighted()
                        Keys.onEscapePressed: event => { root.screen.close(); event.accepted = true }
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

            ListView {
                id: list
                objectName: "paletteResults"
                visible: count > 0
                width: parent.width
                // At most 414 points, and never past the window's bottom edge.
                height: Math.min(Math.min(414, Math.max(88, root.height - panel.y - 54 - 32 - 20)), contentHeight + 16)
                topMargin: 8
                bottomMargin: 8
                leftMargin: 8
                rightMargin: 8
                spacing: 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.screen.results
                highlightFollowsCurrentItem: false
                highlightMoveDuration: 0
                // The view's own current index would follow a row that moves when the rows change in
                // place; the highlight is the model's, and the view only scrolls to show it.
                readonly property int highlightedRow: root.screen.highlighted
                function showHighlight() {
                    if (list.highlightedRow >= 0 && list.highlightedRow < list.count)
                        list.positionViewAtIndex(list.highlightedRow, ListView.Contain)
                }
                onHighlightedRowChanged: showHighlight()
                onCountChanged: reveal.restart()
                Timer {
                    id: reveal
                    interval: 0
                    onTriggered: list.showHighlight()
                }
                Connections {
                    target: root.screen
                    function onQueryChanged() { reveal.restart() }
                    function onShownChanged() { reveal.restart() }
                }
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string title
                    required property string subtitle
                    required property string systemImage
                    required property string tag
                    required property bool highlighted
                    width: ListView.view.width - 16
                    height: 44
                    radius: 10
                    color: row.highlighted ? Tokens.accentFill : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: row.title
                    Accessible.description: row.tag
                    Accessible.selected: row.highlighted

                    TapHandler { onTapped: root.screen.execute(row.index) }

                    Symbol {
                        id: icon
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 26
                        symbol: row.systemImage
                        color: row.highlighted ? Tokens.onMedia : Tokens.secondary
                        size: 17
                    }
                    Column {
                        anchors.left: icon.right
                        anchors.leftMargin: 12
                        anchors.right: tagText.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: row.title
                            color: row.highlighted ? Tokens.onMedia : Tokens.primary
                            font: Tokens.textFont(Tokens.Body)
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            visible: row.subtitle !== ""
                            text: row.subtitle
                            color: row.highlighted ? Tokens.onMediaDetail : Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption)
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        id: tagText
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.tag
                        color: row.highlighted ? Tokens.onMediaDetail : Tokens.secondary
                        font: Tokens.textFont(Tokens.Caption)
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "paletteNoMatches"
                visible: list.count === 0
                width: parent.width
                topPadding: 28
                bottomPadding: 28
                horizontalAlignment: Text.AlignHCenter
                text: root.screen.noMatchesText
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Body)
                elide: Text.ElideMiddle
            }

            Rectangle { width: parent.width; height: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

            Item {
                width: parent.width
                height: 30
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    KeyHint { key: "\u2191\u2193"; label: qsTr("Move") }
                    KeyHint { key: "\u21A9"; label: qsTr("Open") }
                    KeyHint { key: "esc"; label: qsTr("Close") }
                }
            }
        }
    }

    // A key and what it does, at the panel's foot.
    component KeyHint: Row {
        id: hint
        required property string key
        required property string label
        spacing: 4
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: keyText.implicitWidth + 10
            height: keyText.implicitHeight + 2
            radius: 4
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)
            Text {
                id: keyText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: hint.key
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Caption, Font.DemiBold, true)
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: hint.label
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Caption)
        }
    }
}
