/*
 * Turns a finished torrent into an import and reduces the importer's events to one yes or no. The
 * coroutine completed gathers the title, the torrent's metadata and, for a series, its episodes,
 * and hands them to completedDownload, which gives each wanted file a target. The importer
 * processes the result and countsAsImported judges its events. Both static helpers work only on
 * their arguments, and errors from the library, the metadata provider or the importer pass through
 * to the caller.
 */
#include "engine/import/ManagedDownloadImportSink.hpp"

#include <algorithm>

#include "base/Date.hpp"
#include "core/import/FileSafety.hpp"
#include "core/release/ReleaseParser.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {

// Delegates to the other constructor with a provider that owns the session pointer, so the session
// lives at least as long as the stored provider.
ManagedDownloadImportSink::ManagedDownloadImportSink(std::shared_ptr<torrent::TorrentSession> session,
                                                     std::shared_ptr<ImportCoordinator> importer,
                                                     std::shared_ptr<core::LibraryRepository> library)
    : ManagedDownloadImportSink(
          [session = std::move(session)](torrent::TorrentID id) -> asio::awaitable<torrent::TorrentMetadata> {
              return session->metadata(std::move(id));
          },
          std::move(importer), std::move(library)) {}

ManagedDownloadImportSink::ManagedDownloadImportSink(MetadataProvider metadataProvider,
                                                     std::shared_ptr<ImportCoordinator> importer,
                                                     std::shared_ptr<core::LibraryRepository> library)
    : m_metadataProvider(std::move(metadataProvider)), m_importer(std::move(importer)), m_library(std::move(library)) {}

asio::awaitable<bool> ManagedDownloadImportSink::completed(DownloadCompletion completion) {
    // Without a title there is nothing to import into. This and the check for a missing or deleted
    // title answer false before the torrent's metadata is asked for.
    if (!completion.titleId) co_return false;
    const std::optional<core::Title> title = co_await m_library->title(*completion.titleId);
    if (!title || title->deletedAt) co_return false;
    // A copy is moved into the provider because completedDownload still needs completion.infoHash
    // afterwards.
    torrent::TorrentID id = completion.infoHash;
    const torrent::TorrentMetadata metadata = co_await m_metadataProvider(std::move(id));
    std::vector<core::Episode> episodes;
    // A movie leaves the list empty, since completedDownload reads episodes only for a series.
    if (title->kind == core::TitleKind::series) episodes = co_await m_library->episodes(title->id);
    core::CompletedDownload download = completedDownload(completion, *title, episodes, metadata);
    const std::vector<ImportCoordinatorEvent> events = co_await m_importer->process(std::move(download));
    co_return countsAsImported(events);
}

core::CompletedDownload ManagedDownloadImportSink::completedDownload(const DownloadCompletion& completion,
                                                                     const core::Title& title,
                                                                     const std::vector<core::Episode>& episodes,
                                                                     const torrent::TorrentMetadata& metadata) {
    // Holds pointers into metadata.files, so the metadata must stay unchanged while this runs.
    // Files with priority 0 are left out.
    std::vector<const torrent::TorrentFile*> offered;
    for (const torrent::TorrentFile& file : metadata.files) {
        // Pad files only align a version 2 or hybrid torrent's files to pieces: there is nothing to import.
        if (file.priority > 0 && !file.pad) offered.push_back(&file);
    }
    // Counted over the whole torrent for the single-video fallback below. One video with two
    // subtitle files counts as 1.
    const auto videos = std::count_if(offered.begin(), offered.end(), [](const torrent::TorrentFile* file) {
        return core::FileSafety::videoExtensions().contains(core::FileSafety::lowercaseExtension(file->path));
    });

    std::vector<core::CompletedFile> files;
    for (const torrent::TorrentFile* file : offered) {
        core::ImportTarget target = core::ImportTarget::movie(title.id);
        if (title.kind == core::TitleKind::series) {
            const core::ParsedRelease parsed = core::ReleaseParser::parseFileName(file->path);
            std::vector<base::Uuid> matches;
            auto contains = [](const std::vector<std::int64_t>& list, std::int64_t value) {
                return std::find(list.begin(), list.end(), value) != list.end();
            };
            // The first kind of numbering the name offers decides alone: if a season and episodes
            // were parsed but match no library episode, absolute numbers and air date are not
            // tried. Seasons {2} with episodes {5, 6} match both episodes of season 2, so one file
            // can cover several. A name with two seasons skips this branch.
            if (parsed.seasons.size() == 1 && !parsed.episodes.empty()) {
                for (const core::Episode& episode : episodes) {
                    if (episode.seasonNumber == parsed.seasons.front() &&
                        contains(parsed.episodes, episode.episodeNumber)) {
                        matches.push_back(episode.id);
                    }
                }
            } else if (!parsed.absoluteEpisodes.empty()) {
                for (const core::Episode& episode : episodes) {
                    if (episode.absoluteNumber && contains(parsed.absoluteEpisodes, *episode.absoluteNumber)) {
                        matches.push_back(episode.id);
                    }
                }
            } else if (parsed.airDate) {
                // Days are compared in UTC, and every episode that aired on the parsed day
                // matches.
                for (const core::Episode& episode : episodes) {
                    if (!episode.airDate) continue;
                    const base::CalendarDay day = base::utcCalendarDay(*episode.airDate);
                    if (day.year == parsed.airDate->year &&
                        static_cast<std::int64_t>(day.month) == parsed.airDate->month &&
                        static_cast<std::int64_t>(day.day) == parsed.airDate->day) {
                        matches.push_back(episode.id);
                    }
                }
            }
            if (!matches.empty()) {
                target = core::ImportTarget::episodeIDs(std::move(matches));
            } else if (videos == 1 && !completion.episodeIds.empty()) {
                target = core::ImportTarget::episodeIDs(completion.episodeIds);
            } else {
                // The file is still passed on, so the importer sees it without a target.
                target = core::ImportTarget::unmapped();
            }
        }
        files.push_back(core::CompletedFile{file->path, file->index, file->size, std::move(target)});
    }
    return core::CompletedDownload(completion.infoHash, completion.savePath, completion.releaseName, completion.grabId,
                                   std::move(files));
}

// One imported file outweighs any failure, and a failure outweighs an earlier import. Imported
// plus failed gives true, failed plus skipped as already imported gives false, and an empty list
// gives false.
bool ManagedDownloadImportSink::countsAsImported(const std::vector<ImportCoordinatorEvent>& events) {
    using Kind = ImportCoordinatorEvent::Kind;
    if (std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::imported; })) return true;
    if (std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::failed; })) return false;
    // This matches the wording of the skip reason, so changing that text in the importer changes
    // the answer here.
    return std::any_of(events.begin(), events.end(), [](const auto& e) {
        return e.kind == Kind::skipped && e.reason.find("already imported") != std::string::npos;
    });
}

}  // namespace pellora::engine
