/*
 * Checks the values derived from a release before it is judged. A ReleaseCandidate parses its
 * title when built and offers an id made from indexer and guid. CandidateFacts then turns the
 * parsed source, codec, HDR formats and flags into bit masks, and makes the lower-case title only
 * when it is asked for.
 */
#include "core/decisions/ReleaseCandidate.hpp"

#include <gtest/gtest.h>

#include "CandidateSupport.hpp"
#include "core/decisions/CandidateFacts.hpp"

namespace pellora::core {
namespace {

using test::candidate;

TEST(ReleaseCandidate, ParsesTheTitleAsANameOrAPath) {
    const auto name = candidate("Movie.2020.1080p.WEB-DL.x264-GRP");
    EXPECT_EQ(name.parsed.title, "Movie");
    EXPECT_EQ(name.parsed.resolution, Resolution::p1080);

    // The file name itself names neither year nor source, so the folder has to supply the source,
    // while input keeps the whole path.
    const auto path = candidate("Movie.2020.1080p.BluRay.x264-GRP/movie-grp.mkv");
    EXPECT_EQ(path.parsed.input, "Movie.2020.1080p.BluRay.x264-GRP/movie-grp.mkv");
    EXPECT_EQ(path.parsed.source, Source::bluRay);  // read from the folder
}

TEST(ReleaseCandidate, IdIsTheIndexerAndGuid) {
    const auto a = candidate("A.2020.1080p", {.guid = "g"});
    const auto b = candidate("B.2021.720p", {.guid = "g"});
    const auto c =
        candidate("A.2020.1080p", {.guid = "g", .indexer = *base::Uuid::parse("AAAAAAAA-2222-4333-8444-555555555555")});
    // The id ignores the title, so a and b share it although they are different releases. The same
    // guid at another indexer gives another id. Equality, unlike the id, looks at the contents.
    EXPECT_EQ(a.id(), "11111111-2222-4333-8444-555555555555:g");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    EXPECT_NE(a, c);
    EXPECT_EQ(a, candidate("A.2020.1080p", {.guid = "g"}));
}

TEST(CandidateFacts, FoldsTheVocabularyIntoBits) {
    const ReleaseCandidate webRip = candidate("Movie.2020.1080p.WEBRip.x264-GRP");
    CandidateFacts plain(webRip);
    // With no HDR format in the title the sdr bit is set, so the mask is not empty. A missing
    // source is treated differently below: its mask is 0.
    EXPECT_EQ(plain.hdr, CandidateFacts::bit(HDRFormat::sdr));
    EXPECT_EQ(plain.source, CandidateFacts::bit(Source::webRip));
    EXPECT_EQ(plain.codec, CandidateFacts::bit(VideoCodec::h264));
    EXPECT_EQ(plain.flags & CandidateFacts::bit(ReleaseFlag::proper), 0u);

    const ReleaseCandidate hdr10 = candidate("Movie.2020.2160p.WEB-DL.HDR10.DDP5.1.H.265-GRP");
    CandidateFacts hdr(hdr10);
    EXPECT_NE(hdr.hdr & CandidateFacts::bit(HDRFormat::hdr10), 0u);
    // Naming an HDR format must clear the sdr default, or a test for sdr would match this release
    // too.
    EXPECT_EQ(hdr.hdr & CandidateFacts::bit(HDRFormat::sdr), 0u);

    const ReleaseCandidate unnamed = candidate("Movie.2020.1080p-GRP");
    CandidateFacts noSource(unnamed);
    EXPECT_EQ(noSource.source, 0u);

    ReleaseCandidate v2 = candidate("Show.S01E01.1080p.WEB-DL-GRP");
    // The title has no PROPER tag, so version 2 alone must set the proper bit. It has to be set
    // before CandidateFacts is built from the candidate.
    v2.parsed.version = 2;
    EXPECT_NE(CandidateFacts(v2).flags & CandidateFacts::bit(ReleaseFlag::proper), 0u);
}

TEST(CandidateFacts, LowerCasesTheTitleOnFirstUse) {
    const ReleaseCandidate upper = candidate("MOVIE.2020.1080p.WEB-DL-GRP");
    CandidateFacts facts(upper);
    // The check must come before titleBytes(), because that call fills the text and changes the
    // answer.
    EXPECT_FALSE(facts.hasTitleBytes());
    EXPECT_EQ(facts.titleBytes(), "movie.2020.1080p.web-dl-grp");
    EXPECT_TRUE(facts.hasTitleBytes());
}

}  // namespace
}  // namespace pellora::core
