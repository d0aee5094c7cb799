// The add-title sheet on virtual time over a scripted catalogue: the content states, the debounce,
// the highlight and Return, one addition at a time, "In Library" and the failures it shows.
#include <gtest/gtest.h>

#include "app/overlays/addtitle/AddTitleSheetModel.hpp"
#include "base/Error.hpp"
#include "core/library/LibraryError.hpp"
#include "core/metadata/MetadataError.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::AddSheetContent;
using app::AddTitleSheetModel;
using app::CatalogueResult;

namespace {

// Steps the add-title sheet model through a scripted catalogue on a virtual clock, so the search
// pause and a slow addition are advanced by hand instead of waited for. The rules for the content
// state and the highlight are plain functions and are checked directly; the other tests build the
// sheet with make(), whose host callbacks record toasts and navigation. A typical test scripts the
// catalogue's answer, types, advances 300 ms, then reads the rows, the content or the recorded
// calls. The answer has to be scripted before the clock reaches the search.
CatalogueResult hit(core::TitleKind kind, std::int64_t id, std::string title) {
    return CatalogueResult{.kind = kind, .tmdbID = id, .title = std::move(title)};
}

// The kinds are mixed because a row's id joins kind and number: the second hit is "series-2", not
// "movie-2".
const std::vector<CatalogueResult> kThree{hit(core::TitleKind::movie, 1, "One"), hit(core::TitleKind::series, 2, "Two"),
                                          hit(core::TitleKind::movie, 3, "Three")};

struct AddSheetTest : ::testing::Test {
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::ScriptedCatalogueServices> catalogue =
        std::make_shared<test::ScriptedCatalogueServices>(scheduler);
    std::vector<app::Toast> toasts;
    std::vector<std::string> navigation;
    std::unique_ptr<AddTitleSheetModel> sheet;

    // The sheet goes first, then the main context is drained, so work still queued there runs
    // while the scheduler, the catalogue and the recording vectors exist.
    ~AddSheetTest() override {
        sheet.reset();
        ui::MainContext::drain();
    }

    // The callbacks capture the fixture and append to its vectors, so the order of entries in
    // navigation is the order of the calls. Calling it again replaces the earlier sheet but keeps
    // what was recorded.
    AddTitleSheetModel& make(bool withCatalogue = true) {
        app::ScreenHost host{
            .showToast = [this](app::Toast toast, double) { toasts.push_back(std::move(toast)); },
            .selectTab =
                [this](app::SidebarItem item) { navigation.push_back("tab " + app::rawValue(item).toStdString()); },
            .openTitle = [this](const QString& id) { navigation.push_back("open " + id.toStdString()); },
            .closePages = {},
            .dismiss = [this] { navigation.emplace_back("dismiss"); },
            .addTitle = {},
            .presentPerson = {},
            .reveal = {},
            .openExternal = {},
            .openSettings = [this](const QString& pane) { navigation.push_back("settings " + pane.toStdString()); },
            .requestWelcome = {},
            .openGallery = {},
        };
        sheet = std::make_unique<AddTitleSheetModel>(withCatalogue ? catalogue : nullptr, scheduler, std::move(host));
        sheet->appear();
        settle();
        return *sheet;
    }
    void settle() { scheduler->runDue(); }
    // Runs only what is due now and moves no time, so a search for the new text is still waiting
    // when this returns; the test must advance the clock to send it.
    void type(const QString& text) {
        sheet->setQuery(text);
        settle();
    }
    std::vector<std::string> searches() const {
        std::vector<std::string> found;
        for (const auto& call : catalogue->calls) {
            // Finding the name at position 0 is a prefix test, which leaves out other recorded
            // calls such as "addToLibrary series-2 Best".
            if (call.rfind("catalogueSearch", 0) == 0) found.push_back(call);
        }
        return found;
    }
};

TEST(AddSheetRules, TheContentShowsTheFirstStateThatHolds) {
    using State = AddSheetContent::State;
    // Each call also satisfies a later state, which fixes the order: a missing key outranks an
    // error, an error outranks the rest, and blank text gives the prompt whatever the flags say.
    EXPECT_EQ(app::addSheetContent(false, QString("x"), "q", true, true).state, State::noKey);
    EXPECT_EQ(app::addSheetContent(true, QString("Offline."), "q", true, false).state, State::failed);
    EXPECT_EQ(app::addSheetContent(true, std::nullopt, " \t ", true, false).state, State::prompt);
    EXPECT_EQ(app::addSheetContent(true, std::nullopt, "q", false, true).state, State::results);
    const AddSheetContent none = app::addSheetContent(true, std::nullopt, " dune ", false, false);
    EXPECT_EQ(none.state, State::noResults);
    // The title quotes the text as typed, outer spaces included, although the request itself is
    // sent trimmed.
    EXPECT_EQ(none.title, QString::fromUtf8("No results for \u201C dune \u201D"));
    EXPECT_EQ(app::addSheetContent(false, std::nullopt, "", false, false).actionTitle, "Open Settings");
}

TEST(AddSheetRules, TheHighlightMovesWithoutWrapping) {
    // With nothing highlighted, down enters at the first row and up at the last. From a
    // highlighted row the move stops at the ends, and an empty list yields no highlight.
    EXPECT_EQ(app::movedSelection(kThree, std::nullopt, 1), "movie-1");
    EXPECT_EQ(app::movedSelection(kThree, std::nullopt, -1), "movie-3");
    EXPECT_EQ(app::movedSelection(kThree, QString("movie-3"), 1), "movie-3");
    EXPECT_EQ(app::movedSelection(kThree, QString("movie-1"), -1), "movie-1");
    EXPECT_EQ(app::movedSelection(kThree, QString("movie-1"), 1), "series-2");
    EXPECT_EQ(app::movedSelection({}, std::nullopt, 1), std::nullopt);
}

TEST_F(AddSheetTest, KeystrokesWithinTheDebounceSendOneSearchForTheFinalText) {
    make();
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::prompt);
    catalogue->search.set(kThree);
    type("d");
    scheduler->advance(200ms);
    type("du");
    scheduler->advance(200ms);
    type("dune ");
    // The last text is typed at 400 ms, so nothing is sent at 699 ms and the search goes at 700
    // ms. A pause that did not restart with each keystroke would have sent "d" at 300 ms.
    scheduler->advance(299ms);
    EXPECT_TRUE(searches().empty());
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::noResults);
    scheduler->advance(1ms);
    EXPECT_EQ(searches(), std::vector<std::string>{"catalogueSearch dune"});
    EXPECT_EQ(sheet->results().size(), 3u);
    EXPECT_EQ(sheet->selection(), "movie-1");
    EXPECT_EQ(sheet->resultsModel()->count(), 3);
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::results);

    // Spaces only: the prompt, and the list goes.
    type("   ");
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::prompt);
    EXPECT_TRUE(sheet->results().empty());
}

TEST_F(AddSheetTest, ReturnAddsTheHighlightedRowWithThePickedPreset) {
    make();
    catalogue->search.set(kThree);
    type("t");
    scheduler->advance(300ms);
    EXPECT_TRUE(sheet->moveSelection(1));
    EXPECT_EQ(sheet->selection(), "series-2");
    sheet->setPresetIndex(2);  // Best
    core::Title added =
        core::Title::make({.id = base::Uuid::random(), .kind = core::TitleKind::series, .title = "Two"});
    // The one-second delay keeps the addition running after submit(), which is what lets the test
    // look at adding() and try a second add in between.
    catalogue->add.queue(added, 1s);
    sheet->submit();
    settle();
    EXPECT_EQ(sheet->adding(), "series-2");
    // The preset is remembered as soon as the addition starts, before its result is known.
    EXPECT_EQ(catalogue->rememberedPresets, std::vector<std::string>{"Best"});
    // A second click while one runs does nothing.
    sheet->add("movie-3");
    scheduler->advance(1s);
    // The last call is still the one for series-2, so the add of movie-3 was dropped rather than
    // queued behind it.
    EXPECT_EQ(catalogue->calls.back(), "addToLibrary series-2 Best");
    EXPECT_EQ(sheet->adding(), std::nullopt);
    // The row takes the new title's id in place, without another search; that id is what makes the
    // next Return do nothing.
    EXPECT_EQ(sheet->results()[1].existing, added.id);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Added Two");
    EXPECT_EQ(toasts[0].detail, "Press Play to start watching.");
    EXPECT_EQ(toasts[0].actionTitle, "Show");
    // Return on a row already in the library does nothing.
    const auto calls = catalogue->calls.size();
    sheet->submit();
    settle();
    EXPECT_EQ(catalogue->calls.size(), calls);
    toasts[0].action();
    // The sheet is dismissed before the tab changes and the title opens. A series leads to the
    // "tv" tab, and the id is passed in upper case.
    EXPECT_EQ(navigation, (std::vector<std::string>{"dismiss", "tab tv", "open " + added.id.upperText()}));
}

// A row is read by its title, its year when known and its kind; the picker shows the chosen preset.
TEST_F(AddSheetTest, RowsAreSpokenWithTheirYearAndKindAndThePickerNamesThePreset) {
    make();
    std::vector<CatalogueResult> hits = kThree;
    hits[0].year = 1999;
    catalogue->search.set(hits);
    type("o");
    scheduler->advance(300ms);
    EXPECT_EQ(sheet->resultsModel()->valueAt(0, "spokenName"), "One, 1999, Movie");
    EXPECT_EQ(sheet->resultsModel()->valueAt(1, "spokenName"), "Two, Series");
    sheet->setPresetIndex(0);
    EXPECT_EQ(sheet->presetLabel(), "Quality: " + sheet->presetNames().at(0));
}

TEST_F(AddSheetTest, ATitleAlreadyThereTurnsInLibraryAndAFailureIsShownUntilTheTextChanges) {
    make();
    catalogue->search.set(kThree);
    type("o");
    scheduler->advance(300ms);
    const base::Uuid existing = base::Uuid::random();
    // The error carries the id of the title already there, so the model marks the row with it and
    // shows neither a toast nor a failure.
    catalogue->add.queueFailure(std::make_exception_ptr(core::LibraryError::alreadyInLibrary(existing)));
    sheet->add("movie-1");
    settle();
    EXPECT_EQ(sheet->results()[0].existing, existing);
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(sheet->resultsModel()->valueAt(0, "trailing"), "inLibrary");

    catalogue->add.queueFailure(std::make_exception_ptr(base::Error("Couldn't reach https://x/?api_key=hunter2 now.")));
    sheet->add("movie-3");
    settle();
    // The rows are still present, but a failure outranks them in the content.
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::failed);
    EXPECT_EQ(sheet->content().message.contains("hunter2"), false);
    // An exception that is not one of the app's own errors has its text replaced by a general
    // sentence.
    catalogue->add.queueFailure(std::make_exception_ptr(std::runtime_error("no sentence")));
    sheet->add("movie-3");
    settle();
    EXPECT_EQ(sheet->content().message, "Couldn't add that title. Try again.");
    type("on");
    // No time has passed since typing, so these are the rows of the search for "o"; the new text
    // clears the failure at once, before its own search is sent.
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::results);
}

TEST_F(AddSheetTest, SearchFailuresShowTheirSentenceOrTheConnectionOne) {
    make();
    catalogue->search.queueFailure(std::make_exception_ptr(core::MetadataError::invalidAPIKey()));
    type("x");
    scheduler->advance(300ms);
    EXPECT_EQ(sheet->content().message, "TMDB rejected your API key. Check the key in Settings and try again.");
    EXPECT_FALSE(sheet->isSearching());
    catalogue->search.queueFailure(std::make_exception_ptr(std::runtime_error("socket")));
    // The changed text starts a new search; this time a plain exception yields the connection
    // sentence, not the one used for a failed addition.
    type("xy");
    scheduler->advance(300ms);
    EXPECT_EQ(sheet->content().message, "TMDB couldn't be reached. Check your connection and try again.");
}

TEST_F(AddSheetTest, WithoutAKeyTheSheetAsksForOneAndOpensTheSettings) {
    // Set before make(), so the sheet has no key from its first appearance.
    catalogue->setMetadataKey(false);
    make();
    type("dune");
    scheduler->advance(1s);
    EXPECT_TRUE(searches().empty());
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::noKey);
    sheet->openMetadataSettings();
    EXPECT_EQ(navigation, (std::vector<std::string>{"dismiss", "settings metadata"}));

    // A null catalogue leads to the same state as a catalogue without a key.
    make(false);
    EXPECT_EQ(sheet->content().state, AddSheetContent::State::noKey);
}

}  // namespace
