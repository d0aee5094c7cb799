#pragma once
// What a title page reads of the library and does with its titles: the data source its details
// come from, the titles' revision (moved by every assignment), the live progress of downloads,
// whether a service container runs behind it, and the play and watched actions, a catalogue
// title's among them. The application model's face is `titleLibraryOf`. Main thread only; the
// signal is emitted there.

#include <cstdint>
#include <memory>

#include <QObject>

#include <asio/awaitable.hpp>

#include "ui/models/LibraryDataSource.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::app {

class TitleLibrary : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // None once the application model has gone.
    virtual std::shared_ptr<ui::LibraryDataSource> source() const = 0;
    virtual std::int64_t titlesRevision() const = 0;
    // None without one.
    virtual ui::DownloadTracker* tracker() const = 0;
    virtual bool hasServices() const = 0;

    virtual void play(const ui::PosterItem& item) = 0;
    virtual void playSeason(const ui::PosterItem& item, std::int64_t season, bool fromFirstEpisode) = 0;
    virtual void playEpisode(const ui::PosterItem& item, const ui::EpisodeModel& episode) = 0;
    virtual void setEpisodeWatched(const ui::PosterItem& item, const ui::EpisodeModel& episode, bool watched) = 0;
    // Plays the library title of a catalogue id, adding it first when there is none.
    virtual asio::awaitable<void> playCatalogueTitle(ui::PosterItem item) = 0;
    // Adds a catalogue title and plays it (a series from `season`); true when it plays.
    virtual asio::awaitable<bool> addAndPlay(ui::PosterItem item, std::int64_t season) = 0;

Q_SIGNALS:
    void titlesRevisionChanged();
};

}  // namespace pellora::app
