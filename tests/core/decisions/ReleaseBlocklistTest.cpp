/*
 * Checks how a blocklist finds the reason for refusing a release. Rows are loaded from
 * BlocklistEntry values, and a lookup takes a release and an optional episode, tries the info hash
 * first and then the title. A row tied to an episode does not apply to a different one. The JSON
 * form of CurrentFile is checked here as well.
 */
#include "core/decisions/ReleaseBlocklist.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

// A short hexadecimal name stands for the hash it begins, padded with zeros.
base::InfoHash hashOf(const std::string& name) {
    // The name may have at most 40 characters, because the subtraction is unsigned and would wrap
    // around for a longer one.
    return base::InfoHash::from(name + std::string(40 - name.size(), '0'));
}

IndexerRelease release(std::string title, std::optional<std::string> hash) {
    IndexerRelease r;
    r.title = std::move(title);
    if (hash) r.infoHash = hashOf(*hash);
    return r;
}

BlocklistEntry row(std::string title, std::optional<std::string> hash, std::string reason,
                   std::optional<base::Uuid> episode = std::nullopt) {
    BlocklistEntry e;
    e.releaseTitle = std::move(title);
    if (hash) e.infoHash = hashOf(*hash);
    e.reason = std::move(reason);
    e.episodeId = episode;
    return e;
}

TEST(ReleaseBlocklistTest, LooksUpByHashThenTitleWithEpisodeScoping) {
    const base::Uuid a = base::Uuid::random();
    const base::Uuid b = base::Uuid::random();
    // Rows one and two share a title but differ in scope, so a lookup for B has to pass over the
    // hash row and land on the general title row. Hash and title both match without regard to
    // case.
    const ReleaseBlocklist list({row("Show.S01E01.720p", "ABCDEF", "stalled", a),
                                 row("Show.S01E01.720p", std::nullopt, "fake"),
                                 row("Other.Release", "0123ab", "bad audio", a)});
    EXPECT_EQ(list.reason(release("x", "abcdef"), a), "stalled");
    EXPECT_EQ(list.reason(release("SHOW.s01e01.720P", "abcdef"), b), "fake");  // hash tied to A, title for all
    // The only row with this hash belongs to A, so B gets nothing; asking without an episode, as
    // the next line does, ignores the scope.
    EXPECT_EQ(list.reason(release("y", "0123AB"), b), std::nullopt);
    EXPECT_EQ(list.reason(release("y", "0123AB"), std::nullopt), "bad audio");
    // Apart from case the title must be identical: spaces do not match dots.
    EXPECT_EQ(list.reason(release("Show S01E01 720p", std::nullopt), std::nullopt), std::nullopt);
    // A row that has a hash can also be found by its title alone.
    EXPECT_EQ(list.reason(release("Other.Release", std::nullopt), a), "bad audio");
}

TEST(ReleaseBlocklistTest, LaterRowsWinAndEmptyAddsNothing) {
    // Both titles fold to the same key, so the second row replaces the first.
    ReleaseBlocklist list({row("T", std::nullopt, "first"), row("t", std::nullopt, "second")});
    EXPECT_EQ(list.reason(release("T", std::nullopt), std::nullopt), "second");
    const ReleaseBlocklist before = list;
    // With only a reason there is nothing to look up by, so the list must stay equal to its copy.
    list.add(std::nullopt, std::nullopt, "nothing", std::nullopt);
    EXPECT_EQ(list, before);
    EXPECT_TRUE(ReleaseBlocklist().isEmpty());
    EXPECT_EQ(ReleaseBlocklist(std::vector<BlocklistEntry>{}), ReleaseBlocklist());
    EXPECT_EQ(ReleaseBlocklist().reason(release("T", "aa"), std::nullopt), std::nullopt);
}

TEST(ReleaseBlocklistTest, CurrentFileJson) {
    const CurrentFile file{QualityTier::webDL1080p, 150};
    const std::string json = base::toJsonText(file);
    // Keys come out in alphabetical order, so formatScore precedes tier whatever the member order.
    EXPECT_EQ(json, R"({"formatScore":150,"tier":"webDL1080p"})");
    EXPECT_EQ(base::fromJsonText<CurrentFile>(json), file);
    // Both fields are required, and an unknown tier is an error and not a fallback.
    EXPECT_THROW((void)base::fromJsonText<CurrentFile>(R"({"tier":"webDL1080p"})"), base::JsonError);
    EXPECT_THROW((void)base::fromJsonText<CurrentFile>(R"({"tier":"hd","formatScore":1})"), base::JsonError);
}

}  // namespace
}  // namespace pellora::core
