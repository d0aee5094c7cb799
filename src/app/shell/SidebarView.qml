pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The sidebar column: the seven destinations in their three groups, the selected one highlighted,
// and the count of active downloads at the trailing edge of Activity. Choosing a row asks for that
// destination (`select`); the view keeps no selection of its own.
Rectangle {
    id: sidebar

    // The selected destination's raw value; "" highlights no row.
    property string selection: ""
    property int activeCount: 0

    signal select(string raw)

    color: Tokens.windowBackground
    implicitWidth: 220

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Sidebar")

    // Tab or a click reaches the sidebar; Up and Down then move the selection, the keyboard staying
    // here (the other keys go on to the shown screen, see RootView).
    activeFocusOnTab: true
    Keys.onUpPressed: sidebar.select(SidebarRules.neighbour(sidebar.selection, -1))
    Keys.onDownPressed: sidebar.select(SidebarRules.neighbour(sidebar.selection, 1))

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 10
            y: 12
            width: sidebar.width - 20
            spacing: 1

            Repeater {
                model: SidebarRules.rows
                delegate: Column {
                    id: entry
                    required property sidebarRow modelData
                    required property int index
                    readonly property bool opensGroup: SidebarRules.opensGroup(entry.index)
                    width: column.width

                    Item {
                        visible: entry.opensGroup
                        width: parent.width
                        height: entry.modelData.section !== "" ? 30 : 14
                        Text {
                            textFormat: Text.PlainText
                            visible: entry.modelData.section !== ""
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 5
                            text: entry.modelData.section
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption, Font.DemiBold)
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }

                    Rectangle {
                        id: row
                        readonly property bool selected: sidebar.selection === entry.modelData.item
                        readonly property bool isActivity: entry.modelData.item === "activity"
                        readonly property string countText: isActivity ? SidebarRules.countText(sidebar.activeCount) : ""
                        width: parent.width
                        height: 30
                        radius: 6
                        color: selected ? Tokens.selectionFill : hover.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.05) : "transparent"
                        border.width: selected && sidebar.activeFocus ? 2 : 0
                        border.color: Tokens.accent

                        Accessible.role: Accessible.ListItem
                        Accessible.name: entry.modelData.title
                        Accessible.selected: selected
                        Accessible.onPressAction: sidebar.select(entry.modelData.item)

                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: entry.modelData.symbol
                                size: 15
                                color: Tokens.accent
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.title
                                color: Tokens.primary
                                font: Tokens.textFont(Tokens.Body)
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.countText !== ""
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.countText
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption, 0, true)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: SidebarRules.countAccessibleName(sidebar.activeCount)
                        }
                        HoverHandler { id: hover }
                        TapHandler {
                            onTapped: {
                                sidebar.forceActiveFocus(Qt.MouseFocusReason)
                                sidebar.select(entry.modelData.item)
                            }
                        }
                    }
                }
            }
        }
    }
}
