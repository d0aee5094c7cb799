// Adding torrents and acting on one torrent through the C interface; the queries fill the plain records.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/download_priority.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_request.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "torrentshim/ShimSession.hpp"

using namespace pellora::shim;

namespace {

// Bounds on decoding the input of both data adds. Input over a bound fails differently in each:
// load_torrent_buffer throws, which addTorrent turns into PL_LIBRARY_FAILURE, while
// read_resume_data fills an error code, which becomes PL_INVALID_ARGUMENT.
lt::load_torrent_limits decodeLimits() {
    lt::load_torrent_limits limits;
    limits.max_buffer_size = 10'000'000;
    limits.max_pieces = 2'097'152;
    limits.max_decode_depth = 100;
    limits.max_decode_tokens = 3'000'000;
    return limits;
}

// Torrents added here are never managed by the library's queue, and a second add of the same torrent
// hands back the one the session has.
void applyFlags(lt::add_torrent_params& params, uint32_t flags) {
    // The library's default flags include paused and auto_managed, and resume data carries its
    // own, so these bits are cleared before the caller's are applied. A torrent saved while paused
    // therefore runs after an add without PL_ADD_PAUSED. Upload mode and sequential download are
    // not cleared: if the params bring them, they stay.
    params.flags &=
        ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed | lt::torrent_flags::duplicate_is_error);
    if (flags & PL_ADD_PAUSED) params.flags |= lt::torrent_flags::paused;
    if (flags & PL_ADD_HOLD_DOWNLOAD) params.flags |= lt::torrent_flags::upload_mode;
    if (flags & PL_ADD_SEQUENTIAL) params.flags |= lt::torrent_flags::sequential_download;
}

// A peer's close reaches us as the end of the stream or a reset on a read, or, when we were still
// writing to it as it closed, as a broken pipe; which one depends only on timing.
bool closedByPeer(const lt::error_code& reason) {
    return reason == boost::asio::error::eof || reason == boost::asio::error::connection_reset ||
           reason == boost::asio::error::broken_pipe;
}

// Keeps the peers of a held torrent connected through the hold and its end. Held, the torrent is
// upload-only, so once it has the metadata the library drops every seed as a redundant connection;
// as the hold ends it drops them again as uninteresting, a moment before it grows interested in
// them; and it dials them again only on its once-a-second connect pass. A seed we do not control
// drops us in the same way when our handshake says we only upload, so the handshake of a held
// torrent that is not complete leaves that out: we have no piece, and soon want every one. Finished
// or seeding, and for a peer it has been interested in, the library's rules apply.
//
// A seed reached before the metadata still hears "upload only" as the metadata arrives, and drops
// us when it acts on it; if that comes after the hold has ended, the library waits its reconnect
// time (a minute) before dialling the seed again, as for every peer that did not offer encryption
// (all that a tracker names). So the first such drop, of a peer met during the hold that had sent
// us nothing, with no other peer connected, has the torrent's listed peers dialled again at once.
class KeepPeersWhileHeld final : public lt::torrent_plugin {
public:
    // Built by the extension hook that addPrepared puts into the params. The plugin keeps a plain
    // reference to the session, so the pl_session has to outlive the torrent's plugin; the hold is
    // shared with the session's `holds` map.
    KeepPeersWhileHeld(pl_session& session, lt::torrent_handle handle, std::shared_ptr<Hold> hold)
        : m_torrent(std::make_shared<Torrent>(session, std::move(handle), std::move(hold))) {}

    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override {
        // An incoming connection is connected by the time it gets here; an outgoing one says so.
        return std::make_shared<Peer>(m_torrent, !peer.is_outgoing());
    }
    // `complete` follows each state change in both directions: a finished torrent that goes back
    // to downloading, say because more files are wanted, has its peers kept again.
    void on_state(lt::torrent_status::state_t state) override {
        m_torrent->complete = state == lt::torrent_status::finished || state == lt::torrent_status::seeding;
    }

private:
    // What the torrent's peers share; on the library's network thread only, like the torrent's own
    // hooks, apart from the hold.
    struct Torrent {
        Torrent(pl_session& session, lt::torrent_handle handle, std::shared_ptr<Hold> hold)
            : session(session), handle(std::move(handle)), hold(std::move(hold)) {}
        pl_session& session;
        lt::torrent_handle handle;
        // Its flags are atomic because pl_torrent_start_download changes them on a caller's thread
        // while the hooks here read them on the network thread.
        std::shared_ptr<Hold> hold;
        bool complete = false;
        // Peers with `counted` set; each adds at most one, so zero means that no connection of
        // this torrent is established.
        int connected = 0;
    };

    struct Peer final : lt::peer_plugin {
        // In the initialiser list `torrent` names the parameter, which has been moved from by the
        // time `metDuringHold` is set, hence `this->torrent`. This also relies on `torrent` being
        // declared before `metDuringHold`, as members are initialised in order of declaration. The
        // hold is sampled once, so the peer stays "met during the hold" after it ends.
        Peer(std::shared_ptr<Torrent> torrent, bool connected)
            : torrent(std::move(torrent)), metDuringHold(this->torrent->hold->held.load()) {
            if (connected) count();
        }
        // Covers a peer that goes away without on_disconnect; after one, uncount finds `counted`
        // clear and does nothing.
        ~Peer() override { uncount(); }

        // Returning false makes the library keep the connection. While the torrent is incomplete,
        // a close for both sides being upload-only is refused whether or not the hold still
        // stands, and a close for an uninteresting peer is refused until we have told that peer we
        // are interested. Other reasons, such as errors and timeouts, go through.
        bool can_disconnect(const lt::error_code& reason) override {
            if (torrent->complete) return true;
            if (reason == lt::errors::upload_upload_connection) return false;
            return interested || reason != lt::errors::uninteresting_upload_peer;
        }
        // Stays set even if interest is lost later, so from the first interest on the library may
        // drop the peer as uninteresting again.
        void sent_interested() override { interested = true; }
        // Edits the extension handshake before it is sent. Erasing a key that is not there does
        // nothing, so this needs no check for whether the library wrote it.
        void add_handshake(lt::entry& handshake) override {
            if (!torrent->complete) handshake.dict().erase("upload_only");
        }
        // An outgoing peer counts from here, not from its creation, so a dial that fails before
        // connecting leaves `connected` unchanged.
        void on_connected() override { count(); }
        // Returning false leaves the block to the library's normal handling. The mark shows that
        // the peer did serve us, so its later close is not taken for a reaction to "upload only".
        bool on_piece(const lt::peer_request&, lt::span<const char>) override {
            delivered = true;
            return false;
        }
        // Uncounts first, so that `connected` then speaks of the other peers. With the hold over,
        // a seed met during it that closes without having sent a block takes the count from 1 to 0
        // and leads to a redial; with a second peer connected it goes from 2 to 1 and nothing
        // follows. A close during the hold is ignored here, as pl_torrent_start_download looks for
        // a torrent without peers itself.
        void on_disconnect(const lt::error_code& reason) override {
            uncount();
            if (!closedByPeer(reason) || !metDuringHold || delivered || torrent->hold->held || torrent->connected > 0)
                return;
            // exchange returns the previous value, so whichever of this hook and
            // pl_torrent_start_download comes first gets the hold's single redial. It stands after
            // the other tests so that a close that does not qualify leaves the redial unspent.
            if (torrent->hold->redialled.exchange(true)) return;
            queueDialListedPeers(torrent->session, torrent->handle);
        }

        // `counted` makes both this and uncount harmless to repeat: an incoming peer is counted by
        // the constructor, and a later on_connected must not add it twice.
        void count() {
            if (counted) return;
            counted = true;
            ++torrent->connected;
        }
        void uncount() {
            if (!counted) return;
            counted = false;
            --torrent->connected;
        }

        std::shared_ptr<Torrent> torrent;
        bool metDuringHold;
        bool interested = false;
        bool delivered = false;
        bool counted = false;
    };

    std::shared_ptr<Torrent> m_torrent;
};

// One shared hash version is enough, so a hybrid torrent matches a magnet that carries just its
// version-1 hash. The has_v1 and has_v2 checks keep two absent hashes, which are both all zero,
// from comparing equal and joining unrelated torrents.
bool sameTorrent(const lt::info_hash_t& a, const lt::info_hash_t& b) {
    return (a.has_v1() && b.has_v1() && a.v1 == b.v1) || (a.has_v2() && b.has_v2() && a.v2 == b.v2);
}

// Caches the id text under the library identity and, if asked, copies it out with its terminating
// NUL. A version-2 id takes 64 digits plus the NUL, so the buffer must hold at least 65 bytes.
void writeId(pl_session* session, const lt::torrent_handle& handle, char id_out[PL_ID_SIZE]) {
    const std::string id = idText(handle.info_hashes());
    storeId(*session, handle.id(), id);
    if (id_out != nullptr) {
        std::memcpy(id_out, id.c_str(), id.size() + 1);
    }
}

// Prefers the hashes of the metadata when the params carry it. The scan goes through the session's
// torrents one by one, and is_valid passes over handles whose torrent has gone since the list was
// made.
std::optional<lt::torrent_handle> torrentOf(pl_session* session, const lt::add_torrent_params& params) {
    const lt::info_hash_t hashes = params.ti ? params.ti->info_hashes() : params.info_hashes;
    for (const lt::torrent_handle& held : session->session->get_torrents()) {
        if (held.is_valid() && sameTorrent(held.info_hashes(), hashes)) return held;
    }
    return std::nullopt;
}

// The common end of the three adds, called with the flags already applied to `params`. A torrent
// the session already has gives PL_ALREADY_PRESENT only if PL_ADD_FIND_EXISTING was set; otherwise
// the add returns PL_OK with the id of the present torrent. Exceptions are left to addTorrent.
int addPrepared(pl_session* session, lt::add_torrent_params&& params, uint32_t flags, char id_out[PL_ID_SIZE],
                char** error) {
    if (flags & PL_ADD_FIND_EXISTING) {
        if (const auto present = torrentOf(session, params)) {
            writeId(session, *present, id_out);
            return PL_ALREADY_PRESENT;
        }
    }
    // The library only lists the peers an add names (a magnet's "x.pe", resume data) and dials them
    // on its once-a-second connect pass. Resuming a paused torrent dials its listed peers at once, so
    // such a torrent is added paused and resumed straight away; one the session has already is
    // handed back as it is.
    bool resume = !params.peers.empty() && !(params.flags & lt::torrent_flags::paused);
    // add_torrent consumes `params`, so a second attempt needs its own copy. It is taken before
    // the shim's two flags and the plugin are added, so that the second attempt carries none of
    // them.
    std::optional<lt::add_torrent_params> asGiven;
    if (resume) {
        asGiven = params;
        // With duplicate_is_error the library says whether the torrent is new. Without it a
        // torrent already present would be handed back as if just added, and the resume below
        // would start it even if its user had paused it.
        params.flags |= lt::torrent_flags::paused | lt::torrent_flags::duplicate_is_error;
    }
    std::shared_ptr<Hold> hold;
    // Tests the params rather than the caller's flags, so upload mode that came with the params
    // gets a hold as well. The lambda and the session's map share one Hold, which is how
    // pl_torrent_start_download reaches the plugin.
    if (params.flags & lt::torrent_flags::upload_mode) {
        hold = std::make_shared<Hold>();
        params.extensions.push_back([session, hold](const lt::torrent_handle& torrent, lt::client_data_t) {
            return std::make_shared<KeepPeersWhileHeld>(*session, torrent, hold);
        });
    }
    lt::error_code ec;
    lt::torrent_handle handle = session->session->add_torrent(std::move(params), ec);
    // The torrent was there already: drop the resume and the new hold, so neither touches it, and
    // let the second add return its handle. applyFlags cleared duplicate_is_error, so this attempt
    // does not fail for the same reason.
    if (resume && ec == lt::errors::duplicate_torrent) {
        resume = false;
        hold.reset();
        ec.clear();
        handle = session->session->add_torrent(std::move(*asGiven), ec);
    }
    if (ec.failed()) {
        storeError(error, ec.message());
        return PL_LIBRARY_FAILURE;
    }
    if (!handle.is_valid()) {
        storeError(error, "could not add torrent");
        return PL_LIBRARY_FAILURE;
    }
    writeId(session, handle, id_out);
    {
        std::lock_guard lock(session->resumeLock);
        // A torrent the session had already keeps the hold it came with, if any.
        if (hold) session->holds.emplace(handle.id(), std::move(hold));
        // Recorded before the resume below, because the resumed alert may arrive on another thread
        // as soon as resume is called; without its entry it would reach the user as an event of
        // their own.
        if (resume) session->addResumes.insert(handle.id());
    }
    if (resume) handle.resume();
    return PL_OK;
}

// Frame for the exported adds: `prepare` fills the params, and a code other than PL_OK ends the
// add with that code and whatever message `prepare` stored. The catch-all keeps C++ exceptions
// from crossing the C interface and stores their message.
template <typename Prepare>
int addTorrent(pl_session* session, uint32_t flags, char id_out[PL_ID_SIZE], char** error, Prepare&& prepare) {
    try {
        lt::add_torrent_params params;
        if (const int code = prepare(params); code != PL_OK) {
            return code;
        }
        return addPrepared(session, std::move(params), flags, id_out, error);
    } catch (...) {
        storeError(error, currentExceptionMessage());
        return PL_LIBRARY_FAILURE;
    }
}

// Runs `action` on the torrent the id names: PL_UNKNOWN_TORRENT when there is none, PL_LIBRARY_FAILURE
// when the library throws.
template <typename Action>
int withTorrent(pl_session* session, const char* torrentId, Action&& action) {
    try {
        auto handle = findTorrent(session, torrentId);
        if (!handle) {
            return PL_UNKNOWN_TORRENT;
        }
        // The torrent can be removed between the lookup and the action. The handle's calls then
        // throw, and the caller sees PL_LIBRARY_FAILURE rather than PL_UNKNOWN_TORRENT.
        return action(*handle);
    } catch (...) {
        return PL_LIBRARY_FAILURE;
    }
}

// As withTorrent, with the torrent's metadata: PL_NO_METADATA until it is known.
template <typename Action>
int withMetadata(pl_session* session, const char* torrentId, Action&& action) {
    // `info` is held by shared pointer for the whole action, so the reference passed on stays
    // valid even if the torrent is removed meanwhile. The cast keeps the lambda's deduced return
    // type int, as the actions do with theirs.
    return withTorrent(session, torrentId, [&](const lt::torrent_handle& handle) {
        std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        if (!info || !info->is_valid()) {
            return static_cast<int>(PL_NO_METADATA);
        }
        return action(handle, *info);
    });
}

// Piece indexes start at zero: with 10 pieces, 0 to 9 pass, while -1 and 10 do not.
bool pieceInRange(const lt::torrent_info& info, int piece) { return piece >= 0 && piece < info.num_pieces(); }

// The library's priorities run from 0, not downloaded, to 7, the highest. Clamping has to come
// before the cast to eight bits, where 256 would otherwise wrap round to 0; here it becomes 7, and
// -3 becomes 0.
int clampPriority(int priority) { return std::clamp(priority, 0, 7); }

}  // namespace

namespace pellora::shim {

void dialListedPeersNow(pl_session& session, const lt::torrent_handle& handle) {
    {
        // Both entries go in before the pause, since its alert can be delivered while this
        // function is still running. The lock is released before the library is called.
        std::lock_guard lock(session.resumeLock);
        session.quietPauses.insert(handle.id());
        session.addResumes.insert(handle.id());
    }
    handle.pause();
    // Upload mode is set just to be left again: by now the torrent is normally out of it, and
    // clearing a flag that is not set would change nothing. Both steps must fall between the pause
    // and the resume, so that peers are not told of the change.
    handle.set_flags(lt::torrent_flags::upload_mode);
    handle.unset_flags(lt::torrent_flags::upload_mode);
    handle.resume();
}

}  // namespace pellora::shim

extern "C" {

// A NULL argument returns PL_INVALID_ARGUMENT and leaves *error untouched; a link that does not
// parse returns the same code but stores the parser's message.
int pl_session_add_magnet(pl_session* session, const char* uri, const char* save_path, uint32_t flags,
                          char id_out[PL_ID_SIZE], char** error) {
    if (session == nullptr || uri == nullptr || save_path == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return addTorrent(session, flags, id_out, error, [&](lt::add_torrent_params& params) {
        lt::error_code ec;
        params = lt::parse_magnet_uri(uri, ec);
        if (ec.failed()) {
            storeError(error, ec.message());
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        // The parse replaced the whole params object, so the path and the flags have to be set
        // after it. The other two adds keep the same order.
        params.save_path = save_path;
        applyFlags(params, flags);
        return static_cast<int>(PL_OK);
    });
}

int pl_session_add_torrent_data(pl_session* session, const void* data, size_t length, const char* save_path,
                                uint32_t flags, const uint8_t* file_priorities, size_t priority_count,
                                char id_out[PL_ID_SIZE], char** error) {
    if (session == nullptr || data == nullptr || save_path == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return addTorrent(session, flags, id_out, error, [&](lt::add_torrent_params& params) {
        params = lt::load_torrent_buffer(
            lt::span<const char>(static_cast<const char*>(data), static_cast<std::ptrdiff_t>(length)), decodeLimits());
        params.save_path = save_path;
        applyFlags(params, flags);
        if (file_priorities != nullptr && priority_count > 0) {
            // The caller's list replaces the one in the params instead of merging with it. Values
            // above 7 are cut to 7, and files past the end of the list get the library's default
            // priority.
            params.file_priorities.clear();
            for (size_t i = 0; i < priority_count; ++i) {
                params.file_priorities.emplace_back(static_cast<std::uint8_t>(std::min<int>(file_priorities[i], 7)));
            }
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_session_add_resume_data(pl_session* session, const void* data, size_t length, const char* save_path,
                               uint32_t flags, char id_out[PL_ID_SIZE], char** error) {
    if (session == nullptr || data == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return addTorrent(session, flags, id_out, error, [&](lt::add_torrent_params& params) {
        lt::error_code ec;
        params = lt::read_resume_data(
            lt::span<const char>(static_cast<const char*>(data), static_cast<std::ptrdiff_t>(length)), ec,
            decodeLimits());
        if (ec.failed()) {
            storeError(error, ec.message());
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        // Here save_path may be NULL, in which case the path stored in the resume data is kept;
        // the other two adds require one.
        if (save_path != nullptr) {
            params.save_path = save_path;
        }
        applyFlags(params, flags);
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_pause(pl_session* session, const char* torrent_id) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        std::lock_guard pausing(session->pauseLock);
        // Left managed, a torrent could be resumed by the library's queue after the user paused
        // it.
        handle.unset_flags(lt::torrent_flags::auto_managed);
        handle.pause();
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_resume(pl_session* session, const char* torrent_id) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        std::lock_guard pausing(session->pauseLock);
        handle.unset_flags(lt::torrent_flags::auto_managed);
        handle.resume();
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_start_download(pl_session* session, const char* torrent_id) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        std::shared_ptr<Hold> hold;
        {
            // Copies the pointer and lets go of the lock at once: dialListedPeersNow locks
            // resumeLock again further down, and a std::mutex must not be locked twice by one
            // thread.
            std::lock_guard lock(session->resumeLock);
            if (const auto found = session->holds.find(handle.id()); found != session->holds.end())
                hold = found->second;
        }
        // Cleared before upload mode ends, so that a seed dropping us in response already finds
        // the hold over in on_disconnect and can be dialled again.
        if (hold) hold->held = false;
        handle.unset_flags(lt::torrent_flags::upload_mode);
        // A seed we do not control drops a held torrent once it hears that it only uploads, and a
        // peer named after a torrent file's add waits for the library's once-a-second connect pass:
        // a torrent that knows peers but has none connected dials them at once. A seed still
        // connected here that drops us later is the torrent plugin's to dial again.
        std::lock_guard pausing(session->pauseLock);
        // Read under pauseLock, so that a caller's pause cannot slip in between seeing the torrent
        // running and dialling. The empty flag set leaves out the costlier optional fields, none
        // of which is needed here.
        const lt::torrent_status status = handle.status({});
        // With no peer connected, five listed and the torrent running, it dials. The exchange
        // stands last, so the hold's one redial is spent only when a dial really follows. A
        // torrent without a hold has no such limit and may dial on each call.
        if (status.num_peers == 0 && status.list_peers > 0 && !(status.flags & lt::torrent_flags::paused) &&
            !(hold && hold->redialled.exchange(true))) {
            dialListedPeersNow(*session, handle);
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_remove(pl_session* session, const char* torrent_id, int delete_files) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        {
            std::lock_guard lock(session->resumeLock);
            // Drops the session's share of the hold; the plugin's own share keeps the object alive
            // until the torrent is gone.
            session->holds.erase(handle.id());
        }
        // The library removes the torrent and deletes its files in the background, so PL_OK means
        // that the removal was handed over, not that the files are gone.
        session->session->remove_torrent(handle,
                                         delete_files != 0 ? lt::session_handle::delete_files : lt::remove_flags_t{});
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_connect_peer(pl_session* session, const char* torrent_id, const char* ip, int port) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        boost::system::error_code ec;
        // Takes a numeric IPv4 or IPv6 address; host names are not looked up and give
        // PL_INVALID_ARGUMENT.
        const auto address = boost::asio::ip::make_address(ip != nullptr ? ip : "", ec);
        if (ec.failed()) {
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        handle.connect_peer(lt::tcp::endpoint(address, static_cast<std::uint16_t>(port & 0xffff)));
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_request_resume_data(pl_session* session, const char* torrent_id) {
    return withTorrent(session, torrent_id, [](const lt::torrent_handle& handle) {
        // Only starts the work; the data comes later with an alert. save_info_dict puts the
        // metadata into it, so that pl_session_add_resume_data can restore the torrent without the
        // torrent file.
        handle.save_resume_data(lt::torrent_handle::save_info_dict);
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_read_piece(pl_session* session, const char* torrent_id, int piece) {
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        if (!pieceInRange(info, piece)) {
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        {
            // Counted before the request, because the answering alert can arrive before read_piece
            // returns and would otherwise lower a count not yet raised. The lock ends with this
            // block, ahead of the library call.
            std::lock_guard lock(session->alertLock);
            ++session->pendingReads;
        }
        try {
            handle.read_piece(lt::piece_index_t(piece));
        } catch (...) {
            // A request that threw gets no alert, so its count is taken back here; left in place,
            // it would keep session teardown waiting for an answer that cannot come.
            std::lock_guard lock(session->alertLock);
            --session->pendingReads;
            throw;
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_upload_limit(pl_session* session, const char* torrent_id, int bytes_per_second) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        // Zero is the library's value for no limit, so 0 and negative rates such as -1 both lift
        // it. The download limit works the same way.
        handle.set_upload_limit(bytes_per_second < 1 ? 0 : bytes_per_second);
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_download_limit(pl_session* session, const char* torrent_id, int bytes_per_second) {
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        handle.set_download_limit(bytes_per_second < 1 ? 0 : bytes_per_second);
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_get_status(pl_session* session, const char* torrent_id, pl_torrent_status* out) {
    if (out == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    // An unknown torrent leaves *out as it was, because the record is cleared only after the
    // status has been read.
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        // The accurate counters make total_wanted_done include the blocks of unfinished pieces;
        // without them it would move in steps of whole pieces.
        const lt::status_flags_t everything =
            lt::torrent_handle::query_distributed_copies | lt::torrent_handle::query_accurate_download_counters |
            lt::torrent_handle::query_last_seen_complete | lt::torrent_handle::query_pieces |
            lt::torrent_handle::query_verified_pieces | lt::torrent_handle::query_torrent_file |
            lt::torrent_handle::query_name | lt::torrent_handle::query_save_path;
        const lt::torrent_status status = handle.status(everything);
        std::memset(out, 0, sizeof *out);
        out->state = mapState(static_cast<int>(status.state));
        out->paused = (status.flags & lt::torrent_flags::paused) ? 1 : 0;
        out->has_metadata = status.has_metadata ? 1 : 0;
        out->has_error = status.errc.failed() ? 1 : 0;
        out->progress = status.progress;
        out->total_wanted = status.total_wanted;
        out->total_wanted_done = status.total_wanted_done;
        out->total_payload_download = status.total_payload_download;
        out->total_payload_upload = status.total_payload_upload;
        out->all_time_upload = status.all_time_upload;
        out->download_rate = status.download_payload_rate;
        out->upload_rate = status.upload_payload_rate;
        out->peers = status.num_peers;
        out->seeds = status.num_seeds;
        out->pieces_have = status.num_pieces;
        std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        // Stays 0 until the metadata is known, so callers should look at has_metadata before
        // dividing by it.
        out->piece_count = info && info->is_valid() ? info->num_pieces() : 0;
        return static_cast<int>(PL_OK);
    });
}

// NULL covers several cases alike: no such torrent, a torrent without an error, a failed library
// call or a failed copy. Any other result is malloc'd text that the caller has to free.
char* pl_torrent_error_message(pl_session* session, const char* torrent_id) {
    try {
        auto handle = findTorrent(session, torrent_id);
        if (!handle) {
            return nullptr;
        }
        const lt::torrent_status status = handle->status(lt::status_flags_t{});
        if (!status.errc.failed()) {
            return nullptr;
        }
        return copyText(status.errc.message());
    } catch (...) {
        return nullptr;
    }
}

int pl_torrent_get_info(pl_session* session, const char* torrent_id, pl_torrent_info* out) {
    if (out == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle&, const lt::torrent_info& info) {
        std::memset(out, 0, sizeof *out);
        // A malloc'd copy that passes to the caller, or NULL if it could not be allocated; the
        // call returns PL_OK either way.
        out->name = copyText(info.name());
        out->total_size = info.total_size();
        // The nominal length, which the last piece may fall short of: 10 bytes in pieces of 4 make
        // 3 pieces, the last holding 2.
        out->piece_length = info.piece_length();
        out->piece_count = info.num_pieces();
        out->file_count = info.num_files();
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_get_files(pl_session* session, const char* torrent_id, pl_file_entry** files, size_t* count) {
    if (files == nullptr || count == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        const std::vector<lt::download_priority_t> priorities = handle.get_file_priorities();
        const lt::file_storage& storage = info.files();
        const auto n = static_cast<size_t>(storage.num_files());
        // At least one entry is asked for, since calloc may return NULL for a size of zero and
        // that would look like a lack of memory. The zeroed entries also matter for the cleanup
        // below, which frees the paths of entries not yet filled as NULL.
        auto* entries = static_cast<pl_file_entry*>(std::calloc(std::max<size_t>(1, n), sizeof(pl_file_entry)));
        if (entries == nullptr) {
            return static_cast<int>(PL_LIBRARY_FAILURE);
        }
        try {
            for (size_t i = 0; i < n; ++i) {
                const lt::file_index_t index(static_cast<int>(i));
                entries[i].path = copyText(storage.file_path(index, ""));
                entries[i].size = storage.file_size(index);
                entries[i].offset = storage.file_offset(index);
                entries[i].is_pad = storage.pad_file_at(index) ? 1 : 0;
                // Pad files report 0 whatever the library holds for them. A file beyond the
                // library's list reports 4, the library's default priority.
                entries[i].priority = entries[i].is_pad != 0 ? 0
                                      : i < priorities.size()
                                          ? static_cast<int32_t>(static_cast<std::uint8_t>(priorities[i]))
                                          : 4;
            }
        } catch (...) {
            // The output pointers are set only after the loop, so on failure the array is still
            // ours to free and the caller's variables are unchanged.
            pl_files_free(entries, n);
            throw;
        }
        *files = entries;
        *count = n;
        return static_cast<int>(PL_OK);
    });
}

// `count` must be the one pl_torrent_get_files returned with the array, as the paths are freed one
// by one before the array itself.
void pl_files_free(pl_file_entry* files, size_t count) {
    if (files == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::free(files[i].path);
    }
    std::free(files);
}

int pl_torrent_get_file_progress(pl_session* session, const char* torrent_id, int64_t* bytes_out, size_t count) {
    if (bytes_out == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        const std::vector<std::int64_t> progress = handle.file_progress();
        const lt::file_storage& storage = info.files();
        for (size_t i = 0; i < count; ++i) {
            // `count` is the size of the caller's array, so entries past the last file are written
            // as 0. Below, the file is looked up only when `known` holds, which keeps its index in
            // range. As an example of the clamp, a 20,000-byte file with two 16,384-byte blocks
            // counted reads 32,768 and is reported as 20,000.
            const bool known = i < progress.size() && i < static_cast<size_t>(storage.num_files());
            const lt::file_index_t file(static_cast<int>(i));
            // Progress counts content, as the torrent's size does: a pad file holds none. The library
            // counts whole blocks, which can reach past a file's end into the pad after it.
            bytes_out[i] = known && !storage.pad_file_at(file)
                               ? std::clamp<std::int64_t>(progress[i], 0, storage.file_size(file))
                               : 0;
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_get_have_pieces(pl_session* session, const char* torrent_id, uint8_t** bits, size_t* length,
                               int* piece_count) {
    if (bits == nullptr || length == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        const int n = info.num_pieces();
        const lt::torrent_status status = handle.status(lt::torrent_handle::query_pieces);
        // Rounds up to whole bytes: 10 pieces take 2 bytes, and the 6 spare bits stay 0.
        const size_t bytes = (static_cast<size_t>(n) + 7) / 8;
        auto* buffer = static_cast<uint8_t*>(std::calloc(std::max<size_t>(1, bytes), 1));
        if (buffer == nullptr) {
            return static_cast<int>(PL_LIBRARY_FAILURE);
        }
        // If the library's bitfield does not match the piece count, the bits are left all zero and
        // the call still succeeds, showing no piece as present.
        if (status.pieces.size() == n) {
            for (int i = 0; i < n; ++i) {
                if (status.pieces[lt::piece_index_t(i)]) {
                    // Lowest bit first: piece 10 is bit 2 of byte 1, value 4. The BitTorrent wire
                    // format numbers bits from the high end, so this buffer cannot be used as one.
                    buffer[i / 8] = static_cast<uint8_t>(buffer[i / 8] | (1u << (i % 8)));
                }
            }
        }
        *bits = buffer;
        *length = bytes;
        if (piece_count != nullptr) {
            *piece_count = n;
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_file_priorities(pl_session* session, const char* torrent_id, const uint8_t* priorities,
                                   size_t count) {
    if (priorities == nullptr && count > 0) {
        return PL_INVALID_ARGUMENT;
    }
    return withTorrent(session, torrent_id, [&](const lt::torrent_handle& handle) {
        std::vector<lt::download_priority_t> list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            list.emplace_back(static_cast<std::uint8_t>(std::min<int>(priorities[i], 7)));
        }
        // Without metadata the library has no storage yet and takes the priorities as they are.
        const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        const bool viaDisk = info && info->is_valid();
        // A list equal to the current one changes nothing, so there would be nothing to wait for.
        if (viaDisk && handle.get_file_priorities() == list) {
            return static_cast<int>(PL_OK);
        }
        const std::uint32_t identity = handle.id();
        std::uint64_t before = 0;
        {
            std::lock_guard lock(session->filePriorityLock);
            // Read before the change is asked for: were it read afterwards, an alert that came in
            // between would already be counted in it, and the wait would miss it and run its full
            // two seconds.
            before = session->filePriorityChanges[identity];
        }
        handle.prioritize_files(list);
        if (viaDisk) {
            std::unique_lock lock(session->filePriorityLock);
            // Ends when the torrent's count moves, when there is no alert thread left to move it,
            // or after two seconds. PL_OK is returned in each case, so it does not prove that the
            // new priorities are in force.
            session->filePrioritiesApplied.wait_for(lock, std::chrono::seconds(2), [&] {
                return session->filePriorityChanges[identity] != before || !session->alertThread.joinable();
            });
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_piece_priority(pl_session* session, const char* torrent_id, int piece, int priority) {
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        if (!pieceInRange(info, piece)) {
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        handle.piece_priority(lt::piece_index_t(piece),
                              lt::download_priority_t(static_cast<std::uint8_t>(clampPriority(priority))));
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_piece_deadline(pl_session* session, const char* torrent_id, int piece, int deadline_ms) {
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        if (!pieceInRange(info, piece)) {
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        // The deadline is in milliseconds from now; a negative one is treated as 0, meaning as
        // soon as possible.
        handle.set_piece_deadline(lt::piece_index_t(piece), deadline_ms < 1 ? 0 : deadline_ms);
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_clear_piece_deadline(pl_session* session, const char* torrent_id, int piece) {
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        if (!pieceInRange(info, piece)) {
            return static_cast<int>(PL_INVALID_ARGUMENT);
        }
        handle.reset_piece_deadline(lt::piece_index_t(piece));
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_set_piece_deadlines(pl_session* session, const char* torrent_id, const int* pieces,
                                   const int* deadlines_ms, size_t count) {
    if (count > 0 && (pieces == nullptr || deadlines_ms == nullptr)) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        // Unlike the call for a single piece, the batch skips indexes out of range instead of
        // failing: in a torrent of 10 pieces, {3, 12} sets piece 3 and returns PL_OK. A count of 0
        // is accepted even with NULL arrays.
        for (size_t i = 0; i < count; ++i) {
            if (pieceInRange(info, pieces[i])) {
                handle.set_piece_deadline(lt::piece_index_t(pieces[i]), deadlines_ms[i] < 1 ? 0 : deadlines_ms[i]);
            }
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_clear_piece_deadlines(pl_session* session, const char* torrent_id, const int* pieces, size_t count) {
    if (count > 0 && pieces == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return withMetadata(session, torrent_id, [&](const lt::torrent_handle& handle, const lt::torrent_info& info) {
        for (size_t i = 0; i < count; ++i) {
            if (pieceInRange(info, pieces[i])) {
                handle.reset_piece_deadline(lt::piece_index_t(pieces[i]));
            }
        }
        return static_cast<int>(PL_OK);
    });
}

int pl_torrent_clear_all_piece_deadlines(pl_session* session, const char* torrent_id) {
    // No piece index has to be checked here, so this works without metadata, unlike the other
    // deadline calls.
    return withTorrent(session, torrent_id, [](const lt::torrent_handle& handle) {
        handle.clear_piece_deadlines();
        return static_cast<int>(PL_OK);
    });
}

}  // extern "C"
