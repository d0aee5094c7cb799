/*
 * Builds history events about an entity and carries their type through JSON as a bare string.
 */
#include "core/records/HistoryEvent.hpp"

namespace pellora::core {

// Gives the event a fresh random id and stores the entity's UUID as upper-case text; a lookup by
// entity id should pass the same spelling.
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

// Takes the string as read, without comparing it here with a list of types.
void readJson(const base::JsonReader& in, HistoryEventType& out) { out = HistoryEventType(in.readString()); }

void writeJson(base::JsonWriter& out, const HistoryEventType& value) { out.writeString(value.rawValue); }

}  // namespace pellora::core
