/*
 * Derives what the player's views show from one input value and announces only the differences.
 * setInput stores the input, runs the display function over all of it and passes each result to
 * update, which compares, writes and signals. The result is rebuilt whole each time, so it depends
 * on the current input alone and not on what was shown before.
 */
#include "app/player/PlayerDisplayModel.hpp"

#include <cmath>

#include "app/player/PlayerSessionValues.hpp"
#include "app/player/PlayerUpNext.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

// Compares before it writes, and tells the field's own signal only on a change.
template <typename Owner, typename T>
void update(Owner* owner, T& field, const T& value, void (Owner::*signal)()) {
    if (field == value) return;
    // Written before the signal goes out, so a binding that reads the property in response gets
    // the new value.
    field = value;
    (owner->*signal)();
}

QString muteSymbol(bool muted, double volume) {
    // Mute and zero volume share the crossed speaker. Above zero the steps lie near the thirds:
    // 0.33 gives one wave, 0.34 two and 0.67 three.
    if (muted || volume == 0) return QStringLiteral("speaker.slash.fill");
    if (volume < 0.34) return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.67) return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

}  // namespace

namespace playerDisplay {

Display display(const Input& in) {
    using Kind = player::PlaybackState::Kind;
    Display d;
    d.transportShown = in.hasStartedPlaying && in.controlsVisible;
    // The card gives way to the picture as soon as there is one, even before the engine says it
    // plays, and never before it: with a video to draw, playing alone does not take it away.
    d.prerollShown = !((in.hasStartedPlaying && !in.awaitingPicture) || in.videoShown) || in.failed;
    d.prerollFailed = in.failed;
    // Before playing starts the bar stays up whatever the controls do. The next field is the exact
    // opposite of this one, so a change to one condition must be made in both.
    d.topBarShown = in.controlsVisible || !in.hasStartedPlaying;
    d.topBarIgnored = in.hasStartedPlaying && !in.controlsVisible;
    // The title waits for playing to start even if the first picture comes earlier: with
    // videoShown set and hasStartedPlaying not, the card is already gone and the title is still
    // hidden.
    d.topBarTitleShown = in.hasStartedPlaying && !in.awaitingPicture && !in.failed;
    // Only behind the title: over the pre-roll card it would grey the card's own title.
    d.topBarGradientShown = d.topBarTitleShown;
    d.upNextShown = in.upNextVisible && in.hasNextEpisode;
    d.upNextFraction = upNextFraction(in.upNextSeconds);

    // Buffering counts as playing only once playback has started: a pause for data in mid-film
    // keeps the pause button, while buffering before the start shows play.
    d.showsPause = in.state == Kind::playing || (in.state == Kind::buffering && in.hasStartedPlaying);
    d.playSymbol = d.showsPause ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    d.playLabel = d.showsPause ? ui::localized("Pause") : ui::localized("Play");
    d.playHelp = d.showsPause ? ui::localized("Pause (Space)") : ui::localized("Play (Space)");
    // Only the shown value drops to 0; the input keeps its level, so unmuting at 0.5 puts the
    // slider back at 0.5.
    d.volume = in.isMuted ? 0.0 : in.volume;
    d.muteSymbol = muteSymbol(in.isMuted, in.volume);
    // The label follows the mute flag alone. At volume 0 without mute the symbol is crossed out,
    // but the label still offers "Mute".
    d.muteLabel = in.isMuted ? ui::localized("Unmute") : ui::localized("Mute");
    d.muteHelp = in.isMuted ? ui::localized("Unmute (M)") : ui::localized("Mute (M)");
    d.fullScreenSymbol = in.isFullScreen ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                         : QStringLiteral("arrow.up.left.and.arrow.down.right");
    d.fullScreenLabel = in.isFullScreen ? ui::localized("Exit full screen") : ui::localized("Enter full screen");
    d.fullScreenHelp = in.isFullScreen ? ui::localized("Exit Full Screen (F)") : ui::localized("Enter Full Screen (F)");
    d.audioMenuEnabled = in.audioTrackCount > 0;
    d.subtitlesMenuEnabled = in.subtitleTrackCount > 0;
    d.subtitleTimingShown = in.subtitleSelected;
    d.subtitleDelayResettable = in.subtitleDelay != 0;
    d.subtitlesSymbol =
        in.subtitleSelected ? QStringLiteral("captions.bubble.fill") : QStringLiteral("captions.bubble");
    // A single episode leaves nothing to choose from, so the button needs two.
    d.episodesButtonShown = in.episodeCount >= 2;
    // The tolerance absorbs small deviations from normal speed: 1.005 leaves the label empty, 1.25
    // fills it. The value text below is set in both cases.
    d.speedLabel = std::abs(in.speed - 1) > 0.01 ? speedText(in.speed) : QString();
    d.speedValueText = speedText(in.speed);
    return d;
}

}  // namespace playerDisplay

// The display is computed from the default input instead of being left at its own defaults, so
// symbols and labels are filled in before the first setInput.
PlayerDisplayModel::PlayerDisplayModel(QObject* parent) : QObject(parent), m_display(playerDisplay::display(m_input)) {}

void PlayerDisplayModel::setInput(const playerDisplay::Input& input) {
    if (m_input == input) return;
    m_input = input;
    // Held in a local, because m_display must keep the old values until each field has been
    // compared.
    const playerDisplay::Display next = playerDisplay::display(m_input);
    using M = PlayerDisplayModel;
    auto& d = m_display;
    // The fields change one at a time, so a handler of an early signal still reads old values for
    // the fields further down, while input() already returns the new input.
    update(this, d.transportShown, next.transportShown, &M::transportShownChanged);
    update(this, d.prerollShown, next.prerollShown, &M::prerollShownChanged);
    update(this, d.prerollFailed, next.prerollFailed, &M::prerollFailedChanged);
    update(this, d.topBarShown, next.topBarShown, &M::topBarShownChanged);
    update(this, d.topBarIgnored, next.topBarIgnored, &M::topBarIgnoredChanged);
    update(this, d.topBarTitleShown, next.topBarTitleShown, &M::topBarTitleShownChanged);
    update(this, d.topBarGradientShown, next.topBarGradientShown, &M::topBarGradientShownChanged);
    update(this, d.upNextShown, next.upNextShown, &M::upNextShownChanged);
    update(this, d.upNextFraction, next.upNextFraction, &M::upNextFractionChanged);
    update(this, d.showsPause, next.showsPause, &M::showsPauseChanged);
    update(this, d.playSymbol, next.playSymbol, &M::playSymbolChanged);
    update(this, d.playLabel, next.playLabel, &M::playLabelChanged);
    update(this, d.playHelp, next.playHelp, &M::playHelpChanged);
    update(this, d.volume, next.volume, &M::volumeChanged);
    update(this, d.muteSymbol, next.muteSymbol, &M::muteSymbolChanged);
    update(this, d.muteLabel, next.muteLabel, &M::muteLabelChanged);
    update(this, d.muteHelp, next.muteHelp, &M::muteHelpChanged);
    update(this, d.fullScreenSymbol, next.fullScreenSymbol, &M::fullScreenSymbolChanged);
    update(this, d.fullScreenLabel, next.fullScreenLabel, &M::fullScreenLabelChanged);
    update(this, d.fullScreenHelp, next.fullScreenHelp, &M::fullScreenHelpChanged);
    update(this, d.audioMenuEnabled, next.audioMenuEnabled, &M::audioMenuEnabledChanged);
    update(this, d.subtitlesMenuEnabled, next.subtitlesMenuEnabled, &M::subtitlesMenuEnabledChanged);
    update(this, d.subtitlesSymbol, next.subtitlesSymbol, &M::subtitlesSymbolChanged);
    update(this, d.subtitleTimingShown, next.subtitleTimingShown, &M::subtitleTimingShownChanged);
    update(this, d.subtitleDelayResettable, next.subtitleDelayResettable, &M::subtitleDelayResettableChanged);
    update(this, d.episodesButtonShown, next.episodesButtonShown, &M::episodesButtonShownChanged);
    update(this, d.speedLabel, next.speedLabel, &M::speedLabelChanged);
    update(this, d.speedValueText, next.speedValueText, &M::speedValueTextChanged);
}

}  // namespace pellora::app
