/*
 * Turns stream states and playback times into the texts the player shows, and hashes an episode
 * entry field by field. A status holds a kind and a variant payload; its line is chosen by the
 * kind, and the payload is read through accessors that yield nothing when the type does not match.
 * The clock, remaining and spoken texts all go through one conversion to whole seconds, so
 * unusable times become 0 in a single place.
 */
#include "ui/player/PlayerValues.hpp"

#include <cmath>
#include <cstdint>
#include <functional>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"

namespace pellora::ui {

namespace {

// Whole seconds of a time; not finite or negative counts as 0, the top of the range is clamped.
std::int64_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    // Casting a double of 2^63 (about 9.22e18) or more to int64 is undefined, so the clamp must
    // come before the cast below.
    if (seconds >= 9.2e18) return 9'200'000'000'000'000'000;
    return static_cast<std::int64_t>(std::floor(seconds));
}

std::size_t combine(std::size_t seed, std::size_t value) {
    // The shifted seed makes the result depend on order, so a title and subtitle that trade places
    // normally hash differently.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// -0.0 and 0.0 compare equal, so equal episodes need one hash for both.
std::size_t hashDouble(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }

}  // namespace

std::optional<QString> PlayerBufferingStatus::message() const {
    if (const auto* text = std::get_if<QString>(&m_payload)) return *text;
    return std::nullopt;
}

std::optional<double> PlayerBufferingStatus::secondsAhead() const {
    if (const auto* seconds = std::get_if<double>(&m_payload)) return *seconds;
    return std::nullopt;
}

QString PlayerBufferingStatus::statusLine() const {
    switch (m_kind) {
        case Kind::preparing:
        case Kind::stalled:
        case Kind::failed:
            // Dereferencing relies on the factories: these three kinds are built only with a text
            // payload.
            return *message();
        case Kind::buffering: {
            const double ahead = *secondsAhead();
            // The negated test also sends NaN here. 0.9 shows no number, while 1.5 goes on and
            // rounds to 2.
            if (!(ahead >= 1)) return localized("Buffering\u2026");
            const double rounded = ahead >= 9.2e18 ? 9.2e18 : std::round(ahead);
            return localized("Buffering \u00B7 %1 s ahead").arg(static_cast<qlonglong>(rounded));
        }
        case Kind::findingPeers:
            return localized("Finding peers\u2026");
        case Kind::fetchingMetadata:
            return localized("Getting the file ready\u2026");
        case Kind::ready:
            return localized("Starting\u2026");
    }
    return {};
}

std::optional<QString> PlayerBufferingStatus::failureMessage() const {
    if (m_kind == Kind::failed) return message();
    return std::nullopt;
}

namespace playerTime {

QString clock(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    const std::int64_t hours = s / 3600;
    const std::int64_t minutes = s % 3600 / 60;
    const std::int64_t rest = s % 60;
    auto two = [](std::int64_t value) { return QString::number(value).rightJustified(2, u'0'); };
    // Minutes lead below an hour: 3599 gives "59:59", 3600 gives "1:00:00".
    if (s < 3600) return QString::number(minutes) + u':' + two(rest);
    return QString::number(hours) + u':' + two(minutes) + u':' + two(rest);
}

QString remaining(double seconds) {
    // Rounds up before clock() cuts to whole seconds: 59.2 becomes 60 and reads as 1:00 after the
    // minus sign. Values that are not finite pass through and become 0 in clock().
    const double up = std::isfinite(seconds) ? std::ceil(seconds) : seconds;
    return QStringLiteral("\u2212") + clock(up);
}

QString spoken(double seconds) {
    return formatters::duration(wholeSeconds(seconds), formatters::DurationUnits::hoursMinutesSeconds,
                                formatters::UnitWidth::wide);
}

}  // namespace playerTime

std::size_t hashValue(const PlayerEpisode& episode) {
    std::size_t seed = qHash(episode.id);
    seed = combine(seed, qHash(episode.title));
    seed = combine(seed, qHash(episode.subtitle));
    if (episode.artwork) {
        // The 1 or 0 mixed in first marks presence, so a missing value is not confused with one
        // that hashes to 0.
        seed = combine(seed, 1);
        const Artwork& art = *episode.artwork;
        seed = combine(seed, art.url() ? qHash(art.url()->toString()) : 0);
        seed = combine(seed, hashDouble(art.placeholder().hue));
        seed = combine(seed, qHash(art.placeholder().symbol));
        seed = combine(seed, std::hash<std::int64_t>{}(art.placeholder().variant));
    } else {
        seed = combine(seed, 0);
    }
    if (episode.bufferedFraction) {
        seed = combine(seed, 1);
        seed = combine(seed, hashDouble(*episode.bufferedFraction));
    } else {
        seed = combine(seed, 0);
    }
    return seed;
}

}  // namespace pellora::ui
