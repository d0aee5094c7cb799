#pragma once
/*
 * The flat C interface over libtorrent: one session with its own alert thread, torrent operations and
 * torrent creation. No library type and no exception crosses it.
 *
 * Return codes of every int-returning function: PL_OK, PL_UNKNOWN_TORRENT, PL_INVALID_ARGUMENT,
 * PL_NO_METADATA, PL_LIBRARY_FAILURE, and PL_ALREADY_PRESENT from an add with PL_ADD_FIND_EXISTING. Functions taking
 * `char **error` store there, when it is not NULL, a malloc'd copy of the failure's message. Everything the interface
 * returns is released with pl_free, file lists with pl_files_free.
 *
 * Threads: every function may be called from any thread. The event callback runs on the session's
 * alert thread, one event at a time in the library's order; the record and every pointer in it are
 * valid only until the callback returns. Torrents are named by the lower-case hexadecimal digits of
 * their info hash: the 40 of the version-1 hash, or the 64 of the version-2 hash of a torrent without one.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PL_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define PL_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

enum {
    PL_OK = 0,
    PL_UNKNOWN_TORRENT = -1,
    PL_INVALID_ARGUMENT = -2,
    PL_NO_METADATA = -3,
    PL_LIBRARY_FAILURE = -4,
    PL_ALREADY_PRESENT = 1
};

/* Event kinds of pl_event.kind. */
enum {
    PL_EVENT_LISTENING = 1,
    PL_EVENT_LISTEN_FAILED = 2,
    PL_EVENT_REMOVED = 3,
    PL_EVENT_METADATA_RECEIVED = 4,
    PL_EVENT_METADATA_FAILED = 5,
    PL_EVENT_CHECKED = 6,
    PL_EVENT_STATE_CHANGED = 7,
    PL_EVENT_PIECE_FINISHED = 8,
    PL_EVENT_HASH_FAILED = 9,
    PL_EVENT_FILE_COMPLETED = 10,
    PL_EVENT_FINISHED = 11,
    PL_EVENT_PAUSED = 12,
    PL_EVENT_RESUMED = 13,
    PL_EVENT_ERROR = 14,
    PL_EVENT_FILE_ERROR = 15,
    PL_EVENT_PIECE_READ = 16,
    PL_EVENT_PIECE_READ_FAILED = 17,
    PL_EVENT_RESUME_DATA = 18,
    PL_EVENT_RESUME_DATA_FAILED = 19
};

/* Torrent states of pl_torrent_status.state and of state-changed events. */
enum {
    PL_STATE_CHECKING_FILES = 1,
    PL_STATE_DOWNLOADING_METADATA = 2,
    PL_STATE_DOWNLOADING = 3,
    PL_STATE_FINISHED = 4,
    PL_STATE_SEEDING = 5,
    PL_STATE_CHECKING_RESUME_DATA = 6
};

/* Socket kinds of listening events. */
enum { PL_LISTEN_TCP = 0, PL_LISTEN_UDP = 1, PL_LISTEN_TLS = 2, PL_LISTEN_OTHER = 3 };

/* Add flags. With PL_ADD_FIND_EXISTING, an add of a torrent the session holds already (same version-1
 * or version-2 info hash) changes nothing, writes that torrent's id and returns PL_ALREADY_PRESENT;
 * without it, such an add hands back the torrent the session has and returns PL_OK. */
enum { PL_ADD_PAUSED = 1, PL_ADD_HOLD_DOWNLOAD = 2, PL_ADD_SEQUENTIAL = 4, PL_ADD_FIND_EXISTING = 8 };

/* Peer-connection encryption of pl_session_config.encryption; other values count as preferred. */
enum { PL_ENCRYPTION_PREFERRED = 0, PL_ENCRYPTION_REQUIRED = 1, PL_ENCRYPTION_DISABLED = 2 };

typedef struct pl_session pl_session;

/* Session settings; the texts are copied during pl_session_create. NULL texts keep the library's
 * defaults. */
typedef struct pl_session_config {
    const char* listen_interfaces;
    const char* outgoing_interfaces;
    const char* user_agent;
    int32_t enable_dht;
    int32_t enable_lsd;
    int32_t enable_upnp;
    int32_t enable_natpmp;
    int32_t encryption;
} pl_session_config;

/* One library alert, valid only during the callback. */
typedef struct pl_event {
    int32_t kind;
    const char* torrent_id; /* NULL for listening events */
    int32_t piece;          /* -1 when the kind carries none */
    int32_t value;          /* port, state or file index */
    int32_t listen_kind;
    const char* message;
    const void* data;
    int64_t size;
} pl_event;

typedef void (*pl_event_callback)(void* user, const pl_event* event);

typedef struct pl_torrent_status {
    int32_t state;
    int32_t paused;
    int32_t has_metadata;
    int32_t has_error;
    float progress;
    int64_t total_wanted;
    int64_t total_wanted_done;
    int64_t total_payload_download;
    int64_t total_payload_upload;
    int32_t download_rate;
    int32_t upload_rate;
    int32_t peers;
    int32_t seeds;
    int32_t pieces_have;
    int32_t piece_count;
    /* Payload uploaded over the torrent's whole life: restored from and saved in resume data. */
    int64_t all_time_upload;
} pl_torrent_status;

typedef struct pl_torrent_info {
    char* name; /* malloc'd; release with pl_free */
    int64_t total_size;
    int32_t piece_length;
    int32_t piece_count;
    int32_t file_count;
} pl_torrent_info;

typedef struct pl_file_entry {
    char* path; /* inside the torrent; multi-file torrents begin with the torrent's folder */
    int64_t size;
    int64_t offset;
    int32_t priority; /* 0 for a pad file, which is never downloaded */
    int32_t is_pad;   /* 1 for a pad file of a version 2 or hybrid torrent: alignment, no content */
} pl_file_entry;

/* The records are an ABI: their sizes and offsets are fixed. */
PL_STATIC_ASSERT(sizeof(pl_session_config) == 48, "pl_session_config is 48 bytes");
PL_STATIC_ASSERT(offsetof(pl_session_config, outgoing_interfaces) == 8, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, user_agent) == 16, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, enable_dht) == 24, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, enable_lsd) == 28, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, enable_upnp) == 32, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, enable_natpmp) == 36, "pl_session_config layout");
PL_STATIC_ASSERT(offsetof(pl_session_config, encryption) == 40, "pl_session_config layout");

PL_STATIC_ASSERT(sizeof(pl_event) == 56, "pl_event is 56 bytes");
PL_STATIC_ASSERT(offsetof(pl_event, torrent_id) == 8, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, piece) == 16, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, value) == 20, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, listen_kind) == 24, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, message) == 32, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, data) == 40, "pl_event layout");
PL_STATIC_ASSERT(offsetof(pl_event, size) == 48, "pl_event layout");

PL_STATIC_ASSERT(sizeof(pl_torrent_status) == 88, "pl_torrent_status is 88 bytes");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, all_time_upload) == 80, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, paused) == 4, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, has_metadata) == 8, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, has_error) == 12, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, progress) == 16, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, total_wanted) == 24, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, total_wanted_done) == 32, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, total_payload_download) == 40, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, total_payload_upload) == 48, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, download_rate) == 56, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, upload_rate) == 60, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, peers) == 64, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, seeds) == 68, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, pieces_have) == 72, "pl_torrent_status layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_status, piece_count) == 76, "pl_torrent_status layout");

PL_STATIC_ASSERT(sizeof(pl_torrent_info) == 32, "pl_torrent_info is 32 bytes");
PL_STATIC_ASSERT(offsetof(pl_torrent_info, total_size) == 8, "pl_torrent_info layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_info, piece_length) == 16, "pl_torrent_info layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_info, piece_count) == 20, "pl_torrent_info layout");
PL_STATIC_ASSERT(offsetof(pl_torrent_info, file_count) == 24, "pl_torrent_info layout");

PL_STATIC_ASSERT(sizeof(pl_file_entry) == 32, "pl_file_entry is 32 bytes");
PL_STATIC_ASSERT(offsetof(pl_file_entry, size) == 8, "pl_file_entry layout");
PL_STATIC_ASSERT(offsetof(pl_file_entry, offset) == 16, "pl_file_entry layout");
PL_STATIC_ASSERT(offsetof(pl_file_entry, priority) == 24, "pl_file_entry layout");
PL_STATIC_ASSERT(offsetof(pl_file_entry, is_pad) == 28, "pl_file_entry layout");

/* Room for the longest torrent id (64 digits) and its NUL. */
#define PL_ID_SIZE 65

/* ---- Session ---- */

/* Builds and starts a session whose events go to `callback` with `user`. NULL on failure. */
pl_session* pl_session_create(const pl_session_config* config, pl_event_callback callback, void* user, char** error);
/* Stops the alert thread and destroys the session; no callback runs after it returns. NULL is ignored. */
void pl_session_destroy(pl_session* session);

/* Change one library setting by its library name; PL_INVALID_ARGUMENT for an unknown name or one of
 * another type. */
int pl_session_set_bool(pl_session* session, const char* name, int value);
int pl_session_set_int(pl_session* session, const char* name, int value);
int pl_session_set_string(pl_session* session, const char* name, const char* value);

void pl_free(void* pointer);
/* The linked library's version; static, not to be freed. */
const char* pl_libtorrent_version(void);

/* ---- Adding torrents; on success the id and a NUL go to id_out (PL_ID_SIZE bytes) when it is not NULL ---- */

int pl_session_add_magnet(pl_session* session, const char* uri, const char* save_path, uint32_t flags,
                          char id_out[PL_ID_SIZE], char** error);
int pl_session_add_torrent_data(pl_session* session, const void* data, size_t length, const char* save_path,
                                uint32_t flags, const uint8_t* file_priorities, size_t priority_count,
                                char id_out[PL_ID_SIZE], char** error);
/* save_path NULL keeps the save path stored in the resume data. */
int pl_session_add_resume_data(pl_session* session, const void* data, size_t length, const char* save_path,
                               uint32_t flags, char id_out[PL_ID_SIZE], char** error);

/* ---- Acting on one torrent ---- */

int pl_torrent_pause(pl_session* session, const char* torrent_id);
int pl_torrent_resume(pl_session* session, const char* torrent_id);
/* Ends hold download. */
int pl_torrent_start_download(pl_session* session, const char* torrent_id);
/* Finishes later with a PL_EVENT_REMOVED event. */
int pl_torrent_remove(pl_session* session, const char* torrent_id, int delete_files);
int pl_torrent_connect_peer(pl_session* session, const char* torrent_id, const char* ip, int port);
/* Answered by PL_EVENT_RESUME_DATA or PL_EVENT_RESUME_DATA_FAILED. */
int pl_torrent_request_resume_data(pl_session* session, const char* torrent_id);
/* Answered by PL_EVENT_PIECE_READ or PL_EVENT_PIECE_READ_FAILED. */
int pl_torrent_read_piece(pl_session* session, const char* torrent_id, int piece);
/* A value below 1 means no limit. */
int pl_torrent_set_upload_limit(pl_session* session, const char* torrent_id, int bytes_per_second);
int pl_torrent_set_download_limit(pl_session* session, const char* torrent_id, int bytes_per_second);

/* ---- Queries ---- */

int pl_torrent_get_status(pl_session* session, const char* torrent_id, pl_torrent_status* out);
/* NULL unless the torrent has an error; release with pl_free. */
char* pl_torrent_error_message(pl_session* session, const char* torrent_id);
int pl_torrent_get_info(pl_session* session, const char* torrent_id, pl_torrent_info* out);
int pl_torrent_get_files(pl_session* session, const char* torrent_id, pl_file_entry** files, size_t* count);
void pl_files_free(pl_file_entry* files, size_t count);
/* Writes exactly `count` values: the downloaded bytes of each file, 0 past the last file and for a
   pad file (alignment, no content), so the values add up to the content size at most. */
int pl_torrent_get_file_progress(pl_session* session, const char* torrent_id, int64_t* bytes_out, size_t count);
/* Piece i is bit (i mod 8) of byte i / 8; release the bits with pl_free. piece_count may be NULL. */
int pl_torrent_get_have_pieces(pl_session* session, const char* torrent_id, uint8_t** bits, size_t* length,
                               int* piece_count);

/* ---- Priorities (0 skip to 7 top, clamped) and deadlines (milliseconds from now, clamped at 0) ---- */

/* Returns once the priorities are in force: with the torrent's metadata known, that takes the library's
   disk thread a round trip (waited for up to two seconds), which would otherwise reset the priority of
   every piece again after a deadline raised it. */
int pl_torrent_set_file_priorities(pl_session* session, const char* torrent_id, const uint8_t* priorities,
                                   size_t count);
int pl_torrent_set_piece_priority(pl_session* session, const char* torrent_id, int piece, int priority);
int pl_torrent_set_piece_deadline(pl_session* session, const char* torrent_id, int piece, int deadline_ms);
int pl_torrent_clear_piece_deadline(pl_session* session, const char* torrent_id, int piece);
/* Pieces out of range are skipped. */
int pl_torrent_set_piece_deadlines(pl_session* session, const char* torrent_id, const int* pieces,
                                   const int* deadlines_ms, size_t count);
int pl_torrent_clear_piece_deadlines(pl_session* session, const char* torrent_id, const int* pieces, size_t count);
int pl_torrent_clear_all_piece_deadlines(pl_session* session, const char* torrent_id);

/* ---- Torrent creation (no session needed; blocks while it hashes) ---- */

/* Hashes the file or folder at `path` into a bencoded torrent file, released with pl_free. */
int pl_create_torrent(const char* path, int piece_size, uint8_t** out, size_t* length, char** error);

#ifdef __cplusplus
}
#endif
