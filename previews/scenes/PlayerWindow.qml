pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App
import Pellora.Previews

// The player window over a scripted engine: playing with the controls, paused with a heads-up
// message, statistics, the up-next card, the pre-roll card, a failure, and the episodes popover.
Window {
    id: window
    width: 1320
    height: 840
    minimumWidth: 480
    minimumHeight: 270
    visible: true
    title: "Player window"
    color: Tokens.mediaBackground

    property var captureStates: ["playing", "paused", "statistics", "upNext", "preroll", "failed", "episodes"]
    property string captureState: "playing"
    // The view of the scene's session.
    property Item view: null

    PlayerScene {
        id: scene
        state: window.captureState === "episodes" ? "playing" : window.captureState
    }

    // A new session is a new view, as when the player window swaps them: the view is made with its
    // session and the old one goes, never left showing a session it no longer has.
    function showSession() {
        if (window.view) {
            window.view.visible = false
            window.view.destroy()
        }
        window.view = scene.session ? viewComponent.createObject(window.contentItem, {session: scene.session}) : null
    }
    Connections {
        target: scene
        function onSessionChanged() { window.showSession() }
    }
    Component.onCompleted: showSession()

    Component {
        id: viewComponent
        PlayerRootView {
            id: view
            // Once the view is laid out.
            Timer {
                interval: 0
                running: window.captureState === "episodes"
                onTriggered: view.openEpisodes()
            }
            function openEpisodes() {
                const transport = findTransport(view)
                if (transport) transport.showEpisodes = true
            }
            PlayerWindowChrome {
                z: 1
                controller: PlayerWindowButtons {
                    buttonsVisible: view.session.display.topBarShown
                }
            }
            function findTransport(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "transport") return child
                    const found = findTransport(child)
                    if (found) return found
                }
                return null
            }
        }
    }
}
