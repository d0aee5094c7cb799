#pragma once
// One reason for refusing a release: twenty cases, each with a stable code, a user sentence and
// whether it may clear up by itself. A plain value, compared and hashed by content.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::core {

class Rejection {
public:
    struct WrongTitle {
        std::string found, expected;
        friend bool operator==(const WrongTitle&, const WrongTitle&) = default;
    };
    struct WrongYear {
        std::int64_t found = 0, expected = 0;
        friend bool operator==(const WrongYear&, const WrongYear&) = default;
    };
    struct WrongEpisode {
        std::string expected, found;
        friend bool operator==(const WrongEpisode&, const WrongEpisode&) = default;
    };
    struct PackNotWanted {
        friend bool operator==(const PackNotWanted&, const PackNotWanted&) = default;
    };
    struct Sample {
        friend bool operator==(const Sample&, const Sample&) = default;
    };
    struct ExtraContent {
        friend bool operator==(const ExtraContent&, const ExtraContent&) = default;
    };
    struct NoDownloadLink {
        friend bool operator==(const NoDownloadLink&, const NoDownloadLink&) = default;
    };
    struct QualityNotAllowed {
        QualityTier tier = QualityTier::unknown;
        friend bool operator==(const QualityNotAllowed&, const QualityNotAllowed&) = default;
    };
    struct UpgradesDisabled {
        QualityTier current = QualityTier::unknown;
        friend bool operator==(const UpgradesDisabled&, const UpgradesDisabled&) = default;
    };
    struct CutoffMet {
        QualityTier current = QualityTier::unknown;
        std::int64_t currentScore = 0;
        friend bool operator==(const CutoffMet&, const CutoffMet&) = default;
    };
    struct NotAnUpgrade {
        QualityTier current = QualityTier::unknown, candidate = QualityTier::unknown;
        friend bool operator==(const NotAnUpgrade&, const NotAnUpgrade&) = default;
    };
    struct UpgradeScoreTooSmall {
        std::int64_t currentScore = 0, candidateScore = 0, requiredIncrease = 0;
        friend bool operator==(const UpgradeScoreTooSmall&, const UpgradeScoreTooSmall&) = default;
    };
    struct UpgradeScoreReached {
        std::int64_t currentScore = 0, target = 0;
        friend bool operator==(const UpgradeScoreReached&, const UpgradeScoreReached&) = default;
    };
    struct SizeTooSmall {
        double mbPerMinute = 0, minimum = 0;
        friend bool operator==(const SizeTooSmall&, const SizeTooSmall&) = default;
    };
    struct SizeTooLarge {
        double mbPerMinute = 0, maximum = 0;
        friend bool operator==(const SizeTooLarge&, const SizeTooLarge&) = default;
    };
    struct TooFewSeeders {
        std::int64_t found = 0, required = 0;
        friend bool operator==(const TooFewSeeders&, const TooFewSeeders&) = default;
    };
    struct Blocklisted {
        std::string reason;
        friend bool operator==(const Blocklisted&, const Blocklisted&) = default;
    };
    struct FormatScoreBelowMinimum {
        std::int64_t score = 0, minimum = 0;
        friend bool operator==(const FormatScoreBelowMinimum&, const FormatScoreBelowMinimum&) = default;
    };
    struct NotEnoughFreeSpace {
        std::int64_t required = 0, available = 0;
        friend bool operator==(const NotEnoughFreeSpace&, const NotEnoughFreeSpace&) = default;
    };
    struct Delayed {
        base::Date until{};
        friend bool operator==(const Delayed&, const Delayed&) = default;
    };

    // Alternatives in the fixed case order; the index is the case ordinal.
    using Value = std::variant<WrongTitle, WrongYear, WrongEpisode, PackNotWanted, Sample, ExtraContent, NoDownloadLink,
                               QualityNotAllowed, UpgradesDisabled, CutoffMet, NotAnUpgrade, UpgradeScoreTooSmall,
                               UpgradeScoreReached, SizeTooSmall, SizeTooLarge, TooFewSeeders, Blocklisted,
                               FormatScoreBelowMinimum, NotEnoughFreeSpace, Delayed>;

    Rejection() = default;  // `sample`
    template <class Case>
    requires std::is_constructible_v<Value, Case> Rejection(Case c)
        : m_value(std::move(c)) {}  // NOLINT: implicit by design

    const Value& value() const noexcept { return m_value; }
    std::size_t ordinal() const noexcept { return m_value.index(); }
    template <class Case>
    bool is() const noexcept {
        return std::holds_alternative<Case>(m_value);
    }
    template <class Case>
    const Case* get() const noexcept {
        return std::get_if<Case>(&m_value);
    }

    // The case name, e.g. "tooFewSeeders"; identical to the JSON key.
    std::string_view code() const noexcept;
    // The sentence the user reads (no closing full stop).
    std::string message() const;
    // True for too few seeders, not enough free space and delayed.
    bool isTemporary() const noexcept;

    // All twenty case names in case order.
    static const std::array<std::string_view, 20>& codes();

    friend bool operator==(const Rejection&, const Rejection&) = default;

private:
    Value m_value{Sample{}};
};

// JSON: an object with exactly one member, keyed by the code, holding the case's fields.
void readJson(const base::JsonReader& in, Rejection& out);
void writeJson(base::JsonWriter& out, const Rejection& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::Rejection> {
    std::size_t operator()(const pellora::core::Rejection& rejection) const noexcept;
};
