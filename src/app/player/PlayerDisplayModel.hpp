/*
 * Data runs one way through these types: the session fills an Input, setInput derives a Display
 * from it, and QML reads that Display through read-only properties. C++ code can read the same
 * state through input() and value(). A new shown value needs a Display field, a rule in display, a
 * property, a getter, a signal and an update call in setInput; without that call the property
 * would keep its initial value.
 */
#pragma once
// What the player's views show for a session's state: which layers are present (transport,
// pre-roll card, top bar with or without its title and gradient, up-next card) and the symbols,
// labels and help texts of the transport's buttons. `playerDisplay::display` is the pure rule;
// `PlayerDisplayModel` is the session's thin QML face over it, which announces each field only
// when it changes. Main thread only.

#include <cstddef>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>

#include "player/PlaybackEngine.hpp"

namespace pellora::app {

namespace playerDisplay {

// The facts the display is derived from, passed as a complete set. A field left out takes its
// default and not its last value, so to change one fact, copy input(), alter the copy and pass it
// to setInput.
struct Input {
    // Until this is set the transport stays hidden, the top bar stays up and buffering does not
    // count as playing.
    bool hasStartedPlaying = false;
    // The video's first decoded frame of this load is on the screen.
    bool videoShown = false;
    // Playing began with a video to draw whose first frame is not on the screen yet.
    bool awaitingPicture = false;
    // Outranks the picture: the pre-roll card comes back and the title goes, even when playing had
    // started.
    bool failed = false;
    // Has no effect before playing starts, since the top bar is then shown and the transport
    // hidden in either case.
    bool controlsVisible = true;
    bool isFullScreen = false;
    // Decides only between the play and pause button. A failed state does not bring up the failure
    // card by itself; that takes the failed flag above.
    player::PlaybackState::Kind state = player::PlaybackState::Kind::idle;
    bool isMuted = false;
    // The level apart from mute, so it survives muting. It picks the number of waves in the
    // speaker symbol.
    double volume = 1;
    // 1 is normal speed, and within 0.01 of it the speed button carries no label.
    double speed = 1;
    // A count is enough because the menu only needs to know whether there is at least one track;
    // the subtitle count works the same way.
    std::size_t audioTrackCount = 0;
    std::size_t subtitleTrackCount = 0;
    // Fills the captions symbol and shows the timing section. It is not checked against the track
    // count, so the two must be kept consistent by whoever fills the input.
    bool subtitleSelected = false;
    // A value other than exactly 0, early or late, makes the delay resettable.
    double subtitleDelay = 0;
    std::size_t episodeCount = 0;
    // The card needs this and hasNextEpisode together; a request to show it with no next episode
    // shows nothing.
    bool upNextVisible = false;
    bool hasNextEpisode = false;
    // Goes into the card's fraction even while the card is hidden, so upNextFraction can change
    // and signal without a visible card.
    int upNextSeconds = 0;

    // Defaulted, so a field added to the struct joins the comparison by itself. setInput relies on
    // it to skip an unchanged input.
    friend bool operator==(const Input&, const Input&) = default;
};

// The answers for the views. The defaults below are replaced as soon as a model is constructed, so
// they matter only where a Display is created directly.
struct Display {
    // Layers.
    bool transportShown = false;
    // Hidden once the first frame is on the screen, or once playing has started with no picture
    // awaited, unless loading failed. With playing started and the frame still awaited it is true;
    // when videoShown follows, it turns false.
    bool prerollShown = true;
    bool prerollFailed = false;
    bool topBarShown = true;     // drawn and taking the pointer
    bool topBarIgnored = false;  // hidden from assistive technology
    bool topBarTitleShown = false;
    bool topBarGradientShown = false;
    bool upNextShown = false;
    double upNextFraction = 0;

    // The transport's buttons.
    bool showsPause = false;
    // This string and the two after it follow showsPause and describe what pressing the button
    // will do, not what the player is doing now.
    QString playSymbol;
    QString playLabel;
    QString playHelp;
    double volume = 1;  // the slider's value: 0 while muted
    QString muteSymbol;
    QString muteLabel;
    QString muteHelp;
    QString fullScreenSymbol;
    QString fullScreenLabel;
    QString fullScreenHelp;
    bool audioMenuEnabled = false;
    bool subtitlesMenuEnabled = false;
    QString subtitlesSymbol;
    // The subtitle menu's timing section, while a subtitle track is selected.
    bool subtitleTimingShown = false;
    bool subtitleDelayResettable = false;
    bool episodesButtonShown = false;
    // The rate as the speed button's label when it is not normal; empty shows the symbol.
    QString speedLabel;
    // Set at normal speed too, where speedLabel is empty.
    QString speedValueText;

    // setInput compares field by field instead, because one answer for the whole struct would not
    // tell which signals to send.
    friend bool operator==(const Display&, const Display&) = default;
};

// Depends on its argument alone and keeps no state, so the rules can be exercised without a model
// or an event loop.
Display display(const Input& input);

}  // namespace playerDisplay

class PlayerDisplayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each player session has one")

    Q_PROPERTY(bool transportShown READ transportShown NOTIFY transportShownChanged FINAL)
    Q_PROPERTY(bool prerollShown READ prerollShown NOTIFY prerollShownChanged FINAL)
    Q_PROPERTY(bool prerollFailed READ prerollFailed NOTIFY prerollFailedChanged FINAL)
    Q_PROPERTY(bool topBarShown READ topBarShown NOTIFY topBarShownChanged FINAL)
    Q_PROPERTY(bool topBarIgnored READ topBarIgnored NOTIFY topBarIgnoredChanged FINAL)
    Q_PROPERTY(bool topBarTitleShown READ topBarTitleShown NOTIFY topBarTitleShownChanged FINAL)
    Q_PROPERTY(bool topBarGradientShown READ topBarGradientShown NOTIFY topBarGradientShownChanged FINAL)
    Q_PROPERTY(bool upNextShown READ upNextShown NOTIFY upNextShownChanged FINAL)
    Q_PROPERTY(double upNextFraction READ upNextFraction NOTIFY upNextFractionChanged FINAL)
    Q_PROPERTY(bool showsPause READ showsPause NOTIFY showsPauseChanged FINAL)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playSymbolChanged FINAL)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY playLabelChanged FINAL)
    Q_PROPERTY(QString playHelp READ playHelp NOTIFY playHelpChanged FINAL)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY muteSymbolChanged FINAL)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY muteLabelChanged FINAL)
    Q_PROPERTY(QString muteHelp READ muteHelp NOTIFY muteHelpChanged FINAL)
    Q_PROPERTY(QString fullScreenSymbol READ fullScreenSymbol NOTIFY fullScreenSymbolChanged FINAL)
    Q_PROPERTY(QString fullScreenLabel READ fullScreenLabel NOTIFY fullScreenLabelChanged FINAL)
    Q_PROPERTY(QString fullScreenHelp READ fullScreenHelp NOTIFY fullScreenHelpChanged FINAL)
    Q_PROPERTY(bool audioMenuEnabled READ audioMenuEnabled NOTIFY audioMenuEnabledChanged FINAL)
    Q_PROPERTY(bool subtitlesMenuEnabled READ subtitlesMenuEnabled NOTIFY subtitlesMenuEnabledChanged FINAL)
    Q_PROPERTY(QString subtitlesSymbol READ subtitlesSymbol NOTIFY subtitlesSymbolChanged FINAL)
    Q_PROPERTY(bool subtitleTimingShown READ subtitleTimingShown NOTIFY subtitleTimingShownChanged FINAL)
    Q_PROPERTY(bool subtitleDelayResettable READ subtitleDelayResettable NOTIFY subtitleDelayResettableChanged FINAL)
    Q_PROPERTY(bool episodesButtonShown READ episodesButtonShown NOTIFY episodesButtonShownChanged FINAL)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedLabelChanged FINAL)
    Q_PROPERTY(QString speedValueText READ speedValueText NOTIFY speedValueTextChanged FINAL)

public:
    // A parent, if given, deletes the model along with itself, as usual for a QObject.
    explicit PlayerDisplayModel(QObject* parent = nullptr);

    // This and value() return references into the model, whose contents change with the next
    // setInput; take a copy to compare before and after.
    const playerDisplay::Input& input() const { return m_input; }
    void setInput(const playerDisplay::Input& input);
    const playerDisplay::Display& value() const { return m_display; }

    // The getters from here on return stored fields and compute nothing, so the views see a change
    // only after setInput has written it.
    bool transportShown() const { return m_display.transportShown; }
    bool prerollShown() const { return m_display.prerollShown; }
    bool prerollFailed() const { return m_display.prerollFailed; }
    bool topBarShown() const { return m_display.topBarShown; }
    bool topBarIgnored() const { return m_display.topBarIgnored; }
    bool topBarTitleShown() const { return m_display.topBarTitleShown; }
    bool topBarGradientShown() const { return m_display.topBarGradientShown; }
    bool upNextShown() const { return m_display.upNextShown; }
    double upNextFraction() const { return m_display.upNextFraction; }
    bool showsPause() const { return m_display.showsPause; }
    QString playSymbol() const { return m_display.playSymbol; }
    QString playLabel() const { return m_display.playLabel; }
    QString playHelp() const { return m_display.playHelp; }
    double volume() const { return m_display.volume; }
    QString muteSymbol() const { return m_display.muteSymbol; }
    QString muteLabel() const { return m_display.muteLabel; }
    QString muteHelp() const { return m_display.muteHelp; }
    QString fullScreenSymbol() const { return m_display.fullScreenSymbol; }
    QString fullScreenLabel() const { return m_display.fullScreenLabel; }
    QString fullScreenHelp() const { return m_display.fullScreenHelp; }
    bool audioMenuEnabled() const { return m_display.audioMenuEnabled; }
    bool subtitlesMenuEnabled() const { return m_display.subtitlesMenuEnabled; }
    QString subtitlesSymbol() const { return m_display.subtitlesSymbol; }
    bool subtitleTimingShown() const { return m_display.subtitleTimingShown; }
    bool subtitleDelayResettable() const { return m_display.subtitleDelayResettable; }
    bool episodesButtonShown() const { return m_display.episodesButtonShown; }
    QString speedLabel() const { return m_display.speedLabel; }
    QString speedValueText() const { return m_display.speedValueText; }

Q_SIGNALS:
    // The signals carry no value: a binding that is notified reads its property again. One
    // setInput may send several of them, or none if the new input leads to the same display.
    void transportShownChanged();
    void prerollShownChanged();
    void prerollFailedChanged();
    void topBarShownChanged();
    void topBarIgnoredChanged();
    void topBarTitleShownChanged();
    void topBarGradientShownChanged();
    void upNextShownChanged();
    void upNextFractionChanged();
    void showsPauseChanged();
    void playSymbolChanged();
    void playLabelChanged();
    void playHelpChanged();
    void volumeChanged();
    void muteSymbolChanged();
    void muteLabelChanged();
    void muteHelpChanged();
    void fullScreenSymbolChanged();
    void fullScreenLabelChanged();
    void fullScreenHelpChanged();
    void audioMenuEnabledChanged();
    void subtitlesMenuEnabledChanged();
    void subtitlesSymbolChanged();
    void subtitleTimingShownChanged();
    void subtitleDelayResettableChanged();
    void episodesButtonShownChanged();
    void speedLabelChanged();
    void speedValueTextChanged();

private:
    // Must stay declared before m_display: members are initialized in this order, and the
    // constructor computes the display from this input.
    playerDisplay::Input m_input;
    playerDisplay::Display m_display;
};

}  // namespace pellora::app
