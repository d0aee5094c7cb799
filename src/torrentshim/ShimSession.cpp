// The session of the C interface: creation, settings by name, the alert thread that turns alerts into
// pl_event records, destruction, and the helpers shared with the torrent operations.

#include "torrentshim/ShimSession.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/version.hpp>
#include <libtorrent/write_resume_data.hpp>

namespace pellora::shim {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Linux limits thread names to 15 characters.
constexpr char kAlertThreadName[] = "pellora.alerts";
// error, storage, status, file progress and piece progress. Not block progress: its two alerts a
// block (requested, written) cost up to a fifth of a fast download's CPU.
constexpr int kAlertMask = 0x600049;
// How often pieces that passed their hash check before their last blocks were written are looked
// at again. Such writes take about a millisecond.
constexpr auto kUnwrittenPoll = std::chrono::milliseconds(1);

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int32_t mapListenKind(lt::socket_type_t type) {
    switch (type) {
        case lt::socket_type_t::tcp:
            return PL_LISTEN_TCP;
        case lt::socket_type_t::utp:
            return PL_LISTEN_UDP;
        case lt::socket_type_t::tcp_ssl:
        case lt::socket_type_t::utp_ssl:
            return PL_LISTEN_TLS;
        default:
            return PL_LISTEN_OTHER;
    }
}

void wake(pl_session& session) {
    {
        std::lock_guard lock(session.alertLock);
        session.pending = true;
    }
    session.alertSignal.notify_one();
}

// The id text of the torrent an alert names, from the cache or, on a miss, from the library.
std::string torrentIdOf(pl_session& session, const lt::torrent_handle& handle) {
    const std::uint32_t identity = handle.id();
    {
        std::lock_guard lock(session.idLock);
        if (auto found = session.idCache.find(identity); found != session.idCache.end()) {
            return found->second;
        }
    }
    // Throws for a torrent that no longer exists, which drops the alert.
    std::string id = idText(handle.info_hashes());
    storeId(session, identity, id);
    return id;
}

void forgetId(pl_session& session, const std::string& id) {
    std::lock_guard lock(session.idLock);
    for (auto entry = session.idCache.begin(); entry != session.idCache.end();) {
        entry = entry->second == id ? session.idCache.erase(entry) : std::next(entry);
    }
}

void deliverPieceFinished(pl_session& session, const std::string& id, int32_t piece) {
    pl_event event{};
    event.kind = PL_EVENT_PIECE_FINISHED;
    event.piece = piece;
    event.torrent_id = id.c_str();
    session.callback(session.user, &event);
}

// Delivers what was held behind the torrent's unwritten pieces once none is left.
void releaseHeld(pl_session& session, const std::string& id) {
    if (session.unwrittenPieces.contains(id)) return;
    auto held = session.heldEvents.find(id);
    if (held == session.heldEvents.end()) return;
    const std::vector<pl_session::HeldEvent> events = std::move(held->second);
    session.heldEvents.erase(held);
    for (const auto& e : events) {
        pl_event event{};
        event.kind = e.kind;
        event.value = e.value;
        event.piece = -1;
        event.torrent_id = id.c_str();
        session.callback(session.user, &event);
    }
}

// With several disk threads a piece can pass its hash check from the write cache before all of its
// blocks are in the file. Its finished event waits until they are, so a reader of the file that
// starts on the event finds the bytes there. True when the event can go now; otherwise the piece
// joins the unwritten ones, looked at again until its blocks are written. The download queue looked
// at is the batch's snapshot, taken after the batch's alerts were posted.
bool pieceWritten(pl_session& session, const lt::torrent_handle& handle, const std::string& id, int32_t piece) {
    bool writing = false;
    try {
        auto queue = session.batchQueues.find(handle.id());
        if (queue == session.batchQueues.end())
            queue = session.batchQueues.emplace(handle.id(), handle.get_download_queue()).first;
        for (const lt::partial_piece_info& partial : queue->second) {
            if (static_cast<int32_t>(partial.piece_index) != piece || partial.writing == 0) continue;
            for (int block = 0; block < partial.blocks_in_piece; ++block) {
                if (partial.blocks[block].state == lt::block_info::writing) writing = true;
            }
        }
    } catch (...) {
        return true;  // the torrent is gone: nobody reads it any more
    }
    if (!writing) return true;
    session.unwrittenPieces[id].insert(piece);
    return false;
}

// Looks at every unwritten piece again in the batch's snapshot of its torrent's download queue (a
// fresh one when the batch had none); the finished events of those written now go, in piece order.
void recheckUnwritten(pl_session& session) {
    auto waiting = std::move(session.unwrittenPieces);
    session.unwrittenPieces.clear();
    for (const auto& [id, pieces] : waiting) {
        std::vector<int32_t> ordered(pieces.begin(), pieces.end());
        std::sort(ordered.begin(), ordered.end());
        auto handle = findTorrent(&session, id.c_str());
        for (const int32_t piece : ordered) {
            if (!handle || pieceWritten(session, *handle, id, piece)) deliverPieceFinished(session, id, piece);
        }
        releaseHeld(session, id);
    }
}

// Fills the record for one alert and delivers it; alerts of other types produce nothing.
void deliver(pl_session& session, lt::alert* alert) {
    pl_event event{};
    event.piece = -1;
    std::string id;
    std::string message;
    std::vector<char> resumeData;

    auto withTorrent = [&](const lt::torrent_alert& torrentAlert, int32_t kind) {
        event.kind = kind;
        id = torrentIdOf(session, torrentAlert.handle);
    };

    switch (alert->type()) {
        case lt::listen_succeeded_alert::alert_type: {
            auto* a = static_cast<lt::listen_succeeded_alert*>(alert);
            event.kind = PL_EVENT_LISTENING;
            event.value = a->port;
            event.listen_kind = mapListenKind(a->socket_type);
            message = lt::address(a->address).to_string();
            break;
        }
        case lt::listen_failed_alert::alert_type: {
            auto* a = static_cast<lt::listen_failed_alert*>(alert);
            event.kind = PL_EVENT_LISTEN_FAILED;
            event.value = a->port;
            event.listen_kind = mapListenKind(a->socket_type);
            message = a->error.message();
            break;
        }
        case lt::torrent_removed_alert::alert_type: {
            auto* a = static_cast<lt::torrent_removed_alert*>(alert);
            event.kind = PL_EVENT_REMOVED;
            id = idText(a->info_hashes);
            forgetId(session, id);
            session.unwrittenPieces.erase(id);
            releaseHeld(session, id);
            break;
        }
        case lt::metadata_received_alert::alert_type:
            withTorrent(*static_cast<lt::torrent_alert*>(alert), PL_EVENT_METADATA_RECEIVED);
            break;
        case lt::metadata_failed_alert::alert_type: {
            auto* a = static_cast<lt::metadata_failed_alert*>(alert);
            withTorrent(*a, PL_EVENT_METADATA_FAILED);
            message = a->error.message();
            break;
        }
        case lt::torrent_checked_alert::alert_type:
            withTorrent(*static_cast<lt::torrent_alert*>(alert), PL_EVENT_CHECKED);
            break;
        case lt::state_changed_alert::alert_type: {
            auto* a = static_cast<lt::state_changed_alert*>(alert);
            withTorrent(*a, PL_EVENT_STATE_CHANGED);
            event.value = mapState(static_cast<int>(a->state));
            break;
        }
        case lt::piece_finished_alert::alert_type: {
            auto* a = static_cast<lt::piece_finished_alert*>(alert);
            withTorrent(*a, PL_EVENT_PIECE_FINISHED);
            event.piece = static_cast<int32_t>(a->piece_index);
            if (!pieceWritten(session, a->handle, id, event.piece)) return;
            break;
        }
        case lt::hash_failed_alert::alert_type: {
            auto* a = static_cast<lt::hash_failed_alert*>(alert);
            withTorrent(*a, PL_EVENT_HASH_FAILED);
            event.piece = static_cast<int32_t>(a->piece_index);
            if (auto torrent = session.unwrittenPieces.find(id); torrent != session.unwrittenPieces.end()) {
                torrent->second.erase(event.piece);
            }
            break;
        }
        case lt::file_completed_alert::alert_type: {
            auto* a = static_cast<lt::file_completed_alert*>(alert);
            withTorrent(*a, PL_EVENT_FILE_COMPLETED);
            event.value = static_cast<int32_t>(a->index);
            break;
        }
        case lt::torrent_finished_alert::alert_type:
            withTorrent(*static_cast<lt::torrent_alert*>(alert), PL_EVENT_FINISHED);
            break;
        case lt::torrent_paused_alert::alert_type: {
            auto* a = static_cast<lt::torrent_alert*>(alert);
            {
                std::lock_guard lock(session.resumeLock);
                if (const auto own = session.quietPauses.find(a->handle.id()); own != session.quietPauses.end()) {
                    session.quietPauses.erase(own);
                    return;
                }
            }
            withTorrent(*a, PL_EVENT_PAUSED);
            break;
        }
        case lt::torrent_resumed_alert::alert_type: {
            auto* a = static_cast<lt::torrent_alert*>(alert);
            {
                std::lock_guard lock(session.resumeLock);
                if (const auto own = session.addResumes.find(a->handle.id()); own != session.addResumes.end()) {
                    session.addResumes.erase(own);
                    return;
                }
            }
            withTorrent(*a, PL_EVENT_RESUMED);
            break;
        }
        case lt::torrent_error_alert::alert_type: {
            auto* a = static_cast<lt::torrent_error_alert*>(alert);
            withTorrent(*a, PL_EVENT_ERROR);
            message = a->error.message();
            break;
        }
        case lt::file_error_alert::alert_type: {
            auto* a = static_cast<lt::file_error_alert*>(alert);
            withTorrent(*a, PL_EVENT_FILE_ERROR);
            message = a->error.message();
            break;
        }
        case lt::read_piece_alert::alert_type: {
            auto* a = static_cast<lt::read_piece_alert*>(alert);
            event.piece = static_cast<int32_t>(a->piece);
            if (a->error.failed()) {
                withTorrent(*a, PL_EVENT_PIECE_READ_FAILED);
                message = a->error.message();
            } else {
                withTorrent(*a, PL_EVENT_PIECE_READ);
                // Handed over without a copy: the alert's buffer lives until the next fetch.
                event.data = a->buffer.get();
                event.size = static_cast<int64_t>(a->size);
            }
            break;
        }
        case lt::save_resume_data_alert::alert_type: {
            auto* a = static_cast<lt::save_resume_data_alert*>(alert);
            withTorrent(*a, PL_EVENT_RESUME_DATA);
            resumeData = lt::write_resume_data_buf(a->params);
            event.data = resumeData.data();
            event.size = static_cast<int64_t>(resumeData.size());
            break;
        }
        case lt::save_resume_data_failed_alert::alert_type: {
            auto* a = static_cast<lt::save_resume_data_failed_alert*>(alert);
            withTorrent(*a, PL_EVENT_RESUME_DATA_FAILED);
            message = a->error.message();
            break;
        }
        default:
            return;
    }

    if (event.kind != PL_EVENT_LISTENING && event.kind != PL_EVENT_LISTEN_FAILED) {
        event.torrent_id = id.c_str();
    }
    const bool followsPieces = event.kind == PL_EVENT_FINISHED || event.kind == PL_EVENT_FILE_COMPLETED ||
                               event.kind == PL_EVENT_STATE_CHANGED;
    if (followsPieces && session.unwrittenPieces.contains(id)) {
        session.heldEvents[id].push_back({event.kind, event.value});
        return;
    }
    switch (event.kind) {
        case PL_EVENT_LISTENING:
        case PL_EVENT_LISTEN_FAILED:
        case PL_EVENT_METADATA_FAILED:
        case PL_EVENT_ERROR:
        case PL_EVENT_FILE_ERROR:
        case PL_EVENT_PIECE_READ_FAILED:
        case PL_EVENT_RESUME_DATA_FAILED:
            event.message = message.c_str();
            break;
        default:
            break;
    }
    session.callback(session.user, &event);
}

void runAlertLoop(pl_session* session) {
    ::pthread_setname_np(::pthread_self(), kAlertThreadName);
    std::vector<lt::alert*> batch;
    std::vector<lt::torrent_handle> redials;
    for (;;) {
        {
            std::unique_lock lock(session->alertLock);
            const auto woken = [&] { return session->pending || session->stop; };
            if (session->unwrittenPieces.empty()) {
                session->alertSignal.wait(lock, woken);
            } else {
                session->alertSignal.wait_for(lock, kUnwrittenPoll, woken);
            }
            if (session->stop) {
                return;
            }
            session->pending = false;
            redials.swap(session->redials);
        }
        for (const lt::torrent_handle& handle : redials) {
            try {
                std::lock_guard pausing(session->pauseLock);
                if (!(handle.flags() & lt::torrent_flags::paused)) dialListedPeersNow(*session, handle);
            } catch (...) {
                // A torrent removed in the meantime has nobody left to dial.
            }
        }
        redials.clear();
        batch.clear();
        session->batchQueues.clear();
        try {
            session->session->pop_alerts(&batch);
        } catch (...) {
            continue;
        }
        for (lt::alert* alert : batch) {
            try {
                deliver(*session, alert);
            } catch (...) {
                // A failure while one alert is converted or delivered drops only that alert.
            }
            if (alert->type() == lt::file_prio_alert::alert_type || alert->type() == lt::file_error_alert::alert_type) {
                const std::uint32_t identity = static_cast<lt::torrent_alert*>(alert)->handle.id();
                {
                    std::lock_guard lock(session->filePriorityLock);
                    ++session->filePriorityChanges[identity];
                }
                session->filePrioritiesApplied.notify_all();
            }
            if (alert->type() == lt::read_piece_alert::alert_type) {
                std::lock_guard lock(session->alertLock);
                if (session->pendingReads > 0 && --session->pendingReads == 0) {
                    session->readsAnswered.notify_all();
                }
            }
        }
        if (!session->unwrittenPieces.empty()) {
            try {
                recheckUnwritten(*session);
            } catch (...) {
                // Looked at again at the next wake-up.
            }
        }
    }
}

lt::settings_pack settingsFrom(const pl_session_config& config) {
    lt::settings_pack pack;
    if (config.listen_interfaces != nullptr) {
        pack.set_str(lt::settings_pack::listen_interfaces, config.listen_interfaces);
    }
    if (config.outgoing_interfaces != nullptr) {
        pack.set_str(lt::settings_pack::outgoing_interfaces, config.outgoing_interfaces);
    }
    if (config.user_agent != nullptr) {
        pack.set_str(lt::settings_pack::user_agent, config.user_agent);
    }
    pack.set_bool(lt::settings_pack::enable_dht, config.enable_dht != 0);
    pack.set_bool(lt::settings_pack::enable_lsd, config.enable_lsd != 0);
    pack.set_bool(lt::settings_pack::enable_upnp, config.enable_upnp != 0);
    pack.set_bool(lt::settings_pack::enable_natpmp, config.enable_natpmp != 0);
    switch (config.encryption) {
        case PL_ENCRYPTION_DISABLED:
            pack.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_disabled);
            pack.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_disabled);
            break;
        case PL_ENCRYPTION_REQUIRED:
            pack.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_forced);
            pack.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_forced);
            pack.set_int(lt::settings_pack::allowed_enc_level, lt::settings_pack::pe_rc4);
            break;
        default:
            pack.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_enabled);
            pack.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_enabled);
            pack.set_int(lt::settings_pack::allowed_enc_level, lt::settings_pack::pe_both);
            break;
    }
    pack.set_int(lt::settings_pack::alert_mask, kAlertMask);
    // Room for a burst of alerts keeps any from being dropped.
    pack.set_int(lt::settings_pack::alert_queue_size, 100'000);
    return pack;
}

enum class SettingType { String = 0x0000, Int = 0x4000, Bool = 0x8000 };

// Applies one setting through `apply`; PL_INVALID_ARGUMENT for an unknown name or another type.
template <typename Apply>
int applySetting(pl_session* session, const char* name, SettingType type, Apply&& apply) {
    if (session == nullptr || name == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    try {
        const int number = lt::setting_by_name(name);
        if (number < 0 || (static_cast<unsigned>(number) & 0x8000c000u) != static_cast<unsigned>(type)) {
            return PL_INVALID_ARGUMENT;
        }
        lt::settings_pack pack;
        apply(pack, number);
        session->session->apply_settings(std::move(pack));
        return PL_OK;
    } catch (...) {
        return PL_LIBRARY_FAILURE;
    }
}

// Sends every peer connection's messages as they are written. The library leaves Nagle's algorithm
// on, so a short message written while an earlier one is unacknowledged waits for its
// acknowledgement, and a peer with nothing to answer delays that by its delayed-ACK time (40 ms on
// Linux): the interest and first requests a torrent sends as its hold ends, a moment after the
// messages that opened the connection, came 40 ms late from every seed.
class WriteWithoutDelay final : public lt::plugin {
public:
    std::shared_ptr<lt::torrent_plugin> new_torrent(const lt::torrent_handle&, lt::client_data_t) override {
        return std::make_shared<Torrent>();
    }

private:
    static void noDelay(const lt::peer_connection_handle& peer) {
        if (const auto connection = peer.native_handle()) {
            lt::error_code ignored;
            connection->get_socket().set_option(lt::tcp::no_delay(true), ignored);
        }
    }

    struct Peer final : lt::peer_plugin {
        explicit Peer(lt::peer_connection_handle peer) : peer(std::move(peer)) {}
        void on_connected() override { noDelay(peer); }
        lt::peer_connection_handle peer;
    };

    struct Torrent final : lt::torrent_plugin {
        std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override {
            // An incoming connection is connected by the time it gets here; an outgoing one says so.
            if (!peer.is_outgoing()) {
                noDelay(peer);
                return nullptr;
            }
            return std::make_shared<Peer>(peer);
        }
    };
};

}  // namespace

int32_t mapState(int libraryState) {
    switch (libraryState) {
        case 1:
            return PL_STATE_CHECKING_FILES;
        case 2:
            return PL_STATE_DOWNLOADING_METADATA;
        case 3:
            return PL_STATE_DOWNLOADING;
        case 4:
            return PL_STATE_FINISHED;
        case 5:
            return PL_STATE_SEEDING;
        case 7:
            return PL_STATE_CHECKING_RESUME_DATA;
        default:
            return PL_STATE_DOWNLOADING;
    }
}

std::string idText(const lt::info_hash_t& hashes) {
    const char* bytes = hashes.v1.data();
    std::size_t length = 20;
    if (hashes.v1.is_all_zeros()) {
        bytes = hashes.v2.data();
        length = 32;
    }
    std::string text(2 * length, '0');
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = kHexDigits[byte >> 4];
        text[2 * i + 1] = kHexDigits[byte & 0x0f];
    }
    return text;
}

void queueDialListedPeers(pl_session& session, lt::torrent_handle handle) {
    {
        std::lock_guard lock(session.alertLock);
        session.redials.push_back(std::move(handle));
    }
    wake(session);
}

void storeId(pl_session& session, std::uint32_t identity, const std::string& id) {
    std::lock_guard lock(session.idLock);
    session.idCache.insert_or_assign(identity, id);
}

std::optional<lt::torrent_handle> findTorrent(pl_session* session, const char* torrentId) {
    if (session == nullptr || torrentId == nullptr) {
        return std::nullopt;
    }
    const std::size_t length = ::strnlen(torrentId, PL_ID_SIZE);
    if (length != 40 && length != 64) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < length / 2; ++i) {
        const int high = hexValue(torrentId[2 * i]);
        const int low = hexValue(torrentId[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // The session indexes a version-2-only torrent by the first 20 bytes of its hash (the id such a
    // torrent had before ids held the whole hash); a 64-digit id must name the whole of it.
    const lt::sha1_hash hash(reinterpret_cast<const char*>(bytes.data()));
    lt::torrent_handle handle = session->session->find_torrent(hash);
    if (!handle.is_valid()) {
        return std::nullopt;
    }
    if (length == 64) {
        const lt::info_hash_t hashes = handle.info_hashes();
        if (!hashes.v1.is_all_zeros() || std::memcmp(hashes.v2.data(), bytes.data(), 32) != 0) {
            return std::nullopt;
        }
    }
    return handle;
}

char* copyText(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

void storeError(char** error, std::string_view text) {
    if (error != nullptr) {
        *error = copyText(text);
    }
}

std::string currentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace pellora::shim

using namespace pellora::shim;

extern "C" {

pl_session* pl_session_create(const pl_session_config* config, pl_event_callback callback, void* user, char** error) {
    if (config == nullptr || callback == nullptr) {
        storeError(error, "invalid session configuration");
        return nullptr;
    }
    std::unique_ptr<pl_session> handle;
    try {
        lt::session_params params(settingsFrom(*config));
        params.extensions.push_back(std::make_shared<WriteWithoutDelay>());
        handle = std::make_unique<pl_session>();
        handle->callback = callback;
        handle->user = user;
        handle->session = std::make_unique<lt::session>(std::move(params));
        pl_session* raw = handle.get();
        handle->session->set_alert_notify([raw] { wake(*raw); });
        handle->alertThread = std::thread(runAlertLoop, raw);
        // The first pass fetches what the library queued while the session was being built.
        wake(*raw);
        return handle.release();
    } catch (...) {
        storeError(error, currentExceptionMessage());
        if (handle) {
            if (handle->session) {
                try {
                    handle->session->set_alert_notify([] {});
                } catch (...) {
                }
            }
            if (handle->alertThread.joinable()) {
                {
                    std::lock_guard lock(handle->alertLock);
                    handle->stop = true;
                }
                handle->alertSignal.notify_one();
                handle->alertThread.join();
            }
        }
        return nullptr;
    }
}

void pl_session_destroy(pl_session* session) {
    if (session == nullptr) {
        return;
    }
    {
        // Let outstanding piece reads finish (bounded: a read on a removed torrent may never answer).
        std::unique_lock lock(session->alertLock);
        session->readsAnswered.wait_for(lock, std::chrono::seconds(5),
                                        [&] { return session->pendingReads == 0 || !session->alertThread.joinable(); });
    }
    try {
        session->session->set_alert_notify([] {});
    } catch (...) {
    }
    {
        std::lock_guard lock(session->alertLock);
        session->stop = true;
    }
    session->alertSignal.notify_one();
    if (session->alertThread.joinable()) {
        session->alertThread.join();
    }
    session->idCache.clear();
    try {
        session->session.reset();
    } catch (...) {
    }
    delete session;
}

int pl_session_set_bool(pl_session* session, const char* name, int value) {
    return applySetting(session, name, SettingType::Bool,
                        [&](lt::settings_pack& pack, int number) { pack.set_bool(number, value != 0); });
}

int pl_session_set_int(pl_session* session, const char* name, int value) {
    return applySetting(session, name, SettingType::Int,
                        [&](lt::settings_pack& pack, int number) { pack.set_int(number, value); });
}

int pl_session_set_string(pl_session* session, const char* name, const char* value) {
    if (value == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    return applySetting(session, name, SettingType::String,
                        [&](lt::settings_pack& pack, int number) { pack.set_str(number, value); });
}

void pl_free(void* pointer) { std::free(pointer); }

const char* pl_libtorrent_version(void) { return lt::version(); }

}  // extern "C"
