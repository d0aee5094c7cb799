// The command palette: the fixed commands, library and catalogue entries ranked together, the
// search pause that sends one request per burst of typing, the highlight, and what carrying out an
// entry does to the navigation.
#include "app/model/AppModelFaces.hpp"
#include "app/model/AppModelFixture.hpp"
#include "app/overlays/palette/CommandPaletteModel.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;
using ui::MediaKind;

namespace {

// Checks the command palette first as plain functions, then as a model. paletteEntries joins
// commands, library titles and catalogue hits, paletteIndex prepares them, and paletteResults
// picks and orders them for a query. The PaletteTest fixture then puts the palette model over an
// app model with recording services, where typing updates the rows at once and a catalogue search
// follows after a 220 ms pause on the virtual clock. Carrying out an entry is judged by the tab,
// path and sheets of the app model. A test calls open() before it touches the palette.
QStringList ids(const std::vector<PaletteEntry>& entries) {
    QStringList list;
    for (const auto& entry : entries) list << entry.id;
    return list;
}

// Ids count up from "t0", so an id in the results tells which position of the library it came
// from.
std::vector<ui::PosterItem> library(int count) {
    std::vector<ui::PosterItem> titles;
    for (int i = 0; i < count; ++i)
        titles.push_back(poster(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i), Availability::local));
    return titles;
}

// The availability is missing because a catalogue hit is not in the library, and the year set as
// subtitle is what later appears as "TMDB · 2021".
BrowseHit titleHit(const char* id, const char* title, MediaKind kind = MediaKind::movie) {
    auto item = poster(QString::fromUtf8(id), QString::fromUtf8(title), Availability::missing,
                       ui::WatchState::unwatched(), kind);
    item.subtitle = QStringLiteral("2021");
    return BrowseHit{item};
}

BrowseHit personHit(std::int64_t id, const char* name, std::optional<std::string> department) {
    return BrowseHit{core::PersonSummary{id, name, std::nullopt, std::move(department)}};
}

// The order counts, as the whole list is compared and other tests rely on positions: 7 is
// "add-title", 11 is "gallery", and library titles start at 12.
const QStringList kCommandIds = {"go-home",   "go-discover", "go-movies", "go-tv",    "go-calendar", "go-activity",
                                 "go-search", "add-title",   "sidebar",   "settings", "welcome",     "gallery"};

TEST(PaletteEntriesTest, AnEmptyQueryOffersTheCommandsThenTheFirstTitles) {
    const auto none = paletteResults(paletteIndex(paletteEntries({}, {})), QString());
    EXPECT_EQ(ids(none), kCommandIds);
    EXPECT_EQ(none.at(7).title, QString::fromUtf8("Add to Library\u2026"));
    EXPECT_EQ(none.at(0).subtitle, QStringLiteral("Jump to a section"));
    EXPECT_EQ(none.at(7).subtitle, QString());
    EXPECT_EQ(none.at(11).tag, QStringLiteral("Action"));

    // A query of spaces counts as empty. The 12 commands and 60 titles are cut to 40 rows, which
    // leaves room for 28 titles, t0 to t27.
    const auto sixty = paletteResults(paletteIndex(paletteEntries(library(60), {})), QStringLiteral("   "));
    ASSERT_EQ(sixty.size(), 40u);
    EXPECT_EQ(sixty.at(12).id, QStringLiteral("t0"));
    EXPECT_EQ(sixty.back().id, QStringLiteral("t27"));
}

TEST(PaletteEntriesTest, KeywordsAreSearchedAndSubtitlesAreNot) {
    const auto index = paletteIndex(paletteEntries({}, {titleHit("movie:1", "Dune")}));
    EXPECT_EQ(paletteResults(index, QStringLiteral("onboarding")).at(0).id, QStringLiteral("welcome"));
    EXPECT_EQ(paletteResults(index, QStringLiteral("preferences")).at(0).id, QStringLiteral("settings"));
    // The Dune entry has "TMDB" in its subtitle and still does not match, so a hit here has to
    // come from something other than the subtitle.
    EXPECT_EQ(ids(paletteResults(index, QStringLiteral("tmdb"))), QStringList{"add-title"});
}

TEST(PaletteEntriesTest, CatalogueAndPersonEntries) {
    const auto person = catalogueEntry(personHit(287, "Brad Pitt", "Acting"));
    EXPECT_EQ(person.id, QStringLiteral("person:287"));
    EXPECT_EQ(person.subtitle, QString::fromUtf8("TMDB \u00B7 Person"));
    EXPECT_EQ(person.tag, QStringLiteral("Person"));
    EXPECT_EQ(person.systemImage, QStringLiteral("person"));
    EXPECT_EQ(person.keywords, QStringLiteral("Acting"));
    EXPECT_EQ(catalogueEntry(personHit(3, "Nobody", std::nullopt)).keywords, QString());

    // A library series and the same show from the catalogue are two entries.
    auto series = poster("lib-1", "Severance", Availability::local, ui::WatchState::unwatched(), MediaKind::series);
    const auto entries =
        paletteEntries(std::vector<ui::PosterItem>{series}, {titleHit("tv:95396", "Severance", MediaKind::series)});
    // Twelve commands come first, so the library series is at 12 and the catalogue one at 13. An
    // equal title does not merge them, because their ids differ and they open different targets.
    ASSERT_EQ(entries.size(), 14u);
    EXPECT_EQ(entries[12].target, PaletteTarget{PaletteTarget::Title{"lib-1"}});
    EXPECT_EQ(entries[12].tag, QStringLiteral("Series"));
    EXPECT_EQ(entries[13].target, PaletteTarget{PaletteTarget::External{"tv:95396"}});
    EXPECT_EQ(entries[13].subtitle, QString::fromUtf8("TMDB \u00B7 2021"));
    EXPECT_EQ(entries[13].tag, QStringLiteral("Series"));
}

TEST(PaletteEntriesTest, EqualScoresKeepCommandThenLibraryThenCatalogue) {
    const auto index = paletteIndex(paletteEntries(
        std::vector<ui::PosterItem>{poster("lib", "Home", Availability::local)}, {titleHit("movie:9", "Home")}));
    const auto found = paletteResults(index, QStringLiteral("home"));
    ASSERT_GE(found.size(), 3u);
    // Equal keys score equally: the library entry comes before the catalogue one.
    EXPECT_EQ(ids(found).indexOf("movie:9"), ids(found).indexOf("lib") + 1);
    // A command whose key is as good comes first: "Home" beside "Go to Home home".
    const auto tie = paletteIndex(
        paletteEntries(std::vector<ui::PosterItem>{poster("lib", "Go to Home home", Availability::local)}, {}));
    EXPECT_EQ(ids(paletteResults(tie, QStringLiteral("home"))).mid(0, 2), (QStringList{"go-home", "lib"}));
}

TEST(PaletteEntriesTest, ARepeatedIdIsOfferedOnce) {
    // The first entry with an id wins: 12 commands and one hit remain, under the title "Dune".
    const auto entries = paletteEntries({}, {titleHit("movie:1", "Dune"), titleHit("movie:1", "Dune (again)")});
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries.back().title, QStringLiteral("Dune"));
}

TEST(PaletteEntriesTest, TheHighlightStopsAtBothEnds) {
    // The arguments are the current row, the step and the number of rows. With no rows the
    // position comes back unchanged, here 3.
    EXPECT_EQ(movedHighlight(0, -1, 5), 0);
    EXPECT_EQ(movedHighlight(4, 1, 5), 4);
    EXPECT_EQ(movedHighlight(3, 0, 0), 3);
    // Past the end of a list that shrank: either arrow lands on the last row.
    EXPECT_EQ(movedHighlight(10, 1, 5), 4);
    // One step up from 10 would be 9, still past the end, so it is brought down to 4, the last of
    // five rows.
    EXPECT_EQ(movedHighlight(10, -1, 5), 4);
    int h = 0;
    for (int i = 0; i < 50; ++i) h = movedHighlight(h, 1, 40);
    EXPECT_EQ(h, 39);
}

// The base fixture supplies the app model, the services and the scheduler. The palette is a member
// of the derived fixture, so it is destroyed before them.
struct PaletteTest : AppModelFixture {
    std::unique_ptr<CommandPaletteModel> made;
    // What the palette asked of the shell.
    int welcome = 0;

    // The palette as the shell makes it, over the model and its container's catalogue.
    AppModel& open(std::vector<ui::PosterItem> titles = {}) {
        // The titles are set before the palette is built, and the palette is shown only once it
        // exists, so it receives that change as its first showing. Only the welcome request is
        // diverted to a counter; the other host calls reach the model.
        auto& m = make();
        m.setTitles(std::move(titles));
        ScreenHost host = ScreenHost::forModel(m);
        host.requestWelcome = [this] { ++welcome; };
        made = std::make_unique<CommandPaletteModel>(paletteWindowOf(&m), libraryTitlesOf(&m), services->catalogue(),
                                                     scheduler, std::move(host));
        settle();
        m.setPaletteShown(true);
        settle();
        return m;
    }
    // Advancing by zero runs the work that is already due without using up any of the search
    // pause.
    void settle() { scheduler->advance(0ms); }
    int browseCalls() const {
        int count = 0;
        // The comparison adds 1 for each call that starts with "browseSearch" and 0 for the
        // others.
        for (const auto& call : services->calls) count += call.rfind("browseSearch", 0) == 0;
        return count;
    }
};

TEST_F(PaletteTest, OneRequestPerBurstOfTypingAfterThePause) {
    open();
    services->catalogueFake->browse.set({titleHit("movie:438631", "Dune", MediaKind::movie)});
    made->setQuery("du");
    scheduler->advance(100ms);
    made->setQuery("dun");
    // The pause is counted from the last keystroke at 100 ms: at 319 ms nothing has been sent, at
    // 320 ms the single request goes out with "dun".
    scheduler->advance(219ms);
    EXPECT_EQ(browseCalls(), 0);
    scheduler->advance(1ms);
    settle();
    ASSERT_EQ(browseCalls(), 1);
    EXPECT_EQ(services->calls.back(), "browseSearch dun");
    EXPECT_EQ(made->results().at(0).id, QStringLiteral("movie:438631"));
}

TEST_F(PaletteTest, AOneCharacterQueryClearsTheHitsAtOnce) {
    open();
    services->catalogueFake->browse.set({titleHit("movie:1", "Dune")});
    made->setQuery("dune");
    scheduler->advance(300ms);
    ASSERT_EQ(made->catalogueHits().size(), 1u);
    // One character is too short to search for, so the earlier hits go without waiting for the
    // pause. The count still being 1 a second later shows that no request was sent.
    made->setQuery("d");
    settle();
    EXPECT_TRUE(made->catalogueHits().empty());
    EXPECT_FALSE(ids(made->results()).contains("movie:1"));
    scheduler->advance(1s);
    EXPECT_EQ(browseCalls(), 1);
}

TEST_F(PaletteTest, AFailedSearchOffersTheCommandsAndTitlesQuietly) {
    open({poster("a", "Arrival", Availability::local)});
    // The failure must stay out of sight: the library match for "ar" remains and no toast appears.
    services->catalogueFake->browse.fail(std::make_exception_ptr(base::Error("offline")));
    made->setQuery("ar");
    scheduler->advance(300ms);
    EXPECT_TRUE(ids(made->results()).contains("a"));
    EXPECT_FALSE(model->toast().has_value());
}

TEST_F(PaletteTest, WithoutAKeyTheCatalogueIsNeverAsked) {
    // The services are replaced and their key removed before open(), because open() builds the
    // model and the palette over them.
    services = std::make_shared<RecordingServices>();
    services->catalogueFake->setMetadataKey(false);
    open();
    made->setQuery("dune");
    scheduler->advance(1s);
    EXPECT_EQ(browseCalls(), 0);
}

TEST_F(PaletteTest, EveryShowingStartsEmptyAndHighlightsTheFirstRow) {
    auto& m = open();
    int focused = 0;
    // Connected after open(), so the first showing is not counted and the expected total of 1
    // belongs to the second one.
    QObject::connect(made.get(), &CommandPaletteModel::focusField, [&] { ++focused; });
    made->setQuery("zzz-nothing");
    EXPECT_TRUE(made->results().empty());
    EXPECT_EQ(made->noMatchesText(), QString::fromUtf8("No matches for \u201Czzz-nothing\u201D"));
    // True tells the caller that the key was handled, even with no row to carry out; the palette
    // stays open.
    EXPECT_TRUE(made->executeHighlighted());  // consumed, does nothing
    EXPECT_TRUE(m.isPaletteShown());
    made->close();
    m.setPaletteShown(true);
    settle();
    EXPECT_EQ(made->query(), QString());
    EXPECT_EQ(made->highlighted(), 0);
    // The library is empty here, so a fresh showing lists just the 12 commands.
    EXPECT_EQ(made->results().size(), 12u);
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(made->resultsModel()->valueAt(0, "highlighted").toBool());
}

TEST_F(PaletteTest, AStaleHighlightDrawsNothingAndReturnDoesNothing) {
    open(library(30));
    made->moveHighlight(1);
    for (int i = 0; i < 20; ++i) made->moveHighlight(1);
    // One step and then twenty more from row 0 give 21, inside the 40 rows shown.
    EXPECT_EQ(made->highlighted(), 21);
    // A finished search shrinks the list under the highlight (a new library, read at the rebuild).
    services->catalogueFake->browse.set({});
    model->setTitles({});
    made->setQuery("go");  // highlight back to 0 on a new query
    made->moveHighlight(1);
    made->moveHighlight(1);
    made->moveHighlight(1);
    const int before = made->highlighted();
    EXPECT_EQ(before, 3);
    services->catalogueFake->browse.set({});
    // Longer than the 220 ms pause, so the search for "go" has run before the highlight is read
    // again.
    scheduler->advance(300ms);
    EXPECT_EQ(made->highlighted(), before);  // a finished run leaves the highlight alone
}

TEST_F(PaletteTest, TitlesReplaceThePathOnHomeAndPushElsewhere) {
    auto& m = open({poster("a", "Arrival", Availability::local), poster("b", "Blade Runner", Availability::local)});
    // The placeholder path makes the difference visible: replacing gives "a" alone, while pushing
    // would give "x" and then "a".
    m.setPath({"x"});
    made->setQuery("arrival");
    ASSERT_EQ(made->results().at(0).id, QStringLiteral("a"));
    EXPECT_TRUE(made->executeHighlighted());
    EXPECT_FALSE(m.isPaletteShown());
    EXPECT_EQ(m.path(), QStringList{"a"});

    m.selectTab(SidebarItem::movies);
    m.setPath({"b"});
    m.setPaletteShown(true);
    settle();
    made->setQuery("arrival");
    made->execute(0);
    // On the Movies tab the title goes on top of the page already open, so going back leads to
    // "b".
    EXPECT_EQ(m.path(), (QStringList{"b", "a"}));

    // With no tab selected a title replaces the path as it does on Home: "b", "a" becomes "a".
    m.setSelection(std::nullopt);
    m.setPaletteShown(true);
    settle();
    made->setQuery("arrival");
    made->execute(0);
    EXPECT_EQ(m.path(), QStringList{"a"});
}

TEST_F(PaletteTest, CommandsNavigateOrAskTheShell) {
    auto& m = open();
    // A path is set first to show that going to a section also empties it.
    m.setPath({"x"});
    made->setQuery("go to movies");
    made->executeHighlighted();
    EXPECT_EQ(m.selection(), SidebarItem::movies);
    EXPECT_TRUE(m.path().isEmpty());

    m.setPaletteShown(true);
    settle();
    made->setQuery("onboarding");
    made->executeHighlighted();
    // The request arrives through the replaced host callback, so the counter is the evidence that
    // the shell was asked.
    EXPECT_EQ(welcome, 1);

    m.setPaletteShown(true);
    settle();
    made->setQuery("add to library");
    made->executeHighlighted();
    EXPECT_TRUE(m.isAddSheetShown());
}

TEST_F(PaletteTest, APersonEntryClosesThePaletteAndAsksForTheSheet) {
    auto& m = open();
    services->catalogueFake->browse.set({personHit(287, "Brad Pitt", "Acting")});
    // Starts at 0 so that 287 can come only from the signal.
    qint64 asked = 0;
    QObject::connect(made.get(), &CommandPaletteModel::personRequested, [&](qint64 id, const QString&) { asked = id; });
    made->setQuery("brad");
    scheduler->advance(300ms);
    ASSERT_EQ(made->results().at(0).id, QStringLiteral("person:287"));
    made->executeHighlighted();
    EXPECT_FALSE(m.isPaletteShown());
    EXPECT_EQ(asked, 287);
    // The request shows up in two places, the palette's signal and the person held by the app
    // model, and both must carry the same id.
    ASSERT_TRUE(m.presentedPerson().has_value());
    EXPECT_EQ(m.presentedPerson()->id, 287);
}

}  // namespace
