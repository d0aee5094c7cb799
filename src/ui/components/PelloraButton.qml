import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The design system's three button looks (ButtonStyle). Play: the filled accent capsule of a view's
// one primary action; Secondary: a glass capsule for the actions beside it (its label takes the
// surrounding `foreground`); AccentIcon: a 44-point accent circle holding a symbol. Titles never
// truncate or wrap (the button widens), capsules are at least 44 points high, a keyboard focus
// ring sits just outside, disabled buttons are at half opacity, and a press shrinks the button
// (97 %, 94 % for the icon look) with the snappy spring unless Reduce Motion is on.
T.AbstractButton {
    id: button

    property int buttonStyle: ButtonStyle.Play
    property string systemImage: ""
    property color foreground: Tokens.primary
    // The look the glass capsule is drawn in: the window's, but the player's cards stay dark over
    // the video (with `foreground` Tokens.onMedia).
    property bool dark: Tokens.dark
    property bool reduceMotion: Accessibility.reduceMotion

    readonly property buttonLook look: Chrome.buttonLook(buttonStyle)
    readonly property bool iconOnly: look.side > 0
    readonly property color labelColor: look.whiteLabel ? Tokens.onMedia : foreground

    implicitWidth: iconOnly ? look.side : label.implicitWidth + 2 * look.horizontalPadding
    implicitHeight: iconOnly ? look.side : Math.max(look.minimumHeight, label.implicitHeight)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: Chrome.buttonOpacity(enabled)
    scale: pressed ? look.pressedScale : 1
    containmentMask: CapsuleMask { item: button }

    Accessible.role: Accessible.Button
    Accessible.name: text

    Behavior on scale {
        enabled: !button.reduceMotion
        NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
    }

    background: Item {
        ShadowImage {
            visible: button.look.shadow
            anchors.fill: fill
            blur: 8
            cornerRadius: fill.radius
            verticalOffset: 3
            color: Qt.rgba(Tokens.accentFill.r, Tokens.accentFill.g, Tokens.accentFill.b, 0.35)
        }
        Rectangle {
            id: fill
            visible: button.look.accentFill
            anchors.fill: parent
            radius: Math.min(width, height) / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(Tokens.accentFill, 1.1) }
                GradientStop { position: 1; color: Tokens.accentFill }
            }
        }
        PelloraGlass {
            visible: !button.look.accentFill
            anchors.fill: parent
            shape: PelloraGlass.Capsule
            interactive: true
            dark: button.dark
        }
        // The focus ring: 3 points of accent, 1 to 4 points outside the button's edge.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: Math.min(width, height) / 2
            color: "transparent"
            border.width: 3
            border.color: Tokens.accent
            opacity: button.visualFocus ? 1 : 0
        }
    }

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            Symbol {
                visible: button.systemImage !== ""
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.systemImage
                size: 14
                color: button.labelColor
            }
            Text {
                textFormat: Text.PlainText
                visible: !button.iconOnly && button.text !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.labelColor
                font: button.buttonStyle === ButtonStyle.Secondary ? Tokens.textFont(Tokens.Headline, Font.Medium)
                                                         : Tokens.textFont(Tokens.Headline)
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                Accessible.ignored: true
            }
        }
    }
}
