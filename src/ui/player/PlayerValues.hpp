#pragma once
// The small values the player window and its controls share: the status of a stream being
// prepared with the line the player shows for it, the three ways a playback time is written, and
// one entry of a request's episode list. Plain values; any thread.

#include <cstddef>
#include <optional>
#include <variant>

#include <QString>

#include "ui/models/DisplayModels.hpp"

namespace pellora::ui {

class PlayerBufferingStatus {
public:
    enum class Kind { preparing, buffering, stalled, failed, findingPeers, fetchingMetadata, ready };

    static PlayerBufferingStatus preparing(QString message) { return {Kind::preparing, std::move(message)}; }
    static PlayerBufferingStatus buffering(double secondsAhead) { return {Kind::buffering, secondsAhead}; }
    static PlayerBufferingStatus stalled(QString message) { return {Kind::stalled, std::move(message)}; }
    static PlayerBufferingStatus failed(QString message) { return {Kind::failed, std::move(message)}; }
    static PlayerBufferingStatus findingPeers() { return {Kind::findingPeers, std::monostate{}}; }
    static PlayerBufferingStatus fetchingMetadata() { return {Kind::fetchingMetadata, std::monostate{}}; }
    static PlayerBufferingStatus ready() { return {Kind::ready, std::monostate{}}; }

    Kind kind() const { return m_kind; }
    // The producer's message of preparing, stalled and failed; absent otherwise.
    std::optional<QString> message() const;
    // The seconds of buffering; absent otherwise.
    std::optional<double> secondsAhead() const;

    // The one line the player shows for the status.
    QString statusLine() const;
    std::optional<QString> failureMessage() const;
    bool isStalled() const { return m_kind == Kind::stalled; }

    // Payloads compare as values: a NaN buffering payload equals nothing.
    friend bool operator==(const PlayerBufferingStatus&, const PlayerBufferingStatus&) = default;

private:
    using Payload = std::variant<std::monostate, QString, double>;
    PlayerBufferingStatus(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

// Playback times as texts. Values that are not finite, or negative, count as 0.
namespace playerTime {
// "0:59", "1:02:05": minutes unpadded when they lead, hours never padded; ASCII digits.
QString clock(double seconds);
// The time left: rounded up to a second, written as a clock with the minus sign U+2212 before it.
QString remaining(double seconds);
// The time in words for assistive technology ("1 hour, 2 minutes, 5 seconds").
QString spoken(double seconds);
}  // namespace playerTime

struct PlayerEpisode {
    QString id;
    QString title;
    QString subtitle;
    std::optional<Artwork> artwork;
    std::optional<double> bufferedFraction;

    friend bool operator==(const PlayerEpisode&, const PlayerEpisode&) = default;
};

// Hashes every field in order; an absent optional and a present one differ, -0.0 hashes as 0.0.
std::size_t hashValue(const PlayerEpisode& episode);

}  // namespace pellora::ui

template <>
struct std::hash<pellora::ui::PlayerEpisode> {
    std::size_t operator()(const pellora::ui::PlayerEpisode& episode) const { return pellora::ui::hashValue(episode); }
};
