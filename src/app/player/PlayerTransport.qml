pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The glass panel along the bottom of the player: the scrubber, then one row of mute and volume;
// skip back, play or pause, skip forward; episodes, speed, audio, subtitles and full screen. Every
// action goes to the session; the pointer over the panel, a drag of the scrubber and an open menu
// or popover keep the controls up.
Item {
    id: transport
    required property PlayerSession session
    readonly property PlayerDisplayModel display: session.display
    property bool showEpisodes: false
    // The top edge of the glass panel: what floats above the transport stays above it.
    readonly property real panelTop: panel.y

    objectName: "transport"
    anchors.fill: parent
    enabled: session.controlsVisible
    Accessible.ignored: !session.controlsVisible

    onShowEpisodesChanged: {
        if (showEpisodes) {
            session.menuOpened()
            episodes.open()
        } else {
            session.menuClosed()
            episodes.close()
        }
    }
    Component.onDestruction: if (showEpisodes) session.menuClosed()
    // Kept while hidden, so what was open closes as it hides and starts closed the next time.
    readonly property bool shown: display.transportShown
    onShownChanged: {
        if (shown) return
        showEpisodes = false
        speedMenu.close()
        audioMenu.close()
        subtitleMenu.close()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 260
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.7) }
        }
    }

    PelloraGlass {
        id: panel

        dark: true
        objectName: "transportPanel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: transport.session.isFullScreen ? 36 : 28
        width: Math.min(860, transport.width - 56)
        height: content.implicitHeight + 10 + 12
        shape: PelloraGlass.RoundedRectangle
        cornerRadius: 30
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Playback controls")

        HoverHandler {
            onHoveredChanged: transport.session.setHoveringControls(hovered)
        }

        Column {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 22
            anchors.rightMargin: 22
            anchors.topMargin: 10
            anchors.bottomMargin: 12
            spacing: 4

            PlayerScrubber {
                objectName: "scrubber"
                width: parent.width
                position: transport.session.position
                duration: transport.session.duration
                bufferedAhead: transport.session.bufferedAhead
                isEnabled: transport.session.canSeek
                onScrubbing: (active) => transport.session.setScrubbing(active)
                onSeek: (seconds) => transport.session.scrubTo(seconds)
            }

            Item {
                id: controlRow
                // In a narrow window the volume slider gives way first, then the middle group moves
                // off the centre into the space between the side groups.
                readonly property real gap: 8
                readonly property bool roomForSlider:
                    width - trailing.width - (mute.width + 2 + slider.implicitWidth) - 2 * gap >= middle.width
                width: parent.width
                height: Math.max(playPause.height, Math.max(volume.height, trailing.height))

                Row {
                    id: volume
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    PlayerIconButton {
                        id: mute
                        objectName: "muteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: transport.display.muteSymbol
                        label: transport.display.muteLabel
                        help: transport.display.muteHelp
                        onClicked: transport.session.setMuted(!transport.session.isMuted, true)
                    }
                    PlayerSlider {
                        id: slider
                        anchors.verticalCenter: parent.verticalCenter
                        visible: controlRow.roomForSlider
                        value: transport.display.volume
                        label: qsTr("Volume")
                        onChange: (v) => transport.session.setVolume(v, false)
                    }
                }

                Row {
                    id: middle
                    anchors.verticalCenter: parent.verticalCenter
                    x: Math.max(volume.width + controlRow.gap,
                                Math.min((controlRow.width - width) / 2, trailing.x - controlRow.gap - width))
                    spacing: 14
                    PlayerIconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: "gobackward.10"
                        label: qsTr("Skip back 10 seconds")
                        help: qsTr("Back 10 seconds (←)")
                        enabled: transport.session.canSeek
                        onClicked: transport.session.seekBy(-10)
                    }
                    PlayerIconButton {
                        id: playPause
                        anchors.verticalCenter: parent.verticalCenter
                        size: IconButtonSize.Prominent
                        systemImage: transport.display.playSymbol
                        label: transport.display.playLabel
                        help: transport.display.playHelp
                        onClicked: transport.session.togglePause()
                    }
                    PlayerIconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: "goforward.10"
                        label: qsTr("Skip forward 10 seconds")
                        help: qsTr("Forward 10 seconds (→)")
                        enabled: transport.session.canSeek
                        onClicked: transport.session.seekBy(10)
                    }
                }

                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    PlayerIconButton {
                        id: episodesButton
                        anchors.verticalCenter: parent.verticalCenter
                        visible: transport.display.episodesButtonShown
                        systemImage: "list.bullet"
                        label: qsTr("Episodes")
                        menuOpen: transport.showEpisodes
                        onClicked: transport.showEpisodes = !transport.showEpisodes
                    }
                    PlayerIconButton {
                        id: speedButton
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: Math.max(side, speedText.implicitWidth + 12)
                        systemImage: transport.display.speedLabel === "" ? "speedometer" : ""
                        label: qsTr("Playback speed")
                        help: qsTr("Playback speed")
                        Accessible.description: transport.display.speedValueText
                        menuOpen: speedMenu.visible
                        onClicked: speedMenu.open()
                        NumericText {
                            id: speedText
                            anchors.centerIn: parent
                            visible: transport.display.speedLabel !== ""
                            text: transport.display.speedLabel
                            color: Tokens.onMedia
                            font: Tokens.systemFont(14, Font.DemiBold, true)
                        }
                        PlayerMenu {
                            id: speedMenu
                            objectName: "speedMenu"
                            session: transport.session
                            Instantiator {
                                model: transport.session.speedOptions
                                delegate: PelloraMenuItem {
                                    required property int index
                                    required property playerSpeedOption modelData
                                    text: modelData.label
                                    checkable: true
                                    checked: transport.session.chosenSpeedIndex === index
                                    onTriggered: transport.session.setSpeed(modelData.rate)
                                }
                                onObjectAdded: (index, object) => speedMenu.insertMade(object as PelloraMenuItem, index, 0)
                                onObjectRemoved: (index, object) => speedMenu.removeItem(object)
                            }
                        }
                    }
                    PlayerIconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: "waveform"
                        label: qsTr("Audio tracks")
                        help: qsTr("Audio (A)")
                        enabled: transport.display.audioMenuEnabled
                        menuOpen: audioMenu.visible
                        onClicked: audioMenu.open()
                        PlayerMenu {
                            id: audioMenu
                            session: transport.session
                            Instantiator {
                                model: transport.session.audioTracks
                                delegate: PelloraMenuItem {
                                    required property playerTrack modelData
                                    text: modelData.title
                                    checkable: true
                                    checked: transport.session.hasSelectedAudioTrack
                                             && transport.session.selectedAudioTrack === modelData.id
                                    onTriggered: transport.session.chooseAudioTrack(modelData.id)
                                }
                                onObjectAdded: (index, object) => audioMenu.insertMade(object as PelloraMenuItem, index, 0)
                                onObjectRemoved: (index, object) => audioMenu.removeItem(object)
                            }
                        }
                    }
                    PlayerIconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: transport.display.subtitlesSymbol
                        label: qsTr("Subtitles")
                        help: qsTr("Subtitles (S)")
                        enabled: transport.display.subtitlesMenuEnabled
                        menuOpen: subtitleMenu.visible
                        onClicked: subtitleMenu.open()
                        PlayerMenu {
                            id: subtitleMenu
                            session: transport.session
                            readonly property bool hasSubtitle: transport.display.subtitleTimingShown
                            PelloraMenuItem {
                                text: qsTr("Off")
                                checkable: true
                                checked: !transport.session.hasSelectedSubtitleTrack
                                onTriggered: transport.session.chooseSubtitleTrack(-1)
                            }
                            Instantiator {
                                model: transport.session.subtitleTracks
                                delegate: PelloraMenuItem {
                                    required property playerTrack modelData
                                    text: modelData.title
                                    checkable: true
                                    checked: transport.session.hasSelectedSubtitleTrack
                                             && transport.session.selectedSubtitleTrack === modelData.id
                                    onTriggered: transport.session.chooseSubtitleTrack(modelData.id)
                                }
                                onObjectAdded: (index, object) => subtitleMenu.insertMade(object as PelloraMenuItem, index, 1)
                                onObjectRemoved: (index, object) => subtitleMenu.removeItem(object)
                            }
                            PelloraMenuSeparator { visible: subtitleMenu.hasSubtitle; height: visible ? implicitHeight : 0 }
                            PelloraMenuItem {
                                visible: subtitleMenu.hasSubtitle
                                height: visible ? implicitHeight : 0
                                enabled: false
                                text: transport.session.subtitleTimingLabel
                            }
                            PelloraMenuItem {
                                visible: subtitleMenu.hasSubtitle
                                height: visible ? implicitHeight : 0
                                text: qsTr("Show Earlier")
                                onTriggered: transport.session.adjustSubtitleDelay(-0.1)
                            }
                            PelloraMenuItem {
                                visible: subtitleMenu.hasSubtitle
                                height: visible ? implicitHeight : 0
                                text: qsTr("Show Later")
                                onTriggered: transport.session.adjustSubtitleDelay(0.1)
                            }
                            PelloraMenuItem {
                                visible: subtitleMenu.hasSubtitle
                                height: visible ? implicitHeight : 0
                                text: qsTr("Reset Timing")
                                enabled: transport.display.subtitleDelayResettable
                                onTriggered: transport.session.adjustSubtitleDelay(0)
                            }
                        }
                    }
                    PlayerIconButton {
                        anchors.verticalCenter: parent.verticalCenter
                        systemImage: transport.display.fullScreenSymbol
                        label: transport.display.fullScreenLabel
                        help: transport.display.fullScreenHelp
                        onClicked: transport.session.toggleFullScreen()
                    }
                }
            }
        }
    }

    Popup {
        id: episodes
        // Above the panel, centred on the button.
        parent: panel
        // The list scrolls when the window is too short for it.
        width: strip.implicitWidth
        height: Math.min(strip.implicitHeight, transport.height - 2 * margins)
        y: -height - 10
        x: Math.round(content.x + controlRow.x + trailing.x + episodesButton.x + episodesButton.width / 2 - width / 2)
        padding: 0
        margins: 8
        // Takes the keys while open, so Escape closes it.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: transport.showEpisodes = false
        background: Rectangle {
            radius: 12
            color: Tokens.windowBackground
            border.color: Tokens.controlBorder
        }
        contentItem: EpisodeStrip {
            id: strip
            objectName: "episodeStrip"
            session: transport.session
            onDismiss: transport.showEpisodes = false
        }
    }
}
