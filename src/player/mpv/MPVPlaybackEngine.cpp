/*
 * Runs one libmpv handle for playback or headless probing. Commands go to libmpv on the calling
 * thread under a shared hold of the handle lock. Answers come back through the wake-up callback,
 * which posts a drain to the strand; the drain updates the facts and pushes the resulting notices
 * to the event stream. An engine that draws parks its loads until a render context is in place.
 * Shutdown marks the facts closed, frees the render context, then destroys the handle under the
 * exclusive lock. Where locks nest, the handle lock comes first, and the facts and render locks
 * are never held together.
 */
#include "player/mpv/MPVPlaybackEngine.hpp"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <asio/post.hpp>

#include "base/NamedThread.hpp"
#include "base/Numbers.hpp"
#include "player/mpv/MPVRenderContext.hpp"

namespace pellora::player {

namespace {

std::string decimal(double value) { return base::formatShortest(value); }

std::string errorText(const MPVLibrary& api, int code) {
    if (const char* text = api.errorString(code)) return text;
    // Reached when libmpv has no text for the code, so a code of -99 reads "mpv error -99".
    return "mpv error " + std::to_string(code);
}

std::optional<std::int64_t> truncated(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Casting a double outside the 64-bit range is undefined, so the limit sits just inside it
    // (about 9.223e18). Values within it lose their fraction: 1919.7 gives 1919.
    if (*value >= 9.2e18 || *value <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

}  // namespace

// libmpv refuses to create a handle unless LC_NUMERIC is "C", and Qt takes the locale from the
// environment at start. Not thread-safe, but after start-up "C" is the only value ever set.
void ensureNumericCLocale() { std::setlocale(LC_NUMERIC, "C"); }  // NOLINT(concurrency-mt-unsafe)

std::shared_ptr<MPVPlaybackEngine> drawableEngine(const std::shared_ptr<PlaybackEngine>& engine) {
    return std::dynamic_pointer_cast<MPVPlaybackEngine>(engine);
}

base::Url fileURL(const std::filesystem::path& path) {
    base::Url url;
    url.scheme = "file";
    url.host = "";
    // `load` undoes this encoding with decodedPath before the path goes to libmpv.
    url.path = base::percentEncode(path.string(), base::UrlCharset::path);
    return url;
}

// MARK: Configuration and errors

std::map<std::string, std::string> MPVPlaybackEngine::Configuration::parseExtraOptions(std::string_view text) {
    // For "=a=b=c,x,d=" the result is one entry, key "a" with value "b=c": "x" has no equals sign
    // and "d=" has no value. Every comma splits, so a value cannot contain one.
    std::map<std::string, std::string> options;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Leading equals signs name no key; the first "=" after a key splits it from its value.
        const auto start = entry.find_first_not_of('=');
        // An empty entry, as between two commas, also ends up here.
        if (start == std::string_view::npos) continue;
        const auto rest = entry.substr(start);
        const auto equals = rest.find('=');
        if (equals == std::string_view::npos || equals + 1 == rest.size()) continue;
        options[std::string(rest.substr(0, equals))] = std::string(rest.substr(equals + 1));
    }
    return options;
}

MPVPlaybackEngine::Configuration MPVPlaybackEngine::Configuration::forPlayerWindow() {
    Configuration configuration;
    if (const char* text = std::getenv("PELLORA_MPV_OPTIONS")) configuration.extraOptions = parseExtraOptions(text);
    return configuration;
}

MPVPlaybackEngine::EngineError::EngineError(Kind kind, std::string description, std::string message)
    : base::Error(std::move(description)), m_kind(kind), m_message(std::move(message)) {}

MPVPlaybackEngine::EngineError MPVPlaybackEngine::EngineError::libraryUnavailable(std::string message) {
    // `message` is passed by copy, not moved: argument evaluation order is unspecified, so a move
    // could empty it before the longer text is built.
    return EngineError(Kind::libraryUnavailable, "libmpv unavailable: " + message, message);
}

MPVPlaybackEngine::EngineError MPVPlaybackEngine::EngineError::initializationFailed(std::string message) {
    return EngineError(Kind::initializationFailed, "libmpv failed to initialize: " + message, message);
}

// MARK: Creation

MPVPlaybackEngine::MPVPlaybackEngine(asio::any_io_executor executor, MPVLibrary api, bool needsRenderContext)
    : MPVPlaybackEngine(std::move(executor), api, needsRenderContext, base::AsyncQueue<PlaybackEvent>::create()) {}

// The queue and its producer come as a pair from a single create() call, so this second
// constructor receives the pair and moves each half into its member.
MPVPlaybackEngine::MPVPlaybackEngine(asio::any_io_executor executor, MPVLibrary api, bool needsRenderContext,
                                     EventStream stream)
    : m_api(api),
      m_strand(asio::make_strand(executor)),
      m_events(std::move(stream.first)),
      m_producer(std::move(stream.second)),
      m_needsRenderContext(needsRenderContext) {}

std::shared_ptr<MPVPlaybackEngine> MPVPlaybackEngine::create(asio::any_io_executor executor,
                                                             Configuration configuration,
                                                             std::optional<MPVLibrary> library) {
    if (!library) library = MPVLibrary::shared();
    // The load's own reason: a library that is there but cannot be opened is not "not found".
    if (!library) throw EngineError::libraryUnavailable(MPVLibrary::sharedFailure());
    // Plain `new`, because the constructor is private and std::make_shared could not reach it.
    std::shared_ptr<MPVPlaybackEngine> engine(
        new MPVPlaybackEngine(std::move(executor), *library, !configuration.headless));
    // Runs only once a shared_ptr owns the engine, since it hands out weak_from_this(), which
    // would be empty inside the constructor. If it throws, the destructor still runs shutdown,
    // which finds a null handle and destroys nothing.
    engine->initialize(configuration);
    return engine;
}

std::shared_ptr<MPVPlaybackEngine> MPVPlaybackEngine::create(asio::any_io_executor executor,
                                                             Configuration configuration, const MPVLibraryLoad& load) {
    std::optional<MPVLibrary> library;
    try {
        library = load.wait();
    } catch (const MPVLibrary::LoadError& error) {
        // Callers of create then have one error type to handle, whether the library failed to load
        // or libmpv failed to start.
        throw EngineError::libraryUnavailable(error.userMessage());
    }
    return create(std::move(executor), std::move(configuration), library);
}

void MPVPlaybackEngine::initialize(const Configuration& configuration) {
    ensureNumericCLocale();
    m_handle = m_api.create();
    if (m_handle == nullptr) throw EngineError::initializationFailed("mpv_create returned nil");

    const auto option = [this](const char* name, const std::string& value) {
        // The result is not checked, so an option that the loaded libmpv rejects does not stop the
        // start-up. This holds for the extra options too.
        m_api.setOptionString(m_handle, name, value.c_str());
    };
    // These options go in before m_api.initialize, because libmpv reads some of them, such as
    // "config" and "load-scripts", only while it initializes.
    option("config", "no");
    option("load-scripts", "no");
    option("ytdl", "no");
    option("osc", "no");
    // The built-in scripts load whatever "load-scripts" says; the player shows its own statistics.
    option("load-stats-overlay", "no");
    option("load-osd-console", "no");
    option("load-auto-profiles", "no");
    option("osd-level", "0");
    option("input-default-bindings", "no");
    option("input-vo-keyboard", "no");
    option("input-media-keys", "no");
    option("terminal", "no");
    // Keeps the core running with no file loaded; otherwise it would quit before the first load or
    // after a stop.
    option("idle", "yes");
    // At the end of a file libmpv stays on the last frame instead of unloading it.
    option("keep-open", "yes");
    option("save-position-on-quit", "no");
    option("sub-auto", "exact");
    // Cover art in an audio file is not shown as a video track.
    option("audio-display", "no");
    option("force-window", "no");
    option("cache", "yes");
    // The defaults are 150 MiB ahead (157286400 bytes) and 30 MiB behind (31457280 bytes).
    option("demuxer-max-bytes", std::to_string(configuration.maxCacheBytes));
    option("demuxer-max-back-bytes", std::to_string(configuration.maxBackBufferBytes));
    // Matches setVolume, whose 0 to 1 range becomes 0 to 100, so there is no amplification above
    // the normal level.
    option("volume-max", "100");
    option("hwdec", configuration.hwdec);
    // The "libmpv" output draws only through a render context, which is why such an engine holds
    // its loads back until one exists.
    option("vo", configuration.headless ? "null" : "libmpv");
    if (configuration.headless || configuration.nullAudio) {
        option("ao", "null");
    } else {
        // libmpv's own outputs, without SDL after them: SDL only tries the same sound systems again,
        // which took a tenth of a second more of every start where none of them answers.
        option("ao", "pipewire,pulse,alsa,jack");
    }
    // A later setting replaces an earlier one, so these can override anything above, even "vo" or
    // "ao". They are applied in key order, not in the order they were written.
    for (const auto& [name, value] : configuration.extraOptions) option(name.c_str(), value);

    if (const int result = m_api.initialize(m_handle); result < 0) {
        // A handle that failed to initialize must still be destroyed. Setting it to null
        // afterwards keeps tearDown, run by the destructor, from destroying it a second time.
        m_api.terminateDestroy(m_handle);
        m_handle = nullptr;
        throw EngineError::initializationFailed(errorText(m_api, result));
    }
    m_api.requestLogMessages(m_handle, "error");
    for (const auto& property : mpv::kObservedProperties) {
        // All properties share the reply id 0, so a change is told apart by its property name.
        // libmpv also reports each one once at the start, which fills in the first values.
        m_api.observeProperty(m_handle, 0, property.name, property.format);
    }
    // libmpv keeps only a raw pointer to the box, so the box must outlive the callback. The weak
    // pointer inside lets a late wake-up find the engine gone instead of keeping it alive.
    m_wakeupBox = std::make_unique<WakeupBox>(WakeupBox{weak_from_this()});
    m_api.setWakeupCallback(m_handle, &MPVPlaybackEngine::wakeup, m_wakeupBox.get());
    // Events raised while the handle was set up.
    asio::post(m_strand, [weak = weak_from_this()] {
        if (auto engine = weak.lock()) engine->drain();
    });
}

// Does nothing if a shutdown has already begun. Otherwise the whole teardown runs here, on
// whichever thread drops the last reference.
MPVPlaybackEngine::~MPVPlaybackEngine() { shutdown(); }

// MARK: Events

void MPVPlaybackEngine::wakeup(void* context) {
    // On a libmpv thread: no libmpv call here, only a drain handed to the engine's strand.
    auto* box = static_cast<WakeupBox*>(context);
    if (auto engine = box->engine.lock()) {
        // Bound before the post, because the capture empties `engine` and the order in which the
        // two arguments are evaluated is not fixed.
        auto& strand = engine->m_strand;
        // The handler holds a strong reference, so the engine stays alive until its drain has run.
        asio::post(strand, [engine = std::move(engine)] { engine->drain(); });
    }
}

void MPVPlaybackEngine::drain() {
    for (;;) {
        mpv::EventRecord record;
        {
            // Taken anew for each event, so a shutdown waits for one step at most and not for the
            // whole queue.
            std::shared_lock handleLock(m_handleMutex);
            if (m_handle == nullptr) return;
            {
                std::lock_guard lock(m_factsMutex);
                if (m_facts.closed) return;
            }
            // A time-out of 0 polls: an empty queue gives eventNone, which ends the loop until the
            // next wake-up.
            const mpvapi::Event* event = m_api.waitEvent(m_handle, 0);
            if (event == nullptr || event->eventId == mpvapi::eventNone || event->eventId == mpvapi::eventShutdown) {
                return;
            }
            // Decoded while the handle lock is held, because libmpv's event memory is valid only
            // until the next wait or the handle's destruction.
            record = mpv::decode(*event);
        }
        std::lock_guard lock(m_factsMutex);
        // Checked again, since a shutdown may have begun after the handle lock was dropped. With
        // the push under the same lock, no drained event can follow the end of the stream.
        if (m_facts.closed) return;
        yield(mpv::handleEvent(m_facts, record, m_api.errorString));
    }
}

void MPVPlaybackEngine::yield(std::vector<PlaybackEvent> events) {
    // Called with the facts lock held, so notices keep the order in which the facts changed; a push
    // never resumes the consumer inline.
    for (auto& event : events) m_producer.push(std::move(event));
}

PlaybackSnapshot MPVPlaybackEngine::snapshot() const {
    std::lock_guard lock(m_factsMutex);
    return m_facts.snapshot;
}

// MARK: Commands

void MPVPlaybackEngine::sendLocked(const std::vector<std::string>& command) {
    // After shutdown the handle is null and the command is dropped silently.
    if (m_handle == nullptr) return;
    std::vector<const char*> args;
    args.reserve(command.size() + 1);
    for (const auto& arg : command) args.push_back(arg.c_str());
    // libmpv finds the end of the arguments by this null pointer; the reserve above leaves room
    // for it.
    args.push_back(nullptr);
    // Does not wait for the core to run the command, so a failure is not reported to the caller
    // here.
    m_api.commandAsync(m_handle, 0, args.data());
}

void MPVPlaybackEngine::setPropertyLocked(const char* name, const std::string& value) {
    if (m_handle == nullptr) return;
    m_api.setPropertyString(m_handle, name, value.c_str());
}

void MPVPlaybackEngine::send(const std::vector<std::string>& command) {
    std::shared_lock lock(m_handleMutex);
    sendLocked(command);
}

void MPVPlaybackEngine::setProperty(const char* name, const std::string& value) {
    std::shared_lock lock(m_handleMutex);
    setPropertyLocked(name, value);
}

void MPVPlaybackEngine::load(const base::Url& url, std::optional<double> startAt) {
    // A local file goes to libmpv as a plain path, other URLs as their text.
    const std::string target = url.lowercaseScheme() == "file" ? url.decodedPath() : url.toString();
    {
        std::lock_guard lock(m_factsMutex);
        // Cleared before the command goes out, so this reset cannot wipe anything the new file
        // reports.
        m_facts.hasFile = true;
        m_facts.fileLoaded = false;
        m_facts.eof = false;
        m_facts.failure.reset();
        m_facts.lastErrorLog.reset();
        m_facts.snapshot.position = 0;
        m_facts.snapshot.duration.reset();
        m_facts.snapshot.bufferedAhead.reset();
        // Below any playable position, so position 0 of the new file still differs from the last
        // one emitted.
        m_facts.lastEmittedPosition = -1;
        if (auto state = mpv::deriveState(m_facts)) yield({std::move(*state)});
    }
    std::vector<std::string> command{"loadfile", target, "replace"};
    // Zero, negative and NaN starts add no option. A start of 90.5 gives "loadfile", target,
    // "replace", "-1", "start=90.5" on client API 2.3 or later, and the same without "-1" before
    // that.
    if (startAt && *startAt > 0) {
        // The playlist index argument came with client API 2.3 (mpv 0.38); older libmpv reads
        // "-1" as the options and fails the whole command.
        if (m_api.clientAPIAtLeast(2, 3)) command.emplace_back("-1");
        command.push_back("start=" + decimal(*startAt));
    }
    // Both locks are held from the check to the send or the parking, so startParkedLoad runs
    // either wholly before, and the load is sent, or wholly after, and finds it parked.
    std::shared_lock handleLock(m_handleMutex);
    std::lock_guard renderLock(m_renderMutex);
    if (m_needsRenderContext && !m_renderReady) {
        // Replaces a load parked earlier: only the newest one is ever sent.
        m_pendingLoad = std::move(command);
        m_parkedPause = false;
        return;
    }
    sendLocked(command);
    // libmpv keeps "pause" from one file to the next, so without this a load made after a pause
    // would start paused.
    setPropertyLocked("pause", "no");
}

bool MPVPlaybackEngine::setParkedPause(std::optional<bool> paused) {
    std::lock_guard renderLock(m_renderMutex);
    if (!m_pendingLoad) return false;
    // No value flips the flag: after a fresh load, one toggle makes it true and a second makes it
    // false again.
    m_parkedPause = paused.value_or(!m_parkedPause);
    return true;
}

void MPVPlaybackEngine::play() {
    if (!setParkedPause(false)) setProperty("pause", "no");
}
void MPVPlaybackEngine::pause() {
    if (!setParkedPause(true)) setProperty("pause", "yes");
}
void MPVPlaybackEngine::togglePause() {
    // libmpv flips its own current value, so the toggle does not depend on the snapshot, which can
    // lag behind.
    if (!setParkedPause(std::nullopt)) send({"cycle", "pause"});
}

void MPVPlaybackEngine::seekTo(double seconds, bool exact) {
    // The lower bound matters because libmpv counts a negative absolute time from the end of the
    // file. A keyframe seek is quicker but may land away from the asked time.
    send({"seek", decimal(std::max(seconds, 0.0)), exact ? "absolute+exact" : "absolute+keyframes"});
}

void MPVPlaybackEngine::seekBy(double seconds) { send({"seek", decimal(seconds), "relative+exact"}); }

void MPVPlaybackEngine::selectAudioTrack(std::optional<std::int64_t> id) {
    // "no" turns the track type off; the same goes for "sid" below.
    setProperty("aid", id ? std::to_string(*id) : "no");
}

void MPVPlaybackEngine::selectSubtitleTrack(std::optional<std::int64_t> id) {
    setProperty("sid", id ? std::to_string(*id) : "no");
}

void MPVPlaybackEngine::setVolume(double level) {
    // std::clamp would let NaN through, so it is turned into silence first. A level of 0.5 is sent
    // as 50 and 1.7 as 100.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    setProperty("volume", decimal(clamped * 100));
}

void MPVPlaybackEngine::setSpeed(double rate) {
    // NaN falls to the slowest rate; a rate of 10 becomes 4.
    const double clamped = std::isnan(rate) ? 0.25 : std::clamp(rate, 0.25, 4.0);
    setProperty("speed", decimal(clamped));
}

void MPVPlaybackEngine::setMuted(bool muted) { setProperty("mute", muted ? "yes" : "no"); }

void MPVPlaybackEngine::setSubtitleDelay(double seconds) { setProperty("sub-delay", base::formatFixed(seconds, 3)); }

// libmpv's "sub-pos" is a percentage of the picture height: 100 is the usual place at the bottom,
// 76 lifts the text by about a quarter.
void MPVPlaybackEngine::setSubtitlesRaised(bool raised) { setProperty("sub-pos", raised ? "76" : "100"); }

void MPVPlaybackEngine::screenshot(const std::filesystem::path& file) {
    // "video" saves the picture without subtitles or on-screen display.
    send({"screenshot-to-file", file.string(), "video"});
}

void MPVPlaybackEngine::stop() {
    {
        std::lock_guard renderLock(m_renderMutex);
        // Dropped first, or a render context appearing later would start the file that was just
        // stopped.
        m_pendingLoad.reset();
    }
    send({"stop"});
    std::lock_guard lock(m_factsMutex);
    // The snapshot shows the stop at once, without waiting for libmpv to report it.
    m_facts.hasFile = false;
    m_facts.fileLoaded = false;
    m_facts.eof = false;
    m_facts.failure.reset();
    m_facts.snapshot.position = 0;
    m_facts.snapshot.duration.reset();
    if (auto state = mpv::deriveState(m_facts)) yield({std::move(*state)});
}

bool MPVPlaybackEngine::markClosed() {
    std::lock_guard lock(m_factsMutex);
    // Test and set share one lock, so of several threads shutting down at once exactly one gets
    // true and does the teardown.
    if (m_facts.closed) return false;
    m_facts.closed = true;
    return true;
}

void MPVPlaybackEngine::shutdown() {
    // A second call returns at once, even while the first is still tearing down.
    if (!markClosed()) return;
    tearDown();
    m_producer.finish();
}

namespace {

// The teardowns going on, each on a thread of its own. Once finished, none is started: the caller
// tears down in place.
class Teardowns {
public:
    bool start(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        if (m_finished) return false;
        // Joins threads that have ended, so the list does not grow with each closed engine. `done`
        // is the last thing a thread sets, so these joins hardly wait even though the lock is
        // held.
        std::erase_if(m_running, [](Running& teardown) {
            if (!teardown.done->load()) return false;
            teardown.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread = base::startNamedThread("pellora.mpv-end", [work = std::move(work), done] {
            work();
            done->store(true);
        });
        m_running.push_back({std::move(thread), std::move(done)});
        return true;
    }

    void finish() {
        std::vector<Running> running;
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            // The list is taken out and joined without the lock, so a start() arriving meanwhile
            // gets its false at once instead of waiting for every thread.
            running = std::exchange(m_running, {});
        }
        for (auto& teardown : running) teardown.thread.join();
    }

private:
    struct Running {
        std::thread thread;
        // Shared between the thread and its entry, since entries move within the vector while the
        // thread runs.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_mutex;
    std::vector<Running> m_running;
    bool m_finished = false;
};

Teardowns& teardowns() {
    // finishShutdowns has to run before the process exits: destroying this object with a thread
    // not yet joined would call std::terminate.
    static Teardowns shared;
    return shared;
}

}  // namespace

void MPVPlaybackEngine::shutdownWithoutWaiting() {
    if (!markClosed()) return;
    // The strong reference keeps the engine alive through the teardown, even if the caller drops
    // its own at once. It also means the engine must be owned by a shared_ptr here, so the
    // destructor cannot use this path.
    const bool started = teardowns().start([self = shared_from_this()]() mutable {
        self->tearDown();
        // The engine itself goes where its events were drained.
        auto strand = self->m_strand;
        asio::post(strand, [gone = std::move(self)] {});
    });
    if (!started) tearDown();
    // The event stream ends now; its consumer does not wait for the thread to finish.
    m_producer.finish();
}

void MPVPlaybackEngine::finishShutdowns() { teardowns().finish(); }

void MPVPlaybackEngine::tearDown() {
    // The render context goes first, with no lock of the engine held: it is freed on its render
    // thread, which may have to finish a frame first. From here on none is kept: one being made
    // now is freed by its maker, on its own thread, before the handle below can go.
    std::shared_ptr<MPVRenderContext> context;
    {
        std::lock_guard renderLock(m_renderMutex);
        // Set in the same locked step that empties the slot, so a context being made is either
        // found here or sees the flag and is freed by makeRenderContext.
        m_renderClosed = true;
        m_renderReady = false;
        context = std::exchange(m_renderContext, nullptr);
        m_pendingLoad.reset();
    }
    if (context) context->free();
    {
        // Waits for a drain step, a command or a render context's creation that is inside libmpv
        // right now; later ones see `closed` and return at once. The strand itself is never waited
        // on, so a shutdown from a drain or with the executor stopped cannot deadlock.
        std::unique_lock handleLock(m_handleMutex);
        if (m_handle != nullptr) {
            // The callback goes first, then the handle, and the box it points to last, so libmpv
            // never holds a pointer to a freed box.
            m_api.setWakeupCallback(m_handle, nullptr, nullptr);
            m_api.terminateDestroy(m_handle);
            m_handle = nullptr;
        }
        m_wakeupBox.reset();
    }
}

// MARK: Reads

std::optional<std::string> MPVPlaybackEngine::readProperty(const char* name) const {
    // Held for the whole read, so the handle cannot be destroyed between the check and the call.
    std::shared_lock handleLock(m_handleMutex);
    {
        std::lock_guard lock(m_factsMutex);
        if (m_facts.closed) return std::nullopt;
    }
    if (m_handle == nullptr) return std::nullopt;
    char* text = m_api.getPropertyString(m_handle, name);
    if (text == nullptr) return std::nullopt;
    // Copied before the release: the text belongs to libmpv and must go back through its own free.
    std::string value(text);
    m_api.free(text);
    return value;
}

std::optional<double> MPVPlaybackEngine::readNumber(const char* name) const {
    const auto text = readProperty(name);
    if (!text) return std::nullopt;
    return base::parseDouble(*text);
}

std::optional<VideoSize> MPVPlaybackEngine::displaySize() const {
    const auto width = readNumber("video-params/dw");
    const auto height = readNumber("video-params/dh");
    // Written as !(x > 0) so that NaN is refused as well. These are sizes after aspect correction:
    // a 720x576 picture shown at 16:9 gives 1024x576, while stats() reports the stored 720x576.
    if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
    return VideoSize{*width, *height};
}

PlaybackStats MPVPlaybackEngine::stats() const {
    const auto text = [this](const char* name) -> std::optional<std::string> {
        // Every value is a separate read with its own locking, so one set of statistics can span
        // slightly different moments. Empty text counts as no value.
        auto value = readProperty(name);
        if (value && value->empty()) return std::nullopt;
        return value;
    };
    PlaybackStats stats;
    stats.videoWidth = truncated(readNumber("video-params/w"));
    stats.videoHeight = truncated(readNumber("video-params/h"));
    stats.videoFormat = text("video-format");
    stats.hwdec = text("hwdec-current");
    stats.videoBitrate = readNumber("video-bitrate");
    stats.audioBitrate = readNumber("audio-bitrate");
    stats.audioCodec = text("audio-codec-name");
    stats.framesPerSecond = readNumber("estimated-vf-fps");
    // The estimate is measured from frames already played, so it may be absent early on; the rate
    // stated by the file stands in for it.
    if (!stats.framesPerSecond) stats.framesPerSecond = readNumber("container-fps");
    stats.droppedFrames = truncated(readNumber("frame-drop-count")).value_or(0);
    stats.decoderDroppedFrames = truncated(readNumber("decoder-frame-drop-count")).value_or(0);
    std::string color;
    // Both present give text such as "bt.709 / bt.1886"; with only one there is no separator.
    for (const char* name : {"video-params/primaries", "video-params/gamma"}) {
        if (auto part = text(name)) {
            if (!color.empty()) color += " / ";
            color += *part;
        }
    }
    if (!color.empty()) stats.colorSummary = std::move(color);
    return stats;
}

// MARK: Render context

std::shared_ptr<MPVRenderContext> MPVPlaybackEngine::makeRenderContext(void* (*getProcAddress)(void*, const char*),
                                                                       mpvapi::RenderUpdateFunction update,
                                                                       void* updateContext, NativeDisplay display,
                                                                       MPVRenderContext::OwnerThread owner) {
    // Held until the return, so a shutdown cannot destroy the handle while libmpv builds a context
    // on it.
    std::shared_lock handleLock(m_handleMutex);
    if (m_handle == nullptr) throw EngineError::initializationFailed("engine is shut down");
    // Its owner is known before libmpv's context exists, so no free can ever run elsewhere.
    auto context = std::make_shared<MPVRenderContext>(m_api, std::move(owner));

    char apiType[] = "opengl";
    mpvapi::OpenGLInitParams init{getProcAddress, nullptr};
    std::vector<mpvapi::RenderParam> params{
        {mpvapi::renderParamApiType, apiType},
        {mpvapi::renderParamOpenGLInitParams, &init},
    };
    if (display.x11 != nullptr) params.push_back({mpvapi::renderParamX11Display, display.x11});
    if (display.wayland != nullptr) params.push_back({mpvapi::renderParamWaylandDisplay, display.wayland});
    // libmpv reads the parameters up to this entry, so it must stay last, after the optional
    // displays.
    params.push_back({mpvapi::renderParamInvalid, nullptr});

    mpvapi::RenderContext* native = nullptr;
    const int result = m_api.renderContextCreate(&native, m_handle, params.data());
    if (result < 0 || native == nullptr) {
        // `context` has adopted nothing yet, so there is no libmpv context to free on this path.
        throw EngineError::initializationFailed("render context: " + errorText(m_api, result));
    }
    context->adopt(native, update, updateContext);

    bool closed = false;
    {
        std::lock_guard renderLock(m_renderMutex);
        closed = m_renderClosed;
        if (!closed) {
            m_renderContext = context;
            // Also when it replaces an earlier context: loads are parked again until the strand
            // has taken the new one.
            m_renderReady = false;
        }
    }
    if (closed) {
        // This is the owner's thread, with its OpenGL context current.
        context->free();
        throw EngineError::initializationFailed("engine is shut down");
    }
    // A render thread makes no client call (libmpv's render API forbids it): the strand sends
    // the parked load, and any load until then is parked in its place.
    asio::post(m_strand, [weak = weak_from_this(), context] {
        if (auto engine = weak.lock()) engine->startParkedLoad(context);
    });
    return context;
}

void MPVPlaybackEngine::startParkedLoad(const std::shared_ptr<MPVRenderContext>& context) {
    std::shared_lock handleLock(m_handleMutex);
    std::lock_guard renderLock(m_renderMutex);
    // Skips a context that was replaced or released after the post, and one that the strand has
    // already taken.
    if (m_renderContext != context || m_renderReady) return;
    m_renderReady = true;
    // Emptied as it is taken, so a later render context does not start the same file again.
    if (auto parked = std::exchange(m_pendingLoad, std::nullopt)) {
        sendLocked(*parked);
        setPropertyLocked("pause", m_parkedPause ? "yes" : "no");
    }
}

void MPVPlaybackEngine::releaseRenderContext(const std::shared_ptr<MPVRenderContext>& context) {
    std::lock_guard renderLock(m_renderMutex);
    // An item closing late may hold an older context; it must not remove the newer one that
    // replaced it.
    if (m_renderContext != context) return;
    m_renderContext.reset();
    // Loads are parked again until another render context is made. One already playing is not
    // touched here.
    m_renderReady = false;
}

}  // namespace pellora::player
