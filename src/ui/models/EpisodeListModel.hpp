#pragma once
// The episodes of a season as a keyed list model for episode rows: one row per EpisodeModel, keyed
// by its id, with the row's texts (title line, metadata line, spoken label and value) and choices
// (quality badge shown, playable, the watch toggle's label) worked out here. Main thread.

#include <vector>

#include <qqmlintegration.h>

#include "ui/models/KeyedListModel.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {

class EpisodeListModel : public KeyedListModel {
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
