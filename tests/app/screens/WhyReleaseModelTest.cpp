// The why-release sheet: attempt titles over a scripted catalogue (at most 12 cards, the oldest
// listed being attempt 1), the pills built from decision logs of both writers, the order and labels
// of the refused candidates, whole-number factor points, and an empty failure left out.
#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "app/screens/title/WhyReleaseModel.hpp"
#include "base/JSONValue.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"

using namespace pellora;
using app::AttemptCardValue;
using app::WhyReleaseModel;
using base::JSONValue;

namespace {

// A library id in UUID form; the same text is expected in the recorded catalogue call.
const QString kSheetTitleID = QStringLiteral("0F0E4F2C-3B7A-4C61-9D2E-5A1B2C3D4E5F");

// The reason is the decision log the sheet reads its texts from, while outcome and score are
// fields of the grab itself. The time is the current one, so a test about relative times has to
// overwrite it.
core::Grab attempt(std::string release, JSONValue reason, core::Grab::Outcome outcome = core::Grab::Outcome::grabbed,
                   std::optional<std::int64_t> score = std::nullopt) {
    core::Grab value;
    value.id = base::Uuid::random();
    value.releaseTitle = std::move(release);
    value.outcome = outcome;
    value.score = score;
    value.reason = std::move(reason);
    value.createdAt = base::currentDate();
    return value;
}

struct WhyReleaseSheetTest : ::testing::Test {
    // Declared before the catalogue, which takes it in its initializer; the order of the members
    // matters here.
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::ScriptedCatalogueServices> catalogue =
        std::make_shared<test::ScriptedCatalogueServices>(scheduler);
    std::unique_ptr<WhyReleaseModel> sheet;

    // Destroys the sheet before draining, so callbacks still queued run after it is gone and while
    // the scheduler and catalogue are alive.
    ~WhyReleaseSheetTest() override {
        sheet.reset();
        ui::MainContext::drain();
    }
    // Runs one whole load without moving the clock: the first drain lets the request start,
    // runDue() delivers the answer that is already due, and the second drain brings the result
    // back to the sheet.
    QList<AttemptCardValue> load(std::vector<core::Grab> grabs) {
        catalogue->grabs.set(std::move(grabs));
        sheet = std::make_unique<WhyReleaseModel>(catalogue, kSheetTitleID);
        sheet->appear();
        ui::MainContext::drain();
        scheduler->runDue();
        ui::MainContext::drain();
        EXPECT_FALSE(sheet->isLoading());
        return sheet->cards();
    }
};

TEST_F(WhyReleaseSheetTest, NewestCardCarriesItsHeadlineAndTheOthersCountUpFromTheOldestListed) {
    // The grabs go in newest first, and the first 12 of 15 are kept, so "Release 11" is the last
    // one shown. Below the newest card the number is 12 minus the index: card 1 is attempt 11 and
    // card 11 is attempt 1.
    std::vector<core::Grab> grabs;
    for (int i = 0; i < 15; ++i) {
        grabs.push_back(attempt("Release " + std::to_string(i), JSONValue::object({{"headline", "Picked"}})));
    }
    const QList<AttemptCardValue> cards = load(std::move(grabs));
    ASSERT_EQ(cards.size(), 12);
    EXPECT_EQ(cards[0].title, "Picked");
    EXPECT_EQ(cards[1].title, "Fallback attempt 11");
    EXPECT_EQ(cards[10].title, "Fallback attempt 2");
    EXPECT_EQ(cards[11].title, "Fallback attempt 1");
    EXPECT_EQ(cards[11].release, "Release 11");
}

TEST_F(WhyReleaseSheetTest, SingleCardAndEmptyFailureTexts) {
    // The failure keys are present but empty, which must count as no failure; otherwise the card
    // would show the "couldn't start" prefix with nothing after it. A single card without a
    // headline gets the general title.
    const QList<AttemptCardValue> cards =
        load({attempt("Only", JSONValue::object({{"failure", ""}, {"failureDetail", ""}}))});
    ASSERT_EQ(cards.size(), 1);
    const AttemptCardValue& card = cards[0];
    EXPECT_EQ(card.title, "Release decision");
    EXPECT_TRUE(card.failure.isEmpty());
    EXPECT_TRUE(card.failureDetail.isEmpty());

    const QList<AttemptCardValue> failed =
        load({attempt("Broken", JSONValue::object({{"failure", "No peers answered"}}))});
    EXPECT_EQ(failed[0].failure, "This attempt couldn't start: No peers answered");
}

TEST_F(WhyReleaseSheetTest, NoRecordedGrabsEndEmpty) { EXPECT_TRUE(load({}).isEmpty()); }

TEST_F(WhyReleaseSheetTest, WithoutACatalogueTheLoadEndsEmptyAtOnce) {
    // The sheet counts as loading from construction until appear() has been handled, and with no
    // catalogue to ask, one drain is enough to end it.
    WhyReleaseModel bare(nullptr, QStringLiteral("movie:603"));
    EXPECT_TRUE(bare.isLoading());
    bare.appear();
    ui::MainContext::drain();
    EXPECT_FALSE(bare.isLoading());
    EXPECT_TRUE(bare.cards().isEmpty());
}

TEST_F(WhyReleaseSheetTest, ClosedWhileLoadingChangesNothing) {
    // The answer is due after 5 seconds, which leaves room to close the sheet while the request is
    // still open.
    catalogue->grabs.queue({attempt("Late", JSONValue::object({}))}, std::chrono::seconds(5));
    sheet = std::make_unique<WhyReleaseModel>(catalogue, kSheetTitleID);
    sheet->appear();
    ui::MainContext::drain();
    sheet->disappear();
    // Goes past the time the answer was due. The sheet must drop it, so it still reports loading
    // and has no cards.
    scheduler->advance(std::chrono::seconds(10));
    ui::MainContext::drain();
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_TRUE(sheet->cards().isEmpty());
    // It loads once: showing it again starts nothing.
    sheet->appear();
    ui::MainContext::drain();
    // One recorded call after two appear() calls shows that the second one asked for nothing.
    EXPECT_EQ(catalogue->calls, std::vector<std::string>{"grabsForTitle " + kSheetTitleID.toStdString()});
}

// The relative times follow the clock while the sheet is shown, without rebuilding the cards, and
// stop when it is closed.
TEST_F(WhyReleaseSheetTest, RelativeTimesStayCurrentWhileShown) {
    const base::Date start = base::currentDate();
    const auto startTick = scheduler->now();
    core::Grab grab = attempt("Ticking", JSONValue::object({}));
    grab.createdAt = start - std::chrono::seconds(50);
    catalogue->grabs.set({grab});
    // The clock handed to the sheet is the real start date plus the virtual time passed since
    // startTick, so advancing the scheduler ages the grab without any waiting.
    sheet = std::make_unique<WhyReleaseModel>(catalogue, kSheetTitleID, scheduler, [&] {
        return start + std::chrono::duration_cast<std::chrono::microseconds>(scheduler->now() - startTick);
    });
    int rebuilds = 0;
    // Connected before appear(), so the first load is counted; the total must still be 1 after the
    // times have changed.
    QObject::connect(sheet.get(), &WhyReleaseModel::loaded, [&] { ++rebuilds; });
    sheet->appear();
    ui::MainContext::drain();
    scheduler->runDue();
    ui::MainContext::drain();
    ASSERT_EQ(sheet->cards().size(), 1);
    EXPECT_EQ(sheet->cards()[0].date, "50 seconds ago");
    EXPECT_EQ(sheet->dates(), QStringList{"50 seconds ago"});

    // The grab was 50 seconds old, so 5 more give 55, and a further 70 make 125, shown as "2
    // minutes ago". No drain is needed, because the update runs while the scheduler advances.
    scheduler->advance(std::chrono::seconds(5));
    EXPECT_EQ(sheet->dates(), QStringList{"55 seconds ago"});
    scheduler->advance(std::chrono::seconds(70));
    EXPECT_EQ(sheet->dates(), QStringList{"2 minutes ago"});
    EXPECT_EQ(rebuilds, 1);

    // Closing must cancel the timer, not just ignore it: the text stays as it was five minutes
    // later and nothing is left pending on the scheduler.
    sheet->disappear();
    scheduler->advance(std::chrono::minutes(5));
    EXPECT_EQ(sheet->dates(), QStringList{"2 minutes ago"});
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST_F(WhyReleaseSheetTest, ALogThatIsNullTitlesTheNewestCardAndShowsOnlyItsPills) {
    // A default JSONValue is null, so no text can come from the log. The two pills remain because
    // outcome and score are read from the grab.
    const QList<AttemptCardValue> cards = load({attempt("Bare", JSONValue(), core::Grab::Outcome::grabbed, 12)});
    ASSERT_EQ(cards.size(), 1);
    const AttemptCardValue& card = cards[0];
    EXPECT_EQ(card.title, "Release decision");
    EXPECT_EQ(card.release, "Bare");
    EXPECT_EQ(card.pills, (QStringList{"Grabbed", "Score 12"}));
    // The name travels with the value so that a failing check tells which field wasn't empty.
    for (const auto& [name, empty] : {std::pair{"summary", card.summary}, std::pair{"failure", card.failure},
                                      std::pair{"failureDetail", card.failureDetail}})
        EXPECT_TRUE(empty.isEmpty()) << name;
    EXPECT_TRUE(card.reasons.isEmpty());
    EXPECT_TRUE(card.factors.isEmpty());
    EXPECT_TRUE(card.candidates.isEmpty());
}

// One row of the pill table: the log, outcome and score go in, and the pills must come out in this
// exact order.
struct WhyPillCase {
    const char* name;
    JSONValue log;
    core::Grab::Outcome outcome;
    std::optional<std::int64_t> score;
    QStringList pills;
};

TEST(WhyReleaseRules, PillsFollowTheDecisionLog) {
    using Outcome = core::Grab::Outcome;
    // The order is outcome, quality, score, format, profile, whatever the order of keys in the
    // log. Score is the grab's own field (7) and the format score comes from the log (25). The
    // format score must be stored as an integer: 25.0 gives no pill, while 0 is a real value and
    // gives "+0". Negative values use the minus sign U+2212 instead of a hyphen.
    const WhyPillCase cases[] = {
        {"refused by the automation",
         JSONValue::object({{"profile", "HD"}, {"quality", "WEBDL-1080p"}, {"formatScore", 25}}),
         Outcome::rejected,
         7,
         {"Rejected", "WEBDL-1080p", "Score 7", "Format +25", "HD"}},
        {"a floating-point format score shows no pill",
         JSONValue::object({{"formatScore", 25.0}}),
         Outcome::grabbed,
         std::nullopt,
         {"Grabbed"}},
        {"a zero format score",
         JSONValue::object({{"formatScore", 0}}),
         Outcome::failed,
         std::nullopt,
         {"Failed", "Format +0"}},
        {"a negative format score",
         JSONValue::object({{"formatScore", -5}}),
         Outcome::grabbed,
         std::nullopt,
         {"Grabbed", QStringLiteral("Format \u22125")}},
        {"a log that is no object", JSONValue::array({1, 2}), Outcome::grabbed, 12, {"Grabbed", "Score 12"}},
    };
    for (const WhyPillCase& c : cases) {
        const core::Grab value = attempt("R", c.log, c.outcome, c.score);
        EXPECT_EQ(app::attemptPills(value, core::DecisionLogRenderer::render(value.reason)), c.pills) << c.name;
    }
    // The smallest 64-bit value has no positive counterpart in its type, so negating it to print
    // the digits would overflow; the full number must still appear.
    EXPECT_EQ(app::formatScoreText(std::numeric_limits<std::int64_t>::min()),
              QStringLiteral("Format \u22129223372036854775808"));
}

TEST(WhyReleaseRules, CandidatesInPlainCodeOrderWithTheSheetsLabels) {
    // Lines are sorted by code, not by label or count, and upper case comes before lower case, so
    // "Unlisted" leads. A code without a label of its own is shown as it is.
    const std::map<std::string, std::int64_t> counts = {
        {"tooFewSeeders", 3}, {"blocklisted", 1}, {"delayed", 2}, {"Unlisted", 4}};
    EXPECT_EQ(app::candidateLines(counts),
              (QStringList{"4 rejected: Unlisted", "1 rejected: blocklisted", "2 rejected: held back by delay profile",
                           "3 rejected: not enough seeders"}));
}

TEST(WhyReleaseRules, FactorPointsRoundHalfToEven) {
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where rounding away from
    // zero would give 13 and 14. Likewise -2.5 gives -2. Negative points use a plain hyphen here,
    // unlike the format pill.
    const std::pair<double, const char*> cases[] = {{12.5, "12"}, {13.5, "14"}, {24.6, "25"},
                                                    {-2.5, "-2"}, {-3.6, "-4"}, {0.0, "0"}};
    for (const auto& [points, shown] : cases) EXPECT_EQ(app::factorPoints(points), QString::fromUtf8(shown)) << points;
}

}  // namespace
