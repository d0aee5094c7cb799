#pragma once
// Turns whatever ended an attempt into the one sentence the user reads (ending with advice) and a
// redacted one-line technical detail for support; sums up why releases were rejected. Pure
// functions; any thread.

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "core/records/IndexerRelease.hpp"

namespace pellora::engine {

std::string failureExplanation(const std::exception_ptr& error);

// "<error> | release: <id> | indexer: <name> | link: <http|https|magnet|none|unknown>", redacted.
std::string failureTechnicalDetail(const std::exception_ptr& error, const core::IndexerRelease& release);

// "2 too few seeders, 2 different title, 1 samples": counts largest first, then by code;
// "nothing matched" for none.
std::string rejectionSummary(const std::map<std::string, std::int64_t>& counts);

}  // namespace pellora::engine
