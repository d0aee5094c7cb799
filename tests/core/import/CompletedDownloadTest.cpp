/*
 * Checks that the completed-download values compare over their full contents, including absent
 * sizes and the order of episode ids, and that an info hash is kept in lower case.
 */
#include "core/import/CompletedDownload.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

TEST(CompletedDownloadTest, ValuesCompareOverEveryField) {
    const CompletedDownload download(base::InfoHash::from(std::string(40, 'A')), "/downloads", "Heat", std::nullopt,
                                     {});
    EXPECT_EQ(download.infoHash.hex(), std::string(40, 'a'));
    EXPECT_TRUE(download.files.empty());

    const CompletedFile bare{"Heat/Heat.mkv", std::nullopt, std::nullopt, ImportTarget::unmapped()};
    CompletedFile sized = bare;
    sized.size = 0;
    // An unknown size and a size of 0 are different values.
    EXPECT_NE(bare, sized);

    const auto a = base::Uuid::random();
    const auto b = base::Uuid::random();
    EXPECT_NE(ImportTarget::episodeIDs({a, b}), ImportTarget::episodeIDs({b, a}));
    // Equality depends on order, so the hash has to mix in position; a plain sum of the ids would
    // collide here.
    EXPECT_NE(std::hash<ImportTarget>{}(ImportTarget::episodeIDs({a, b})),
              std::hash<ImportTarget>{}(ImportTarget::episodeIDs({b, a})));
    EXPECT_NE(ImportTarget::episodes(a, {}), ImportTarget::unmapped());
    EXPECT_EQ(ImportTarget::movie(a), ImportTarget::movie(a));
}

}  // namespace
}  // namespace pellora::core
