// The discover screen on virtual time over a scripted catalogue: its pages, the hero and shelves,
// the filters (a stale answer dropped), "Want It" and its outcomes.
#include <gtest/gtest.h>

#include "app/screens/discover/DiscoverScreenModel.hpp"
#include "base/Error.hpp"
#include "core/library/LibraryError.hpp"
#include "core/metadata/MetadataError.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/models/ShelfViewModel.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::DiscoverScreenModel;
using Page = DiscoverScreenModel::Page;

namespace {

// The id carries the kind as a prefix, "movie:" or "tv:", for catalogue titles, while library
// titles in these tests use a bare id. The kind argument is separate, so a "tv:" poster must be
// given series as well.
ui::PosterItem poster(const char* id, const char* title, std::int64_t year = 0,
                      ui::MediaKind kind = ui::MediaKind::movie) {
    return ui::PosterItem({.id = QString::fromUtf8(id), .kind = kind, .title = QString::fromUtf8(title), .year = year});
}

// The lead title is both the featured one and the first in trending. Only two poster lists are
// filled, so the tests can see that shelves without titles are left out; the provider count is a
// parameter so that a test can go past the limit.
app::DiscoverSnapshot snapshotWith(int providers) {
    app::DiscoverSnapshot snapshot;
    snapshot.featured = poster("movie:1", "Lead", 2026);
    snapshot.trending = {poster("movie:1", "Lead", 2026), poster("tv:2", "Show", 0, ui::MediaKind::series)};
    snapshot.popularMovies = {poster("movie:3", "Popular")};
    snapshot.genres = {{28, "Action"}, {18, "Drama"}};
    for (int i = 0; i < providers; ++i) snapshot.providers.push_back({i, "Provider " + std::to_string(i)});
    return snapshot;
}

// The host's callbacks write into toasts and navigation, so a test checks what the screen asked
// for instead of any real window. Answers come from the catalogue on the shared virtual scheduler.
struct DiscoverTest : ::testing::Test {
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::ScriptedCatalogueServices> catalogue =
        std::make_shared<test::ScriptedCatalogueServices>(scheduler);
    std::vector<app::Toast> toasts;
    std::vector<std::string> navigation;
    std::unique_ptr<DiscoverScreenModel> screen;

    // The body runs before the members are destroyed. Dropping the screen and then draining the
    // main context lets queued work finish while the lists that the callbacks write to still
    // exist.
    ~DiscoverTest() override {
        screen.reset();
        ui::MainContext::drain();
    }
    // Tab changes, opened titles and settings panes share one list with a word in front of each,
    // so a test can check their order as well as their content. Callbacks left empty are ones
    // these tests don't expect to be used.
    DiscoverScreenModel& make(bool withCatalogue = true) {
        app::ScreenHost host{
            .showToast = [this](app::Toast toast, double) { toasts.push_back(std::move(toast)); },
            .selectTab =
                [this](app::SidebarItem item) { navigation.push_back("tab " + app::rawValue(item).toStdString()); },
            .openTitle = [this](const QString& id) { navigation.push_back("open " + id.toStdString()); },
            .closePages = {},
            .dismiss = {},
            .addTitle = {},
            .presentPerson = {},
            .reveal = {},
            .openExternal = {},
            .openSettings = [this](const QString& pane) { navigation.push_back("settings " + pane.toStdString()); },
            .requestWelcome = {},
            .openGallery = {},
        };
        screen = std::make_unique<DiscoverScreenModel>(withCatalogue ? catalogue : nullptr, std::move(host));
        return *screen;
    }
    // Starts and finishes whatever is due now, but leaves delayed answers waiting, which is how a
    // test looks at a screen in the middle of a load.
    void settle() { scheduler->runDue(); }
    std::vector<QString> shelfTitles() const {
        std::vector<QString> titles;
        for (const auto& shelf : screen->shelves()->shelves()) titles.push_back(shelf.title);
        return titles;
    }
};

TEST(DiscoverRules, ThePageIsTheFirstThatHolds) {
    // All the later flags are true here, yet the missing key decides alone. In the next line the
    // second flag wins over the third and fourth in the same way.
    EXPECT_EQ(app::discoverPage(false, true, true, true), app::DiscoverPage::noKey);
    EXPECT_EQ(app::discoverPage(true, true, true, true), app::DiscoverPage::loading);
    EXPECT_EQ(app::discoverPage(true, false, true, false), app::DiscoverPage::error);
    EXPECT_EQ(app::discoverPage(true, false, false, false), app::DiscoverPage::empty);
    // The third flag is set as in the error case above, but the fourth turns the result to loaded:
    // a failure doesn't take away content that is already there.
    EXPECT_EQ(app::discoverPage(true, false, true, true), app::DiscoverPage::loaded);
}

TEST(DiscoverRules, RecentlyAddedHoldsTheSixteenNewestLibraryTitles) {
    std::vector<ui::PosterItem> library;
    for (int i = 0; i < 30; ++i) {
        auto item = poster("", "t");
        item.id = QString::number(i);
        // Integer division gives neighbours the same time: 28 and 29 both get 1000 + 14 x 60. Each
        // pair is a tie, so the sort must be stable for the expected order to hold.
        item.addedAt = QDateTime::fromSecsSinceEpoch(1000 + (i / 2) * 60);
        library.push_back(item);
    }
    const auto shelves = app::discoverShelves(app::DiscoverSnapshot{}, library);
    ASSERT_EQ(shelves.size(), 1u);
    EXPECT_EQ(shelves[0].title, "Recently Added");
    ASSERT_EQ(shelves[0].items.size(), 16u);
    // Titles added at the same moment keep their library order.
    EXPECT_EQ(shelves[0].items[0].id, "28");
    EXPECT_EQ(shelves[0].items[1].id, "29");
    // Sixteen places hold eight pairs, newest first: 28, 29, 26, 27 and so on down to 14, 15. The
    // last place is therefore 15 and not 14.
    EXPECT_EQ(shelves[0].items[15].id, "15");
    EXPECT_TRUE(app::discoverShelves(app::DiscoverSnapshot{}, {}).empty());
}

TEST_F(DiscoverTest, TheFirstLoadShowsTheSkeletonThenTheSnapshot) {
    make();
    // The delay keeps the load running across settle(), so the loading page can be seen and the
    // second appear() falls inside it.
    catalogue->snapshot.queue(snapshotWith(20), 1s);
    screen->appear();
    settle();
    EXPECT_EQ(screen->page(), Page::Loading);
    screen->appear();  // a running load is not started twice
    scheduler->advance(1s);
    EXPECT_EQ(screen->page(), Page::Loaded);
    // One entry after two calls of appear() shows that the second joined the running load.
    EXPECT_EQ(catalogue->calls, std::vector<std::string>{"discoverSnapshot"});
    EXPECT_TRUE(screen->hasHero());
    EXPECT_EQ(screen->heroMetadata(), QStringList{"2026"});
    // Twenty providers were sent and the screen offers only the first twelve places.
    EXPECT_EQ(screen->providers().size(), 12);
    EXPECT_EQ(shelfTitles(), (std::vector<QString>{"Trending this week", "Popular Movies"}));
    auto mine = poster("uuid", "Mine");
    mine.addedAt = QDateTime::fromSecsSinceEpoch(2000);
    // Library titles come from outside the snapshot. Setting them rebuilds the shelves at once,
    // with no time advanced and no new answer queued.
    screen->setLibraryTitles({mine});
    EXPECT_EQ(shelfTitles().back(), "Recently Added");
    auto newer = poster("uuid2", "Newer");
    newer.addedAt = QDateTime::fromSecsSinceEpoch(3000);
    // The newer title is passed last and still comes first, as the shelf sorts by the time added
    // (3000 before 2000) and not by the order given.
    screen->setLibraryTitles({mine, newer});
    // This is a reference into the model's own shelves, so read it before anything rebuilds them,
    // such as the reload below.
    const ui::ShelfModel& recent = screen->shelves()->shelves().back();
    ASSERT_EQ(recent.items.size(), 2u);
    EXPECT_EQ(recent.items[0].id, "uuid2");

    // A failed reload keeps the shelves and adds the banner, which dismissing removes.
    catalogue->snapshot.queueFailure(std::make_exception_ptr(base::Error("TMDB is busy.")));
    screen->reload();
    settle();
    EXPECT_EQ(screen->page(), Page::Loaded);
    EXPECT_EQ(screen->errorText(), "TMDB is busy.");
    screen->dismissError();
    EXPECT_EQ(screen->errorText(), "");
}

TEST_F(DiscoverTest, WithoutAKeyNothingLoadsUntilOneArrives) {
    // The key is taken away before the screen is made, so the screen never sees one until the test
    // gives it back.
    catalogue->setMetadataKey(false);
    make();
    screen->appear();
    settle();
    EXPECT_EQ(screen->page(), Page::NoKey);
    EXPECT_TRUE(catalogue->calls.empty());
    screen->setUpMetadata();
    EXPECT_EQ(navigation, std::vector<std::string>{"settings metadata"});
    catalogue->snapshot.set(snapshotWith(1));
    // The arrival of the key is enough to start the load; appear() isn't called again.
    catalogue->setMetadataKey(true);
    settle();
    EXPECT_EQ(screen->page(), Page::Loaded);

    // A screen with no catalogue at all shows the same page as one without a key.
    make(false);
    screen->appear();
    settle();
    EXPECT_EQ(screen->page(), Page::NoKey);
}

TEST_F(DiscoverTest, AFailedFirstLoadShowsTheErrorPage) {
    make();
    catalogue->snapshot.queueFailure(std::make_exception_ptr(base::Error("Offline.")));
    screen->appear();
    settle();
    EXPECT_EQ(screen->page(), Page::Error);
    // The two texts have different sources: errorText repeats the error's own words, while
    // errorMessage is advice chosen by the kind of failure. A plain base::Error gets the
    // connection advice.
    EXPECT_EQ(screen->errorText(), "Offline.");
    EXPECT_EQ(screen->errorMessage(), "Check your connection, then try again.");
}

// The error page blames the connection only when the connection may be at fault: an answer that
// could not be read (one wrong-typed field in one trending entry) says so.
TEST(DiscoverRules, TheErrorPageSaysWhatHappened) {
    // A server failure and a rate limit share one message, since waiting helps in both. An unknown
    // failure falls back to the connection advice.
    const std::pair<core::MetadataError, QString> rows[] = {
        {core::MetadataError::decoding("results[3].vote_count: expected an integer"),
         "TMDB's answer couldn't be read. Try again later."},
        {core::MetadataError::server(503, std::nullopt), "TMDB couldn't answer just now. Try again in a moment."},
        {core::MetadataError::rateLimited(std::nullopt), "TMDB couldn't answer just now. Try again in a moment."},
        {core::MetadataError::invalidAPIKey(), "Check the TMDB key in Settings, then try again."},
        {core::MetadataError::offline(), "Check your connection, then try again."},
        {core::MetadataError::unknown("connection reset"), "Check your connection, then try again."},
    };
    // Each error is wrapped in an exception pointer, the form in which a failed load reports it,
    // and its text is printed on a mismatch to tell which row failed.
    for (const auto& [error, message] : rows) {
        EXPECT_EQ(app::discoverFailureMessage(std::make_exception_ptr(error)), message) << error.what();
    }
}

TEST_F(DiscoverTest, AnUnreadableAnswerIsNotBlamedOnTheConnection) {
    make();
    catalogue->snapshot.queueFailure(
        std::make_exception_ptr(core::MetadataError::decoding("results[3].vote_count: expected an integer")));
    screen->appear();
    settle();
    EXPECT_EQ(screen->page(), Page::Error);
    EXPECT_EQ(screen->errorMessage(), "TMDB's answer couldn't be read. Try again later.");
    // The field path given to decoding() stays out of the text the user sees.
    EXPECT_EQ(screen->errorText(), "TMDB sent back something unexpected that we couldn't read.");
}

TEST_F(DiscoverTest, OnlyTheNewestFilterRequestFillsTheGrid) {
    make();
    catalogue->snapshot.set(snapshotWith(2));
    screen->appear();
    settle();
    // The older request gets the slower answer: the provider's comes at 1s and the genre's at 2s.
    // Without a check for the newest request, the late one would overwrite the grid.
    catalogue->picks.queue({poster("movie:18", "Drama pick")}, 2s);
    catalogue->picks.queue({poster("movie:8", "Provider pick")}, 1s);
    screen->selectGenre(18);
    // Asked before any time passes, so both requests are on their way together.
    screen->selectProvider(8);
    settle();
    EXPECT_TRUE(screen->isFiltered());
    EXPECT_TRUE(screen->isFiltering());
    scheduler->advance(1s);
    EXPECT_FALSE(screen->isFiltering());
    ASSERT_EQ(screen->filteredCount(), 1);
    EXPECT_EQ(screen->filtered()->items()[0].id, "movie:8");
    scheduler->advance(1s);
    // At 2s the genre's answer has arrived too, and the grid must still hold the provider's pick.
    EXPECT_EQ(screen->filtered()->items()[0].id, "movie:8");
    // Genre and provider share one selection, so choosing provider 8 replaced genre 18.
    EXPECT_EQ(screen->selection(), 8);

    // "Clear" brings the shelves back at once; an answer still on its way is dropped.
    catalogue->picks.queue({poster("movie:5", "Late")}, 1s);
    screen->selectGenre(28);
    // Lets the request go out before it is cleared; otherwise there would be no late answer to
    // drop.
    settle();
    screen->clearFilter();
    scheduler->advance(1s);
    EXPECT_FALSE(screen->isFiltered());
    EXPECT_EQ(screen->filteredCount(), 0);
}

TEST_F(DiscoverTest, WantItAddsOpensWhatIsThereOrSaysWhyNot) {
    make();
    catalogue->snapshot.set(snapshotWith(0));
    screen->appear();
    settle();
    const core::Title added = core::Title::make({.id = base::Uuid::random(), .title = "Lead"});
    catalogue->addPoster.queue(added);
    // Only the id is passed, and it names a poster in the snapshot loaded above.
    screen->want(QStringLiteral("movie:1"));
    settle();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Added Lead");
    EXPECT_EQ(toasts[0].detail, "Monitoring is on.");

    const base::Uuid existing = base::Uuid::random();
    // The error carries the id of the title already in the library, which is how the screen knows
    // what to open.
    catalogue->addPoster.queueFailure(std::make_exception_ptr(core::LibraryError::alreadyInLibrary(existing)));
    screen->want(QStringLiteral("tv:2"));
    settle();
    // The tab is chosen before the title is opened, and it is the series tab because "tv:2" is a
    // series. This outcome counts as an answer in itself, so no toast is added.
    EXPECT_EQ(navigation, (std::vector<std::string>{"tab tv", "open " + existing.upperText()}));
    EXPECT_EQ(toasts.size(), 1u);

    catalogue->addPoster.queueFailure(std::make_exception_ptr(base::Error("This title isn't from the catalogue.")));
    // The menu is built from the poster itself, so it works for one that is on no shelf. Its first
    // action takes the same path as want(), and the failure's own text becomes the detail of the
    // toast.
    const auto actions = screen->posterActions(poster("uuid", "Mine"));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, "Want It");
    EXPECT_EQ(actions[1].id, "details");
    actions[0].handler();
    settle();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].title, "Couldn't add title");
    EXPECT_EQ(toasts[1].detail, "This title isn't from the catalogue.");
}

}  // namespace
