#pragma once
// The grab row of each attempt and skip, with the decision diagnostics object read back by the
// decision log and the title page (integers stay integers, numbers stay numbers). Building is pure;
// `recordGrab` saves the row and drops any failure of the repository but a cancellation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/JSONValue.hpp"
#include "base/Uuid.hpp"
#include "core/decisions/ReleaseDecision.hpp"
#include "core/decisions/StreamabilityScorer.hpp"
#include "core/records/Grab.hpp"
#include "core/records/GrabRepository.hpp"
#include "engine/play/PlayRequest.hpp"
#include "engine/play/StagePlan.hpp"

namespace pellora::engine {

// One stage as the diagnostics describe it: its plan entry, how many releases its search returned
// and every decision of its judging. Refers to the caller's values.
struct StageFacts {
    const Stage& stage;
    std::size_t found;
    const std::vector<core::ReleaseDecision>& decisions;
};

// What the run says about one grab it records.
struct GrabNote {
    base::Uuid grabID;
    std::int64_t attempt = 1;
    core::Grab::Outcome outcome = core::Grab::Outcome::grabbed;
    std::optional<std::string> failure;
    std::optional<std::string> failureDetail;
};

base::JSONValue decisionDiagnostics(const core::StreamabilityScore& candidate, const PlayRequest& request,
                                    const StageFacts& stage, const GrabNote& note);

// The streamability total rounded half away from zero; none when it is no finite 64-bit number.
std::optional<std::int64_t> grabScore(double total);

core::Grab grabRecord(const core::StreamabilityScore& candidate, const PlayRequest& request, const StageFacts& stage,
                      const GrabNote& note, base::Date now);

// Builds the row now and saves it (an insert, or a rewrite of the same id).
asio::awaitable<void> recordGrab(core::GrabRepository& grabs, const core::StreamabilityScore& candidate,
                                 const PlayRequest& request, const StageFacts& stage, const GrabNote& note);

}  // namespace pellora::engine
