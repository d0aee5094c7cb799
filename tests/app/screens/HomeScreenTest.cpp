// The home page: the hero only from the "continue" shelf, placeholders until the first load, the
// empty state, empty shelves skipped, the load joined and run again on a new title list, and the
// actions.
#include "app/model/AppModelFaces.hpp"
#include "app/model/AppModelFixture.hpp"
#include "app/screens/home/HomeScreenModel.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;

namespace {

ui::ShelfModel shelf(const char* id, std::vector<ui::PosterItem> items, bool seeAll = false) {
    return {QString::fromUtf8(id),  QString::fromUtf8(id), std::nullopt,
            ui::ShelfStyle::poster, std::move(items),      seeAll};
}

ui::PosterItem item(const char* id, const char* subtitle = "") {
    auto poster = test::poster(QString::fromUtf8(id), QString::fromUtf8(id), Availability::local);
    poster.subtitle = QString::fromUtf8(subtitle);
    return poster;
}

QStringList shownShelves(const HomeContent& content) {
    QStringList list;
    for (const auto& s : content.shelves) list << s.id;
    return list;
}

struct HomeTest : AppModelFixture {
    std::unique_ptr<HomeScreenModel> page;

    // The page as the shell makes it, over the model.
    HomeScreenModel& show(AppModel& m) {
        page = std::make_unique<HomeScreenModel>(libraryTitlesOf(&m), homeShelvesOf(&m), ScreenHost::forModel(m));
        return *page;
    }

    // Lets the main thread's tasks run, moving virtual time on.
    void flush() {
        for (int i = 0; i < 20; ++i) scheduler->advance(100ms);
    }
};

}  // namespace

TEST(HomeRules, TheHeroComesOnlyFromTheContinueShelf) {
    EXPECT_FALSE(homeContent({shelf("recent", {item("r")})}, true).hero);
    EXPECT_FALSE(homeContent({shelf("continue", {}), shelf("downloading", {item("d")})}, true).hero);
    const HomeContent three = homeContent({shelf("continue", {item("a"), item("b"), item("c")})}, true);
    ASSERT_TRUE(three.hero);
    EXPECT_EQ(three.hero->id, QString("a"));
    EXPECT_EQ(three.shelves.at(0).items.size(), 3u);
    // The hero follows the shelves, not the loaded flag.
    EXPECT_TRUE(homeContent({shelf("continue", {item("a")})}, false).hero);
}

TEST(HomeRules, TheTitlesLikeliestOpenedFirstAreTheFirstOfEachKindAcrossTheShelves) {
    const auto of = [](const char* id, ui::MediaKind kind) {
        return test::poster(QString::fromUtf8(id), QString::fromUtf8(id), Availability::local,
                            ui::WatchState::unwatched(), kind);
    };
    using ui::MediaKind;
    EXPECT_TRUE(firstOfEachKind({}).empty());
    EXPECT_TRUE(firstOfEachKind({shelf("continue", {})}).empty());
    EXPECT_EQ(firstOfEachKind({shelf("continue", {of("s1", MediaKind::series), of("s2", MediaKind::series)}),
                               shelf("recent", {of("m1", MediaKind::movie), of("s3", MediaKind::series)})}),
              (std::vector<QString>{"m1", "s1"}));
    EXPECT_EQ(firstOfEachKind({shelf("recent", {of("m1", MediaKind::movie), of("m2", MediaKind::movie)})}),
              (std::vector<QString>{"m1"}));
}

TEST(HomeRules, ContentIsPlaceholdersThenEmptyOrTheShelvesWithTitles) {
    EXPECT_EQ(homeContent({}, false).kind, HomeContentKind::loading);
    EXPECT_EQ(homeContent({shelf("recent", {item("r")})}, false).kind, HomeContentKind::loading);
    EXPECT_EQ(homeContent({}, true).kind, HomeContentKind::empty);
    const HomeContent allEmpty = homeContent({shelf("continue", {}), shelf("recent", {})}, true);
    EXPECT_EQ(allEmpty.kind, HomeContentKind::empty);
    EXPECT_FALSE(allEmpty.hero);
    const HomeContent some =
        homeContent({shelf("continue", {}), shelf("downloading", {item("d")}), shelf("recent", {item("r")})}, true);
    EXPECT_EQ(some.kind, HomeContentKind::shelves);
    EXPECT_EQ(shownShelves(some), (QStringList{"downloading", "recent"}));
}

TEST_F(HomeTest, LoadsWhileActiveAndAgainOnANewTitleList) {
    source->shelves = {shelf("continue", {item("a", "S1 · E2")}), shelf("recent", {item("r")}, true)};
    auto& m = make(false);
    run(m.start());
    ASSERT_EQ(source->shelfCalls, 1);  // the model's own first load
    auto& home = show(m);
    EXPECT_EQ(source->shelfCalls, 1);  // not on screen yet

    home.setActive(true);
    flush();
    EXPECT_EQ(source->shelfCalls, 2);
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Shelves);
    EXPECT_EQ(home.shelves()->count(), 2);
    ASSERT_TRUE(home.hasHero());
    EXPECT_EQ(home.heroTitle(), QString("a"));
    EXPECT_EQ(home.heroEyebrow(), QString("Continue Watching"));
    EXPECT_EQ(home.heroMetadata(), QStringList{"S1 · E2"});
    EXPECT_TRUE(home.shelves()->shelf("recent")->items()->hasActions());

    source->shelves = {};
    m.setTitles({});
    flush();
    EXPECT_EQ(source->shelfCalls, 3);
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Empty);  // no placeholders again
    EXPECT_FALSE(home.hasHero());

    home.setActive(false);
    m.setTitles({});
    flush();
    EXPECT_EQ(source->shelfCalls, 3);
}

// The page is on screen before start-up has read the library (the demo seeds it meanwhile): it
// shows its placeholders, never the empty state, until the model's first load answers.
TEST_F(HomeTest, PlaceholdersStayUntilTheModelHasLoaded) {
    auto& m = make(false);
    auto& home = show(m);
    home.setActive(true);
    flush();
    EXPECT_EQ(source->shelfCalls, 0);
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Loading);

    source->shelves = {shelf("recent", {item("r")})};
    source->delay = 300ms;
    auto started = spawn(m.start());
    scheduler->advance(350ms);  // the library has answered; the shelves have not
    ASSERT_TRUE(m.hasLoaded());
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Loading);
    flush();
    EXPECT_TRUE(started.isDone());
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Shelves);
    EXPECT_EQ(source->shelfCalls, 1);  // the page joined the model's load
}

// A library that could not be read says so instead of inviting the user to fill it; once a read
// succeeds, an empty library shows the empty state.
TEST_F(HomeTest, AFailedLoadShowsItsFailureAndAnEmptyOneTheEmptyState) {
    source->fails = true;
    auto& m = make(false);
    run(m.start());
    auto& home = show(m);
    home.setActive(true);
    flush();
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Unreadable);
    EXPECT_EQ(home.emptyState().message, QString("The library couldn't be read."));
    EXPECT_TRUE(home.emptyState().tips.isEmpty());

    source->fails = false;
    run(m.refreshAfterLibraryChange());
    flush();
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Empty);
    EXPECT_EQ(home.emptyState().title, QString("Your library is empty"));
    EXPECT_EQ(home.emptyState().tips, (QStringList{"Press Ctrl+N to search for a title.",
                                                   "Add a TMDB key and an indexer in Settings first (Ctrl+,)."}));
}

TEST_F(HomeTest, ActionsGoThroughTheModel) {
    source->shelves = {shelf("continue", {item("a")})};
    auto& m = make(false);
    run(m.start());
    auto& home = show(m);
    home.setActive(true);
    flush();
    home.details();
    home.open("x");
    EXPECT_EQ(m.path(), (QStringList{"a", "x"}));
    home.seeAll();
    EXPECT_EQ(m.selection(), SidebarItem::movies);
    EXPECT_TRUE(m.path().isEmpty());
    home.addToLibrary();
    home.addToLibrary();
    EXPECT_TRUE(m.isAddSheetShown());
}
