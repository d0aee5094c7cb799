/*
 * Keeps titles, seasons and episodes in SQL tables and finds titles by word prefix. Public
 * operations hand a lambda to the database writer's read or write, and the helpers run their SQL
 * on the connection that lambda receives. A search turns the text into a prefix pattern, ranks
 * rows of the full-text table, then loads the titles behind the best of them. Adding and merging
 * share the same builders for seasons and episodes, with monitored flags worked out for all drafts
 * before the first season is handled. Statements come from the connection's cache, so those
 * stepped by hand here are reset after use.
 */
#include "core/library/SqlLibraryRepository.hpp"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text/Text.hpp"
#include "core/library/FullTextRank.hpp"
#include "core/library/MonitoringRules.hpp"
#include "core/records/ObservationStream.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

namespace {

// Reads every row of a statement that selected the title's columns first.
template <class R>
std::vector<R> collect(SqlStatement& statement) {
    std::vector<R> records;
    while (statement.step()) {
        records.push_back(decodeRecord<R>(statement));
    }
    // The statement may be a cached one that is handed out again, and until the reset it would
    // stay open on its finished run.
    statement.reset();
    return records;
}

// One monitored episode is enough to make the season monitored; an empty map gives false, so a
// season without episode flags starts unmonitored.
bool seasonMonitored(const EpisodeFlags& flags) {
    for (const auto& [key, flag] : flags) {
        if (flag) return true;
    }
    return false;
}

// The id is random, so nothing here detects a season that is already stored; mergeSeasons looks
// for one before it calls this.
Season newSeason(const Title& title, std::int64_t number, const EpisodeFlags& flags, base::Date now) {
    return Season{.id = base::Uuid::random(),
                  .titleId = title.id,
                  .seasonNumber = number,
                  .monitored = seasonMonitored(flags),
                  .createdAt = now,
                  .updatedAt = now};
}

// Season number and both parent ids come from `season`, not from the draft, so pass the season as
// it is stored. An episode without an entry in `flags` becomes unmonitored.
Episode newEpisode(const Season& season, const EpisodeDraft& draft, const EpisodeFlags& flags, base::Date now) {
    const auto flag = flags.find(MonitoredEpisodeKey{season.seasonNumber, draft.episodeNumber});
    return Episode{.id = base::Uuid::random(),
                   .titleId = season.titleId,
                   .seasonId = season.id,
                   .seasonNumber = season.seasonNumber,
                   .episodeNumber = draft.episodeNumber,
                   .absoluteNumber = draft.absoluteNumber,
                   .airDate = draft.airDate,
                   .monitored = flag != flags.end() && flag->second,
                   .title = draft.title,
                   .runtime = draft.runtime,
                   .tvdbId = draft.tvdbId,
                   .createdAt = now,
                   .updatedAt = now};
}

// Returns a reference either into `all` or to a static empty map, so the result must not outlive
// `all`. The static is what lets a season without flags return a reference at all.
const EpisodeFlags& flagsOf(const SeasonEpisodeFlags& all, std::int64_t seasonNumber) {
    static const EpisodeFlags kNone;
    const auto found = all.find(seasonNumber);
    return found == all.end() ? kNone : found->second;
}

// FTS5's "ascii" tokenizer as a query sees it: runs of ASCII letters and digits and of bytes
// outside ASCII are tokens, every other ASCII character separates them, ASCII letters fold to
// lower case.
std::vector<std::string> asciiTokens(std::string_view text) {
    // For example, "Quiet-Harbor 2" gives "quiet", "harbor" and "2": the hyphen and the space both
    // end a token, and runs of separators add no empty ones.
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // fail the 0x80 test, splitting words at accented letters.
        const auto u = static_cast<unsigned char>(c);
        const bool tokenChar = u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (tokenChar) {
            current += base::toAsciiLower(c);
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is gathered.
            current.clear();
        }
    }
    // A token that runs to the end of the text has no separator after it to push it.
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// Whether FTS5's query parser accepts a pattern, asked of a scratch table in a private in-memory
// database of this thread (never the library).
bool fullTextAccepts(const std::string& pattern) {
    // Opened on a thread's first call and kept for its later ones, so only the first pattern pays
    // for creating the table.
    thread_local std::unique_ptr<SqlConnection> scratch;
    if (!scratch) {
        ConnectionOptions options;
        options.preparationStatements.clear();
        scratch = SqlConnection::openInMemory(options);
        scratch->execute("CREATE VIRTUAL TABLE scratch USING fts5(text)");
    }
    try {
        // The table is empty, so the count does not matter: only whether the statement runs
        // without an error does.
        scratch->cached("SELECT count(*) FROM scratch WHERE scratch MATCH ?").bindAll(pattern).run();
        return true;
    } catch (const DatabaseError&) {
        // The connection stays in use for this thread's next pattern, so the failed statement must
        // not be left in mid-run.
        scratch->resetCachedStatements();
        return false;
    }
}

// The full-text rows of a one-word pattern, best first, at most `count` of them (all when
// negative), through the one-phrase ranking, which skips the idf's query of the whole table; none
// when two neighbouring rows are so close that bm25 might tie them, which only bm25 itself can
// settle. One row more than asked shows that the last one asked for is not tied with the next.
std::optional<std::vector<std::int64_t>> oneWordRows(SqlConnection& c, const std::string& pattern, std::int64_t count) {
    // The four weights must equal those in rankedRows, or a one-word search would be ordered
    // differently depending on which of the two queries answered it. The LEFT JOIN keeps a match
    // that has no size row; its `sz` is then NULL.
    SqlStatement& ranking = c.cached(
        "SELECT titleSearch.rowid, pelloraBm25OnePhrase(titleSearch, size.sz, 0.0, 10.0, 5.0, 1.0) AS score\n"
        "FROM titleSearch LEFT JOIN titleSearch_docsize AS size ON size.id = titleSearch.rowid\n"
        "WHERE titleSearch MATCH ?\n"
        "ORDER BY score, titleSearch.rowid\n"
        "LIMIT ?");
    // A count of 20 asks for 21 rows, the last being the probe for a tie. The largest int64 cannot
    // be raised by one without overflow, so it is sent as -1, no limit, like a negative count.
    ranking.bindAll(pattern, count < 0 || count == std::numeric_limits<std::int64_t>::max() ? -1 : count + 1);
    std::vector<std::int64_t> rows;
    double previous = 0;
    bool ordered = true;
    while (ordered && ranking.step()) {
        const double score = ranking.columnDouble(1);
        // The first row has no neighbour to compare with. From then on each score is checked
        // against the one before, and the first pair that is too close ends the loop.
        ordered = rows.empty() || FullTextRank::onePhraseOrderHolds(previous, score);
        previous = score;
        rows.push_back(ranking.columnInt64(0));
    }
    // The loop may have stopped with rows still to come, so the reset has to precede both ways
    // out.
    ranking.reset();
    if (!ordered) return std::nullopt;
    // Drops the probe row: 21 rows for a count of 20 become 20, while a shorter result stays as it
    // is.
    if (count >= 0 && static_cast<std::int64_t>(rows.size()) > count) rows.resize(static_cast<std::size_t>(count));
    return rows;
}

// The full-text rows that `pattern` matches, best first by bm25, at most `count` of them (all when
// negative, as SQLite reads a negative LIMIT). Equal scores keep the order of the full-text rows.
std::vector<std::int64_t> rankedRows(SqlConnection& c, const std::string& pattern, std::int64_t count) {
    // searchPattern joins words with single spaces and adds none at the ends, so a pattern without
    // a space is one word: "quiet*" tries the short way, "quiet* harbor*" does not.
    if (pattern.find(' ') == std::string::npos) {
        // An empty list is a valid answer and is returned; only nullopt, meaning the order is in
        // doubt, falls through to the full ranking.
        if (auto rows = oneWordRows(c, pattern, count)) return std::move(*rows);
    }
    SqlStatement& ranking = c.cached(
        "SELECT titleSearch.rowid FROM titleSearch\n"
        "LEFT JOIN titleSearch_docsize AS size ON size.id = titleSearch.rowid\n"
        "WHERE titleSearch MATCH ?\n"
        "ORDER BY pelloraBm25(titleSearch, size.sz, 0.0, 10.0, 5.0, 1.0), titleSearch.rowid\n"
        "LIMIT ?");
    ranking.bindAll(pattern, count);
    std::vector<std::int64_t> rows;
    while (ranking.step()) rows.push_back(ranking.columnInt64(0));
    ranking.reset();
    return rows;
}

// The live titles that `pattern` matches, best first, at most `limit` of them (every one when
// `limit` is negative).
//
// Ranking reads the full-text table alone; title rows are then fetched for the best rows only, not
// for each of the thousands a short prefix matches. Soft-deleted titles keep their full-text rows,
// so the ranking takes as many rows more as there are deleted titles, and when that still falls
// short (a full-text row without a title) it ranks every match and goes on from there.
std::vector<Title> rankedTitles(SqlConnection& c, const std::string& pattern, std::int64_t limit) {
    // SQLite resolves function names when it prepares a statement, so the ranking functions must
    // be registered on this connection before rankedRows prepares its queries.
    FullTextRank::ensureRegistered(c.handle());
    // Yields no row when the full-text row has no title or its title is soft-deleted, so such rows
    // simply add nothing to the result.
    SqlStatement& fetch = c.cached(
        "SELECT title.* FROM titleSearch\n"
        "JOIN title ON title.id = titleSearch.titleId\n"
        "WHERE titleSearch.rowid = ? AND title.deletedAt IS NULL");
    SqlStatement& deleted = c.cached("SELECT count(*) FROM title WHERE deletedAt IS NOT NULL");
    deleted.step();
    const std::int64_t hidden = deleted.columnInt64(0);
    deleted.reset();

    std::vector<Title> titles;
    const auto full = [&] { return limit >= 0 && static_cast<std::int64_t>(titles.size()) >= limit; };
    // With a limit of 20 and 3 deleted titles, 23 rows are ranked: even if all three are among
    // them, 20 live ones remain. A negative limit, or one whose sum would overflow, ranks every
    // match.
    std::int64_t wanted = limit < 0 || limit > std::numeric_limits<std::int64_t>::max() - hidden ? -1 : limit + hidden;
    std::size_t seen = 0;  // rows of an earlier, shorter ranking already fetched
    // A limit of 0 is full from the start and returns before any ranking is run.
    if (full()) return titles;
    while (true) {
        const std::vector<std::int64_t> rows = rankedRows(c, pattern, wanted);
        for (std::size_t i = seen; i < rows.size() && !full(); ++i) {
            fetch.bindAll(rows[i]);
            while (!full() && fetch.step()) titles.push_back(decodeRecord<Title>(fetch));
            fetch.reset();
        }
        // Fewer rows than wanted means every match has been ranked, so another pass could find
        // nothing new. As `wanted` turns negative below, there are at most two passes.
        if (full() || wanted < 0 || static_cast<std::int64_t>(rows.size()) < wanted) return titles;
        // The second pass skips the rows already fetched. This needs the longer ranking to begin
        // with the same rows in the same order, which is why equal scores are ordered by rowid.
        seen = rows.size();
        wanted = -1;
    }
}

}  // namespace

SqlLibraryRepository::SqlLibraryRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

void SqlLibraryRepository::checkNotInLibrary(SqlConnection& connection, const Title& title) {
    // A title with neither id cannot be matched, so it never counts as a clash.
    if (!title.tmdbId && !title.tvdbId) return;
    // `id <> ?` keeps a title from clashing with its own row, and the deletedAt test lets the ids
    // of a soft-deleted title be used again.
    constexpr std::string_view kBase = "SELECT id FROM title WHERE kind = ? AND deletedAt IS NULL AND id <> ? AND ";
    std::optional<base::Uuid> clash;
    // The id is copied out before the reset, which ends the row it is read from; the throw waits
    // until the statement has been reset.
    auto first = [&](SqlStatement& statement) {
        if (statement.step()) clash = statement.column<base::Uuid>(0);
        statement.reset();
    };
    // Each case has its own SQL so that only ids the title has are bound. The bound values follow
    // the placeholders: kind, own id, then the TMDB and TVDB ids.
    if (title.tmdbId && title.tvdbId) {
        static const std::string sql = std::string(kBase) + "(tmdbId = ? OR tvdbId = ?) LIMIT 1";
        first(connection.cached(sql).bindAll(title.kind, title.id, *title.tmdbId, *title.tvdbId));
    } else if (title.tmdbId) {
        static const std::string sql = std::string(kBase) + "tmdbId = ? LIMIT 1";
        first(connection.cached(sql).bindAll(title.kind, title.id, *title.tmdbId));
    } else {
        static const std::string sql = std::string(kBase) + "tvdbId = ? LIMIT 1";
        first(connection.cached(sql).bindAll(title.kind, title.id, *title.tvdbId));
    }
    if (clash) throw LibraryError::alreadyInLibrary(*clash);
}

std::vector<Title> SqlLibraryRepository::fetchTitles(SqlConnection& connection, const LibraryFilter& filter) {
    // Only fixed fragments become SQL; every value is bound.
    std::string sql = recordSelectSql<Title>();
    std::string conditions;
    auto condition = [&](std::string_view text) {
        conditions += conditions.empty() ? " WHERE " : " AND ";
        conditions += text;
    };
    if (filter.kind) condition("kind = ?");
    if (filter.seriesType) condition("seriesType = ?");
    if (filter.monitored) condition("monitored = ?");
    // The two deletion tests carry no placeholder, so they have no counterpart among the binds
    // below.
    if (filter.deleted == LibraryFilter::Deleted::exclude) condition("deletedAt IS NULL");
    if (filter.deleted == LibraryFilter::Deleted::only) condition("deletedAt IS NOT NULL");
    sql += conditions;
    switch (filter.sort) {
        case LibrarySort::sortTitle:
            sql += " ORDER BY sortTitle ASC";
            break;
        case LibrarySort::recentlyAdded:
            sql += " ORDER BY addedAt DESC";
            break;
        case LibrarySort::year:
            sql += " ORDER BY year DESC, sortTitle ASC";
            break;
    }
    if (filter.limit) sql += " LIMIT ?";

    // The text depends on which filter fields are set and not on their values, so filters that
    // differ only in value produce the same SQL.
    SqlStatement& statement = connection.cached(sql);
    // SQLite numbers parameters from 1. The binds must keep the order in which the conditions were
    // added: with only `monitored` and `limit` set, they are parameters 1 and 2.
    int index = 1;
    if (filter.kind) SqlCodec<TitleKind>::bind(statement, index++, *filter.kind);
    if (filter.seriesType) SqlCodec<SeriesType>::bind(statement, index++, *filter.seriesType);
    if (filter.monitored) SqlCodec<bool>::bind(statement, index++, *filter.monitored);
    if (filter.limit) SqlCodec<std::int64_t>::bind(statement, index++, *filter.limit);
    return collect<Title>(statement);
}

std::optional<std::string> SqlLibraryRepository::searchPattern(std::string_view query) {
    const std::vector<std::string> tokens = asciiTokens(query);
    if (tokens.empty()) return std::nullopt;
    std::string pattern;
    // Tokens hold no ASCII punctuation, so quotes and brackets from the query never reach the
    // pattern. Lower case also turns FTS5's operators into plain words: "OR" becomes "or*".
    for (const std::string& token : tokens) {
        if (!pattern.empty()) pattern += ' ';
        pattern += token;
        pattern += '*';
    }
    if (!fullTextAccepts(pattern)) return std::nullopt;
    return pattern;
}

asio::awaitable<Title> SqlLibraryRepository::add(Title title, std::vector<SeasonDraft> seasons) {
    const base::Date now = m_now();
    // The references stay valid because `title` and `seasons` live in the coroutine's frame, which
    // lasts across the co_await. The clash check comes first, so a duplicate throws before
    // anything is inserted.
    co_await m_database.writer()->write([&title, &seasons, now](SqlConnection& c) {
        checkNotInLibrary(c, title);
        insertRecord(c, title);
        // The last argument, the flags of episodes already stored, is empty because the title is
        // new.
        const SeasonEpisodeFlags flags =
            MonitoringRules::episodeFlags(title.monitorMode, title.monitored, seasons, now, {});
        for (const SeasonDraft& draft : seasons) {
            const EpisodeFlags& seasonFlags = flagsOf(flags, draft.seasonNumber);
            const Season season = newSeason(title, draft.seasonNumber, seasonFlags, now);
            insertRecord(c, season);
            for (const EpisodeDraft& episode : draft.episodes) {
                insertRecord(c, newEpisode(season, episode, seasonFlags, now));
            }
        }
    });
    co_return title;
}

// Does not filter on deletedAt, so a soft-deleted title is returned too; nullopt means there is no
// such row.
asio::awaitable<std::optional<Title>> SqlLibraryRepository::title(base::Uuid id) {
    co_return co_await m_database.writer()->read([id](SqlConnection& c) { return fetchRecord<Title>(c, id); });
}

asio::awaitable<std::vector<Title>> SqlLibraryRepository::titles(LibraryFilter filter) {
    co_return co_await m_database.writer()->read([filter](SqlConnection& c) { return fetchTitles(c, filter); });
}

asio::awaitable<std::vector<Season>> SqlLibraryRepository::seasons(base::Uuid titleId) {
    co_return co_await m_database.writer()->read([titleId](SqlConnection& c) {
        return fetchRecords<Season>(c, "WHERE titleId = ? ORDER BY seasonNumber ASC", titleId);
    });
}

asio::awaitable<std::vector<Episode>> SqlLibraryRepository::episodes(base::Uuid titleId) {
    co_return co_await m_database.writer()->read([titleId](SqlConnection& c) {
        return fetchRecords<Episode>(c, "WHERE titleId = ? ORDER BY seasonNumber ASC, episodeNumber ASC", titleId);
    });
}

// Both ends are inclusive. An episode without an air date is left out, since a comparison with
// NULL is never true.
asio::awaitable<std::vector<Episode>> SqlLibraryRepository::monitoredEpisodes(base::Date from, base::Date to) {
    co_return co_await m_database.writer()->read([from, to](SqlConnection& c) {
        return fetchRecords<Episode>(c, "WHERE airDate >= ? AND airDate <= ? ORDER BY airDate ASC", from, to);
    });
}

asio::awaitable<void> SqlLibraryRepository::save(Title title) {
    title.updatedAt = m_now();
    co_await m_database.writer()->write([&title](SqlConnection& c) { updateRecord(c, title); });
}

// An unknown id changes no row and raises no error. The flag of the season is not recomputed here.
asio::awaitable<void> SqlLibraryRepository::setEpisodeMonitored(base::Uuid episodeId, bool monitored) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([episodeId, monitored, now](SqlConnection& c) {
        c.cached("UPDATE episode SET monitored = ?, updatedAt = ? WHERE id = ?")
            .bindAll(monitored, now, episodeId)
            .run();
    });
}

asio::awaitable<void> SqlLibraryRepository::mergeSeasons(base::Uuid titleId, std::vector<SeasonDraft> seasons) {
    base::DateSource clock = m_now;
    co_await m_database.writer()->write([titleId, &seasons, &clock](SqlConnection& c) {
        const std::optional<Title> title = fetchRecord<Title>(c, titleId);
        if (!title) throw LibraryError::notFound(titleId);
        // Read inside the write, so the stamps tell when the merge ran, not when it was requested.
        const base::Date now = clock();

        // The stored flags go into the rules along with the drafts, so they have to be read before
        // any draft is inserted.
        EpisodeFlags existing;
        for (const Episode& episode : fetchRecords<Episode>(c, "WHERE titleId = ?", titleId)) {
            existing[MonitoredEpisodeKey{episode.seasonNumber, episode.episodeNumber}] = episode.monitored;
        }
        const SeasonEpisodeFlags flags =
            MonitoringRules::episodeFlags(title->monitorMode, title->monitored, seasons, now, existing);

        // Only seasons and episodes named in the drafts are touched; stored ones that are missing
        // from them are kept. Each lookup sees earlier inserts, so a number repeated in the drafts
        // updates the row instead of adding a second.
        for (const SeasonDraft& draft : seasons) {
            const EpisodeFlags& seasonFlags = flagsOf(flags, draft.seasonNumber);
            std::vector<Season> found =
                fetchRecords<Season>(c, "WHERE titleId = ? AND seasonNumber = ?", titleId, draft.seasonNumber);
            Season season;
            if (found.empty()) {
                season = newSeason(*title, draft.seasonNumber, seasonFlags, now);
                insertRecord(c, season);
            } else {
                season = found.front();
            }
            for (const EpisodeDraft& draftEpisode : draft.episodes) {
                std::vector<Episode> stored =
                    fetchRecords<Episode>(c, "WHERE titleId = ? AND seasonNumber = ? AND episodeNumber = ?", titleId,
                                          draft.seasonNumber, draftEpisode.episodeNumber);
                if (stored.empty()) {
                    insertRecord(c, newEpisode(season, draftEpisode, seasonFlags, now));
                    continue;
                }
                Episode& episode = stored.front();
                // A field the draft lacks keeps its stored value: a draft with an air date but no
                // runtime changes only the air date. The episode's monitored flag is left alone.
                if (draftEpisode.title) episode.title = draftEpisode.title;
                if (draftEpisode.airDate) episode.airDate = draftEpisode.airDate;
                if (draftEpisode.runtime) episode.runtime = draftEpisode.runtime;
                if (draftEpisode.absoluteNumber) episode.absoluteNumber = draftEpisode.absoluteNumber;
                if (draftEpisode.tvdbId) episode.tvdbId = draftEpisode.tvdbId;
                episode.updatedAt = now;
                updateRecord(c, episode);
            }
            // Recomputed for a stored season as well, so it follows the flags the rules gave this
            // time.
            season.monitored = seasonMonitored(seasonFlags);
            season.updatedAt = now;
            updateRecord(c, season);
        }
    });
}

asio::awaitable<std::vector<Title>> SqlLibraryRepository::searchLibrary(std::string query, std::int64_t limit) {
    std::optional<std::string> pattern = searchPattern(query);
    // A query without usable words finds nothing, rather than everything, and the library is not
    // read.
    if (!pattern) co_return std::vector<Title>{};
    // A named work object: GCC 12 mishandles non-trivial temporaries inside co_await expressions.
    auto work = [match = std::move(*pattern), limit](SqlConnection& c) { return rankedTitles(c, match, limit); };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<void> SqlLibraryRepository::softDelete(base::Uuid titleId) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([titleId, now](SqlConnection& c) {
        // The deletedAt condition keeps the first deletion time when a title is deleted twice,
        // which matters to purgeDeleted.
        c.cached("UPDATE title SET deletedAt = ?, updatedAt = ? WHERE id = ? AND deletedAt IS NULL")
            .bindAll(now, now, titleId)
            .run();
        // No changed row means either an already deleted title, which is fine, or an unknown id,
        // which is an error; the query below tells them apart.
        if (c.changes() > 0) return;
        SqlStatement& exists = c.cached("SELECT 1 FROM title WHERE id = ?");
        exists.bindAll(titleId);
        const bool found = exists.step();
        exists.reset();
        if (!found) throw LibraryError::notFound(titleId);
    });
}

asio::awaitable<void> SqlLibraryRepository::restore(base::Uuid titleId) {
    base::DateSource clock = m_now;
    co_await m_database.writer()->write([titleId, &clock](SqlConnection& c) {
        std::optional<Title> title = fetchRecord<Title>(c, titleId);
        if (!title) throw LibraryError::notFound(titleId);
        if (title->isLive()) return;
        // While this title was deleted, another with the same TMDB or TVDB id may have been added,
        // as the check in `add` looks at live titles only.
        checkNotInLibrary(c, *title);
        title->deletedAt.reset();
        title->updatedAt = clock();
        updateRecord(c, *title);
    });
}

asio::awaitable<std::int64_t> SqlLibraryRepository::purgeDeleted(base::Date cutoff) {
    co_return co_await m_database.writer()->write([cutoff](SqlConnection& c) {
        // The bound is strict: a title deleted exactly at the cutoff stays.
        c.cached("DELETE FROM title WHERE deletedAt IS NOT NULL AND deletedAt < ?").bindAll(cutoff).run();
        return c.changes();
    });
}

// The lambda holds its own copy of the filter because the stream goes on using it after this call
// returns. It runs the same query as `titles`, so both give the same order and limit.
base::AsyncQueue<std::vector<Title>> SqlLibraryRepository::observeTitles(LibraryFilter filter) {
    return observationStream(m_database.writer(), [filter](SqlConnection& c) { return fetchTitles(c, filter); });
}

}  // namespace pellora::core
