import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App
import Pellora.Previews

// The settings window on sample rows: every pane with and without the advanced settings, the
// indexers empty and listed, and each sheet empty, filled, testing, after a good test and after a
// failed one.
PelloraWindow {
    id: window
    width: 620
    height: 520
    minimumWidth: 620
    minimumHeight: 520
    visible: true
    title: qsTr("Settings")

    property var captureStates: [
        "general", "general-advanced", "library", "library-advanced", "metadata", "indexers", "indexers-empty",
        "downloads", "downloads-advanced", "streaming-advanced", "playback-advanced", "subtitles-advanced",
        "add-empty", "add-filled", "add-testing", "add-succeeded", "add-failed",
        "prowlarr-empty", "prowlarr-filled", "prowlarr-testing", "prowlarr-succeeded", "prowlarr-failed",
        "solver-empty", "solver-filled",
        "remote-empty", "remote-filled", "remote-testing", "remote-succeeded", "remote-failed"]
    property string captureState: ""

    SampleSettings { id: sample }
    IndexersPaneModel { id: sampleIndexers; services: sample }
    MetadataPaneModel { id: sampleMetadata; services: sample }

    SettingsView {
        id: view
        anchors.fill: parent
        host: AppContext
        indexers: sampleIndexers
        metadata: sampleMetadata
    }

    function closeSheets() {
        const panes = view.indexers
        if (panes.addSheet) panes.addSheet.cancel()
        if (panes.addProwlarrSheet) panes.addProwlarrSheet.cancel()
        if (panes.solverSheet) panes.solverSheet.cancel()
        if (panes.remoteSheet) panes.remoteSheet.cancel()
    }

    function fill(sheet, step, good, slow, bad) {
        if (step === "empty") return
        if (step === "filled") { good(); return }
        if (step === "testing") { slow(); sheet.test(); return }
        if (step === "succeeded") { good(); sheet.test(); return }
        bad()
        sheet.test()
        sheet.save()
    }

    onCaptureStateChanged: {
        closeSheets()
        const parts = captureState.split("-")
        const tabs = ["general", "library", "metadata", "indexers", "downloads", "streaming", "playback", "subtitles"]
        view.settings.showAdvanced = parts[1] === "advanced"
        sample.empty = captureState === "indexers-empty"
        if (tabs.indexOf(parts[0]) >= 0) {
            view.settings.tabIndex = tabs.indexOf(parts[0])
            return
        }
        view.settings.tabIndex = 3
        const panes = view.indexers
        const step = parts[1]
        if (parts[0] === "add") {
            panes.showAdd()
            const sheet = panes.addSheet
            fill(sheet, step,
                 () => { sheet.name = "Home tracker 2"; sheet.address = "http://192.168.1.20:9117/api/v2.0/indexers/all/results/torznab/"; sheet.apiKey = "k3y"; sheet.solverAddress = "http://localhost:8191" },
                 () => { sheet.name = "Home tracker 2"; sheet.address = "http://slow.lan:9117/api"; sheet.apiKey = "k3y" },
                 () => { sheet.name = "Taken"; sheet.address = "http://fail.lan:9117/api?apikey=other"; sheet.apiKey = "k3y" })
        } else if (parts[0] === "prowlarr") {
            panes.showAddProwlarr()
            const sheet = panes.addProwlarrSheet
            fill(sheet, step,
                 () => { sheet.address = "http://localhost:9696"; sheet.apiKey = "k3y" },
                 () => { sheet.address = "http://slow.lan:9696"; sheet.apiKey = "k3y" },
                 () => { sheet.name = "Taken"; sheet.address = "http://fail.lan:9696"; sheet.apiKey = "k3y" })
        } else if (parts[0] === "solver") {
            panes.configure(sample.rowId("Home tracker"))
            if (step === "filled") panes.solverSheet.address = "http://localhost:8191"
        } else if (parts[0] === "remote") {
            panes.configure(sample.rowId("Jackett"))
            const sheet = panes.remoteSheet
            if (step === "empty") { sheet.apiKey = " "; return }
            fill(sheet, step,
                 () => { sheet.apiKey = "k3y" },
                 () => { sheet.address = "http://slow.lan:9117/api"; sheet.apiKey = "k3y" },
                 () => { sheet.address = "http://fail.lan:9117/api"; sheet.apiKey = "k3y" })
        }
    }
}
