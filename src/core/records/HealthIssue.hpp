#pragma once
// A persistent problem shown to the user until it is resolved (table `healthIssue`): a code, a
// severity, a message, optionally a fix action and the entity it concerns. Open while `resolvedAt`
// is absent.

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct HealthIssue {
    // Stored as text, so SQL orders it alphabetically: error, info, warning.
    enum class Severity { info, warning, error };

    base::Uuid id;
    std::string code;
    Severity severity = Severity::info;
    std::string message;
    std::optional<std::string> fixAction;
    std::optional<std::string> entityId;
    std::optional<base::Date> resolvedAt;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const HealthIssue&, const HealthIssue&) = default;
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::HealthIssue::Severity> {
    static constexpr std::array<std::string_view, 3> names{"info", "warning", "error"};
};

}  // namespace pellora::base

namespace pellora::core {

template <>
struct RecordTraits<HealthIssue> {
    static constexpr std::string_view table = "healthIssue";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &HealthIssue::id), column("code", &HealthIssue::code), column("severity", &HealthIssue::severity),
        column("message", &HealthIssue::message), column("fixAction", &HealthIssue::fixAction),
        column("entityId", &HealthIssue::entityId), column("resolvedAt", &HealthIssue::resolvedAt),
        column("createdAt", &HealthIssue::createdAt), column("updatedAt", &HealthIssue::updatedAt));
};

}  // namespace pellora::core
