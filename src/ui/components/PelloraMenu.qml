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

    contentItem: ListView {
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
