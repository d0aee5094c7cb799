#pragma once
// The demo path with the real parts joined as the application joins them, over loopback only: the
// demo swarm in a temporary folder (short clips), its indexer and titles installed into an
// in-memory database, and the engine host's services: the search coordinator over the real HTTP
// transport, a downloading torrent session, the stream server and the play pipeline. Shared by the end-to-end test and
// its benchmark, so it depends on neither test framework. Awaitables run on the rig's own thread pool.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/async/Clock.hpp"
#include "base/http/HttpClient.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/host/EngineHost.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "engine/stream/StreamControllerConfiguration.hpp"
#include "support/RunToEnd.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine::e2e {

using namespace std::chrono_literals;

// The application's stream session tuning with a small head, tail and buffer for the short clips,
// no cushion and 20 s for metadata.
inline StreamControllerConfiguration controllerConfiguration(const std::filesystem::path& savePath) {
    StreamControllerConfiguration config = StreamControllerConfiguration::standard(savePath);
    config.planOptions.headBytes = 262144;
    config.planOptions.tailBytes = 262144;
    config.readinessPolicy = std::make_shared<FixedBufferReadinessPolicy>(1048576);
    config.readyCushionSeconds = 0;
    config.requirePlaybackCushion = false;
    config.metadataTimeout = 20s;
    return config;
}

class DemoPlayRig {
public:
    static constexpr double kClipSeconds = 6;

    // `metadataTimeout` is how long an attempt waits for a torrent's metadata: the dead
    // release, which nobody seeds, fails after it.
    explicit DemoPlayRig(bool includeDeadRelease, base::Clock::Duration metadataTimeout = 20s) {
        char pattern[] = "/tmp/pellora-e2e-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        DemoSwarm::Options options{.episodeSeconds = kClipSeconds,
                                   .movieSeconds = kClipSeconds,
                                   .width = 640,
                                   .height = 360,
                                   .includeDeadRelease = includeDeadRelease,
                                   .clipSource = DemoSwarm::GenerateClips{},
                                   .searchLatency = 0,
                                   .framesPerSecond = 10};
        auto installation =
            await(DemoSwarm::startInstalled(m_pool.get_executor(), m_folder / "swarm", options, database, *m_secrets));
        swarm = std::move(installation.swarm);
        installed = std::move(installation.titles);
        episodes = await(core::SqlLibraryRepository(database).episodes(installed.series.id));

        std::vector<core::IndexerDefinition> definitions;
        for (const auto& row : await(core::SqlIndexerRepository(database, m_secrets).all())) {
            if (auto definition = row.definition()) definitions.push_back(std::move(*definition));
        }
        await(m_host.coordinator()->setIndexers(definitions));

        m_downloader = m_host.session(torrent::SessionConfiguration::loopbackOnly());
        const auto configuration = [metadataTimeout] {
            auto standard = PlayPipelineConfiguration::standard();
            standard.metadataTimeoutFirstAttempt = metadataTimeout;
            standard.metadataTimeoutLaterAttempts = metadataTimeout;
            return standard;
        };
        pipeline = m_host.buildPipeline(
            m_downloader,
            PlayPipelineParts{.grabs = std::make_shared<core::SqlGrabRepository>(database),
                              .blocklist = std::make_shared<core::SqlBlocklistRepository>(database),
                              .history = std::make_shared<core::SqlHistoryRepository>(database),
                              .controllerConfiguration =
                                  [downloads = m_folder / "downloads"] { return controllerConfiguration(downloads); },
                              .configuration = configuration});
    }

    ~DemoPlayRig() {
        try {
            await(swarm->stop());
            await(m_host.shutdown());
        } catch (...) {
        }
        // Nothing may still run on the pool while the services go.
        m_pool.stop();
        m_pool.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    DemoPlayRig(const DemoPlayRig&) = delete;
    DemoPlayRig& operator=(const DemoPlayRig&) = delete;

    template <class T>
    T await(asio::awaitable<T> work, std::chrono::seconds limit = 120s) {
        return pellora::test::runToEnd(m_pool, std::move(work), limit);
    }

    // The ready stream of a play, or what ended it.
    PlayStream awaitStream(const PlayOperation& play) { return std::move(*await(optionalStream(play))); }

    // A play of one episode of the installed demo series, as the application asks for it.
    PlayRequest episodeRequest(std::int64_t episode) const {
        PlayRequest request;
        request.title = PlayTitle{.id = installed.series.id,
                                  .kind = core::TitleKind::series,
                                  .name = installed.series.title,
                                  .year = installed.series.year,
                                  .tmdbID = installed.series.tmdbId,
                                  .tvdbID = installed.series.tvdbId};
        request.scope = PlayScope::episode(core::EpisodeRef{1, episode});
        request.profile = core::QualityProfilePresets::balanced();
        for (const auto& stored : episodes) {
            request.episodes.push_back(core::PackEpisode{.ref = {stored.seasonNumber, stored.episodeNumber},
                                                         .absolute = stored.absoluteNumber,
                                                         .airDate = std::nullopt,
                                                         .title = stored.title,
                                                         .isAired = true});
            if (stored.episodeNumber == episode) request.episodeID = stored.id;
        }
        request.origin = core::Grab::Origin::stream;
        return request;
    }

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    // The engine's services; shut down with the rig.
    EngineHost& host() noexcept { return m_host; }
    const std::shared_ptr<torrent::TorrentSession>& downloader() const noexcept { return m_downloader; }
    const std::shared_ptr<base::HttpClient>& http() const noexcept { return m_host.http(); }
    core::IndexerSearchCoordinator& coordinator() const noexcept { return *m_host.coordinator(); }
    const std::shared_ptr<core::IndexerSearchCoordinator>& sharedCoordinator() const noexcept {
        return m_host.coordinator();
    }

private:
    // Coroutine results must be default-constructible; a stream is not.
    static asio::awaitable<std::optional<PlayStream>> optionalStream(PlayOperation play) {
        co_return co_await play.stream();
    }

    asio::thread_pool m_pool{4};
    std::filesystem::path m_folder;
    std::shared_ptr<core::InMemorySecretStore> m_secrets = std::make_shared<core::InMemorySecretStore>();
    // The engine's services as the application builds them, on the rig's pool.
    EngineHost m_host{m_pool.get_executor(), m_secrets};
    std::shared_ptr<torrent::TorrentSession> m_downloader;

public:
    core::AppDatabase database = core::AppDatabase::inMemory();
    std::shared_ptr<DemoSwarm> swarm;
    DemoLibrary::InstalledTitles installed;
    std::vector<core::Episode> episodes;
    std::shared_ptr<PlayPipeline> pipeline;
};

}  // namespace pellora::engine::e2e
