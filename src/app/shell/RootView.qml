import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The main window's content: the sidebar and the detail column (the destination screen under a
// navigation stack that mirrors the model's path, with the toolbar over it), the command palette
// and the toast over everything (the toast above the palette), and the add-title, person and
// welcome sheets. It only reflects the application model; the rules are RootViewModel's.
Item {
    id: rootView

    readonly property AppModel model: AppContext.model
    readonly property alias shell: shell
    readonly property alias stack: stack
    // What the add-title sheet shows: its destination host, whose `screen` is the sheet's face
    // while it is open (null while closed).
    readonly property Item addSheetContent: addSheet.content
    readonly property Item paletteView: palette.item as Item
    // The screen at the top of the stack (the destination screen, or a title page).
    // A destination host names its screen; a title page (whose `screen` is its model) is its own.
    readonly property Item currentPage: stack.currentItem
    readonly property Item currentScreen: rootView.currentPage as DestinationHost
        ? (rootView.currentPage as DestinationHost).screen
        : rootView.currentPage

    RootViewModel {
        id: shell
        context: AppContext
    }

    // While the sidebar has the keyboard, the keys it leaves (all but Up and Down) reach the shown
    // screen: the calendar's arrows move its period after a click on its row.
    Keys.forwardTo: sidebar.activeFocus && rootView.currentScreen ? [rootView.currentScreen] : []

    // A destination chosen elsewhere (a shortcut, a menu, the palette) takes the keyboard from the
    // sidebar; one chosen in the sidebar leaves it there.
    property bool choosingInSidebar: false
    Connections {
        target: rootView.model
        function onSelectionChanged() {
            if (!rootView.choosingInSidebar && sidebar.activeFocus) screenFocus.restart()
        }
    }
    // Once the chosen destination's view is made.
    Timer {
        id: screenFocus
        interval: 0
        onTriggered: rootView.focusScreen()
    }
    function focusScreen() {
        if (rootView.currentScreen) rootView.currentScreen.forceActiveFocus()
    }

    // The model starts once the window is on screen.
    Connections {
        target: rootView.Window.window
        enabled: !shell.started
        function onFrameSwapped() { shell.start() }
    }

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08)
        }

        SidebarView {
            id: sidebar
            visible: rootView.model && rootView.model.columnVisibility !== ColumnVisibility.DetailOnly
            SplitView.minimumWidth: 190
            SplitView.preferredWidth: 220
            SplitView.maximumWidth: 300
            selection: rootView.model ? rootView.model.selection : ""
            activeCount: rootView.model ? rootView.model.activeDownloads : 0
            onSelect: (raw) => {
                rootView.choosingInSidebar = true
                shell.selectSidebar(raw)
                rootView.choosingInSidebar = false
            }
        }

        Item {
            id: detail
            SplitView.fillWidth: true
            clip: true

            // The views prepared ahead are drawn here once, under a cover of the window's own
            // colour, so that their first showing finds their shaders, glyphs and images made.
            Item {
                id: rehearsalStage
                anchors.fill: parent
                enabled: false
                Component.onCompleted: AppContext.setRehearsalStage(rehearsalStage)
            }
            Rectangle {
                anchors.fill: parent
                visible: rehearsalStage.children.length > 0
                color: Tokens.contentBackground
            }

            StackView {
                id: stack
                anchors.fill: parent
                // Under the toolbar, unless the screen runs its hero up under it.
                anchors.topMargin: toolbar.heroChrome ? 0 : toolbar.height
                // The ids of the pushed title pages, bottom first.
                property var shownIds: []

                // The destination's view is made once the window's first frame is on the screen:
                // the window, the sidebar and the toolbar come first, at the cost of one frame
                // without the view, so that the window appears as soon as the process can draw.
                initialItem: DestinationHost {
                    destination: shell.destination
                    active: shell.started
                    takesFocus: !sidebar.activeFocus && !addSheet.visible && !personSheet.visible && !welcomeSheet.visible
                }

                function sync() {
                    const steps = shell.stackSteps(shownIds)
                    const ids = shownIds.slice()
                    const transition = Accessibility.reduceMotion ? StackView.Immediate : StackView.PushTransition
                    if (steps.rebuild) {
                        stack.pop(null, StackView.Immediate)
                        ids.length = 0
                    }
                    for (let i = 0; i < steps.pop; ++i) {
                        stack.pop(Accessibility.reduceMotion ? StackView.Immediate : StackView.PopTransition)
                        ids.pop()
                    }
                    for (const id of steps.push) {
                        const page = AppContext.makeScreenModel("title", stack)
                        AppContext.keepWith(page, stack.push(shell.titlePageUrl, {titleId: id, screen: page}, transition))
                        ids.push(id)
                    }
                    shownIds = ids
                }

                Connections {
                    target: rootView.model
                    function onPathChanged() { stack.sync() }
                }
                Component.onCompleted: sync()
            }

            DetailToolbar {
                id: toolbar
                anchors.left: parent.left
                anchors.right: parent.right
                screen: rootView.currentScreen
                atRoot: stack.depth <= 1
                onBack: shell.back()
                onAddToLibrary: shell.addToLibrary()
                onJumpTo: shell.jumpTo()
            }
        }
    }

    // Made after the window's first frame, as the destination's view is; hidden until called.
    Loader {
        id: palette
        anchors.fill: parent
        z: 10

        function make() {
            if (palette.item || !shell.started) return
            const made = AppContext.makeScreenModel("palette", palette)
            setSource(shell.paletteUrl, {screen: made})
            AppContext.keepWith(made, palette.item)
        }

        Connections {
            target: shell
            function onStartedChanged() { palette.make() }
        }
        Component.onCompleted: make()
    }

    // The notice lives in the overlay layer, above the palette and every sheet's dim, and takes
    // clicks there even while a modal sheet is open.
    Popup {
        id: toastLayer
        parent: T.Overlay.overlay
        z: 1000
        x: Math.round((parent.width - width) / 2)
        y: parent.height - height
        modal: false
        dim: false
        focus: false
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        visible: toast.showing

        contentItem: ToastView {
            id: toast
            toast: rootView.model.toast
            onAction: rootView.model.triggerToastAction()
        }
    }

    // The add-title and person sheets show a view of their own, made for each opening with what
    // the destination host hands it; the view takes the keyboard where it wants it.
    ModalSheet {
        id: addSheet
        shown: rootView.model ? rootView.model.isAddSheetShown : false
        onDismissed: rootView.model.isAddSheetShown = false
        contentItem: DestinationHost {
            destination: shell.addTitleSheet
            modelProperty: "sheet"
            active: addSheet.visible || addSheet.shown
            takesFocus: false
        }
    }

    ModalSheet {
        id: personSheet
        shown: rootView.model ? rootView.model.isPersonSheetShown : false
        onDismissed: rootView.model.dismissPerson()
        contentItem: DestinationHost {
            destination: shell.personSheet
            active: personSheet.visible || personSheet.shown
            takesFocus: false
        }
    }

    ModalSheet {
        id: welcomeSheet
        shown: shell.showWelcome
        source: Qt.resolvedUrl("WelcomeSheet.qml")
        onDismissed: shell.welcomeClosed()
    }
}
