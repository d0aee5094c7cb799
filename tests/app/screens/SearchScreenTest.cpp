// The search screen: which of its five panels shows, one catalogue request per settled query,
// failures shown only when nothing was found, Return on the best match of both sources, and which
// openings record the query among the recent searches.
#include "app/model/AppModelFaces.hpp"
#include "app/model/AppModelFixture.hpp"
#include "app/screens/search/RecentSearches.hpp"
#include "app/screens/search/SearchScreenModel.hpp"
#include "base/SettingKeys.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;
using Content = SearchScreenModel::Content;

namespace {

// Drives SearchScreenModel over an AppModel and a scripted catalogue, in virtual time. A query is
// matched against the library's titles at once, while the catalogue is asked only after a pause of
// 250 ms, so tests advance the scheduler past it and then settle() before reading the panel. The
// scripted services write each call as a line of text, which is how requests and playback are
// checked, and recent searches are read back from the preferences.
BrowseHit catalogueTitle(const char* id, const char* title) {
    return BrowseHit{poster(QString::fromUtf8(id), QString::fromUtf8(title), Availability::missing)};
}

BrowseHit cataloguePerson(std::int64_t id, const char* name) {
    return BrowseHit{core::PersonSummary{id, name, std::nullopt, std::string("Acting")}};
}

// The parse result is dereferenced unchecked, so this text must stay a valid UUID. Library titles
// carry such ids here, while catalogue titles use the "movie:1" form.
const base::Uuid kLibraryDune = *base::Uuid::parse("0F6A2E4C-8D1B-4C3A-9E5F-7B2D1C0A9E84");

TEST(SearchContentTest, TheFirstConditionThatHoldsPicksThePanel) {
    struct Case {
        const char* query;
        bool error, local, catalogue, searching, key;
        SearchContent expected;
    };
    // A blank query is idle whatever else holds. An error needs nothing found and no search
    // running; a library match or a running search turns the same row into results. With nothing
    // at all, the key decides between noMatches and noKey.
    const Case cases[] = {
        {"", true, true, true, true, true, SearchContent::idle},
        {"  \n ", false, false, false, false, true, SearchContent::idle},
        {"dune", true, false, false, false, true, SearchContent::error},
        {"dune", true, false, false, false, false, SearchContent::error},
        // A failure is not shown beside anything found.
        {"dune", true, true, false, false, true, SearchContent::results},
        {"dune", true, false, false, true, true, SearchContent::results},
        {"dune", false, false, false, true, true, SearchContent::results},
        {"dune", false, true, false, false, false, SearchContent::results},
        {"dune", false, false, false, false, true, SearchContent::noMatches},
        {"dune", false, false, false, false, false, SearchContent::noKey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchContent(QString::fromUtf8(c.query), c.error, c.local, c.catalogue, c.searching, c.key),
                  c.expected)
            << c.query << c.error << c.local << c.catalogue << c.searching << c.key;
    }
}

struct SearchScreenTest : AppModelFixture {
    // Null until open() has run.
    std::unique_ptr<SearchScreenModel> page;
    // The panes the screen opened the settings window on.
    QStringList panes;

    // The screen as the shell makes it, over the model and its container's catalogue.
    AppModel& open(std::vector<ui::PosterItem> titles = {}, bool withServices = true) {
        auto& m = make(withServices);
        m.setTitles(std::move(titles));
        ScreenHost host = ScreenHost::forModel(m);
        // Set before the host is moved into the page, so the test records the pane asked for
        // instead of opening a settings window.
        host.openSettings = [this](const QString& pane) { panes << pane; };
        // Without services the page gets a null catalogue, the case that one test below relies on.
        page = std::make_unique<SearchScreenModel>(libraryTitlesOf(&m), withServices ? services->catalogue() : nullptr,
                                                   m.preferences(), scheduler, std::move(host));
        page->setActive(true);
        settle();
        return m;
    }
    int browseCalls() const {
        int count = 0;
        // rfind() from position 0 can only match at the start of the line, so this counts the
        // lines that begin with "browseSearch", whatever the query.
        for (const auto& call : services->calls) count += call.rfind("browseSearch", 0) == 0;
        return count;
    }
    QStringList recent() const { return decodeRecentSearches(preferences->value(base::SettingKeys::recentSearches)); }
};

TEST_F(SearchScreenTest, OneRequestPerSettledQueryThroughThePanels) {
    // A catalogue whose answers take virtual time.
    services = std::make_shared<RecordingServices>();
    // Put in place before open(), which hands the catalogue to the page. The fake runs on the
    // test's scheduler, so the delay of its answer is virtual time too.
    services->catalogueFake = std::make_shared<ScriptedCatalogueServices>(scheduler);
    // Sends the new fake's call lines to the list that browseCalls() reads; without it no request
    // would be counted.
    services->catalogueFake->onCall = [calls = &services->calls](const std::string& line) { calls->push_back(line); };
    open();
    services->catalogueFake->browse.queue(
        {catalogueTitle("movie:438631", "Dune"), cataloguePerson(7, "Denis Villeneuve")}, 1s);
    page->setQuery("dun");
    scheduler->advance(100ms);
    // Typed 100 ms after "dun", this starts the pause again. The old query would have been due 150
    // ms from here, yet no request has gone out after 249 ms.
    page->setQuery(" dune ");
    settle();
    // The pause, with a key and no library match.
    EXPECT_EQ(page->content(), Content::NoMatches);
    scheduler->advance(249ms);
    EXPECT_EQ(browseCalls(), 0);
    scheduler->advance(1ms);
    settle();
    ASSERT_EQ(browseCalls(), 1);
    // The request carries the trimmed query, while the heading checked further down keeps the
    // spaces as typed.
    EXPECT_EQ(services->calls.back(), "browseSearch dune");
    // The request runs: an empty column and the indicator.
    EXPECT_EQ(page->content(), Content::Results);
    EXPECT_TRUE(page->isSearching());
    scheduler->advance(1s);
    settle();
    EXPECT_FALSE(page->isSearching());
    // One answer holds both kinds of hit, and the page splits it into a title shelf and a list of
    // people.
    EXPECT_EQ(page->catalogueCount(), 1);
    EXPECT_EQ(page->peopleCount(), 1);
    EXPECT_EQ(page->catalogueShelf()->title(), QStringLiteral("MOVIES & SERIES"));
    EXPECT_EQ(page->noMatchesTitle(), QString::fromUtf8("No matches for \u201C dune \u201D"));

    // A keystroke empties the catalogue at once; spaces only is the idle panel and asks nothing.
    page->setQuery("   ");
    settle();
    EXPECT_EQ(page->content(), Content::Idle);
    EXPECT_EQ(page->catalogueCount(), 0);
    // Well past the pause, the count is still one, so the blank query has not been sent.
    scheduler->advance(1s);
    EXPECT_EQ(browseCalls(), 1);
}

TEST_F(SearchScreenTest, AFailureShowsOnlyWhenNothingWasFound) {
    open({poster(uuidText(kLibraryDune), "Dune", Availability::local)});
    services->catalogueFake->browse.fail(std::make_exception_ptr(base::Error("The catalogue didn't answer.")));
    page->setQuery("dune");
    scheduler->advance(300ms);
    settle();
    // The catalogue has failed here as well, but the library match keeps its error off the screen.
    EXPECT_EQ(page->content(), Content::Results);
    EXPECT_EQ(page->localCount(), 1);

    page->setQuery("zzz");
    scheduler->advance(300ms);
    settle();
    EXPECT_EQ(page->content(), Content::Error);
    EXPECT_EQ(page->errorText(), QStringLiteral("The catalogue didn't answer."));

    // Retry searches again, pause included.
    services->catalogueFake->browse.set({catalogueTitle("movie:1", "Zzz")});
    page->retry();
    settle();
    // Still the requests for "dune" and "zzz"; the retry has to wait out its own 250 ms before it
    // makes the third.
    EXPECT_EQ(browseCalls(), 2);
    scheduler->advance(250ms);
    settle();
    EXPECT_EQ(browseCalls(), 3);
    EXPECT_EQ(page->content(), Content::Results);
    EXPECT_EQ(page->errorText(), QString());
}

TEST_F(SearchScreenTest, WithoutAKeyOnlyTheLibraryIsSearched) {
    services = std::make_shared<RecordingServices>();
    // The key is taken away before open(), so the page has none from its first moment.
    services->catalogueFake->setMetadataKey(false);
    open({poster(uuidText(kLibraryDune), "Dune", Availability::local)});
    page->setQuery("dune");
    scheduler->advance(1s);
    EXPECT_EQ(page->content(), Content::Results);
    EXPECT_FALSE(page->hasKey());
    page->setQuery("arrival");
    // No time has to pass: without a key there is no request to wait for, and the panel follows
    // from the library match alone.
    settle();
    EXPECT_EQ(page->content(), Content::NoKey);
    page->openMetadataSettings();
    EXPECT_EQ(panes, QStringList{"metadata"});
    EXPECT_EQ(browseCalls(), 0);
}

TEST_F(SearchScreenTest, WithoutServicesItBehavesAsWithoutAKey) {
    open({}, false);
    page->setQuery("dune");
    scheduler->advance(1s);
    EXPECT_EQ(page->content(), Content::NoKey);
}

TEST_F(SearchScreenTest, ReturnPlaysTheLibraryTitleOnATie) {
    open({poster(uuidText(kLibraryDune), "Dune", Availability::local)});
    // Two hits share an id under different titles, and the first ties with the library's "Dune".
    services->catalogueFake->browse.set(
        {catalogueTitle("movie:438631", "Dune"), catalogueTitle("movie:438631", "Dune again")});
    page->setQuery("Dune");
    scheduler->advance(300ms);
    settle();
    // A repeated catalogue id is shown once, as its first hit.
    EXPECT_EQ(page->catalogueCount(), 1);
    page->submit();
    scheduler->advance(1s);
    // On the tie the library title wins and is played by its id; the path stays empty because no
    // details page is opened.
    EXPECT_NE(std::find(services->calls.begin(), services->calls.end(), "playTitle " + kLibraryDune.upperText()),
              services->calls.end());
    EXPECT_EQ(recent(), QStringList{"Dune"});
    EXPECT_TRUE(model->path().isEmpty());
}

TEST_F(SearchScreenTest, ReturnOpensACatalogueTitleOrTheFirstPerson) {
    auto& m = open();
    services->catalogueFake->browse.set({catalogueTitle("movie:1", "Arrival")});
    page->setQuery("arrival");
    scheduler->advance(300ms);
    settle();
    page->submit();
    EXPECT_EQ(m.path(), QStringList{"movie:1"});

    // With no title among the hits, Return goes to a person. This too records the query, ahead of
    // "arrival".
    services->catalogueFake->browse.set({cataloguePerson(7, "Denis Villeneuve"), cataloguePerson(8, "Denis Lavant")});
    page->setQuery("denis");
    scheduler->advance(300ms);
    settle();
    page->submit();
    EXPECT_TRUE(m.isPersonSheetShown());
    EXPECT_EQ(recent(), (QStringList{"denis", "arrival"}));
}

TEST_F(SearchScreenTest, OnlyACatalogueTileRecordsTheQuery) {
    auto& m = open({poster(uuidText(kLibraryDune), "Dune", Availability::local)});
    services->catalogueFake->browse.set({catalogueTitle("movie:2", "Dune: Part Two")});
    page->setQuery("dune");
    scheduler->advance(300ms);
    settle();
    // Opening a library tile records nothing, unlike Return on the same title, which does store
    // the query.
    page->openLibraryTitle(uuidText(kLibraryDune));
    EXPECT_TRUE(recent().isEmpty());
    page->openCatalogueTitle(QStringLiteral("movie:2"));
    EXPECT_EQ(recent(), QStringList{"dune"});
    EXPECT_EQ(m.path().back(), QStringLiteral("movie:2"));
}

TEST_F(SearchScreenTest, ALibraryChangeRunsTheSameQueryOverTheNewTitles) {
    auto& m = open({poster(uuidText(kLibraryDune), "Dune", Availability::local)});
    services->catalogueFake->browse.set({});
    page->setQuery("arrival");
    scheduler->advance(300ms);
    EXPECT_EQ(page->localCount(), 0);
    m.setTitles({poster(uuidText(kLibraryDune), "Dune", Availability::local),
                 poster(uuidText(base::Uuid::random()), "Arrival", Availability::local)});
    // Only settles and does not advance the scheduler: matching the new titles needs no pause and
    // no retyped query.
    settle();
    EXPECT_EQ(page->localCount(), 1);
    EXPECT_EQ(page->localResults().front().title, QStringLiteral("Arrival"));
}

// The grid of library matches draws posters at the library's size, kept to its range whatever is
// stored, and follows a change made on the library's page.
TEST_F(SearchScreenTest, ThePosterWidthIsTheLibrarysKeptToItsRange) {
    open();
    EXPECT_EQ(page->posterWidth(), base::SettingKeys::libraryPosterWidth.fallback);
    int changes = 0;
    QObject::connect(page.get(), &SearchScreenModel::posterWidthChanged, [&] { ++changes; });
    // The last two pairs show the ends of the range: 1000 is drawn as 260 and 12 as 110, while 200
    // passes through.
    const struct { double stored, shown; } cases[] = {{200, 200}, {1000, 260}, {12, 110}};
    for (const auto& c : cases) {
        preferences->set(base::SettingKeys::libraryPosterWidth, c.stored);
        settle();
        EXPECT_EQ(page->posterWidth(), c.shown) << c.stored;
    }
    // Every step shows a width different from the one before, so each write gives exactly one
    // signal.
    EXPECT_EQ(changes, 3);
}

}  // namespace
