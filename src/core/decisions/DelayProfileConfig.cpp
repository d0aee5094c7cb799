/*
 * Decides whether a release is taken now or held back, and moves the profile between its stored
 * row, JSON and hash. `evaluate` tries its reasons to proceed in a fixed order and the first that
 * applies is reported. Only when none does is the publish date plus the delay compared with the
 * `now` the caller passes in.
 */
#include "core/decisions/DelayProfileConfig.hpp"

#include <fmt/format.h>

#include "base/HashCombine.hpp"

namespace pellora::core {

DelayProfileConfig delayProfileConfig(const DelayProfile& record) {
    return DelayProfileConfig{.id = record.id,
                              .name = record.name,
                              .delayMinutes = record.delayMinutes,
                              .bypassIfHighestQuality = record.bypassIfHighestQuality,
                              .bypassIfScoreAtLeast = record.bypassIfScoreAtLeast};
}

DelayProfileConfig::Verdict DelayProfileConfig::evaluate(std::optional<std::size_t> tierGroupIndex,
                                                         std::int64_t formatScore, const QualityProfileConfig& profile,
                                                         std::optional<base::Date> publishDate, base::Date now) const {
    if (delayMinutes <= 0) return Verdict::proceed("no delay configured");
    // The comparison is by index, so `tierGroupIndex` has to come from the same `profile`. A
    // release without a group cannot use this bypass and goes on to the next test.
    if (bypassIfHighestQuality && tierGroupIndex) {
        const auto highest = profile.highestAllowedGroupIndex();
        if (highest && *highest == *tierGroupIndex) return Verdict::proceed("highest quality in your profile");
    }
    // The bound is inclusive: with a bypass score of 100, a score of 100 proceeds and 99 goes on.
    // A bypass score of 0 is a real bound, unlike an unset one.
    if (bypassIfScoreAtLeast && formatScore >= *bypassIfScoreAtLeast) {
        return Verdict::proceed(
            fmt::format("custom format score {} meets the bypass score {}", formatScore, *bypassIfScoreAtLeast));
    }
    // Without a publish date there is no moment to wait for, so the release goes through.
    if (!publishDate) return Verdict::proceed("publish date unknown");
    // An absurd delay saturates at the end of time instead of overflowing into the past.
    constexpr std::int64_t kTicksPerMinute =
        std::chrono::duration_cast<base::Date::duration>(std::chrono::minutes(1)).count();
    std::int64_t delayTicks = 0;
    std::int64_t releaseTicks = 0;
    // `delayMinutes` is above 0 here, so either overflow can only be upward, which is why the
    // latest date is the right substitute. When the product overflows, the sum is not computed and
    // `releaseTicks` is not used.
    const bool saturated = __builtin_mul_overflow(delayMinutes, kTicksPerMinute, &delayTicks) ||
                           __builtin_add_overflow(publishDate->time_since_epoch().count(), delayTicks, &releaseTicks);
    const base::Date releaseMoment = saturated ? base::Date::max() : base::Date(base::Date::duration(releaseTicks));
    // The end of the wait is inclusive: published at 12:00 with a delay of 60, a release waits at
    // 12:59 and proceeds at 13:00.
    if (now >= releaseMoment) return Verdict::proceed(fmt::format("waited {} min", delayMinutes));
    return Verdict::wait(releaseMoment);
}

void readJson(const base::JsonReader& in, DelayProfileConfig& out) {
    const auto idReader = in.member("id");
    const auto id = base::Uuid::parse(idReader.readString());
    // The dereference below relies on `fail` not returning.
    if (!id) idReader.fail("is not a UUID");
    out.id = *id;
    out.name = in.required<std::string>("name");
    out.delayMinutes = in.required<std::int64_t>("delayMinutes");
    out.bypassIfHighestQuality = in.required<bool>("bypassIfHighestQuality");
    out.bypassIfScoreAtLeast = in.optional<std::int64_t>("bypassIfScoreAtLeast");
}

void writeJson(base::JsonWriter& out, const DelayProfileConfig& value) {
    out.member("id", value.id.upperText());
    out.member("name", value.name);
    out.member("delayMinutes", value.delayMinutes);
    out.member("bypassIfHighestQuality", value.bypassIfHighestQuality);
    out.optionalMember("bypassIfScoreAtLeast", value.bypassIfScoreAtLeast);
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::DelayProfileConfig>::operator()(
    const pellora::core::DelayProfileConfig& p) const noexcept {
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, p.id);
    pellora::base::hashCombine(seed, p.name);
    pellora::base::hashCombine(seed, p.delayMinutes);
    pellora::base::hashCombine(seed, p.bypassIfHighestQuality);
    // Presence is mixed in before the value, so an unset bypass score and one of 0 feed different
    // sequences into the seed.
    pellora::base::hashCombine(seed, p.bypassIfScoreAtLeast ? 1 : 0);
    if (p.bypassIfScoreAtLeast) pellora::base::hashCombine(seed, *p.bypassIfScoreAtLeast);
    return seed;
}

std::size_t std::hash<pellora::core::DelayProfileConfig::Verdict>::operator()(
    const pellora::core::DelayProfileConfig::Verdict& v) const noexcept {
    std::size_t seed = 0;
    // A verdict holds either a reason or a date, so just one of the two lines below adds to the
    // seed.
    pellora::base::hashCombine(seed, v.isWaiting() ? 1 : 0);
    if (const auto* reason = v.reason()) pellora::base::hashCombine(seed, *reason);
    if (const auto* until = v.until()) pellora::base::hashCombine(seed, until->time_since_epoch().count());
    return seed;
}
