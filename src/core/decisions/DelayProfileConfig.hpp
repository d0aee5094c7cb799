#pragma once
// The working form of a delay profile: how long to hold back a freshly published release so that a
// better one published soon after can win, unless the release is already the best its quality
// profile allows or its custom-format score is high enough. A plain value; `evaluate` reads no clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/DelayProfile.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core {

struct DelayProfileConfig {
    // Take the release now, for the given reason, or hold it back until a moment.
    class Verdict {
    public:
        static Verdict proceed(std::string reason) { return Verdict(std::move(reason)); }
        static Verdict wait(base::Date until) { return Verdict(until); }

        bool isWaiting() const noexcept { return std::holds_alternative<base::Date>(m_value); }
        // The reason of a proceed verdict; null for a wait.
        const std::string* reason() const noexcept { return std::get_if<std::string>(&m_value); }
        // The end of a wait; null for a proceed verdict.
        const base::Date* until() const noexcept { return std::get_if<base::Date>(&m_value); }

        friend bool operator==(const Verdict&, const Verdict&) = default;

    private:
        explicit Verdict(std::string reason) : m_value(std::move(reason)) {}
        explicit Verdict(base::Date until) : m_value(until) {}
        std::variant<std::string, base::Date> m_value;
    };

    base::Uuid id;
    std::string name;
    std::int64_t delayMinutes = 0;  // 0 or less: no delay
    bool bypassIfHighestQuality = true;
    std::optional<std::int64_t> bypassIfScoreAtLeast;

    // The verdict for one release: `tierGroupIndex` is the index of the release's tier group in
    // `profile` (none when no group holds the tier), `formatScore` its custom-format score under it.
    Verdict evaluate(std::optional<std::size_t> tierGroupIndex, std::int64_t formatScore,
                     const QualityProfileConfig& profile, std::optional<base::Date> publishDate, base::Date now) const;

    friend bool operator==(const DelayProfileConfig&, const DelayProfileConfig&) = default;
};

// From a stored row; its sort order and times are not carried over.
DelayProfileConfig delayProfileConfig(const DelayProfile& record);

// JSON: "id", "name", "delayMinutes" and "bypassIfHighestQuality" are required;
// "bypassIfScoreAtLeast" is written only when present. Other keys are ignored.
void readJson(const base::JsonReader& in, DelayProfileConfig& out);
void writeJson(base::JsonWriter& out, const DelayProfileConfig& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::DelayProfileConfig> {
    std::size_t operator()(const pellora::core::DelayProfileConfig& p) const noexcept;
};
template <>
struct std::hash<pellora::core::DelayProfileConfig::Verdict> {
    std::size_t operator()(const pellora::core::DelayProfileConfig::Verdict& v) const noexcept;
};
