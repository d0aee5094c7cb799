// The library page: the filters (Unwatched leaves unaired titles out), the sorts (no year last,
// stable), a query bypassing the sort, the selection repair that closes the preview, the contents
// and their texts, the preview's facts line, and the recompute on a worker thread.
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <QSignalSpy>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "app/model/AppModelFaces.hpp"
#include "app/model/AppModelFixture.hpp"
#include "app/model/RealLibrary.hpp"
#include "app/screens/home/HomeScreenModel.hpp"
#include "app/screens/library/LibraryScreenModel.hpp"
#include "base/SettingKeys.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;
using ui::MediaKind;
using ui::WatchState;

namespace {

// Tests the library page at two levels. The LibraryRules tests call the catalogue, the selection
// repair and the facts line directly, on titles that titled() fills with defaults, so a test names
// only what it varies. The LibraryTest tests drive LibraryScreenModel over an AppModel: a change
// of kind, query, filter, sort or title list starts a recompute whose result comes back later.
// They therefore call shown() after such a change and before reading visible(), the selection or
// the content.
ui::PosterItem titled(const QString& id, const QString& title, std::int64_t year = 0, int addedDay = 1,
                      Availability availability = Availability::local, WatchState watch = WatchState::unwatched(),
                      MediaKind kind = MediaKind::movie) {
    return ui::PosterItem({.id = id,
                           .kind = kind,
                           .title = title,
                           .year = year,
                           .addedAt = QDateTime(QDate(2024, 1, addedDay), QTime(12, 0), Qt::UTC),
                           .watch = watch,
                           .availability = availability});
}

QStringList ids(const std::vector<ui::PosterItem>& items) {
    QStringList list;
    for (const auto& item : items) list << item.id;
    return list;
}

// The catalogue answers with positions in titles(), not with titles, so each position is looked up
// again to give ids in the order shown.
QStringList visibleIds(const LibraryCatalogue& catalogue, MediaKind kind, const QString& query, LibraryFilter filter,
                       LibrarySort sort) {
    QStringList list;
    for (const std::size_t i : catalogue.visible(kind, query, filter, sort)) list << catalogue.titles()[i].id;
    return list;
}

struct LibraryTest : AppModelFixture {
    // Null until show() has run, so page() and shown(), which dereference it, may only be called
    // after show() or open().
    std::unique_ptr<LibraryScreenModel> made;

    // The page as the shell makes it, over the model.
    LibraryScreenModel& show(AppModel& m) {
        made = std::make_unique<LibraryScreenModel>(libraryTitlesOf(&m), m.preferences(), ScreenHost::forModel(m));
        return *made;
    }
    LibraryScreenModel& page() { return *made; }

    // The titles are set before the page is made and the kind after it, and the first result is
    // waited for. A test that starts with open() can read the grid at once.
    LibraryScreenModel& open(MediaKind kind, std::vector<ui::PosterItem> titles) {
        auto& m = make(false);
        m.setTitles(std::move(titles));
        show(m);
        page().setKind(kind);
        shown();
        return page();
    }

    // Waits for the latest recompute's result to reach the page().
    void shown() {
        // ASSERT_TRUE returns from shown() alone when the wait fails; the calling test goes on and
        // reports its own mismatches too.
        ASSERT_TRUE(pumpUntil([&] { return !page().isRecomputing(); }));
    }
};

}  // namespace

// Six movies, one for each availability, and one series. They share the same day added, so the
// "added" sort leaves them in list order and each expected list shows only what the filter did.
TEST(LibraryRules, FiltersFollowWatchAndAvailability) {
    const auto inProgress = WatchState::inProgress(0);
    const LibraryCatalogue catalogue({
        titled("local-unwatched", "A", 0, 1, Availability::local),
        titled("unaired", "B", 0, 1, Availability::unaired),
        titled("missing", "C", 0, 1, Availability::missing),
        titled("queued", "D", 0, 1, Availability::queued, WatchState::watched()),
        titled("importing", "E", 0, 1, Availability::importing, inProgress),
        titled("downloading", "F", 0, 1, Availability::downloading, WatchState::inProgress(0.5)),
        titled("series", "G", 0, 1, Availability::missing, WatchState::unwatched(), MediaKind::series),
    });
    const auto shown = [&](LibraryFilter filter) {
        return visibleIds(catalogue, MediaKind::movie, "", filter, LibrarySort::added);
    };
    // Six of the seven titles: the series is left out by its kind even when the filter lets
    // everything through.
    EXPECT_EQ(shown(LibraryFilter::all).size(), 6);
    // A missing title still counts as unwatched, while an unaired one does not, although both
    // carry the unwatched state.
    EXPECT_EQ(shown(LibraryFilter::unwatched), (QStringList{"local-unwatched", "missing"}));
    // "importing" is in progress with a value of 0, so the filter goes by the watch state itself
    // and not by a position above zero.
    EXPECT_EQ(shown(LibraryFilter::inProgress), (QStringList{"importing", "downloading"}));
    EXPECT_EQ(shown(LibraryFilter::watched), (QStringList{"queued"}));
    // This filter also takes queued and importing titles, and it ignores the watch state: "queued"
    // is marked watched and still appears.
    EXPECT_EQ(shown(LibraryFilter::downloading), (QStringList{"queued", "importing", "downloading"}));
    EXPECT_EQ(shown(LibraryFilter::notDownloaded), (QStringList{"unaired", "missing"}));
    EXPECT_EQ(visibleIds(catalogue, MediaKind::series, "", LibraryFilter::all, LibrarySort::title),
              (QStringList{"series"}));
}

// The list order is b, a, c, d, e, and each sort has a tie in it, so an unstable sort would show
// up as a swapped pair.
TEST(LibraryRules, SortsAreStableWithNoYearLast) {
    const LibraryCatalogue catalogue({
        titled("b", "beta", 2001, 3),
        titled("a", "Alpha", 0, 5),
        titled("c", "Éclair", 2019, 1),
        titled("d", "alpha", 2019, 5),
        titled("e", "Zulu", 0, 2),
    });
    const auto sorted = [&](LibrarySort sort) {
        return visibleIds(catalogue, MediaKind::movie, "", LibraryFilter::all, sort);
    };
    // "Alpha" and "alpha" tie because case is ignored, and a stays before d as in the list.
    // "Éclair" sorts as if it had a plain E, between "beta" and "Zulu", rather than after Z.
    EXPECT_EQ(sorted(LibrarySort::title), (QStringList{"a", "d", "b", "c", "e"}));
    // Newest year first: c and d tie at 2019 and keep their list order, then b at 2001. A year of
    // 0 means no year, so a and e come last, again in list order.
    EXPECT_EQ(sorted(LibrarySort::year), (QStringList{"c", "d", "b", "a", "e"}));
    // Latest day first: a and d share day 5, then b on day 3, e on day 2 and c on day 1.
    EXPECT_EQ(sorted(LibrarySort::added), (QStringList{"a", "d", "b", "e", "c"}));
}

TEST(LibraryRules, AQueryGivesMatchOrderAndSpacesCountAsAQuery) {
    const LibraryCatalogue catalogue({
        titled("1", "The Matrix", 1999),
        titled("2", "Mad Max", 2015),
        titled("3", "Matrix", 2003),
        titled("4", "Amélie", 2001),
    });
    EXPECT_EQ(visibleIds(catalogue, MediaKind::movie, "matrix", LibraryFilter::all, LibrarySort::year).first(), "3");
    EXPECT_FALSE(
        visibleIds(catalogue, MediaKind::movie, "matrix", LibraryFilter::all, LibrarySort::year).contains("2"));
    // Three spaces match every title and still switch the sort off: the result is the list order
    // 1, 2, 3, 4, where the year sort would have given 2, 3, 4, 1.
    EXPECT_EQ(visibleIds(catalogue, MediaKind::movie, "   ", LibraryFilter::all, LibrarySort::year),
              (QStringList{"1", "2", "3", "4"}));
    // Matching ignores diacritics, so a plain "amelie" finds "Amélie".
    EXPECT_EQ(visibleIds(catalogue, MediaKind::movie, "amelie", LibraryFilter::all, LibrarySort::title),
              (QStringList{"4"}));
}

// A selection is an id with a flag for the open preview. The flag survives only with an id that is
// still visible: b keeps both, x falls back to a with the preview closed, and an empty list leaves
// no selection at all.
TEST(LibraryRules, SelectionRepairKeepsAVisibleTitleElseTakesTheFirst) {
    const std::vector<QString> visible{"a", "b"};
    EXPECT_EQ(repairLibrarySelection(visible, {QString("b"), true}), (LibrarySelection{QString("b"), true}));
    EXPECT_EQ(repairLibrarySelection(visible, {QString("x"), true}), (LibrarySelection{QString("a"), false}));
    EXPECT_EQ(repairLibrarySelection(visible, {std::nullopt, false}), (LibrarySelection{QString("a"), false}));
    EXPECT_EQ(repairLibrarySelection({}, {QString("x"), true}), (LibrarySelection{std::nullopt, false}));
}

// Parts are joined with two spaces on each side of the dot, while the dot inside the first
// argument keeps its single spaces. An empty facts text or genre adds no separator, so the line
// never starts with a stray dot.
TEST(LibraryRules, ThePreviewLineDropsEmptyParts) {
    EXPECT_EQ(previewFactsLine("2019 · 2h 12m", {"Drama", "Crime"}), QString("2019 · 2h 12m  ·  Drama  ·  Crime"));
    EXPECT_EQ(previewFactsLine("", {"Drama", "Crime"}), QString("Drama  ·  Crime"));
    EXPECT_EQ(previewFactsLine("Season 2", {}), QString("Season 2"));
    EXPECT_EQ(previewFactsLine("", {"", "Drama"}), QString("Drama"));
    EXPECT_EQ(previewFactsLine("", {}), QString());
}

TEST_F(LibraryTest, ContentStatesAndTheirTexts) {
    auto& m = make(false);
    show(m);
    page().setKind(MediaKind::movie);
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Loading);

    // Only series in the library: no matches on Movies, not "No movies yet".
    m.setTitles({titled("s", "Show", 0, 1, Availability::local, WatchState::unwatched(), MediaKind::series)});
    shown();
    // The model has not been started here, yet a library with titles in it no longer counts as
    // loading; only this page's kind is without a match.
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::NoMatches);
    EXPECT_EQ(page().emptyState().title, QString("No matches"));
    EXPECT_EQ(page().emptyState().tips,
              QStringList{"Press Ctrl+K to search everything, including titles you haven't added yet."});
    EXPECT_EQ(page().windowSubtitle(), QString("0 titles"));

    m.setTitles({});
    shown();
    // An empty title list proves nothing before the first load, so the page goes back to its
    // placeholders. Only after start() has read the library does the same empty list mean an empty
    // library.
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Loading);
    run(m.start());
    shown();
    EXPECT_TRUE(m.hasLoaded());
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::EmptyLibrary);
    EXPECT_EQ(page().emptyState().title, QString("No movies yet"));
    EXPECT_EQ(page().emptyState().tips, QStringList{"Press Ctrl+N to search for a title."});
    page().addToLibrary();
    EXPECT_TRUE(m.isAddSheetShown());
}

// A library database that cannot be read is not an empty library: long after the start-up notice
// has gone, Movies, TV Shows and Home still say why nothing shows, and invite no one to add titles.
TEST_F(LibraryTest, AnUnreadableLibraryDatabaseStaysOnScreenInsteadOfTheEmptyLibrary) {
    const std::filesystem::path file = folder.path() / "pellora.sqlite";
    // SQLite's 16-byte header, its closing NUL included, then a page of nonsense.
    std::ofstream(file, std::ios::binary) << std::string("SQLite format 3") + '\0' + std::string(4080, '\x5a');
    auto library =
        std::make_shared<RealLibrary>(core::AppDatabase::openingOnDisk(file), std::shared_ptr<StreamedDownloads>(),
                                      RealLibrary::MetadataClient{}, scheduler);
    // Replaces the fixture's model with one over a real library on the damaged file, so the
    // failure travels the whole way from SQLite to the screens.
    model = std::make_unique<AppModel>(library, nullptr, environment());
    show(*model);
    page().setKind(MediaKind::movie);
    LibraryScreenModel shows(libraryTitlesOf(model.get()), model->preferences(), ScreenHost::forModel(*model));
    shows.setKind(MediaKind::series);
    HomeScreenModel home(libraryTitlesOf(model.get()), homeShelvesOf(model.get()), ScreenHost::forModel(*model));
    home.setActive(true);

    auto started = spawn(model->start());
    // The start-up, the home shelves and the recomputes of both library pages end independently,
    // so all of them are awaited before any screen is read.
    ASSERT_TRUE(pumpUntil([&] {
        settle();
        return started.isDone() && model->didLoadHomeShelves() && !page().isRecomputing() && !shows.isRecomputing();
    }));
    // Virtual time moves on by a minute, so anything shown only for a while at start-up has had
    // time to go. What the screens say afterwards has to come from the model's lasting failure
    // text.
    scheduler->advance(std::chrono::seconds(60));
    // A failed read still counts as loaded; the failure text is what tells it apart from an empty
    // library.
    ASSERT_TRUE(model->hasLoaded());
    const QString sentence("Pellora's library database is damaged and can't be read.");
    EXPECT_EQ(model->libraryFailure(), sentence);
    // One state on the three screens: the heading, why, the warning symbol, no tip and no button.
    const ui::EmptyStateValue unreadable{
        .title = "Couldn't open your library", .message = sentence, .symbol = "exclamationmark.triangle"};
    for (const LibraryScreenModel* screen : {&page(), &shows}) {
        EXPECT_EQ(screen->content(), LibraryScreenModel::Content::Unreadable) << screen->windowTitle().toStdString();
        EXPECT_EQ(screen->emptyState(), unreadable) << screen->windowTitle().toStdString();
    }
    EXPECT_EQ(home.content(), HomeScreenModel::Content::Unreadable);
    EXPECT_EQ(home.emptyState(), unreadable);
}

TEST_F(LibraryTest, RecomputeFollowsInputsAndRepairsTheSelection) {
    open(MediaKind::movie,
         {titled("a", "Alpha", 2001), titled("b", "Beta", 2010, 1, Availability::missing, WatchState::watched()),
          titled("c", "Gamma", 0, 1, Availability::unaired)});
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Grid);
    EXPECT_EQ(ids(page().visible()), (QStringList{"a", "b", "c"}));
    // Nothing was selected before, so the first result selects its first title.
    EXPECT_EQ(page().selectionText(), QString("a"));
    EXPECT_EQ(page().windowSubtitle(), QString("3 titles"));
    EXPECT_EQ(page().searchPrompt(), QString("Filter movies"));

    page().setSelectionText("b");
    page().togglePreview();
    EXPECT_TRUE(page().hasPreview());
    EXPECT_EQ(page().previewTitle(), QString("Beta"));

    // A filter that keeps the selection keeps the preview too.
    page().setFilter(LibraryScreenModel::Filter::NotDownloaded);
    shown();
    EXPECT_EQ(ids(page().visible()), (QStringList{"b", "c"}));
    EXPECT_TRUE(page().isPreviewing());
    EXPECT_EQ(page().filterSymbol(), QString("line.3.horizontal.decrease.circle.fill"));

    // One that hides it closes the preview and selects the first visible title.
    page().setFilter(LibraryScreenModel::Filter::Unwatched);
    shown();
    // Beta is watched and Gamma is unaired, which leaves only Alpha.
    EXPECT_EQ(ids(page().visible()), (QStringList{"a"}));
    EXPECT_EQ(page().selectionText(), QString("a"));
    EXPECT_FALSE(page().isPreviewing());
    EXPECT_FALSE(page().hasPreview());

    // Three inputs change before a single wait. The wait ends when no recompute is left, so the
    // result read below belongs to all three together.
    page().setSort(LibraryScreenModel::Sort::Year);
    page().setQuery("  ");
    page().setFilter(LibraryScreenModel::Filter::All);
    shown();
    EXPECT_EQ(ids(page().visible()), (QStringList{"a", "b", "c"}));  // the query bypasses the sort
    // Clears the query and the filter but keeps the sort. With the query gone the year sort takes
    // effect: 2010, 2001, then the title without a year.
    page().clearFilters();
    shown();
    EXPECT_EQ(page().query(), QString());
    EXPECT_EQ(page().filter(), LibraryScreenModel::Filter::All);
    EXPECT_EQ(page().sort(), LibraryScreenModel::Sort::Year);
    EXPECT_EQ(ids(page().visible()), (QStringList{"b", "a", "c"}));

    // Poster width, selection and preview changes don't recompute.
    const int runs = page().recomputes();
    page().setPosterWidth(200);
    page().setSelectionText("c");
    page().togglePreview();
    EXPECT_EQ(page().recomputes(), runs);
    EXPECT_EQ(page().posterWidth(), 200);
    EXPECT_EQ(preferences->value(base::SettingKeys::libraryPosterWidth), 200);

    // A new title list of the model recomputes, keeping a selection that stays visible.
    model->setTitles({titled("c", "Gamma", 0, 1, Availability::unaired), titled("d", "Delta", 1990)});
    shown();
    // Delta has a year and Gamma has none, so the year sort reverses the order in which they were
    // given.
    EXPECT_EQ(ids(page().visible()), (QStringList{"d", "c"}));
    EXPECT_EQ(page().selectionText(), QString("c"));
    EXPECT_TRUE(page().isPreviewing());
}

TEST_F(LibraryTest, ThePreviewActsOnTheSelectionAndStaysOpen) {
    open(MediaKind::series,
         {titled("s1", "Severance", 2022, 1, Availability::local, WatchState::unwatched(), MediaKind::series)});
    EXPECT_EQ(page().windowTitle(), QString("TV Shows"));
    EXPECT_EQ(page().windowSubtitle(), QString("1 title"));
    EXPECT_EQ(page().searchPrompt(), QString("Filter shows"));
    page().togglePreview();
    EXPECT_EQ(page().previewAccessibleName(), QString("Preview of Severance"));
    // Opening pushes the title on the model's path and leaves the preview as it was; only the
    // second togglePreview() closes it.
    page().openPreviewed();
    EXPECT_EQ(model->path(), QStringList{"s1"});
    EXPECT_TRUE(page().isPreviewing());
    page().togglePreview();
    EXPECT_FALSE(page().hasPreview());
}

// One worker thread is blocked on purpose, so the test decides when recomputes may finish and can
// look at the page in between.
TEST_F(LibraryTest, RecomputesRunOffTheMainThreadAndOnlyTheLatestIsShown) {
    // A worker the test holds shut until it opens the gate.
    asio::thread_pool worker(1);
    // Declared after the pool and so destroyed before it: if the test is left early, the abandoned
    // promise ends the wait and the pool can still join its thread.
    std::promise<void> gate;
    // Fills the pool's only thread, so every recompute posted later queues up behind this task.
    asio::post(worker, [opened = gate.get_future().share()] { opened.wait(); });
    auto& m = make(false);
    m.setTitles({titled("a", "Alpha", 2001), titled("b", "Beta", 2010), titled("c", "Gamma", 1990)});
    show(m);
    // The executor must be in place before setKind(), because the recompute that the kind starts
    // has to land behind the gate.
    page().setWorkExecutor(worker.get_executor());
    page().setKind(MediaKind::movie);
    ui::MainContext::drain();

    // The main thread goes on while the work waits: the page shows its placeholders.
    EXPECT_TRUE(page().isRecomputing());
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Loading);
    EXPECT_TRUE(page().visible().empty());
    // Three more changes while the first work still waits. They end at the year sort with an empty
    // query, and only that state may be shown.
    page().setSort(LibraryScreenModel::Sort::Year);
    page().setQuery("e");
    page().setQuery("");

    // A page that goes while its work runs is not touched by the result.
    auto gone = std::make_unique<LibraryScreenModel>(libraryTitlesOf(&m), m.preferences(), ScreenHost::forModel(m));
    gone->setWorkExecutor(worker.get_executor());
    gone->setKind(MediaKind::movie);
    // Destroyed while its work is still held behind the gate, so the work later finishes without a
    // page to deliver to.
    gone.reset();

    gate.set_value();
    shown();
    // The years 2010, 2001 and 1990 put b before a before c. The title order of the first request
    // would have been a, b, c.
    EXPECT_EQ(ids(page().visible()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(page().selectionText(), QString("b"));
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Grid);
    EXPECT_EQ(page().windowSubtitle(), QString("3 titles"));

    // A change keeps the last result on screen until the new one arrives.
    std::promise<void> second;
    asio::post(worker, [opened = second.get_future().share()] { opened.wait(); });
    page().setFilter(LibraryScreenModel::Filter::Watched);
    ui::MainContext::drain();
    // The new filter matches nothing, yet the three titles of the last result stay, and the
    // content stays Grid instead of falling back to the placeholders.
    EXPECT_EQ(page().visible().size(), 3U);
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::Grid);
    second.set_value();
    shown();
    EXPECT_TRUE(page().visible().empty());
    // No title is watched, but the library has titles, so this is no match rather than an empty
    // library.
    EXPECT_EQ(page().content(), LibraryScreenModel::Content::NoMatches);
    // Waits until the worker has run everything posted to it, the destroyed page's work included.
    worker.join();
}
