// The initialisers of the records that keep an info hash: they store it lower-cased.
#include "base/text/Text.hpp"
#include "core/records/PackFileMapping.hpp"
#include "core/records/StreamSession.hpp"
#include "core/records/Torrent.hpp"

namespace pellora::core {

Torrent Torrent::make(Torrent fields) {
    fields.infoHash.hex = base::toAsciiLower(fields.infoHash.hex);
    return fields;
}

StreamSession StreamSession::make(StreamSession fields) {
    fields.infoHash.hex = base::toAsciiLower(fields.infoHash.hex);
    return fields;
}

PackFileMapping PackFileMapping::make(PackFileMapping fields) {
    fields.infoHash.hex = base::toAsciiLower(fields.infoHash.hex);
    return fields;
}

}  // namespace pellora::core

#include "core/records/HistoryEvent.hpp"

namespace pellora::core {

HistoryEvent HistoryEvent::about(HistoryEventType type, HistoryEntityType entityType, const base::Uuid& entityUUID,
                                 std::optional<base::Uuid> titleId, base::JSONValue payload, base::Date occurredAt) {
    return HistoryEvent{.id = base::Uuid::random(),
                        .type = std::move(type),
                        .entityType = entityType,
                        .entityId = entityUUID.upperText(),
                        .titleId = titleId,
                        .payload = std::move(payload),
                        .occurredAt = occurredAt};
}

}  // namespace pellora::core

namespace pellora::core {

void readJson(const base::JsonReader& in, HistoryEventType& out) { out = HistoryEventType(in.readString()); }

void writeJson(base::JsonWriter& out, const HistoryEventType& value) { out.writeString(value.rawValue); }

}  // namespace pellora::core
