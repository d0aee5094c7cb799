#pragma once
// The library repository over the application database. A small value: copies share the one
// database, nothing is cached, every operation goes to the database afresh. The clock gives "now"
// for the time stamps it writes (the wall clock unless a test passes its own).

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/library/LibraryRepository.hpp"
#include "core/records/AppDatabase.hpp"

namespace pellora::core {

class SqlConnection;

class SqlLibraryRepository final : public LibraryRepository {
public:
    explicit SqlLibraryRepository(AppDatabase database, base::DateSource now = base::currentDate);

    asio::awaitable<Title> add(Title title, std::vector<SeasonDraft> seasons) override;
    asio::awaitable<std::optional<Title>> title(base::Uuid id) override;
    asio::awaitable<std::vector<Title>> titles(LibraryFilter filter) override;
    asio::awaitable<std::vector<Season>> seasons(base::Uuid titleId) override;
    asio::awaitable<std::vector<Episode>> episodes(base::Uuid titleId) override;
    asio::awaitable<void> save(Title title) override;
    asio::awaitable<void> setEpisodeMonitored(base::Uuid episodeId, bool monitored) override;
    asio::awaitable<void> mergeSeasons(base::Uuid titleId, std::vector<SeasonDraft> seasons) override;
    asio::awaitable<std::vector<Title>> searchLibrary(std::string query, std::int64_t limit) override;
    asio::awaitable<void> softDelete(base::Uuid titleId) override;
    asio::awaitable<void> restore(base::Uuid titleId) override;
    asio::awaitable<std::int64_t> purgeDeleted(base::Date cutoff) override;
    base::AsyncQueue<std::vector<Title>> observeTitles(LibraryFilter filter) override;

    // Episodes whose air date lies in [from, to], by air date, whatever their or their title's
    // monitoring and deletion.
    asio::awaitable<std::vector<Episode>> monitoredEpisodes(base::Date from, base::Date to);

    // Inside a write transaction: fails with alreadyInLibrary when another live title of the same
    // kind shares the title's TMDB or TVDB id.
    static void checkNotInLibrary(SqlConnection& connection, const Title& title);
    // The titles a filter selects, in its order and within its limit.
    static std::vector<Title> fetchTitles(SqlConnection& connection, const LibraryFilter& filter);
    // The prefix pattern of the words in a search text ("quiet* harbor*"), or none when it has no
    // words or full-text search would refuse it.
    static std::optional<std::string> searchPattern(std::string_view query);

    const AppDatabase& database() const noexcept { return m_database; }

private:
    AppDatabase m_database;
    base::DateSource m_now;
};

}  // namespace pellora::core
