pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// One recorded release attempt: its title and time, the release, the summary, the pills, and the
// blocks its decision log holds (reasons, streamability, refused candidates, the failure).
Rectangle {
    id: card

    required property attemptCard modelData
    // The card's time relative to now, kept current by the sheet.
    property string date: modelData.date
    property bool showsDetail: false

    implicitHeight: column.implicitHeight + 32
    radius: 14
    color: Tokens.cardFill

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Item {
            width: column.width
            height: attemptTitle.implicitHeight
            Text {
                id: attemptTitle
                textFormat: Text.PlainText
                width: parent.width - when.implicitWidth - 12
                text: card.modelData.title
                color: Tokens.primary
                font: Tokens.textFont(Tokens.Headline)
                elide: Text.ElideRight
            }
            Text {
                id: when
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.baseline: attemptTitle.baseline
                text: card.date
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Caption)
            }
        }
        TextEdit {
            width: column.width
            text: card.modelData.release
            color: Tokens.primary
            font: Tokens.textFont(Tokens.Title3, Font.DemiBold)
            wrapMode: TextEdit.WrapAnywhere
            readOnly: true
            selectByMouse: true
            selectionColor: Tokens.accent
        }
        Text {
            textFormat: Text.PlainText
            visible: card.modelData.summary.length > 0
            width: column.width
            text: card.modelData.summary
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Subheadline)
            wrapMode: Text.WordWrap
        }
        Flow {
            width: column.width
            spacing: 8
            Repeater {
                model: card.modelData.pills
                delegate: StatusPill {
                    required property string modelData
                    text: modelData
                    kind: StatusKind.Neutral
                }
            }
        }
        Column {
            visible: card.modelData.reasons.length > 0
            width: column.width
            spacing: 6
            Text { text: qsTr("Why it ranked"); color: Tokens.primary; font: Tokens.textFont(Tokens.Subheadline, Font.DemiBold); textFormat: Text.PlainText }
            Repeater {
                model: card.modelData.reasons
                delegate: Row {
                    id: reason
                    required property string modelData
                    spacing: 6
                    Symbol { anchors.verticalCenter: parent.verticalCenter; symbol: "checkmark.circle.fill"; size: 14; color: Tokens.green }
                    Text { text: reason.modelData; color: Tokens.primary; font: Tokens.textFont(Tokens.Callout); textFormat: Text.PlainText }
                }
            }
        }
        Rectangle {
            visible: card.modelData.factors.length > 0
            width: column.width
            height: factors.implicitHeight + 24
            radius: 10
            color: Tokens.cardFill
            Column {
                id: factors
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 7
                Text { text: qsTr("Streamability"); color: Tokens.primary; font: Tokens.textFont(Tokens.Subheadline, Font.DemiBold); textFormat: Text.PlainText }
                Repeater {
                    model: card.modelData.factors
                    delegate: Column {
                        id: factor
                        required property attemptFactor modelData
                        width: factors.width
                        spacing: 2
                        Item {
                            width: factor.width
                            height: factorName.implicitHeight
                            Text { id: factorName; text: factor.modelData.name; color: Tokens.primary; font: Tokens.textFont(Tokens.Callout); textFormat: Text.PlainText }
                            Text { anchors.right: parent.right; text: factor.modelData.points; color: Tokens.primary; font: Tokens.textFont(Tokens.Body); textFormat: Text.PlainText }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: factor.modelData.note.length > 0
                            width: factor.width
                            text: factor.modelData.note
                            color: Tokens.secondary
                            font: Tokens.textFont(Tokens.Caption)
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
        Column {
            visible: card.modelData.candidates.length > 0
            width: column.width
            spacing: 4
            Text { text: qsTr("Other candidates"); color: Tokens.primary; font: Tokens.textFont(Tokens.Subheadline, Font.DemiBold); textFormat: Text.PlainText }
            Repeater {
                model: card.modelData.candidates
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    text: modelData
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Callout)
                }
            }
        }
        Row {
            visible: card.modelData.failure.length > 0
            width: column.width
            spacing: 6
            Symbol { symbol: "arrow.uturn.backward"; size: 14; color: Tokens.orange }
            Text {
                textFormat: Text.PlainText
                width: column.width - 20
                text: card.modelData.failure
                color: Tokens.orange
                font: Tokens.textFont(Tokens.Callout)
                wrapMode: Text.WordWrap
            }
        }
        Column {
            visible: card.modelData.failureDetail.length > 0
            width: column.width
            spacing: 6
            AbstractButton {
                implicitWidth: detailLabel.implicitWidth
                implicitHeight: detailLabel.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Technical details")
                onClicked: card.showsDetail = !card.showsDetail
                contentItem: Row {
                    id: detailLabel
                    spacing: 6
                    Symbol { anchors.verticalCenter: parent.verticalCenter; symbol: "chevron.right"; size: 11; color: Tokens.secondary; rotation: card.showsDetail ? 90 : 0 }
                    Text { text: qsTr("Technical details"); color: Tokens.secondary; font: Tokens.textFont(Tokens.Callout); textFormat: Text.PlainText }
                }
                background: null
            }
            TextEdit {
                visible: card.showsDetail
                width: column.width
                text: card.modelData.failureDetail
                color: Tokens.secondary
                font: Tokens.monospacedFont(Tokens.textStyleSize(Tokens.Caption))
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                selectionColor: Tokens.accent
            }
        }
    }
}
