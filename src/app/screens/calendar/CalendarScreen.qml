pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The calendar: the toolbar (periods, "Today", the mode control), then the error, loading or empty
// state, or the month grid with the selected day, the week, or the agenda. Every rule is the screen
// model's; this file binds and draws.
FocusScope {
    id: root

    required property CalendarScreenModel screen
    readonly property string windowTitle: qsTr("Calendar")

    focus: true
    // Every showing loads, the return from a title page opened here included (the stack hides this
    // screen under the page and shows it again); hiding cancels the load.
    Binding {
        target: root.screen
        property: "shown"
        value: root.visible && root.Window.visibility !== Window.Hidden
    }
    Component.onDestruction: if (root.screen) root.screen.shown = false
    Keys.onLeftPressed: event => event.accepted = root.screen.shiftPeriod(-1)
    Keys.onRightPressed: event => event.accepted = root.screen.shiftPeriod(1)

    // One segment of the mode control, in the window's colours.
    component ModeButton: TabButton {
        id: segment
        height: 24
        // A click leaves the keyboard with the screen, whose arrows move the period.
        focusPolicy: Qt.TabFocus
        contentItem: Text {
            textFormat: Text.PlainText
            text: segment.text
            font: Tokens.metadata
            color: segment.checked ? Tokens.primary : Tokens.secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Tokens.radiusS
            color: segment.checked ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.16) : (segment.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.06) : "transparent")
        }
    }

    component EventRow: Rectangle {
        id: eventRow
        required property calendarEvent event
        // In a week's narrow column the title and subtitle keep the room; the date is the column's.
        // Narrower still, the symbol goes too and the title wraps rather than shrink to a letter.
        readonly property bool compact: width < 280
        readonly property bool narrow: width < 140
        width: parent ? parent.width : 0
        height: Math.max(58, texts.implicitHeight + 2 * rowLayout.anchors.margins)
        radius: 9
        color: hover.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.05) : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: eventRow.event.title
        Accessible.description: eventRow.event.subtitle
        Accessible.onPressAction: root.screen.openEvent(eventRow.event.titleID)
        // Tab reaches each event; Return or Space opens its title.
        activeFocusOnTab: true
        Keys.onSpacePressed: root.screen.openEvent(eventRow.event.titleID)
        Keys.onReturnPressed: root.screen.openEvent(eventRow.event.titleID)
        Keys.onEnterPressed: root.screen.openEvent(eventRow.event.titleID)
        FocusRing {
            anchors.fill: parent
            anchors.margins: -3
            radius: eventRow.radius + 3
            shown: eventRow.activeFocus
        }
        HoverHandler { id: hover }
        TapHandler {
            onTapped: {
                root.forceActiveFocus()
                root.screen.openEvent(eventRow.event.titleID)
            }
        }
        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.margins: eventRow.narrow ? 6 : 10
            spacing: eventRow.compact ? 6 : 12
            Item {
                visible: !eventRow.narrow
                Layout.preferredWidth: eventRow.compact ? 20 : 32
                Layout.fillHeight: true
                Symbol { anchors.centerIn: parent; symbol: eventRow.event.symbol; color: Tokens.accent; size: eventRow.compact ? 16 : 20 }
            }
            ColumnLayout {
                id: texts
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "eventTitle"
                    Layout.fillWidth: true
                    text: eventRow.event.title
                    color: Tokens.primary
                    font: Tokens.cardTitle
                    wrapMode: eventRow.narrow ? Text.Wrap : Text.NoWrap
                    maximumLineCount: eventRow.narrow ? 3 : 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    text: eventRow.event.subtitle
                    color: Tokens.secondary
                    font: Tokens.cardSubtitle
                    wrapMode: eventRow.narrow ? Text.Wrap : Text.NoWrap
                    maximumLineCount: eventRow.narrow ? 2 : 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Text { visible: !eventRow.compact; text: eventRow.event.dateText; color: Tokens.secondary; font: Tokens.metadata; textFormat: Text.PlainText }
            Symbol { visible: !eventRow.compact; symbol: "chevron.right"; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.3); size: 12 }
        }
    }

    component DayCell: Rectangle {
        id: cell
        required property calendarDayValue day
        property bool compact: false
        implicitHeight: compact ? 52 : 92
        radius: 9
        color: cell.day.isSelected ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.12) : Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.025)
        border.width: 1.5
        border.color: cell.day.isToday ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.55) : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: cell.day.accessibilityLabel
        Accessible.onPressAction: root.screen.selectDay(cell.day.start)
        activeFocusOnTab: true
        Keys.onSpacePressed: root.screen.selectDay(cell.day.start)
        Keys.onReturnPressed: root.screen.selectDay(cell.day.start)
        FocusRing {
            anchors.fill: parent
            radius: cell.radius + 4
            shown: cell.activeFocus
        }
        TapHandler {
            onTapped: {
                root.forceActiveFocus()
                root.screen.selectDay(cell.day.start)
            }
        }
        Column {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
            RowLayout {
                width: parent.width
                Text {
                    textFormat: Text.PlainText
                    text: cell.day.number
                    color: cell.day.isToday ? Tokens.accent : Tokens.primary
                    font.pixelSize: 13
                    font.bold: cell.day.isToday
                }
                Item { Layout.fillWidth: true }
                Rectangle { visible: cell.day.hasEvents; width: 6; height: 6; radius: 3; color: Tokens.accent }
            }
            Repeater {
                model: cell.compact ? [] : cell.day.lines
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    width: cell.width - 16
                    text: modelData
                    color: Tokens.secondary
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: Tokens.gutter
            Layout.rightMargin: Tokens.gutter
            spacing: 12
            BorderedButton {
                id: previousButton
                systemImage: "chevron.left"
                focusPolicy: Qt.TabFocus
                Accessible.description: qsTr("Previous period")
                onClicked: root.screen.shiftPeriod(-1)
                PelloraToolTip { shown: previousButton.hovered; text: qsTr("Previous period") }
            }
            BorderedButton { text: qsTr("Today"); focusPolicy: Qt.TabFocus; onClicked: root.screen.goToToday() }
            BorderedButton {
                id: nextButton
                systemImage: "chevron.right"
                focusPolicy: Qt.TabFocus
                Accessible.description: qsTr("Next period")
                onClicked: root.screen.shiftPeriod(1)
                PelloraToolTip { shown: nextButton.hovered; text: qsTr("Next period") }
            }
            Text {
                textFormat: Text.PlainText
                Layout.leftMargin: 8
                text: root.screen.periodTitle
                color: Tokens.primary
                font: Tokens.sectionTitle
            }
            Item { Layout.fillWidth: true }
            ProgressRing { visible: root.screen.isLoading; fraction: undefined; lineWidth: 2; tint: Tokens.secondary; Layout.preferredWidth: 18; Layout.preferredHeight: 18 }
            TabBar {
                Layout.preferredWidth: 240
                Layout.preferredHeight: 28
                currentIndex: root.screen.mode
                Accessible.name: qsTr("Calendar view")
                onCurrentIndexChanged: root.screen.mode = currentIndex
                padding: 2
                background: Rectangle { radius: Tokens.radiusS + 2; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.07) }
                ModeButton { text: qsTr("Month") }
                ModeButton { text: qsTr("Week") }
                ModeButton { text: qsTr("Agenda") }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

        ColumnLayout {
            visible: root.screen.content === CalendarScreenModel.Error
            Layout.fillWidth: true
            Layout.fillHeight: true
            ErrorBanner {
                Layout.fillWidth: true
                Layout.margins: Tokens.gutter
                title: qsTr("Calendar couldn't load")
                message: qsTr("Your local calendar is safe. Try again when metadata is available.")
                details: root.screen.errorText
                hasDetails: true
                fixTitle: qsTr("Retry")
                hasFix: true
                onFix: root.screen.retry()
            }
            EmptyStateView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: qsTr("Your library is unchanged")
                message: qsTr("Calendar events come from release and episode dates.")
                systemImage: "calendar"
            }
        }

        Column {
            visible: root.screen.content === CalendarScreenModel.Loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 24
            spacing: 14
            SkeletonView { x: Tokens.gutter; width: parent.width - 2 * Tokens.gutter; height: 44; cornerRadius: 6; shimmer: true }
            SkeletonView { x: Tokens.gutter; width: parent.width - 2 * Tokens.gutter; height: 360; cornerRadius: 6; shimmer: true }
        }

        EmptyStateView {
            visible: root.screen.content === CalendarScreenModel.Empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: qsTr("Nothing scheduled yet")
            message: qsTr("Upcoming episodes and releases from monitored titles will appear here.")
            systemImage: "calendar.badge.clock"
            tips: [qsTr("Monitor a series from its page to follow new episodes.")]
        }

        Flickable {
            id: layout
            visible: root.screen.content === CalendarScreenModel.Content.Layout
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: body.height + Tokens.gutter
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: body
                width: layout.width

                // The weekday header of the month and week layouts.
                Row {
                    visible: root.screen.mode !== CalendarScreenModel.Agenda
                    x: Tokens.gutter
                    topPadding: 12
                    width: parent.width - 2 * Tokens.gutter
                    Repeater {
                        model: root.screen.weekdaySymbols
                        delegate: Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            width: (body.width - 2 * Tokens.gutter) / 7
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            color: Tokens.secondary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }

                // Month: the grid, a divider and the selected day's list.
                Column {
                    visible: root.screen.mode === CalendarScreenModel.Month
                    width: parent.width
                    Grid {
                        x: Tokens.gutter
                        topPadding: 8
                        columns: 7
                        spacing: 1
                        Repeater {
                            model: root.screen.monthDays
                            delegate: DayCell {
                                width: (body.width - 2 * Tokens.gutter - 6) / 7
                            }
                        }
                    }
                    Item { width: 1; height: 12 }
                    Rectangle { width: parent.width; height: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }
                    Item { width: 1; height: 12 }
                    Column {
                        width: parent.width
                        spacing: 8
                        Row {
                            x: Tokens.gutter
                            spacing: 8
                            Text { text: root.screen.dayTitle; color: Tokens.primary; font: Tokens.sectionTitle; textFormat: Text.PlainText }
                            StatusPill { visible: root.screen.dayIsToday; text: qsTr("Today"); systemImage: "sun.max.fill"; kind: StatusKind.Neutral }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: dayRows.count === 0
                            x: Tokens.gutter
                            text: qsTr("No releases on this day.")
                            color: Tokens.secondary
                            font: Tokens.body
                        }
                        Repeater {
                            id: dayRows
                            model: root.screen.dayEvents
                            delegate: Item {
                                id: dayRow
                                required property calendarEvent event
                                width: body.width
                                height: 58
                                EventRow { x: Tokens.gutter; width: parent.width - 2 * Tokens.gutter; event: dayRow.event }
                            }
                        }
                    }
                }

                // Week: seven columns of a day cell and its events.
                Row {
                    visible: root.screen.mode === CalendarScreenModel.Week
                    x: Tokens.gutter
                    topPadding: 10
                    spacing: 8
                    Repeater {
                        model: root.screen.weekDays
                        delegate: Column {
                            id: weekColumn
                            required property calendarDayValue day
                            width: (body.width - 2 * Tokens.gutter - 48) / 7
                            spacing: 8
                            DayCell { width: parent.width; compact: true; day: weekColumn.day }
                            Repeater {
                                model: weekColumn.day.events
                                delegate: EventRow {
                                    required property calendarEvent modelData
                                    width: weekColumn.width
                                    event: modelData
                                }
                            }
                        }
                    }
                }

                // Agenda: every day with events.
                Column {
                    visible: root.screen.mode === CalendarScreenModel.Agenda
                    x: Tokens.gutter
                    topPadding: Tokens.gutter
                    width: parent.width - 2 * Tokens.gutter
                    spacing: 18
                    Repeater {
                        model: root.screen.agenda
                        delegate: Column {
                            id: section
                            required property calendarAgendaDay modelData
                            width: parent.width
                            spacing: 8
                            Text { text: section.modelData.title; color: Tokens.primary; font: Tokens.sectionTitle; textFormat: Text.PlainText }
                            Repeater {
                                model: section.modelData.events
                                delegate: EventRow {
                                    required property calendarEvent modelData
                                    width: section.width
                                    event: modelData
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
