#pragma once
// The persistent problems shown to the user. A report while an issue of the same code and entity is
// open updates that issue; resolving closes every open issue of the key. Every operation is one
// read or one write transaction; callers may use it from any task.

#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/records/HealthIssue.hpp"

namespace pellora::core {

class HealthIssueRepository {
public:
    virtual ~HealthIssueRepository() = default;

    // Returns the issue as stored. An absent entity matches only an absent entity.
    virtual asio::awaitable<HealthIssue> report(std::string code, HealthIssue::Severity severity, std::string message,
                                                std::optional<std::string> fixAction,
                                                std::optional<std::string> entityId) = 0;
    virtual asio::awaitable<void> resolve(std::string code, std::optional<std::string> entityId) = 0;
    // Open issues by severity text descending (warning, info, error), newest first within one.
    virtual asio::awaitable<std::vector<HealthIssue>> active() = 0;
};

}  // namespace pellora::core
