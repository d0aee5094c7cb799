// The play, watched and remove actions of the application model: immediate feedback in the model,
// the lasting work in main-thread tasks over the service container and its repositories.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

#include <QPointer>

#include <asio/strand.hpp>

#include "app/display/FailureText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/LibraryAddition.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// An id that isn't a UUID gives none. The actions treat that like a missing container, so they
// change or announce what they can in the model and ask nothing of the services.
std::optional<base::Uuid> libraryId(const QString& id) { return base::Uuid::parse(ui::utf8(id)); }

// Names the symbol of a notice where the icon table's check finds it.
QString systemImage(const char* name) { return QString::fromLatin1(name); }

// The button fields stay unset, so a notice made here has no action unless the caller adds one, as
// removeFromLibrary does for Undo.
Toast notice(QString title, std::optional<QString> detail, QString symbol) {
    Toast toast;
    toast.title = std::move(title);
    toast.detail = std::move(detail);
    toast.systemImage = std::move(symbol);
    return toast;
}

// The play target of an added or found catalogue title: a series from its season's first episode.
asio::awaitable<void> playAdded(std::shared_ptr<AppModelServices> services, ui::MediaKind kind, base::Uuid id,
                                std::int64_t season) {
    // A series targets episode 1 of the given season, so season 3 becomes season(id, 3, 1). Any
    // other kind ignores `season` and plays the title itself.
    co_await services->play(kind == ui::MediaKind::series ? PlayTarget::season(id, season, 1) : PlayTarget::title(id));
}

}  // namespace

void AppModel::play(PlayTarget target) {
    // The coroutine lambda captures nothing and takes what it needs as parameters. Parameters are
    // kept in the coroutine's own frame, while captures would live in the closure, a temporary
    // gone at the end of this statement while the detached task may still be running. The other
    // detached tasks below follow the same rule.
    detach([](std::shared_ptr<AppModelServices> services, PlayTarget what) -> asio::awaitable<void> {
        co_await services->play(std::move(what));
    }(m_services, std::move(target)));
}

void AppModel::playItem(const ui::PosterItem& item) {
    const auto id = libraryId(item.id);
    // This test comes before the one for unreleased titles, so without a container, or with an id
    // that is no UUID, an unaired title gets its wording from playHintToast instead.
    if (!m_services || !id) {
        playHintToast(item);
        return;
    }
    if (item.availability == ui::Availability::unaired) {
        showToast(notice(ui::localized("Not released yet"), ui::localized("Come back when %1 is out.").arg(item.title),
                         systemImage("calendar")),
                  kFeedbackSeconds);
        return;
    }
    play(PlayTarget::title(*id));
}

void AppModel::playHintToast(const ui::PosterItem& item) {
    const QString title = ui::localized("Starting %1").arg(item.title);
    // There is no default case: an availability added to the enum shows no notice until it gets a
    // case here, and compilers that check enum switches can point that out.
    switch (item.availability) {
        case ui::Availability::local:
        case ui::Availability::importing:
            showToast(
                notice(title, ui::localized("The player arrives in a later build."), systemImage("play.circle.fill")),
                kFeedbackSeconds);
            return;
        case ui::Availability::queued:
        case ui::Availability::missing:
            showToast(notice(title, ui::localized("Finding peers… picking the best stream-friendly release."),
                             systemImage("antenna.radiowaves.left.and.right")),
                      kFeedbackSeconds);
            return;
        case ui::Availability::downloading:
            showToast(notice(title, ui::localized("Already downloading. Buffering 12 s ahead…"),
                             systemImage("arrow.down.circle.fill")),
                      kFeedbackSeconds);
            return;
        case ui::Availability::unaired:
            showToast(notice(title, ui::localized("Not released yet. We'll tell you when it's available."),
                             systemImage("calendar")),
                      kFeedbackSeconds);
            return;
    }
}

void AppModel::playEpisode(const ui::PosterItem& item, const ui::EpisodeModel& episode) {
    const auto id = libraryId(item.id);
    if (!m_services || !id) {
        playHintToast(item);
        return;
    }
    play(PlayTarget::episode(*id, episode.season, episode.number));
}

void AppModel::playSeason(const ui::PosterItem& item, std::int64_t season, bool fromFirstEpisode) {
    const auto id = libraryId(item.id);
    if (!m_services || !id) {
        playHintToast(item);
        return;
    }
    // Without a number the target leaves the starting episode open. For season 2,
    // `fromFirstEpisode` gives season(id, 2, 1), otherwise season(id, 2, none).
    const std::optional<std::int64_t> startingAt = fromFirstEpisode ? std::optional<std::int64_t>(1) : std::nullopt;
    play(PlayTarget::season(*id, season, startingAt));
}

// Adds first, then plays with the id the addition reports. The model may be destroyed during a
// wait, so it is used directly only before the first co_await and through `self` after it. The
// local `services` keeps the container alive for the whole run. Without a container, or for an
// unaired title, it returns false before anything is added.
asio::awaitable<bool> AppModel::addAndPlay(ui::PosterItem item, std::int64_t season) {
    QPointer<AppModel> self(this);
    auto services = m_services;
    if (!services) co_return false;
    if (item.availability == ui::Availability::unaired) {
        showToast(notice(ui::localized("Not released yet"),
                         ui::localized("Add it to your library and we'll let you know when %1 is out.").arg(item.title),
                         systemImage("calendar")),
                  kFeedbackSeconds);
        co_return false;
    }

    // The outcome of the addition arrives as a kind, failure and cancellation included, so the
    // switch below handles each of them as a value and needs no try block.
    const LibraryAddition addition = co_await LibraryAddition::of(services->catalogue()->addPosterItemToLibrary(item));
    switch (addition.kind) {
        case LibraryAddition::Kind::added:
            // The notice goes up before the wait on the player, so it can be seen while playback
            // is being started. If the model has gone, only the notice is skipped: the title is
            // still played through `services`.
            if (self) {
                const QString detail = item.kind == ui::MediaKind::series
                                           ? ui::localized("Starting from Season %1, Episode 1.").arg(season)
                                           : ui::localized("Starting from the beginning.");
                showToast(notice(ui::localized("Added %1").arg(item.title), detail, systemImage("play.fill")),
                          kFeedbackSeconds);
            }
            co_await playAdded(services, item.kind, addition.title->id, season);
            co_return true;
        // Nothing was added, so there is no "Added" notice. The id comes from `existing` here,
        // since `title` belongs to the case of a new addition.
        case LibraryAddition::Kind::alreadyThere:
            co_await playAdded(services, item.kind, *addition.existing, season);
            co_return true;
        case LibraryAddition::Kind::failed:
            if (self) {
                showToast(notice(ui::localized("Couldn't add %1").arg(item.title),
                                 shownFailureSentence(addition.failure,
                                                      ui::localized("Something went wrong while adding the title.")),
                                 systemImage("exclamationmark.triangle")),
                          kFeedbackSeconds);
            }
            co_return false;
        // A cancelled addition shows no notice and counts as not played.
        case LibraryAddition::Kind::cancelled:
            break;
    }
    co_return false;
}

asio::awaitable<void> AppModel::playCatalogueTitle(ui::PosterItem item) {
    QPointer<AppModel> self(this);
    auto services = m_services;
    if (!services) co_return;
    // Here `item.id` is looked up as a catalogue id, not parsed as a library UUID. A match plays
    // as the title itself, without choosing a season or episode.
    if (const auto title = co_await services->catalogue()->libraryTitleForCatalogueID(item.id)) {
        co_await services->play(PlayTarget::title(title->id));
        co_return;
    }
    // The lookup was a wait, so the model has to be checked again before its method is called. A
    // series added this way starts at season 1, episode 1; other kinds ignore the 1. The result is
    // dropped because addAndPlay shows its own notices.
    if (self) co_await addAndPlay(std::move(item), 1);
}

// `watched` is the state to set, not the present one. The list changes first and the service call
// follows in a detached task, so the screens don't wait for storage. An id that isn't in the list
// changes nothing, stores nothing and shows no notice.
void AppModel::toggleWatched(bool watched, const QString& id) {
    const auto index = titleIndex(id);
    if (!index) return;
    const ui::WatchState watch = watched ? ui::WatchState::watched() : ui::WatchState::unwatched();
    // The comparison comes first because editableTitles may copy the whole list when other work
    // holds it. An equal state, such as marking a watched title as watched, still goes on to the
    // service call and the notice.
    if ((*m_titles)[*index].watch == watch) {
        // The list stays; its revision moves as for any assignment of an equal list.
        setTitlesRevision(m_titlesRevision + 1);
    } else {
        // The index stays valid because a copy made by editableTitles keeps the order and nothing
        // waits in between. Each edit has to be followed by titlesEdited, which is where the
        // change is announced.
        editableTitles()[*index].watch = watch;
        titlesEdited();
    }

    if (const auto uuid = libraryId(id); m_services && uuid) {
        detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId, bool flag) -> asio::awaitable<void> {
            co_await services->setWatched(titleId, flag);
        }(m_services, *uuid, watched));
    }
    if (watched) {
        showToast(notice(ui::localized("Marked as watched"), std::nullopt, systemImage("checkmark.circle.fill")),
                  kFeedbackSeconds);
    } else {
        showToast(notice(ui::localized("Marked as unwatched"), std::nullopt, systemImage("eye.slash")),
                  kFeedbackSeconds);
    }
}

// Unlike toggleWatched, this leaves the model's list alone and shows no notice. The detached task
// finds the stored episode, writes its state and then reports the change through the container.
void AppModel::toggleEpisodeWatched(const ui::PosterItem& item, const ui::EpisodeModel& episode, bool watched) {
    const auto id = libraryId(item.id);
    if (!m_services || !id) return;
    detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId, std::int64_t season, std::int64_t number,
              bool flag) -> asio::awaitable<void> {
        std::vector<core::Episode> episodes;
        try {
            episodes = co_await services->library().episodes(titleId);
        } catch (...) {
            co_return;
        }
        // The watch state is stored under the episode's record id, which is looked up here from
        // season and number. Both must match, since episode 3 of season 1 and episode 3 of season
        // 2 share a number.
        const auto it = std::find_if(episodes.begin(), episodes.end(), [&](const core::Episode& e) {
            return e.seasonNumber == season && e.episodeNumber == number;
        });
        if (it == episodes.end()) co_return;
        try {
            co_await services->watchStates().setWatched(it->id, titleId, flag);
        } catch (...) {
            // Cancellation leaves the task here, before the library change is noted. Other
            // exceptions from the write end in this handler and the task goes on to the line
            // below.
            if (base::isCancellation(std::current_exception())) throw;
        }
        services->noteLibraryChanged();
    }(m_services, *id, episode.season, episode.number, watched));
}

void AppModel::removeFromLibrary(const QString& id) {
    const auto index = titleIndex(id);
    if (!index) return;
    std::vector<ui::PosterItem>& titles = editableTitles();
    // A copy, not a reference: the erase below would invalidate a reference, and the item is still
    // needed for the undo entry and the notice.
    ui::PosterItem item = titles[*index];
    titles.erase(titles.begin() + static_cast<std::ptrdiff_t>(*index));
    titlesEdited();
    m_removed.emplace_back(static_cast<std::int64_t>(*index), item);

    if (const auto uuid = libraryId(id); m_services && uuid) {
        detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId) -> asio::awaitable<void> {
            try {
                // The title is soft-deleted, which is what lets undoRemove ask for it back with
                // restore and the same id.
                co_await services->library().softDelete(titleId);
            } catch (...) {
            }
        }(m_services, *uuid));
    }
    Toast toast = notice(ui::localized("Removed %1").arg(item.title),
                         ui::localized("Files stay in the Trash until you empty it."), systemImage("trash"));
    toast.actionTitle = ui::localized("Undo");
    // undoRemove works on the newest entry rather than on a given id. That fits this button
    // because a later removal replaces this notice with its own.
    toast.action = [self = QPointer<AppModel>(this)] {
        if (self) self->undoRemove();
    };
    showToast(std::move(toast), kServiceNoticeSeconds);
}

// Removals are undone newest first, which keeps the stored indexes meaningful. From A, B, C,
// removing B and then C stores (1, B) and (1, C); undoing gives A, C and then A, B, C. With
// nothing to undo, the notice is left as it is.
void AppModel::undoRemove() {
    if (m_removed.empty()) return;
    auto [index, item] = std::move(m_removed.back());
    m_removed.pop_back();
    std::vector<ui::PosterItem>& titles = editableTitles();
    // The list may have become shorter since the removal, and inserting past its end is undefined.
    // A stored index of 5 in a list of 3 becomes 3, which appends.
    const auto at = std::min<std::int64_t>(index, static_cast<std::int64_t>(titles.size()));
    titles.insert(titles.begin() + at, item);
    titlesEdited();

    if (const auto uuid = libraryId(item.id); m_services && uuid) {
        detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId) -> asio::awaitable<void> {
            try {
                co_await services->library().restore(titleId);
            } catch (...) {
            }
        }(m_services, *uuid));
    }
    setToast(std::nullopt);
}

std::vector<ui::PosterAction> AppModel::posterContextActions(const ui::PosterItem& item) {
    // Read once while the menu is built. The label and the state its action sets both come from
    // this value, so they agree even if the title changes while the menu is open.
    const bool watched = item.watch.kind() == ui::WatchState::Kind::watched;
    QPointer<AppModel> self(this);
    std::vector<ui::PosterAction> actions;
    // This action keeps a copy of the whole item because playItem needs its title and
    // availability. The others keep only the id, and the two that edit the list look the title up
    // again when they run.
    actions.push_back({QStringLiteral("play"), ui::localized("Play"), systemImage("play.fill"), false, [self, item] {
                           if (self) self->playItem(item);
                       }});
    actions.push_back({QStringLiteral("details"), ui::localized("Show Details"), systemImage("info.circle"), false,
                       [self, id = item.id] {
                           if (self) self->openTitle(id);
                       }});
    actions.push_back({QStringLiteral("watched"),
                       watched ? ui::localized("Mark as Unwatched") : ui::localized("Mark as Watched"),
                       watched ? systemImage("eye.slash") : systemImage("eye"), false, [self, id = item.id, watched] {
                           if (self) self->toggleWatched(!watched, id);
                       }});
    actions.push_back({QStringLiteral("remove"), ui::localized("Remove from Library…"), systemImage("trash"), true,
                       [self, id = item.id] {
                           if (self) self->removeFromLibrary(id);
                       }});
    return actions;
}

}  // namespace pellora::app
