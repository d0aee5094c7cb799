import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The hairline between groups of a PelloraMenu.
T.MenuSeparator {
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    verticalPadding: 4
    horizontalPadding: 8
    contentItem: Rectangle {
        implicitHeight: 1
        color: Tokens.controlBorder
    }
}
