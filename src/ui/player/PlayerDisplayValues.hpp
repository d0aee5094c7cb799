#pragma once
// The player's values as QML reads them: an episode of the request's list (the up-next card and
// the episodes popover), an audio or subtitle track, a speed of the speed menu and the heads-up
// message. Optional fields are undefined when absent. Values; any thread.

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include "ui/player/PlayerValues.hpp"

namespace pellora::ui {

struct PlayerEpisodeValue {
    Q_GADGET
    QML_VALUE_TYPE(playerEpisode)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    // An ArtworkValue, or undefined.
    Q_PROPERTY(QVariant artwork MEMBER artwork)
    // A number, or undefined.
    Q_PROPERTY(QVariant bufferedFraction MEMBER bufferedFraction)
    // "42% ready", or undefined.
    Q_PROPERTY(QVariant bufferedText MEMBER bufferedText)
    // The episode that plays now.
    Q_PROPERTY(bool current MEMBER current)
public:
    QString id;
    QString title;
    QString subtitle;
    QVariant artwork;
    QVariant bufferedFraction;
    QVariant bufferedText;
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
    // A symbol name, or undefined.
    Q_PROPERTY(QVariant symbol MEMBER symbol)
public:
    QString id;
    QString text;
    QVariant symbol;
    friend bool operator==(const PlayerHudValue&, const PlayerHudValue&) = default;
};

}  // namespace pellora::ui
