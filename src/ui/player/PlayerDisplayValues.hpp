#pragma once
// The player's values as QML reads them: an episode of the request's list (the up-next card and
// the episodes popover), an audio or subtitle track, a speed of the speed menu and the heads-up
// message. An absent field is empty, or 0 with its `has…` flag false. Values; any thread.

#include <qqmlintegration.h>
#include <QObject>
#include <QString>

#include "ui/models/ArtworkValue.hpp"
#include "ui/player/PlayerValues.hpp"

namespace pellora::ui {

struct PlayerEpisodeValue {
    Q_GADGET
    QML_VALUE_TYPE(playerEpisode)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool hasArtwork MEMBER hasArtwork)
    Q_PROPERTY(pellora::ui::ArtworkValue artwork MEMBER artwork)
    Q_PROPERTY(bool hasBufferedFraction MEMBER hasBufferedFraction)
    Q_PROPERTY(double bufferedFraction MEMBER bufferedFraction)
    // "42% ready", or empty.
    Q_PROPERTY(QString bufferedText MEMBER bufferedText)
    // The episode that plays now.
    Q_PROPERTY(bool current MEMBER current)
public:
    QString id;
    QString title;
    QString subtitle;
    bool hasArtwork = false;
    ArtworkValue artwork;
    bool hasBufferedFraction = false;
    double bufferedFraction = 0;
    QString bufferedText;
    bool current = false;

    static PlayerEpisodeValue of(const PlayerEpisode& episode, bool current);
    friend bool operator==(const PlayerEpisodeValue&, const PlayerEpisodeValue&) = default;
};

struct PlayerTrackValue {
    Q_GADGET
    QML_VALUE_TYPE(playerTrack)
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
public:
    int id = 0;
    QString title;
    friend bool operator==(const PlayerTrackValue&, const PlayerTrackValue&) = default;
};

struct PlayerSpeedOption {
    Q_GADGET
    QML_VALUE_TYPE(playerSpeedOption)
    Q_PROPERTY(double rate MEMBER rate)
    Q_PROPERTY(QString label MEMBER label)
public:
    double rate = 1;
    QString label;
    friend bool operator==(const PlayerSpeedOption&, const PlayerSpeedOption&) = default;
};

struct PlayerHudValue {
    Q_GADGET
    QML_VALUE_TYPE(playerHud)
    // A fresh id for every message shown, so a repeated text still counts as new.
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    // A symbol name, or empty.
    Q_PROPERTY(QString symbol MEMBER symbol)
public:
    QString id;
    QString text;
    QString symbol;
    friend bool operator==(const PlayerHudValue&, const PlayerHudValue&) = default;
};

}  // namespace pellora::ui
