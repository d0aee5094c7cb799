#pragma once
// What the screens read of the library's titles and do with a poster: whether the first read has
// answered and why the latest one failed, the titles with their revision (moved by every
// assignment), playing a poster and its context menu. The application model's face is `libraryTitlesOf`; tests script
// their own. Main thread only; the signals are emitted there.

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

class LibraryTitles : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool hasLoaded() const = 0;
    // Why the latest read of the library failed, as shown; empty once a read has succeeded. An
    // unreadable library is not an empty one.
    virtual QString libraryFailure() const = 0;
    virtual const std::vector<ui::PosterItem>& titles() const = 0;
    // The same list, shared read-only with work on other threads; never null.
    virtual std::shared_ptr<const std::vector<ui::PosterItem>> sharedTitles() const = 0;
    virtual std::int64_t titlesRevision() const = 0;

    virtual void play(const ui::PosterItem& item) = 0;
    // Play, Show Details, Mark as (Un)watched, Remove from Library….
    virtual std::vector<ui::PosterAction> posterActions(const ui::PosterItem& item) = 0;

Q_SIGNALS:
    void hasLoadedChanged();
    void libraryFailureChanged();
    void titlesChanged();
    void titlesRevisionChanged();
};

}  // namespace pellora::app
