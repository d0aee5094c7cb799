// The title page over the scripted library and catalogue on virtual time: its rules (states, the
// season opened first, hero facts and score, action rows, the download line), the loads and their
// states, the actions with their notices, the season toggle and the optimistic watched flip.
#include <cmath>
#include <limits>

#include <QLocale>

#include <gtest/gtest.h>

#include "../model/AppModelFixture.hpp"
#include "app/model/AppModelFaces.hpp"
#include "app/screens/title/TitlePageModel.hpp"
#include "base/Error.hpp"
#include "core/library/LibraryError.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::TitlePageModel;
using State = TitlePageModel::State;
using Action = TitlePageModel::Action;

namespace {

// A library title is opened by an id in UUID form, while the catalogue tests open the page with
// ids such as "movie:42" or "tv:7".
const QString kTitleID = QStringLiteral("0F0E4F2C-3B7A-4C61-9D2E-5A1B2C3D4E5F");

// The id is derived from the title, season and number, so a test can rebuild it with the same call
// and pass it to toggleWatched() without holding on to the episode.
ui::EpisodeModel episode(std::int64_t season, std::int64_t number, ui::WatchState watch = ui::WatchState::unwatched(),
                         ui::Availability availability = ui::Availability::local) {
    ui::EpisodeModel value;
    value.id = ui::episodeProgressId(kTitleID, season, number);
    value.season = season;
    value.number = number;
    value.watch = watch;
    value.availability = availability;
    return value;
}

// The seasons keep the order they are given in, which matters to the rules that fall back to the
// first one in the list.
ui::TitleDetail series(std::vector<ui::SeasonModel> seasons) {
    ui::TitleDetail detail{.item = ui::PosterItem({.id = kTitleID, .kind = ui::MediaKind::series, .title = "Show"})};
    detail.seasons = std::move(seasons);
    return detail;
}

// Two genres are set on purpose: the hero facts are expected to show the first and drop the
// second.
ui::TitleDetail movie(ui::Availability availability = ui::Availability::local) {
    return ui::TitleDetail{.item = ui::PosterItem({.id = kTitleID,
                                                   .kind = ui::MediaKind::movie,
                                                   .title = "Film",
                                                   .year = 2019,
                                                   .availability = availability,
                                                   .genres = {"Drama", "Crime"}})};
}

// The kind also picks the id, so these details match a page opened as "movie:42" or "tv:7".
// Seasons, trailers and the IMDb id stay unset for a test to fill in.
app::BrowseDetails browse(ui::MediaKind kind = ui::MediaKind::movie, bool inLibrary = false) {
    app::BrowseDetails details;
    details.item = ui::PosterItem({.id = QString::fromLatin1(kind == ui::MediaKind::movie ? "movie:42" : "tv:7"),
                                   .kind = kind,
                                   .title = "Catalogue",
                                   .availability = ui::Availability::missing,
                                   .isInLibrary = inLibrary});
    return details;
}

// Keeps the order of the row, so comparing the result checks where the buttons stand as well as
// which ones are there.
std::vector<app::TitleActionId> ids(const std::vector<app::TitleAction>& row) {
    std::vector<app::TitleActionId> out;
    for (const auto& action : row) out.push_back(action.id);
    return out;
}

// The default QLocale is shared by the whole process, so a test that changes it must put it back
// or later tests would format numbers differently. The destructor sets en_US, whatever the default
// was before.
struct LocaleGuard {
    explicit LocaleGuard(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleGuard() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
};

}  // namespace

// --- Rules ----------------------------------------------------------------------------------------

TEST(TitlePageRules, StateTableFirstMatchWins) {
    using app::TitlePageState;
    // The first flag is false for a library page and true for a catalogue page. A loaded library
    // title (second flag) wins even though the error flag, the last one, is set too, which is how
    // a page keeps its content through a failed reload.
    EXPECT_EQ(app::titlePageState(false, true, true, false, true), TitlePageState::library);
    EXPECT_EQ(app::titlePageState(false, false, false, false, true), TitlePageState::failed);
    // The third flag alone separates "looked and found nothing" from "still loading", the
    // all-false row below.
    EXPECT_EQ(app::titlePageState(false, false, true, false, false), TitlePageState::notFound);
    EXPECT_EQ(app::titlePageState(false, false, false, false, false), TitlePageState::loading);
    // The fourth flag plays the same part for the catalogue: loaded details win over an error,
    // then the error wins over loading.
    EXPECT_EQ(app::titlePageState(true, false, false, true, true), TitlePageState::catalogue);
    EXPECT_EQ(app::titlePageState(true, false, false, false, true), TitlePageState::failed);
    EXPECT_EQ(app::titlePageState(true, false, false, false, false), TitlePageState::loading);
}

TEST(TitlePageRules, FirstOpenSeasonPrefersDownloadingThenUnwatchedThenFirst) {
    // Season 3 is fully watched and season 1 has an unwatched episode, yet 3 is opened, because a
    // downloading episode is looked for before an unwatched one.
    const auto downloading = series({{1, {episode(1, 1)}},
                                     {2, {episode(2, 1, ui::WatchState::watched())}},
                                     {3, {episode(3, 1, ui::WatchState::watched(), ui::Availability::downloading)}}});
    EXPECT_EQ(app::firstOpenSeason(downloading.seasons), 3);
    // An episode watched halfway still counts as unwatched here, so season 2 is chosen over the
    // finished season 1.
    const auto unwatched = series(
        {{1, {episode(1, 1, ui::WatchState::watched())}}, {2, {episode(2, 1, ui::WatchState::inProgress(0.5))}}});
    EXPECT_EQ(app::firstOpenSeason(unwatched.seasons), 2);
    // With nothing downloading and nothing left to watch, the first season in the list is opened,
    // even though it is number 0 and has no episodes.
    const auto watched = series({{0, {}}, {1, {episode(1, 1, ui::WatchState::watched())}}});
    EXPECT_EQ(app::firstOpenSeason(watched.seasons), 0);
    // Without seasons there is no number to give, and the result is empty rather than 0, which is
    // a valid season.
    EXPECT_EQ(app::firstOpenSeason({}), std::nullopt);
}

TEST(TitlePageRules, HeroFactsAndScore) {
    // The facts come in a fixed order: year, certification, runtime, first genre, score. 132
    // minutes is 2 * 60 + 12, so "2h 12m", and 7.84 is cut to one decimal, "7.8".
    auto film = movie();
    film.certification = "R";
    film.runtimeMinutes = 132;
    film.score = 7.84;
    EXPECT_EQ(app::libraryHeroFacts(film), (QStringList{"2019", "R", "2h 12m", "Drama", "\u2605 7.8"}));
    film.item.year = 0;  // an unknown year is left out
    film.certification.clear();
    film.score.reset();
    EXPECT_EQ(app::libraryHeroFacts(film), (QStringList{"2h 12m", "Drama"}));
    // A series shows its season count, with the singular used for exactly one; an empty series
    // still shows "0 Seasons" instead of leaving the fact out.
    EXPECT_EQ(app::libraryHeroFacts(series({{1, {}}})), (QStringList{"1 Season"}));
    EXPECT_EQ(app::libraryHeroFacts(series({})), (QStringList{"0 Seasons"}));

    auto details = browse();
    EXPECT_TRUE(app::catalogueHeroFacts(details).isEmpty());
    details.imdbID = "tt0137523";
    EXPECT_EQ(app::catalogueHeroFacts(details), QStringList{"IMDb tt0137523"});

    // One decimal is shown even for a whole score, so 8 becomes "8.0".
    EXPECT_EQ(app::scoreText(8), "\u2605 8.0");
    // The guard lasts until the end of the test, so it has to come after the checks that expect a
    // decimal point.
    const LocaleGuard german("de_DE");
    EXPECT_EQ(app::scoreText(7.84), "\u2605 7,8");
}

TEST(TitlePageRules, ActionRows) {
    auto details = browse(ui::MediaKind::series);
    // Season 1 is left without episodes and season 2 gets one below, which sets apart the first
    // season listed from the first one that can be played.
    details.seasons = {core::SeasonDetails{.id = 1, .seasonNumber = 1},
                       core::SeasonDetails{.id = 2, .seasonNumber = 2}};
    details.seasons[1].episodes.push_back(core::EpisodeInfo{.id = 9, .seasonNumber = 2, .episodeNumber = 1});
    details.trailers.push_back(core::Video{.key = "abc", .site = "YouTube", .type = "Trailer"});
    auto row = app::catalogueActions(details, false);
    EXPECT_EQ(ids(row), (std::vector<app::TitleActionId>{app::TitleActionId::play, app::TitleActionId::add,
                                                         app::TitleActionId::trailer}));
    EXPECT_EQ(row[0].hint, "Adds it to your library, then starts from Season 1, Episode 1.");
    EXPECT_EQ(row[1].symbol, "plus");
    // Season 1 has no episodes to play, so it is passed over and 2 is returned.
    EXPECT_EQ(app::firstPlayableSeason(details), 2);
    // With the second flag set, play and add stay in the row but are disabled, so the row doesn't
    // change shape while it is busy.
    row = app::catalogueActions(details, true);
    EXPECT_FALSE(row[0].enabled);
    EXPECT_FALSE(row[1].enabled);

    // Once the title is in the library, the add button stays as a disabled "In Your Library"
    // marker and play from start joins the row after it.
    details.item.isInLibrary = true;
    row = app::catalogueActions(details, false);
    EXPECT_EQ(ids(row),
              (std::vector<app::TitleActionId>{app::TitleActionId::play, app::TitleActionId::add,
                                               app::TitleActionId::playFromStart, app::TitleActionId::trailer}));
    EXPECT_EQ(row[1].title, "In Your Library");
    EXPECT_FALSE(row[1].enabled);
    EXPECT_EQ(row[1].accessibilityValue, "Added");

    // Nothing can be played before it has aired, so both play buttons go. Add then leads the row
    // and must show its title, not just an icon.
    details.item.availability = ui::Availability::unaired;
    details.item.isInLibrary = false;
    row = app::catalogueActions(details, false);
    EXPECT_EQ(ids(row), (std::vector<app::TitleActionId>{app::TitleActionId::add, app::TitleActionId::trailer}));
    EXPECT_FALSE(row[0].iconOnly);

    // Season 0 comes first in the list and both seasons are empty, yet firstLibrarySeason() below
    // gives 2: a numbered season is preferred to season 0. The resume point brings in play from
    // start and puts its label in the play title.
    auto show = series({{0, {}}, {2, {}}});
    show.item.availability = ui::Availability::missing;
    show.resume = ui::ResumePoint{.label = "S1 \u00B7 E3"};
    auto library = app::libraryActions(show, true);
    EXPECT_EQ(ids(library), (std::vector<app::TitleActionId>{
                                app::TitleActionId::play, app::TitleActionId::playFromStart,
                                app::TitleActionId::download, app::TitleActionId::monitor, app::TitleActionId::why}));
    EXPECT_EQ(library[0].title, "Resume S1 \u00B7 E3");
    EXPECT_EQ(app::firstLibrarySeason(show), 2);
    // The resume point is set to show that it brings no play button back for an unaired title.
    // Notify takes the leading place, and the false flag leaves out the "why" button seen above.
    auto unaired = movie(ui::Availability::unaired);
    unaired.resume = ui::ResumePoint{};
    EXPECT_EQ(ids(app::libraryActions(unaired, false)),
              (std::vector<app::TitleActionId>{app::TitleActionId::notify, app::TitleActionId::monitor}));
    // A resume point with an empty label must give plain "Resume", with no trailing space.
    auto resumed = movie();
    resumed.resume = ui::ResumePoint{};
    EXPECT_EQ(app::libraryActions(resumed, false).front().title, "Resume");
}

TEST(TitlePageRules, DownloadLineWordsItsThresholdAndGuardsItsInputs) {
    // One item is reused for all the cases; its availability decides the kind of line, and the
    // progress values fill in the text.
    auto item = movie(ui::Availability::downloading).item;
    struct Case {
        std::optional<app::LiveProgress> live;
        std::optional<double> loaded;
        const char* headline;
        const char* detail;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The headline turns at a fraction of 0.04, inclusive, and is chosen from the unrounded value:
    // 0.039 is displayed as "4%" but still reads "almost ready". The NaN fraction falls back to 0
    // and the infinite time left is dropped, while the valid 1500000 is still shown as "1.5 MB/s".
    // Where there is no live progress, the item's own fraction is used, and with neither the line
    // shows "0%".
    const Case cases[] = {
        {app::LiveProgress{0.04}, std::nullopt, "Downloading \u00B7 ready to watch now", "4%"},
        {app::LiveProgress{0.039}, std::nullopt, "Downloading \u00B7 almost ready to watch", "4%"},
        {app::LiveProgress{nan, inf, 1500000}, std::nullopt, "Downloading \u00B7 almost ready to watch",
         "0%  \u00B7  1.5 MB/s"},
        {app::LiveProgress{0.5, 30}, std::nullopt, "Downloading \u00B7 ready to watch now",
         "50%  \u00B7  under a minute left"},
        {std::nullopt, 0.5, "Downloading \u00B7 ready to watch now", "50%"},
        {std::nullopt, std::nullopt, "Downloading \u00B7 almost ready to watch", "0%"},
    };
    for (const Case& row : cases) {
        // Assigned even when empty, so a fraction from an earlier row can't leak into this one.
        item.downloadFraction = row.loaded;
        const auto line = app::downloadLine(item, row.live);
        EXPECT_EQ(line.kind, app::DownloadLineKind::downloading);
        EXPECT_EQ(line.headline, QString::fromUtf8(row.headline)) << row.detail;
        EXPECT_EQ(line.detail, QString::fromUtf8(row.detail));
        // The fraction is checked apart from the text, since a NaN could be passed on here while
        // the detail line still read "0%".
        EXPECT_TRUE(std::isfinite(line.fraction));
    }
    item.availability = ui::Availability::queued;
    EXPECT_EQ(app::downloadLine(item, std::nullopt).kind, app::DownloadLineKind::queued);
    // Live progress is given but ignored: a title that is already local has no download line,
    // whatever the progress says.
    item.availability = ui::Availability::local;
    EXPECT_EQ(app::downloadLine(item, app::LiveProgress{0.5}).kind, app::DownloadLineKind::none);
}

TEST(TitlePageRules, CrewLineAndEpisodeFlip) {
    // The role is the job, else the department, else "Crew". Six people are given and five are
    // expected, so F is cut off.
    std::vector<core::CrewMember> crew = {{.name = "A", .job = "Director"},
                                          {.name = "B", .department = "Writing"},
                                          {.name = "C"},
                                          {.name = "D"},
                                          {.name = "E"},
                                          {.name = "F"}};
    EXPECT_EQ(app::crewLineText(crew),
              "A \u00B7 Director   \u2022   B \u00B7 Writing   \u2022   C \u00B7 Crew   "
              "\u2022   D \u00B7 Crew   \u2022   E \u00B7 Crew");

    // An episode in progress flips to watched, not back to unwatched: at 0.3 it isn't finished, so
    // the count goes from 0 to 1.
    const auto detail = series({{1, {episode(1, 1, ui::WatchState::inProgress(0.3)), episode(1, 2)}}});
    const auto flip = app::flippedEpisode(detail, detail.seasons[0].episodes[0]);
    ASSERT_TRUE(flip);
    EXPECT_TRUE(flip->watched);
    EXPECT_EQ(flip->detail.seasons[0].watchedCount(), 1);
    // The second flip starts from the detail returned by the first, because the flip hands back a
    // changed detail and leaves the one passed in as it was.
    const auto back = app::flippedEpisode(flip->detail, flip->detail.seasons[0].episodes[0]);
    EXPECT_FALSE(back->watched);
    // Season 4 isn't in this detail, so there is nothing to flip and the result is empty.
    EXPECT_FALSE(app::flippedEpisode(detail, episode(4, 1)));
}

// --- The page -------------------------------------------------------------------------------------

struct TitlePageTest : test::AppModelFixture {
    // Owned here and replaced by open(), so a reference returned by an earlier open() must not be
    // used after a later one or after page.reset().
    std::unique_ptr<TitlePageModel> page;

    // The page is destroyed before the drain, so work still queued on the main context runs
    // without it. This body runs before the base class is destroyed, so the fixture's model,
    // services and scheduler still exist at that point.
    ~TitlePageTest() override {
        page.reset();
        ui::MainContext::drain();
    }
    // Creates the model when there is none, so withServices has no effect after make(). Tests that
    // script the fakes call make() first, because the load starts in here and its answers must be
    // in place by then. The id is set before the page becomes active, and the pump lets the first
    // load finish before the page is returned.
    TitlePageModel& open(const QString& id, bool withServices = true) {
        if (!model) make(withServices);
        page = std::make_unique<TitlePageModel>(app::titleLibraryOf(model.get()),
                                                model->services() ? model->services()->catalogue() : nullptr, scheduler,
                                                app::ScreenHost::forModel(*model));
        page->setTitleId(id);
        page->setActive(true);
        pump();
        return *page;
    }
    // A load can hop between the main context and the scheduler several times, with one step
    // queueing the next, so a single drain isn't enough. The number of rounds is fixed: a longer
    // chain of steps would be checked before it ended.
    void pump() {
        for (int i = 0; i < 5; ++i) {
            ui::MainContext::drain();
            settle();
        }
    }
    // Needs services to exist, so make() or open() must come first.
    test::ScriptedCatalogueServices& catalogue() { return *services->catalogueFake; }
    std::vector<QString> toastTitles;
    void noteToast() {
        if (model->toast()) toastTitles.push_back(model->toast()->title);
    }
};

TEST_F(TitlePageTest, LibraryStatesFromAbsentToFoundToFailed) {
    // No details are scripted yet, so the first read succeeds and finds nothing, which gives
    // NotFound and an empty window title instead of a failure.
    make();
    auto& title = open(kTitleID);
    EXPECT_EQ(title.state(), State::NotFound);
    EXPECT_EQ(title.windowTitle(), "");

    // Found on the next library change: the first-open rule applies.
    source->details.insert_or_assign(
        kTitleID, series({{1, {episode(1, 1)}},
                          {3, {episode(3, 1, ui::WatchState::unwatched(), ui::Availability::downloading)}}}));
    // The list itself is empty and doesn't matter; setting it is what signals a library change and
    // makes the page read its detail from the source again.
    model->setTitles({});
    pump();
    EXPECT_EQ(title.state(), State::Library);
    EXPECT_EQ(title.expanded(), (std::set<std::int64_t>{3}));
    EXPECT_EQ(title.windowTitle(), "Show");

    // The user's toggles survive a reload that still finds the title.
    title.toggleSeason(1);
    // Starting from {3}, opening 1 gives {1, 3} and closing 3 leaves {1}. If the reload applied
    // the first-open rule again, season 3 would be back.
    title.toggleSeason(3);
    model->setTitles({});
    pump();
    EXPECT_EQ(title.expanded(), (std::set<std::int64_t>{1}));

    // A failed read is told apart from an absent title, keeps what was shown, and Retry reads again.
    source->detailFails = true;
    model->setTitles({});
    pump();
    EXPECT_EQ(title.state(), State::Library);
    // The title has to be really absent for one read, so that the page drops the detail it kept.
    // Otherwise the failure scripted next would again be hidden behind the Library state.
    source->details.clear();
    source->detailFails = false;
    model->setTitles({});
    pump();
    EXPECT_EQ(title.state(), State::NotFound);
    source->detailFails = true;
    title.retry();
    pump();
    EXPECT_EQ(title.state(), State::Failed);
    EXPECT_EQ(title.failureDetails(), "The library couldn't be read.");
    source->detailFails = false;
    // A film replaces the series under the same id, and retry() alone leads from Failed back to
    // Library, without a library change.
    source->details.insert_or_assign(kTitleID, movie());
    title.retry();
    pump();
    EXPECT_EQ(title.state(), State::Library);

    title.backToLibrary();
    EXPECT_TRUE(model->path().isEmpty());
}

TEST_F(TitlePageTest, CatalogueLoadsKeepDetailsThroughAFailedReload) {
    // Without services the page gets a null catalogue, and the load ends in Failed with a hint to
    // set up metadata.
    auto& bare = open(QStringLiteral("movie:42"), false);
    EXPECT_EQ(bare.state(), State::Failed);
    EXPECT_EQ(bare.failureDetails(), "Set up metadata in Settings to browse TMDB.");
    // open() reuses an existing model, so the one without services must go before make() builds a
    // new one. The page goes first because it was built on that model.
    page.reset();
    model.reset();

    make();
    // An empty answer from the catalogue isn't an error, but it is expected to end in the same
    // state and text as having no catalogue at all.
    catalogue().details.queue(std::nullopt);
    auto& title = open(QStringLiteral("movie:42"));
    EXPECT_EQ(title.state(), State::Failed);
    EXPECT_EQ(title.failureDetails(), "Set up metadata in Settings to browse TMDB.");

    catalogue().details.queue(browse());
    title.retry();
    pump();
    EXPECT_EQ(title.state(), State::Catalogue);
    EXPECT_EQ(title.windowTitle(), "Catalogue");

    // The failure must be queued before the library change that starts the reload. The details
    // from the earlier load stay on screen and the error is offered beside them through
    // browseError().
    catalogue().details.queueFailure(std::make_exception_ptr(base::Error("TMDB is busy.")));
    model->setTitles({});
    pump();
    EXPECT_EQ(title.state(), State::Catalogue);
    EXPECT_EQ(title.browseError(), std::optional<QString>("TMDB is busy."));
}

TEST_F(TitlePageTest, CatalogueActionsAndTheirNotices) {
    make();
    catalogue().details.set(browse());
    auto& title = open(QStringLiteral("movie:42"));
    ASSERT_EQ(title.state(), State::Catalogue);

    // This is the answer to the add. It carries the same title as browse(), so the toast text
    // doesn't tell which of the two was used.
    core::Title stored;
    stored.title = "Catalogue";
    catalogue().addPoster.queue(stored);
    title.trigger(Action::Add);
    pump();
    EXPECT_FALSE(title.isAdding());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->title, "Added Catalogue");
    EXPECT_EQ(model->toast()->detail, std::optional<QString>("Now monitored in your library."));
    // The scripted details still say the title isn't in the library, so this flag has to come from
    // the add itself.
    EXPECT_TRUE(title.browseDetail()->item.isInLibrary);
    EXPECT_EQ(title.actionRow()[1].title, "In Your Library");
}

TEST_F(TitlePageTest, AddOutcomesClearTheGuardEveryTime) {
    make();
    catalogue().details.set(browse(ui::MediaKind::series));
    auto& title = open(QStringLiteral("tv:7"));
    // The error carries the id of the title already stored, which is what the toast's "Show"
    // action needs in order to open it.
    const auto existing = base::Uuid::random();
    catalogue().addPoster.queueFailure(std::make_exception_ptr(core::LibraryError::alreadyInLibrary(existing)));
    title.trigger(Action::Add);
    pump();
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->title, "Already in your library");
    EXPECT_EQ(model->toast()->actionTitle, std::optional<QString>("Show"));
    // The action selects the TV section, as the title is a series, and leaves one page on the
    // path: the existing title, by its id in upper case.
    model->triggerToastAction();
    EXPECT_EQ(model->selection(), app::SidebarItem::tv);
    EXPECT_EQ(model->path(), QStringList{QString::fromStdString(existing.upperText())});
    EXPECT_FALSE(title.isAdding());

    // The model is kept, so open() reuses it along with its fakes; the details are switched to a
    // film before the new page loads them.
    page.reset();
    catalogue().details.set(browse());
    auto& again = open(QStringLiteral("movie:42"));
    catalogue().addPoster.queueFailure(std::make_exception_ptr(base::Error("The disk is full.")));
    again.trigger(Action::Add);
    pump();
    EXPECT_EQ(model->toast()->title, "Couldn't add title");
    EXPECT_EQ(model->toast()->detail, std::optional<QString>("The disk is full."));
    EXPECT_FALSE(again.isAdding());
    // After a failed add the button must be back to its first form and enabled, so that the user
    // can try again.
    EXPECT_EQ(again.actionRow()[1].title, "Add to Library");
    EXPECT_TRUE(again.actionRow()[1].enabled);
}

TEST_F(TitlePageTest, LibraryActionsAndTheirNotices) {
    make();
    source->details.insert_or_assign(kTitleID, movie(ui::Availability::missing));
    auto& title = open(kTitleID);
    ASSERT_EQ(title.state(), State::Library);
    const auto id = kTitleID.toStdString();

    // The script of a row runs just before its action and queues the one answer that action will
    // meet; the last two fields are the title and detail of the expected toast.
    struct Case {
        Action action;
        std::function<void()> script;
        const char* toast;
        const char* detail;
    };
    // The search answers with a number of grabs: 1 means queued, while 0 is no error but gets its
    // own notice. When a call throws, the title says what couldn't be done and the detail carries
    // the error's text.
    const Case cases[] = {
        {Action::Notify, [] {}, "We'll let you know", "You'll get a notification when Film is available."},
        {Action::Download, [&] { catalogue().searched.queue(1); }, "Download queued", "Film"},
        {Action::Download, [&] { catalogue().searched.queue(0); }, "No release was grabbed",
         "Check indexers, quality settings, or availability."},
        {Action::Download,
         [&] { catalogue().searched.queueFailure(std::make_exception_ptr(base::Error("No indexer answered."))); },
         "Couldn't start download", "No indexer answered."},
        {Action::Monitor, [&] { catalogue().monitored.queue(true); }, "Monitoring Film",
         "New releases will download automatically."},
        {Action::Monitor,
         [&] { catalogue().monitored.queueFailure(std::make_exception_ptr(base::Error("Not stored."))); },
         "Couldn't monitor title", "Not stored."},
    };
    for (const Case& row : cases) {
        row.script();
        // Without this, a toast left by the row before would satisfy the ASSERT below even if the
        // action showed nothing.
        model->dismissToast();
        title.trigger(row.action);
        pump();
        ASSERT_TRUE(model->toast()) << row.toast;
        EXPECT_EQ(model->toast()->title, QString::fromUtf8(row.toast));
        EXPECT_EQ(model->toast()->detail, std::optional<QString>(QString::fromUtf8(row.detail)));
    }
    title.trigger(Action::Play);
    pump();
    // Searches the recorded calls instead of comparing the whole list, so other calls and their
    // order don't matter.
    EXPECT_NE(std::find(services->calls.begin(), services->calls.end(), "playTitle " + id), services->calls.end());
    // Opening the sheet needs no pump, since it sets a flag on the page at once; the flag stays
    // set until whyReleaseClosed() clears it.
    title.trigger(Action::Why);
    EXPECT_TRUE(title.showWhyRelease());
    title.whyReleaseClosed();
    EXPECT_FALSE(title.showWhyRelease());
}

// A season's play buttons are read with the season's title.
TEST_F(TitlePageTest, ASeasonsPlayButtonsAreNamedAfterIt) {
    make();
    source->details.insert_or_assign(kTitleID, series({{1, {episode(1, 1)}}}));
    auto& title = open(kTitleID);
    // The title is read from the list rather than spelled out, so the check holds for whatever
    // name the season is given.
    const QString name = title.seasons()->valueAt(0, "title").toString();
    EXPECT_EQ(title.seasons()->valueAt(0, "playLabel").toString(), "Play " + name);
    EXPECT_EQ(title.seasons()->valueAt(0, "playFromStartLabel").toString(), "Play " + name + " from episode 1");
}

TEST_F(TitlePageTest, WatchedFlipShowsAtOnceAndAsksTheModel) {
    make();
    source->details.insert_or_assign(kTitleID, series({{1, {episode(1, 1), episode(1, 2)}}}));
    auto& title = open(kTitleID);
    // There is no pump before the checks, so the new count can't come from a reload: the source
    // still holds both episodes as unwatched. Both the detail and the text of the season row must
    // have followed.
    title.toggleWatched(ui::episodeProgressId(kTitleID, 1, 1));
    EXPECT_EQ(title.detail()->seasons[0].watchedCount(), 1);
    EXPECT_EQ(title.seasons()->valueAt(0, "countText").toString(), "1 of 2 watched");
    // An id that matches no episode must leave the count at 1 instead of flipping something else.
    title.toggleWatched("no such episode");
    EXPECT_EQ(title.detail()->seasons[0].watchedCount(), 1);
}
