import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The design system's menu: the window's surface with a hairline, its rows PelloraMenuItems. It is as
// wide as its widest row, so a long title or a shortcut column is never clipped.
T.Menu {
    id: menu

    // The widest row's own width; reading every row's implicitWidth re-runs this when one changes.
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    contentWidth: widestItem
    margins: 0
    padding: 5
    overlap: 1

    delegate: PelloraMenuItem {}

    // Made with the menu, not deferred as a popup's content otherwise is (an id makes the binding
    // immediate): a row declared in the menu begins the deferred content as it is added, and a
    // menu taken down between that and its completion (its view still being made a piece at a
    // time between frames) left Qt 6.4 counting a creation in progress for the rest of the run,
    // holding back every later binding error and warning at the end.
    contentItem: ListView {
        id: rows
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 30
        radius: Tokens.radiusM
        color: Tokens.windowBackground
        border.color: Tokens.controlBorder
    }
}
