#pragma once
// Keeps the keyboard's place in sight: whenever an item takes the focus, every scrolling view it
// lies in (a Flickable, ListView or GridView, one inside another or not) scrolls the least that
// shows it, with room for its focus ring. An item larger than its view that already shows in part
// stays where it is; one that does not shows its start. Main thread only.

class QQuickItem;

namespace pellora::ui {

// Follows the focus of every window of the process from now on; a second call does nothing.
void installFocusReveal();
// Scrolls the views `item` lies in so that it shows: what the installed reveal does at each change.
void revealItem(QQuickItem* item);

}  // namespace pellora::ui
