#include <chrono>

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using std::chrono::minutes;
using test::runToEnd;

struct GrabBlocklistTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    test::TestClock clock;
    SqlGrabRepository grabs{database, clock.function()};
    SqlBlocklistRepository blocklist{database};
    base::Uuid title = addTitle("Quiet Harbor");
    base::Uuid other = addTitle("Loud Harbor");
    base::Date t1 = test::day(2025, 3, 1, 8);

    base::Uuid addTitle(std::string name) {
        SqlLibraryRepository library(database);
        return runToEnd(library.add(test::makeTitle(TitleKind::movie, std::move(name)), {})).id;
    }
    Grab grabAt(base::Uuid titleId, base::Date created, std::string name = "Quiet.Harbor.2024.1080p.WEB-DL") {
        return Grab{.id = base::Uuid::random(),
                    .titleId = titleId,
                    .releaseTitle = std::move(name),
                    .infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01"),
                    .origin = Grab::Origin::search,
                    .createdAt = created,
                    .updatedAt = created};
    }
    BlocklistEntry entryAt(base::Uuid titleId, base::Date created) {
        return BlocklistEntry{.id = base::Uuid::random(),
                              .titleId = titleId,
                              .releaseTitle = "Quiet.Harbor.CAM",
                              .infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01"),
                              .reason = "fake",
                              .createdAt = created};
    }
};

TEST_F(GrabBlocklistTest, GrabsNewestFirstWithLimit) {
    EXPECT_TRUE(runToEnd(grabs.grabs(title, 10)).empty());
    const auto g1 = grabAt(title, t1), g2 = grabAt(title, t1 + minutes(1)), g3 = grabAt(title, t1 + minutes(2));
    for (const auto& g : {g2, g1, g3}) runToEnd(grabs.save(g));
    runToEnd(grabs.save(grabAt(other, t1 + minutes(5))));
    auto ids = [](const std::vector<Grab>& list) {
        std::vector<base::Uuid> out;
        for (const auto& g : list) out.push_back(g.id);
        return out;
    };
    EXPECT_EQ(ids(runToEnd(grabs.grabs(title, 10))), (std::vector<base::Uuid>{g3.id, g2.id, g1.id}));
    EXPECT_EQ(ids(runToEnd(grabs.grabs(title, 2))), (std::vector<base::Uuid>{g3.id, g2.id}));
    EXPECT_TRUE(runToEnd(grabs.grabs(title, 0)).empty());
    EXPECT_EQ(runToEnd(grabs.grabs(title, -1)).size(), 3u);
}

TEST_F(GrabBlocklistTest, SaveUpdatesInPlaceWithFreshUpdatedAt) {
    auto g = grabAt(title, t1);
    runToEnd(grabs.save(g));
    EXPECT_EQ(runToEnd(grabs.grab(g.id))->updatedAt, *clock.current);
    clock.advance(minutes(3));
    g.outcome = Grab::Outcome::failed;
    g.score = 42;
    runToEnd(grabs.save(g));
    const auto stored = *runToEnd(grabs.grab(g.id));
    EXPECT_EQ(stored.outcome, Grab::Outcome::failed);
    EXPECT_EQ(stored.score, 42);
    EXPECT_EQ(stored.updatedAt, *clock.current);
    EXPECT_EQ(stored.createdAt, t1);
    EXPECT_EQ(runToEnd(grabs.grabs(title, -1)).size(), 1u);
    EXPECT_EQ(runToEnd(grabs.grab(base::Uuid::random())), std::nullopt);
    EXPECT_THROW(runToEnd(grabs.save(grabAt(base::Uuid::random(), t1))), DatabaseError) << "unknown title";
}

TEST_F(GrabBlocklistTest, BlocklistAddListRemove) {
    EXPECT_TRUE(runToEnd(blocklist.entries(title)).empty());
    const auto e1 = entryAt(title, t1), e2 = entryAt(title, t1 + minutes(1));
    runToEnd(blocklist.add(e1));
    runToEnd(blocklist.add(e2));
    runToEnd(blocklist.add(entryAt(other, t1)));
    auto changed = e1;
    changed.reason = "second";
    EXPECT_THROW(runToEnd(blocklist.add(changed)), DatabaseError);
    EXPECT_EQ(runToEnd(blocklist.entries(title)), (std::vector<BlocklistEntry>{e2, e1}));
    runToEnd(blocklist.remove(base::Uuid::random()));
    runToEnd(blocklist.remove(e2.id));
    EXPECT_EQ(runToEnd(blocklist.entries(title)), (std::vector<BlocklistEntry>{e1}));
}

}  // namespace
}  // namespace pellora::core
