import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
import Pellora.Ui

// The one sheet frame: a modal popup centred over its dimmed window, presented while `shown` holds.
// Its content is loaded from `source` (and handed this popup as `sheet`, when it declares one, to
// call `sheet.close()`), or is the `contentItem` a user sets. Escape closes it; every close, by the
// content or otherwise, is reported once through `dismissed`, which should clear what `shown` is
// bound to.
Popup {
    id: sheet

    property bool shown: false
    property url source
    // Whether it fades in and out (the settings window's sheets appear and go at once).
    property bool fades: true
    // What the sheet shows: the loaded item, or a content item that is no loader.
    readonly property Item content: {
        const loader = sheet.contentItem as Loader
        return loader ? loader.item as Item : sheet.contentItem
    }

    signal dismissed()

    // The overlay spans the menu bar too; in a window with one, the sheet keeps below it and, in a
    // short window, gives up height rather than run under it.
    readonly property bool belowMenuBar: ApplicationWindow.menuBar ? true : false
    readonly property real menuBarHeight: ApplicationWindow.menuBar ? ApplicationWindow.menuBar.height : 0

    parent: T.Overlay.overlay
    topMargin: belowMenuBar ? menuBarHeight + 8 : -1
    bottomMargin: belowMenuBar ? 8 : -1
    height: parent && belowMenuBar ? Math.min(implicitHeight, parent.height - topMargin - bottomMargin) : implicitHeight
    x: Math.round((parent.width - width) / 2)
    y: belowMenuBar ? Math.max(topMargin, Math.round((parent.height - height) / 2)) : Math.round((parent.height - height) / 2)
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

    T.Overlay.modal: Rectangle { color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.45) }

    // A sheet that does not fade, or fades under Reduce Motion, has no transitions at all: a popup
    // runs its transitions even when they are disabled.
    readonly property Transition fadeIn: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.fadeDuration; easing: Tokens.fade }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Tokens.smoothDuration; easing: Tokens.smooth }
    }
    readonly property Transition fadeOut: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.fadeDuration; easing: Tokens.fade }
    }
    readonly property bool animates: fades && !Accessibility.reduceMotion
    enter: sheet.animates ? sheet.fadeIn : null
    exit: sheet.animates ? sheet.fadeOut : null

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
