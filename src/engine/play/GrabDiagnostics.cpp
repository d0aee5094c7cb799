/*
 * Builds the stored record of one attempt to play a release, including a JSON account of why it
 * was chosen and how the attempt went. The path runs from recordGrab through grabRecord to
 * decisionDiagnostics, which adds the stage's candidate counts, and ends in save. Everything
 * before save is computed from the arguments alone.
 */
#include "engine/play/GrabDiagnostics.hpp"

#include <cmath>
#include <exception>
#include <utility>

#include "base/async/Cancellation.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::engine {
namespace {

using base::JSONArray;
using base::JSONObject;
using base::JSONValue;

// A number the JSON text can hold: a NaN or an infinity would make the whole object unwritable.
base::JSONValue number(double value) {
    return std::isfinite(value) ? base::JSONValue(value) : base::JSONValue(nullptr);
}

// Rejections are counted per reason, not per release. Three decisions with one accepted, one
// rejected for two reasons and one for a single reason give accepted 1, rejected 2 and reasons
// adding up to 3. The found number comes from the stage and is not derived from the decisions.
base::JSONValue candidatesObject(const StageFacts& stage) {
    std::int64_t accepted = 0;
    base::JSONObject rejections;
    std::map<std::string, std::int64_t> counts;
    for (const auto& decision : stage.decisions) {
        if (decision.isAccepted()) ++accepted;
        for (const auto& rejection : decision.rejections) ++counts[std::string(rejection.code())];
    }
    for (const auto& [code, count] : counts) rejections.emplace(code, count);
    return base::JSONValue::object({
        {"found", stage.found},
        {"accepted", accepted},
        {"rejected", static_cast<std::int64_t>(stage.decisions.size()) - accepted},
        {"rejections", base::JSONValue(std::move(rejections))},
    });
}

asio::awaitable<void> save(core::GrabRepository& grabs, core::Grab grab) {
    try {
        co_await grabs.save(std::move(grab));
    } catch (...) {
        // Losing a record must not fail the playback, so other errors end here. Cancellation is
        // passed on so that the cancelled caller really stops.
        if (base::isCancellation(std::current_exception())) throw;
    }
}

}  // namespace

base::JSONValue decisionDiagnostics(const core::StreamabilityScore& candidate, const PlayRequest& request,
                                    const StageFacts& stage, const GrabNote& note) {
    const core::ReleaseDecision& decision = candidate.decision;
    base::JSONArray reasons;
    for (const auto& reason : candidate.explanation.reasons) reasons.emplace_back(reason);
    base::JSONArray components;
    for (const auto& component : candidate.components) {
        components.push_back(base::JSONValue::object(
            {{"name", component.name}, {"points", number(component.points)}, {"note", component.note}}));
    }
    base::JSONObject object{
        {"headline", base::JSONValue(candidate.explanation.headline)},
        {"summary", base::JSONValue(candidateSummary(decision))},
        {"reasons", base::JSONValue(std::move(reasons))},
        {"engineExplanation", base::JSONValue(decision.explanation().text())},
        {"streamabilityScore", number(candidate.total)},
        {"streamability", base::JSONValue(std::move(components))},
        {"profile", base::JSONValue(request.profile.name)},
        {"quality", base::JSONValue(core::displayName(decision.tier))},
        {"formatScore", base::JSONValue(decision.formatScore)},
        {"engineRank", decision.rank ? base::JSONValue(*decision.rank) : base::JSONValue(nullptr)},
        {"isPack", base::JSONValue(decision.isPack)},
        {"attempt", base::JSONValue(note.attempt)},
        {"stage", base::JSONValue(stage.stage.label)},
        {"indexer", base::JSONValue(decision.candidate.release.indexerName)},
        {"candidates", candidatesObject(stage)},
    };
    if (note.failure) object.emplace("failure", *note.failure);
    if (note.failureDetail) object.emplace("failureDetail", *note.failureDetail);
    return base::JSONValue(std::move(object));
}

std::optional<std::int64_t> grabScore(double total) {
    // A NaN or an infinity has no integer value, so the score stays empty.
    if (!std::isfinite(total)) return std::nullopt;
    // Halves round away from zero: 72.5 becomes 73 and -72.5 becomes -73.
    const double rounded = std::round(total);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

core::Grab grabRecord(const core::StreamabilityScore& candidate, const PlayRequest& request, const StageFacts& stage,
                      const GrabNote& note, base::Date now) {
    const core::IndexerRelease& release = candidate.decision.candidate.release;
    // The release is identified by its title and info hash, as releaseId is left empty. Both
    // timestamps take the same moment, which the caller supplies.
    return core::Grab{
        .id = note.grabID,
        .titleId = request.title.id,
        .episodeId = request.episodeID,
        .releaseId = std::nullopt,
        .releaseTitle = release.title,
        .infoHash = release.infoHash,
        .origin = request.origin,
        .outcome = note.outcome,
        .score = grabScore(candidate.total),
        .reason = decisionDiagnostics(candidate, request, stage, note),
        .createdAt = now,
        .updatedAt = now,
    };
}

asio::awaitable<void> recordGrab(core::GrabRepository& grabs, const core::StreamabilityScore& candidate,
                                 const PlayRequest& request, const StageFacts& stage, const GrabNote& note) {
    // This is a plain function, not a coroutine: the record is built during the call and moved
    // into save. The candidate, request, stage and note may therefore go away before the result is
    // awaited, but the repository must live until the save ends. An error while building the
    // record reaches the caller directly, outside the handler in save.
    return save(grabs, grabRecord(candidate, request, stage, note, base::currentDate()));
}

}  // namespace pellora::engine
