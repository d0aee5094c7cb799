// Search now, monitoring a title, and the automation targets built from the library.
#include <map>
#include <set>
#include <utility>

#include "app/services/AppServices.hpp"
#include "base/RawValue.hpp"
#include "base/async/Task.hpp"
#include "core/decisions/BuiltInFormats.hpp"
#include "core/decisions/WantedQuery.hpp"
#include "core/library/LibraryError.hpp"
#include "core/library/LibraryFilter.hpp"
#include "core/library/MediaFile.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/db/Record.hpp"
#include "core/release/QualityTier.hpp"
#include "core/release/ReleaseParser.hpp"
#include "engine/automation/ReleaseAutomation.hpp"

namespace pellora::app {

namespace {

// What the library holds for one title: its imported files with the episodes each holds.
struct HeldFiles {
    std::vector<core::MediaFile> files;
    std::vector<std::vector<base::Uuid>> episodeIDs;  // per file
};

// The tier of a held file: its stored quality name, corrected by the columns that were measured.
core::QualityTier heldTier(const core::MediaFile& file) {
    core::ParsedRelease parsed = core::ReleaseParser::parse(file.qualityName.value_or(std::string()));
    if (file.resolution) {
        switch (*file.resolution) {
            case 480:
                parsed.resolution = core::Resolution::p480;
                break;
            case 576:
                parsed.resolution = core::Resolution::p576;
                break;
            case 720:
                parsed.resolution = core::Resolution::p720;
                break;
            case 1080:
                parsed.resolution = core::Resolution::p1080;
                break;
            case 2160:
                parsed.resolution = core::Resolution::p2160;
                break;
            default:
                break;
        }
    }
    if (file.source) {
        if (auto source = base::fromRawValue<core::Source>(*file.source)) parsed.source = *source;
    }
    if (file.videoCodec) {
        if (auto codec = base::fromRawValue<core::VideoCodec>(*file.videoCodec)) parsed.videoCodec = *codec;
    }
    return core::deriveQualityTier(parsed);
}

}  // namespace

asio::awaitable<engine::AutomationRunResult> AppServices::searchNow(base::Uuid titleID) {
    const auto self = shared_from_this();
    const std::optional<core::Title> title = co_await m_library->title(titleID);
    if (!title) throw core::LibraryError::notFound(titleID);
    if (!title->monitored) co_await monitorTitle(titleID);
    // The search needs the demo's indexer, which may still be starting while its titles show.
    if (m_isDemo) co_await startDemoContent();

    std::vector<engine::AutomationTarget> targets = co_await automationTargets(titleID);
    if (targets.empty()) co_return engine::AutomationRunResult{};
    engine::AutomationTarget first = std::move(targets.front());

    TargetsProvider provider = automationTargetsProvider();
    co_await startAutomationIfNeeded(std::move(provider));
    const std::shared_ptr<engine::ReleaseAutomation> automation = m_engineHost->automation();
    if (!automation) co_return engine::AutomationRunResult{};
    const base::Date now = base::currentDate();
    co_return co_await automation->searchNow(std::move(first), now);
}

asio::awaitable<void> AppServices::monitorTitle(base::Uuid id) {
    const auto self = shared_from_this();
    auto monitor = [id](core::SqlConnection& connection) {
        std::optional<core::Title> title = core::fetchRecord<core::Title>(connection, id);
        if (!title) throw core::LibraryError::notFound(id);
        title->monitored = true;
        title->monitorMode =
            title->kind == core::TitleKind::movie ? core::MonitorMode::movieOnly : core::MonitorMode::all;
        title->updatedAt = base::currentDate();
        core::updateRecord(connection, *title);
        if (title->kind == core::TitleKind::series) {
            const base::Date now = base::currentDate();
            connection.cached("UPDATE season SET monitored = 1, updatedAt = ? WHERE titleId = ?")
                .bindAll(now, id)
                .run();
            connection.cached("UPDATE episode SET monitored = 1, updatedAt = ? WHERE titleId = ?")
                .bindAll(now, id)
                .run();
        }
    };
    // Named work: GCC 12 destroys a lambda written inside a co_await expression twice.
    co_await m_database->writer()->write(std::move(monitor));
    noteLibraryChanged();
    TargetsProvider targets = automationTargetsProvider();
    co_await startAutomationIfNeeded(std::move(targets));
}

asio::awaitable<std::vector<engine::AutomationTarget>> AppServices::automationTargets(
    std::optional<base::Uuid> titleID) {
    const auto self = shared_from_this();
    core::LibraryFilter filter;
    filter.monitored = true;
    filter.deleted = core::LibraryFilter::Deleted::exclude;
    filter.sort = core::LibrarySort::sortTitle;
    std::vector<core::Title> titles = co_await m_library->titles(filter);

    const std::filesystem::path savePath = downloadFolderURL();
    std::vector<engine::AutomationTarget> targets;
    for (const core::Title& title : titles) {
        if (titleID && title.id != *titleID) continue;
        if (title.deletedAt) continue;

        std::vector<core::Episode> episodes;
        if (title.kind == core::TitleKind::series) episodes = co_await m_library->episodes(title.id);
        auto readHeld = [id = title.id](core::SqlConnection& connection) {
            HeldFiles result;
            result.files = core::fetchRecords<core::MediaFile>(connection, "WHERE titleId = ?", id);
            for (const core::MediaFile& file : result.files) {
                std::vector<base::Uuid> ids;
                core::SqlStatement& statement =
                    connection.cached("SELECT episodeId FROM mediaFileEpisode WHERE mediaFileId = ?");
                statement.bindAll(file.id);
                while (statement.step()) ids.push_back(core::SqlCodec<base::Uuid>::read(statement, 0));
                statement.reset();
                result.episodeIDs.push_back(std::move(ids));
            }
            return result;
        };
        const HeldFiles held = co_await m_database->writer()->read(std::move(readHeld));

        std::set<base::Uuid> fileEpisodeIDs;
        std::map<base::Uuid, core::CurrentFile> currentFiles;
        for (std::size_t index = 0; index < held.files.size(); ++index) {
            const core::MediaFile& file = held.files[index];
            const std::vector<base::Uuid>& ids = held.episodeIDs[index];
            fileEpisodeIDs.insert(ids.begin(), ids.end());
            const core::CurrentFile current{.tier = heldTier(file), .formatScore = file.customFormatScore.value_or(0)};
            for (const base::Uuid& episodeID : ids) currentFiles[episodeID] = current;
            if (title.kind == core::TitleKind::movie) currentFiles[title.id] = current;
        }

        core::QualityProfileConfig profile = defaultQualityPreset();
        if (title.qualityProfileId) {
            auto readProfile = [id = *title.qualityProfileId](core::SqlConnection& connection) {
                return core::fetchRecord<core::QualityProfile>(connection, id);
            };
            const std::optional<core::QualityProfile> stored =
                co_await m_database->writer()->read(std::move(readProfile));
            if (stored) profile = core::qualityProfileConfig(*stored);
        }

        const base::Date now = base::currentDate();
        std::vector<core::WantedTarget> wanted = core::WantedQuery::missing(
            title, episodes, fileEpisodeIDs, title.kind == core::TitleKind::movie && !held.files.empty(), now);
        std::vector<core::WantedTarget> upgrades =
            core::WantedQuery::cutoffUnmet(title, episodes, currentFiles, profile);
        wanted.insert(wanted.end(), std::make_move_iterator(upgrades.begin()), std::make_move_iterator(upgrades.end()));

        for (core::WantedTarget& item : wanted) {
            targets.push_back(engine::AutomationTarget{.wanted = std::move(item),
                                                       .profile = profile,
                                                       .formats = core::BuiltInFormats::all(),
                                                       .delayProfile = std::nullopt,
                                                       .savePath = savePath,
                                                       .minimumSeeders = 1,
                                                       .seedRatioGoal = std::nullopt,
                                                       .seedTimeGoalMinutes = std::nullopt});
        }
    }
    co_return targets;
}

AppServices::TargetsProvider AppServices::automationTargetsProvider() {
    return [weak = weak_from_this(), main = m_main]() -> asio::awaitable<std::vector<engine::AutomationTarget>> {
        auto onMain = [](std::weak_ptr<AppServices> weak) -> asio::awaitable<std::vector<engine::AutomationTarget>> {
            const auto services = weak.lock();
            if (!services) co_return std::vector<engine::AutomationTarget>{};
            co_return co_await services->automationTargets(std::nullopt);
        };
        const base::Task<std::vector<engine::AutomationTarget>> task = base::spawnTask(main, onMain(weak));
        co_return co_await task.join();
    };
}

}  // namespace pellora::app
