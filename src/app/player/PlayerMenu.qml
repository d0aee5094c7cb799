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

    // Puts a row an Instantiator made among those it made before, in the order of their model
    // indices, after `first` fixed rows: rows made a piece at a time are not always made in order.
    function insertMade(row: PelloraMenuItem, index: int, first: int) {
        row.madeIndex = index
        let at = first
        for (; at < count; ++at) {
            const made = itemAt(at) as PelloraMenuItem
            if (!made || made.madeIndex < 0 || made.madeIndex > index) break
        }
        insertItem(at, row)
    }
}
