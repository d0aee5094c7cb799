/*
 * Maps one key press to at most one command and keeps no state, so the same press gives the same
 * answer each time. Ctrl+F is tested first, then other presses with Ctrl, Alt or Meta are dropped,
 * then arrows and Space are matched by key code and the rest by character. A press that matches
 * nothing gives none.
 */
#include "app/player/PlayerKeys.hpp"

namespace pellora::app {

namespace {

constexpr double kShortSeek = 10;
constexpr double kLongSeek = 60;
constexpr double kVolumeStep = 0.05;
constexpr double kSubtitleDelayStep = 0.1;

using KeyKind = PlayerKeyCommand::Kind;

}  // namespace

std::optional<PlayerKeyCommand> playerKeyCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // The characters the key types without modifiers, lower-cased.
    QString characters = text.toLower();
    // With Ctrl held the typed text can be a control character, so letters are taken from the key
    // code: Key_F is 5 past Key_A and gives "f". Other keys keep their typed text, so the brackets
    // and backslash follow the keyboard layout.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) characters = QChar(u'a' + (key - Qt::Key_A));
    if ((modifiers & Qt::ControlModifier) && characters == u"f") return PlayerKeyCommand{KeyKind::toggleFullScreen};
    // Must come after the Ctrl+F test, which it would otherwise swallow. Shift is let through, so
    // Shift+Left seeks by -60 instead of -10.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Left:
            return PlayerKeyCommand{KeyKind::seekBy, shift ? -kLongSeek : -kShortSeek};
        case Qt::Key_Right:
            return PlayerKeyCommand{KeyKind::seekBy, shift ? kLongSeek : kShortSeek};
        case Qt::Key_Down:
            return PlayerKeyCommand{KeyKind::adjustVolume, -kVolumeStep};
        case Qt::Key_Up:
            return PlayerKeyCommand{KeyKind::adjustVolume, kVolumeStep};
        case Qt::Key_Space:
            return PlayerKeyCommand{KeyKind::togglePause};
        default:
            break;
    }
    if (characters == u"m") return PlayerKeyCommand{KeyKind::toggleMute};
    if (characters == u"f") return PlayerKeyCommand{KeyKind::toggleFullScreen};
    if (characters == u"s") return PlayerKeyCommand{KeyKind::cycleSubtitles};
    if (characters == u"a") return PlayerKeyCommand{KeyKind::cycleAudio};
    if (characters == u"i") return PlayerKeyCommand{KeyKind::toggleStatistics};
    if (characters == u"[") return PlayerKeyCommand{KeyKind::adjustSubtitleDelay, -kSubtitleDelayStep};
    if (characters == u"]") return PlayerKeyCommand{KeyKind::adjustSubtitleDelay, kSubtitleDelayStep};
    if (characters == u"\\") return PlayerKeyCommand{KeyKind::adjustSubtitleDelay, 0};
    if (characters == u"k") return PlayerKeyCommand{KeyKind::togglePause};
    return std::nullopt;
}

}  // namespace pellora::app
