#pragma once
// A few made-up titles for pictures of the catalogue views (scripts/screenshots): a poster list,
// a poster shelf, a wide shelf, a season's episodes and a download tracker seeded with their live
// progress. Drawn artwork only, so nothing is fetched. Main thread.

#include <memory>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "ui/models/ArtworkValue.hpp"
#include "ui/models/EpisodeListModel.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/models/ShelfViewModel.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::previews {

// The first title's hero header as the scene draws it.
struct SampleHeroValue {
    Q_GADGET
    QML_VALUE_TYPE(sampleHero)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString eyebrow MEMBER eyebrow FINAL)
    Q_PROPERTY(QStringList metadata MEMBER metadata FINAL)
    Q_PROPERTY(QVariant quality MEMBER quality FINAL)
    Q_PROPERTY(QString overview MEMBER overview FINAL)
    Q_PROPERTY(pellora::ui::ArtworkValue backdrop MEMBER backdrop FINAL)
public:
    QString title;
    QString eyebrow;
    QStringList metadata;
    // A quality value, as the models give one.
    QVariant quality;
    QString overview;
    ui::ArtworkValue backdrop;
    friend bool operator==(const SampleHeroValue&, const SampleHeroValue&) = default;
};

class SampleCatalogue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::ui::PosterListModel* posters READ posters CONSTANT)
    Q_PROPERTY(pellora::ui::ShelfViewModel* shelf READ shelf CONSTANT)
    Q_PROPERTY(pellora::ui::ShelfViewModel* wideShelf READ wideShelf CONSTANT)
    Q_PROPERTY(pellora::ui::EpisodeListModel* episodes READ episodes CONSTANT)
    Q_PROPERTY(pellora::ui::DownloadTracker* tracker READ tracker CONSTANT)
    Q_PROPERTY(pellora::previews::SampleHeroValue hero READ hero CONSTANT)
public:
    explicit SampleCatalogue(QObject* parent = nullptr);

    ui::PosterListModel* posters() const { return m_posters; }
    ui::ShelfViewModel* shelf() const { return m_shelf; }
    ui::ShelfViewModel* wideShelf() const { return m_wideShelf; }
    ui::EpisodeListModel* episodes() const { return m_episodes; }
    ui::DownloadTracker* tracker() const { return m_tracker; }
    // Keeps the posters whose title holds `text` (all of them for an empty text), as a search does.
    Q_INVOKABLE void showPosters(const QString& text);
    SampleHeroValue hero() const;

private:
    ui::PosterListModel* m_posters;
    ui::ShelfViewModel* m_shelf;
    ui::ShelfViewModel* m_wideShelf;
    ui::EpisodeListModel* m_episodes;
    ui::DownloadTracker* m_tracker;
};

}  // namespace pellora::previews
