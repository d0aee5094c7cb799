#pragma once
// The offline swarm of demo mode: four generated clips (three episodes and a film) laid out as a
// season pack, three single episodes and a film, five torrents of them seeded by a torrent session
// of its own that listens on 127.0.0.1 only, and the fixture Torznab indexer that lists them with
// magnets pointing straight at that seeder. The service container starts it in demo mode, installs
// it into the demo database and stops it at shutdown.
//
// Owned by std::shared_ptr. Nothing changes after start() returns, so the accessors may be called
// from any thread; stop() and install() may be awaited from any executor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Error.hpp"
#include "base/Url.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SecretStore.hpp"
#include "engine/demo/DemoLibrary.hpp"
#include "engine/demo/DemoRelease.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentStatus.hpp"

namespace pellora::base {
class Preferences;
}
namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class TorznabFixtureServer;

class DemoSwarmError : public base::Error {
public:
    enum class Kind {
        invalidOptions,  // refused before any work; the detail says which option
        fileSystem,      // a folder, copy or clip file could not be made or read
    };

    static DemoSwarmError invalidOptions(std::string detail);
    static DemoSwarmError fileSystem(std::string detail);

    Kind kind() const noexcept { return m_kind; }

private:
    DemoSwarmError(Kind kind, std::string message, std::string detail);
    Kind m_kind;
};

class DemoSwarm {
public:
    // Write the clips with the sample video generator; should that fail, use variants of the
    // fallback file when there is one.
    struct GenerateClips {
        std::optional<std::filesystem::path> fallback;
    };
    // Take every clip from this one file.
    struct ClipFile {
        std::filesystem::path file;
    };
    using ClipSource = std::variant<GenerateClips, ClipFile>;

    struct Options {
        double episodeSeconds = 20;
        double movieSeconds = 25;
        int width = 1280;                 // positive and even
        int height = 720;                 // positive and even
        bool includeDeadRelease = false;  // list a release that nobody seeds
        ClipSource clipSource = GenerateClips{};
        double searchLatency = 1.5;  // seconds before the fixture indexer answers a search
        int framesPerSecond = 24;
        // The key the fixture indexer demands and the demo indexer record carries.
        std::string apiKey = std::string(DemoLibrary::defaultApiKey);
        // How the seeding session is made, on one of the swarm's worker threads (a session's start
        // blocks while the library sets up). Empty: a real one. Tests look in.
        std::function<std::shared_ptr<torrent::TorrentSession>(const torrent::SessionConfiguration&)> makeSession;

        // What the application runs with: the preference "demoEpisodeSeconds" above 0 asks for
        // episodes of that length at 640x360 and 10 frames per second; "demoApiKey" names another
        // key for the fixture indexer.
        static Options forApplication(const base::Preferences& preferences,
                                      std::optional<std::filesystem::path> fallbackClip);
    };

    static constexpr std::int64_t kPieceLength = 65536;

    // "swarm" inside "Pellora/DemoSwarm" of the XDG cache folder.
    static std::filesystem::path defaultDirectory();

    // Makes the clips under "clips" that are missing or whose bytes no longer give the digest kept
    // beside them, lays out "seed" and makes the five torrents of it, seeds them and starts the
    // fixture indexer; returns the running swarm once every torrent has checked its files and seeds.
    // The seed folder and the torrents of an earlier start are reused while the clips they were made
    // of and the content of every file they left are unchanged (the copies and torrents would come
    // out byte for byte the same); otherwise they are made again. Invalid options are refused before
    // any work. Throws DemoSwarmError (also when a seed copy fails its check), the clip generator's,
    // the torrent session's or the HTTP server's error; nothing is left running when it throws.
    static asio::awaitable<std::shared_ptr<DemoSwarm>> start(asio::any_io_executor executor,
                                                             std::filesystem::path directory, Options options);

    // A running swarm and the demo titles it installed.
    struct Installation {
        std::shared_ptr<DemoSwarm> swarm;
        DemoLibrary::InstalledTitles titles;
    };

    // Starts the swarm (see `start`) and installs it into `database` (see `install`), as demo mode
    // does at start-up. When the install fails, the swarm is stopped again before its error is
    // thrown, so nothing is left running. `secrets` must outlive the call.
    static asio::awaitable<Installation> startInstalled(asio::any_io_executor executor, std::filesystem::path directory,
                                                        Options options, core::AppDatabase database,
                                                        core::SecretStore& secrets);

    // Stops the fixture indexer's listener, then shuts the seeding session down. Harmless twice.
    asio::awaitable<void> stop();

    // Writes the demo titles, the demo indexer (pointing at this swarm) and its key; see DemoLibrary.
    asio::awaitable<DemoLibrary::InstalledTitles> install(core::AppDatabase database, core::SecretStore& secrets) const;

    // "http://127.0.0.1:<port>/api" of the fixture indexer.
    const base::Url& torznabURL() const noexcept { return m_torznabURL; }
    int seederPort() const noexcept { return m_seederPort; }
    // Pack, episodes 1 to 3, film, and the dead release last when it is listed.
    const std::vector<std::string>& releaseTitles() const noexcept { return m_releaseTitles; }
    const std::vector<DemoRelease>& releases() const noexcept { return m_releases; }
    // The three single-episode files, episode 1 first, and the film file.
    const std::vector<std::filesystem::path>& episodeFiles() const noexcept { return m_episodeFiles; }
    const std::filesystem::path& movieFile() const noexcept { return m_movieFile; }
    const std::string& apiKey() const noexcept { return m_apiKey; }
    // The fixture indexer's request log.
    std::vector<std::string> indexerRequests() const;
    // What the seeding session reports of a release it seeds (any but the dead one).
    asio::awaitable<torrent::TorrentStatus> seedStatus(const DemoRelease& release) const;

    // The titles of the releases, as the indexer lists them.
    static std::string packTitle();
    static std::string episodeTitle(int episode);
    static std::string movieTitle();
    static std::string deadTitle();

    DemoSwarm(const DemoSwarm&) = delete;
    DemoSwarm& operator=(const DemoSwarm&) = delete;
    ~DemoSwarm();

private:
    DemoSwarm() = default;

    base::Url m_torznabURL;
    int m_seederPort = 0;
    std::vector<std::string> m_releaseTitles;
    std::vector<DemoRelease> m_releases;
    std::vector<std::filesystem::path> m_episodeFiles;
    std::filesystem::path m_movieFile;
    std::string m_apiKey;
    std::shared_ptr<torrent::TorrentSession> m_seeder;
    std::shared_ptr<TorznabFixtureServer> m_indexer;
};

}  // namespace pellora::engine
