// The application model's actions: play entry points and their hint notices, adding a catalogue
// title, watched toggles, removal with undo and the context actions of a poster.
#include <functional>
#include <memory>

#include "AppModelFixture.hpp"
#include "core/library/LibraryError.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;
using ui::WatchState;

namespace {

struct ActionsTest : AppModelFixture {
    base::Uuid movieId = base::Uuid::random();
    QString movie = uuidText(movieId);

    std::vector<std::string> calls() {
        settle();
        return services ? services->calls : std::vector<std::string>{};
    }
    void expectToast(const char* title, std::optional<const char*> detail, const char* symbol, double seconds) {
        ASSERT_TRUE(model->toast().has_value());
        EXPECT_EQ(model->toast()->title, QString::fromUtf8(title));
        EXPECT_EQ(model->toast()->detail, detail ? std::optional(QString::fromUtf8(*detail)) : std::nullopt);
        EXPECT_EQ(model->toast()->systemImage, QString::fromUtf8(symbol));
        const auto ms = std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        scheduler->advance(ms - 1ms);
        EXPECT_TRUE(model->toast().has_value());
        scheduler->advance(1ms);
        EXPECT_FALSE(model->toast().has_value());
    }
    bool addAndPlay(ui::PosterItem item, std::int64_t season) {
        bool played = false;
        run([](AppModel& m, ui::PosterItem it, std::int64_t s, bool& out) -> asio::awaitable<void> {
            out = co_await m.addAndPlay(it, s);
        }(*model, std::move(item), season, played));
        return played;
    }
    core::Title title(ui::MediaKind kind) {
        return core::Title::make(
            {.id = base::Uuid::random(),
             .kind = kind == ui::MediaKind::series ? core::TitleKind::series : core::TitleKind::movie,
             .title = "Added"});
    }
};

}  // namespace

TEST_F(ActionsTest, PlayingALibraryPosterHandsItsTitleToTheContainer) {
    make();
    model->playItem(poster(movie, "Harbor", Availability::missing));
    EXPECT_EQ(calls(), std::vector<std::string>{"playTitle " + movieId.upperText()});
    EXPECT_FALSE(model->toast().has_value());
}

TEST_F(ActionsTest, AnUnreleasedPosterDoesNotPlayButItsEpisodesDo) {
    make();
    const auto item = poster(movie, "Harbor", Availability::unaired, WatchState::unwatched(), ui::MediaKind::series);
    model->playItem(item);
    EXPECT_TRUE(calls().empty());
    ui::EpisodeModel episode;
    episode.season = 2;
    episode.number = 5;
    model->playEpisode(item, episode);
    model->playSeason(item, 3, true);
    model->playSeason(item, 4, false);
    EXPECT_EQ(calls(), (std::vector<std::string>{"playEpisode " + movieId.upperText() + " 2 5",
                                                 "playSeason " + movieId.upperText() + " 3 1",
                                                 "playSeason " + movieId.upperText() + " 4 -"}));
    expectToast("Not released yet", "Come back when Harbor is out.", "calendar", 3.6);
}

TEST_F(ActionsTest, WithoutAPlayableTargetThePosterShowsAHint) {
    struct Row {
        Availability availability;
        const char* detail;
        const char* symbol;
    };
    const Row rows[] = {
        {Availability::local, "The player arrives in a later build.", "play.circle.fill"},
        {Availability::importing, "The player arrives in a later build.", "play.circle.fill"},
        {Availability::queued, "Finding peers… picking the best stream-friendly release.",
         "antenna.radiowaves.left.and.right"},
        {Availability::missing, "Finding peers… picking the best stream-friendly release.",
         "antenna.radiowaves.left.and.right"},
        {Availability::downloading, "Already downloading. Buffering 12 s ahead…", "arrow.down.circle.fill"},
        {Availability::unaired, "Not released yet. We'll tell you when it's available.", "calendar"},
    };
    // No container: every entry point hints.
    make(false);
    for (const Row& row : rows) {
        const auto item = poster(movie, "Harbor", row.availability);
        model->playItem(item);
        expectToast("Starting Harbor", row.detail, row.symbol, 3.6);
        model->playSeason(item, 1, true);
        expectToast("Starting Harbor", row.detail, row.symbol, 3.6);
    }
    // A catalogue id hints even with a container.
    make();
    model->playItem(poster(QStringLiteral("movie:603"), "Harbor", Availability::missing));
    model->playEpisode(poster(QStringLiteral("tv:1"), "Harbor", Availability::missing), ui::EpisodeModel{});
    EXPECT_TRUE(calls().empty());
    expectToast("Starting Harbor", rows[3].detail, rows[3].symbol, 3.6);
}

TEST_F(ActionsTest, AddingASeriesAnnouncesItsSeasonAndPlaysIt) {
    make();
    const core::Title added = title(ui::MediaKind::series);
    services->catalogueFake->addPoster.set(added);
    const bool played = addAndPlay(
        poster(QStringLiteral("tv:42"), "Orbit", Availability::missing, WatchState::unwatched(), ui::MediaKind::series),
        3);
    EXPECT_TRUE(played);
    EXPECT_EQ(services->calls, (std::vector<std::string>{"add tv:42", "playSeason " + added.id.upperText() + " 3 1"}));
    expectToast("Added Orbit", "Starting from Season 3, Episode 1.", "play.fill", 3.6);
}

TEST_F(ActionsTest, AddingWhatIsThereAlreadyPlaysItWithoutANotice) {
    make();
    const base::Uuid existing = base::Uuid::random();
    services->catalogueFake->addPoster.fail(std::make_exception_ptr(core::LibraryError::alreadyInLibrary(existing)));
    const bool played = addAndPlay(poster(QStringLiteral("movie:7"), "Dune", Availability::missing), 1);
    EXPECT_TRUE(played);
    EXPECT_EQ(services->calls, (std::vector<std::string>{"add movie:7", "playTitle " + existing.upperText()}));
    EXPECT_FALSE(model->toast().has_value());
}

TEST_F(ActionsTest, AddingThatFailsOrIsUnreleasedPlaysNothing) {
    make();
    services->catalogueFake->addPoster.fail(
        std::make_exception_ptr(base::Error("The title couldn't be found on TMDB.")));
    const bool played = addAndPlay(poster(QStringLiteral("movie:7"), "Dune", Availability::missing), 1);
    EXPECT_FALSE(played);
    expectToast("Couldn't add Dune", "The title couldn't be found on TMDB.", "exclamationmark.triangle", 3.6);

    services->calls.clear();
    EXPECT_FALSE(addAndPlay(poster(QStringLiteral("movie:8"), "Arrival", Availability::unaired), 1));
    EXPECT_TRUE(services->calls.empty());
    expectToast("Not released yet", "Add it to your library and we'll let you know when Arrival is out.", "calendar",
                3.6);
}

TEST_F(ActionsTest, NoticesShowFailuresRedacted) {
    make();
    services->catalogueFake->addPoster.fail(std::make_exception_ptr(
        base::Error("TMDB refused https://api.themoviedb.org/3/movie/7?api_key=abc123 with 401.")));
    EXPECT_FALSE(addAndPlay(poster(QStringLiteral("movie:7"), "Dune", Availability::missing), 1));
    expectToast("Couldn't add Dune", "TMDB refused https://api.themoviedb.org/3/movie/7?api_key=REDACTED with 401.",
                "exclamationmark.triangle", 3.6);

    model->announce(QStringLiteral("Couldn't reach https://bob:hunter2@jackett.local/api"),
                    QStringLiteral("Torznab said {\"apikey\":\"s3cret\"}"), QStringLiteral("xmark.octagon"));
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_EQ(model->toast()->title, QStringLiteral("Couldn't reach https://REDACTED@jackett.local/api"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("Torznab said {\"apikey\":\"REDACTED\"}"));
}

TEST_F(ActionsTest, PlayingACatalogueTitleFindsOrAddsIt) {
    make();
    const core::Title found = title(ui::MediaKind::movie);
    services->catalogueFake->lookup.set(found);
    // Found: played at once, even when unreleased.
    run(model->playCatalogueTitle(poster(QStringLiteral("movie:1"), "Found", Availability::unaired)));
    EXPECT_EQ(services->calls, (std::vector<std::string>{"lookup movie:1", "playTitle " + found.id.upperText()}));
    services->calls.clear();
    services->catalogueFake->lookup.set(std::nullopt);
    const core::Title added = title(ui::MediaKind::movie);
    services->catalogueFake->addPoster.set(added);
    run(model->playCatalogueTitle(poster(QStringLiteral("movie:2"), "New", Availability::missing)));
    EXPECT_EQ(services->calls,
              (std::vector<std::string>{"lookup movie:2", "add movie:2", "playTitle " + added.id.upperText()}));
    expectToast("Added New", "Starting from the beginning.", "play.fill", 3.6);
}

TEST_F(ActionsTest, TogglingWatchedChangesTheListAndPersists) {
    source->titles = {poster(movie, "Harbor", Availability::local, WatchState::inProgress(0.4)),
                      poster(QStringLiteral("t01"), "Sample", Availability::local, WatchState::inProgress(0.2))};
    make();
    model->setTitles(source->titles);
    model->toggleWatched(true, movie);
    EXPECT_EQ(model->titles()[0].watch, WatchState::watched());
    EXPECT_EQ(model->titlesRevision(), 2);
    EXPECT_EQ(calls(), std::vector<std::string>{"setWatched " + movieId.upperText() + " true"});
    expectToast("Marked as watched", std::nullopt, "checkmark.circle.fill", 3.6);

    // A sample id changes the list only; an unknown id does nothing at all.
    model->toggleWatched(false, QStringLiteral("t01"));
    EXPECT_EQ(model->titles()[1].watch, WatchState::unwatched());
    EXPECT_EQ(calls().size(), 1u);
    expectToast("Marked as unwatched", std::nullopt, "eye.slash", 3.6);
    model->toggleWatched(true, QStringLiteral("nope"));
    EXPECT_EQ(model->titlesRevision(), 3);
    EXPECT_FALSE(model->toast().has_value());
}

TEST_F(ActionsTest, TogglingAnEpisodeWritesItsWatchStateAndSignalsAChange) {
    make();
    const core::Title series = core::Title::make(
        {.id = base::Uuid::random(), .kind = core::TitleKind::series, .tmdbId = 99, .title = "Orbit"});
    std::vector<core::SeasonDraft> seasons{
        {.seasonNumber = 1, .monitored = true, .episodes = {{.episodeNumber = 1}, {.episodeNumber = 2}}}};
    auto add = spawn(services->repository.add(series, seasons));
    ASSERT_TRUE(pumpUntil([&] { return add.isDone(); }));
    ASSERT_FALSE(add.error());

    ui::EpisodeModel episode;
    episode.season = 1;
    episode.number = 2;
    const auto item =
        poster(uuidText(series.id), "Orbit", Availability::missing, WatchState::unwatched(), ui::MediaKind::series);
    model->toggleEpisodeWatched(item, episode, true);
    ASSERT_TRUE(pumpUntil([&] { return services->libraryChanges == 1; }));
    EXPECT_FALSE(model->toast().has_value());

    auto states = spawn(services->watchStateRepository.states(series.id));
    ASSERT_TRUE(pumpUntil([&] { return states.isDone(); }));
    std::vector<core::WatchState> stored;
    run([](base::Task<std::vector<core::WatchState>> t, std::vector<core::WatchState>& out) -> asio::awaitable<void> {
        out = co_await t.join();
    }(states, stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].watched);

    // An episode the title lacks writes nothing and signals nothing.
    episode.number = 9;
    model->toggleEpisodeWatched(item, episode, true);
    auto again = spawn(services->watchStateRepository.states(series.id));
    ASSERT_TRUE(pumpUntil([&] { return again.isDone(); }));
    settle();
    EXPECT_EQ(services->libraryChanges, 1);
    // Without a library id nothing starts.
    model->toggleEpisodeWatched(poster(QStringLiteral("tv:1"), "Orbit", Availability::missing), episode, true);
    settle();
    EXPECT_EQ(services->calls.size(), 1u);
}

TEST_F(ActionsTest, RemovingOffersUndoOfTheNewestRemoval) {
    const QString a = QStringLiteral("t00"), b = QStringLiteral("t01"), c = QStringLiteral("t02");
    make(false);
    model->setTitles({poster(a, "A", Availability::local), poster(b, "B", Availability::local),
                      poster(c, "C", Availability::local)});
    model->removeFromLibrary(a);
    model->removeFromLibrary(c);
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_EQ(model->toast()->title, QStringLiteral("Removed C"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("Files stay in the Trash until you empty it."));
    EXPECT_EQ(model->toast()->actionTitle, QStringLiteral("Undo"));
    EXPECT_TRUE(pumpUntil([&] { return model->titlesModel()->count() == 1; }));

    // The button restores C only, at its index clamped to the shorter list.
    model->triggerToastAction();
    EXPECT_FALSE(model->toast().has_value());
    ASSERT_EQ(model->titles().size(), 2u);
    EXPECT_EQ(model->titles()[1].id, c);
    EXPECT_EQ(model->removed().size(), 1u);
    // The timer of the removal notice runs on and clears nothing new.
    scheduler->advance(6s);
    model->undoRemove();
    EXPECT_EQ(model->titles()[0].id, a);
    EXPECT_EQ(model->titles().size(), 3u);
    model->undoRemove();
    EXPECT_EQ(model->titles().size(), 3u);
    model->removeFromLibrary(QStringLiteral("missing"));
    EXPECT_FALSE(model->toast().has_value());

    // A list that has become shorter meanwhile (a refresh) takes the title back at its end.
    model->removeFromLibrary(c);
    model->setTitles({poster(a, "A", Availability::local)});
    model->undoRemove();
    ASSERT_EQ(model->titles().size(), 2u);
    EXPECT_EQ(model->titles()[1].id, c);
}

// Work on other threads reads the titles through a reference of its own: the actions change the
// list itself only when nothing else holds it, so a held list never changes under its reader.
TEST_F(ActionsTest, ActionsNeverChangeAListThatOtherWorkHolds) {
    make(false);
    model->setTitles({poster("a", "A", Availability::local), poster("b", "B", Availability::local),
                      poster("c", "C", Availability::local)});
    ASSERT_TRUE(pumpUntil([&] { return model->titlesModel()->count() == 3; }));
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList ids;
        bool firstWatched;
    };
    const Step steps[] = {
        {"watched", [&] { model->toggleWatched(true, "a"); }, {"a", "b", "c"}, true},
        {"removed", [&] { model->removeFromLibrary("b"); }, {"a", "c"}, true},
        {"undone", [&] { model->undoRemove(); }, {"a", "b", "c"}, true},
        {"unwatched", [&] { model->toggleWatched(false, "a"); }, {"a", "b", "c"}, false},
    };
    const auto ids = [](const std::vector<ui::PosterItem>& items) {
        QStringList list;
        for (const auto& item : items) list << item.id;
        return list;
    };
    for (const bool held : {true, false}) {
        for (const Step& step : steps) {
            ASSERT_TRUE(pumpUntil([&] { return model->titlesModel()->items() == model->titles(); })) << step.name;
            const std::shared_ptr<const std::vector<ui::PosterItem>> reader = held ? model->sharedTitles() : nullptr;
            const std::vector<ui::PosterItem> before = model->titles();
            const std::int64_t revision = model->titlesRevision();
            step.act();
            EXPECT_EQ(ids(model->titles()), step.ids) << step.name;
            EXPECT_EQ(model->titles()[0].watch == WatchState::watched(), step.firstWatched) << step.name;
            EXPECT_EQ(model->titlesRevision(), revision + 1) << step.name;
            if (reader) {
                EXPECT_EQ(*reader, before) << step.name;
            }
            EXPECT_TRUE(pumpUntil([&] { return model->titlesModel()->items() == model->titles(); })) << step.name;
        }
    }
}

TEST_F(ActionsTest, RemovingALibraryTitleSoftDeletesAndUndoRestores) {
    make();
    const core::Title stored =
        core::Title::make({.id = base::Uuid::random(), .kind = core::TitleKind::movie, .tmdbId = 5, .title = "Harbor"});
    auto add = spawn(services->repository.add(stored, {}));
    ASSERT_TRUE(pumpUntil([&] { return add.isDone(); }));
    model->setTitles({poster(uuidText(stored.id), "Harbor", Availability::local)});

    const auto deletedAt = [&] {
        auto read = spawn(services->repository.title(stored.id));
        EXPECT_TRUE(pumpUntil([&] { return read.isDone(); }));
        std::optional<core::Title> title;
        run([](base::Task<std::optional<core::Title>> t, std::optional<core::Title>& out) -> asio::awaitable<void> {
            out = co_await t.join();
        }(read, title));
        return title ? title->deletedAt : std::nullopt;
    };
    model->removeFromLibrary(uuidText(stored.id));
    EXPECT_TRUE(model->titles().empty());
    ASSERT_TRUE(pumpUntil([&] { return deletedAt().has_value(); }));
    model->undoRemove();
    ASSERT_TRUE(pumpUntil([&] { return !deletedAt().has_value(); }));
    EXPECT_EQ(model->titles().size(), 1u);
    EXPECT_EQ(services->libraryChanges, 0);
}

TEST_F(ActionsTest, ContextActionsOfAPoster) {
    make();
    model->setTitles({poster(movie, "Harbor", Availability::local, WatchState::watched())});
    const auto actions = model->posterContextActions(model->titles()[0]);
    ASSERT_EQ(actions.size(), 4u);
    const char* ids[] = {"play", "details", "watched", "remove"};
    const char* titles[] = {"Play", "Show Details", "Mark as Unwatched", "Remove from Library…"};
    const char* symbols[] = {"play.fill", "info.circle", "eye.slash", "trash"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i].id, QString::fromUtf8(ids[i]));
        EXPECT_EQ(actions[i].title, QString::fromUtf8(titles[i]));
        EXPECT_EQ(actions[i].systemImage, QString::fromUtf8(symbols[i]));
        EXPECT_EQ(actions[i].isDestructive, i == 3);
    }
    const auto unwatched =
        model->posterContextActions(poster(movie, "Harbor", Availability::local, WatchState::inProgress(0.5)));
    EXPECT_EQ(unwatched[2].title, QStringLiteral("Mark as Watched"));
    EXPECT_EQ(unwatched[2].systemImage, QStringLiteral("eye"));

    // The grid's menu runs them through the titles list model.
    ASSERT_TRUE(pumpUntil([&] { return model->titlesModel()->count() == 1; }));
    model->titlesModel()->trigger(movie, QStringLiteral("details"));
    EXPECT_EQ(model->path(), QStringList{movie});
    model->titlesModel()->trigger(movie, QStringLiteral("watched"));
    EXPECT_EQ(model->titles()[0].watch, WatchState::unwatched());
    actions[0].handler();
    EXPECT_EQ(calls().back(), "playTitle " + movieId.upperText());

    // Handlers do nothing once the model is gone.
    model.reset();
    for (const auto& action : actions) action.handler();
    settle();
}
