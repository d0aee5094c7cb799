import QtQuick
import Pellora.Ui

// A progress ring for one download, in the accent colour: the live fraction the download tracker
// holds for `downloadId`, else `fallback`, else spinning. Updates only for its own download.
ProgressRing {
    id: live

    property string downloadId: ""
    // A number, or undefined.
    property var fallback: undefined

    fraction: source.value
    tint: Tokens.accent

    LiveFraction {
        id: source
        progressId: live.downloadId
        fallback: live.fallback
    }
}
