/*
 * Gives each kind of rejection its code, its user-facing sentence, its JSON form and its hash. The
 * index of the variant's active case ties these together: it selects the code when writing, and
 * when reading, the position of the code found selects the case to build. One visitor lists the
 * fields of every case, and writing, reading and hashing all run through it, each supplying an
 * overload per field type. A field added to a case therefore has to be listed there, or it is lost
 * from the JSON and ignored by the hash.
 */
#include "core/decisions/Rejection.hpp"

#include <array>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/HashCombine.hpp"
#include "core/decisions/DecisionFormatting.hpp"
#include "core/release/ReleaseJson.hpp"

namespace pellora::core {
namespace {

// The order must match the alternatives of Rejection::Value, because code() indexes this array
// with the variant's index and readJson turns a position here back into a case. The texts are also
// JSON keys, so changing one makes JSON written earlier unreadable.
constexpr std::array<std::string_view, 20> kCodes{"wrongTitle",
                                                  "wrongYear",
                                                  "wrongEpisode",
                                                  "packNotWanted",
                                                  "sample",
                                                  "extraContent",
                                                  "noDownloadLink",
                                                  "qualityNotAllowed",
                                                  "upgradesDisabled",
                                                  "cutoffMet",
                                                  "notAnUpgrade",
                                                  "upgradeScoreTooSmall",
                                                  "upgradeScoreReached",
                                                  "sizeTooSmall",
                                                  "sizeTooLarge",
                                                  "tooFewSeeders",
                                                  "blocklisted",
                                                  "formatScoreBelowMinimum",
                                                  "notEnoughFreeSpace",
                                                  "delayed"};

// Merges several lambdas into one callable by inheriting from each and bringing all their call
// operators into a single overload set. std::visit then picks the lambda for the active case, and
// a case without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the lambda types be deduced from the braces, as they cannot be written out by hand.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Returns an owning string so that the messages can join it to literals with +.
std::string tierName(QualityTier tier) { return std::string(displayName(tier)); }

// Maps -0.0 to 0.0 and leaves other values as they are. The two zeros compare equal, so the hash
// must not tell them apart.
double positiveZero(double value) { return value == 0.0 ? 0.0 : value; }

// Field-by-field visitor shared by hashing and JSON: each case lists its fields once.
template <class Visit>
void forEachField(const Rejection::Value& value, Visit&& visit) {
    // The names given here are the JSON keys, including "_0" for the tier that has no named key,
    // so renaming one changes the stored form. Cases without fields call nothing and end up as an
    // empty object. The visitor receives references to the fields themselves, which is what lets
    // forEachFieldMutable write through them.
    std::visit(Overloaded{
                   [&](const Rejection::WrongTitle& c) {
                       visit("found", c.found);
                       visit("expected", c.expected);
                   },
                   [&](const Rejection::WrongYear& c) {
                       visit("found", c.found);
                       visit("expected", c.expected);
                   },
                   [&](const Rejection::WrongEpisode& c) {
                       visit("expected", c.expected);
                       visit("found", c.found);
                   },
                   [&](const Rejection::PackNotWanted&) {},
                   [&](const Rejection::Sample&) {},
                   [&](const Rejection::ExtraContent&) {},
                   [&](const Rejection::NoDownloadLink&) {},
                   [&](const Rejection::QualityNotAllowed& c) { visit("_0", c.tier); },
                   [&](const Rejection::UpgradesDisabled& c) { visit("current", c.current); },
                   [&](const Rejection::CutoffMet& c) {
                       visit("current", c.current);
                       visit("currentScore", c.currentScore);
                   },
                   [&](const Rejection::NotAnUpgrade& c) {
                       visit("current", c.current);
                       visit("candidate", c.candidate);
                   },
                   [&](const Rejection::UpgradeScoreTooSmall& c) {
                       visit("currentScore", c.currentScore);
                       visit("candidateScore", c.candidateScore);
                       visit("requiredIncrease", c.requiredIncrease);
                   },
                   [&](const Rejection::UpgradeScoreReached& c) {
                       visit("currentScore", c.currentScore);
                       visit("target", c.target);
                   },
                   [&](const Rejection::SizeTooSmall& c) {
                       visit("mbPerMinute", c.mbPerMinute);
                       visit("minimum", c.minimum);
                   },
                   [&](const Rejection::SizeTooLarge& c) {
                       visit("mbPerMinute", c.mbPerMinute);
                       visit("maximum", c.maximum);
                   },
                   [&](const Rejection::TooFewSeeders& c) {
                       visit("found", c.found);
                       visit("required", c.required);
                   },
                   [&](const Rejection::Blocklisted& c) { visit("reason", c.reason); },
                   [&](const Rejection::FormatScoreBelowMinimum& c) {
                       visit("score", c.score);
                       visit("minimum", c.minimum);
                   },
                   [&](const Rejection::NotEnoughFreeSpace& c) {
                       visit("required", c.required);
                       visit("available", c.available);
                   },
                   [&](const Rejection::Delayed& c) { visit("until", c.until); },
               },
               value);
}

// Gives readJson writable access to the fields without a second list of them. Casting away const
// is valid because the value is taken by non-const reference, so it must not be called on an
// object that was itself declared const. The reference is stripped from the type before const,
// since removing const from a reference type has no effect.
template <class Visit>
void forEachFieldMutable(Rejection::Value& value, Visit&& visit) {
    // The const visitor names each field once; reading writes through the same list.
    forEachField(value, [&](std::string_view key, const auto& field) {
        visit(key, const_cast<std::remove_const_t<std::remove_reference_t<decltype(field)>>&>(field));
    });
}

// Turns an index known only at run time into a variant holding that case with default field
// values. It tries each alternative in turn: for index 2 the steps with I = 0 and I = 1 pass it
// on, and I = 2 builds the third alternative.
template <std::size_t I = 0>
Rejection::Value defaultCase(std::size_t index) {
    if constexpr (I < std::variant_size_v<Rejection::Value>) {
        if (index == I) return Rejection::Value{std::in_place_index<I>};
        return defaultCase<I + 1>(index);
    } else {
        // Ends the recursion past the last alternative; an index out of range gives the variant's
        // default, which is its first case.
        return Rejection::Value{};
    }
}

}  // namespace

const std::array<std::string_view, 20>& Rejection::codes() { return kCodes; }

std::string_view Rejection::code() const noexcept { return kCodes[m_value.index()]; }

// Lists the refusals that may clear up without the release itself changing. A new case counts as
// permanent until it is added here.
bool Rejection::isTemporary() const noexcept {
    return is<TooFewSeeders>() || is<NotEnoughFreeSpace>() || is<Delayed>();
}

std::string Rejection::message() const {
    // std::visit needs the same return type from every lambda, which is why the fixed sentences
    // are wrapped in std::string instead of being returned as literals.
    return std::visit(
        Overloaded{
            [](const WrongTitle& c) { return "Title \"" + c.found + "\" does not match \"" + c.expected + "\""; },
            [](const WrongYear& c) {
                return "Year " + std::to_string(c.found) + " does not match " + std::to_string(c.expected);
            },
            [](const WrongEpisode& c) { return "Wanted " + c.expected + " but this is " + c.found; },
            [](const PackNotWanted&) { return std::string("Season packs are not wanted for a single episode"); },
            [](const Sample&) { return std::string("Sample file, not the full release"); },
            [](const ExtraContent&) { return std::string("Extras or bonus content, not the main video"); },
            [](const NoDownloadLink&) { return std::string("No download link or magnet from the indexer"); },
            [](const QualityNotAllowed& c) { return tierName(c.tier) + " is not allowed in your quality profile"; },
            [](const UpgradesDisabled& c) {
                return "You already have " + tierName(c.current) + " and upgrades are turned off";
            },
            [](const CutoffMet& c) {
                return "You already have " + tierName(c.current) + " (score " + formatSignedScore(c.currentScore) +
                       "), which meets your cutoff";
            },
            [](const NotAnUpgrade& c) {
                return tierName(c.candidate) + " is not an upgrade over your " + tierName(c.current);
            },
            [](const UpgradeScoreTooSmall& c) {
                return "Score " + formatSignedScore(c.candidateScore) + " improves on " +
                       formatSignedScore(c.currentScore) + " by less than the required " +
                       std::to_string(c.requiredIncrease);
            },
            [](const UpgradeScoreReached& c) {
                return "Your file's score " + formatSignedScore(c.currentScore) +
                       " already reaches the upgrade-until score " + std::to_string(c.target);
            },
            [](const SizeTooSmall& c) {
                return "Only " + formatMegabytesPerMinute(c.mbPerMinute) + " MB/min; " +
                       formatMegabytesPerMinute(c.minimum) + " MB/min is the minimum for this quality";
            },
            [](const SizeTooLarge& c) {
                return formatMegabytesPerMinute(c.mbPerMinute) + " MB/min is above the " +
                       formatMegabytesPerMinute(c.maximum) + " MB/min maximum for this quality";
            },
            [](const TooFewSeeders& c) {
                // One seeder found with five required gives "Only 1 seeder (minimum 5)"; zero
                // takes the plural.
                return "Only " + std::to_string(c.found) + " seeder" + (c.found == 1 ? "" : "s") + " (minimum " +
                       std::to_string(c.required) + ")";
            },
            [](const Blocklisted& c) { return "Blocklisted: " + c.reason; },
            [](const FormatScoreBelowMinimum& c) {
                return "Custom format score " + formatSignedScore(c.score) + " is below your minimum of " +
                       formatSignedScore(c.minimum);
            },
            [](const NotEnoughFreeSpace& c) {
                return "Needs " + formatByteSize(c.required) + " but only " + formatByteSize(c.available) + " is free";
            },
            [](const Delayed& c) { return "Held back by your delay profile until " + formatLocalDateTime(c.until); },
        },
        m_value);
}

namespace {

// One overload for each field type that forEachField passes on. The writer is taken by value so
// that the result of member() can be handed over directly. A field of a new type needs an overload
// here, one in readField and one in the hash's Feed.
void writeField(base::JsonWriter out, const std::string& v) { out.writeString(v); }
void writeField(base::JsonWriter out, std::int64_t v) { out.writeInt64(v); }
void writeField(base::JsonWriter out, double v) { out.writeDouble(v); }
void writeField(base::JsonWriter out, QualityTier v) { out.writeString(base::rawValue(v)); }
// Written with fractional seconds, the form that readField tries first.
void writeField(base::JsonWriter out, base::Date v) { out.writeString(base::formatIso8601Fractional(v)); }

// The counterparts of writeField, storing into a field of the default-built case.
void readField(const base::JsonReader& in, std::string& v) { v = in.readString(); }
void readField(const base::JsonReader& in, std::int64_t& v) { v = in.readInt64(); }
void readField(const base::JsonReader& in, double& v) { v = in.readDouble(); }
void readField(const base::JsonReader& in, QualityTier& v) { readJson(in, v); }
void readField(const base::JsonReader& in, base::Date& v) {
    const std::string text = in.readString();
    // The fractional form is tried first, then the form without fractions, so dates written either
    // way can be read. The dereference at the end relies on fail not returning.
    auto date = base::parseIso8601Fractional(text);
    if (!date) date = base::parseIso8601(text);
    if (!date) in.fail("is not a date");
    v = *date;
}

}  // namespace

void writeJson(base::JsonWriter& out, const Rejection& value) {
    out.beginObject();
    // The case's code becomes the only key of the outer object and its fields go into the object
    // beneath, for example {"tooFewSeeders":{"found":2,"required":5}}.
    base::JsonWriter inner = out.member(value.code());
    inner.beginObject();
    forEachField(value.value(), [&](std::string_view key, const auto& field) { writeField(inner.member(key), field); });
}

void readJson(const base::JsonReader& in, Rejection& out) {
    if (!in.isObject()) in.fail("must be an object");
    // Starts one past the last valid position, meaning no code has been found yet.
    std::size_t found = kCodes.size();
    int counted = 0;
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        // Only known codes are counted, so an unknown extra key beside one valid code is ignored,
        // while two known codes in the same object are an error.
        if (in.raw().contains(std::string(kCodes[i]))) {
            found = i;
            ++counted;
        }
    }
    // This check has to come before found is used: with no known code it would still be past the
    // end of the array, and with two it would hold merely the later one.
    if (counted != 1) throw base::JsonError(in.path(), "Invalid number of keys found, expected one.");
    const base::JsonReader inner = in.member(kCodes[found]);
    if (!inner.isObject()) inner.fail("must be an object");
    // The fields are read into a local value and assigned to out only at the end, so an exception
    // thrown by a bad field leaves the caller's object as it was.
    Rejection::Value value = defaultCase(found);
    forEachFieldMutable(value, [&](std::string_view key, auto& field) { readField(inner.member(key), field); });
    out = Rejection(std::move(value));
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::Rejection>::operator()(const pellora::core::Rejection& rejection) const noexcept {
    using namespace pellora::core;
    std::size_t seed = 0;
    // Mixing in the case first separates cases whose fields look alike: too small and too large
    // both feed just two doubles, and several cases feed nothing at all.
    pellora::base::hashCombine(seed, rejection.ordinal());
    // Accepts each field with its key, as forEachField requires, but ignores the key, since the
    // case and the field order already determine it.
    struct Feed {
        std::size_t& seed;
        void operator()(std::string_view, const std::string& v) const { pellora::base::hashCombine(seed, v); }
        void operator()(std::string_view, std::int64_t v) const { pellora::base::hashCombine(seed, v); }
        void operator()(std::string_view, double v) const { pellora::base::hashCombine(seed, positiveZero(v)); }
        void operator()(std::string_view, QualityTier v) const {
            // Hashes the tier's raw text, the same form that is written to JSON.
            pellora::base::hashCombine(seed, std::string_view(pellora::base::rawValue(v)));
        }
        void operator()(std::string_view, pellora::base::Date v) const {
            // Hashes the tick count since the clock's epoch, so equal dates give equal hashes.
            pellora::base::hashCombine(seed, v.time_since_epoch().count());
        }
    };
    forEachField(rejection.value(), Feed{seed});
    return seed;
}
