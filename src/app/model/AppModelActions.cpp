// The play, watched and remove actions of the application model: immediate feedback in the model,
// the lasting work in main-thread tasks over the service container and its repositories.
#include <exception>

#include <QPointer>

#include <asio/strand.hpp>

#include "app/model/AppModel.hpp"
#include "base/async/Cancellation.hpp"
#include "core/library/LibraryError.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::app {

namespace {

std::optional<base::Uuid> libraryId(const QString& id) { return base::Uuid::parse(id.toStdString()); }

QString text(const char* english) { return ui::localized(english); }

// Names the symbol of a notice where the icon table's check finds it.
QString systemImage(const char* name) { return QString::fromLatin1(name); }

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
    if (kind == ui::MediaKind::series) {
        co_await services->playSeason(id, season, 1);
    } else {
        co_await services->playTitle(id);
    }
}

// The sentence of a failure to add a title.
QString failureSentence(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const base::Error& e) {
        if (!e.userMessage().empty()) return QString::fromStdString(e.userMessage());
    } catch (...) {
    }
    return text("Something went wrong while adding the title.");
}

}  // namespace

void AppModel::play(std::function<asio::awaitable<void>(AppModelServices&)> call) {
    detach([](std::shared_ptr<AppModelServices> services,
              std::function<asio::awaitable<void>(AppModelServices&)> body) -> asio::awaitable<void> {
        co_await body(*services);
    }(m_services, std::move(call)));
}

void AppModel::playItem(const ui::PosterItem& item) {
    const auto id = libraryId(item.id);
    if (!m_services || !id) {
        playHintToast(item);
        return;
    }
    if (item.availability == ui::Availability::unaired) {
        showToast(notice(text("Not released yet"), text("Come back when %1 is out.").arg(item.title),
                         systemImage("calendar")),
                  kFeedbackSeconds);
        return;
    }
    play([id = *id](AppModelServices& services) { return services.playTitle(id); });
}

void AppModel::playHintToast(const ui::PosterItem& item) {
    const QString title = text("Starting %1").arg(item.title);
    switch (item.availability) {
        case ui::Availability::local:
        case ui::Availability::importing:
            showToast(notice(title, text("The player arrives in a later build."), systemImage("play.circle.fill")),
                      kFeedbackSeconds);
            return;
        case ui::Availability::queued:
        case ui::Availability::missing:
            showToast(notice(title, text("Finding peers… picking the best stream-friendly release."),
                             systemImage("antenna.radiowaves.left.and.right")),
                      kFeedbackSeconds);
            return;
        case ui::Availability::downloading:
            showToast(notice(title, text("Already downloading. Buffering 12 s ahead…"),
                             systemImage("arrow.down.circle.fill")),
                      kFeedbackSeconds);
            return;
        case ui::Availability::unaired:
            showToast(
                notice(title, text("Not released yet. We'll tell you when it's available."), systemImage("calendar")),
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
    play([id = *id, season = episode.season, number = episode.number](AppModelServices& services) {
        return services.playEpisode(id, season, number);
    });
}

void AppModel::playSeason(const ui::PosterItem& item, std::int64_t season, bool fromFirstEpisode) {
    const auto id = libraryId(item.id);
    if (!m_services || !id) {
        playHintToast(item);
        return;
    }
    const std::optional<std::int64_t> startingAt = fromFirstEpisode ? std::optional<std::int64_t>(1) : std::nullopt;
    play([id = *id, season, startingAt](AppModelServices& services) {
        return services.playSeason(id, season, startingAt);
    });
}

asio::awaitable<bool> AppModel::addAndPlay(ui::PosterItem item, std::int64_t season) {
    QPointer<AppModel> self(this);
    auto services = m_services;
    if (!services) co_return false;
    if (item.availability == ui::Availability::unaired) {
        showToast(notice(text("Not released yet"),
                         text("Add it to your library and we'll let you know when %1 is out.").arg(item.title),
                         systemImage("calendar")),
                  kFeedbackSeconds);
        co_return false;
    }

    std::optional<core::Title> added;
    std::optional<base::Uuid> existing;
    std::exception_ptr failure;
    try {
        added = co_await services->catalogue()->addPosterItemToLibrary(item);
    } catch (const core::LibraryError& e) {
        if (e.kind() == core::LibraryError::Kind::alreadyInLibrary) {
            existing = e.titleId();
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
        failure = std::current_exception();
    }

    if (added) {
        if (self) {
            if (item.kind == ui::MediaKind::series) {
                showToast(notice(text("Added %1").arg(item.title),
                                 text("Starting from Season %1, Episode 1.").arg(season), systemImage("play.fill")),
                          kFeedbackSeconds);
            } else {
                showToast(notice(text("Added %1").arg(item.title), text("Starting from the beginning."),
                                 systemImage("play.fill")),
                          kFeedbackSeconds);
            }
        }
        co_await playAdded(services, item.kind, added->id, season);
        co_return true;
    }
    if (existing) {
        co_await playAdded(services, item.kind, *existing, season);
        co_return true;
    }
    if (self) {
        showToast(notice(text("Couldn't add %1").arg(item.title), failureSentence(failure),
                         systemImage("exclamationmark.triangle")),
                  kFeedbackSeconds);
    }
    co_return false;
}

asio::awaitable<void> AppModel::playCatalogueTitle(ui::PosterItem item) {
    QPointer<AppModel> self(this);
    auto services = m_services;
    if (!services) co_return;
    if (const auto title = co_await services->catalogue()->libraryTitleForCatalogueID(item.id)) {
        co_await services->playTitle(title->id);
        co_return;
    }
    if (self) co_await addAndPlay(std::move(item), 1);
}

void AppModel::toggleWatched(bool watched, const QString& id) {
    auto titles = *m_titles;
    const auto it = std::find_if(titles.begin(), titles.end(), [&](const ui::PosterItem& t) { return t.id == id; });
    if (it == titles.end()) return;
    it->watch = watched ? ui::WatchState::watched() : ui::WatchState::unwatched();
    setTitles(std::move(titles));

    if (const auto uuid = libraryId(id); m_services && uuid) {
        detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId, bool flag) -> asio::awaitable<void> {
            co_await services->setWatched(titleId, flag);
        }(m_services, *uuid, watched));
    }
    if (watched) {
        showToast(notice(text("Marked as watched"), std::nullopt, systemImage("checkmark.circle.fill")),
                  kFeedbackSeconds);
    } else {
        showToast(notice(text("Marked as unwatched"), std::nullopt, systemImage("eye.slash")), kFeedbackSeconds);
    }
}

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
        const auto it = std::find_if(episodes.begin(), episodes.end(), [&](const core::Episode& e) {
            return e.seasonNumber == season && e.episodeNumber == number;
        });
        if (it == episodes.end()) co_return;
        try {
            co_await services->watchStates().setWatched(it->id, titleId, flag);
        } catch (...) {
            if (base::isCancellation(std::current_exception())) throw;
        }
        services->noteLibraryChanged();
    }(m_services, *id, episode.season, episode.number, watched));
}

void AppModel::removeFromLibrary(const QString& id) {
    auto titles = *m_titles;
    const auto it = std::find_if(titles.begin(), titles.end(), [&](const ui::PosterItem& t) { return t.id == id; });
    if (it == titles.end()) return;
    const auto index = static_cast<std::int64_t>(it - titles.begin());
    ui::PosterItem item = *it;
    titles.erase(it);
    setTitles(std::move(titles));
    m_removed.emplace_back(index, item);

    if (const auto uuid = libraryId(id); m_services && uuid) {
        detach([](std::shared_ptr<AppModelServices> services, base::Uuid titleId) -> asio::awaitable<void> {
            try {
                co_await services->library().softDelete(titleId);
            } catch (...) {
            }
        }(m_services, *uuid));
    }
    Toast toast = notice(text("Removed %1").arg(item.title), text("Files stay in the Trash until you empty it."),
                         systemImage("trash"));
    toast.actionTitle = text("Undo");
    toast.action = [self = QPointer<AppModel>(this)] {
        if (self) self->undoRemove();
    };
    showToast(std::move(toast), kServiceNoticeSeconds);
}

void AppModel::undoRemove() {
    if (m_removed.empty()) return;
    auto [index, item] = std::move(m_removed.back());
    m_removed.pop_back();
    auto titles = *m_titles;
    const auto at = std::min<std::int64_t>(index, static_cast<std::int64_t>(titles.size()));
    titles.insert(titles.begin() + at, item);
    setTitles(std::move(titles));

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
    const bool watched = item.watch.kind() == ui::WatchState::Kind::watched;
    QPointer<AppModel> self(this);
    std::vector<ui::PosterAction> actions;
    actions.push_back({QStringLiteral("play"), text("Play"), systemImage("play.fill"), false, [self, item] {
                           if (self) self->playItem(item);
                       }});
    actions.push_back(
        {QStringLiteral("details"), text("Show Details"), systemImage("info.circle"), false, [self, id = item.id] {
             if (self) self->openTitle(id);
         }});
    actions.push_back({QStringLiteral("watched"), watched ? text("Mark as Unwatched") : text("Mark as Watched"),
                       watched ? systemImage("eye.slash") : systemImage("eye"), false, [self, id = item.id, watched] {
                           if (self) self->toggleWatched(!watched, id);
                       }});
    actions.push_back(
        {QStringLiteral("remove"), text("Remove from Library…"), systemImage("trash"), true, [self, id = item.id] {
             if (self) self->removeFromLibrary(id);
         }});
    return actions;
}

}  // namespace pellora::app
