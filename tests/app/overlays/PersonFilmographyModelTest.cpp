// The filmography sheet over a scripted catalogue on virtual time: the credit order and captions,
// the header before and after the load, a failure with and after content, no services, a load cut
// short, and a tile that closes the sheet before it opens the title.
#include <gtest/gtest.h>

#include "app/overlays/person/PersonFilmographyModel.hpp"
#include "core/metadata/MetadataError.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::PersonFilmographyModel;

namespace {

// Two kinds of test share the credit builders here. The plain ones call app::knownForCredits,
// app::crewCredits and app::creditCaption directly on hand-made credits. The fixture ones queue a
// result or a failure on the catalogue, build the sheet with make(), call appear() and then
// settle(). A result queued with a delay also needs the scheduler advanced before it arrives. What
// the sheet asks of its host is written to events as strings, so the order of the calls can be
// compared.
core::PersonCredit credit(std::int64_t titleID, const char* title, std::optional<double> popularity = std::nullopt,
                          std::optional<int> year = std::nullopt) {
    core::PersonCredit value;
    value.titleID = titleID;
    value.title = title;
    value.popularity = popularity;
    // A year becomes 1 June of that year, so two credits of one year carry equal dates, and a
    // credit without a year has no date at all.
    if (year) value.date = base::Date{std::chrono::sys_days{std::chrono::year{*year} / 6 / 1}};
    return value;
}

std::vector<std::string> titles(const std::vector<core::PersonCredit>& credits) {
    std::vector<std::string> out;
    for (const auto& value : credits) out.push_back(value.title);
    return out;
}

core::PersonSummary summary() {
    core::PersonSummary person;
    person.id = 287;
    person.name = "Brad Pitt";
    person.knownForDepartment = "Acting";
    return person;
}

// The name differs from the one in summary() and no department is set, so a test can tell which of
// the two the header shows. The cast popularities run 40, none, 90, so the series has to move from
// last to first.
app::Filmography filmography() {
    app::Filmography loaded;
    loaded.person.id = 287;
    loaded.person.name = "William Bradley Pitt";
    loaded.person.biography = "An actor.";
    loaded.credits.cast = {credit(550, "Fight Club", 40.0), credit(1, "Unrated")};
    auto series = credit(1399, "A Series", 90.0);
    series.media = core::PersonCredit::Media::tv;
    series.character = "Himself";
    loaded.credits.cast.push_back(series);
    auto produced = credit(77, "Produced", std::nullopt, 2012);
    produced.job = "Producer";
    loaded.credits.crew = {produced};
    return loaded;
}

struct PersonSheetTest : ::testing::Test {
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::ScriptedCatalogueServices> catalogue =
        std::make_shared<test::ScriptedCatalogueServices>(scheduler);
    std::vector<std::string> events;
    std::unique_ptr<PersonFilmographyModel> sheet;

    // The sheet goes first, then the drain runs what is still queued for the main thread. Both
    // happen in the destructor body, while the scheduler, the catalogue and the events that the
    // host callbacks write to still exist.
    ~PersonSheetTest() override {
        sheet.reset();
        ui::MainContext::drain();
    }
    // Each call replaces the sheet, so a reference returned by an earlier call must not be used
    // after the next one.
    PersonFilmographyModel& make(bool withCatalogue = true) {
        app::ScreenHost host;
        host.dismiss = [this] { events.push_back("dismiss"); };
        host.openTitle = [this](const QString& id) { events.push_back("open " + id.toStdString()); };
        sheet =
            std::make_unique<PersonFilmographyModel>(withCatalogue ? catalogue : nullptr, std::move(host), summary());
        return *sheet;
    }
    // The first drain lets work posted by appear() get as far as the scheduler, runDue() runs what
    // is due at the present virtual time, and the second drain delivers its results. Time does not
    // move here, so a result queued with a delay of 1s stays pending until a test advances the
    // scheduler.
    void settle() {
        ui::MainContext::drain();
        scheduler->runDue();
        ui::MainContext::drain();
    }
};

}  // namespace

TEST(PersonCreditOrder, KnownForIsByPopularityWithNoneAsZeroAndStable) {
    // "none" and "zero" tie at zero and keep their input order. Were a missing popularity ranked
    // below zero, "zero" would come before "none". The two credits at 5.0 keep their order in the
    // same way.
    const auto ordered = app::knownForCredits({credit(1, "none"), credit(2, "low", 1.0), credit(3, "tie a", 5.0),
                                               credit(4, "zero", 0.0), credit(5, "tie b", 5.0)});
    EXPECT_EQ(titles(ordered), (std::vector<std::string>{"tie a", "tie b", "low", "none", "zero"}));

    std::vector<core::PersonCredit> many;
    // Popularity equals the index, so 45 credits sort from 44 down to 0 and the first 30 end at
    // 15. Cutting to 30 before sorting would give 29 down to 0 instead.
    for (int i = 0; i < 45; ++i) many.push_back(credit(i, std::to_string(i).c_str(), i));
    const auto shown = app::knownForCredits(many);
    ASSERT_EQ(shown.size(), 30U);
    EXPECT_EQ(shown.front().title, "44");
    EXPECT_EQ(shown.back().title, "15");
}

TEST(PersonCreditOrder, CrewIsNewestFirstWithUndatedLastInServiceOrder) {
    // "2001" and "2001 again" have the same date, so only a stable sort keeps them in this order.
    // The two undated credits also stay in the order given.
    const auto ordered =
        app::crewCredits({credit(1, "undated 1"), credit(2, "2001", std::nullopt, 2001), credit(3, "undated 2"),
                          credit(4, "2019", std::nullopt, 2019), credit(5, "2001 again", std::nullopt, 2001)});
    EXPECT_EQ(titles(ordered), (std::vector<std::string>{"2019", "2001", "2001 again", "undated 1", "undated 2"}));
}

TEST(PersonCreditOrder, CaptionTakesJobThenCharacterThenYear) {
    struct Case {
        std::optional<std::string> job;
        std::optional<std::string> character;
        std::optional<int> year;
        const char* caption;
    };
    // The first field that is present decides, even when it is empty; only nullopt passes the
    // choice on. An empty character therefore gives an empty caption and not "1999".
    const Case cases[] = {
        {"Director", "Tyler", 1999, "Director"},    {"", "Tyler", 1999, ""},  // an empty job stops there
        {std::nullopt, "Tyler", 1999, "Tyler"},     {std::nullopt, "", 1999, ""},
        {std::nullopt, std::nullopt, 1999, "1999"}, {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const Case& row : cases) {
        auto value = credit(1, "t", std::nullopt, row.year);
        value.job = row.job;
        value.character = row.character;
        EXPECT_EQ(app::creditCaption(value), QString::fromUtf8(row.caption)) << row.caption;
    }
}

TEST_F(PersonSheetTest, LoadsThenShowsTheDetailsAndBothRows) {
    catalogue->filmography.queue(filmography(), 1s);
    auto& model = make();
    // Before any load the header comes from the summary handed to the constructor, and the sheet
    // already counts as loading although appear() has not been called.
    EXPECT_EQ(model.name(), "Brad Pitt");
    EXPECT_EQ(model.department(), "Acting");
    EXPECT_TRUE(model.isLoading());
    model.appear();
    settle();
    // The result is due after 1s and settle() moves no time, so the load is still under way.
    EXPECT_TRUE(model.isLoading());
    scheduler->advance(1s);
    settle();
    EXPECT_EQ(catalogue->calls, std::vector<std::string>{"personFilmography 287"});
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.hasError());
    EXPECT_EQ(model.name(), "William Bradley Pitt");
    EXPECT_EQ(model.department(), "Acting");  // the details name none: the summary's stays
    EXPECT_EQ(model.biography(), "An actor.");
    // By popularity the row is the series (90), "Fight Club" (40) and "Unrated" (none). A cast id
    // joins media, title id and character, so "Unrated", which has no character, ends in a bare
    // dash.
    ASSERT_EQ(model.knownFor()->count(), 3);
    EXPECT_EQ(model.knownFor()->idAt(0), "tv-1399-Himself");
    EXPECT_EQ(model.knownFor()->valueAt(0, "caption").toString(), "Himself");
    EXPECT_EQ(model.knownFor()->idAt(2), "movie-1-");
    ASSERT_EQ(model.crew()->count(), 1);
    EXPECT_EQ(model.crew()->valueAt(0, "caption").toString(), "Producer");

    // One open() serves both rows, finding the crew tile by its id as well. The title id passed to
    // the host drops the character, so "tv-1399-Himself" becomes "tv:1399". An unknown id adds no
    // event, not even a dismiss.
    model.open("tv-1399-Himself");
    model.open(model.crew()->idAt(0));
    model.open("no such tile");
    EXPECT_EQ(events, (std::vector<std::string>{"dismiss", "open tv:1399", "dismiss", "open movie:77"}));
}

TEST_F(PersonSheetTest, AFailureShowsTheSentenceAndKeepsEarlierContent) {
    // The failure has no delay, so settle() alone delivers it.
    catalogue->filmography.queueFailure(std::make_exception_ptr(core::MetadataError::invalidAPIKey()));
    auto& model = make();
    model.appear();
    settle();
    EXPECT_TRUE(model.hasError());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.errorText(), "TMDB rejected your API key. Check the key in Settings and try again.");
    EXPECT_EQ(model.name(), "Brad Pitt");
    EXPECT_EQ(model.knownFor()->count(), 0);

    // Shown again: a success, then a failure after it, keeps the biography and the rows.
    catalogue->filmography.queue(filmography());
    // Leaving and coming back starts a new load, which takes the next queued entry. That entry
    // must be queued before settle() runs the load.
    model.disappear();
    model.appear();
    settle();
    catalogue->filmography.queueFailure(std::make_exception_ptr(core::MetadataError::invalidAPIKey()));
    model.disappear();
    model.appear();
    settle();
    // The error is raised alongside the loaded content and does not replace it, so all three tiles
    // remain.
    EXPECT_TRUE(model.hasError());
    EXPECT_EQ(model.biography(), "An actor.");
    EXPECT_EQ(model.knownFor()->count(), 3);
}

TEST_F(PersonSheetTest, WithoutServicesOrWhenCutShortNothingChanges) {
    auto& bare = make(false);
    bare.appear();
    settle();
    // With a null catalogue the load never finishes, so the sheet stays in its loading state and
    // reports no error.
    EXPECT_TRUE(bare.isLoading());
    EXPECT_FALSE(bare.hasError());

    catalogue->filmography.queue(filmography(), 5s);
    auto& model = make();
    model.appear();
    settle();
    // The sheet is hidden at 0s of a 5s load. Time then moves to the moment the result would have
    // been due, so a load that was still running would clear isLoading() here.
    model.disappear();
    scheduler->advance(5s);
    settle();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.hasError());
    EXPECT_TRUE(events.empty());
}
