#pragma once
// What the application model asks of the service container: its start-up, the play entry, the
// watched state of a title, the library-change signal, the two repositories the model writes
// through, the catalogue (adding catalogue titles among its operations), and the two callbacks
// through which the container speaks back (notices and library changes). Main thread only: every
// operation is called and resumes there; the repositories do their work on the database's own
// executors.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <asio/awaitable.hpp>

#include "app/catalogue/PlayTarget.hpp"
#include "app/model/ActivityServices.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/SettingsServices.hpp"
#include "base/Uuid.hpp"
#include "core/library/LibraryRepository.hpp"
#include "core/library/WatchStateRepository.hpp"

namespace pellora::app {

class AppModelServices {
public:
    // A complete title, an optional detail sentence and a symbol name.
    using Announce =
        std::function<void(const QString& title, const std::optional<QString>& detail, const QString& systemImage)>;

    // How far the essentials are set up: enabled indexers and a metadata key.
    struct Readiness {
        int indexerCount = 0;
        bool hasMetadataKey = false;
        friend bool operator==(const Readiness&, const Readiness&) = default;
    };

    virtual ~AppModelServices() = default;

    // The readiness now, and the callback run after it changes (replacing any before).
    virtual Readiness readiness() const { return {}; }
    virtual void setReadinessDidChange(std::function<void()> /*didChange*/) {}

    // Replace the container's callbacks; until then they do nothing.
    virtual void setAnnounce(Announce announce) = 0;
    virtual void setLibraryDidChange(std::function<void()> libraryDidChange) = 0;

    // The container's start-up; it reports its own failures through the notice callback.
    virtual asio::awaitable<void> start() = 0;
    // Returns once the library is what the person will find at start: the database open and the
    // titles start-up writes (the demo's) in, while the rest of `start` may still run. Never fails.
    virtual asio::awaitable<void> libraryFilled() { co_return; }

    // Plays what the target names. Never fails: failures are announced.
    virtual asio::awaitable<void> play(PlayTarget target) = 0;

    // Marks a movie, or every episode of a series outside the specials, watched or unwatched.
    // Never fails.
    virtual asio::awaitable<void> setWatched(base::Uuid titleId, bool watched) = 0;
    virtual void noteLibraryChanged() = 0;

    virtual core::LibraryRepository& library() = 0;
    virtual core::WatchStateRepository& watchStates() = 0;

    // The catalogue operations of the same container; never null.
    virtual std::shared_ptr<CatalogueServices> catalogue() = 0;
    // The torrent and search operations of the activity screen; none where there are none.
    virtual std::shared_ptr<ActivityServices> activity() { return nullptr; }
    // The settings operations of the same container; none where the container has none to offer.
    virtual std::shared_ptr<SettingsServices> settings() { return nullptr; }
};

}  // namespace pellora::app
