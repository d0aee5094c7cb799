#pragma once
// One play request while the player window shows it: creates and owns the video engine and its view
// model, resolves and loads the source, follows the preparation statuses, turns the engine's events
// into the player's state (started, failed, finished, up-next), runs the controls' auto-hide, the
// heads-up messages, the statistics refresh and the keyboard, keeps the display awake while playing,
// feeds Now Playing, and reports positions, the end, the next episode, retries and the close to the
// requester. The views read its properties (each notifies only on a real change) and call its
// operations; it draws nothing.
//
// Main thread only. Owned by std::shared_ptr (the window controller); its tasks and timers hold it
// weakly and end when it closes. Timed work goes through the injected scheduler.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "app/player/PlayerDisplayModel.hpp"
#include "app/player/PlayerRequest.hpp"
#include "base/Preferences.hpp"
#include "base/async/Task.hpp"
#include "player/PlaybackEngine.hpp"
#include "player/PlaybackViewModel.hpp"
#include "ui/Scheduler.hpp"
#include "ui/player/PlayerDisplayValues.hpp"

namespace pellora::player {
class MPVFrameProducer;
}

namespace pellora::app {

class DisplaySleepAssertion;
class MprisService;
class NowPlayingBridge;
struct NowPlayingSubject;

// Makes the engine of one player session; throws when no engine can be created.
using PlayerEngineFactory = std::function<std::shared_ptr<player::PlaybackEngine>()>;

// What a session needs of the application, injected so tests run on fakes and virtual time.
struct PlayerEnvironment {
    PlayerEngineFactory makeEngine;
    // Where `makeEngine` runs. The application's is a thread of its own: loading libmpv and
    // starting it take the main thread nowhere, so the window and its first frame are made
    // meanwhile. None runs it at once, inside `PlayerSession::create` (the fakes' way).
    asio::any_io_executor engineExecutor;
    std::shared_ptr<ui::Scheduler> scheduler;
    std::shared_ptr<base::Preferences> preferences;
    // Now Playing; none publishes nothing.
    MprisService* nowPlaying = nullptr;
    // The bus of the display-sleep inhibition; a disconnected one holds nothing.
    std::function<std::unique_ptr<DisplaySleepAssertion>()> makeSleepAssertion;
    // A screen reader is running: the controls then never hide by themselves.
    std::function<bool()> screenReaderActive;

    // The application's: libmpv engines, Qt timers, the standard preferences, the process's MPRIS
    // service and the session bus.
    static PlayerEnvironment standard();
};

class PlayerSession final : public QObject, public std::enable_shared_from_this<PlayerSession> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by the player presenter")

    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT FINAL)
    // The title's artwork, read only while `hasArtwork` holds.
    Q_PROPERTY(bool hasArtwork READ hasArtwork CONSTANT FINAL)
    Q_PROPERTY(pellora::ui::ArtworkValue artwork READ artworkValue CONSTANT FINAL)
    // The engine draws a picture (the scripted one draws none).
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY engineChanged FINAL)
    // Whether Retry can help: not without an engine.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY engineChanged FINAL)
    Q_PROPERTY(QVariant failureMessage READ failureMessageValue NOTIFY failureMessageChanged FINAL)
    Q_PROPERTY(bool hasStartedPlaying READ hasStartedPlaying NOTIFY hasStartedPlayingChanged FINAL)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged FINAL)
    // The heads-up message, read only while `hasHud` holds.
    Q_PROPERTY(bool hasHud READ hasHud NOTIFY hudChanged FINAL)
    Q_PROPERTY(pellora::ui::PlayerHudValue hud READ hudValue NOTIFY hudChanged FINAL)
    Q_PROPERTY(bool showStats READ showStats WRITE setShowStats NOTIFY showStatsChanged FINAL)
    // [{label, value}] for the statistics panel.
    Q_PROPERTY(QVariantList statsLines READ statsLinesValue NOTIFY statsLinesChanged FINAL)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged FINAL)
    Q_PROPERTY(double subtitleDelay READ subtitleDelay NOTIFY subtitleDelayChanged FINAL)
    // "Timing: +0.1 s": the subtitle menu's line of the delay.
    Q_PROPERTY(QString subtitleTimingLabel READ subtitleTimingLabel NOTIFY subtitleDelayChanged FINAL)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged FINAL)
    Q_PROPERTY(bool upNextVisible READ upNextVisible NOTIFY upNextVisibleChanged FINAL)
    Q_PROPERTY(int upNextSeconds READ upNextSeconds NOTIFY upNextSecondsChanged FINAL)
    // The next episode, read only while `hasNextEpisode` holds.
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode CONSTANT FINAL)
    Q_PROPERTY(pellora::ui::PlayerEpisodeValue nextEpisode READ nextEpisodeValue CONSTANT FINAL)
    // [PlayerEpisodeValue]
    Q_PROPERTY(QVariantList episodes READ episodesValue CONSTANT FINAL)
    // The buffering line, read only while `hasBufferingLine` holds.
    Q_PROPERTY(bool hasBufferingLine READ hasBufferingLine NOTIFY statusLinesChanged FINAL)
    Q_PROPERTY(QString bufferingLine READ bufferingLineValue NOTIFY statusLinesChanged FINAL)
    Q_PROPERTY(QString prerollLine READ prerollLine NOTIFY statusLinesChanged FINAL)
    // Which layers show and what the transport's buttons say.
    Q_PROPERTY(pellora::app::PlayerDisplayModel* display READ display CONSTANT FINAL)

    // The transport's view of the engine's snapshot.
    Q_PROPERTY(double position READ position NOTIFY positionChanged FINAL)
    Q_PROPERTY(QVariant duration READ durationValue NOTIFY durationChanged FINAL)
    Q_PROPERTY(QVariant bufferedAhead READ bufferedAheadValue NOTIFY bufferedAheadChanged FINAL)
    Q_PROPERTY(bool canSeek READ canSeek NOTIFY canSeekChanged FINAL)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged FINAL)
    // [PlayerSpeedOption]
    Q_PROPERTY(QVariantList speedOptions READ speedOptionsValue CONSTANT FINAL)
    // The row of `speedOptions` shown as chosen, −1 for none.
    Q_PROPERTY(int chosenSpeedIndex READ chosenSpeedIndexValue NOTIFY speedChanged FINAL)
    // [PlayerTrackValue]
    Q_PROPERTY(QVariantList audioTracks READ audioTracksValue NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracksValue NOTIFY tracksChanged FINAL)
    // The chosen tracks' ids, each read only when its `has…` flag holds.
    Q_PROPERTY(bool hasSelectedAudioTrack READ hasSelectedAudioTrack NOTIFY tracksChanged FINAL)
    Q_PROPERTY(int selectedAudioTrack READ selectedAudioTrackValue NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool hasSelectedSubtitleTrack READ hasSelectedSubtitleTrack NOTIFY tracksChanged FINAL)
    Q_PROPERTY(int selectedSubtitleTrack READ selectedSubtitleTrackValue NOTIFY tracksChanged FINAL)

public:
    struct Hud {
        QUuid id;
        QString text;
        std::optional<QString> symbol;
        friend bool operator==(const Hud&, const Hud&) = default;
    };

    // Creates the engine (or starts making it where the environment says), attaches Now Playing and
    // starts the status loop and the load at once. What is asked of an engine still being made is
    // kept and handed to it, in order, once it is there and has been given the load.
    static std::shared_ptr<PlayerSession> create(PlayerRequest request, PlayerEnvironment environment);
    ~PlayerSession() override;

    const QUuid& id() const { return m_id; }
    const PlayerRequest& request() const { return m_request; }
    const std::shared_ptr<player::PlaybackEngine>& engine() const { return m_engine; }
    // What draws the engine's video, made with the engine (or before it, for an engine made
    // elsewhere, which is handed to it there) so that a load it parks until it can draw starts
    // before the window is shown; the video view takes it over. None for an engine that draws
    // nothing, or without OpenGL.
    const std::shared_ptr<player::MPVFrameProducer>& producer() const { return m_producer; }
    const std::shared_ptr<player::PlaybackViewModel>& model() const { return m_model; }
    // The engine's current snapshot, or an empty one without a view model.
    const player::PlaybackSnapshot& snapshot() const;

    // The window's callbacks; each does nothing until the window controller installs it.
    std::function<void()> toggleFullScreenHandler;
    std::function<void()> requestCloseHandler;
    std::function<void(bool visible)> controlsVisibilityChanged;
    std::function<void(QSizeF size)> videoSizeKnown;

    // Lifecycle and events.
    void handle(const player::PlaybackEvent& event);
    void reportPosition(bool force, std::optional<double> position = std::nullopt);
    std::optional<ui::PlayerEpisode> nextEpisode() const;
    Q_INVOKABLE void playNextNow();
    Q_INVOKABLE void cancelUpNext();
    Q_INVOKABLE void retry();
    void close(bool notify);
    bool isClosed() const { return m_isClosed; }

    // Controls.
    Q_INVOKABLE void showControls(bool autoHide);
    Q_INVOKABLE void scheduleHide();
    bool canAutoHide() const;
    void showHUD(const QString& text, std::optional<QString> symbol);
    // `key` is a Qt::Key; `text` the characters the key typed. True when the key was consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    Q_INVOKABLE void seekBy(double seconds);
    bool canSeek() const;
    Q_INVOKABLE void setVolume(double volume, bool showHUD);
    void adjustVolume(double delta);
    Q_INVOKABLE void setMuted(bool muted, bool showHUD);
    Q_INVOKABLE void setSpeed(double rate);
    Q_INVOKABLE void adjustSubtitleDelay(double step);
    void cycleAudio();
    void cycleSubtitles();
    std::optional<QString> bufferingLine() const;
    QString prerollLine() const;

    // What the views do.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void requestClose();
    // The scrubber's commit: an exact seek, a forced report and Now Playing.
    Q_INVOKABLE void scrubTo(double seconds);
    Q_INVOKABLE void setScrubbing(bool scrubbing);
    Q_INVOKABLE void setHoveringControls(bool hovering);
    // A menu or popover over the player opened or closed; the depth never goes below 0.
    Q_INVOKABLE void menuOpened();
    Q_INVOKABLE void menuClosed();
    // -1 selects none.
    Q_INVOKABLE void chooseAudioTrack(int id);
    Q_INVOKABLE void chooseSubtitleTrack(int id);
    // An entry of the episode strip, by index.
    Q_INVOKABLE void chooseEpisode(int index);

    // Read by the views, the window controller and Now Playing.
    QString title() const { return m_request.title; }
    QString subtitle() const { return m_request.subtitle; }
    bool hasEngine() const { return m_engine != nullptr; }
    // The engine is being made elsewhere and has not arrived yet.
    bool isStartingEngine() const { return m_engineStarting; }
    bool hasVideo() const;
    bool canRetry() const;
    const std::optional<QString>& failureMessage() const { return m_failureMessage; }
    const std::optional<ui::PlayerBufferingStatus>& pipelineStatus() const { return m_pipelineStatus; }
    bool hasStartedPlaying() const { return m_hasStartedPlaying; }
    // The video view drew the first decoded frame of the current load.
    void videoFrameShown();
    bool controlsVisible() const { return m_controlsVisible; }
    const std::optional<Hud>& hud() const { return m_hud; }
    bool showStats() const { return m_showStats; }
    void setShowStats(bool show);
    const player::PlaybackStats& stats() const { return m_stats; }
    bool isMuted() const { return m_isMuted; }
    double subtitleDelay() const { return m_subtitleDelay; }
    QString subtitleDelayLabel() const;
    QString subtitleTimingLabel() const;
    bool isFullScreen() const { return m_isFullScreen; }
    // Only the window controller sets it, mirroring the window.
    void setFullScreen(bool fullScreen);
    bool upNextVisible() const { return m_upNextVisible; }
    int upNextSeconds() const { return m_upNextSeconds; }
    int menuDepth() const { return m_menuDepth; }
    double position() const { return snapshot().position; }
    double speed() const { return snapshot().speed; }
    PlayerDisplayModel* display() const { return m_display.get(); }

    // The Now Playing bridge of this session.
    NowPlayingBridge* nowPlaying() const { return m_nowPlaying.get(); }
    const DisplaySleepAssertion* sleepAssertion() const { return m_sleepAssertion.get(); }

Q_SIGNALS:
    void engineChanged();
    void failureMessageChanged();
    void hasStartedPlayingChanged();
    void controlsVisibleChanged();
    void hudChanged();
    void showStatsChanged();
    void statsLinesChanged();
    void isMutedChanged();
    void subtitleDelayChanged();
    void isFullScreenChanged();
    void upNextVisibleChanged();
    void upNextSecondsChanged();
    void statusLinesChanged();
    void positionChanged();
    void durationChanged();
    void bufferedAheadChanged();
    void canSeekChanged();
    void speedChanged();
    void tracksChanged();

private:
    PlayerSession(PlayerRequest request, PlayerEnvironment environment);
    static asio::awaitable<void> runLoad(std::weak_ptr<PlayerSession> weak,
                                         std::shared_ptr<player::PlaybackEngine> engine, PlayerSource source,
                                         double startPosition);
    static asio::awaitable<void> runStatus(std::weak_ptr<PlayerSession> weak, std::shared_ptr<PlayerStatusFeed> feed);
    void start();
    // Runs `makeEngine` on the environment's executor; the engine (or its failure) comes back to
    // the main thread, where a closed or gone session shuts it down without waiting.
    void startEngineElsewhere();
    // Takes the engine made, or shows why there is none. A `prepared` one has had its subtitles
    // raised and the saved volume set where it was made.
    void takeEngine(std::shared_ptr<player::PlaybackEngine> engine, std::exception_ptr failure, bool prepared);
    // `command` on the engine now, or once it has arrived while it is being made.
    void withEngine(std::function<void(player::PlaybackEngine&)> command);
    void startLoad();
    void startStatusTask();
    void reportVideoSizeOnce();
    void finish();
    void updateUpNext(double position);
    void updateStatsTask();
    void refreshStats();
    void snapshotChanged(player::SnapshotField field);
    void updateNowPlaying(std::optional<double> position = std::nullopt);
    // What the media controls show of this session, and its answers to their commands.
    NowPlayingSubject nowPlayingSubject();

    void setFailureMessage(std::optional<QString> message);
    void setPipelineStatus(std::optional<ui::PlayerBufferingStatus> status);
    void setHasStartedPlaying(bool started);
    void setControlsVisible(bool visible);
    void setHud(std::optional<Hud> hud);
    void setStats(const player::PlaybackStats& stats);
    void setUpNextVisible(bool visible);
    void setUpNextSeconds(int seconds);
    void emitDerived();
    void refreshDisplay();

    bool hasArtwork() const { return m_request.artwork.has_value(); }
    ui::ArtworkValue artworkValue() const;
    QVariant failureMessageValue() const;
    bool hasHud() const { return m_hud.has_value(); }
    ui::PlayerHudValue hudValue() const;
    QVariantList statsLinesValue() const;
    bool hasNextEpisode() const { return nextEpisode().has_value(); }
    ui::PlayerEpisodeValue nextEpisodeValue() const;
    QVariantList episodesValue() const;
    bool hasBufferingLine() const { return bufferingLine().has_value(); }
    QString bufferingLineValue() const;
    QVariant durationValue() const;
    QVariant bufferedAheadValue() const;
    QVariantList speedOptionsValue() const;
    int chosenSpeedIndexValue() const;
    QVariantList audioTracksValue() const;
    QVariantList subtitleTracksValue() const;
    bool hasSelectedAudioTrack() const;
    int selectedAudioTrackValue() const;
    bool hasSelectedSubtitleTrack() const;
    int selectedSubtitleTrackValue() const;

    const QUuid m_id;
    const PlayerRequest m_request;
    PlayerEnvironment m_environment;
    std::shared_ptr<player::PlaybackEngine> m_engine;
    std::shared_ptr<player::MPVFrameProducer> m_producer;
    std::shared_ptr<player::PlaybackViewModel> m_model;
    bool m_engineStarting = false;
    // Raised when the session closes while its engine is being made.
    std::shared_ptr<std::atomic<bool>> m_engineCancelled;
    // What was asked of the engine while it was being made, in order.
    std::vector<std::function<void(player::PlaybackEngine&)>> m_pendingCommands;
    std::optional<QString> m_failureMessage;
    std::optional<ui::PlayerBufferingStatus> m_pipelineStatus;
    bool m_hasStartedPlaying = false;
    bool m_videoShown = false;
    // This load's file has a video the engine draws.
    bool m_videoExpected = false;
    bool m_controlsVisible = true;
    std::optional<Hud> m_hud;
    bool m_showStats = false;
    player::PlaybackStats m_stats;
    bool m_isMuted = false;
    double m_subtitleDelay = 0;
    bool m_isFullScreen = false;
    bool m_upNextVisible = false;
    int m_upNextSeconds = 0;
    bool m_upNextCancelled = false;
    bool m_didReportVideoSize = false;
    bool m_isScrubbing = false;
    bool m_isHoveringControls = false;
    int m_menuDepth = 0;
    ui::ScheduledAction m_hideTask;
    ui::ScheduledAction m_hudTask;
    ui::ScheduledAction m_statsTask;
    base::Task<void> m_loadTask;
    base::Task<void> m_statusTask;
    double m_lastReportedPosition = -10;
    bool m_didFinish = false;
    bool m_isClosed = false;
    std::unique_ptr<DisplaySleepAssertion> m_sleepAssertion;
    std::unique_ptr<NowPlayingBridge> m_nowPlaying;
    std::unique_ptr<PlayerDisplayModel> m_display;
    // Derived values last announced, so their signals fire only on change.
    bool m_lastCanSeek = false;
    std::optional<QString> m_lastBufferingLine;
    QString m_lastPrerollLine;
};

}  // namespace pellora::app
