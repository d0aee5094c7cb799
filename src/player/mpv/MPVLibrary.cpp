/*
 * Builds an ordered list of places where libmpv may be, opens the first one that exists with the
 * dynamic loader and fills a table with the addresses of its functions. A load runs in the caller,
 * or through MPVLibraryLoad on a detached thread whose shared future carries either the table or
 * the exception. The process-wide load is one such object, made under a mutex by whichever of
 * preload() and shared() comes first. shared() then turns its result into an optional table and a
 * failure sentence, once, and later callers read both without the mutex.
 */
#include "player/mpv/MPVLibrary.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>

#include "base/NamedThread.hpp"

#ifndef PELLORA_PLAYER_MPV_SOURCE_FILE
#define PELLORA_PLAYER_MPV_SOURCE_FILE __FILE__
#endif

namespace pellora::player {

namespace {

std::string joinPaths(const std::vector<std::string>& paths) {
    std::string joined;
    for (const auto& path : paths) {
        if (!joined.empty()) joined += ", ";
        joined += path;
    }
    return joined;
}

// "libmpv.so", "libmpv.so.2", "libmpv.so.2.1.0": a library file; anything else names a folder.
bool namesLibraryFile(const std::string& path) {
    // The match is anchored at the end of the last path component, so a folder such as
    // "/opt/x.so.2/lib" still counts as a folder, and "libmpv.so.bak" does not count as a library.
    static const std::regex pattern(R"(\.so(\.[0-9]+)*$)");
    const auto name = std::filesystem::path(path).filename().string();
    return std::regex_search(name, pattern);
}

// dlopen searches the loader's own paths only for a name without a slash; with one, it takes the
// text as a path.
bool isBareName(const std::string& path) { return path.find('/') == std::string::npos; }

std::string appendComponent(std::string folder, std::string_view component) {
    // The slash is added only when missing: "/opt/mpv" and "/opt/mpv/" both give
    // "/opt/mpv/libmpv.so.2". The component must not start with a slash itself.
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += component;
    return folder;
}

// F is deduced from the field, so the address is cast to exactly that pointer type. Nothing checks
// the function's real signature: symbol name and field declaration have to agree with libmpv's C
// interface.
template <class F>
void resolve(void* library, const char* symbol, F& field) {
    void* address = ::dlsym(library, symbol);
    if (address == nullptr) throw MPVLibrary::LoadError::missingSymbol(symbol);
    field = reinterpret_cast<F>(address);
}

}  // namespace

MPVLibrary::LoadError::LoadError(Kind kind, std::string description, std::vector<std::string> candidates)
    : base::Error(std::move(description)), m_kind(kind), m_candidates(std::move(candidates)) {}

MPVLibrary::LoadError MPVLibrary::LoadError::notFound(std::vector<std::string> candidates) {
    // The text is built before the list is moved into the error; the other order would join an
    // emptied list.
    auto description = "libmpv not found; looked in: " + joinPaths(candidates);
    return LoadError(Kind::notFound, std::move(description), std::move(candidates));
}

MPVLibrary::LoadError MPVLibrary::LoadError::dlopenFailed(std::string path, std::string message) {
    auto description = "could not load " + path + ": " + message;
    return LoadError(Kind::dlopenFailed, std::move(description), {std::move(path)});
}

MPVLibrary::LoadError MPVLibrary::LoadError::missingSymbol(std::string name) {
    return LoadError(Kind::missingSymbol, "libmpv is missing symbol " + name);
}

MPVLibrary::SearchContext MPVLibrary::SearchContext::current() {
    SearchContext context;
    if (const char* value = std::getenv("PELLORA_LIBMPV")) context.environment = value;
    // With an error code, an unreadable link does not throw; it leaves executablePath unset and
    // searchPaths() skips that candidate.
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !executable.empty()) context.executablePath = executable.string();
    context.sourceFile = PELLORA_PLAYER_MPV_SOURCE_FILE;
    return context;
}

std::vector<std::string> MPVLibrary::searchPaths(const SearchContext& context) {
    std::vector<std::string> paths;
    if (context.environment && !context.environment->empty()) {
        const auto& value = *context.environment;
        // "/opt/mpv" becomes "/opt/mpv/libmpv.so.2", while "/opt/mpv/libmpv.so.2.1.0" is kept. A
        // plain "libmpv.so" is kept too and, having no slash, is left to the loader's search.
        paths.push_back(namesLibraryFile(value) ? value : appendComponent(value, libraryFileName));
    }
    if (context.executablePath && !context.executablePath->empty()) {
        const auto folder = std::filesystem::path(*context.executablePath).parent_path().string();
        // For "/usr/bin/app" this gives "/usr/bin/../lib/pellora/libmpv.so.2"; the ".." stays in
        // the text and is resolved when the file is looked up.
        paths.push_back(appendComponent(appendComponent(folder, "../lib/pellora"), libraryFileName));
    }
    paths.emplace_back(libraryFileName);
    // The source tree's root: the source file without its name, "mpv", "player" and "src".
    std::filesystem::path root(context.sourceFile);
    // "/w/src/player/mpv/MPVLibrary.cpp" shrinks to "/w/src/player/mpv", "/w/src/player", "/w/src"
    // and then "/w". Moving the source file to another depth means changing the count.
    for (int i = 0; i < 4; ++i) root = root.parent_path();
    paths.push_back(appendComponent(root.string(), "Vendor/mpv/lib/libmpv.so.2"));
    return paths;
}

MPVLibrary MPVLibrary::load(const std::optional<std::string>& path) {
    return path ? load(std::vector<std::string>{*path}) : load(searchPaths());
}

MPVLibrary MPVLibrary::load(const std::vector<std::string>& candidates) {
    void* library = nullptr;
    for (const auto& candidate : candidates) {
        if (isBareName(candidate)) {
            // Only the dynamic loader knows whether a bare soname exists: a failure means not found.
            library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library != nullptr) break;
            continue;
        }
        // A lookup that fails with an error, such as a folder that may not be entered, counts as
        // absent and the search goes on.
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) continue;
        // RTLD_NOW binds every undefined function at once, so an unusable dependency fails here
        // and not in a later call. RTLD_LOCAL keeps libmpv's symbols out of the global scope; they
        // are reached through this handle.
        library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* message = ::dlerror();
            throw LoadError::dlopenFailed(candidate, message ? message : "unknown error");
        }
        break;
    }
    if (library == nullptr) throw LoadError::notFound(candidates);

    // The library stays loaded for the life of the process, also when a symbol is missing.
    MPVLibrary api{};
    // Each resolve() throws on a missing symbol, so a table that is returned has no null entry. A
    // new field in the struct needs its line here, or it stays null.
    resolve(library, "mpv_client_api_version", api.clientAPIVersion);
    resolve(library, "mpv_error_string", api.errorString);
    resolve(library, "mpv_free", api.free);
    resolve(library, "mpv_create", api.create);
    resolve(library, "mpv_initialize", api.initialize);
    resolve(library, "mpv_terminate_destroy", api.terminateDestroy);
    resolve(library, "mpv_set_option_string", api.setOptionString);
    resolve(library, "mpv_set_property_string", api.setPropertyString);
    resolve(library, "mpv_get_property_string", api.getPropertyString);
    resolve(library, "mpv_command_async", api.commandAsync);
    resolve(library, "mpv_observe_property", api.observeProperty);
    resolve(library, "mpv_wait_event", api.waitEvent);
    resolve(library, "mpv_set_wakeup_callback", api.setWakeupCallback);
    resolve(library, "mpv_request_log_messages", api.requestLogMessages);
    resolve(library, "mpv_render_context_create", api.renderContextCreate);
    resolve(library, "mpv_render_context_set_update_callback", api.renderContextSetUpdateCallback);
    resolve(library, "mpv_render_context_update", api.renderContextUpdate);
    resolve(library, "mpv_render_context_render", api.renderContextRender);
    resolve(library, "mpv_render_context_report_swap", api.renderContextReportSwap);
    resolve(library, "mpv_render_context_free", api.renderContextFree);
    return api;
}

namespace {

// The process-wide load: started by `preload()`, or by the first `shared()` on its own thread.
struct SharedLoad {
    // Guards only the creation of `load`. `outcome` and `failure` are written inside `outcomeOnce`
    // and read after it, which orders the accesses without a lock.
    std::mutex mutex;
    std::unique_ptr<MPVLibraryLoad> load;
    std::once_flag outcomeOnce;
    std::optional<MPVLibrary> outcome;
    std::string failure;
};

SharedLoad& sharedLoad() {
    static SharedLoad* const state = new SharedLoad;  // never destroyed: a detached thread writes it
    return *state;
}

// The lock is held only while the load is made and its thread started, not while the library
// opens. The reference stays valid after unlocking because `load` is never replaced.
MPVLibraryLoad& startSharedLoad() {
    auto& state = sharedLoad();
    std::lock_guard lock(state.mutex);
    if (!state.load) state.load = std::make_unique<MPVLibraryLoad>(MPVLibrary::searchPaths());
    return *state.load;
}

}  // namespace

void MPVLibrary::preload() { startSharedLoad(); }

const std::optional<MPVLibrary>& MPVLibrary::shared() {
    auto& state = sharedLoad();
    // Concurrent first callers block here until one of them has the outcome. A LoadError is caught
    // and so settles the outcome for good; any other exception leaves the flag unset, and the next
    // call runs the block again.
    std::call_once(state.outcomeOnce, [&state] {
        try {
            state.outcome = startSharedLoad().wait();
        } catch (const LoadError& error) {
            state.outcome = std::nullopt;
            state.failure = error.userMessage();
        }
    });
    return state.outcome;
}

const std::string& MPVLibrary::sharedFailure() {
    (void)shared();
    // `failure` may be read only after shared() has returned, since that call writes it.
    return sharedLoad().failure;
}

MPVLibraryLoad::MPVLibraryLoad(std::vector<std::string> candidates) {
    std::packaged_task<MPVLibrary()> task(
        [candidates = std::move(candidates)] { return MPVLibrary::load(candidates); });
    // The future has to be taken before the task is moved into the thread. The task owns its
    // candidates and stores an exception in the shared state, so this object may be destroyed
    // while the detached thread is still loading.
    m_result = task.get_future().share();
    base::startNamedThread("pellora.libmpv", std::move(task)).detach();
}

const MPVLibrary& MPVLibraryLoad::wait() const { return m_result.get(); }

// A zero wait only asks for the state and does not block.
bool MPVLibraryLoad::ended() const { return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

bool MPVLibrary::clientAPIAtLeast(unsigned long major, unsigned long minor) const {
    // The pointer is null only in a table that load() did not fill; the answer is then false.
    return clientAPIVersion != nullptr && clientAPIVersion() >= mpvapi::makeVersion(major, minor);
}

}  // namespace pellora::player
