import QtQuick
import QtQuick.Controls
import Pellora.Ui

// A modal sheet over the main window: the content at `source`, centred over a dimmed window,
// presented while `shown` holds. Escape closes it; every close, by the content or otherwise, is
// reported once through `dismissed`, which should clear what `shown` is bound to. The content may
// call `sheet.close()` (its `sheet` property is set when it has one).
Popup {
    id: sheet

    property bool shown: false
    property url source
    readonly property Item content: loader.item as Item

    signal dismissed()

    // The overlay spans the menu bar too; the sheet keeps below it and, in a short window, gives up
    // height rather than run under it.
    readonly property real menuBarHeight: ApplicationWindow.menuBar ? ApplicationWindow.menuBar.height : 0

    parent: Overlay.overlay
    topMargin: menuBarHeight + 8
    bottomMargin: 8
    height: parent ? Math.min(implicitHeight, parent.height - topMargin - bottomMargin) : implicitHeight
    x: Math.round((parent.width - width) / 2)
    y: Math.max(topMargin, Math.round((parent.height - height) / 2))
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: {
        if (shown) dismissed()
    }

    Overlay.modal: Rectangle { color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.45) }

    enter: Transition {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.fadeDuration; easing: Tokens.fade }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Tokens.smoothDuration; easing: Tokens.smooth }
    }
    exit: Transition {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.fadeDuration; easing: Tokens.fade }
    }

    background: Rectangle {
        color: Tokens.windowBackground
        radius: 12
        border.width: 0.5
        border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.14)
    }

    contentItem: Loader {
        id: loader
        active: sheet.visible || sheet.shown
        source: sheet.source
        focus: true
        onLoaded: {
            // The content is any item; one that declares `sheet` is handed this popup.
            const content = item as Item
            if (content && "sheet" in content) content["sheet"] = sheet
        }
    }
}
