#pragma once
// The player's keyboard: which command a key pressed over the player window asks for. A pure
// table; the session carries the commands out. Any thread.

#include <optional>

#include <QString>
#include <Qt>

namespace pellora::app {

struct PlayerKeyCommand {
    enum class Kind {
        toggleFullScreen,
        seekBy,        // `amount` seconds, negative backwards
        adjustVolume,  // by `amount`
        togglePause,
        toggleMute,
        cycleSubtitles,
        cycleAudio,
        toggleStatistics,
        adjustSubtitleDelay,  // by `amount` seconds; 0 resets it
    };

    Kind kind = Kind::togglePause;
    double amount = 0;

    friend bool operator==(const PlayerKeyCommand&, const PlayerKeyCommand&) = default;
};

// `key` is a Qt::Key, `text` the characters it typed. Ctrl+F toggles full screen; any other key
// with Ctrl, Alt or Meta held is left to the menus and the window (none). Escape is the window's.
std::optional<PlayerKeyCommand> playerKeyCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace pellora::app
