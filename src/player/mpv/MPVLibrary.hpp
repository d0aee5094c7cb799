#pragma once
// libmpv's entry points, resolved at run time: the application does not link libmpv, it opens the
// library with the dynamic loader and copies this table of function pointers into every engine and
// render context. `MPVLibrary::shared()` is the process-wide table, looked up once: on a thread of
// its own when `preload()` asked for it ahead (the application does so once its first screen is drawn, so no
// click waits for the dynamic loader), else on first use. Immutable; copy and call from any thread.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.hpp"
#include "player/mpv/MPVClientApi.hpp"

namespace pellora::player {

struct MPVLibrary {
    using Handle = mpvapi::Handle;
    using RenderContext = mpvapi::RenderContext;

    unsigned long (*clientAPIVersion)();
    const char* (*errorString)(int error);
    void (*free)(void* data);
    Handle* (*create)();
    int (*initialize)(Handle* handle);
    void (*terminateDestroy)(Handle* handle);
    int (*setOptionString)(Handle* handle, const char* name, const char* value);
    int (*setPropertyString)(Handle* handle, const char* name, const char* value);
    char* (*getPropertyString)(Handle* handle, const char* name);
    int (*commandAsync)(Handle* handle, std::uint64_t replyUserdata, const char** args);
    int (*observeProperty)(Handle* handle, std::uint64_t replyUserdata, const char* name, int format);
    mpvapi::Event* (*waitEvent)(Handle* handle, double timeout);
    void (*setWakeupCallback)(Handle* handle, mpvapi::WakeupFunction callback, void* context);
    int (*requestLogMessages)(Handle* handle, const char* minLevel);
    int (*renderContextCreate)(RenderContext** result, Handle* handle, mpvapi::RenderParam* params);
    void (*renderContextSetUpdateCallback)(RenderContext* context, mpvapi::RenderUpdateFunction callback,
                                           void* callbackContext);
    std::uint64_t (*renderContextUpdate)(RenderContext* context);
    int (*renderContextRender)(RenderContext* context, mpvapi::RenderParam* params);
    void (*renderContextReportSwap)(RenderContext* context);
    void (*renderContextFree)(RenderContext* context);

    // Why the library could not be loaded; userMessage() is the description.
    class LoadError : public base::Error {
    public:
        enum class Kind { notFound, dlopenFailed, missingSymbol };

        static LoadError notFound(std::vector<std::string> candidates);
        static LoadError dlopenFailed(std::string path, std::string message);
        static LoadError missingSymbol(std::string name);

        Kind kind() const noexcept { return m_kind; }
        const std::vector<std::string>& candidates() const noexcept { return m_candidates; }

    private:
        LoadError(Kind kind, std::string description, std::vector<std::string> candidates = {});
        Kind m_kind;
        std::vector<std::string> m_candidates;
    };

    // The file name of libmpv's client API version 2.
    static constexpr std::string_view libraryFileName = "libmpv.so.2";

    // What the candidate list is built from; `current()` reads the process.
    struct SearchContext {
        std::optional<std::string> environment;     // PELLORA_LIBMPV
        std::optional<std::string> executablePath;  // the running program's file
        std::string sourceFile;                     // a source file of src/player/mpv as compiled
        static SearchContext current();
    };

    // The candidates in search order: PELLORA_LIBMPV (a file, or a folder holding libmpv.so.2),
    // <executable's folder>/../lib/pellora/libmpv.so.2, the bare soname (the loader's own search),
    // then <source tree>/Vendor/mpv/lib/libmpv.so.2 for development builds.
    static std::vector<std::string> searchPaths(const SearchContext& context);
    static std::vector<std::string> searchPaths() { return searchPaths(SearchContext::current()); }

    // Opens the first candidate that exists (a given path is the only candidate) and resolves every
    // entry point. A candidate that exists but fails to open is the error; later ones are not tried.
    // Throws LoadError.
    static MPVLibrary load(const std::optional<std::string>& path = std::nullopt);
    static MPVLibrary load(const std::vector<std::string>& candidates);

    // The process-wide library, loaded once; absent when that load failed. Waits for a load that
    // `preload()` started and that has not ended yet.
    static const std::optional<MPVLibrary>& shared();
    // Why the process-wide load failed (its LoadError's description), waiting as `shared()` does;
    // empty when it succeeded.
    static const std::string& sharedFailure();
    // Starts the process-wide load on a thread of its own unless it has started already; returns
    // at once.
    static void preload();

    // True when the library's client API is at least `major.minor`.
    bool clientAPIAtLeast(unsigned long major, unsigned long minor) const;
};

// One load of the library over given candidates on a thread of its own, started when it is made.
// `wait()` may be called from any thread, as often as needed.
class MPVLibraryLoad {
public:
    explicit MPVLibraryLoad(std::vector<std::string> candidates);

    // The library, or the load's LoadError thrown; waits for the load to end.
    const MPVLibrary& wait() const;
    // True once the load has ended, either way.
    bool ended() const;

private:
    std::shared_future<MPVLibrary> m_result;
};

}  // namespace pellora::player
