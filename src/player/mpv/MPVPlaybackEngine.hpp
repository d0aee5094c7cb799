#pragma once
// The libmpv-backed player: owns one libmpv handle, configures it through options, observes its
// properties and drains its events on the engine's own strand (entered only from libmpv's wake-up
// callback), publishing them as an event stream and a lock-guarded snapshot. Headless for probing,
// or drawing through a render context that the video item creates; until that exists a load is
// parked and sent when the render context first appears, paused when a pause was asked for since.
//
// Owned by std::shared_ptr. Commands may be called from any thread but a render thread and call
// libmpv directly; `snapshot()` may be read from any thread. The engine itself makes no client call
// on a render thread: the load parked for the render context goes out from its strand.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include "base/Error.hpp"
#include "player/PlaybackEngine.hpp"
#include "player/mpv/MPVEventTranslation.hpp"
#include "player/mpv/MPVLibrary.hpp"
#include "player/mpv/MPVRenderContext.hpp"

namespace pellora::player {

// libmpv needs LC_NUMERIC "C": engines set it before they create a handle; the application calls
// this again after a toolkit has set the locale from the environment.
void ensureNumericCLocale();

class MPVPlaybackEngine final : public PlaybackEngine, public std::enable_shared_from_this<MPVPlaybackEngine> {
public:
    struct Configuration {
        bool headless = false;   // no video output, no render context, no audio output
        bool nullAudio = false;  // audio output "null"
        std::string hwdec = "auto-safe";
        std::int64_t maxCacheBytes = 157286400;
        std::int64_t maxBackBufferBytes = 31457280;
        std::map<std::string, std::string> extraOptions;  // set after all others

        // "key=value,key=value" (PELLORA_MPV_OPTIONS): leading "=" signs of an entry are dropped,
        // the value is everything after the key's first "=", and entries without both a key and a
        // value are skipped; later entries win. Nothing is trimmed.
        static std::map<std::string, std::string> parseExtraOptions(std::string_view text);
        // The player window's configuration: the defaults with PELLORA_MPV_OPTIONS as extra options.
        static Configuration forPlayerWindow();
    };

    // userMessage() is the description: "libmpv unavailable: ..." or "libmpv failed to initialize: ...".
    class EngineError : public base::Error {
    public:
        enum class Kind { libraryUnavailable, initializationFailed };
        static EngineError libraryUnavailable(std::string message);
        static EngineError initializationFailed(std::string message);
        Kind kind() const noexcept { return m_kind; }
        const std::string& message() const noexcept { return m_message; }

    private:
        EngineError(Kind kind, std::string description, std::string message);
        Kind m_kind;
        std::string m_message;
    };

    // Creates and initialises the handle; events are drained on a strand over `executor`. Without a
    // library the process-wide one is used. Throws EngineError.
    static std::shared_ptr<MPVPlaybackEngine> create(asio::any_io_executor executor, Configuration configuration,
                                                     std::optional<MPVLibrary> library = std::nullopt);
    // Over the library `load` gives (waiting for it); its load failure is libraryUnavailable.
    static std::shared_ptr<MPVPlaybackEngine> create(asio::any_io_executor executor, Configuration configuration,
                                                     const MPVLibraryLoad& load);
    ~MPVPlaybackEngine() override;
    MPVPlaybackEngine(const MPVPlaybackEngine&) = delete;
    MPVPlaybackEngine& operator=(const MPVPlaybackEngine&) = delete;

    using PlaybackEngine::load;
    using PlaybackEngine::seekTo;

    base::AsyncQueue<PlaybackEvent>& events() override { return m_events; }
    PlaybackSnapshot snapshot() const override;
    void load(const base::Url& url, std::optional<double> startAt) override;
    void play() override;
    void pause() override;
    void togglePause() override;
    void seekTo(double seconds, bool exact) override;
    void seekBy(double seconds) override;
    void selectAudioTrack(std::optional<std::int64_t> id) override;
    void selectSubtitleTrack(std::optional<std::int64_t> id) override;
    void setVolume(double level) override;
    void setSpeed(double rate) override;
    void stop() override;
    void shutdown() override;
    // libmpv's teardown waits for its threads and frees the render context on its drawer's thread,
    // a fifth of a second or more: it goes on a thread of its own, which finishShutdowns waits for.
    void shutdownWithoutWaiting() override;
    // Waits for every teardown still going on; later ones wait where they are asked for. Called
    // once, before the application and its display go.
    static void finishShutdowns();

    void setMuted(bool muted) override;
    // Written with exactly three decimals.
    void setSubtitleDelay(double seconds) override;
    void setSubtitlesRaised(bool raised) override;
    std::optional<VideoSize> displaySize() const override;
    PlaybackStats stats() const override;
    void screenshot(const std::filesystem::path& file);

    // A property as text; absent once shut down, or when libmpv has no value.
    std::optional<std::string> readProperty(const char* name) const;
    // A property as a C-locale decimal number (the whole text, no leading white space).
    std::optional<double> readNumber(const char* name) const;

    // Displays libmpv may use for hardware decoding (an X11 Display* or a wl_display*).
    struct NativeDisplay {
        void* x11 = nullptr;
        void* wayland = nullptr;
    };
    // Called on a render thread, `owner`, with its OpenGL context current. Creates the render
    // context owned by that thread, keeps it, and has the strand send a parked load. Throws
    // EngineError; a render context made while the engine shuts down is freed again at once.
    std::shared_ptr<MPVRenderContext> makeRenderContext(void* (*getProcAddress)(void*, const char*),
                                                        mpvapi::RenderUpdateFunction update, void* updateContext,
                                                        NativeDisplay display, MPVRenderContext::OwnerThread owner);
    std::shared_ptr<MPVRenderContext> makeRenderContext(void* (*getProcAddress)(void*, const char*),
                                                        mpvapi::RenderUpdateFunction update, void* updateContext) {
        return makeRenderContext(getProcAddress, update, updateContext, NativeDisplay{}, {});
    }
    // The item's teardown: forgets `context` if it is still the engine's current one.
    void releaseRenderContext(const std::shared_ptr<MPVRenderContext>& context);

    const MPVLibrary& api() const noexcept { return m_api; }

private:
    struct WakeupBox {
        std::weak_ptr<MPVPlaybackEngine> engine;
    };

    using EventStream = std::pair<base::AsyncQueue<PlaybackEvent>, base::AsyncQueue<PlaybackEvent>::Producer>;
    MPVPlaybackEngine(asio::any_io_executor executor, MPVLibrary api, bool needsRenderContext);
    MPVPlaybackEngine(asio::any_io_executor executor, MPVLibrary api, bool needsRenderContext, EventStream stream);
    void initialize(const Configuration& configuration);
    // Sets `closed`; false when it was set already.
    bool markClosed();
    // Frees the render context and destroys the handle.
    void tearDown();
    static void wakeup(void* context);
    void drain();
    void yield(std::vector<PlaybackEvent> events);
    void send(const std::vector<std::string>& command);
    void setProperty(const char* name, const std::string& value);
    // On the strand: `context` is in place, so loads go out from now on, the parked one first.
    void startParkedLoad(const std::shared_ptr<MPVRenderContext>& context);
    // While a load is parked, a pause (true), a play (false) or a toggle (none) is kept for it, so
    // that the load, which otherwise plays, goes out paused or playing as last asked; false when
    // no load is parked.
    bool setParkedPause(std::optional<bool> paused);
    // `send` with the handle lock already held.
    void sendLocked(const std::vector<std::string>& command);
    void setPropertyLocked(const char* name, const std::string& value);

    MPVLibrary m_api;
    asio::strand<asio::any_io_executor> m_strand;
    // Guards `m_handle`: shared for every libmpv call, exclusive while shutdown destroys it.
    mutable std::shared_mutex m_handleMutex;
    mpvapi::Handle* m_handle = nullptr;
    mutable std::mutex m_factsMutex;
    mpv::Facts m_facts;
    base::AsyncQueue<PlaybackEvent> m_events;
    base::AsyncQueue<PlaybackEvent>::Producer m_producer;
    std::unique_ptr<WakeupBox> m_wakeupBox;
    // Guards the render context slot and the parked load together, so a load never ends up parked
    // after makeRenderContext has taken the parked command.
    std::mutex m_renderMutex;
    std::shared_ptr<MPVRenderContext> m_renderContext;
    bool m_renderReady = false;   // the strand has taken m_renderContext: loads are sent at once
    bool m_renderClosed = false;  // shutting down: no render context is kept any more
    std::optional<std::vector<std::string>> m_pendingLoad;
    bool m_parkedPause = false;  // the parked load goes out paused
    const bool m_needsRenderContext;
};

// The libmpv engine behind `engine` when it is one (what a video item can draw), else none.
std::shared_ptr<MPVPlaybackEngine> drawableEngine(const std::shared_ptr<PlaybackEngine>& engine);

// The file URL of an absolute path.
base::Url fileURL(const std::filesystem::path& path);

}  // namespace pellora::player
