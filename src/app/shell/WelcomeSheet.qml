pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The first-run guide, 800 × 560: the greeting and the readiness rows on the left, the seven
// steps to a first play on the right (four open the settings on their pane) and the two closing
// buttons: "Skip for Now" (Escape) and "Get Started" (Return). Closing it in any way is the
// presenter's to record.
FocusScope {
    id: welcome

    // The sheet presenting the guide; both buttons close it.
    property ModalSheet sheet: null

    implicitWidth: 800
    implicitHeight: 560
    focus: true

    function done() { if (welcome.sheet) welcome.sheet.close() }

    Keys.onReturnPressed: welcome.done()
    Keys.onEnterPressed: welcome.done()
    Keys.onEscapePressed: welcome.done()

    WelcomeModel {
        id: guide
        context: AppContext
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The greeting and the readiness panel. Two anchored columns rather than a nested layout:
        // a column re-places its children whenever one's height changes, so the title's wrapped
        // lines always push the subtitle down and the panel keeps to the bottom.
        Item {
            id: greeting
            Layout.preferredWidth: 260
            Layout.fillHeight: true
            implicitWidth: 260
            implicitHeight: greetingTop.implicitHeight + greetingBottom.implicitHeight + 16 + 2 * 28

            Column {
                id: greetingTop
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 28 }
                spacing: 16

                Symbol {
                    symbol: "play.rectangle.fill"
                    size: 46
                    color: Tokens.accent
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Welcome to Pellora")
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.LargeTitle, Font.Bold)
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Find it. Press play. It's already downloading.")
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Title3)
                    wrapMode: Text.WordWrap
                }
            }
            Column {
                id: greetingBottom
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 28 }
                spacing: 16

                Rectangle {
                    width: parent.width
                    implicitHeight: readinessColumn.implicitHeight + 28
                    radius: 10
                    color: Tokens.groupedFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: guide.readinessSpoken

                    ColumnLayout {
                        id: readinessColumn
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 6
                        Repeater {
                            model: guide.readiness
                            delegate: RowLayout {
                                id: readinessRow
                                required property welcomeReadiness modelData
                                spacing: 8
                                Layout.fillWidth: true
                                Symbol {
                                    symbol: readinessRow.modelData.symbol
                                    size: 14
                                    color: readinessRow.modelData.ready ? Tokens.green : Tokens.secondary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: readinessRow.modelData.label
                                    color: Tokens.primary
                                    font: Tokens.textFont(Tokens.Subheadline)
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    textFormat: Text.PlainText
                                    text: readinessRow.modelData.status
                                    color: Tokens.secondary
                                    font: Tokens.textFont(Tokens.Caption)
                                }
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Pellora ships with no content or sources. You add your own and are responsible for what you access.")
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Caption)
                    wrapMode: Text.WordWrap
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)
        }

        // The steps and the buttons.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 28
            spacing: 0

            Text {
                textFormat: Text.PlainText
                Layout.bottomMargin: 16
                text: qsTr("Five minutes to your first play")
                color: Tokens.primary
                font: Tokens.textFont(Tokens.Headline)
            }
            Repeater {
                model: guide.steps
                delegate: RowLayout {
                    id: step
                    required property welcomeStep modelData
                    Layout.fillWidth: true
                    Layout.topMargin: 7
                    Layout.bottomMargin: 7
                    spacing: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: step.modelData.title + ", " + step.modelData.detail

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 34
                        implicitHeight: 34
                        radius: 9
                        color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.14)
                        Symbol {
                            anchors.centerIn: parent
                            symbol: step.modelData.symbol
                            size: 16
                            color: Tokens.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: step.modelData.title
                            color: Tokens.primary
                            font: Tokens.textFont(Tokens.Headline)
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: step.modelData.detail
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Subheadline)
                            wrapMode: Text.WordWrap
                        }
                    }
                    BorderedButton {
                        visible: step.modelData.tab !== ""
                        Layout.alignment: Qt.AlignVCenter
                        Layout.leftMargin: 8
                        controlSize: ControlSize.Small
                        text: step.modelData.linkTitle
                        onClicked: guide.openStep(step.modelData.id)
                    }
                }
            }
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 16
            }
            RowLayout {
                Layout.fillWidth: true
                BorderedButton {
                    objectName: "skipForNow"
                    text: qsTr("Skip for Now")
                    onClicked: welcome.done()
                }
                Item { Layout.fillWidth: true }
                BorderedButton {
                    objectName: "getStarted"
                    prominent: true
                    controlSize: ControlSize.Large
                    text: qsTr("Get Started")
                    leftPadding: 22
                    rightPadding: 22
                    onClicked: welcome.done()
                }
            }
        }
    }
}
