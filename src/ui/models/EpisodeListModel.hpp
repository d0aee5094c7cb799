#pragma once
// The episodes of a season as a keyed list model for episode rows: one row per EpisodeModel, keyed
// by its id, with the row's texts (title line, metadata line, spoken label and value) and choices
// (quality badge shown, playable, the watch toggle's label) worked out here, each its own role
// and all of them together as the typed "episode" role. Main thread.

#include <vector>

#include <qqmlintegration.h>
#include <QString>
#include <QVariant>

#include "ui/models/ArtworkValue.hpp"
#include "ui/models/KeyedListModel.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {

// One episode row as its view reads it, whole: the "episode" role. `quality` is undefined when
// the episode has none, `downloadFraction` is read only when `hasDownloadFraction` holds, and
// `watchFraction` only while `watchKind` is "inProgress".
struct EpisodeRowValue {
    Q_GADGET
    QML_VALUE_TYPE(episodeRowValue)
    QML_UNCREATABLE("Episode rows come from an EpisodeListModel")
    Q_PROPERTY(QString itemId MEMBER itemId CONSTANT)
    Q_PROPERTY(QString titleLine MEMBER titleLine CONSTANT)
    Q_PROPERTY(QString metadataLine MEMBER metadataLine CONSTANT)
    Q_PROPERTY(QString overview MEMBER overview CONSTANT)
    Q_PROPERTY(pellora::ui::ArtworkValue still MEMBER still CONSTANT)
    Q_PROPERTY(QString watchKind MEMBER watchKind CONSTANT)
    Q_PROPERTY(double watchFraction MEMBER watchFraction CONSTANT)
    Q_PROPERTY(bool watched MEMBER watched CONSTANT)
    Q_PROPERTY(QString availability MEMBER availability CONSTANT)
    Q_PROPERTY(bool hasDownloadFraction MEMBER hasDownloadFraction CONSTANT)
    Q_PROPERTY(double downloadFraction MEMBER downloadFraction CONSTANT)
    Q_PROPERTY(QVariant quality MEMBER quality CONSTANT)
    Q_PROPERTY(bool showsQualityBadge MEMBER showsQualityBadge CONSTANT)
    Q_PROPERTY(bool playable MEMBER playable CONSTANT)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName CONSTANT)
    Q_PROPERTY(QString accessibleValue MEMBER accessibleValue CONSTANT)
    Q_PROPERTY(QString toggleWatchedTitle MEMBER toggleWatchedTitle CONSTANT)
    Q_PROPERTY(QString toggleWatchedSymbol MEMBER toggleWatchedSymbol CONSTANT)
public:
    QString itemId;
    QString titleLine;
    QString metadataLine;
    QString overview;
    ArtworkValue still;
    QString watchKind;
    double watchFraction = 0;
    bool watched = false;
    QString availability;
    bool hasDownloadFraction = false;
    double downloadFraction = 0;
    QVariant quality;
    bool showsQualityBadge = false;
    bool playable = false;
    QString accessibleName;
    QString accessibleValue;
    QString toggleWatchedTitle;
    QString toggleWatchedSymbol;
    friend bool operator==(const EpisodeRowValue&, const EpisodeRowValue&) = default;
};

class EpisodeListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Episode lists are filled by view models")
public:
    explicit EpisodeListModel(QObject* parent = nullptr);

    void setEpisodes(std::vector<EpisodeModel> episodes);
    const std::vector<EpisodeModel>& episodes() const { return m_episodes; }

private:
    std::vector<EpisodeModel> m_episodes;
};

}  // namespace pellora::ui
