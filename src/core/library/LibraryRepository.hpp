#pragma once
// The one store of the catalogue: titles with their seasons and episodes. Every operation is one
// read or one write transaction of the application database and fails with LibraryError or
// DatabaseError; callers may use it from any task (results resume on the caller's executor).
// Observation streams are returned at once and are consumed on the consumer's executor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/Episode.hpp"
#include "core/library/LibraryError.hpp"
#include "core/library/LibraryFilter.hpp"
#include "core/library/Season.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"

namespace pellora::core {

class LibraryRepository {
public:
    virtual ~LibraryRepository() = default;

    // Adds a title with its seasons and episodes (episode flags from the monitoring rules); returns
    // the title as given. Refused with alreadyInLibrary when a live title of the kind has its TMDB
    // or TVDB id.
    virtual asio::awaitable<Title> add(Title title, std::vector<SeasonDraft> seasons) = 0;
    // The title with that id, soft-deleted or not.
    virtual asio::awaitable<std::optional<Title>> title(base::Uuid id) = 0;
    virtual asio::awaitable<std::vector<Title>> titles(LibraryFilter filter) = 0;
    // By season number.
    virtual asio::awaitable<std::vector<Season>> seasons(base::Uuid titleId) = 0;
    // By season number, then episode number.
    virtual asio::awaitable<std::vector<Episode>> episodes(base::Uuid titleId) = 0;
    // Writes every column of the title back with `updatedAt` set to now; DatabaseError notFound
    // when its row is gone.
    virtual asio::awaitable<void> save(Title title) = 0;
    virtual asio::awaitable<void> setEpisodeMonitored(base::Uuid episodeId, bool monitored) = 0;
    // Adds new seasons and episodes, refreshes the stored episodes' descriptions, keeps their flags.
    virtual asio::awaitable<void> mergeSeasons(base::Uuid titleId, std::vector<SeasonDraft> seasons) = 0;
    // Live titles matching every word typed (as prefixes), best match first.
    virtual asio::awaitable<std::vector<Title>> searchLibrary(std::string query, std::int64_t limit) = 0;
    virtual asio::awaitable<void> softDelete(base::Uuid titleId) = 0;
    virtual asio::awaitable<void> restore(base::Uuid titleId) = 0;
    // Removes for good the titles soft-deleted strictly before `cutoff`; returns how many.
    virtual asio::awaitable<std::int64_t> purgeDeleted(base::Date cutoff) = 0;
    // The filter's titles at once, then afresh after every committed change to titles (only the
    // newest undelivered list is kept). Never fails: a failing fetch ends the stream.
    virtual base::AsyncQueue<std::vector<Title>> observeTitles(LibraryFilter filter) = 0;
};

}  // namespace pellora::core
