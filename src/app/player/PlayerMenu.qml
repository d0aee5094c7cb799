import QtQuick
import Pellora.Ui
import Pellora.App

// A menu of the transport (speed, audio, subtitles), opened above its button and counted as an
// open menu by the session while it shows (the controls then stay up). Unlike the chrome over the
// video it is drawn in the window's look, as every menu is; its rows are PelloraMenuItems.
PelloraMenu {
    id: menu
    required property PlayerSession session

    y: -height - 8

    onOpened: session.menuOpened()
    onClosed: session.menuClosed()
}
