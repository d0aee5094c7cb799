#pragma once
// One entry of the append-only history (table `historyEvent`): what happened, which kind of thing
// it concerns and that thing's identifier, optionally the library title, a free-form JSON payload
// and when it occurred. Rows are inserted and read, never updated.

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/JSONValue.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

// An open event kind: any text is a kind, compared and stored as that text; the named kinds are
// constants.
struct HistoryEventType {
    std::string rawValue;

    HistoryEventType() = default;
    HistoryEventType(std::string text) : rawValue(std::move(text)) {}
    HistoryEventType(const char* text) : rawValue(text) {}

    static const HistoryEventType titleAdded, titleDeleted, titleRestored, grabbed, grabRejected, torrentAdded,
        torrentCompleted, torrentFailed, imported, upgraded, renamed, subtitleDownloaded, blocklisted, streamStarted,
        watched;

    friend bool operator==(const HistoryEventType&, const HistoryEventType&) = default;
};

inline const HistoryEventType HistoryEventType::titleAdded{"titleAdded"};
inline const HistoryEventType HistoryEventType::titleDeleted{"titleDeleted"};
inline const HistoryEventType HistoryEventType::titleRestored{"titleRestored"};
inline const HistoryEventType HistoryEventType::grabbed{"grabbed"};
inline const HistoryEventType HistoryEventType::grabRejected{"grabRejected"};
inline const HistoryEventType HistoryEventType::torrentAdded{"torrentAdded"};
inline const HistoryEventType HistoryEventType::torrentCompleted{"torrentCompleted"};
inline const HistoryEventType HistoryEventType::torrentFailed{"torrentFailed"};
inline const HistoryEventType HistoryEventType::imported{"imported"};
inline const HistoryEventType HistoryEventType::upgraded{"upgraded"};
inline const HistoryEventType HistoryEventType::renamed{"renamed"};
inline const HistoryEventType HistoryEventType::subtitleDownloaded{"subtitleDownloaded"};
inline const HistoryEventType HistoryEventType::blocklisted{"blocklisted"};
inline const HistoryEventType HistoryEventType::streamStarted{"streamStarted"};
inline const HistoryEventType HistoryEventType::watched{"watched"};

// On its own in JSON, an event type is its text; any string reads.
void readJson(const base::JsonReader& in, HistoryEventType& out);
void writeJson(base::JsonWriter& out, const HistoryEventType& value);

template <>
struct SqlCodec<HistoryEventType> {
    static void bind(SqlStatement& s, int index, const HistoryEventType& value) {
        SqlCodec<std::string>::bind(s, index, value.rawValue);
    }
    static HistoryEventType read(const SqlStatement& s, int column) {
        return HistoryEventType(SqlCodec<std::string>::read(s, column));
    }
};

enum class HistoryEntityType { title, season, episode, mediaFile, release, grab, torrent, streamSession, indexer };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::HistoryEntityType> {
    static constexpr std::array<std::string_view, 9> names{"title", "season",  "episode",       "mediaFile", "release",
                                                           "grab",  "torrent", "streamSession", "indexer"};
};

}  // namespace pellora::base

namespace pellora::core {

struct HistoryEvent {
    base::Uuid id;
    HistoryEventType type;
    HistoryEntityType entityType = HistoryEntityType::title;
    std::optional<std::string> entityId;  // a UUID's upper-case text, or an info hash
    std::optional<base::Uuid> titleId;
    base::JSONValue payload;
    base::Date occurredAt;

    // An event about an entity known by its UUID: a fresh random id, `entityId` the UUID's
    // upper-case text.
    static HistoryEvent about(HistoryEventType type, HistoryEntityType entityType, const base::Uuid& entityUUID,
                              std::optional<base::Uuid> titleId, base::JSONValue payload, base::Date occurredAt);

    friend bool operator==(const HistoryEvent&, const HistoryEvent&) = default;
};

template <>
struct RecordTraits<HistoryEvent> {
    static constexpr std::string_view table = "historyEvent";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields =
        std::make_tuple(column("id", &HistoryEvent::id), column("type", &HistoryEvent::type),
                        column("entityType", &HistoryEvent::entityType), column("entityId", &HistoryEvent::entityId),
                        column("titleId", &HistoryEvent::titleId), column("payload", &HistoryEvent::payload),
                        column("occurredAt", &HistoryEvent::occurredAt));
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::HistoryEventType> {
    std::size_t operator()(const pellora::core::HistoryEventType& type) const noexcept {
        return std::hash<std::string>{}(type.rawValue);
    }
};
