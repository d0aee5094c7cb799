#pragma once
// The inside of a pl_session and the helpers every part of the C interface shares. Included only by
// the interface's own sources: it is the one place that sees libtorrent.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libtorrent/info_hash.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/socket.hpp>
#include <libtorrent/torrent_handle.hpp>

#include "torrentshim/TorrentShim.h"

namespace pellora::shim {

// The hold of a torrent added held, shared by the shim and the torrent's plugin: whether it still
// holds (cleared as pl_torrent_start_download begins), and whether its listed peers were already
// dialled again for it, which happens at most once.
struct Hold {
    std::atomic<bool> held{true};
    std::atomic<bool> redialled{false};
};

}  // namespace pellora::shim

struct pl_session {
    std::unique_ptr<lt::session> session;
    pl_event_callback callback = nullptr;
    void* user = nullptr;

    // Guards `pending`, `stop` and `redials` only; never held across a library call or the callback.
    std::mutex alertLock;
    std::condition_variable alertSignal;
    bool pending = false;
    bool stop = false;
    std::thread alertThread;
    // Piece reads asked for and not yet answered by an alert. The library aborts its network thread
    // when a session is torn down under a pending read, so destroy waits for these first.
    int pendingReads = 0;
    std::condition_variable readsAnswered;

    // File-priority changes the library's disk thread has put in force, by library identity, counted
    // as their alerts come, so that a caller can wait for its own. Never held across a library call.
    std::mutex filePriorityLock;
    std::condition_variable filePrioritiesApplied;
    std::unordered_map<std::uint32_t, std::uint64_t> filePriorityChanges;

    // Library torrent identity → id text; never held across a library call.
    std::mutex idLock;
    std::unordered_map<std::uint32_t, std::string> idCache;

    // Finished pieces whose last blocks are still being written, by torrent id. The piece's finished
    // event waits for them; the alert thread looks at them again after every batch of alerts and
    // at least once a millisecond. Alert thread only.
    std::unordered_map<std::string, std::unordered_set<int32_t>> unwrittenPieces;
    // Events of a torrent that follow such a piece (finished, file completed, state changed): held
    // until the pieces' events have gone, so they keep their order. Alert thread only.
    struct HeldEvent {
        int32_t kind;
        int32_t value;
    };
    std::unordered_map<std::string, std::vector<HeldEvent>> heldEvents;
    // The library's download queue of each torrent, by library identity, as it stood when first
    // asked for during the batch of alerts being delivered: one call into the library's busy network
    // thread per torrent and batch rather than one per finished piece. Alert thread only.
    std::unordered_map<std::uint32_t, std::vector<lt::partial_piece_info>> batchQueues;

    // Torrents the shim paused only to resume them at once, by library identity: added naming peers
    // (see addPrepared) or dialled again around the end of a hold (dialListedPeersNow).
    // Their next resumed alert, and paused alert after a hold, are the shim's own and go to nobody;
    // one entry per pause or resume still to come, as an add's may not have arrived when a hold ends.
    std::mutex resumeLock;
    std::unordered_multiset<std::uint32_t> addResumes;
    std::unordered_multiset<std::uint32_t> quietPauses;
    // The holds of torrents added held, by library identity; under resumeLock.
    std::unordered_map<std::uint32_t, std::shared_ptr<pellora::shim::Hold>> holds;
    // Held by a redial from seeing the torrent running until its pause and resume are handed to the
    // library, and by a caller's pause and resume: a caller's pause that came in between would be
    // undone by the redial's resume, and its event taken for the redial's own. Never taken on the
    // library's network thread.
    std::mutex pauseLock;

    // Torrents whose listed peers are to be dialled again at once, queued by a torrent's plugin on
    // the library's network thread (which must not pause a torrent inside a peer's disconnect) for
    // the alert thread; under alertLock.
    std::vector<lt::torrent_handle> redials;
};

namespace pellora::shim {

// The id text of a torrent: the 40 digits of the version-1 hash unless it is all zero, else the 64 of
// the version-2 hash.
std::string idText(const lt::info_hash_t& hashes);

// The interface's state code (1 to 6) for the library's torrent_status::state_t value.
int32_t mapState(int libraryState);

// Remembers the id text of a torrent under its library identity.
void storeId(pl_session& session, std::uint32_t identity, const std::string& id);

// The torrent an id names in the session, or nothing for a malformed or unknown id.
std::optional<lt::torrent_handle> findTorrent(pl_session* session, const char* torrentId);

// Stores a malloc'd copy of `text` in *error when error is not NULL (NULL when the copy fails).
void storeError(char** error, std::string_view text);

// A malloc'd NUL-terminated copy, or NULL when it cannot be allocated.
char* copyText(std::string_view text);

// Dials a torrent's listed peers at once, without the library's reconnect wait: pauses it, leaves
// upload mode again (which clears every listed peer's wait, and tells no peer while paused) and
// resumes it. Nobody hears of the pause or the resume. Not on the library's network thread; the
// caller holds pauseLock and has seen the torrent running under it.
void dialListedPeersNow(pl_session& session, const lt::torrent_handle& handle);

// Has the alert thread dial a torrent's listed peers at once (unless the torrent is paused by then);
// for the library's network thread.
void queueDialListedPeers(pl_session& session, lt::torrent_handle handle);

// The message of the exception being handled, for catch blocks.
std::string currentExceptionMessage();

}  // namespace pellora::shim
