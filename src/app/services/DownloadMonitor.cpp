/*
 * Keeps streamed torrents in a map keyed by the hexadecimal info hash and, when asked, turns their
 * live session status into stored progress and screen updates. The awaitable public calls move
 * onto the service's strand, where the `OnStrand` coroutines do the longer work.
 * `progressUpdatesOnStrand` runs `samplesOnStrand` first, so asking for updates also writes rows
 * and drops finished entries. The strand protects `m_entries` and `m_lastWrite` only between
 * suspensions: another call may change either at a co_await. Errors from session and repository
 * calls are caught here, and work goes on with what was read.
 */
#include "app/services/DownloadMonitor.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include <QString>

#include "core/records/TorrentRepository.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// Progress alone is enough: 0.9995 in a state other than finished or seeding still counts, so the
// torrent gets its last write and leaves the map.
bool isFinished(const torrent::TorrentStatus& status) {
    return status.state == torrent::TorrentState::finished || status.state == torrent::TorrentState::seeding ||
           status.progress >= 0.999;
}

}  // namespace

std::shared_ptr<DownloadMonitor> DownloadMonitor::create(const asio::any_io_executor& executor, SessionProvider session,
                                                         std::shared_ptr<core::TorrentRepository> torrents, Now now) {
    return std::make_shared<DownloadMonitor>(executor, std::move(session), std::move(torrents), std::move(now));
}

// An empty `now` falls back to the system date, so `m_now` can be called without a check.
DownloadMonitor::DownloadMonitor(const asio::any_io_executor& executor, SessionProvider session,
                                 std::shared_ptr<core::TorrentRepository> torrents, Now now)
    : Service(executor),
      m_session(std::move(session)),
      m_torrents(std::move(torrents)),
      m_now(now ? std::move(now) : Now(base::currentDate)) {}

// With 10,000,000 bytes wanted, 4,000,000 done and 2,000,000 bytes per second, the time left is
// 6,000,000 / 2,000,000 = 3 seconds. At 1000 bytes per second or less `etaSeconds` is not set,
// which also keeps a zero rate out of the division.
ui::ProgressUpdate DownloadMonitor::progressUpdate(const std::string& id, const torrent::TorrentStatus& status) {
    ui::ProgressUpdate update;
    update.id = ui::qtext(id);
    update.fraction = status.progress;
    update.bytesPerSecond = static_cast<double>(status.downloadRate);
    if (status.downloadRate > 1000) {
        // Clamped at zero so that a done count above the wanted one cannot give a negative time.
        const auto remaining = std::max<std::int64_t>(status.totalWanted - status.totalWantedDone, 0);
        update.etaSeconds = static_cast<double>(remaining) / static_cast<double>(status.downloadRate);
    }
    return update;
}

// Both arguments are moved into the inner coroutine's own parameters, because the awaitable runs
// after this plain function has returned and its locals are gone.
asio::awaitable<void> DownloadMonitor::registerEntry(Entry entry, std::string savePath) {
    return runOnStrand(registerOnStrand(std::move(entry), std::move(savePath)));
}

asio::awaitable<std::vector<DownloadMonitor::Entry>> DownloadMonitor::activeEntries() {
    auto copy = [this] {
        std::vector<Entry> entries;
        entries.reserve(m_entries.size());
        for (const auto& item : m_entries) entries.push_back(item.second);
        // The map yields entries in hash order, and the stable sort keeps that order for equal
        // `startedAt`, so the result is the same from call to call.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.startedAt < b.startedAt; });
        return entries;
    };
    co_return co_await callOnStrand(copy);
}

asio::awaitable<void> DownloadMonitor::remove(base::InfoHash infoHash) {
    // Capturing `infoHash` by reference works because the parameter lives in this coroutine's
    // frame until the co_await below completes. A pass already under way goes on with its own copy
    // of the entries and may still sample this torrent.
    auto forget = [this, &infoHash] { m_entries.erase(infoHash.hex()); };
    co_await callOnStrand(forget);
}

asio::awaitable<std::vector<DownloadMonitor::Sample>> DownloadMonitor::samples() {
    return runOnStrand(samplesOnStrand());
}

asio::awaitable<std::vector<ui::ProgressUpdate>> DownloadMonitor::progressUpdates() {
    return runOnStrand(progressUpdatesOnStrand());
}

asio::awaitable<void> DownloadMonitor::registerOnStrand(Entry entry, std::string savePath) {
    // Stored before the first suspension, so a pass that runs while the repository is being read
    // already sees the entry.
    m_entries[entry.id.hex()] = entry;
    const base::Date now = m_now();

    // A torrent the download manager already runs keeps its row: its progress, uploads, seed goals,
    // completion, import state and grab would be lost to a rewrite as a fresh stream.
    std::optional<core::Torrent> existing;
    // A named hash: GCC 12 destroys a braced temporary in a co_await argument twice.
    const base::InfoHash hash = entry.id;
    try {
        existing = co_await m_torrents->torrent(hash);
    } catch (...) {
        co_return;  // without knowing what is stored, writing could destroy a managed row
    }
    try {
        // Only a row that is not a streaming one is preserved; it gains a name or title id where
        // it has none, and a new `updatedAt`. An existing streaming row falls through and is
        // rebuilt below with progress 0 and new dates.
        if (existing && !existing->isStreaming) {
            core::Torrent row = std::move(*existing);
            if (row.name.empty()) row.name = entry.releaseName;
            if (!row.titleId) row.titleId = entry.titleID;
            row.updatedAt = now;
            co_await m_torrents->upsert(std::move(row));
            co_return;
        }
        core::Torrent row;
        row.infoHash = hash;
        row.name = entry.releaseName;
        row.state = core::TorrentState::downloading;
        row.savePath = std::move(savePath);
        row.progress = 0;
        row.titleId = entry.titleID;
        row.isStreaming = true;
        row.keepAfterStream = !entry.isStreamOnly;
        row.addedAt = now;
        row.createdAt = now;
        row.updatedAt = now;
        co_await m_torrents->upsert(std::move(row));
    } catch (...) {
        // The entry stays tracked; the next registration or pass writes again.
    }
}

asio::awaitable<std::vector<DownloadMonitor::Sample>> DownloadMonitor::samplesOnStrand() {
    std::vector<Sample> result;
    const std::shared_ptr<torrent::TorrentSession> session = m_session ? m_session() : nullptr;
    // Without a session nothing is sampled, and neither the entries nor the rows are touched.
    if (!session) co_return result;

    // Plain iteration: structured bindings across suspension points miscompile with GCC 12.
    const std::map<std::string, Entry> visiting = m_entries;
    // Walking the copy keeps the iterator and the `id` and `entry` references valid while this
    // loop erases from `m_entries` and other calls change it during the awaits.
    for (const auto& item : visiting) {
        const std::string& id = item.first;
        const Entry& entry = item.second;
        std::optional<torrent::TorrentStatus> status;
        bool gone = false;
        // A named id: GCC 12 destroys a braced temporary in a co_await argument twice.
        const torrent::TorrentID torrentID = entry.id;
        try {
            status = co_await session->status(torrentID);
        } catch (const torrent::TorrentError& error) {
            // Only `notFound` means that the session no longer has the torrent. Any other error
            // leaves `status` empty, so the entry is skipped for this pass and tried again in the
            // next.
            gone = error.code() == torrent::TorrentError::Code::notFound;
        } catch (...) {
        }
        if (gone) {
            m_entries.erase(id);
            continue;
        }
        if (!status) continue;
        // Added before the write interval is checked, so callers get a sample on every pass, even
        // when no row is written.
        result.push_back(Sample{entry, *status});

        const bool finished = isFinished(*status);
        const base::Date now = m_now();
        // A first write goes out at once, and a finished torrent ignores the interval. Otherwise
        // more than 5 seconds must have passed: after a write at second 10, a pass at second 15
        // skips the write and one at 15.1 makes it.
        if (!finished) {
            const auto last = m_lastWrite.find(id);
            if (last != m_lastWrite.end() && base::secondsBetween(last->second, now) <= kWriteIntervalSeconds) continue;
        }
        // Recorded before the await, so a second pass that runs during the write sees the new time
        // and does not write the same progress again.
        m_lastWrite[id] = now;
        try {
            co_await m_torrents->updateProgress(
                torrentID, status->progress, finished ? core::TorrentState::finished : core::TorrentState::downloading,
                std::nullopt);
        } catch (...) {
            // The attempt's time stays recorded, so the next one waits its interval.
        }
        // A finished torrent has had its final write and is no longer sampled.
        if (finished) m_entries.erase(id);
    }
    co_return result;
}

// Reports the same numbers under each id a screen may look up: the hash, the upper-case title id
// and every progress id. An entry with two progress ids therefore gives four updates. Stored rows
// not sampled in this pass follow, one update each.
asio::awaitable<std::vector<ui::ProgressUpdate>> DownloadMonitor::progressUpdatesOnStrand() {
    std::vector<ui::ProgressUpdate> updates;
    std::set<std::string> seen;
    // Calls the strand coroutine directly, since this one already runs on the strand.
    const std::vector<Sample> sampled = co_await samplesOnStrand();
    for (const Sample& sample : sampled) {
        ui::ProgressUpdate update = progressUpdate(sample.entry.id.hex(), sample.status);
        updates.push_back(update);
        // Only sampled torrents are marked. A tracked one whose status could not be read can still
        // appear below through its stored row.
        seen.insert(sample.entry.id.hex());
        update.id = ui::qtext(sample.entry.titleID.upperText());
        updates.push_back(update);
        for (const std::string& progressID : sample.entry.progressIDs) {
            update.id = ui::qtext(progressID);
            updates.push_back(update);
        }
    }

    std::vector<core::Torrent> rows;
    std::vector<core::TorrentState> unfinished;
    for (const auto state : {core::TorrentState::queued, core::TorrentState::checking, core::TorrentState::downloading,
                             core::TorrentState::paused}) {
        unfinished.push_back(state);
    }
    try {
        rows = co_await m_torrents->torrents(std::move(unfinished));
    } catch (...) {
        // The live updates are already complete, so a failed repository read costs only the stored
        // rows.
        co_return updates;
    }
    // Asked for again because the session may have been created or taken out while the calls above
    // were suspended.
    const std::shared_ptr<torrent::TorrentSession> session = m_session ? m_session() : nullptr;
    for (const core::Torrent& row : rows) {
        if (seen.contains(row.infoHash.hex())) continue;
        std::optional<torrent::TorrentStatus> status;
        if (session) {
            const torrent::TorrentID torrentID = row.infoHash;
            try {
                status = co_await session->status(torrentID);
            } catch (...) {
            }
        }
        if (status) {
            updates.push_back(progressUpdate(row.infoHash.hex(), *status));
        } else {
            // With no live status only the id and the last stored fraction are filled in; speed
            // and time left keep their defaults.
            ui::ProgressUpdate stored;
            stored.id = ui::qtext(row.infoHash.hex());
            stored.fraction = row.progress;
            updates.push_back(stored);
        }
    }
    co_return updates;
}

}  // namespace pellora::app
