pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// Fills a screen or pane that has nothing to show, centred in all its space: a large accent
// symbol, the heading, the message (centred lines, at most 380 points wide), optional tips and up
// to two buttons. A button shows only with both its title and its `has…` flag, and the secondary
// one only beside the primary one; a click is told by `action` or `secondaryAction`.
Item {
    id: root

    property string title: ""
    property string message: ""
    property string systemImage: ""
    // Strings, held as `var`: the models hand a QStringList, which Qt 6.4's tools refuse for a list<string>.
    property var tips: []
    property string actionTitle: ""
    property bool hasAction: false
    property string secondaryActionTitle: ""
    property bool hasSecondaryAction: false

    signal action()
    signal secondaryAction()

    // The message as shown: with credentials and keys redacted.
    readonly property string shownMessage: Chrome.redactedForDisplay(message)
    readonly property emptyStateButtons buttons: Chrome.emptyStateButtons(
        root.actionTitle, root.hasAction && root.actionTitle !== "", root.secondaryActionTitle,
        root.hasSecondaryAction && root.secondaryActionTitle !== "")

    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    Accessible.role: Accessible.Pane

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 80)
        spacing: 16

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 2
            symbol: root.systemImage
            size: 44
            color: Tokens.accent
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(implicitWidth, column.width)
            text: root.title
            color: Tokens.primary
            font: Tokens.textFont(Tokens.Title2, Font.DemiBold)
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(Math.min(implicitWidth, 380), column.width)
            text: root.shownMessage
            color: Tokens.secondary
            font: Tokens.body
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 2
            visible: root.tips.length > 0
            spacing: 6
            Repeater {
                model: root.tips.length
                Row {
                    id: tip
                    required property int index
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.tips[index]
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "lightbulb"
                        size: 12
                        color: Tokens.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.tips[tip.index]
                        color: Tokens.secondary
                        font: Tokens.textFont(Tokens.Callout)
                        Accessible.ignored: true
                    }
                }
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: root.buttons.primary
            spacing: 8
            BorderedButton {
                objectName: "primaryAction"
                prominent: true
                controlSize: ControlSize.Large
                text: root.buttons.primary ? root.actionTitle : ""
                onClicked: root.action()
            }
            BorderedButton {
                objectName: "secondaryAction"
                visible: root.buttons.secondary
                controlSize: ControlSize.Large
                text: root.buttons.secondary ? root.secondaryActionTitle : ""
                onClicked: root.secondaryAction()
            }
        }
    }
}
