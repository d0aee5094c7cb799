import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora.Ui

// Reports a failure inside a screen: a warning symbol, the title and message, an optional fix
// button (with both `fixTitle` and `hasFix`; a click is told by `fix`), an optional dismiss button
// (with `hasDismiss`, told by `dismiss`; the caller removes the banner), and, with `hasDetails`,
// the technical details behind a "Details" disclosure with "Copy" (also when they are empty). The
// message and the details are shown (and the details copied) with credentials and keys redacted.
// Its only state is whether the details are expanded, collapsed when it is created.
Rectangle {
    id: banner

    property string title: ""
    property string message: ""
    property string details: ""
    property bool hasDetails: false
    property string fixTitle: ""
    property bool hasFix: false
    property bool hasDismiss: false
    property bool showDetails: false

    signal fix()
    signal dismiss()

    readonly property string shownMessage: Chrome.redactedForDisplay(message)
    readonly property string shownDetails: hasDetails ? Chrome.bannerDetails(details) : ""
    readonly property bool showsFix: hasFix && fixTitle !== ""

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32
    radius: Tokens.radiusL
    color: Tokens.warningFill
    border.width: 1
    border.color: Qt.rgba(Tokens.orange.r, Tokens.orange.g, Tokens.orange.b, 0.28)

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ColumnLayout {
        id: column
        x: Tokens.spacingM
        y: Tokens.spacingM
        width: banner.width - 2 * Tokens.spacingM
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Symbol {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                symbol: "exclamationmark.triangle.fill"
                size: 16
                color: Tokens.orange
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: banner.title
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Headline)
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: banner.shownMessage
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Callout)
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.minimumWidth: 16; Layout.fillWidth: false; Layout.preferredWidth: 16 }
            BorderedButton {
                objectName: "fixButton"
                Layout.alignment: Qt.AlignTop
                visible: banner.showsFix
                prominent: true
                text: banner.showsFix ? banner.fixTitle : ""
                onClicked: banner.fix()
            }
            T.AbstractButton {
                id: dismissButton
                objectName: "dismissButton"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
                visible: banner.hasDismiss
                implicitWidth: 18
                implicitHeight: 18
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Dismiss")
                onClicked: banner.dismiss()
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        symbol: "xmark"
                        size: 11
                        color: dismissButton.hovered ? Tokens.primary : Tokens.secondary
                    }
                }
                PelloraToolTip {
                    shown: dismissButton.hovered
                    text: qsTr("Dismiss")
                }
            }
        }

        // The disclosure, indented under the title.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 34
            visible: banner.hasDetails
            spacing: 0

            T.AbstractButton {
                id: detailsToggle
                objectName: "detailsToggle"
                implicitWidth: toggleRow.implicitWidth
                implicitHeight: toggleRow.implicitHeight + 4
                focusPolicy: Qt.TabFocus
                checkable: true
                checked: banner.showDetails
                onToggled: banner.showDetails = checked
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Details")
                contentItem: Item {
                    Row {
                        id: toggleRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.right"
                            size: 9
                            color: Tokens.secondary
                            rotation: banner.showDetails ? 90 : 0
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Details")
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption, Font.Medium)
                            Accessible.ignored: true
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: banner.showDetails
                spacing: 8
                TextEdit {
                    objectName: "detailsText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: banner.shownDetails
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Tokens.secondary
                    selectionColor: Tokens.accent
                    font: Tokens.monospacedFont(Tokens.textStyleSize(Tokens.Caption))
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                BorderedButton {
                    objectName: "copyButton"
                    Layout.alignment: Qt.AlignTop
                    controlSize: ControlSize.Small
                    text: qsTr("Copy")
                    systemImage: "doc.on.doc"
                    onClicked: Chrome.copyDetails(banner.details)
                }
            }
        }
    }
}
